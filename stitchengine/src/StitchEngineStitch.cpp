// StitchEngine_Stitch: registers the photos of the context's grid and
// composes them into the panorama, then hands out the result, its valid
// area, the overlaps and the seams (the stitch driver's verbs, StitchRun.h).
// No exception leaves it: any exception becomes STITCH_E_MEMORY.

#include "StitchEngineStitch.h"
#include "StitchRun.h"

#include "image/EngineGlobals.h"
#include "model/StitchContext.h"

#include <QStringList>

#include <algorithm>

namespace {

// Whether the shape can be stitched: at least one cell each way, no more
// cells than photos held, and one row (row, closed row) or one column
// (column) where the layout needs it.
bool ShapeIsValid(const CStitchContext &ctx, int nCols, int nRows)
{
    const CImageGrid &grid = ctx.m_grid;
    if (nCols < 1 || nRows < 1 || grid.m_pRecords == nullptr) {
        return false;
    }
    const int nHeld = std::min(grid.m_nCount, grid.m_nCapacity);
    if (int64_t(nCols) * nRows > nHeld) {
        return false;
    }
    switch (grid.m_nLayout) {
    case STITCH_HORIZONTAL:
    case STITCH_360:
        return nRows == 1;
    case STITCH_VERTICAL:
        return nCols == 1;
    default:
        return true;
    }
}

int32_t StitchBody(CStitchContext *ctx, COLORREF background, int32_t *cols, int32_t *rows, QStringList *keptPaths,
                   const StitchOutputs &outputs, ComposeTimings *pTimings)
{
    if (!ShapeIsValid(*ctx, *cols, *rows)) {
        return STITCH_E_INVALIDARG;
    }
    CStitchRun run(ctx);
    try {
        if (!run.Prepare(background)) {
            return ctx->m_scratch.Failure();
        }
        // ShapeIsValid has checked the shape against the photos held.
        if (!run.Start(*cols, *rows)) {
            return STITCH_E_INVALIDARG;
        }
        // A row or column that drops photos where a detail shot took a
        // photo's place is arranged and registered again without the shot.
        run.SetOrderAgainWithoutShots(CStitchRun::OrderAgain::Arrange);
        int nResult = run.Stitch(pTimings);
        // A row, column or ring refused where a detail shot took a photo's
        // place is stitched again with the shot set aside.
        if (nResult == STITCH_E_NOLAYOUT && int64_t(*cols) * *rows == ctx->m_grid.m_nCount) {
            nResult = run.StitchWithoutDetailShots(*cols, *rows, pTimings);
        }
        if (nResult != STITCH_OK) {
            return nResult;
        }
        run.HandOut(outputs, ListsFor::NonAffineStitches);
        // Photos the registration or the confirmation took out or turned
        // around: the host learns which stayed, in their order, whatever
        // the compositor.
        if (run.ShapeChanged() || run.OrderChanged()) {
            run.HandOutShape(cols, rows);
            if (keptPaths) {
                keptPaths->append(run.KeptPaths());
            }
        }
        return STITCH_OK;
    } catch (...) {
        run.SettleAfterException();
        ReportDone();
        return STITCH_E_MEMORY;
    }
}

} // namespace

int32_t StitchEngine_Stitch(CStitchContext *ctx, COLORREF background, int32_t *cols, int32_t *rows,
                            QStringList *keptPaths, STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount,
                            uint16_t ***seamPaths, int32_t *seamCount, RECT *crop)
{
    return RunStitch(ctx, background, cols, rows, keptPaths, result, overlapRects, overlapCount, seamPaths, seamCount,
                     crop, nullptr);
}

int32_t RunStitch(CStitchContext *ctx, COLORREF background, int32_t *cols, int32_t *rows, QStringList *keptPaths,
                  STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount, uint16_t ***seamPaths,
                  int32_t *seamCount, RECT *crop, ComposeTimings *pTimings)
{
    if (ctx == nullptr || result == nullptr || cols == nullptr || rows == nullptr) {
        return STITCH_E_INVALIDARG;
    }
    ctx->m_scratch.ClearFailure();
    const ProgressCall progress;
    const StitchOutputs outputs{result, crop, overlapRects, overlapCount, seamPaths, seamCount};
    return ctx->WithScratchFailure(StitchBody(ctx, background, cols, rows, keptPaths, outputs, pTimings));
}
