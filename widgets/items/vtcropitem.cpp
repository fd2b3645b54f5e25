/*
 * Keeps a crop rectangle over a pixmap item consistent while the user drags its parts. VtCropItem
 * owns a centre handle and four edge lines, all children in the pixmap's coordinates. Each child's
 * itemChange asks the crop item, by slot name, where a proposed move may land (onLineMoving,
 * onCenterMoving) and then reports the applied move (onLineMoved, onCenterMoved), after which the
 * other children are re-placed onto one rectangle. m_updating marks moves the crop item makes
 * itself, so the slots pass those through instead of clamping or echoing them.
 */
#include "vtcropitem.h"

#include "vtitemmapping.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsScene>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Asks the crop item (the parent) through its slot `slot` where the child at
// `position` may go.
QPointF askParent(QGraphicsItem *child, const char *slot, int position, const QPointF &pos)
{
    // With AutoConnection and both objects on one thread the call is direct, so `answer` is filled
    // in before invokeMethod returns.
    QObject *parent = dynamic_cast<QObject *>(child->parentItem());
    QPointF answer = pos;
    // With no QObject parent, or no slot of that name and signature, the proposed position is kept
    // unchanged.
    if (!parent || !QMetaObject::invokeMethod(parent, slot, Qt::AutoConnection, Q_RETURN_ARG(QPointF, answer),
                                              Q_ARG(int, position), Q_ARG(QPointF, pos))) {
        return pos;
    }
    return answer;
}

int truncated(double value)
{
    // Cuts toward zero, so a gap of 199.7 counts as 199 and fails a 200 minimum.
    return static_cast<int>(std::trunc(value));
}

} // namespace

VtCropItem::VtCropItem(QGraphicsPixmapItem *pixmapItem) : QObject(nullptr), QGraphicsRectItem(pixmapItem)
{
    // Raised during setup so that moves made while placing the children are taken as the crop
    // item's own.
    m_updating = true;
    setRect(pixmapItem ? pixmapItem->boundingRect() : QRectF());
    createCenterItem();
    createEdgeLines();
    m_updating = false;
}

VtCropItem::~VtCropItem() = default;

void VtCropItem::createCenterItem()
{
    // The handle's rect stays anchored at 0,0 and its pos carries the crop's top-left; cropRect,
    // placeLinesFromCenter and onCenterMoving all rely on this.
    const QRectF b = parentItem() ? parentItem()->boundingRect() : QRectF();
    auto *item = new VtCenterRectItem(CENTER, QRectF(0, 0, b.width(), b.height()), this);
    item->setPos(b.x(), b.y());
    m_parts.insert(CENTER, item);
}

void VtCropItem::createEdgeLines()
{
    const QRectF b = parentItem() ? parentItem()->boundingRect() : QRectF();
    for (int position : {LEFT, RIGHT, TOP, BOTTOM}) {
        auto *item = new VtCropLineItem(position, this);
        // LEFT and RIGHT (0, 1) are vertical lines of the pixmap's height, TOP and BOTTOM
        // horizontal ones of its width; each starts at its local origin, so its pos is the edge it
        // marks.
        if (position <= RIGHT) {
            item->setLine(0, 0, 0, b.height());
        } else {
            item->setLine(0, 0, b.width(), 0);
        }
        m_parts.insert(position, item);
    }
    line(LEFT)->setPos(b.x(), b.y());
    line(RIGHT)->setPos(b.x() + b.width(), b.y());
    line(TOP)->setPos(b.x(), b.y());
    line(BOTTOM)->setPos(b.x(), b.y() + b.height());
}

QGraphicsLineItem *VtCropItem::line(int position) const
{
    return static_cast<QGraphicsLineItem *>(m_parts.value(position));
}

QGraphicsRectItem *VtCropItem::center() const
{
    return static_cast<QGraphicsRectItem *>(m_parts.value(CENTER));
}

double VtCropItem::itemScale() const
{
    // Item units per image pixel, turning the minimum sizes in image pixels into item distances.
    return VtItemMapping::ofParent(this, qApp ? qApp->devicePixelRatio() : 1.0).scale;
}

