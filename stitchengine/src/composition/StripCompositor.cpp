// The strip compositor of the row, column and closed 360 degree row: photo
// by photo it warps, matches the colour to the previous photo, trims where
// the photo two places before still reaches, stores the warped photo in
// scratch slots, seams it against what is already composed and pastes it
// through its mask; the closed row keeps a second canvas for the photos past
// the perimeter and closes the ring at the end. Last it crops and hands the
// canvas to the context.

#include "composition/StripCompositor.h"

#include "composition/ComposeParts.h"
#include "composition/CompositionState.h"
#include "composition/PhotoWarp.h"
#include "composition/SeamFinder.h"
#include "image/ColorCorrection.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"

#include <chrono>
#include <memory>
#include <new>

#define STITCH_UNIT "StitchBlend"

namespace {

using composeparts::CreateCanvas;
using composeparts::ImageAndMask;
using composeparts::PasteThroughMask;
using composeparts::SaveLockedImage;
using composeparts::StageTimer;

// Bytes counted for a stored image in the timings: Stride bytes per row times Height, plus a fixed
// 54.
uint64_t ImageBytes(const CImage &image)
{
    return 54 + uint64_t(image.Stride()) * uint64_t(image.Height());
}

} // namespace

// Working state of one strip run; everything is released on every exit.
struct StripRun {
    // holder gets the working level for the warp; when the run ends, its image is detached instead
    // of being released with holder.
    CImage holder;
    ImageAndMask canvas;
    ImageAndMask wrap;
    // rcWrap stays {-1,-1,-1,-1} until CreateWrapCanvas fills it. bWrapping turns on at the first
    // closed-row photo pasted onto the wrap canvas and then stays on.
    RECT rcWrap = {-1, -1, -1, -1};
    bool bWrapping = false;
    ImageAndMask warped;
    COverlapMatch match;

    ~StripRun()
    {
        if (!holder.IsNull()) {
            holder.Detach();
        }
    }
};

// The wrap canvas spans from the left edge of the first row-0 blend record that reaches past the
// perimeter to the right edge of the last such record, at the canvas's full height. Example:
// perimeter 3600, with columns placed 3300..3700 and 3600..4000, gives 3300..4000. If no record
// reaches past the perimeter, the result is STITCH_E_INVALIDARG with null outputs.
int CStripCompositor::CreateWrapCanvas(CImage **ppImage, CMask **ppMask, RECT *pWrapRect, bool *pbLocked)
{
    const int nCols = m_state.m_pContext->m_grid.m_nCols;
    bool bFound = false;
    for (int c = 0; c < nCols && c < m_state.m_nBlendRecords; ++c) {
        const RECT &rc = m_state.m_pBlendRecords[c].m_rcBounds;
        if (rc.right > m_state.m_lPerimeter) {
            if (!bFound) {
                pWrapRect->left = rc.left;
                bFound = true;
            }
            pWrapRect->right = rc.right;
        }
    }
    *ppImage = nullptr;
    *ppMask = nullptr;
    *pbLocked = false;
    if (!bFound) {
        return STITCH_E_INVALIDARG;
    }
    pWrapRect->top = m_state.m_rcCanvas.top;
    pWrapRect->bottom = m_state.m_rcCanvas.bottom;
    return CreateCanvas(m_state, ppImage, ppMask, pWrapRect, pbLocked);
}

