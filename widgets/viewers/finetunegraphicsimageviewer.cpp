/*
 * Builds, for each stored overlap area in order, one rectangle item and one blend-point item as
 * children of the pixmap item, so an item's list index is its area's index. setBlendOutlines makes
 * its items from the areas already stored and pairs outline i with area i; setBlendMode picks
 * which kind shows. Items and lists go whenever a new pixmap is shown, as their coordinates belong
 * to the old image.
 */
#include "finetunegraphicsimageviewer.h"

#include "vtblendpointitem.h"
#include "vtgraphicsrectitem.h"
#include "vtitemmapping.h"

namespace {

const QColor AreaColor(59, 153, 255);

} // namespace

FinetuneGraphicsImageViewer::FinetuneGraphicsImageViewer(QWidget *parent) : GraphicsImageViewer(parent) {}

FinetuneGraphicsImageViewer::~FinetuneGraphicsImageViewer() = default;

QRectF FinetuneGraphicsImageViewer::itemRect(const QRect &area)
{
    return VtItemMapping::of(pixmapItem(), devicePixelRatioUsed()).toItem(area);
}

void FinetuneGraphicsImageViewer::dropRectItems()
{
    // Items leave the scene at once but are deleted by the event loop later.
    for (VtGraphicsRectItem *item : std::as_const(m_rectItems)) {
        removeSceneItem(item);
        item->deleteLater();
    }
    m_rectItems.clear();
}

void FinetuneGraphicsImageViewer::dropBlendItems()
{
    for (VtBlendPointItem *item : std::as_const(m_blendItems)) {
        removeSceneItem(item);
        item->deleteLater();
    }
    m_blendItems.clear();
}

void FinetuneGraphicsImageViewer::setFinetuneAreas(const QList<VtOverlapArea> &areas)
{
    dropRectItems();
    m_areas = areas;
    for (const VtOverlapArea &area : std::as_const(m_areas)) {
        const QRectF r = itemRect(area.rect);
        auto *item = new VtGraphicsRectItem(r.x(), r.y(), r.width(), r.height(), pixmapItem());
        item->setColor(AreaColor);
        item->setAcceptHoverEvents(true);
        item->setAcceptedMouseButtons(Qt::LeftButton);
        item->setToolTip(QObject::tr("IDS_DOUBLE_CLICK"));
        // Areas without control points still get a hidden item, which keeps the indices aligned.
        item->setVisible(area.hasControlPoints);
        connect(item, &VtGraphicsRectItem::doubleClick, this, &FinetuneGraphicsImageViewer::onRectItemDoubleClicked);
        m_rectItems.append(item);
    }
}

void FinetuneGraphicsImageViewer::setBlendOutlines(const QList<VtSeamOutline> &outlines)
{
    dropBlendItems();
    m_outlines = outlines;
    // Loops over areas, not outlines: surplus outlines are stored without an item, and areas past
    // the last outline get an item with no outline set.
    for (int i = 0; i < m_areas.size(); ++i) {
        const VtOverlapArea &area = m_areas.at(i);
        const QRectF r = itemRect(area.rect);
        auto *item = new VtBlendPointItem(m_project, r.x(), r.y(), r.width(), r.height(), pixmapItem());
        item->setColor(AreaColor);
        // Project and runner are read here, so later setProject or setReblendRunner calls reach
        // only items made afterwards.
        item->setReblendRunner(m_runner);
        item->setAcceptHoverEvents(true);
        item->setAcceptedMouseButtons(Qt::LeftButton);
        item->setVisible(area.hasControlPoints);
        connect(item, SIGNAL(controlPointsOverflow()), this, SIGNAL(controlPointsOverflow()));
        connect(item, SIGNAL(controlPointsInvalid()), this, SIGNAL(controlPointsInvalid()));
        connect(item, SIGNAL(controlPointsAdjusted(int, QImage)), this, SIGNAL(controlPointsAdjusted(int, QImage)));
        // Connected after the forwarding, so with direct connections the listeners of
        // controlPointsAdjusted run before the stored outline is updated.
        connect(item, SIGNAL(controlPointsAdjusted(int, QImage)), this, SLOT(onControlPointsAdjusted(int, QImage)));
        if (i < m_outlines.size()) {
            item->setOutline(m_outlines.at(i), area, i);
        }
        m_blendItems.append(item);
    }
}

void FinetuneGraphicsImageViewer::setBlendMode(bool blend)
{
    // Align mode shows the rect item of each area with control points and hides every blend item;
    // the other rect items keep their visibility.
    if (!blend) {
        for (int i = 0; i < m_areas.size(); ++i) {
            if (m_areas.at(i).hasControlPoints && i < m_rectItems.size()) {
                m_rectItems.at(i)->setVisible(true);
            }
            if (i < m_blendItems.size()) {
                m_blendItems.at(i)->setVisible(false);
            }
        }
        return;
    }
    // Only indices that have both an outline and an area carry items.
    for (int i = 0; i < m_outlines.size() && i < m_areas.size(); ++i) {
        // Blend mode goes by the outline's flag rather than the area's.
        if (m_outlines.at(i).hasControlPoints && i < m_blendItems.size()) {
            m_blendItems.at(i)->setVisible(true);
        }
        if (i < m_rectItems.size()) {
            m_rectItems.at(i)->setVisible(false);
        }
    }
}

void FinetuneGraphicsImageViewer::showPixmap(std::unique_ptr<QPixmap> pixmap)
{
    dropRectItems();
    dropBlendItems();
    m_areas.clear();
    m_outlines.clear();
    GraphicsImageViewer::showPixmap(std::move(pixmap));
    if (hasImage()) {
        setFocus(Qt::OtherFocusReason);
    }
}

void FinetuneGraphicsImageViewer::onRectItemDoubleClicked(VtGraphicsRectItem *item)
{
    emit finetuneAreaSelected(static_cast<int>(m_rectItems.indexOf(item)));
}

void FinetuneGraphicsImageViewer::onControlPointsAdjusted(int index, QImage)
{
    // Indices with no item or no stored outline are ignored; the image argument is not used here.
    if (index < 0 || index >= m_blendItems.size() || index >= m_outlines.size()) {
        return;
    }
    m_outlines[index] = m_blendItems.at(index)->outline();
}

// Compiled here rather than with the other meta-objects, so that programs
// which use no seam editing do not pull in the panorama project.
#include "moc_finetunegraphicsimageviewer.cpp"