void VtCropItem::setCropRect(const QRectF &rect)
{
    // The size is set before the position so that, in a scene, onCenterMoving clamps the move
    // against the new size rather than the old one.
    center()->setRect(0, 0, rect.width(), rect.height());
    center()->setPos(rect.x(), rect.y());
    // A move to where the handle already is never reaches onCenterMoved, so
    // the lines are put on the handle here in every case.
    placeLinesFromCenter();
    update();
}

QRectF VtCropItem::cropRect() const
{
    const QGraphicsRectItem *handle = center();
    return QRectF(handle->pos(), handle->rect().size());
}

void VtCropItem::placeLinesFromCenter()
{
    // The flag is restored, not cleared, so a caller already holding it keeps its guard. While it
    // is set, these line moves skip onLineMoving's clamp and onLineMoved's rebuilding of the
    // handle.
    const bool was = m_updating;
    m_updating = true;
    const QPointF p = center()->pos();
    const double w = center()->rect().width();
    const double h = center()->rect().height();
    line(LEFT)->setLine(0, 0, 0, h);
    line(LEFT)->setPos(p);
    line(RIGHT)->setLine(0, 0, 0, h);
    line(RIGHT)->setPos(p.x() + w, p.y());
    line(TOP)->setLine(0, 0, w, 0);
    line(TOP)->setPos(p);
    line(BOTTOM)->setLine(0, 0, w, 0);
    line(BOTTOM)->setPos(p.x(), p.y() + h);
    m_updating = was;
}

QPointF VtCropItem::onLineMoving(int position, QPointF movingPos)
{
    if (m_updating) {
        return movingPos;
    }
    const QRectF b = parentItem() ? parentItem()->boundingRect() : QRectF();
    const double s = itemScale();
    QPointF p = movingPos;
    p.setX(std::clamp(p.x(), b.x(), b.x() + b.width()));
    p.setY(std::clamp(p.y(), b.y(), b.y() + b.height()));
    const QPointF left = line(LEFT)->pos();
    const QPointF right = line(RIGHT)->pos();
    const QPointF top = line(TOP)->pos();
    const QPointF bottom = line(BOTTOM)->pos();
    // Each line then moves along one axis: vertical lines keep TOP's y, horizontal ones keep
    // LEFT's x, and the moved edge stays at least s × minimum from the opposite one. With s 0.5
    // and a minimum width of 200, dmin is 100; with RIGHT at x 400, dragging LEFT to 350 leaves a
    // gap of 50, so LEFT stops at 300.
    switch (position) {
    case LEFT: {
        p.setY(top.y());
        const double dmin = s * m_minimumWidth;
        if (truncated(right.x() - p.x()) < dmin) {
            p.setX(right.x() - truncated(dmin));
        }
        break;
    }
    case RIGHT:
        p.setY(top.y());
        if (truncated(p.x() - left.x()) < s * m_minimumWidth) {
            p.setX(left.x() + truncated(s * m_minimumWidth));
        }
        break;
    case TOP:
        p.setX(left.x());
        if (truncated(bottom.y() - p.y()) < s * m_minimumHeight) {
            p.setY(bottom.y() - truncated(s * m_minimumHeight));
        }
        break;
    case BOTTOM:
        p.setX(left.x());
        if (truncated(p.y() - top.y()) < s * m_minimumHeight) {
            p.setY(top.y() + truncated(s * m_minimumHeight));
        }
        break;
    default:
        break;
    }
    return p;
}

