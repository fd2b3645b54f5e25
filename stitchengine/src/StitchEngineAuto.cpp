// StitchEngine_StitchAuto: a stitch that chooses its own layout. Hands the
// photos over, detects whether they form a row, a column, a closed row or a
// grid, orders them, registers and composes them as StitchEngine_Stitch
// does, and hands out the result with the layout found (the stitch driver's
// verbs, StitchRun.h). No exception leaves it: any exception becomes
// STITCH_E_MEMORY.

#include "StitchEngine.h"
#include "StitchEngineStitch.h"
#include "StitchRun.h"

#include "image/EngineGlobals.h"
#include "model/StitchContext.h"

#include <QStringList>

namespace {

int32_t StitchAutoBody(CStitchContext *ctx, COLORREF background, const StitchImageSize *sizes, int32_t *cols,
                       int32_t *rows, QStringList *paths, int32_t *layoutOut, const StitchOutputs &outputs)
{
    if (ctx == nullptr || paths == nullptr || paths->isEmpty() || sizes == nullptr || cols == nullptr ||
        rows == nullptr || outputs.result == nullptr) {
        return STITCH_E_BADINPUT;
    }
    // The records are made from the first cols x rows paths and sizes: a
    // shape the list cannot fill is refused before anything changes.
    const int64_t nCount = int64_t(*cols) * int64_t(*rows);
    if (*cols < 1 || *rows < 1 || nCount < 1 || nCount > paths->size()) {
        return STITCH_E_BADINPUT;
    }
    const int n = int(nCount);
    if (const int nSizes = CheckPhotoSizes(n, sizes)) {
        return nSizes;
    }
    CStitchRun run(ctx);
    try {
        if (!run.Prepare(background)) {
            return ctx->m_scratch.Failure();
        }
        int nResult = run.HandOver(n, *paths, sizes);
        if (nResult == STITCH_OK) {
            nResult = run.DetectLayout();
        }
        if (nResult != STITCH_OK) {
            return nResult;
        }
        const CImageGrid &grid = ctx->m_grid;
        if (layoutOut) {
            *layoutOut = grid.m_nLayout;
        }
        // The shape the detection gave the grid, over the photos held.
        if (!run.Start(grid.m_nCols, grid.m_nRows)) {
            ReportDone();
            return STITCH_E_INVALIDARG;
        }
        // A row or column that drops photos where a detail shot took a
        // photo's place is detected and registered again without the shot.
        run.SetOrderAgainWithoutShots(CStitchRun::OrderAgain::Detect);
        nResult = run.Stitch(nullptr);
        // A layout refused where a detail shot took a photo's place is
        // detected and stitched again without the shot.
        if (nResult == STITCH_E_NOLAYOUT && run.DetectWithoutDetailShots() == STITCH_OK) {
            if (!run.Start(grid.m_nCols, grid.m_nRows)) {
                ReportDone();
                return STITCH_E_INVALIDARG;
            }
            nResult = run.Stitch(nullptr);
        }
        if (nResult != STITCH_OK) {
            return nResult;
        }
        // The dropped photos' paths leave the list; paths beyond the photos
        // handed over stay as they were.
        run.HandOutOrder(*paths, grid.m_nCols * grid.m_nRows, n);
        run.HandOutShape(cols, rows);
        run.HandOut(outputs, ListsFor::AllStitches);
        return STITCH_OK;
    } catch (...) {
        ReportDone();
        return STITCH_E_MEMORY;
    }
}

} // namespace

int32_t StitchEngine_StitchAuto(CStitchContext *ctx, COLORREF background, const StitchImageSize *sizes, int32_t *cols,
                                int32_t *rows, QStringList *paths, int32_t *layoutOut, STITCH_HANDLE *result,
                                RECT *crop, RECT **overlapRects, int32_t *overlapCount, uint16_t ***seamPaths,
                                int32_t *seamCount)
{
    if (ctx == nullptr) {
        return STITCH_E_BADINPUT;
    }
    ctx->m_scratch.ClearFailure();
    const ProgressCall progress;
    const StitchOutputs outputs{result, crop, overlapRects, overlapCount, seamPaths, seamCount};
    return ctx->WithScratchFailure(StitchAutoBody(ctx, background, sizes, cols, rows, paths, layoutOut, outputs));
}
