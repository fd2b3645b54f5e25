#pragma once
// The current panorama: the engine facade, the uncropped result, its valid
// rectangle, the overlaps offered for fine-tuning, the seams offered for
// editing and the photo lists. It is the one place that converts between the
// engine's bottom-up coordinates and the toolkit's top-down ones, and that
// maps an overlap index to the engine's grid cell and photo pair.
//
// The window speaks to it in the records of vtstitchoptions.h and
// vtstitchtypes.h; the engine's own records appear here only as forward
// declarations, for the test host and the tests, which include the engine
// header themselves.
//
// Thread contract: nothing is locked, so one thread at a time uses the
// project, the const operations included (croppedResult() keeps the picture
// it cuts); the window's thread owns it and hands it to one worker at a time:
// - The stitch worker runs stitch() and the fine-tune worker finetune()
//   (VtStitchThread, VtFinetuneThread); the window waits in its modal busy
//   dialog meanwhile and touches nothing of the project.
// - The result frame's worker makes the result's pictures from it (result(),
//   croppedResult()) and, on Done, hands the fine-tuned picture back
//   (setResultImage()); the fine-tune frame's worker reads result(). The
//   window starts no workflow step while one of these pictures is being
//   made (MainWindow::picturePending), and waits for the frames' workers
//   (VtImageFrameV2::waitForWorker) before it changes the project or lets
//   go of it; a frame's own steps read the project only once its picture
//   is shown.
// - release() hands the panorama to the release thread, which frees it; it
//   is then no longer the project's.
// The pictures the project hands out are shared QImage copies: any thread
// may hold and read one, none writes to one (a write would copy it).

#include "vtstitchoptions.h"
#include "vtstitchtypes.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class VtPanoramaEngine;
struct RECT;

// One overlap offered for fine-tuning.
struct VtOverlapArea {
    QRect rect;            // result pixels, top-down, inclusive corners
    bool vertical = false; // one photo above the other
    bool hasControlPoints = false;
};

// One seam offered for editing.
struct VtSeamOutline {
    bool vertical = false;
    bool hasControlPoints = false;
    QList<QPoint> path;        // result pixels, top-down
    QList<QPoint> blendPoints; // empty when built
    int selectedPoint = -1;    // -1: none
};

// One overlap chosen for control-point correction. Points are top-down
// pixels of each photo at the size recorded here (the photo as decoded).
// Horizontal pair: A left, B right. Vertical pair: A lower, B upper.
struct VtFinetuneArea {
    int32_t column = 0;
    int32_t row = 0;
    bool vertical = false;
    QString pathA;
    QString pathB;
    QPoint pointsA[3];
    QPoint pointsB[3];
    QSize sizeA;
    QSize sizeB;
};

class VtPanoramaProject {
public:
    VtPanoramaProject();
    ~VtPanoramaProject();
    VtPanoramaProject(const VtPanoramaProject &) = delete;
    VtPanoramaProject &operator=(const VtPanoramaProject &) = delete;

    // The process-wide project, made on first use.
    static VtPanoramaProject &instance();

    // Replaces the facade (the old one and its engine context go first).
    VtPanoramaEngine *newEngine(VtStitch::Mode stitchMode, VtStitch::Scale scaleOption);
    void deleteEngine();
    // Lets go of the whole panorama: the facade with its engine context and
    // photos, the result however it is held, the cropped picture, the
    // overlaps, seams and photo lists. The project is then as before its
    // first stitch. The facade and the pictures are freed, and the memory
    // goes back to the system, soon after on the release thread
    // (VtImageMemory::releaseFreeMemoryLater); newEngine waits for that.
    void release();
    VtPanoramaEngine *engine() const { return m_engine.get(); }
    // The stitch mode and output size the facade was made for; without a
    // facade no mode and the original size.
    std::optional<VtStitch::Mode> stitchMode() const;
    VtStitch::Scale scaleOption() const;

    // Stitches `paths` through the facade. True when the project holds the
    // new result; false on failure (code in *error; no facade: nothing
    // changes).
    bool stitch(const QStringList &paths, RECT *validArea, int *error);
    // Refits from a control-point record. True when the project holds the
    // new result; a failed refit keeps the result, rectangle, areas and
    // outlines. A successful one keeps a crop the user applied (a valid
    // rectangle other than the engine's), cut to the new valid area, while
    // the two still meet, and otherwise takes the engine's; refitCrop()
    // tells which.
    bool finetune(const VtFinetuneArea &area);
    enum class RefitCrop {
        None,  // no crop of the user's: the engine's rectangle, as always
        Kept,  // the user's crop stays, cut to the new valid area
        Reset, // the user's crop lies wholly outside the new valid area
    };
    // What the last successful refit did with the crop.
    RefitCrop refitCrop() const { return m_refitCrop; }

