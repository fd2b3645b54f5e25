/*
 * Dash-dotted rectangle item with a settable colour. On hover it shows an arrow cursor that is
 * built from a resource image once per process, and a double-click emits doubleClick with the item
 * itself.
 */
#include "vtgraphicsrectitem.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPen>
#include <QPixmap>

namespace {

// Made with the first item, once per process, released at exit.
QCursor &arrowCursor()
{
    static QCursor cursor;
    return cursor;
}

void buildArrowCursor()
{
    static bool built = false;
    if (built) {
        return;
    }
    built = true;
    QPixmap pixmap(QStringLiteral(":/sk/icon/cur_Arrow.png"));
    pixmap.setDevicePixelRatio(qApp ? qApp->devicePixelRatio() : 1.0);
    // A negative hotspot puts it at the pixmap's centre.
    arrowCursor() = QCursor(pixmap, -1, -1);
}

} // namespace

VtGraphicsRectItem::VtGraphicsRectItem(qreal x, qreal y, qreal width, qreal height, QGraphicsItem *parent)
    : QObject(nullptr), QGraphicsRectItem(x, y, width, height, parent)
{
    buildArrowCursor();
}

void VtGraphicsRectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    QPen pen = painter->pen();
    // The width is the device pixel ratio cut to an int: 1 at ratio 1 or 1.5, 2 at ratio 2.
    pen.setWidth(static_cast<int>(qApp ? qApp->devicePixelRatio() : 1.0));
    pen.setStyle(Qt::DashDotLine);
    pen.setColor(m_color);
    painter->setPen(pen);
    painter->drawRect(rect());
}

void VtGraphicsRectItem::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    setCursor(arrowCursor());
}

void VtGraphicsRectItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    setCursor(Qt::ArrowCursor);
}

void VtGraphicsRectItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *)
{
    emit doubleClick(this);
}
