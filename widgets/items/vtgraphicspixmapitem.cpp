/*
 * Draggable marker over a parent item. A left press clears the scene's selection and sets
 * m_pressed; while it is set, itemChange clamps each proposed position and emits positionChanged
 * with the point used. Release clears the flag.
 */
#include "vtgraphicspixmapitem.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>

#include <algorithm>

// The pixmap is scaled so that its smaller side is MarkerSize and its other side is at least that,
// keeping its aspect ratio.
VtGraphicsPixmapItem::VtGraphicsPixmapItem(const QPixmap &pixmap, QGraphicsItem *parent)
    : QObject(nullptr),
      QGraphicsPixmapItem(
          pixmap.scaled(MarkerSize, MarkerSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation), parent)
{
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
}

void VtGraphicsPixmapItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    QGraphicsPixmapItem::paint(painter, option, widget);
}

void VtGraphicsPixmapItem::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    setCursor(Qt::OpenHandCursor);
}

void VtGraphicsPixmapItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    setCursor(Qt::ArrowCursor);
}

void VtGraphicsPixmapItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // One marker at a time: a drag must never carry other selected markers
    // along, since only the dragged one reports its new point.
    if (scene() && event->button() == Qt::LeftButton) {
        scene()->clearSelection();
    }
    QGraphicsPixmapItem::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
    }
}

void VtGraphicsPixmapItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsPixmapItem::mouseMoveEvent(event);
    if (m_pressed) {
        event->accept();
    }
}

void VtGraphicsPixmapItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsPixmapItem::mouseReleaseEvent(event);
    m_pressed = false;
}

QVariant VtGraphicsPixmapItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Positions set from code with no press held pass through unclamped and unreported.
    if (change == ItemPositionChange && scene() && m_pressed) {
        QPointF q = value.toPointF();
        const QRectF r = parentItem() ? parentItem()->boundingRect() : QRectF();
        const QSizeF size = boundingRect().size();
        // Only a top-left outside the parent's bounds is clamped. With bounds 0 to 1000 wide and a
        // 48-wide marker, x 1200 becomes 952 and x −30 becomes 0.
        if (!r.contains(q)) {
            q.setX(std::min(r.x() + r.width() - size.width(), std::max(r.x(), q.x())));
            q.setY(std::min(r.y() + r.height() - size.height(), std::max(r.y(), q.y())));
        }
        // Emitted before Qt applies the move, with the clamped point.
        emit positionChanged(this, q);
        return q;
    }
    return QGraphicsPixmapItem::itemChange(change, value);
}
