#pragma once
// The result frame's viewer: the panorama with a crop rectangle the user
// drags into shape (VtCropItem). Rectangles in and out are image pixels.

#include "graphicsimageviewer.h"

#include <QRect>

class VtCropItem;

class CropGraphicsImageViewer : public GraphicsImageViewer {
    Q_OBJECT
public:
    CropGraphicsImageViewer();
    ~CropGraphicsImageViewer() override;

    // Shows the crop item on `rect` (image pixels), making it on first use.
    void showCropItem(const QRect &rect);
    // The crop rectangle in image pixels; the null QRect() without a crop
    // item or for an empty one.
    QRect cropRect() const;
    // Drops the crop item (nothing without one).
    void removeCropItem();
    VtCropItem *cropItem() const { return m_cropItem; }

private:
    VtCropItem *m_cropItem = nullptr;
};
