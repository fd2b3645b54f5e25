// The fine-tune operations on one overlap of a stitched panorama: reading
// and setting its control points (a re-fit and recomposition), snapping one
// control point, and re-routing its seam through a dragged point. No
// exception leaves an entry point: any exception becomes STITCH_E_MEMORY.

#include "StitchEngine.h"
#include "StitchEngineStitch.h"
#include "StitchRun.h"

#include "composition/CompositionDriver.h"
#include "composition/SeamPreview.h"
#include "image/EngineGlobals.h"
#include "model/StitchContext.h"
#include "registration/PairRefine.h"
#include "registration/UserControlPoints.h"

#include <algorithm>
#include <exception>

namespace {

// The neighbour of a cell: the photo to its right (wrapping to column 0 only
// in the closed 360-degree row) or the photo below it.
CStitchImage *NeighbourOf(const CImageGrid &grid, int nCol, int nRow, PairSide side)
{
    // Going down never wraps, even in the 360-degree layout.
    if (side == PairSide::Below) {
        return grid.GetAt(nCol, nRow + 1);
    }
    int nNext = nCol + 1;
    // With 8 columns in a closed row, column 7's right neighbour is 8 % 8 = 0. The column check
    // keeps the modulo off zero.
    if (grid.m_nLayout == STITCH_360 && grid.m_nCols > 0) {
        nNext %= grid.m_nCols;
    }
    return grid.GetAt(nNext, nRow);
}

// The cell's record and its neighbour's: STITCH_OK, or STITCH_E_BADINPUT
// when either cell holds no photo (a record not found is null).
int PairRecords(CStitchContext *ctx, StitchCell cell, PairSide side, CStitchImage **ppA, CStitchImage **ppB)
{
    const int nCol = CellCol(cell);
    const int nRow = CellRow(cell);
    *ppA = ctx->m_grid.GetAt(nCol, nRow);
    *ppB = *ppA ? NeighbourOf(ctx->m_grid, nCol, nRow, side) : nullptr;
    return *ppA && *ppB ? STITCH_OK : STITCH_E_BADINPUT;
}

// Clamps the stored count into 0 to kMaxPairPoints: a negative count reads as 0, and a larger one
// as the maximum.
int PairCount(const PairPointSet &set)
{
    return std::min(std::max(set.nCount, 0), kMaxPairPoints);
}

// The point set of a stitched pair that holds at least three pairs, and
// both records; null when there is none.
const PairPointSet *StitchedPairs(CStitchContext *ctx, StitchCell cell, PairSide side, CStitchImage **ppA,
                                  CStitchImage **ppB)
{
    if (PairRecords(ctx, cell, side, ppA, ppB) != STITCH_OK || ctx->m_nFinestLevel < 0) {
        return nullptr;
    }
    // The points are read from the first record's side towards its neighbour.
    const PairPointSet &set = (*ppA)->Side(side).points;
    // Fewer than three pairs gives null, which each getter turns into STITCH_E_BADINPUT.
    return PairCount(set) < 3 ? nullptr : &set;
}

// Re-fits the pair from `count` user pairs (level 0, converted in place to
// the finest level) and recomposes; on failure the point set, model, focal
// length and transforms are what they were.
int SetPairs(CStitchContext *ctx, ControlPointPair *pairs, int count, StitchCell cell, PairSide side,
             STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount, uint16_t ***seamPaths,
             int32_t *seamCount, RECT *crop, EntryProbe probe)
{
    // Accepts 3 to kMaxPairPoints pairs; the three-point entry point always passes 3.
    if (ctx == nullptr || pairs == nullptr || count < 3 || count > kMaxPairPoints) {
        return STITCH_E_INVALIDARG;
    }
    CStitchImage *pA = nullptr;
    CStitchImage *pB = nullptr;
    if (PairRecords(ctx, cell, side, &pA, &pB) != STITCH_OK || ctx->m_nFinestLevel < 0) {
        return STITCH_E_BADINPUT;
    }
    // The fit is built outside the try so the handler can still undo it.
    CUserPairFit fit(ctx, *pA, cell, side);
    int nResult = STITCH_OK;
    try {
        // A failing Apply returns its code at once, without composing and without Undo.
        nResult = fit.Apply(pairs, count);
        if (nResult != STITCH_OK) {
            return nResult;
        }
        // The probe runs after the re-fit and before composing. Because it sits inside the try,
        // anything it throws undoes the fit and reaches SetControlPointsProbed, which returns
        // STITCH_E_MEMORY.
        if (probe) {
            probe();
        }
        // Recomposes the whole panorama at the finest level.
        CCompositionDriver composition(ctx, unsigned(ctx->m_nFinestLevel));
        nResult = composition.Compose(true);
    } catch (...) {
        // The composition rolled its own state back; the re-fit goes too.
        fit.Undo();
        // Rethrown so the entry point's handler calls ReportDone and returns STITCH_E_MEMORY.
        throw;
    }
    if (nResult != STITCH_OK) {
        fit.Undo();
        ReportDone();
        return nResult;
    }
    // The result, crop, overlaps and seams reach the caller's pointers only after both the fit and
    // the composition have succeeded.
    CStitchRun(ctx).HandOut(StitchOutputs{result, crop, overlapRects, overlapCount, seamPaths, seamCount},
                            ListsFor::AllStitches);
    return STITCH_OK;
}

// The pair is checked before the edit, so a missing photo gives STITCH_E_BADINPUT even when edit
// is null.
int Preview(CStitchContext *ctx, StitchCell cell, PairSide side, const BlendPointEdit *edit, bool probeOnly,
            bool *changed, uint16_t **seamPath, STITCH_HANDLE *result)
{
    CStitchImage *pA = nullptr;
    CStitchImage *pB = nullptr;
    if (PairRecords(ctx, cell, side, &pA, &pB) != STITCH_OK) {
        return STITCH_E_BADINPUT;
    }
    if (edit == nullptr) {
        return STITCH_E_INVALIDARG;
    }
    return PreviewSeamEdit(ctx, cell, side, pA, pB, edit, probeOnly, changed, seamPath, result);
}

// Tolerates a null context, which SetControlPointsProbed may pass on; SetPairs then returns
// STITCH_E_INVALIDARG unchanged.
int32_t WithScratchFailure(const CStitchContext *ctx, int32_t nResult)
{
    return ctx ? ctx->WithScratchFailure(nResult) : nResult;
}

} // namespace

