#pragma once
// A numbered control-point marker the user drags over a photo. While the
// left button holds it, its moves are kept inside the parent item and
// reported through positionChanged.

#include <QGraphicsPixmapItem>
#include <QObject>
#include <QPointF>

class VtGraphicsPixmapItem : public QObject, public QGraphicsPixmapItem {
    Q_OBJECT
public:
    static constexpr int MarkerSize = 48;

    VtGraphicsPixmapItem(const QPixmap &pixmap, QGraphicsItem *parent = nullptr);

    bool isPressed() const { return m_pressed; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void positionChanged(VtGraphicsPixmapItem *item, QPointF pos);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    bool m_pressed = false;
};
