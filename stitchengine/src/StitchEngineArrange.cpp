// StitchEngine_Arrange: orders the photos and fixes the grid's columns and
// rows before a stitch. No exception leaves it: an allocation failure
// becomes STITCH_E_MEMORY.

#include "StitchEngine.h"

#include "arrangement/Arrangement.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "model/StitchContext.h"
#include "registration/LinkConfirm.h"
#include "registration/LinkScore.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

void ReportDone()
{
    char bCancel = 0;
    ReportProgress(100, &bCancel);
}

// The first shape of a tile grid whose cells no longer match the count:
// the fewest columns (from 2) within the limits that divide the count, else
// 2 columns and count / 2 rows.
void InitialGridShape(int nCount, int nMaxCols, int nMaxRows, int *pnCols, int *pnRows)
{
    const int nBound = std::min(nMaxCols, nCount / 2);
    for (int i = 2; i <= nBound; ++i) {
        if (nCount % i == 0 && nCount / i <= nMaxRows) {
            *pnCols = i;
            *pnRows = nCount / i;
            return;
        }
    }
    *pnCols = 2;
    *pnRows = nCount / 2;
}

} // namespace

int32_t StitchEngine_Arrange(CStitchContext *ctx, QStringList *paths, int32_t *cols, int32_t *rows, bool autoGrid,
                             int32_t maxCols, int32_t maxRows)
{
    if (ctx == nullptr || cols == nullptr || rows == nullptr) {
        return STITCH_E_INVALIDARG;
    }
    CImageGrid &grid = ctx->m_grid;
    // Nothing to arrange before the photos were handed over.
    if (grid.m_pRecords == nullptr || grid.m_nCount < 1) {
        return STITCH_E_BADINPUT;
    }
    const int nCount = grid.m_nCount;
    if (grid.m_nLayout == STITCH_TILE && int64_t(grid.m_nCols) * grid.m_nRows != nCount) {
        InitialGridShape(nCount, maxCols, maxRows, &grid.m_nCols, &grid.m_nRows);
    }
    ctx->m_bAutoGrid = autoGrid ? 1 : 0;
    if (!autoGrid) {
        if (*cols < 1 || *rows < 1 || int64_t(*cols) * *rows != nCount) {
            return STITCH_E_GEOMETRY;
        }
        grid.m_nCols = *cols;
        grid.m_nRows = *rows;
    }
    ForgetFailedLink(ctx);
    try {
        int rc;
        {
            CArrangement arrangement(ctx, 0);
            const int nLevel = ctx->m_nCoarsestLevel;
            arrangement.SetLinkScorer([nLevel](CStitchImage &a, CStitchImage &b, int dx, int dy) {
                return CoarseLinkScore(nLevel, a, b, dx, dy);
            });
            arrangement.SetLinkConfirmer([nLevel](CStitchImage &a, CStitchImage &b, int dx, int dy) {
                return CoarseLinkCorrelation(nLevel, a, b, dx, dy) >= kLinkConfirmThreshold;
            });
            rc = arrangement.Run(maxCols, maxRows, ArrangeMode::Plain);
            // A refused order names the link it breaks at.
            FailedArrangementLink failed;
            if (rc == STITCH_E_NOLAYOUT && arrangement.FailedLink(&failed)) {
                NameFailedLink(ctx, *failed.pA, *failed.pB,
                               CoarseLinkCorrelation(nLevel, *failed.pA, *failed.pB, failed.dx, failed.dy));
            }
        }
        if (rc != STITCH_OK) {
            ReportDone();
            return rc;
        }
        // A grid shape with fewer cells than photos (no shape divides the
        // count) would leave the last photos out of the panorama unasked.
        if (grid.m_nLayout == STITCH_TILE && int64_t(grid.m_nCols) * grid.m_nRows < nCount) {
            ReportDone();
            return STITCH_E_GEOMETRY;
        }
        if (paths != nullptr) {
            for (int i = 0; i < nCount; ++i) {
                const QString &source = grid.m_pRecords[i].m_strSource;
                if (i < paths->size()) {
                    (*paths)[i] = source;
                } else {
                    paths->append(source);
                }
            }
        }
        if (autoGrid) {
            *cols = grid.m_nCols;
            *rows = grid.m_nRows;
        }
        return STITCH_OK;
    } catch (const std::bad_alloc &) {
        // The arrangement's destructor has freed its lists.
        ReportDone();
        return STITCH_E_MEMORY;
    }
}
