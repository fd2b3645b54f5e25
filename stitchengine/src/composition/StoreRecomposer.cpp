// CStoreRecomposer: a recomposition from the stored warped photos of a
// strip composition, seams found again between them.

#include "composition/StoreRecomposer.h"

#include "composition/ComposeParts.h"
#include "composition/CompositionState.h"
#include "composition/ResultCrop.h"
#include "composition/SeamFinder.h"
#include "composition/StripCompositor.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"

#include <algorithm>
#include <cstring>
#include <new>

#define STITCH_UNIT "StitchBlend"

namespace {

using composeparts::CreateCanvas;
using composeparts::ImageAndMask;
using composeparts::PasteThroughMask;

// Loads a stored warped photo and its mask, the image locked.
bool LoadStored(CScratchStore &store, int nSlotImage, int nSlotMask, ImageAndMask &out)
{
    // Empties out first, so a reused holder never carries a previous photo. On any failure below,
    // out keeps the partial objects for its owner to free.
    out.Free();
    out.pImage = new (std::nothrow) CImage();
    out.pMask = new (std::nothrow) CMask();
    if (out.pImage == nullptr || out.pMask == nullptr) {
        return false;
    }
    // Loading fails before any lock when either slot cannot be read. bLocked is set only after
    // Lock succeeds, so it records exactly whether the image is locked.
    if (!store.LoadImage(nSlotImage, *out.pImage) || !store.LoadMask(nSlotMask, *out.pMask) ||
        out.pImage->Lock() != STITCH_OK) {
        return false;
    }
    out.bLocked = true;
    // A mask whose size differs from its image counts as a failed load, though both objects stay
    // loaded and locked in out. Widening to int64_t compares the sizes by value, whatever their
    // integer types.
    return int64_t(out.pMask->Width()) == out.pImage->Width() && int64_t(out.pMask->Height()) == out.pImage->Height();
}

} // namespace

// Along a row only the right edge moves, and down a column only the bottom, so the kept part
// always starts where the old place started. Example: old place 0..500 wide, and the next two
// overlap from x = 420, so 0..420 is kept. The stored image and mask are rewritten in their own
// slots, and the record's place shrinks to match. The result is false only for a missing record or
// a failed load, canvas or save.
bool CStoreRecomposer::TrimStoredImage(int n, const RECT &rcNext, const RECT &rcAfter, bool bAlongRow)
{
    CStitchContext *ctx = m_state.m_pContext;
    const CImageGrid &grid = ctx->m_grid;
    CStitchImage *pRecord = bAlongRow ? grid.GetAt(n, 0) : grid.GetAt(0, n);
    if (pRecord == nullptr) {
        return false;
    }
    RECT rcOverlap;
    if (!IntersectRect(&rcOverlap, &rcNext, &rcAfter)) {
        return true; // the two after it do not overlap: nothing to cut
    }
    const RECT rcOld = pRecord->m_place.rcPanorama;
    RECT rcKept = rcOld;
    if (bAlongRow) {
        // std::min keeps the edge when the overlap begins beyond it; that case is caught just
        // below as an unchanged rectangle.
        rcKept.right = std::min(rcKept.right, rcOverlap.left);
    } else {
        rcKept.bottom = std::min(rcKept.bottom, rcOverlap.top);
    }
    if (EqualRect(&rcKept, &rcOld)) {
        return true; // it ends before that overlap begins
    }
    if (IsRectEmpty(&rcKept)) {
        return true; // nothing would be left: the photo stays whole
    }
    ImageAndMask stored;
    if (!LoadStored(ctx->m_scratch, pRecord->m_slots[ComposeSlot::Image], pRecord->m_slots[ComposeSlot::Mask],
                    stored)) {
        return false;
    }
    ImageAndMask kept;
    if (CreateCanvas(m_state, &kept.pImage, &kept.pMask, &rcKept, &kept.bLocked) != STITCH_OK) {
        return false;
    }
    // Copies the kept part of the stored photo, read at its old place, into the new canvas placed
    // at rcKept.
    PasteThroughMask(&rcKept, &rcOld, &rcKept, stored.pImage, stored.pMask, kept.pImage, kept.pMask);
    if (!composeparts::SaveLockedImage(ctx->m_scratch, pRecord->m_slots[ComposeSlot::Image], *kept.pImage) ||
        !ctx->m_scratch.SaveMask(pRecord->m_slots[ComposeSlot::Mask], *kept.pMask)) {
        return false;
    }
    // The record's place changes only after both saves succeed.
    pRecord->m_place.rcPanorama = rcKept;
    return true;
}