QPointF VtCropItem::onLineMoved(int position, QPointF movingPos)
{
    if (m_updating) {
        return movingPos;
    }
    // After a vertical line moves, TOP and BOTTOM are stretched to span LEFT to RIGHT; after a
    // horizontal one, LEFT and RIGHT span TOP to BOTTOM.
    if (position == LEFT || position == RIGHT) {
        const double length = line(RIGHT)->pos().x() - line(LEFT)->pos().x();
        line(TOP)->setLine(0, 0, length, 0);
        line(TOP)->setPos(line(LEFT)->pos().x(), line(TOP)->pos().y());
        line(BOTTOM)->setLine(0, 0, length, 0);
        line(BOTTOM)->setPos(line(LEFT)->pos().x(), line(BOTTOM)->pos().y());
    } else if (position == TOP || position == BOTTOM) {
        const double length = line(BOTTOM)->pos().y() - line(TOP)->pos().y();
        line(LEFT)->setLine(0, 0, 0, length);
        line(LEFT)->setPos(line(LEFT)->pos().x(), line(TOP)->pos().y());
        line(RIGHT)->setLine(0, 0, 0, length);
        line(RIGHT)->setPos(line(RIGHT)->pos().x(), line(TOP)->pos().y());
    }
    // The handle is rebuilt from the lines with m_updating raised, so its move skips
    // onCenterMoving's clamp and onCenterMoved placing the lines again.
    m_updating = true;
    const QPointF left = line(LEFT)->pos();
    center()->setPos(left);
    center()->setRect(0, 0, line(RIGHT)->pos().x() - left.x(), line(BOTTOM)->pos().y() - left.y());
    m_updating = false;
    update();
    return movingPos;
}

QPointF VtCropItem::onCenterMoving(int, QPointF movingPos)
{
    if (m_updating) {
        return movingPos;
    }
    const QRectF b = parentItem() ? parentItem()->boundingRect() : QRectF();
    const QRectF c = center()->rect();
    // Keeps the whole handle inside the pixmap. With a pixmap 1000 wide at x 0 and a handle 300
    // wide, a proposed x of 800 becomes 700; a handle wider than the pixmap gets x = b.x, since
    // max is applied last.
    const double x = std::max(b.x(), std::min(movingPos.x(), b.x() + b.width() - c.width()));
    const double y = std::max(b.y(), std::min(movingPos.y(), b.y() + b.height() - c.height()));
    return QPointF(x, y);
}

QPointF VtCropItem::onCenterMoved(int, QPointF movingPos)
{
    if (m_updating) {
        return movingPos;
    }
    placeLinesFromCenter();
    update();
    return movingPos;
}

void VtCropItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath whole;
    whole.addRect(rect());
    QPainterPath crop;
    crop.addRect(cropRect());
    // The translucent grey darkens only what lies outside the crop.
    painter->fillPath(whole.subtracted(crop), QBrush(QColor(49, 49, 49, 192)));
    painter->restore();
}

VtCropLineItem::VtCropLineItem(int position, VtCropItem *parent)
    : QObject(nullptr), QGraphicsLineItem(parent), m_position(position)
{
    QPen pen(QBrush(Qt::red), 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    setPen(pen);
    setFlags(ItemIsMovable | ItemSendsGeometryChanges);
    setZValue(std::numeric_limits<double>::max());
    // Positions 0 and 1 are LEFT and RIGHT, the vertical lines, which move sideways.
    setCursor(position <= 1 ? Qt::SizeHorCursor : Qt::SizeVerCursor);
}

void VtCropLineItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    QGraphicsLineItem::paint(painter, option, widget);
}

QVariant VtCropLineItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // The proposed position may be changed by onLineMoving; the applied one is then reported to
    // onLineMoved.
    if (scene() && change == ItemPositionChange) {
        return askParent(this, "onLineMoving", m_position, value.toPointF());
    }
    if (scene() && change == ItemPositionHasChanged) {
        return askParent(this, "onLineMoved", m_position, value.toPointF());
    }
    return QGraphicsLineItem::itemChange(change, value);
}

VtCenterRectItem::VtCenterRectItem(int position, const QRectF &rect, QGraphicsItem *parent)
    : QObject(nullptr), QGraphicsRectItem(rect, parent), m_position(position)
{
    setFlags(ItemIsMovable | ItemSendsGeometryChanges);
    setZValue(std::numeric_limits<double>::max());
    setCursor(Qt::OpenHandCursor);
}

void VtCenterRectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    QGraphicsRectItem::paint(painter, option, widget);
}

QVariant VtCenterRectItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (scene() && change == ItemPositionChange) {
        return askParent(this, "onCenterMoving", m_position, value.toPointF());
    }
    if (scene() && change == ItemPositionHasChanged) {
        return askParent(this, "onCenterMoved", m_position, value.toPointF());
    }
    return QGraphicsRectItem::itemChange(change, value);
}