int32_t StitchEngine_GetControlPoints(CStitchContext *ctx, StitchCell cell, bool toRight, ControlPointPair out[3])
{
    if (ctx == nullptr || out == nullptr) {
        return STITCH_E_INVALIDARG;
    }
    const PairSide side = SideOf(toRight);
    CStitchImage *pA = nullptr;
    CStitchImage *pB = nullptr;
    const PairPointSet *pSet = StitchedPairs(ctx, cell, side, &pA, &pB);
    if (pSet == nullptr) {
        return STITCH_E_BADINPUT;
    }
    // Converts the stored pairs using the finest level.
    PickThreeControlPoints(*pSet, side, *pA, *pB, ctx->m_nFinestLevel, out);
    return STITCH_OK;
}

int32_t StitchEngine_GetFiveControlPoints(CStitchContext *ctx, StitchCell cell, bool toRight, ControlPointPair out[5],
                                          int32_t *outCount)
{
    if (ctx == nullptr || out == nullptr) {
        return STITCH_E_INVALIDARG;
    }
    const PairSide side = SideOf(toRight);
    CStitchImage *pA = nullptr;
    CStitchImage *pB = nullptr;
    const PairPointSet *pSet = StitchedPairs(ctx, cell, side, &pA, &pB);
    if (pSet == nullptr) {
        return STITCH_E_BADINPUT;
    }
    PickFiveControlPoints(*ctx, *pSet, side, *pA, *pB, out);
    // When requested, the count is always reported as 5.
    if (outCount) {
        *outCount = 5;
    }
    return STITCH_OK;
}

