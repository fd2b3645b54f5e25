// StitchEngine_Stitch: registers the photos of the context's grid and
// composes them into the panorama, then hands out the result, its valid
// area, the overlaps and the seams. No exception leaves it: any exception
// becomes STITCH_E_MEMORY.

#include "StitchEngineStitch.h"

#include "composition/CompositionDriver.h"
#include "image/EngineGlobals.h"
#include "model/StitchContext.h"
#include "registration/LinkConfirm.h"
#include "registration/Registration.h"

#include <QStringList>

#include <algorithm>
#include <exception>
#include <functional>
#include <new>

namespace {

void ReportDone()
{
    char bCancel = 0;
    ReportProgress(100, &bCancel);
}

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

// The registration. In the fine-tune state it would also compose and release
// the intermediate levels it registered on, but that branch is never taken:
// the stitch clears the fine-tune flag before it registers, and nothing else
// runs this.
int RunRegistration(CStitchContext *ctx, CRegistration &registration)
{
    int nResult = registration.Run();
    if (nResult != STITCH_OK || ctx->m_bFinetune != 1) {
        return nResult;
    }
    const int nFinest = ctx->m_nFinestLevel;
    {
        CCompositionDriver composition(ctx, unsigned(nFinest));
        nResult = composition.Compose(false);
    }
    if (nResult == STITCH_OK) {
        for (int nLevel = registration.FirstLevel(); nLevel >= nFinest; --nLevel) {
            if (nLevel != nFinest && nLevel != ctx->m_nCoarsestLevel) {
                ctx->m_grid.ReleaseLevel(nLevel);
            }
        }
    }
    return nResult;
}

} // namespace

int RegisterConfirmed(CStitchContext *ctx, const std::function<int(CRegistration &)> &registerPhotos)
{
    ForgetFailedLink(ctx);
    // The order the rounds start from, which a refusal leaves the photos
    // in, and the link the first round failed at.
    CImageGrid &grid = ctx->m_grid;
    const QStringList startOrder = grid.HeldPaths();
    const int nStartCols = grid.m_nCols;
    const int nStartRows = grid.m_nRows;
    const int nStartCount = grid.m_nCount;
    UnconfirmedLink firstFailed;
    ConfirmRounds rounds;
    int nCoarseFiner = 0;
    // Each round drops photos or refuses a link for good, and the coarse
    // pass goes finer once at most: the loop ends.
    for (int nRound = 0;; ++nRound) {
        CRegistration registration(ctx);
        registration.SetCoarseLevelsFiner(nCoarseFiner);
        const int nResult = registerPhotos(registration);
        if (nResult != STITCH_OK) {
            return nResult;
        }
        const LinkVerdict verdict = ConfirmLinks(ctx, &rounds);
        if (nRound == 0) {
            firstFailed = ctx->m_unconfirmed;
        }
        // A grid whose overlaps shrink to a few pixels at the coarsest level
        // shows nothing there: the coarse pass puts its rows (often every
        // link between two rows at one shared offset) where the loops round
        // its blocks cannot tell. Before a line is dropped or the grid
        // refused, it is registered again from one level finer, in the order
        // and shape it started with.
        if (verdict != LinkVerdict::Confirmed && nCoarseFiner == 0 && grid.m_nLayout == STITCH_TILE &&
            ctx->m_nCoarsestLevel > ctx->m_nFinestLevel) {
            if (ctx->ReorderByPaths(startOrder, nStartCols, nStartRows) != STITCH_OK) {
                return STITCH_E_NOLAYOUT;
            }
            grid.SetCount(nStartCount);
            ForgetFailedLink(ctx);
            rounds = ConfirmRounds();
            nCoarseFiner = 1;
            nRound = -1;
            continue;
        }
        switch (verdict) {
        case LinkVerdict::Confirmed:
            return STITCH_OK;
        case LinkVerdict::Unconfirmed: {
            // A later round joined photos in another order: the refusal
            // names a link of the photos as they were placed side by side.
            const bool bLine = grid.m_nLayout == STITCH_HORIZONTAL || grid.m_nLayout == STITCH_VERTICAL;
            const int a = int(startOrder.indexOf(ctx->m_unconfirmed.strPathA));
            if (bLine && (a < 0 || a + 1 >= startOrder.size() || startOrder[a + 1] != ctx->m_unconfirmed.strPathB)) {
                ctx->m_unconfirmed = firstFailed;
            }
            return STITCH_E_NOLAYOUT;
        }
        case LinkVerdict::Dropped:
            break;
        }
    }
}

