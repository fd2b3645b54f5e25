#pragma once
// The dash-dotted rectangle over one overlap in the fine-tune viewer's align
// mode; a double-click on it picks the overlap.

#include <QColor>
#include <QGraphicsRectItem>
#include <QObject>

class VtGraphicsRectItem : public QObject, public QGraphicsRectItem {
    Q_OBJECT
public:
    VtGraphicsRectItem(qreal x, qreal y, qreal width, qreal height, QGraphicsItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void doubleClick(VtGraphicsRectItem *item);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QColor m_color = Qt::blue;
};
