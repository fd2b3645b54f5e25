// The composition driver: the stages of one composition in order, and the
// snapshot and result backup that make a recomposition transactional.

#include "composition/CompositionDriver.h"

#include "composition/AffineCompositor.h"
#include "composition/AveragingCompositor.h"
#include "composition/CanvasLayout.h"
#include "composition/DriftCorrector.h"
#include "composition/GlobalAligner.h"
#include "composition/GridCompositor.h"
#include "composition/ResultCrop.h"
#include "composition/StoreRecomposer.h"
#include "composition/StripCompositor.h"
#include "image/EngineGlobals.h"
#include "model/StitchContext.h"
#include "registration/ColorBalance.h"

#include <cmath>
#include <cstring>
#include <new>

// Runs one composition: global alignment (ring or plain), canvas layout, drift correction, a
// canvas size check, then the selected compositor. A recomposition first snapshots each record's
// placement, edge differences and the canvas rectangles, then rebalances colour, and puts these
// back if a later stage fails. The grid and strip compositors also run inside a backup. The backup
// moves each record's composed slots, place and seams aside, then discards them on success or
// restores them on failure. The remaining entry points hand the shared state to the averaging
// compositor, the store recomposer and the result crop.
#define STITCH_UNIT "StitchBlend"

namespace {

// A canvas narrower or lower than this is refused.
constexpr int kMinCanvasSide = 32;

// Puts a placement's three colour tables back from a saved one.
void RestoreTables(Placement &place, const Placement &saved)
{
    // Each table has 256 bytes, one per 8-bit value; only the tables are copied, not the rest of
    // the placement.
    std::memcpy(place.lutBlue, saved.lutBlue, 256);
    std::memcpy(place.lutGreen, saved.lutGreen, 256);
    std::memcpy(place.lutRed, saved.lutRed, 256);
}

// One entry a grid cell (at least one), new[]; null when out of memory.
template <typename Entry>
Entry *NewCellEntries(int nCells)
{
    // Zero or negative counts still get one entry, so null means only that memory ran out.
    return new (std::nothrow) Entry[size_t(nCells > 0 ? nCells : 1)];
}

// Frees a SeamPath that the context's seam list may still point at.
void FreeSeamPath(CStitchContext *pContext, uint16_t *pPath)
{
    // A null path is skipped.
    if (pPath) {
        pContext->ReplaceSeamPath(pPath, nullptr);
    }
}

} // namespace

CCompositionDriver::CCompositionDriver(CStitchContext *pContext, unsigned nLevel) : m_state(pContext, nLevel) {}

// Replaces the blend records with one per cell, then runs the stages. With bRecompose the snapshot
// is taken and colour rebalanced first. If a stage fails after that, an alignment failure restores
// only the global matrices and colour tables, and any later failure restores the whole snapshot.
// The snapshot is deleted on every path.
int CCompositionDriver::Compose(bool bRecompose)
{
    CStitchContext *ctx = m_state.m_pContext;
    const int nCells = m_state.CellCount();
    if (ctx == nullptr || nCells <= 0) {
        return STITCH_E_BADINPUT;
    }
    delete[] m_state.m_pBlendRecords;
    m_state.m_pBlendRecords = new (std::nothrow) CBlendRecord[size_t(nCells)];
    if (m_state.m_pBlendRecords == nullptr) {
        // The count is set to 0 so it agrees with the null array.
        m_state.m_nBlendRecords = 0;
        return STITCH_E_MEMORY;
    }
    m_state.m_nBlendRecords = nCells;

    SnapshotEntry *pSnapshot = nullptr;
    RECT rcSavedBefore = {0, 0, 0, 0};
    RECT rcCanvasBefore = {0, 0, 0, 0};
    if (bRecompose) {
        const int nBalance = SnapshotForRecompose(&pSnapshot, &rcSavedBefore, &rcCanvasBefore);
        if (nBalance != STITCH_OK) {
            delete[] pSnapshot;
            // SnapshotForRecompose has already put the colour tables back when balancing failed.
            return nBalance;
        }
        // The previous result stays until the new canvas replaces it, so a
        // failed re-fit leaves the panorama the user had.
    }

    int nResult = STITCH_OK;
    bool bRestoreAll = true;
    try {
        // Global alignment and straightening.
        double dRingAngle = 0.0;
        CGlobalAligner aligner(ctx);
        if (m_state.LayoutType() == STITCH_360) {
            // A ring gets a fresh axis, which AlignRing fills along with dRingAngle.
            delete m_state.m_pAxis;
            m_state.m_pAxis = new CVector3();
            nResult = aligner.AlignRing(m_state.m_pAxis, &dRingAngle, int(m_state.m_nLevel));
        } else {
            nResult = aligner.Align();
        }
        if (nResult != STITCH_OK) {
            // Marks that only alignment ran, so the restore below is limited to matrices and
            // colour tables.
            bRestoreAll = false;
        } else {
            // Canvas layout, then drift correction.
            CCanvasLayout layout(&m_state.m_rcCanvas, m_state.m_pBlendRecords, ctx, int(m_state.m_nLevel));
            nResult =
                m_state.LayoutType() == STITCH_360 ? layout.LayoutRing(*m_state.m_pAxis, dRingAngle) : layout.Layout();
            if (nResult == STITCH_OK) {
                CDriftCorrector drift(ctx);
                if (m_state.LayoutType() == STITCH_360) {
                    drift.CorrectRing();
                } else {
                    drift.Correct();
                }
                // Width and height are taken in 64 bits so that even a canvas spanning almost the
                // whole int range cannot overflow; less than 32 pixels either way is a geometry
                // error.
                if (int64_t(m_state.m_rcCanvas.right) - m_state.m_rcCanvas.left < kMinCanvasSide ||
                    int64_t(m_state.m_rcCanvas.bottom) - m_state.m_rcCanvas.top < kMinCanvasSide) {
                    nResult = STITCH_E_GEOMETRY;
                } else {
                    // The context's canvas and saved canvas change only once the size check has
                    // passed.
                    ctx->m_rcCanvas = m_state.m_rcCanvas;
                    ctx->m_rcCanvasSaved = m_state.m_rcCanvas;
                    // The compositors read only the working level and the
                    // coarsest: the levels between go before the canvas
                    // is made (they are made again should a later call
                    // need them).
                    ReleaseIntermediateLevels();
                    nResult = RunCompositor();
                }
            }
        }
    } catch (...) {
        // Any exception, not only bad_alloc, is reported as out of memory.
        nResult = STITCH_E_MEMORY;
    }

    // Only a recomposition restores anything; a first composition returns the error with the
    // records as the stages left them.
    if (nResult != STITCH_OK && bRecompose && pSnapshot) {
        if (bRestoreAll) {
            RestoreSnapshot(pSnapshot, &rcSavedBefore, &rcCanvasBefore);
        } else {
            // Alignment failed before anything else changed.
            ctx->m_grid.ForEachRecord([pSnapshot](CStitchImage &image, int nCell) {
                const SnapshotEntry &e = pSnapshot[nCell];
                image.m_place.mGlobal = e.place.mGlobal;
                RestoreTables(image.m_place, e.place);
            });
        }
    }
    delete[] pSnapshot;
    return nResult;
}

