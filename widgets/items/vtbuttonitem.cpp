/*
 * Draws and drives a round button centred on its own position. boundingRect spans radius on each
 * side, and paint fills it as a disc only while hovered; the icon is always centred, in active
 * mode while hovered. m_pressScenePos holds the scene point of the current press, with (0,0)
 * meaning none, and it ties move, release and click together.
 */
#include "vtbuttonitem.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

VtButtonItem::VtButtonItem(const QBrush &brush, const QIcon &icon, int radius, QGraphicsItem *parent)
    : QObject(nullptr), QGraphicsItem(parent), m_icon(icon), m_brush(brush), m_radius(radius)
{
    setAcceptHoverEvents(true);
    setFlag(ItemIsSelectable, false);
}

QRectF VtButtonItem::boundingRect() const
{
    return QRectF(-m_radius, -m_radius, 2 * m_radius, 2 * m_radius);
}

void VtButtonItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        painter->setBrush(m_brush);
        painter->drawEllipse(boundingRect());
    }
    if (!m_icon.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        m_icon.paint(painter, boundingRect().toRect(), Qt::AlignCenter, m_hovered ? QIcon::Active : QIcon::Normal,
                     QIcon::Off);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    painter->restore();
}

void VtButtonItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // Without a press, moves give no drag; with one, dragging gets the offset from the press: a
    // press at (100,50) and a move to (110,45) give (10,-5).
    if (m_pressScenePos == QPointF(0, 0)) {
        return;
    }
    event->accept();
    emit dragging(event->scenePos() - m_pressScenePos, event->modifiers());
}

void VtButtonItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    m_pressScenePos = event->scenePos();
    update();
    emit pressed();
}

void VtButtonItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    // Clicked only after a press on this item and a release inside its shape, which by default is
    // the bounding box.
    const bool wasPressed = m_pressScenePos != QPointF(0, 0);
    m_pressScenePos = QPointF(0, 0);
    update();
    if (wasPressed && shape().contains(event->pos())) {
        emit clicked();
    }
}

void VtButtonItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    emit doubleClicked();
}

void VtButtonItem::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    setCursor(Qt::ArrowCursor);
    m_hovered = true;
    update();
}

void VtButtonItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    m_hovered = false;
    update();
}
