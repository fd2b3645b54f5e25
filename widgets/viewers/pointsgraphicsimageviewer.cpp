/*
 * Places three numbered marker icons over the photo at given photo-pixel points and keeps those
 * points current as the user drags them. setPoints builds the markers through one VtItemMapping of
 * the pixmap item, and each marker's positionChanged comes back to onItemPositionChanged, which
 * maps the marker's centre back to rounded photo pixels.
 */
#include "pointsgraphicsimageviewer.h"

#include "vtgraphicspixmapitem.h"
#include "vtitemmapping.h"

#include <QPixmap>

PointsGraphicsImageViewer::PointsGraphicsImageViewer(QWidget *parent) : GraphicsImageViewer(parent) {}

PointsGraphicsImageViewer::~PointsGraphicsImageViewer() = default;

void PointsGraphicsImageViewer::setPoints(const QPoint points[3])
{
    m_points.clear();
    // Old markers leave the scene at once but are deleted later, through the event loop.
    for (VtGraphicsPixmapItem *item : std::as_const(m_items)) {
        removeSceneItem(item);
        item->deleteLater();
    }
    m_items.clear();
    const VtItemMapping mapping = VtItemMapping::of(pixmapItem(), devicePixelRatioUsed());
    for (int i = 0; i < 3; ++i) {
        m_points.append(points[i]);
        auto *item = new VtGraphicsPixmapItem(QPixmap(QStringLiteral(":/sk/icon/ico_Point%1.png").arg(i + 1)));
        item->setAcceptHoverEvents(true);
        item->setAcceptedMouseButtons(Qt::LeftButton);
        const QSizeF size = item->boundingRect().size();
        // The icon is centred on the point: a 24 by 24 icon whose point maps to (100, 60) is
        // placed at (88, 48).
        item->setPos(mapping.toItem(points[i]) - QPointF(size.width() / 2, size.height() / 2));
        connect(item, &VtGraphicsPixmapItem::positionChanged, this, &PointsGraphicsImageViewer::onItemPositionChanged);
        // As children of the pixmap item, the markers follow the photo's scale and scroll.
        item->setParentItem(pixmapItem());
        m_items.append(item);
    }
    viewport()->update();
}

void PointsGraphicsImageViewer::getPoints(int values[6]) const
{
    for (int i = 0; i < 3; ++i) {
        const QPoint p = m_points.value(i);
        values[2 * i] = p.x();
        values[2 * i + 1] = p.y();
    }
}

void PointsGraphicsImageViewer::showPixmap(std::unique_ptr<QPixmap> pixmap)
{
    GraphicsImageViewer::showPixmap(std::move(pixmap));
}

void PointsGraphicsImageViewer::onItemPositionChanged(VtGraphicsPixmapItem *item, QPointF pos)
{
    const int index = static_cast<int>(m_items.indexOf(item));
    if (index < 0 || index >= m_points.size()) {
        return;
    }
    const VtItemMapping mapping = VtItemMapping::of(pixmapItem(), devicePixelRatioUsed());
    const QSizeF size = item->boundingRect().size();
    m_points[index] = mapping.toImageRounded(pos + QPointF(size.width() / 2, size.height() / 2));
}
