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

#define STITCH_UNIT "StitchBlend"

namespace {

// A canvas narrower or lower than this is refused.
constexpr int kMinCanvasSide = 32;

void CopyTables(uint8_t *pBlue, uint8_t *pGreen, uint8_t *pRed, const uint8_t *pFromBlue, const uint8_t *pFromGreen,
                const uint8_t *pFromRed)
{
    std::memcpy(pBlue, pFromBlue, 256);
    std::memcpy(pGreen, pFromGreen, 256);
    std::memcpy(pRed, pFromRed, 256);
}

// Frees a SeamPath that the context's seam list may still point at.
void FreeSeamPath(CStitchContext *pContext, uint16_t *pPath)
{
    if (pPath) {
        pContext->ReplaceSeamPath(pPath, nullptr);
    }
}

} // namespace

CCompositionDriver::CCompositionDriver(CStitchContext *pContext, unsigned nLevel) : m_state(pContext, nLevel) {}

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
            delete m_state.m_pAxis;
            m_state.m_pAxis = new CVector3();
            nResult = aligner.AlignRing(m_state.m_pAxis, &dRingAngle, int(m_state.m_nLevel));
        } else {
            nResult = aligner.Align();
        }
        if (nResult != STITCH_OK) {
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
                if (int64_t(m_state.m_rcCanvas.right) - m_state.m_rcCanvas.left < kMinCanvasSide ||
                    int64_t(m_state.m_rcCanvas.bottom) - m_state.m_rcCanvas.top < kMinCanvasSide) {
                    nResult = STITCH_E_GEOMETRY;
                } else {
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
    } catch (const std::bad_alloc &) {
        nResult = STITCH_E_MEMORY;
    }

    if (nResult != STITCH_OK && bRecompose && pSnapshot) {
        if (bRestoreAll) {
            RestoreSnapshot(pSnapshot, &rcSavedBefore, &rcCanvasBefore);
        } else {
            // Alignment failed before anything else changed.
            const CImageGrid &grid = ctx->m_grid;
            for (int r = 0; r < grid.m_nRows; ++r) {
                for (int c = 0; c < grid.m_nCols; ++c) {
                    CStitchImage *pImage = grid.GetAt(c, r);
                    if (pImage) {
                        const SnapshotEntry &e = pSnapshot[r * grid.m_nCols + c];
                        pImage->m_place.mGlobal = e.place.mGlobal;
                        CopyTables(pImage->m_place.lutBlue, pImage->m_place.lutGreen, pImage->m_place.lutRed,
                                   e.place.lutBlue, e.place.lutGreen, e.place.lutRed);
                    }
                }
            }
        }
    }
    delete[] pSnapshot;
    return nResult;
}

template <typename Body>
int CCompositionDriver::RunWithBackup(Body compose)
{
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
    } catch (const std::bad_alloc &) {
        nResult = STITCH_E_MEMORY;
    }
    return SettleResults(nResult, pBackup);
}

int CCompositionDriver::RunCompositor()
{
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
    const int nCells = m_state.CellCount();
    *ppSnapshot = nullptr;
    SnapshotEntry *pSnapshot = new (std::nothrow) SnapshotEntry[size_t(nCells > 0 ? nCells : 1)];
    if (pSnapshot == nullptr) {
        return STITCH_E_MEMORY;
    }
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c) {
            const CStitchImage *pImage = grid.GetAt(c, r);
            if (pImage == nullptr) {
                continue;
            }
            SnapshotEntry &e = pSnapshot[r * grid.m_nCols + c];
            e.place = pImage->m_place;
            e.nDiffRight = pImage->m_right.nDiff;
            e.nDiffBelow = pImage->m_below.nDiff;
        }
    }
    *prcCanvasSaved = ctx->m_rcCanvasSaved;
    *prcCanvas = ctx->m_rcCanvas;
    *ppSnapshot = pSnapshot;

    int nResult;
    try {
        nResult = CColorBalance(ctx).Run(ctx->m_nFinestLevel, true);
    } catch (const std::bad_alloc &) {
        nResult = STITCH_E_MEMORY;
    }
    if (nResult != STITCH_OK) {
        for (int r = 0; r < grid.m_nRows; ++r) {
            for (int c = 0; c < grid.m_nCols; ++c) {
                CStitchImage *pImage = grid.GetAt(c, r);
                if (pImage) {
                    const SnapshotEntry &e = pSnapshot[r * grid.m_nCols + c];
                    CopyTables(pImage->m_place.lutBlue, pImage->m_place.lutGreen, pImage->m_place.lutRed,
                               e.place.lutBlue, e.place.lutGreen, e.place.lutRed);
                }
            }
        }
    }
    return nResult;
}

