// The grid compositor of the tile grid: row by row, every photo is warped
// and joined to its left neighbour along a left/right seam, the first row
// straight on the canvas, every later row in a strip of its own; a finished
// strip is then joined to everything above it along one top/bottom seam and
// pasted onto the canvas. Grid photos get no colour match: their colour
// comes from the colour balance. Last the canvas is cropped and handed to
// the context.

#include "composition/GridCompositor.h"

#include "composition/ComposeParts.h"
#include "composition/CompositionState.h"
#include "composition/PhotoWarp.h"
#include "composition/SeamFinder.h"
#include "composition/StripCompositor.h"
#include "image/ColorCorrection.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"

#include <chrono>
#include <memory>
#include <new>
#include <vector>

#define STITCH_UNIT "StitchBlend"

namespace {

using composeparts::CreateCanvas;
using composeparts::PasteThroughMask;
using composeparts::StageTimer;
using GridImage = composeparts::ImageAndMask;

} // namespace

// Working state of one grid run; everything is released on every exit.
struct GridRun {
    // The photo level the warp reads, loaded through WarpHeldLevel; the destructor detaches
    // whatever it still holds rather than releasing it through this object.
    CImage holder;
    // The whole panorama: row 0 is painted into it directly, and every later row arrives as a
    // finished strip.
    GridImage canvas;
    // The current row's own image and mask, sized to that row's RECT; it exists only for rows
    // after the first and is freed once the row is pasted.
    GridImage strip;
    GridImage warped;
    COverlapMatch match;
    // Indexed by row: the union of the blend bounds of that row's photos.
    std::vector<RECT> rowRects;

    ~GridRun()
    {
        if (!holder.IsNull()) {
            holder.Detach();
        }
    }
};

// R counts one progress unit for row 0 and two for each later row; for example, with 3 rows, R = 5
// and the rows get [0, 20], [20, 60] and [60, 100]. Row 0 splits its window evenly over its cells.
// In row 1 with 2 columns (W = 40), the cells get [20, 32] and [32, 44], leaving [44, 60] for the
// strip seam.
void CGridCompositor::GridProgressWindows(int nRows, int nCols, int nRow, int nCol, int *pnRowLo, int *pnRowHi,
                                          int *pnLo, int *pnHi)
{
    const double R = 2.0 * nRows - 1.0;
    const int rowLo = nRow == 0 ? 0 : int((2.0 * nRow - 1.0) * 100.0 / R);
    const int rowHi = nRow == 0 ? int(100.0 / R) : int((2.0 * nRow + 1.0) * 100.0 / R);
    const double W = rowHi - rowLo;
    if (nRow == 0) {
        *pnLo = int(nCol * W / nCols + rowLo);
        *pnHi = int((nCol + 1) * W / nCols + rowLo);
    } else {
        *pnLo = int(nCol * W * 3.0 / (5.0 * nCols) + rowLo);
        *pnHi = int((nCol + 1) * W * 3.0 / (5.0 * nCols) + rowLo);
    }
    *pnRowLo = rowLo;
    *pnRowHi = rowHi;
}

int CGridCompositor::SeamInGrid(int nCol, int nRow, const RECT *pPlace, const RECT *pOtherPlace, CSeamFinder *pFinder,
                                PairSide side, int nFrom, int nTo)
{
    const CImageGrid &grid = m_state.m_pContext->m_grid;
    RECT rcOverlap;
    if (side == PairSide::Right) {
        CStitchImage *pLeft = grid.GetAt(nCol - 1, nRow);
        if (pLeft == nullptr) {
            return STITCH_OK;
        }
        // The overlap is taken from the left neighbour's own place, not from pOtherPlace. This
        // assumes nCol is at least 1 for the Right side.
        IntersectRect(&rcOverlap, &m_state.m_pBlendRecords[nRow * grid.m_nCols + nCol - 1].m_rcBounds, pPlace);
        return pFinder->Run(&rcOverlap, pOtherPlace, pPlace, pLeft, PairSide::Right, nFrom, nTo);
    }
    CStitchImage *pAbove = grid.GetAt(0, nRow - 1);
    if (pAbove == nullptr) {
        return STITCH_OK;
    }
    IntersectRect(&rcOverlap, pOtherPlace, pPlace);
    // The canvas RECT is the other side's place, because the canvas already holds every row above.
    return pFinder->Run(&rcOverlap, &m_state.m_rcCanvas, pPlace, pAbove, PairSide::Below, nFrom, nTo);
}