    // The uncropped result (Format_ARGB32 as the facade converts it, or the
    // image last given to setResultImage), or a null image. Made afresh from
    // the engine's bitmap on each call unless an image was given.
    QImage result() const;
    // Details of the last failed stitch (empty without a facade).
    VtStitchFailure stitchFailure() const;
    // The result cut to the valid rectangle, as QImage::copy cuts it; only
    // that part of the engine's bitmap is converted. It is made once per
    // result and rectangle (by the worker that made the result) and then
    // shared: the frames that show or save it hold this one picture.
    QImage croppedResult() const;
    // Lets go of the shared cropped picture (its holders keep theirs); the
    // next croppedResult makes it again.
    void releaseCroppedResult() { dropCropped(); }
    // The size of the uncropped result without converting it; 0 x 0 when
    // there is none.
    QSize resultSize() const;
    // The facade's seam table (one path per overlap), null without a facade.
    uint16_t **seamArrays() const;
    // Re-blends the seam of the pair of `cell` and its neighbour to the right
    // (toRight) or below through the facade; its image, or a null one
    // (always without a facade).
    QImage blendSeam(const VtGridCell &cell, bool toRight, const VtBlendPointEdit &edit, bool probeOnly, bool *changed,
                     uint16_t **seamSlot);
    // The engine's status for the control points of overlap `index`: 0 when
    // available.
    int queryAreaControlPoints(int index, bool vertical);
    // Fills `area` for overlap `index`; the engine's status, 0 when usable.
    int finetuneArea(int index, VtFinetuneArea *area);

    void rebuildAreas();
    void rebuildSeamOutlines();

    // Replaces the uncropped result. An image that is exactly what the
    // engine's current bitmap holds (the fine-tune frame hands back its
    // re-blended panorama, which the engine has pasted onto that bitmap) is
    // not kept: the bitmap serves.
    void setResultImage(const QImage &image);
    const QRect &validRect() const { return m_validRect; }
    void setValidRect(const QRect &rect) { m_validRect = rect; }
    const QList<VtOverlapArea> &areas() const { return m_areas; }
    const QList<VtSeamOutline> &seamOutlines() const { return m_outlines; }
    void setSeamOutlines(const QList<VtSeamOutline> &outlines) { m_outlines = outlines; }
    const QStringList &inputPaths() const { return m_inputPaths; }
    const QStringList &orderedPaths() const { return m_orderedPaths; }

    // The engine's grid cell of overlap `index` for the facade's mode and
    // grid shape; false without a facade.
    bool overlapCell(int index, bool vertical, int32_t *column, int32_t *row) const;
    // The points of one engine seam path (null: none) in top-down result
    // pixels of the overlap `rect`; gaps in the path are skipped.
    static QList<QPoint> seamPathPoints(const uint16_t *seam, const QRect &rect, bool vertical);
    // A half-open, bottom-up RECT of a result `height` rows high as a
    // top-down QRect with inclusive corners.
    static QRect toTopDown(const RECT &rect, int height);
    // True when the three points lie on one line within one pixel.
    static bool isCollinear(const QPoint &p0, const QPoint &p1, const QPoint &p2);
    // True when a side of triangle p differs from the matching side of q by
    // more than 200 pixels.
    static bool trianglesDiffer(const QPoint p[3], const QPoint q[3]);

private:
    // Gives the heap the engine and the photos freed back to the system.
    static void returnFreedMemory();
    bool isVerticalOverlap(int index) const;
    void takeResult(const RECT &validArea, bool outlines);
    // Forgets the shared cropped picture: the result or its rectangle changed.
    void dropCropped() { m_cropped = QImage(); }
    // The bitmap the result is made from when no image was given: the
    // project's own copy kept through a failed refit, else the facade's.
    const void *resultDib() const;

    std::unique_ptr<VtPanoramaEngine> m_engine;
    // The result is held once: as the engine's bitmap, or as the project's
    // copy of it after a failed refit (which may have released the engine's),
    // or as an image given by setResultImage (m_hasImage).
    std::shared_ptr<void> m_ownDib;
    QImage m_result;
    bool m_hasImage = false;
    // croppedResult() as last made, and the rectangle it was cut to; null
    // until asked for.
    mutable QImage m_cropped;
    mutable QRect m_croppedRect;
    QList<VtOverlapArea> m_areas;
    QList<VtSeamOutline> m_outlines;
    QRect m_validRect;
    // The valid rectangle the engine gave with the current result.
    QRect m_engineValidRect;
    RefitCrop m_refitCrop = RefitCrop::None;
    QStringList m_inputPaths;
    QStringList m_orderedPaths;
};