void CCompositionDriver::RestoreSnapshot(const SnapshotEntry *pSnapshot, const RECT *prcCanvasSaved,
                                         const RECT *prcCanvas)
{
    CStitchContext *ctx = m_state.m_pContext;
    const CImageGrid &grid = ctx->m_grid;
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c) {
            CStitchImage *pImage = grid.GetAt(c, r);
            if (pImage == nullptr) {
                continue;
            }
            const SnapshotEntry &e = pSnapshot[r * grid.m_nCols + c];
            pImage->m_place = e.place;
            pImage->m_right.nDiff = e.nDiffRight;
            pImage->m_below.nDiff = e.nDiffBelow;
        }
    }
    ctx->m_rcCanvasSaved = *prcCanvasSaved;
    ctx->m_rcCanvas = *prcCanvas;
}

int CCompositionDriver::BackupResults(ResultEntry **ppBackup)
{
    const CImageGrid &grid = m_state.m_pContext->m_grid;
    const int nCells = m_state.CellCount();
    *ppBackup = nullptr;
    ResultEntry *pBackup = new (std::nothrow) ResultEntry[size_t(nCells > 0 ? nCells : 1)];
    if (pBackup == nullptr) {
        return STITCH_E_MEMORY;
    }
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c) {
            CStitchImage *p = grid.GetAt(c, r);
            if (p == nullptr) {
                continue;
            }
            ResultEntry &e = pBackup[r * grid.m_nCols + c];
            e.composeSlots = p->m_slots;
            e.rcPanorama = p->m_place.rcPanorama;
            e.pSeamRight = p->m_right.pSeam;
            e.pSeamBelow = p->m_below.pSeam;
            p->m_slots.Clear();
            p->m_right.pSeam = nullptr;
            p->m_below.pSeam = nullptr;
        }
    }
    *ppBackup = pBackup;
    return STITCH_OK;
}

void CCompositionDriver::RollBackResults(const ResultEntry *pBackup)
{
    CStitchContext *ctx = m_state.m_pContext;
    const CImageGrid &grid = ctx->m_grid;
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c) {
            CStitchImage *p = grid.GetAt(c, r);
            if (p == nullptr) {
                continue;
            }
            p->m_slots.ForEach([ctx](int32_t nSlot) {
                if (nSlot != -1) {
                    ctx->RemoveScratchFile(nSlot);
                }
            });
            ctx->ReplaceSeamPath(p->m_right.pSeam, nullptr);
            ctx->ReplaceSeamPath(p->m_below.pSeam, nullptr);
            const ResultEntry &e = pBackup[r * grid.m_nCols + c];
            p->m_slots = e.composeSlots;
            p->m_place.rcPanorama = e.rcPanorama;
            p->m_right.pSeam = e.pSeamRight;
            p->m_below.pSeam = e.pSeamBelow;
        }
    }
}

void CCompositionDriver::CommitResults(const ResultEntry *pBackup)
{
    CStitchContext *ctx = m_state.m_pContext;
    const CImageGrid &grid = ctx->m_grid;
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c) {
            if (grid.GetAt(c, r) == nullptr) {
                continue;
            }
            const ResultEntry &e = pBackup[r * grid.m_nCols + c];
            e.composeSlots.ForEach([ctx](int32_t nSlot) {
                if (nSlot != -1) {
                    ctx->RemoveScratchFile(nSlot);
                }
            });
            FreeSeamPath(ctx, e.pSeamRight);
            FreeSeamPath(ctx, e.pSeamBelow);
        }
    }
}

void CCompositionDriver::ReleaseIntermediateLevels()
{
    CStitchContext *ctx = m_state.m_pContext;
    for (int nLevel = ctx->m_nFinestLevel + 1; nLevel < ctx->m_nCoarsestLevel; ++nLevel) {
        ctx->m_grid.ReleaseLevel(nLevel);
    }
}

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
