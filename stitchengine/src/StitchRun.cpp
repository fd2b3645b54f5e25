// The stitch driver's hand-over, stitch and hand-out (StitchRunArrange.cpp
// holds the arrangement and the layout detection).

#include "StitchRun.h"

#include "composition/CompositionDriver.h"
#include "image/EngineGlobals.h"
#include "model/StitchContext.h"
#include "registration/LinkConfirm.h"
#include "registration/Registration.h"

#include <algorithm>
#include <utility>
#include <vector>

#define STITCH_UNIT "StitchRun"

namespace {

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

// ------------------------------------------------- hand over, remove, reorder

int CStitchRun::HandOver(int nCount, const QStringList &paths, const StitchImageSize *sizes)
{
    CStitchContext *ctx = m_pContext;
    CImageGrid &grid = ctx->m_grid;
    try {
        ctx->Reset();
        ctx->m_nArrangedCount = 0;
        ctx->m_nArrangedKept = 0;
        grid.Allocate(nCount);
        for (int i = 0; i < nCount; ++i) {
            grid.m_pRecords[i].m_photo.strPath = paths.at(i);
        }
        // One line of the records just made: it always fits.
        const bool bLine = grid.SetLine(nCount);
        STITCH_ASSERT(bLine);
        if (!bLine) {
            ctx->Reset();
            ReportDone();
            return STITCH_E_BADINPUT;
        }
        ctx->CalcLevelRange(nCount, sizes);
        const int nResult = grid.BuildLevels(1, ctx);
        if (nResult != STITCH_OK) {
            ReportDone();
            return nResult;
        }
        if (ctx->m_nModel == MODEL_FIXED_FOCAL) {
            ctx->m_dFocal = std::max(g_nMaxWidth, g_nMaxHeight) * (ctx->m_dFocal / 36.0);
        }
        // Set or cleared every time, so an affine context never leaves its
        // thresholds to a later rotation context.
        g_bAffineModel = ctx->m_nModel == MODEL_AFFINE;
        return STITCH_OK;
    } catch (...) {
        ctx->Reset();
        ReportDone();
        return STITCH_E_MEMORY;
    }
}

int CStitchRun::Remove(int nRemove, const int32_t *indices)
{
    CStitchContext *ctx = m_pContext;
    CImageGrid &grid = ctx->m_grid;
    const int nRecords = std::min(grid.m_nCount, grid.m_nCapacity);
    std::vector<bool> removed(size_t(nRecords), false);
    for (int i = 0; i < nRemove; ++i) {
        if (indices[i] < 0 || indices[i] >= nRecords || removed[size_t(indices[i])]) {
            return STITCH_E_BADINPUT;
        }
        removed[size_t(indices[i])] = true;
    }
    const int nKept = nRecords - nRemove;
    CStitchImage *pOld = grid.m_pRecords;
    CStitchImage *pNew = nKept > 0 ? new CStitchImage[size_t(nKept)] : nullptr;
    int k = 0;
    for (int i = 0; i < nRecords; ++i) {
        if (!removed[size_t(i)]) {
            pNew[k++].SwapAll(pOld[i]);
        } else {
            ctx->ReleaseRecord(pOld[i]);
            // Its seam paths go with it: the seam list handed out must not
            // keep pointing at them.
            ctx->ReplaceSeamPath(pOld[i].m_right.pSeam, nullptr);
            ctx->ReplaceSeamPath(pOld[i].m_below.pSeam, nullptr);
        }
    }
    // The old array now holds the removed records and empty ones; its
    // destruction frees whatever the removed records still owned.
    delete[] pOld;
    grid.m_pRecords = pNew;
    grid.m_nCapacity = nKept;
    // A grid keeps its shape. The records kept are the ones held now, so
    // the count and the line always fit; were they refused, the count and
    // shape would still name the records taken out.
    const bool bShaped = grid.m_nLayout == STITCH_TILE ? grid.SetCount(nKept) : grid.SetLine(nKept);
    STITCH_ASSERT(bShaped);
    return bShaped ? STITCH_OK : STITCH_E_BADINPUT;
}

int CStitchRun::Reorder(const QStringList &paths)
{
    return m_pContext->ReorderByPaths(paths);
}

// ------------------------------------------------------------------ stitch

bool CStitchRun::Prepare(COLORREF background)
{
    if (!m_pContext->EnsureTempFolder()) {
        return false;
    }
    m_pContext->m_crBackground = background;
    m_pContext->m_bFinetune = 0;
    return true;
}

bool CStitchRun::Start(int nCols, int nRows)
{
    CStitchContext *ctx = m_pContext;
    CImageGrid &grid = ctx->m_grid;
    const int nHeld = std::min(grid.m_nCount, grid.m_nCapacity);
    QStringList startOrder = grid.HeldPaths();
    if (!grid.SetShape(nCols, nRows, nCols * nRows)) {
        return false;
    }
    m_nHeld = nHeld;
    m_startOrder = std::move(startOrder);
    m_bStarted = true;
    m_bSettled = false;
    m_nStartCols = nCols;
    m_nStartRows = nRows;
    // The arrangement ordered this row, column or ring without the photos
    // it set aside (they trail): they are dropped as the confirmation drops
    // photos. Only a row, column or ring has them, with fewer photos than
    // its cells, so the shorter line always fits; were it refused, the
    // stitch would take the whole line and confirm its links as it does
    // any other's.
    const int nCells = nCols * nRows;
    if (ctx->m_nArrangedKept > 0 && nCells == ctx->m_nArrangedCount && nCells == m_nHeld) {
        const bool bKept = grid.KeepLeading(ctx->m_nArrangedKept);
        STITCH_ASSERT(bKept);
    }
    m_nStartKept = grid.m_nCols * grid.m_nRows;
    return true;
}

int CStitchRun::Stitch(ComposeTimings *pTimings)
{
    // Every link the composition joins along must be confirmed by the
    // photos' content; photos that cannot be placed are dropped, and a
    // layout that cannot be confirmed is refused with nothing moved.
    int nResult = RegisterConfirmed();
    if (nResult == STITCH_OK && m_orderAgain != OrderAgain::Never &&
        m_pContext->m_grid.m_nCols * m_pContext->m_grid.m_nRows < m_nStartKept) {
        nResult = RegisterWithoutDetailShots();
    }
    if (nResult == STITCH_OK) {
        nResult = Compose(pTimings);
    }
    Settle(nResult);
    if (nResult != STITCH_OK) {
        ReportDone();
    }
    return nResult;
}

int CStitchRun::RegisterConfirmed()
{
    CStitchContext *ctx = m_pContext;
    ForgetFailedLink(ctx);
    m_refused.clear();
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
    // Each round drops photos, proposes new offsets (a link's once) or
    // refuses a link for good, and the coarse pass goes finer once at most:
    // the loop ends.
    for (int nRound = 0;; ++nRound) {
        CRegistration registration(ctx);
        registration.SetCoarseLevelsFiner(nCoarseFiner);
        registration.SetProposedOffsets(rounds.proposed);
        const int nResult = RunRegistration(ctx, registration);
        if (nResult != STITCH_OK) {
            return nResult;
        }
        const LinkVerdict verdict = ConfirmLinks(ctx, &rounds);
        if (nRound == 0) {
            firstFailed = ctx->m_unconfirmed;
        }
        // Links the features put elsewhere are registered again there,
        // nothing moved (each link's offset is proposed once).
        if (verdict == LinkVerdict::Proposed) {
            continue;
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
            // The count the rounds started with, over the records it had.
            const bool bCount = grid.SetCount(nStartCount);
            STITCH_ASSERT(bCount);
            if (!bCount) {
                return STITCH_E_NOLAYOUT;
            }
            ForgetFailedLink(ctx);
            rounds = ConfirmRounds();
            nCoarseFiner = 1;
            nRound = -1;
            continue;
        }
        switch (verdict) {
        case LinkVerdict::Confirmed:
            m_refused = rounds.refused;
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
        case LinkVerdict::Proposed:
            break;
        }
    }
}

int CStitchRun::Compose(ComposeTimings *pTimings)
{
    CCompositionDriver composition(m_pContext, unsigned(m_pContext->m_nFinestLevel));
    composition.State().m_pTimings = pTimings;
    return composition.Compose(false);
}

void CStitchRun::Settle(int nResult)
{
    CStitchContext *ctx = m_pContext;
    m_bSettled = true;
    if (nResult == STITCH_OK) {
        // Photos the registration or the confirmation took out.
        if (ShapeChanged()) {
            ctx->ReleaseDroppedRecords(m_nStartCols, m_nStartRows);
        }
        return;
    }
    if ((nResult == STITCH_CANCELLED && ShapeChanged()) || nResult == STITCH_E_NOLAYOUT) {
        PutBack();
    }
}

void CStitchRun::SettleAfterException()
{
    if (m_bStarted && !m_bSettled && ShapeChanged()) {
        PutBack();
    }
}

void CStitchRun::PutBack()
{
    CStitchContext *ctx = m_pContext;
    // The order, shape and count Start saw, over the records held then and
    // still: neither is refused. Were one refused, the stitch's own failure
    // is what the caller reports all the same.
    const bool bOrder = ctx->ReorderByPaths(m_startOrder, m_nStartCols, m_nStartRows) == STITCH_OK;
    STITCH_ASSERT(bOrder);
    const bool bCount = ctx->m_grid.SetCount(m_nHeld);
    STITCH_ASSERT(bCount);
}

// ---------------------------------------------------------------- hand out

bool CStitchRun::ShapeChanged() const
{
    const CImageGrid &grid = m_pContext->m_grid;
    return grid.m_nCols != m_nStartCols || grid.m_nRows != m_nStartRows;
}

bool CStitchRun::OrderChanged() const
{
    const QStringList kept = KeptPaths();
    return kept != m_startOrder.mid(0, kept.size());
}

QStringList CStitchRun::KeptPaths() const
{
    const CImageGrid &grid = m_pContext->m_grid;
    QStringList paths;
    for (int i = 0; i < grid.m_nCols * grid.m_nRows; ++i) {
        paths.append(grid.m_pRecords[i].m_photo.strPath);
    }
    return paths;
}

void CStitchRun::HandOutShape(int32_t *cols, int32_t *rows) const
{
    *cols = m_pContext->m_grid.m_nCols;
    *rows = m_pContext->m_grid.m_nRows;
}

void CStitchRun::HandOutOrder(QStringList &paths, int nPhotos, int nHanded) const
{
    const CImageGrid &grid = m_pContext->m_grid;
    for (int i = 0; i < nPhotos; ++i) {
        const QString &source = grid.m_pRecords[i].m_photo.strPath;
        if (i < paths.size()) {
            paths[i] = source;
        } else {
            paths.append(source);
        }
    }
    // Entries past the photos handed over stay as they were.
    for (int i = std::min(nHanded, int(paths.size())) - 1; i >= nPhotos; --i) {
        paths.removeAt(i);
    }
}

void CStitchRun::HandOut(const StitchOutputs &outputs, ListsFor lists) const
{
    CStitchContext *ctx = m_pContext;
    if (outputs.result) {
        *outputs.result = ctx->m_hResult;
    }
    if (outputs.crop) {
        *outputs.crop = ctx->m_rcCrop;
    }
    if (lists == ListsFor::NonAffineStitches &&
        (ctx->m_nCompositor == COMPOSITOR_AFFINE || ctx->m_nModel == MODEL_AFFINE)) {
        return;
    }
    if (outputs.overlapRects) {
        int nRects = 0;
        ctx->BuildOverlapRects(outputs.overlapRects, &nRects);
        if (outputs.overlapCount) {
            *outputs.overlapCount = nRects;
        }
    }
    if (outputs.seamPaths) {
        ctx->FreeSeamPathList();
        int nSeams = 0;
        ctx->BuildSeamPaths(outputs.seamPaths, &nSeams);
        if (outputs.seamCount) {
            *outputs.seamCount = nSeams;
        }
    }
}
