// StitchEngine_StitchAuto: a stitch that chooses its own layout. Hands the
// photos over, detects whether they form a row, a column, a closed row or a
// grid, orders them, registers and composes them as StitchEngine_Stitch
// does, and hands out the result with the layout found. No exception leaves
// it: any exception becomes STITCH_E_MEMORY.

#include "StitchEngine.h"
#include "StitchEngineStitch.h"

#include "arrangement/LayoutDetection.h"
#include "composition/CompositionDriver.h"
#include "image/EngineGlobals.h"
#include "model/StitchContext.h"
#include "registration/LinkConfirm.h"
#include "registration/LinkScore.h"
#include "registration/Registration.h"

#include <QStringList>

#include <algorithm>
#include <exception>
#include <new>

namespace {

void ReportDone()
{
    char bCancel = 0;
    ReportProgress(100, &bCancel);
}

// The photos of the first `nCount` paths as a row of records, with their
// pyramids. 0, or the level build's failure.
int HandOver(CStitchContext *ctx, int nCount, const QStringList &paths, const StitchImageSize *sizes)
{
    ctx->Reset();
    CImageGrid &grid = ctx->m_grid;
    grid.Allocate(nCount);
    for (int i = 0; i < nCount; ++i) {
        grid.m_pRecords[i].m_photo.strPath = paths.at(i);
    }
    grid.SetShape(nCount, 1, nCount);
    ctx->CalcLevelRange(nCount, sizes);
    const int nResult = grid.BuildLevels(1, ctx);
    if (nResult != STITCH_OK) {
        return nResult;
    }
    if (ctx->m_nModel == MODEL_FIXED_FOCAL) {
        ctx->m_dFocal = std::max(g_nMaxWidth, g_nMaxHeight) * (ctx->m_dFocal / 36.0);
    }
    g_bAffineModel = ctx->m_nModel == MODEL_AFFINE;
    return STITCH_OK;
}

} // namespace

namespace {

int32_t StitchAutoBody(CStitchContext *ctx, COLORREF background, const StitchImageSize *sizes, int32_t *cols,
                       int32_t *rows, QStringList *paths, int32_t *layoutOut, STITCH_HANDLE *result, RECT *crop,
                       RECT **overlapRects, int32_t *overlapCount, uint16_t ***seamPaths, int32_t *seamCount)
{
    if (ctx == nullptr || paths == nullptr || paths->isEmpty() || sizes == nullptr || cols == nullptr ||
        rows == nullptr || result == nullptr) {
        return STITCH_E_BADINPUT;
    }
    // The records are made from the first cols x rows paths and sizes: a
    // shape the list cannot fill is refused before anything changes.
    const int64_t nCount = int64_t(*cols) * int64_t(*rows);
    if (*cols < 1 || *rows < 1 || nCount < 1 || nCount > paths->size()) {
        return STITCH_E_BADINPUT;
    }
    const int n = int(nCount);
    if (const int nSizes = CStitchContext::CheckPhotoSizes(n, sizes)) {
        return nSizes;
    }
    int nResult = STITCH_OK;
    try {
        ctx->m_crBackground = background;
        ctx->m_bFinetune = 0;
        nResult = HandOver(ctx, n, *paths, sizes);
        if (nResult != STITCH_OK) {
            ReportDone();
            return nResult;
        }
        if (!ctx->EnsureTempFolder()) {
            return ctx->m_scratch.Failure();
        }

        // As in StitchEngine_Arrange: a row or column whose photos all link
        // up in a cycle is broken where direct alignment scores lowest.
        const int nLevel = ctx->m_nCoarsestLevel;
        ForgetFailedLink(ctx);
        FailedArrangementLink failed;
        nResult = DetectLayout(
            ctx, n, n,
            [nLevel](CStitchImage &a, CStitchImage &b, int dx, int dy) {
                return CoarseLinkScore(nLevel, a, b, dx, dy);
            },
            [nLevel](CStitchImage &a, CStitchImage &b, int dx, int dy) {
                return CoarseLinkCorrelation(nLevel, a, b, dx, dy) >= kLinkConfirmThreshold;
            },
            &failed);
        if (nResult == STITCH_E_NOLAYOUT && failed.pA != nullptr) {
            NameFailedLink(ctx, *failed.pA, *failed.pB,
                           CoarseLinkCorrelation(nLevel, *failed.pA, *failed.pB, failed.dx, failed.dy));
        }
        if (nResult != STITCH_OK) {
            ReportDone();
            return nResult;
        }
        CImageGrid &grid = ctx->m_grid;
        if (layoutOut) {
            *layoutOut = grid.m_nLayout;
        }
        const int nCols = grid.m_nCols;
        const int nRows = grid.m_nRows;
        grid.SetCount(nCols * nRows);

        nResult = RegisterConfirmed(ctx, [](CRegistration &registration) { return registration.Run(); });
        if (nResult == STITCH_OK) {
            CCompositionDriver composition(ctx, unsigned(ctx->m_nFinestLevel));
            nResult = composition.Compose(false);
        }
        if (nResult == STITCH_OK) {
            // The registration may have taken a photo out of a row or column.
            if (grid.m_nCols != nCols || grid.m_nRows != nRows) {
                ctx->ReleaseDroppedRecords(nCols, nRows);
            }
            const int nKept = grid.m_nCols * grid.m_nRows;
            for (int i = 0; i < nKept; ++i) {
                (*paths)[i] = grid.m_pRecords[i].m_photo.strPath;
            }
            // The dropped photos' paths leave the list; paths beyond the
            // photos handed over stay as they were.
            for (int i = n - 1; i >= nKept; --i) {
                paths->removeAt(i);
            }
            *cols = grid.m_nCols;
            *rows = grid.m_nRows;
            *result = ctx->m_hResult;
            if (crop) {
                *crop = ctx->m_rcCrop;
            }
            if (overlapRects) {
                ctx->BuildOverlapRects(overlapRects, overlapCount);
            }
            if (seamPaths) {
                ctx->FreeSeamPathList();
                int nSeams = 0;
                ctx->BuildSeamPaths(seamPaths, &nSeams);
                if (seamCount) {
                    *seamCount = nSeams;
                }
            }
            return STITCH_OK;
        }
    } catch (const std::exception &) {
        nResult = STITCH_E_MEMORY;
    } catch (...) {
        nResult = STITCH_E_MEMORY;
    }
    ReportDone();
    return nResult;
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
    return ctx->WithScratchFailure(StitchAutoBody(ctx, background, sizes, cols, rows, paths, layoutOut, result, crop,
                                                  overlapRects, overlapCount, seamPaths, seamCount));
}
