/*
 * Keeps at most one crop item, a child of the pixmap item, and converts its rectangle between
 * image pixels and item coordinates through a mapping made from the pixmap item and the viewer's
 * device pixel ratio.
 */
#include "cropgraphicsimageviewer.h"

#include "vtcropitem.h"
#include "vtitemmapping.h"

CropGraphicsImageViewer::CropGraphicsImageViewer() : GraphicsImageViewer(nullptr) {}

CropGraphicsImageViewer::~CropGraphicsImageViewer() = default;

void CropGraphicsImageViewer::showCropItem(const QRect &rect)
{
    if (!m_cropItem) {
        m_cropItem = new VtCropItem(pixmapItem());
    }
    const VtItemMapping mapping = VtItemMapping::of(pixmapItem(), devicePixelRatioUsed());
    m_cropItem->setCropRect(mapping.toItem(rect));
    m_cropItem->setVisible(true);
}

QRect CropGraphicsImageViewer::cropRect() const
{
    if (!m_cropItem) {
        return QRect();
    }
    const QRectF r = m_cropItem->cropRect();
    if (r.width() == 0 && r.height() == 0) {
        return QRect();
    }
    // pixmapItem() is only offered non-const, hence the cast inside this const getter.
    auto *self = const_cast<CropGraphicsImageViewer *>(this);
    return VtItemMapping::of(self->pixmapItem(), devicePixelRatioUsed()).toImage(r);
}

void CropGraphicsImageViewer::removeCropItem()
{
    if (!m_cropItem) {
        return;
    }
    m_cropItem->setVisible(false);
    removeSceneItem(m_cropItem);
    delete m_cropItem;
    m_cropItem = nullptr;
}
