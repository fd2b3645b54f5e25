#pragma once
// The one conversion between image pixels and the coordinates of items laid
// over a viewer's pixmap item (children of it, so they share its
// coordinates). s is item units per image pixel: the pixmap item's bounding
// width over the pixmap's width; without a pixmap, 1 / the viewer's device
// pixel ratio. o is the pixmap item's offset.

#include <QGraphicsPixmapItem>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

struct VtItemMapping {
    double scale = 1.0;
    QPointF offset;

    // The mapping of `pixmapItem` (null: scale 1 / fallbackDpr, no offset).
    static VtItemMapping of(const QGraphicsPixmapItem *pixmapItem, double fallbackDpr);
    // The mapping of the pixmap item that is `item`'s parent, if any.
    static VtItemMapping ofParent(const QGraphicsItem *item, double fallbackDpr);

    // Inclusive image rectangle to item rectangle.
    QRectF toItem(const QRect &image) const;
    // Item rectangle to inclusive image rectangle (QRectF::toRect rounding).
    QRect toImage(const QRectF &item) const;
    // Image pixel to item position (its top-left corner).
    QPointF toItem(const QPoint &pixel) const;
    // Item position to image coordinates, unrounded.
    QPointF toImageF(const QPointF &pos) const;
    // Item position to the image pixel under it (cut toward zero).
    QPoint toImageTruncated(const QPointF &pos) const;
    // Item position to the nearest image pixel (halves away from zero).
    QPoint toImageRounded(const QPointF &pos) const;
};