template <typename Body>
int CCompositionDriver::RunWithBackup(Body compose)
{
    // Runs compose between BackupResults and SettleResults. The records start without slots or
    // seams, and the outcome decides whether the new results or the backed-up ones survive. The
    // perimeter is set before the backup is taken.
    if (m_state.m_pBlendRecords == nullptr || m_state.CellCount() <= 0 ||
        m_state.m_nBlendRecords < m_state.CellCount()) {
        return STITCH_E_BADINPUT;
    }
    m_state.SetPerimeter();
    ResultEntry *pBackup = nullptr;
    int nResult = BackupResults(&pBackup);
    if (nResult != STITCH_OK) {
        return nResult;
    }
    try {
        nResult = compose();
    } catch (...) {
        nResult = STITCH_E_MEMORY;
    }
    return SettleResults(nResult, pBackup);
}

int CCompositionDriver::RunCompositor()
{
    // The affine compositor runs without a backup; the grid compositor, and the strip compositor
    // taken for any other value, run inside RunWithBackup.
    switch (m_state.m_pContext->m_nCompositor) {
    case COMPOSITOR_AFFINE:
        return CAffineCompositor(m_state).Compose();
    case COMPOSITOR_GRID:
        return RunWithBackup([this]() { return CGridCompositor(m_state).Compose(); });
    default:
        return RunWithBackup([this]() { return CStripCompositor(m_state).Compose(); });
    }
}

int CCompositionDriver::SnapshotForRecompose(SnapshotEntry **ppSnapshot, RECT *prcCanvasSaved, RECT *prcCanvas)
{
    CStitchContext *ctx = m_state.m_pContext;
    const CImageGrid &grid = ctx->m_grid;
    *ppSnapshot = nullptr;
    // Taken before balancing, so the snapshot holds the colour tables from before it.
    SnapshotEntry *pSnapshot = NewCellEntries<SnapshotEntry>(m_state.CellCount());
    if (pSnapshot == nullptr) {
        return STITCH_E_MEMORY;
    }
    grid.ForEachRecord([pSnapshot](const CStitchImage &image, int nCell) {
        SnapshotEntry &e = pSnapshot[nCell];
        e.place = image.m_place;
        e.nDiffRight = image.m_right.nDiff;
        e.nDiffBelow = image.m_below.nDiff;
    });
    *prcCanvasSaved = ctx->m_rcCanvasSaved;
    *prcCanvas = ctx->m_rcCanvas;
    *ppSnapshot = pSnapshot;

    int nResult;
    try {
        // Colour is rebalanced at the finest level; on failure the snapshot's tables are put back
        // below.
        nResult = CColorBalance(ctx).Run(ctx->m_nFinestLevel, true);
    } catch (...) {
        nResult = STITCH_E_MEMORY;
    }
    if (nResult != STITCH_OK) {
        grid.ForEachRecord(
            [pSnapshot](CStitchImage &image, int nCell) { RestoreTables(image.m_place, pSnapshot[nCell].place); });
    }
    // The snapshot is handed back even when balancing fails; the caller deletes it.
    return nResult;
}