int CGridCompositor::AddGridPhoto(int nCol, int nRow, int lo, int hi, GridRun &run)
{
    CStitchContext *ctx = m_state.m_pContext;
    const CImageGrid &grid = ctx->m_grid;
    // Row-major index into the blend records, matching the one used in Compose.
    const int d = nRow * grid.m_nCols + nCol;
    CStitchImage *pRecord = grid.GetAt(nCol, nRow);
    if (pRecord == nullptr) {
        return STITCH_OK;
    }
    const RECT rcPlace = m_state.m_pBlendRecords[d].m_rcBounds;
    // Column 0 has no left seam, so its warp takes the whole window. Later photos warp over the
    // first two fifths and seam over the rest: for lo = 32 and hi = 44, nWarpEnd = 32 + 24 / 5 =
    // 36.
    const int nWarpEnd = nCol == 0 ? hi : lo + 2 * (hi - lo) / 5;
    {
        StageTimer timer(m_state.m_pTimings ? &m_state.m_pTimings->dWarp : nullptr);
        const int nWarp = composeparts::WarpHeldLevel(*pRecord, int(m_state.m_nLevel), run.holder, [&]() {
            return CPhotoWarp(m_state).WarpGrid(&run.holder, pRecord, d, &run.warped.pImage, &run.warped.pMask,
                                                &run.warped.bLocked, lo, nWarpEnd);
        });
        if (nWarp != STITCH_OK) {
            return nWarp;
        }
    }
    run.match.m_pNewImage = run.warped.pImage;
    run.match.m_pNewMask = run.warped.pMask;
    run.match.m_pCanvasImage = run.canvas.pImage;
    run.match.m_pCanvasMask = run.canvas.pMask;
    int nResult = CStripCompositor(m_state).MatchColourToPrevious(nCol, nRow, &rcPlace, &run.match);
    if (nResult != STITCH_OK) {
        return nResult;
    }
    {
        StageTimer timer(m_state.m_pTimings ? &m_state.m_pTimings->dScratchWrites : nullptr);
        // A failed save shows when the slot is read back.
        pRecord->m_slots[ComposeSlot::Image] = ctx->m_scratch.NewSlot();
        // The image is unlocked only for the scratch save and locked again before the seam and the
        // paste use it.
        run.warped.pImage->Unlock();
        ctx->m_scratch.SaveImage(pRecord->m_slots[ComposeSlot::Image], *run.warped.pImage);
        run.warped.pImage->Lock();
        pRecord->m_slots[ComposeSlot::Mask] = ctx->m_scratch.NewSlot();
        ctx->m_scratch.SaveMask(pRecord->m_slots[ComposeSlot::Mask], *run.warped.pMask);
        if (m_state.m_pTimings) {
            // Adds the image's stride times its height, the mask's size and a fixed 54 per photo.
            m_state.m_pTimings->nScratchBytes +=
                54 + uint64_t(run.warped.pImage->Stride()) * uint64_t(run.warped.pImage->Height()) +
                run.warped.pMask->Size();
        }
    }
    // Row 0 is joined straight onto the canvas; later rows are joined into their strip, whose RECT
    // is the row's.
    GridImage &target = nRow == 0 ? run.canvas : run.strip;
    const RECT &rcTarget = nRow == 0 ? m_state.m_rcCanvas : run.rowRects[size_t(nRow)];
    {
        StageTimer timer(m_state.m_pTimings ? &m_state.m_pTimings->dSeam : nullptr);
        CSeamFinder finder(ctx, target.pImage, target.pMask, run.warped.pImage, run.warped.pMask);
        finder.m_pBlendSeconds = m_state.m_pTimings ? &m_state.m_pTimings->dBandBlend : nullptr;
        // The seam uses the rest of the photo's window, from nWarpEnd to hi.
        nResult = SeamInGrid(nCol, nRow, &rcPlace, &rcTarget, &finder, PairSide::Right, nWarpEnd, hi);
    }
    if (nResult != STITCH_OK) {
        return nResult;
    }
    PasteThroughMask(&rcPlace, &rcPlace, &rcTarget, run.warped.pImage, run.warped.pMask, target.pImage, target.pMask);
    // Freed after each photo, so the next warp starts with an empty slot.
    run.warped.Free();
    return STITCH_OK;
}