int32_t StitchEngine_Stitch(CStitchContext *ctx, COLORREF background, int32_t *cols, int32_t *rows,
                            QStringList *keptPaths, STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount,
                            uint16_t ***seamPaths, int32_t *seamCount, RECT *crop)
{
    return RunStitch(ctx, background, cols, rows, keptPaths, result, overlapRects, overlapCount, seamPaths, seamCount,
                     crop, nullptr);
}

namespace {

int32_t StitchBody(CStitchContext *ctx, COLORREF background, int32_t *cols, int32_t *rows, QStringList *keptPaths,
                   STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount, uint16_t ***seamPaths,
                   int32_t *seamCount, RECT *crop, ComposeTimings *pTimings)
{
    if (!ShapeIsValid(*ctx, *cols, *rows)) {
        return STITCH_E_INVALIDARG;
    }
    CImageGrid &grid = ctx->m_grid;
    const int nCols = *cols;
    const int nRows = *rows;
    int nResult = STITCH_OK;
    try {
        if (!ctx->EnsureTempFolder()) {
            return ctx->m_scratch.Failure();
        }
        ctx->m_crBackground = background;

        // The order the stitch starts from, to put back when a cancelled
        // registration has taken a photo out.
        const int nHeld = std::min(grid.m_nCount, grid.m_nCapacity);
        const QStringList startOrder = grid.HeldPaths();

        grid.SetShape(nCols, nRows, nCols * nRows);
        ctx->m_bFinetune = 0;
        // The arrangement ordered this row or column without the photos
        // that link to no other (they trail): they are dropped as the
        // confirmation drops photos.
        if (ctx->m_nArrangedKept > 0 && nCols * nRows == ctx->m_nArrangedCount && nCols * nRows == nHeld) {
            grid.KeepLeading(ctx->m_nArrangedKept);
        }

        // Every link the composition joins along must be confirmed by the
        // photos' content; photos that cannot be placed are dropped, and a
        // layout that cannot be confirmed is refused with nothing moved.
        nResult =
            RegisterConfirmed(ctx, [ctx](CRegistration &registration) { return RunRegistration(ctx, registration); });
        if (nResult == STITCH_OK) {
            CCompositionDriver composition(ctx, unsigned(ctx->m_nFinestLevel));
            composition.State().m_pTimings = pTimings;
            nResult = composition.Compose(false);
        }
        if (nResult == STITCH_OK) {
            *result = ctx->m_hResult;
            if (crop) {
                *crop = ctx->m_rcCrop;
            }
            if (ctx->m_nCompositor != COMPOSITOR_AFFINE && ctx->m_nModel != MODEL_AFFINE) {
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
            }
            // Photos the registration or the confirmation took out: the
            // host learns which stayed, whatever the compositor.
            if (grid.m_nCols != nCols || grid.m_nRows != nRows) {
                ctx->ReleaseDroppedRecords(nCols, nRows);
                *cols = grid.m_nCols;
                *rows = grid.m_nRows;
                if (keptPaths) {
                    for (int i = 0; i < grid.m_nCols * grid.m_nRows; ++i) {
                        keptPaths->append(grid.m_pRecords[i].m_photo.strPath);
                    }
                }
            }
            return STITCH_OK;
        }
        if ((nResult == STITCH_CANCELLED || nResult == STITCH_E_NOLAYOUT) &&
            (grid.m_nCols != nCols || grid.m_nRows != nRows || nResult == STITCH_E_NOLAYOUT)) {
            ctx->ReorderByPaths(startOrder, nCols, nRows);
            grid.SetCount(nHeld);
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

int32_t RunStitch(CStitchContext *ctx, COLORREF background, int32_t *cols, int32_t *rows, QStringList *keptPaths,
                  STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount, uint16_t ***seamPaths,
                  int32_t *seamCount, RECT *crop, ComposeTimings *pTimings)
{
    if (ctx == nullptr || result == nullptr || cols == nullptr || rows == nullptr) {
        return STITCH_E_INVALIDARG;
    }
    ctx->m_scratch.ClearFailure();
    return ctx->WithScratchFailure(StitchBody(ctx, background, cols, rows, keptPaths, result, overlapRects,
                                              overlapCount, seamPaths, seamCount, crop, pTimings));
}
