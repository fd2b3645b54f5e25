/*
 * Converts between image pixels and the coordinates of items over a pixmap item, using one scale
 * and one offset taken from that item.
 */
#include "vtitemmapping.h"

#include <cmath>

VtItemMapping VtItemMapping::of(const QGraphicsPixmapItem *pixmapItem, double fallbackDpr)
{
    VtItemMapping m;
    // With no usable pixmap the scale is 1 / dpr; a dpr of 0 or less leaves it at 1.
    m.scale = fallbackDpr > 0 ? 1.0 / fallbackDpr : 1.0;
    if (!pixmapItem) {
        return m;
    }
    m.offset = pixmapItem->offset();
    const int width = pixmapItem->pixmap().width();
    const double itemWidth = pixmapItem->boundingRect().width();
    if (width > 0 && itemWidth > 0) {
        // For example, an image 4000 pixels wide shown in an item 2000 wide gives a scale of 0.5.
        m.scale = itemWidth / width;
    }
    return m;
}

VtItemMapping VtItemMapping::ofParent(const QGraphicsItem *item, double fallbackDpr)
{
    const QGraphicsItem *parent = item ? item->parentItem() : nullptr;
    return of(dynamic_cast<const QGraphicsPixmapItem *>(parent), fallbackDpr);
}

QRectF VtItemMapping::toItem(const QRect &image) const
{
    // Bounds are inclusive: left 10 to right 19 is 10 pixels, which at scale 0.5 and no offset
    // maps to x 5, width 5.
    return QRectF(offset.x() + image.left() * scale, offset.y() + image.top() * scale,
                  (image.right() - image.left() + 1) * scale, (image.bottom() - image.top() + 1) * scale);
}

QRect VtItemMapping::toImage(const QRectF &item) const
{
    return QRectF((item.x() - offset.x()) / scale, (item.y() - offset.y()) / scale, item.width() / scale,
                  item.height() / scale)
        .toRect();
}

QPointF VtItemMapping::toItem(const QPoint &pixel) const
{
    return QPointF(offset.x() + pixel.x() * scale, offset.y() + pixel.y() * scale);
}

QPointF VtItemMapping::toImageF(const QPointF &pos) const
{
    return QPointF((pos.x() - offset.x()) / scale, (pos.y() - offset.y()) / scale);
}

QPoint VtItemMapping::toImageTruncated(const QPointF &pos) const
{
    const QPointF p = toImageF(pos);
    // At scale 0.5, item x 5.75 is image x 11.5: truncated to 11, rounded to 12.
    return QPoint(static_cast<int>(std::trunc(p.x())), static_cast<int>(std::trunc(p.y())));
}

QPoint VtItemMapping::toImageRounded(const QPointF &pos) const
{
    const QPointF p = toImageF(pos);
    return QPoint(static_cast<int>(std::round(p.x())), static_cast<int>(std::round(p.y())));
}