int CGridCompositor::Compose()
{
    CStitchContext *ctx = m_state.m_pContext;
    CImageGrid &grid = ctx->m_grid;
    const int nCols = grid.m_nCols;
    const int nRows = grid.m_nRows;
    return composeparts::ComposeAndHandOver<GridRun>(m_state, [&](GridRun &run) {
        // The RECT of every row: the union of its photos' places.
        run.rowRects.assign(size_t(nRows), RECT{0, 0, 0, 0});
        for (int i = 0; i < nRows; ++i) {
            CStitchImage *pFirst = nullptr;
            for (int j = 0; j < nCols; ++j) {
                CStitchImage *pImage = grid.GetAt(j, i);
                if (pImage == nullptr) {
                    continue;
                }
                if (pFirst == nullptr) {
                    pFirst = pImage;
                }
                RECT rcUnion;
                UnionRect(&rcUnion, &run.rowRects[size_t(i)], &m_state.m_pBlendRecords[i * nCols + j].m_rcBounds);
                run.rowRects[size_t(i)] = rcUnion;
            }
            if (pFirst) {
                // The row's RECT is stored on its first photo, the one a Below seam is joined to.
                pFirst->m_slots.rcStrip = run.rowRects[size_t(i)];
            }
        }
        int nResult =
            CreateCanvas(m_state, &run.canvas.pImage, &run.canvas.pMask, &m_state.m_rcCanvas, &run.canvas.bLocked);
        // Both loops stop at the first failure, and that result is returned.
        for (int i = 0; i < nRows && nResult == STITCH_OK; ++i) {
            int rowLo = 0;
            int rowHi = 0;
            int lo = 0;
            int hi = 0;
            if (i >= 1) {
                nResult = CreateCanvas(m_state, &run.strip.pImage, &run.strip.pMask, &run.rowRects[size_t(i)],
                                       &run.strip.bLocked);
            }
            for (int j = 0; j < nCols && nResult == STITCH_OK; ++j) {
                // After the last column, hi is where the row strip's seam window begins.
                GridProgressWindows(nRows, nCols, i, j, &rowLo, &rowHi, &lo, &hi);
                nResult = AddGridPhoto(j, i, lo, hi, run);
            }
            // Row 0 was painted onto the canvas directly, so it has no strip to join.
            if (nResult != STITCH_OK || i == 0) {
                continue;
            }
            {
                StageTimer timer(m_state.m_pTimings ? &m_state.m_pTimings->dSeam : nullptr);
                CSeamFinder finder(ctx, run.canvas.pImage, run.canvas.pMask, run.strip.pImage, run.strip.pMask);
                finder.m_pBlendSeconds = m_state.m_pTimings ? &m_state.m_pTimings->dBandBlend : nullptr;
                // nCols is passed as the column, which the Below branch does not read. The seam
                // runs from the last cell's hi to rowHi.
                nResult = SeamInGrid(nCols, i, &run.rowRects[size_t(i)], &run.rowRects[size_t(i - 1)], &finder,
                                     PairSide::Below, hi, rowHi);
            }
            if (nResult == STITCH_OK) {
                // The strip's masked pixels go onto the canvas at the row's RECT.
                PasteThroughMask(&run.rowRects[size_t(i)], &run.rowRects[size_t(i)], &m_state.m_rcCanvas,
                                 run.strip.pImage, run.strip.pMask, run.canvas.pImage, run.canvas.pMask);
            }
            // Freed even after a failed seam, before the loop ends on that failure.
            run.strip.Free();
        }
        // On success ComposeAndHandOver makes the canvas the context's result, as the header
        // states.
        return nResult;
    });
}
