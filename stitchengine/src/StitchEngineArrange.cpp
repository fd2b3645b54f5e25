// StitchEngine_Arrange: orders the photos and fixes the grid's columns and
// rows before a stitch (the stitch driver's arrangement, StitchRun.h). No
// exception leaves it: any exception becomes STITCH_E_MEMORY.

#include "StitchEngine.h"
#include "StitchRun.h"

#include "image/EngineGlobals.h"
#include "model/StitchContext.h"

#include <QStringList>

int32_t StitchEngine_Arrange(CStitchContext *ctx, QStringList *paths, int32_t *cols, int32_t *rows, bool autoGrid,
                             int32_t maxCols, int32_t maxRows)
{
    if (ctx == nullptr || cols == nullptr || rows == nullptr) {
        return STITCH_E_INVALIDARG;
    }
    const CImageGrid &grid = ctx->m_grid;
    // Nothing to arrange before the photos were handed over.
    if (grid.m_pRecords == nullptr || grid.m_nCount < 1) {
        return STITCH_E_BADINPUT;
    }
    const int nCount = grid.m_nCount;
    const ProgressCall progress;
    CStitchRun run(ctx);
    try {
        const int rc = run.Arrange(autoGrid, *cols, *rows, maxCols, maxRows);
        if (rc != STITCH_OK) {
            return rc;
        }
        if (paths != nullptr) {
            run.HandOutOrder(*paths, nCount, nCount);
        }
        if (autoGrid) {
            run.HandOutShape(cols, rows);
        }
        return STITCH_OK;
    } catch (...) {
        // The arrangement's destructor has freed its lists.
        ReportDone();
        return STITCH_E_MEMORY;
    }
}