// Only horizontal and vertical strips are matched; the closed row and other layouts return
// STITCH_OK untouched. The previous cell's blend bounds, indexed row-major, are intersected with
// the new photo's place, and the workspace matches over that overlap. An empty intersection is
// passed on as it is.
int CStripCompositor::MatchColourToPrevious(int nCol, int nRow, const RECT *pPhotoPlace, COverlapMatch *pWorkspace)
{
    const CImageGrid &grid = m_state.m_pContext->m_grid;
    int nPrevCol;
    int nPrevRow;
    switch (grid.m_nLayout) {
    case STITCH_HORIZONTAL:
        nPrevCol = nCol - 1;
        nPrevRow = nRow;
        break;
    case STITCH_VERTICAL:
        nPrevCol = nCol;
        nPrevRow = nRow - 1;
        break;
    default:
        return STITCH_OK;
    }
    if (grid.GetAt(nPrevCol, nPrevRow) == nullptr) {
        return STITCH_OK;
    }
    RECT rcOverlap;
    IntersectRect(&rcOverlap, &m_state.m_pBlendRecords[nPrevRow * grid.m_nCols + nPrevCol].m_rcBounds, pPhotoPlace);
    return pWorkspace->Match(&rcOverlap, &m_state.m_rcCanvas, pPhotoPlace);
}

// The previous cell is the one above in a vertical strip, otherwise the one to the left. In the
// closed row an empty overlap is skipped. There, a previous photo reaching past the perimeter is
// seamed on the wrap canvas, where it was pasted. Otherwise the seam runs on the main canvas, with
// the new photo below or to the right of the previous one.
int CStripCompositor::SeamToPrevious(int nCol, int nRow, const RECT *pPhotoPlace, const RECT *pWrapRect,
                                     CSeamFinder *pOnCanvas, CSeamFinder *pOnWrap, int nFrom, int nTo)
{
    const CImageGrid &grid = m_state.m_pContext->m_grid;
    const int nLayout = grid.m_nLayout;
    const int nPrevCol = nLayout == STITCH_VERTICAL ? nCol : nCol - 1;
    const int nPrevRow = nLayout == STITCH_VERTICAL ? nRow - 1 : nRow;
    CStitchImage *pPrevious = grid.GetAt(nPrevCol, nPrevRow);
    if (pPrevious == nullptr) {
        return STITCH_OK;
    }
    const RECT &rcPrevious = m_state.m_pBlendRecords[nPrevRow * grid.m_nCols + nPrevCol].m_rcBounds;
    RECT rcOverlap;
    IntersectRect(&rcOverlap, &rcPrevious, pPhotoPlace);
    if (nLayout == STITCH_360 && IsRectEmpty(&rcOverlap)) {
        return STITCH_OK;
    }
    if (nLayout == STITCH_360 && rcPrevious.right > m_state.m_lPerimeter) {
        return pOnWrap->Run(&rcOverlap, pWrapRect, pPhotoPlace, pPrevious, PairSide::Right, nFrom, nTo);
    }
    const PairSide side = nLayout == STITCH_VERTICAL ? PairSide::Below : PairSide::Right;
    return pOnCanvas->Run(&rcOverlap, &m_state.m_rcCanvas, pPhotoPlace, pPrevious, side, nFrom, nTo);
}

