#pragma once
// The fine-tune frame's viewer: over every overlap a dash-dotted rectangle
// (align mode, double-click picks the overlap) and a blend-point item (blend
// mode, clicks re-route the seam). It keeps the overlap and seam-outline
// lists it was given, updates an outline after each accepted re-blend and
// drops every item when a new pixmap is shown. The blend-point items re-blend
// through the project the viewer was handed, where its re-blend runner puts
// the work. GUI thread only.

#include "graphicsimageviewer.h"
#include "vtblendpointitem.h"
#include "vtpanoramaproject.h"

#include <QImage>
#include <QList>

class VtGraphicsRectItem;

class FinetuneGraphicsImageViewer : public GraphicsImageViewer {
    Q_OBJECT
public:
    explicit FinetuneGraphicsImageViewer(QWidget *parent = nullptr);
    ~FinetuneGraphicsImageViewer() override;

    // The project the blend-point items made from now on re-blend through;
    // not owned. Without one (null, as at first) their re-blends are refused.
    void setProject(VtPanoramaProject *project) { m_project = project; }
    VtPanoramaProject *project() const { return m_project; }
    // Where the blend-point items made from now on run their re-blends
    // (VtBlendPointItem::setReblendRunner); none: at once, on this thread.
    void setReblendRunner(VtBlendPointItem::ReblendRunner runner) { m_runner = std::move(runner); }

    void setFinetuneAreas(const QList<VtOverlapArea> &areas);
    // Call after setFinetuneAreas: one blend item per area.
    void setBlendOutlines(const QList<VtSeamOutline> &outlines);
    void setBlendMode(bool blend);

    const QList<VtOverlapArea> &areas() const { return m_areas; }
    const QList<VtSeamOutline> &outlines() const { return m_outlines; }
    const QList<VtGraphicsRectItem *> &rectItems() const { return m_rectItems; }
    const QList<VtBlendPointItem *> &blendItems() const { return m_blendItems; }

    void showPixmap(std::unique_ptr<QPixmap> pixmap) override;

signals:
    void finetuneAreaSelected(int index);
    void controlPointsOverflow();
    void controlPointsAdjusted(int index, QImage image);
    void controlPointsInvalid();

protected slots:
    void onRectItemDoubleClicked(VtGraphicsRectItem *item);
    void onControlPointsAdjusted(int index, QImage image);

private:
    QRectF itemRect(const QRect &area);
    void dropRectItems();
    void dropBlendItems();

    VtPanoramaProject *m_project = nullptr;
    VtBlendPointItem::ReblendRunner m_runner;
    QList<VtOverlapArea> m_areas;
    QList<VtGraphicsRectItem *> m_rectItems;
    QList<VtSeamOutline> m_outlines;
    QList<VtBlendPointItem *> m_blendItems;
};