int32_t StitchEngine_SetControlPoints(CStitchContext *ctx, ControlPointPair pairs[3], StitchCell cell, bool toRight,
                                      STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount,
                                      uint16_t ***seamPaths, int32_t *seamCount, RECT *crop)
{
    // Same path as the list form with count fixed at 3 and no probe.
    return SetControlPointsProbed(ctx, pairs, 3, cell, toRight, result, overlapRects, overlapCount, seamPaths,
                                  seamCount, crop, nullptr);
}

int32_t StitchEngine_SetControlPointList(CStitchContext *ctx, ControlPointPair *pairs, int32_t count, StitchCell cell,
                                         bool toRight, STITCH_HANDLE *result, RECT **overlapRects,
                                         int32_t *overlapCount, uint16_t ***seamPaths, int32_t *seamCount, RECT *crop)
{
    return SetControlPointsProbed(ctx, pairs, count, cell, toRight, result, overlapRects, overlapCount, seamPaths,
                                  seamCount, crop, nullptr);
}

int32_t SetControlPointsProbed(CStitchContext *ctx, ControlPointPair *pairs, int32_t count, StitchCell cell,
                               bool toRight, STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount,
                               uint16_t ***seamPaths, int32_t *seamCount, RECT *crop, EntryProbe probe)
{
    // A null context is let through here; SetPairs rejects it.
    if (ctx) {
        ctx->m_scratch.ClearFailure();
    }
    const ProgressCall progress;
    try {
        return WithScratchFailure(ctx, SetPairs(ctx, pairs, count, cell, SideOf(toRight), result, overlapRects,
                                                overlapCount, seamPaths, seamCount, crop, probe));
    } catch (...) {
        ReportDone();
        return STITCH_E_MEMORY;
    }
}

int32_t StitchEngine_FinetunePreview(CStitchContext *ctx, StitchCell cell, bool toRight, const BlendPointEdit *edit,
                                     bool probeOnly, bool *changed, uint16_t **seamPath, STITCH_HANDLE *result)
{
    if (ctx == nullptr || changed == nullptr || seamPath == nullptr) {
        return STITCH_E_INVALIDARG;
    }
    // With no seam to edit, the call reports no change and success, without checking the cell or
    // the edit.
    if (*seamPath == nullptr) {
        *changed = false;
        return STITCH_OK;
    }
    ctx->m_scratch.ClearFailure();
    const ProgressCall progress;
    try {
        return ctx->WithScratchFailure(Preview(ctx, cell, SideOf(toRight), edit, probeOnly, changed, seamPath, result));
    } catch (...) {
        return STITCH_E_MEMORY;
    }
}

int32_t StitchEngine_RefineControlPoint(CStitchContext *ctx, StitchCell cell, bool toRight, double viewScale,
                                        const POINT *pointInNeighbour, POINT *pointInImage)
{
    if (ctx == nullptr) {
        return STITCH_E_BADINPUT;
    }
    // Written as a negated test so that NaN is rejected too, along with zero and negatives.
    if (pointInNeighbour == nullptr || pointInImage == nullptr || !(viewScale > 0.0)) {
        return STITCH_E_INVALIDARG;
    }
    const PairSide side = SideOf(toRight);
    CStitchImage *pA = nullptr;
    CStitchImage *pB = nullptr;
    if (PairRecords(ctx, cell, side, &pA, &pB) != STITCH_OK) {
        return STITCH_E_BADINPUT;
    }
    try {
        // The search radius shrinks as viewScale grows and is capped at 100, then truncated: 0.5
        // gives 64, 3 gives 10.67 and so 10, and 0.2 gives 160, capped to 100.
        const double dRadius = std::min(32.0 / viewScale, 100.0);
        const int nRadius = int(dRadius);
        CPairRefiner refiner(ctx);
        return refiner.SnapControlPoint(cell, side, nRadius, *pointInNeighbour, pointInImage);
    } catch (...) {
        return STITCH_E_MEMORY;
    }
}