// F is the photo two places back, P the previous photo and S the current one. A = F ∩ P and B = P
// ∩ S, and a cut is made only where all three meet (A ∩ B not empty). Example along a row: F
// 0..650, P 300..700 and S 600..1000 give A 300..650, B 600..700 and A ∩ B 600..650. S then keeps
// 650..1000, and its place's left edge becomes 650. If F ended at 400 instead, A ∩ B would be
// empty and nothing would be cut.
bool CStripCompositor::TrimAgainstSecondPrevious(int nCol, int nRow, bool bAlongRow, CImage *pImage, CMask *pMask,
                                                 CImage **ppOut, CMask **ppOutMask)
{
    *ppOut = nullptr;
    *ppOutMask = nullptr;
    const CImageGrid &grid = m_state.m_pContext->m_grid;
    // Ring start means column 1 of the closed row. There F is the last column's wrap part, already
    // shifted onto column 0, and that part is cut back to where B begins, not the current photo.
    const bool bRingStart = grid.m_nLayout == STITCH_360 && nCol == 1 && bAlongRow;
    int nFirstCol = bAlongRow ? nCol - 2 : nCol;
    const int nFirstRow = bAlongRow ? nRow : nRow - 2;
    if (bRingStart) {
        nFirstCol = grid.m_nCols - 1;
    }
    if (nFirstCol < 0 || nFirstRow < 0) {
        return false;
    }
    CStitchImage *pFirst = grid.GetAt(nFirstCol, nFirstRow);
    CStitchImage *pPrevious = bAlongRow ? grid.GetAt(nCol - 1, nRow) : grid.GetAt(nCol, nRow - 1);
    CStitchImage *pCurrent = grid.GetAt(nCol, nRow);
    if (!pFirst || !pPrevious || !pCurrent || !pImage || !pMask) {
        return false;
    }
    const RECT F = bRingStart ? pFirst->m_slots.rcWrap : pFirst->m_place.rcPanorama;
    const RECT P = pPrevious->m_place.rcPanorama;
    const RECT S = pCurrent->m_place.rcPanorama;
    RECT A;
    RECT B;
    RECT AB;
    IntersectRect(&A, &F, &P);
    IntersectRect(&B, &P, &S);
    if (!IntersectRect(&AB, &A, &B)) {
        return false;
    }
    RECT K;
    if (bRingStart) {
        K = F;
        K.right = B.left;
    } else if (bAlongRow) {
        K = S;
        K.left = A.right;
    } else {
        K = S;
        K.top = A.bottom;
    }
    // Nothing left to keep: no image of size 0 or less is made.
    if (IsRectEmpty(&K)) {
        return false;
    }
    CImage *pOut = nullptr;
    CMask *pOutMask = nullptr;
    bool bLocked = false;
    if (CreateCanvas(m_state, &pOut, &pOutMask, &K, &bLocked) != STITCH_OK) {
        return false;
    }
    const RECT &rcSource = bRingStart ? F : S;
    PasteThroughMask(&K, &rcSource, &K, pImage, pMask, pOut, pOutMask);
    // Places are written only after the cut image exists, so a false return leaves every place
    // unchanged.
    if (bRingStart) {
        pFirst->m_slots.rcWrap.right = B.left;
    } else if (bAlongRow) {
        pCurrent->m_place.rcPanorama.left = A.right;
    } else {
        pCurrent->m_place.rcPanorama.top = A.bottom;
    }
    *ppOut = pOut;
    *ppOutMask = pOutMask;
    return true;
}