// The walk runs from the last triple down to 0, so in an open strip photos n+1 and n+2 are already
// trimmed when photo n is cut against their overlap. Open strips start at nCount - 3, the last
// photo with two after it; the closed row starts at nCount - 1 and wraps round. Progress spreads
// over nSteps: five open columns give nFirst 2 and nSteps 3, reporting 0, 6 and 13, then 20 for
// the range 0..20.
int CStoreRecomposer::TrimStoredImages(int nFrom, int nTo)
{
    CStitchContext *ctx = m_state.m_pContext;
    const CImageGrid &grid = ctx->m_grid;
    const int nLayout = grid.m_nLayout;
    char bCancel = 0;
    // Every layout but the vertical one is treated along the row, the closed row included.
    const bool bAlongRow = nLayout != STITCH_VERTICAL;
    const int nCount = bAlongRow ? grid.m_nCols : grid.m_nRows;
    const int nFirst = nLayout == STITCH_360 ? nCount - 1 : nCount - 3;
    const int nSteps = std::max(nFirst + 1, 1);
    for (int n = nFirst, step = 0; n >= 0; --n, ++step) {
        if (ReportProgress(uint32_t(nFrom + (nTo - nFrom) * step / nSteps), &bCancel)) {
            return STITCH_CANCELLED;
        }
        // Gives the place of strip position i. In the ring, positions past the last cell map to
        // cell i % nCount, shifted right by the perimeter: with 5 cells, position 5 is cell 0 and
        // position 6 is cell 1, both one perimeter to the right. A missing cell gives an empty
        // rectangle.
        auto placeOf = [&](int i) {
            const int nCell = nLayout == STITCH_360 ? i % nCount : i;
            const CStitchImage *p = bAlongRow ? grid.GetAt(nCell, 0) : grid.GetAt(0, nCell);
            RECT rc = p ? p->m_place.rcPanorama : RECT{0, 0, 0, 0};
            if (i >= nCount) {
                OffsetRect(&rc, m_state.m_lPerimeter, 0); // past the ring's end
            }
            return rc;
        };
        // With fewer than three cells no photo has two after it. Nothing is trimmed; only the
        // final progress is reported.
        if (nCount < 3) {
            break;
        }
        // Any failed trim is reported as STITCH_E_INVALIDARG, whatever its cause.
        if (!TrimStoredImage(n, placeOf(n + 1), placeOf(n + 2), bAlongRow)) {
            return STITCH_E_INVALIDARG;
        }
    }
    return ReportProgress(uint32_t(nTo), &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}

// Frees the result handle. For each of the m_nCapacity records it drops the right seam and deletes
// the cost map scratch file, then marks the slot -1, so a repeated call does nothing more for that
// record.
void CStoreRecomposer::ReleaseSeamResults()
{
    CStitchContext *ctx = m_state.m_pContext;
    if (ctx->m_hResult) {
        g_pfnFree(ctx->m_hResult);
        ctx->m_hResult = nullptr;
    }
    const CImageGrid &grid = ctx->m_grid;
    for (int i = 0; grid.m_pRecords != nullptr && i < grid.m_nCapacity; ++i) {
        CStitchImage &record = grid.m_pRecords[i];
        ctx->ReplaceSeamPath(record.m_right.pSeam, nullptr);
        if (record.m_slots[ComposeSlot::Map] != -1) {
            ctx->RemoveScratchFile(record.m_slots[ComposeSlot::Map]);
            record.m_slots[ComposeSlot::Map] = -1;
        }
    }
}

// m_hCanvas2 is taken as a 24-bit image whose top-left corner sits at the context canvas's
// top-left. The part inside this state's canvas is copied row by row into a new canvas of this
// state's size. That canvas then replaces the old handle, which is freed.
int CStoreRecomposer::CropSecondResult()
{
    CStitchContext *ctx = m_state.m_pContext;
    if (ctx->m_hCanvas2 == nullptr) {
        return STITCH_OK;
    }
    CImage second;
    // Only 24-bit images are accepted, because the copy below moves 3 bytes per pixel.
    if (second.Attach(ctx->m_hCanvas2) != STITCH_OK || second.Lock() != STITCH_OK || second.BitCount() != 24) {
        second.Release();
        return STITCH_E_BADINPUT;
    }
    ImageAndMask cut;
    if (CreateCanvas(m_state, &cut.pImage, &cut.pMask, &m_state.m_rcCanvas, &cut.bLocked) != STITCH_OK) {
        second.Unlock();
        second.Release();
        return STITCH_E_INVALIDARG;
    }
    // The part of the second result (placed at the context's canvas) that
    // lies inside this canvas.
    const RECT rcSecond = {ctx->m_rcCanvas.left, ctx->m_rcCanvas.top, ctx->m_rcCanvas.left + second.Width(),
                           ctx->m_rcCanvas.top + second.Height()};
    RECT rc;
    if (IntersectRect(&rc, &rcSecond, &m_state.m_rcCanvas)) {
        // Example: context canvas left 0, this canvas left 100, second result 800 wide. rc then
        // spans 100..800, and each row copies 700 pixels from source byte 300 to destination byte
        // 0.
        for (int y = rc.top; y < rc.bottom; ++y) {
            std::memcpy(cut.pImage->Row(y - m_state.m_rcCanvas.top) + 3 * (rc.left - m_state.m_rcCanvas.left),
                        second.Row(y - rcSecond.top) + 3 * (rc.left - rcSecond.left),
                        size_t(3) * size_t(rc.right - rc.left));
        }
    }
    second.Unlock();
    second.Release();
    // The new image is unlocked before Detach, and bLocked is cleared to match.
    cut.pImage->Unlock();
    cut.bLocked = false;
    g_pfnFree(ctx->m_hCanvas2);
    ctx->m_hCanvas2 = cut.pImage->Detach();
    return STITCH_OK;
}

// Rebuilds the part of the passing photo at or beyond the perimeter and shifts it left by the
// perimeter onto column 0, then seams the first photo against it. Example: perimeter 3600 and
// passing place 3400..3800 give rcRight 3600..3800, then 0..200 over the first photo. Only the
// first photo's overlap is pasted onto the canvas, after the seam.
int CStoreRecomposer::SeamWrapFromStore(CStitchImage *pPassing, CImage *pCanvas, CMask *pCanvasMask, int nFrom, int nTo)
{
    CStitchContext *ctx = m_state.m_pContext;
    CStitchImage *pFirst = ctx->m_grid.GetAt(0, 0);
    if (pFirst == nullptr || pPassing == nullptr) {
        return STITCH_E_BADINPUT;
    }
    const RECT rcPassing = pPassing->m_place.rcPanorama;
    RECT rcRight = {std::max(m_state.m_lPerimeter, rcPassing.left), rcPassing.top, rcPassing.right, rcPassing.bottom};
    // A passing photo that ends at or before the perimeter leaves an empty part and nothing to
    // seam.
    if (IsRectEmpty(&rcRight)) {
        return STITCH_OK;
    }
    ImageAndMask passing;
    if (!LoadStored(ctx->m_scratch, pPassing->m_slots[ComposeSlot::Image], pPassing->m_slots[ComposeSlot::Mask],
                    passing)) {
        return STITCH_E_BADINPUT;
    }
    ImageAndMask part;
    int nResult = CreateCanvas(m_state, &part.pImage, &part.pMask, &rcRight, &part.bLocked);
    if (nResult != STITCH_OK) {
        return nResult;
    }
    PasteThroughMask(&rcRight, &rcPassing, &rcRight, passing.pImage, passing.pMask, part.pImage, part.pMask);
    passing.Free();
    OffsetRect(&rcRight, -m_state.m_lPerimeter, 0);
    RECT rcOverlap;
    // Without an overlap with the first photo, the method returns without seaming or pasting
    // anything.
    if (!IntersectRect(&rcOverlap, &rcRight, &pFirst->m_place.rcPanorama)) {
        return STITCH_OK;
    }
    ImageAndMask first;
    if (!LoadStored(ctx->m_scratch, pFirst->m_slots[ComposeSlot::Image], pFirst->m_slots[ComposeSlot::Mask], first)) {
        return STITCH_E_BADINPUT;
    }
    {
        // The finder lives only in this block, so it is gone before the first photo is pasted.
        CSeamFinder finder(ctx, part.pImage, part.pMask, first.pImage, first.pMask);
        nResult = finder.Run(&rcOverlap, &rcRight, &pFirst->m_place.rcPanorama, pPassing, PairSide::Right, nFrom, nTo);
    }
    PasteThroughMask(&rcOverlap, &pFirst->m_place.rcPanorama, &m_state.m_rcCanvas, first.pImage, first.pMask, pCanvas,
                     pCanvasMask);
    return nResult;
}

// Order matters here. Every cell is checked for stored slots before anything is trimmed. The trim
// (progress 0..20) runs before the blend bounds are copied, because it shrinks the records'
// places. Old seams and cost maps are dropped before new ones are made.
int CStoreRecomposer::Recompose()
{
    CStitchContext *ctx = m_state.m_pContext;
    const CImageGrid &grid = ctx->m_grid;
    const int nLayout = grid.m_nLayout;
    const int n = m_state.CellCount();
    // Tiled grids are refused; only strip layouts are recomposed.
    if (n <= 0 || nLayout == STITCH_TILE) {
        return STITCH_E_BADINPUT;
    }
    // An empty canvas rectangle falls back to the context's canvas, and then the second result is
    // not cropped below.
    if (IsRectEmpty(&m_state.m_rcCanvas)) {
        m_state.m_rcCanvas = ctx->m_rcCanvas;
    }
    m_state.SetPerimeter();
    // The seams are found again between the stored photos: their places
    // are the records' places.
    if (m_state.m_pBlendRecords == nullptr || m_state.m_nBlendRecords < n) {
        delete[] m_state.m_pBlendRecords;
        m_state.m_pBlendRecords = new CBlendRecord[size_t(n)];
        m_state.m_nBlendRecords = n;
    }
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c) {
            const CStitchImage *p = grid.GetAt(c, r);
            if (p == nullptr || p->m_slots[ComposeSlot::Image] < 0 || p->m_slots[ComposeSlot::Mask] < 0) {
                return STITCH_E_BADINPUT;
            }
        }
    }

    int nResult = TrimStoredImages(0, 20);
    if (nResult != STITCH_OK) {
        return nResult;
    }
    // k counts cells row-major, the same nRow * nCols + nCol index that CStripCompositor uses to
    // find a cell's bounds.
    for (int r = 0, k = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c, ++k) {
            m_state.m_pBlendRecords[k].m_rcBounds = grid.GetAt(c, r)->m_place.rcPanorama;
        }
    }
    if (!EqualRect(&m_state.m_rcCanvas, &ctx->m_rcCanvas)) {
        nResult = CropSecondResult();
        if (nResult != STITCH_OK) {
            return nResult;
        }
    }

    ImageAndMask canvas;
    nResult = CreateCanvas(m_state, &canvas.pImage, &canvas.pMask, &m_state.m_rcCanvas, &canvas.bLocked);
    if (nResult != STITCH_OK) {
        return nResult;
    }
    // The old seams go: every pair is seamed again.
    for (int i = 0; i < grid.m_nCapacity; ++i) {
        CStitchImage &record = grid.m_pRecords[i];
        ctx->ReplaceSeamPath(record.m_right.pSeam, nullptr);
        if (record.m_slots[ComposeSlot::Map] != -1) {
            ctx->RemoveScratchFile(record.m_slots[ComposeSlot::Map]);
            record.m_slots[ComposeSlot::Map] = -1;
        }
    }
    CStitchImage *pPassing = nullptr;
    char bCancel = 0;
    try {
        int k = 0;
        for (int r = 0; r < grid.m_nRows && nResult == STITCH_OK; ++r) {
            for (int c = 0; c < grid.m_nCols && nResult == STITCH_OK; ++c, ++k) {
                // Progress 20..100 is split evenly: with 4 cells, cell 1 reports 40 and its seam
                // runs to 60.
                const int nFrom = 20 + 80 * k / n;
                const int nTo = 20 + 80 * (k + 1) / n;
                if (ReportProgress(uint32_t(nFrom), &bCancel)) {
                    nResult = STITCH_CANCELLED;
                    break;
                }
                CStitchImage *pRecord = grid.GetAt(c, r);
                const RECT rcPlace = pRecord->m_place.rcPanorama;
                ImageAndMask stored;
                if (!LoadStored(ctx->m_scratch, pRecord->m_slots[ComposeSlot::Image],
                                pRecord->m_slots[ComposeSlot::Mask], stored)) {
                    nResult = STITCH_E_BADINPUT;
                    break;
                }
                // One canvas finder is passed for both the canvas and the wrap slot, with the
                // canvas rectangle as the wrap rectangle. A previous photo past the perimeter is
                // therefore also seamed on this single canvas.
                CSeamFinder onCanvas(ctx, canvas.pImage, canvas.pMask, stored.pImage, stored.pMask);
                nResult = CStripCompositor(m_state).SeamToPrevious(c, r, &rcPlace, &m_state.m_rcCanvas, &onCanvas,
                                                                   &onCanvas, nFrom, nTo);
                if (nResult != STITCH_OK) {
                    break;
                }
                RECT rcPaste = rcPlace;
                // In the closed row, a photo reaching past the perimeter is pasted only up to it
                // and remembered. The last such photo is the one seamed against the first photo at
                // the end.
                if (nLayout == STITCH_360 && rcPlace.right > m_state.m_lPerimeter) {
                    rcPaste.right = m_state.m_lPerimeter;
                    pPassing = pRecord;
                }
                PasteThroughMask(&rcPaste, &rcPlace, &m_state.m_rcCanvas, stored.pImage, stored.pMask, canvas.pImage,
                                 canvas.pMask);
            }
        }
        if (nResult == STITCH_OK && pPassing != nullptr) {
            nResult = SeamWrapFromStore(pPassing, canvas.pImage, canvas.pMask, 99, 100);
        }
    } catch (...) {
        nResult = STITCH_E_MEMORY;
    }
    if (nResult != STITCH_OK) {
        // Only a cancel releases the result and the seams made so far; other failures leave them
        // in place.
        if (nResult == STITCH_CANCELLED) {
            ReleaseSeamResults();
        }
        return nResult;
    }
    CResultCrop(m_state).HandOverCanvas(canvas.pImage, canvas.pMask);
    canvas.bLocked = false;
    ReportProgress(100, &bCancel);
    return STITCH_OK;
}
