#pragma once
// The stitch engine's procedural interface: the only engine header a host
// includes. The engine works on an opaque context, returns StitchResult codes
// and reaches the host's memory and photos through the StitchCallbacks table.

#include "StitchTypes.h"

#include <QtContainerFwd> // QStringList

#include <cstdint>

// The engine's bottom layers (the platform layer, matrices and solvers, and
// the feature library) build on StitchTypes.h alone; their build defines
// SKYLACE_BELOW_ENGINE_INTERFACE, so reaching up for the operations fails.
#ifdef SKYLACE_BELOW_ENGINE_INTERFACE
#error "the engine's bottom layers include StitchTypes.h, not StitchEngine.h"
#endif

class QString;

// ---------------------------------------------------------------------------
// Engine operations
// ---------------------------------------------------------------------------

// The engine context behind every handle; opaque to a host.
class CStitchContext;

// Creates a context for a layout (StitchMode) and scale option with the
// host's callbacks, and its temporary folder: a folder of its own under
// StitchEngine_ScratchRoot(), so contexts of several processes never meet.
// Folders left by processes that ended without destroying their contexts
// are removed on the way. Null when the table is null or the folder cannot
// be made; *status (when given) then says why: STITCH_E_INVALIDARG,
// STITCH_E_SCRATCH, STITCH_E_SCRATCHFULL or STITCH_E_MEMORY (STITCH_OK on
// success). creationMode 0 is the ordinary rotation model.
CStitchContext *StitchEngine_Create(int32_t layoutType, int32_t scaleOption, int32_t creationMode,
                                    const StitchCallbacks *callbacks, int32_t *status = nullptr);
// Frees everything the context owns and removes its temporary folder.
void StitchEngine_Destroy(CStitchContext *ctx);
// The folder under which every context makes its own temporary folder:
// "Panorama" in the user's writable cache location; empty when that
// location is not an absolute path. Operations that fail because a scratch
// file cannot be made or written return STITCH_E_SCRATCH or
// STITCH_E_SCRATCHFULL.
QString StitchEngine_ScratchRoot();
// The photo sizes a stitch takes, the one rule of the engine and its
// hosts: STITCH_E_TOOSMALL when the smallest width times the smallest
// height is under `smallestArea` pixels (a side of 0 or less always is);
// otherwise STITCH_E_SIZEDIFFER when the widths, or the heights, spread by
// more than a fifth of their smallest, measured in single precision (so a
// spread of exactly a fifth, 100 and 120, is refused); otherwise STITCH_OK.
// STITCH_E_BADINPUT when no sizes are given.
constexpr int64_t STITCH_SMALLEST_AREA = 40000;
inline int32_t StitchEngine_CheckSizes(const StitchImageSize *sizes, int32_t count,
                                       int64_t smallestArea = STITCH_SMALLEST_AREA)
{
    if (sizes == nullptr || count < 1) {
        return STITCH_E_BADINPUT;
    }
    int64_t minWidth = INT64_MAX;
    int64_t minHeight = INT64_MAX;
    int64_t maxWidth = 0;
    int64_t maxHeight = 0;
    for (int32_t i = 0; i < count; ++i) {
        minWidth = minWidth < sizes[i].nWidth ? minWidth : sizes[i].nWidth;
        minHeight = minHeight < sizes[i].nHeight ? minHeight : sizes[i].nHeight;
        maxWidth = maxWidth > sizes[i].nWidth ? maxWidth : sizes[i].nWidth;
        maxHeight = maxHeight > sizes[i].nHeight ? maxHeight : sizes[i].nHeight;
    }
    if (minWidth <= 0 || minHeight <= 0 || minWidth * minHeight < smallestArea) {
        return STITCH_E_TOOSMALL;
    }
    const auto spreadTooLarge = [](int64_t smallest, int64_t largest) {
        const float spread = static_cast<float>(largest - smallest) / static_cast<float>(smallest);
        return static_cast<double>(spread) > 0.2;
    };
    if (spreadTooLarge(minWidth, maxWidth) || spreadTooLarge(minHeight, maxHeight)) {
        return STITCH_E_SIZEDIFFER;
    }
    return STITCH_OK;
}
// Hands the context its photos (count paths and sizes) and builds their
// pyramids through pfnLoadImage. Replaces earlier photos. Photo sizes the
// engine refuses fail with StitchEngine_CheckSizes' code before anything
// changes; the engine takes photos that are small alike (under 40000
// pixels but not spread), which cost little.
int32_t StitchEngine_SetImages(CStitchContext *ctx, int32_t count, const QStringList &paths,
                               const StitchImageSize *sizes);