// Splits the wrap canvas at the perimeter. The left part goes onto the canvas. The right part is
// copied, shifted onto column 0, trimmed against the first two photos and stored in the last
// record's wrap slots. The first photo is then seamed against it, and its overlap is pasted onto
// the canvas.
int CStripCompositor::CloseWrap(const RECT *pWrapRect, CImage *pWrapImage, CMask *pWrapMask, const RECT *pCanvasPlace,
                                CImage *pCanvas, CMask *pCanvasMask, int nFrom, int nTo)
{
    CStitchContext *ctx = m_state.m_pContext;
    const CImageGrid &grid = ctx->m_grid;
    CStitchImage *pFirst = grid.GetAt(0, 0);
    CStitchImage *pLast = grid.GetAt(grid.m_nCols - 1, 0);
    if (!pFirst || !pLast) {
        return STITCH_E_BADINPUT;
    }
    // The part left of the perimeter goes straight onto the canvas.
    const RECT rcLeft = {pWrapRect->left, pWrapRect->top, m_state.m_lPerimeter, pWrapRect->bottom};
    PasteThroughMask(&rcLeft, pWrapRect, pCanvasPlace, pWrapImage, pWrapMask, pCanvas, pCanvasMask);

    RECT rcRight = {m_state.m_lPerimeter, pWrapRect->top, pWrapRect->right, pWrapRect->bottom};
    STITCH_ASSERT(rcRight.right > m_state.m_lPerimeter);
    if (IsRectEmpty(&rcRight)) {
        return STITCH_OK;
    }
    ImageAndMask part;
    int nResult = CreateCanvas(m_state, &part.pImage, &part.pMask, &rcRight, &part.bLocked);
    if (nResult != STITCH_OK) {
        return nResult;
    }
    PasteThroughMask(&rcRight, pWrapRect, &rcRight, pWrapImage, pWrapMask, part.pImage, part.pMask);

    // The part beyond the perimeter continues at column 0.
    OffsetRect(&rcRight, -m_state.m_lPerimeter, 0);
    // rcWrap must be set before the trim, which reads it as the place of the photo two back at the
    // ring start and narrows it.
    pLast->m_slots.rcWrap = rcRight;
    RECT rcOverlap;
    IntersectRect(&rcOverlap, &rcRight, &pFirst->m_place.rcPanorama);

    {
        StageTimer timer(m_state.m_pTimings ? &m_state.m_pTimings->dTrim : nullptr);
        ImageAndMask trimmed;
        if (TrimAgainstSecondPrevious(1, 0, true, part.pImage, part.pMask, &trimmed.pImage, &trimmed.pMask)) {
            trimmed.bLocked = true;
            part.Take(trimmed);
            // After a trim, the part's place is re-read from rcWrap and its overlap with the first
            // photo is recomputed.
            rcRight = pLast->m_slots.rcWrap;
            IntersectRect(&rcOverlap, &rcRight, &pFirst->m_place.rcPanorama);
        }
    }
    {
        StageTimer timer(m_state.m_pTimings ? &m_state.m_pTimings->dScratchWrites : nullptr);
        pLast->m_slots[ComposeSlot::WrapImage] = ctx->m_scratch.NewSlot();
        SaveLockedImage(ctx->m_scratch, pLast->m_slots[ComposeSlot::WrapImage], *part.pImage);
        pLast->m_slots[ComposeSlot::WrapMask] = ctx->m_scratch.NewSlot();
        ctx->m_scratch.SaveMask(pLast->m_slots[ComposeSlot::WrapMask], *part.pMask);
        if (m_state.m_pTimings) {
            // Bytes of both saved pieces are added to the timings when timings are kept.
            m_state.m_pTimings->nScratchBytes += ImageBytes(*part.pImage) + part.pMask->Size();
        }
    }
    pLast->m_slots.rcWrap = rcRight;

    // The first photo as it was warped, seamed against the part.
    ImageAndMask first;
    first.pImage = new (std::nothrow) CImage();
    if (first.pImage == nullptr) {
        return STITCH_E_MEMORY;
    }
    first.pMask = new CMask();
    if (!ctx->m_scratch.LoadImage(pFirst->m_slots[ComposeSlot::Image], *first.pImage) ||
        !ctx->m_scratch.LoadMask(pFirst->m_slots[ComposeSlot::Mask], *first.pMask) ||
        first.pImage->Lock() != STITCH_OK) {
        return STITCH_E_BADINPUT;
    }
    first.bLocked = true;
    {
        StageTimer timer(m_state.m_pTimings ? &m_state.m_pTimings->dSeam : nullptr);
        CSeamFinder finder(ctx, part.pImage, part.pMask, first.pImage, first.pMask);
        finder.m_pBlendSeconds = m_state.m_pTimings ? &m_state.m_pTimings->dBandBlend : nullptr;
        // nFrom..nTo is the last progress span left over by Compose.
        nResult = finder.Run(&rcOverlap, &rcRight, &pFirst->m_place.rcPanorama, pLast, PairSide::Right, nFrom, nTo);
    }
    PasteThroughMask(&rcOverlap, &pFirst->m_place.rcPanorama, pCanvasPlace, first.pImage, first.pMask, pCanvas,
                     pCanvasMask);
    return nResult;
}

