/*
 * Both a QObject, for the signals, and a graphics item. Its box is 2·radius wide and high and
 * centred on the item's position, so setPos places the button's centre. Presses, drags, releases
 * and double clicks are all accepted and end in signals, so they do not reach items beneath.
 */
#pragma once
// A small round button drawn as an icon, with a disc while hovered.

#include <QBrush>
#include <QGraphicsItem>
#include <QIcon>
#include <QObject>
#include <QPointF>

class VtButtonItem : public QObject, public QGraphicsItem {
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    VtButtonItem(const QBrush &brush, const QIcon &icon, int radius, QGraphicsItem *parent = nullptr);

    int width() const { return 2 * m_radius; }
    int height() const { return 2 * m_radius; }
    int radius() const { return m_radius; }
    void setBrush(const QBrush &brush) { m_brush = brush; }
    QBrush brush() const { return m_brush; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void dragging(QPointF sceneRelPoint, Qt::KeyboardModifiers modifiers);
    void pressed();
    void clicked();
    void doubleClicked();

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    QIcon m_icon;
    QBrush m_brush;
    // Scene point of the current press; (0,0) means none.
    QPointF m_pressScenePos;
    // Half the side of the square box.
    int m_radius;
    bool m_hovered = false;
};