// Frees the result image, if any.
void StitchEngine_FreeResult(CStitchContext *ctx);
// Removes the photos at the listed record indices.
int32_t StitchEngine_RemoveImages(CStitchContext *ctx, int32_t count, const int32_t *indices);
// Puts the photos into the order of the path list.
int32_t StitchEngine_SetOrder(CStitchContext *ctx, QStringList *paths);

// Orders the photos and fixes the grid's columns and rows.
int32_t StitchEngine_Arrange(CStitchContext *ctx, QStringList *paths, int32_t *cols, int32_t *rows, bool autoGrid,
                             int32_t maxCols, int32_t maxRows);
// Registers and composes the photos of a cols x rows grid
// (STITCH_E_INVALIDARG when the shape does not fit the layout or the photos
// held, before anything changes). The result image, overlap rectangles and seam paths stay owned
// by the context; crop, overlapRects (with overlapCount), seamPaths (with
// seamCount) and keptPaths may be null and are then not written. An entry of
// the seam list may be null: that pair has no seam. When the registration
// takes a photo out (or puts the photos in another order), cols and rows get
// the new shape and keptPaths the remaining photos in grid order. A
// cancelled stitch puts the photos back in the order it started with.
int32_t StitchEngine_Stitch(CStitchContext *ctx, COLORREF background, int32_t *cols, int32_t *rows,
                            QStringList *keptPaths, STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount,
                            uint16_t ***seamPaths, int32_t *seamCount, RECT *crop);
// Three control-point pairs of one overlap, in level-0 pixels.
int32_t StitchEngine_GetControlPoints(CStitchContext *ctx, StitchCell cell, bool toRight, ControlPointPair out[3]);
// Re-fits one overlap from three user pairs and recomposes. The pairs are
// converted in place: on return they hold the working-level coordinates.
int32_t StitchEngine_SetControlPoints(CStitchContext *ctx, ControlPointPair pairs[3], StitchCell cell, bool toRight,
                                      STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount,
                                      uint16_t ***seamPaths, int32_t *seamCount, RECT *crop);
// Re-routes one seam through a dragged point and re-blends its overlap.
int32_t StitchEngine_FinetunePreview(CStitchContext *ctx, StitchCell cell, bool toRight, const BlendPointEdit *edit,
                                     bool probeOnly, bool *changed, uint16_t **seamPath, STITCH_HANDLE *result);
// Snaps a point of the cell's photo onto the match of a neighbour point.
int32_t StitchEngine_RefineControlPoint(CStitchContext *ctx, StitchCell cell, bool toRight, double viewScale,
                                        const POINT *pointInNeighbour, POINT *pointInImage);
// StitchEngine_SetControlPoints with any number of pairs.
int32_t StitchEngine_SetControlPointList(CStitchContext *ctx, ControlPointPair *pairs, int32_t count, StitchCell cell,
                                         bool toRight, STITCH_HANDLE *result, RECT **overlapRects,
                                         int32_t *overlapCount, uint16_t ***seamPaths, int32_t *seamCount, RECT *crop);
// Five control-point pairs of one overlap, in level-0 pixels.
int32_t StitchEngine_GetFiveControlPoints(CStitchContext *ctx, StitchCell cell, bool toRight, ControlPointPair out[5],
                                          int32_t *outCount);
// A stitch that chooses its own layout.
int32_t StitchEngine_StitchAuto(CStitchContext *ctx, COLORREF background, const StitchImageSize *sizes, int32_t *cols,
                                int32_t *rows, QStringList *paths, int32_t *layoutOut, STITCH_HANDLE *result,
                                RECT *crop, RECT **overlapRects, int32_t *overlapCount, uint16_t ***seamPaths,
                                int32_t *seamCount);
// The link the last refusal of a layout named: the two photos the engine
// could not join, photoA before photoB in the order it tried them, as
// handed over, and the link's confirmation score (NaN when it could not be
// measured). An arrangement or stitch that gets under way
// (StitchEngine_Arrange, StitchEngine_Stitch, StitchEngine_StitchAuto)
// forgets the link named before it, and one refused with STITCH_E_NOLAYOUT
// may name one: read it right after such a refusal. STITCH_OK when a link is
// named (the outputs given are written); STITCH_E_BADINPUT when none is (the
// outputs stay as they were); STITCH_E_INVALIDARG for a null context. Any
// output may be null.
int32_t StitchEngine_GetFailedLink(const CStitchContext *ctx, QString *photoA, QString *photoB,
                                   double *score = nullptr);