int CStripCompositor::AddStripPhoto(int nCol, int nRow, int d, int nCells, StripRun &run)
{
    CStitchContext *ctx = m_state.m_pContext;
    const CImageGrid &grid = ctx->m_grid;
    const int nLayout = grid.m_nLayout;
    const int D = 3 * nCells - 2;
    const int lo = d == 0 ? 0 : int((3.0 * d - 2.0) * 100.0 / D);
    const int hi = d == 0 ? int(100.0 / D) : int((3.0 * d + 1.0) * 100.0 / D);

    RECT rcPlace = m_state.m_pBlendRecords[d].m_rcBounds;
    CStitchImage *pRecord = grid.GetAt(nCol, nRow);
    if (pRecord == nullptr) {
        return STITCH_OK;
    }

    // Warp the photo's working level.
    const int mid = d == 0 ? lo + 3 * (hi - lo) / 5 : lo + 2 * (hi - lo) / 5;
    {
        StageTimer timer(m_state.m_pTimings ? &m_state.m_pTimings->dWarp : nullptr);
        const int nWarp = composeparts::WarpHeldLevel(*pRecord, int(m_state.m_nLevel), run.holder, [&]() {
            return nLayout == STITCH_VERTICAL
                       ? CPhotoWarp(m_state).WarpColumn(&run.holder, pRecord, d, &run.warped.pImage, &run.warped.pMask,
                                                        &run.warped.bLocked, lo, mid)
                       : CPhotoWarp(m_state).WarpRow(&run.holder, pRecord, d, &run.warped.pImage, &run.warped.pMask,
                                                     &run.warped.bLocked, lo, mid);
        });
        if (nWarp != STITCH_OK) {
            return nWarp;
        }
    }

    {
        StageTimer timer(m_state.m_pTimings ? &m_state.m_pTimings->dColourMatch : nullptr);
        run.match.m_pNewImage = run.warped.pImage;
        run.match.m_pNewMask = run.warped.pMask;
        run.match.m_pCanvasImage = run.canvas.pImage;
        run.match.m_pCanvasMask = run.canvas.pMask;
        const int nMatch = MatchColourToPrevious(nCol, nRow, &rcPlace, &run.match);
        if (nMatch != STITCH_OK) {
            return nMatch;
        }
    }

    // Trimming needs two photos before this one, so it starts at d = 2; the ring start at column 1
    // is trimmed in CloseWrap instead. A successful trim moves the record's place, and the place
    // is copied into the blend bounds so later seams and pastes use it.
    if (d > 1) {
        StageTimer timer(m_state.m_pTimings ? &m_state.m_pTimings->dTrim : nullptr);
        ImageAndMask trimmed;
        if (TrimAgainstSecondPrevious(nCol, nRow, nLayout != STITCH_VERTICAL, run.warped.pImage, run.warped.pMask,
                                      &trimmed.pImage, &trimmed.pMask)) {
            trimmed.bLocked = true;
            run.warped.Take(trimmed);
            rcPlace = pRecord->m_place.rcPanorama;
            m_state.m_pBlendRecords[d].m_rcBounds = rcPlace;
        }
    }

    {
        StageTimer timer(m_state.m_pTimings ? &m_state.m_pTimings->dScratchWrites : nullptr);
        // A failed save shows when the slot is read back.
        pRecord->m_slots[ComposeSlot::Image] = ctx->m_scratch.NewSlot();
        SaveLockedImage(ctx->m_scratch, pRecord->m_slots[ComposeSlot::Image], *run.warped.pImage);
        pRecord->m_slots[ComposeSlot::Mask] = ctx->m_scratch.NewSlot();
        ctx->m_scratch.SaveMask(pRecord->m_slots[ComposeSlot::Mask], *run.warped.pMask);
        if (m_state.m_pTimings) {
            m_state.m_pTimings->nScratchBytes += ImageBytes(*run.warped.pImage) + run.warped.pMask->Size();
        }
    }

    {
        StageTimer timer(m_state.m_pTimings ? &m_state.m_pTimings->dSeam : nullptr);
        CSeamFinder onCanvas(ctx, run.canvas.pImage, run.canvas.pMask, run.warped.pImage, run.warped.pMask);
        onCanvas.m_pBlendSeconds = m_state.m_pTimings ? &m_state.m_pTimings->dBandBlend : nullptr;
        // The wrap finder is built even before the wrap canvas exists. SeamToPrevious uses it only
        // when the previous photo reached past the perimeter, and that photo's own step already
        // created the wrap canvas.
        CSeamFinder onWrap(ctx, run.wrap.pImage, run.wrap.pMask, run.warped.pImage, run.warped.pMask);
        onWrap.m_pBlendSeconds = m_state.m_pTimings ? &m_state.m_pTimings->dBandBlend : nullptr;
        const int nSeam = SeamToPrevious(nCol, nRow, &rcPlace, &run.rcWrap, &onCanvas, &onWrap, mid, hi);
        if (nSeam != STITCH_OK) {
            return nSeam;
        }
    }

    // The canvas is created once, after the first photo's seam step.
    if (run.canvas.pImage == nullptr) {
        const int nCanvas =
            CreateCanvas(m_state, &run.canvas.pImage, &run.canvas.pMask, &m_state.m_rcCanvas, &run.canvas.bLocked);
        if (nCanvas != STITCH_OK) {
            return nCanvas;
        }
    }

    // A closed-row photo past the perimeter goes to the wrap canvas and sets bWrapping. From then
    // on, a photo that stays left of the perimeter is not pasted here.
    if (nLayout == STITCH_360 && rcPlace.right > m_state.m_lPerimeter) {
        if (run.wrap.pImage == nullptr) {
            const int nWrap = CreateWrapCanvas(&run.wrap.pImage, &run.wrap.pMask, &run.rcWrap, &run.wrap.bLocked);
            if (nWrap != STITCH_OK) {
                return nWrap;
            }
        }
        PasteThroughMask(&rcPlace, &rcPlace, &run.rcWrap, run.warped.pImage, run.warped.pMask, run.wrap.pImage,
                         run.wrap.pMask);
        run.bWrapping = true;
    } else if (!run.bWrapping) {
        PasteThroughMask(&rcPlace, &rcPlace, &m_state.m_rcCanvas, run.warped.pImage, run.warped.pMask,
                         run.canvas.pImage, run.canvas.pMask);
    }
    run.warped.Free();
    return STITCH_OK;
}

