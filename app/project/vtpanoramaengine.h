#pragma once
// The application's facade over one stitch engine context: decodes the
// photos, checks their sizes, drives set-up, arrangement and stitch, and
// turns the engine's result bitmaps into toolkit images. It owns the context
// and the decoded photos; the engine owns its result bitmap, overlap array
// and seam table, which stay valid until the next call that reports new ones
// or until the facade is destroyed.
//
// Thread contract: stitch() and refine() run on a worker thread while the
// GUI waits; the other calls run on the GUI thread while no worker runs.
// Nothing is locked. The engine keeps the callback table of the most
// recently created context for every context, so at most one facade lives
// at a time (the project replaces its facade, deleting the old one first).

#include "vtenginehost.h"
#include "vtstitchtypes.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <vector>

// A grid cell as the engine names it: column low, row high.
inline StitchCell makeStitchCell(int32_t column, int32_t row)
{
    return static_cast<StitchCell>((static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) |
                                   static_cast<uint32_t>(column));
}

class VtPanoramaEngine : public VtEngineHost {
public:
    // Creates the engine context for the stitch mode. The photos are decoded
    // reduced for the half and quarter options, so the context itself is
    // created for original size; scaleOption() still answers the choice.
    VtPanoramaEngine(int stitchMode, int scaleOption);
    ~VtPanoramaEngine() override;

    // Decodes, checks, arranges and stitches `paths`. True when the engine
    // handed out a panorama, which resultDib() then gives; otherwise false
    // with the StitchResult in *error and the details in failure() (for a
    // refused layout, the two photos the engine could not join when it named
    // them). An engine context that could not be made fails at once with the
    // engine's reason (a scratch failure), before any photo is read. An empty list
    // returns false and leaves *error alone. *orderedPaths receives the
    // photos in the engine's order (the kept photos when the engine dropped
    // a redundant one); *validArea the valid area in engine coordinates
    // (rows from the bottom, right and bottom exclusive).
    bool stitchPanorama(const QStringList &paths, QStringList *orderedPaths, RECT *validArea, int *error);
    // stitchPanorama, with the uncropped panorama converted (Format_ARGB32),
    // or a null image.
    QImage stitch(const QStringList &paths, QStringList *orderedPaths, RECT *validArea, int *error);
    // Refits the overlap of `cell` from three control-point pairs (the
    // engine rewrites them in place) and recomposes. True when a new
    // panorama was handed out. On failure the previous outputs stay, but the
    // engine may have released its previous bitmap: resultDib() is then
    // null. Between these calls the photos are held as their files' bytes
    // (see VtEngineHost::releaseDecodedPhotos): a refit decodes them again
    // from those bytes, so photos moved since do not matter.
    bool refit(ControlPointPair pairs[3], StitchCell cell, bool vertical, RECT *validArea);
    // refit, with the new panorama converted, or a null image.
    QImage refine(ControlPointPair pairs[3], StitchCell cell, bool vertical, RECT *validArea);
    // The engine's three control-point pairs of an overlap; 0 when filled.
    int queryControlPoints(const StitchCell &cell, bool vertical, ControlPointPair out[3]);
    // Re-blends one seam through an edit. The panorama only when the engine
    // succeeded and reports a change and a bitmap; otherwise a null image.
    QImage blendSeam(StitchCell cell, bool toRight, const BlendPointEdit &edit, bool probeOnly, bool *changed,
                     uint16_t **seamSlot);
    // Asks only whether the edit would change the seam (*changed); returns
    // the engine's code.
    int checkSeam(StitchCell cell, bool toRight, const BlendPointEdit &edit, bool *changed, uint16_t **seamSlot);
    // The engine's overlap rectangles of the last stitch or refit.
    QList<RECT> overlapRects() const;

    int stitchMode() const { return m_stitchMode; }
    int scaleOption() const { return m_scaleOption; }
    int gridColumns() const { return m_cols; }
    int gridRows() const { return m_rows; }
    const RECT &validArea() const { return m_validArea; }
    int areaCount() const { return m_areas ? m_areaCount : 0; }
    const RECT *areas() const { return m_areas; }
    int seamCount() const { return m_seams ? m_seamCount : 0; }
    uint16_t **seams() const { return m_seams; }
    CStitchContext *context() const { return m_context; }
    // The engine's current result bitmap (a 24-bit packed DIB owned by the
    // context, re-blended seams pasted onto it), or null. Valid until the
    // next stitch or refit, or until the facade goes.
    const void *resultDib() const { return m_result; }
    // Details of the last failed stitch.
    const VtStitchFailure &failure() const { return m_failure; }

    // A 24-bit packed DIB as an opaque Format_ARGB32 image. Null unless the
    // header is a 40-byte one of 24 bits with positive width and height.
    // With a rectangle (top-down pixels of the picture) only that part is
    // converted, exactly as QImage::copy cuts the whole conversion: parts
    // outside the picture are 0, a null rectangle means the whole picture.
    static QImage dibToImage(const void *dib, const QRect &rect = QRect());
    // The picture size of such a DIB; an invalid size when it is none.
    static QSize dibSize(const void *dib);
    // True when `image` is exactly what dibToImage makes of `dib`.
    static bool dibEquals(const void *dib, const QImage &image);
    // True when photos of these sizes may be stitched by the one size rule
    // (StitchEngine_CheckSizes); otherwise false with STITCH_E_TOOSMALL or
    // STITCH_E_SIZEDIFFER in *error. No sizes: false, *error untouched.
    static bool checkInputSizes(const StitchImageSize *sizes, int count, int *error);
    // The photo a failed size check is about (an index into `sizes`): for
    // STITCH_E_TOOSMALL the first photo too small on its own, else the
    // first with the shortest side; for STITCH_E_SIZEDIFFER the first photo
    // whose size differs too much from the first photo's, else the one that
    // differs most from it. -1 for any other code or no sizes.
    static int sizeRefusedPhoto(const StitchImageSize *sizes, int count, int error);

private:
    // Fails the stitch for the size check's code, naming its photo. Before
    // decoding (`declaredOnly`), a photo the check would name, or the first
    // photo a spread is measured against, whose header its data cannot bear
    // out is refused as damaged instead: such a header says nothing of the
    // photo's size.
    int refuseSizes(const QStringList &paths, const std::vector<StitchImageSize> &sizes, int code, bool declaredOnly);
    // An arrangement's or stitch's failure code; a refused layout takes the
    // link the engine named into the failure details.
    int engineFailure(int code);

    int m_stitchMode;
    int m_scaleOption;
    int32_t m_cols = 0;
    int32_t m_rows = 0;
    CStitchContext *m_context = nullptr;
    STITCH_HANDLE m_result = nullptr;
    int32_t m_createStatus = STITCH_OK;
    VtStitchFailure m_failure;
    RECT m_validArea = {0, 0, 0, 0};
    RECT *m_areas = nullptr;
    int32_t m_areaCount = 0;
    uint16_t **m_seams = nullptr;
    int32_t m_seamCount = 0;
};