// Puts back the whole placement, both edge differences and the two canvas rectangles that
// SnapshotForRecompose saved.
void CCompositionDriver::RestoreSnapshot(const SnapshotEntry *pSnapshot, const RECT *prcCanvasSaved,
                                         const RECT *prcCanvas)
{
    CStitchContext *ctx = m_state.m_pContext;
    ctx->m_grid.ForEachRecord([pSnapshot](CStitchImage &image, int nCell) {
        const SnapshotEntry &e = pSnapshot[nCell];
        image.m_place = e.place;
        image.m_right.nDiff = e.nDiffRight;
        image.m_below.nDiff = e.nDiffBelow;
    });
    ctx->m_rcCanvasSaved = *prcCanvasSaved;
    ctx->m_rcCanvas = *prcCanvas;
}

// Moves each record's composed slots, panorama place and right and below seam paths into the
// backup and clears them on the record. The compositor therefore starts empty and cannot overwrite
// or free the old ones. The backup holds them until RollBackResults or CommitResults.
int CCompositionDriver::BackupResults(ResultEntry **ppBackup)
{
    *ppBackup = nullptr;
    ResultEntry *pBackup = NewCellEntries<ResultEntry>(m_state.CellCount());
    if (pBackup == nullptr) {
        return STITCH_E_MEMORY;
    }
    m_state.m_pContext->m_grid.ForEachRecord([pBackup](CStitchImage &image, int nCell) {
        ResultEntry &e = pBackup[nCell];
        e.composeSlots = image.m_slots;
        e.rcPanorama = image.m_place.rcPanorama;
        e.pSeamRight = image.m_right.pSeam;
        e.pSeamBelow = image.m_below.pSeam;
        image.m_slots.Clear();
        image.m_right.pSeam = nullptr;
        image.m_below.pSeam = nullptr;
    });
    *ppBackup = pBackup;
    return STITCH_OK;
}

// Removes the slot files and seam paths the failed pass left on each record, then puts the
// backed-up slots, place and seams back.
void CCompositionDriver::RollBackResults(const ResultEntry *pBackup)
{
    CStitchContext *ctx = m_state.m_pContext;
    ctx->m_grid.ForEachRecord([ctx, pBackup](CStitchImage &image, int nCell) {
        ctx->RemoveSlotFiles(image.m_slots);
        ctx->ReplaceSeamPath(image.m_right.pSeam, nullptr);
        ctx->ReplaceSeamPath(image.m_below.pSeam, nullptr);
        const ResultEntry &e = pBackup[nCell];
        image.m_slots = e.composeSlots;
        image.m_place.rcPanorama = e.rcPanorama;
        image.m_right.pSeam = e.pSeamRight;
        image.m_below.pSeam = e.pSeamBelow;
    });
}

// After a success no record refers to the backed-up slot files and seam paths any more, so they
// are removed.
void CCompositionDriver::CommitResults(const ResultEntry *pBackup)
{
    CStitchContext *ctx = m_state.m_pContext;
    ctx->m_grid.ForEachRecord([ctx, pBackup](const CStitchImage &, int nCell) {
        const ResultEntry &e = pBackup[nCell];
        ctx->RemoveSlotFiles(e.composeSlots);
        FreeSeamPath(ctx, e.pSeamRight);
        FreeSeamPath(ctx, e.pSeamBelow);
    });
}

// Releases the levels strictly between finest and coarsest: finest 0 and coarsest 4 release 1, 2
// and 3, and adjacent levels release none.
void CCompositionDriver::ReleaseIntermediateLevels()
{
    CStitchContext *ctx = m_state.m_pContext;
    for (int nLevel = ctx->m_nFinestLevel + 1; nLevel < ctx->m_nCoarsestLevel; ++nLevel) {
        ctx->m_grid.ReleaseLevel(nLevel);
    }
}

// Deletes the backup in both branches; progress reaches 100 only on success, and cancel is ignored
// there.
int CCompositionDriver::SettleResults(int nResult, ResultEntry *pBackup)
{
    if (nResult != STITCH_OK) {
        RollBackResults(pBackup);
        delete[] pBackup;
        return nResult;
    }
    CommitResults(pBackup);
    delete[] pBackup;
    char bCancel = 0;
    ReportProgress(100, &bCancel);
    return STITCH_OK;
}

// This entry point and the three after it each hand the shared state to one helper object made for
// the call.
int CCompositionDriver::ComposeWithoutSeams()
{
    return CAveragingCompositor(m_state).Compose();
}

int CCompositionDriver::RecomposeFromStore()
{
    return CStoreRecomposer(m_state).Recompose();
}

int CCompositionDriver::CropResult()
{
    return CResultCrop(m_state).CropResult();
}

int CCompositionDriver::CropToRect(const RECT *pRect)
{
    return CResultCrop(m_state).CropToRect(pRect);
}