// Cells are visited row-major, with d as the running index. In the closed row nCells counts one
// extra cell, so the last photo's progress ends short of 100 and CloseWrap takes the rest.
// Example: 4 columns give nCells 5, d ends at 4, and CloseWrap runs 90..100. No canvas after the
// loop means no photo was placed, which is reported as STITCH_E_BADINPUT.
int CStripCompositor::Compose()
{
    const CImageGrid &grid = m_state.m_pContext->m_grid;
    const int nLayout = grid.m_nLayout;
    return composeparts::ComposeAndHandOver<StripRun>(m_state, [&](StripRun &run) {
        const int nCells = m_state.CellCount() + (nLayout == STITCH_360 ? 1 : 0);
        int nResult = STITCH_OK;
        int d = 0;
        for (int r = 0; r < grid.m_nRows && nResult == STITCH_OK; ++r) {
            for (int c = 0; c < grid.m_nCols && nResult == STITCH_OK; ++c, ++d) {
                nResult = AddStripPhoto(c, r, d, nCells, run);
            }
        }
        if (nResult == STITCH_OK && run.canvas.pImage == nullptr) {
            nResult = STITCH_E_BADINPUT;
        }
        if (nResult == STITCH_OK && nLayout == STITCH_360 && run.wrap.pImage != nullptr) {
            nResult = CloseWrap(&run.rcWrap, run.wrap.pImage, run.wrap.pMask, &m_state.m_rcCanvas, run.canvas.pImage,
                                run.canvas.pMask, 50 * d / nCells + 50, (50 * d + 50) / nCells + 50);
            run.wrap.Free();
        }
        return nResult;
    });
}
