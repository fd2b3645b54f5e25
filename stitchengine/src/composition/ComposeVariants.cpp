// Composition variants beside the three compositors: a pass without seams
// that averages overlaps into a second result, a recomposition from the
// stored warped photos, cropping the result to its valid area, and a
// rectangle outline for looking at places.

#include "composition/StitchBlend.h"

#include "composition/ComposeParts.h"
#include "composition/SeamFinder.h"
#include "image/ColorCorrection.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// Builds alternative panoramas from the grid's photos outside the main compositors.
// ComposeWithoutSeams warps each photo, stores it in fresh scratch slots and averages overlaps
// into a second result that replaces the context's second canvas; the records take the new slots
// only once the whole pass has succeeded. RecomposeFromStore reuses those stored photos.
// TrimStoredImages first cuts each photo back from where its next two overlap; seams are then
// found again against the growing canvas, and SeamWrapFromStore closes a 360 ring. CropToRect and
// CropSecondResult cut the results to a rectangle, and DrawRectOutline marks a rectangle in an
// image.
#define STITCH_UNIT "StitchBlend"

namespace {

using composeparts::ImageAndMask;

// Saves a locked image without nesting locks.
bool SaveLocked(CScratchStore &store, int nSlot, CImage &image)
{
    // The image is unlocked for the save and locked again whatever the save returns, so the caller
    // still holds a locked image; the return value is only the save's.
    image.Unlock();
    const bool bSaved = store.SaveImage(nSlot, image);
    image.Lock();
    return bSaved;
}

// Loads a stored warped photo and its mask, the image locked.
bool LoadStored(CScratchStore &store, int nSlotImage, int nSlotMask, ImageAndMask &out)
{
    // Anything out held before is freed first, so one ImageAndMask can be reused across calls.
    out.Free();
    out.pImage = new (std::nothrow) CImage();
    out.pMask = new (std::nothrow) CMask();
    // Both allocations use nothrow, so running out of memory gives false here instead of an
    // exception.
    if (out.pImage == nullptr || out.pMask == nullptr) {
        return false;
    }
    if (!store.LoadImage(nSlotImage, *out.pImage) || !store.LoadMask(nSlotMask, *out.pMask) ||
        out.pImage->Lock() != STITCH_OK) {
        return false;
    }
    // Set as soon as the lock succeeds, so out records the lock even when the size check below
    // gives false.
    out.bLocked = true;
    // A mask whose width or height differs from the image's gives false.
    return int64_t(out.pMask->Width()) == out.pImage->Width() && int64_t(out.pMask->Height()) == out.pImage->Height();
}

// The slots a pass holds back from the records until it has succeeded.
struct HeldSlots {
    CStitchContext *pContext;
    // Two entries a cell: the image slot at 2k and the mask slot at 2k+1; -1 marks an entry with
    // nothing to remove.
    std::vector<int32_t> heldSlots;
    explicit HeldSlots(CStitchContext *ctx) : pContext(ctx) {}
    // Any slot still held here is removed, so a pass that fails or throws leaves no scratch files
    // behind; a successful pass sets its entries to -1 before this runs.
    ~HeldSlots()
    {
        for (int32_t nSlot : heldSlots) {
            if (nSlot >= 0) {
                pContext->RemoveScratchFile(nSlot);
            }
        }
    }
    // Not copyable, so each held slot is removed at most once.
    HeldSlots(const HeldSlots &) = delete;
    HeldSlots &operator=(const HeldSlots &) = delete;
};

} // namespace

// For each pixel PasteMasked hands to the lambda, a destination whose mask bit is already set gets
// the floor of the mean of old and new in each of the three bytes, e.g. 200 and 101 give 150;
// elsewhere the source is copied and the bit set, so a later photo averages there. Repeated pastes
// are not an equal mean: a, then b, then c end near a/4 + b/4 + c/2.
void CStitchBlend::PasteAveraging(const RECT *pRegion, const RECT *pSrcPlace, const RECT *pDstPlace, CImage *pSrc,
                                  CMask *pSrcMask, CImage *pDst, CMask *pDstMask)
{
    composeparts::PasteMasked(pRegion, pSrcPlace, pDstPlace, pSrc, pSrcMask, pDst, pDstMask,
                              [pDstMask](const BYTE *s, BYTE *t, uint32_t yd, uint32_t xd) {
                                  if (pDstMask->GetBit(yd, xd) != 0) {
                                      // The bytes are promoted to int, so the sum (at most 510)
                                      // cannot overflow before the shift and the cast back to
                                      // BYTE.
                                      t[0] = BYTE((t[0] + s[0]) >> 1);
                                      t[1] = BYTE((t[1] + s[1]) >> 1);
                                      t[2] = BYTE((t[2] + s[2]) >> 1);
                                  } else {
                                      t[0] = s[0];
                                      t[1] = s[1];
                                      t[2] = s[2];
                                      pDstMask->SetBit(yd, xd, true);
                                  }
                              });
}

// Draws a one-pixel outline with the middle byte 255 and the others 0 on a 24-bit image. Right and
// bottom are exclusive, so {2,3,5,6} draws rows 3 and 5 from x 2 to 4, and columns 2 and 4 from y
// 3 to 5. A null argument, an image without bits or another depth draws nothing.
void DrawRectOutline(CImage *pImage, const RECT *pRect)
{
    if (pImage == nullptr || pRect == nullptr || pImage->Bits() == nullptr || pImage->BitCount() != 24) {
        return;
    }
    const int nWidth = pImage->Width();
    const int nHeight = pImage->Height();
    auto set = [&](int x, int y) {
        // Points off the image are skipped one by one, so a rectangle partly outside still gets
        // its visible edges.
        if (x < 0 || y < 0 || x >= nWidth || y >= nHeight) {
            return;
        }
        BYTE *p = pImage->Row(y) + 3 * x;
        p[0] = 0;
        p[1] = 255;
        p[2] = 0;
    };
    // With right at or below left this loop draws nothing; the same holds for bottom at or below
    // top in the loop after it.
    for (int x = pRect->left; x < pRect->right; ++x) {
        set(x, pRect->top);
        set(x, pRect->bottom - 1);
    }
    for (int y = pRect->top; y < pRect->bottom; ++y) {
        set(pRect->left, y);
        set(pRect->right - 1, y);
    }
}

// Replaces the 24-bit result with the part of pRect inside it. For example, a 1000x600 result and
// pRect {100,50,1200,500} give rc {100,50,1000,500} and a 900x450 image. The old result is freed
// only after the copy exists, so every failure return leaves the result as it was.
int CStitchBlend::CropToRect(const RECT *pRect)
{
    CStitchContext *ctx = m_pContext;
    CImage result;
    // A missing result, a failed attach or lock, or a depth other than 24 bits all give BADINPUT.
    if (ctx->m_hResult == nullptr || result.Attach(ctx->m_hResult) != STITCH_OK || result.Lock() != STITCH_OK ||
        result.BitCount() != 24) {
        result.Release();
        return STITCH_E_BADINPUT;
    }
    // The part of the rectangle the result holds.
    const RECT rcImage = {0, 0, result.Width(), result.Height()};
    RECT rc;
    // A null pRect, or one that misses the result entirely, gives INVALIDARG and leaves the result
    // unchanged.
    if (pRect == nullptr || !IntersectRect(&rc, pRect, &rcImage)) {
        result.Unlock();
        result.Release();
        return STITCH_E_INVALIDARG;
    }
    const int nWidth = rc.right - rc.left;
    const int nHeight = rc.bottom - rc.top;
    CImage cropped;
    if (cropped.Create(nWidth, nHeight, 24) != STITCH_OK || cropped.IsNull() || cropped.Lock() != STITCH_OK) {
        result.Unlock();
        result.Release();
        return STITCH_E_INVALIDARG;
    }
    // Filled with the background first; the row copies below then overwrite the 3*nWidth bytes of
    // each row.
    cropped.Fill(ctx->m_crBackground);
    for (int y = 0; y < nHeight; ++y) {
        // Each source row is read from 3*rc.left bytes in, since every pixel is three bytes.
        std::memcpy(cropped.Row(y), result.Row(rc.top + y) + 3 * rc.left, size_t(3) * size_t(nWidth));
    }
    result.Unlock();
    result.Release();
    cropped.Unlock();
    // The old handle goes through the engine's free function only after the wrapper has released
    // it and the crop exists.
    g_pfnFree(ctx->m_hResult);
    ctx->m_hResult = cropped.Detach();
    // The result is its valid area now.
    ctx->m_rcCrop = RECT{0, 0, nWidth, nHeight};
    return STITCH_OK;
}

// m_rcCrop is copied first because CropToRect overwrites it with the cropped size; the copy keeps
// the rectangle being cut fixed.
int CStitchBlend::CropResult()
{
    const RECT rcCrop = m_pContext->m_rcCrop;
    return CropToRect(&rcCrop);
}

// Builds the second result: each photo is warped, colour-matched to the canvas so far and averaged
// into it instead of being seamed; tile layouts are refused. The warped photos go to fresh scratch
// slots kept in held. Only after the whole pass succeeds are each record's old slots removed and
// the new slots and its new place assigned, so a failure leaves the records' slots and places as
// they were, and m_hResult is never touched.
int CStitchBlend::ComposeWithoutSeams()
{
    CStitchContext *ctx = m_pContext;
    const CImageGrid &grid = ctx->m_grid;
    const int nLayout = grid.m_nLayout;
    const int n = CellCount();
    // One blend record per cell is needed, because record k's m_rcBounds is the place of cell k's
    // photo.
    if (m_pBlendRecords == nullptr || n <= 0 || m_nBlendRecords < n || nLayout == STITCH_TILE) {
        return STITCH_E_BADINPUT;
    }
    SetPerimeter();
    HeldSlots held(ctx);
    // Every entry starts at -1, so the destructor removes only slots this pass made, and cells
    // without a record stay -1.
    held.heldSlots.assign(size_t(2 * n), -1);
    ImageAndMask canvas;
    ImageAndMask wrap;
    RECT rcWrap = {-1, -1, -1, -1};
    COverlapMatch match;
    CImage holder;
    int nResult = STITCH_OK;
    try {
        int k = 0;
        // Cells run in row order, and k counts every cell, empty ones included, so k indexes the
        // blend records and held entries alike. A break leaves only the column loop; the row
        // loop's nResult test then ends the rest.
        for (int r = 0; r < grid.m_nRows && nResult == STITCH_OK; ++r) {
            for (int c = 0; c < grid.m_nCols && nResult == STITCH_OK; ++c, ++k) {
                CStitchImage *pRecord = grid.GetAt(c, r);
                if (pRecord == nullptr) {
                    continue;
                }
                const RECT rcPlace = m_pBlendRecords[k].m_rcBounds;
                // Each cell gets an equal share of 0 to 100 for progress, e.g. n = 4 and k = 1
                // give 25 to 50.
                const int nFrom = 100 * k / n;
                const int nTo = 100 * (k + 1) / n;
                const STITCH_HANDLE hLevel = pRecord->GetLevel(int(m_nLevel));
                if (hLevel == nullptr) {
                    nResult = STITCH_E_BADINPUT;
                    break;
                }
                // On failure the level is still released, so no level stays held.
                if (holder.Attach(hLevel) != STITCH_OK || holder.Lock() != STITCH_OK) {
                    holder.Release();
                    pRecord->ReleaseLevel(int(m_nLevel));
                    nResult = STITCH_E_INVALIDARG;
                    break;
                }
                ImageAndMask warped;
                // Vertical layouts warp by column, all others by row; the call fills warped's
                // image, mask and lock flag.
                nResult =
                    nLayout == STITCH_VERTICAL
                        ? WarpColumn(&holder, pRecord, k, &warped.pImage, &warped.pMask, &warped.bLocked, nFrom, nTo)
                        : WarpRow(&holder, pRecord, k, &warped.pImage, &warped.pMask, &warped.bLocked, nFrom, nTo);
                // The source level is let go right after warping, whether or not it worked; only
                // warped is used from here on.
                holder.Unlock();
                holder.Release();
                pRecord->ReleaseLevel(int(m_nLevel));
                if (nResult != STITCH_OK) {
                    break;
                }
                match.m_pNewImage = warped.pImage;
                match.m_pNewMask = warped.pMask;
                match.m_pCanvasImage = canvas.pImage;
                match.m_pCanvasMask = canvas.pMask;
                // The first photo has no canvas to match against, so only later photos are
                // colour-matched.
                if (canvas.pImage != nullptr) {
                    nResult = MatchColourToPrevious(c, r, &rcPlace, &match);
                    if (nResult != STITCH_OK) {
                        break;
                    }
                }
                // Stored in heldSlots of its own, handed to the record only
                // when the whole pass has succeeded.
                const int nSlotImage = ctx->m_scratch.NewSlot();
                // Recorded as soon as it is made, so a later failure removes this slot.
                held.heldSlots[size_t(2 * k)] = nSlotImage;
                SaveLocked(ctx->m_scratch, nSlotImage, *warped.pImage);
                const int nSlotMask = ctx->m_scratch.NewSlot();
                held.heldSlots[size_t(2 * k + 1)] = nSlotMask;
                ctx->m_scratch.SaveMask(nSlotMask, *warped.pMask);

                // The first photo placed creates the canvas and is pasted plainly; every later one
                // is averaged in.
                if (canvas.pImage == nullptr) {
                    nResult = CreateCanvas(&canvas.pImage, &canvas.pMask, &m_rcCanvas, &canvas.bLocked);
                    if (nResult != STITCH_OK) {
                        break;
                    }
                    PasteThroughMask(&rcPlace, &rcPlace, &m_rcCanvas, warped.pImage, warped.pMask, canvas.pImage,
                                     canvas.pMask);
                } else if (nLayout == STITCH_360 && rcPlace.right > m_lPerimeter) {
                    if (wrap.pImage == nullptr) {
                        nResult = CreateWrapCanvas(&wrap.pImage, &wrap.pMask, &rcWrap, &wrap.bLocked);
                        if (nResult != STITCH_OK) {
                            break;
                        }
                    }
                    PasteAveraging(&rcPlace, &rcPlace, &rcWrap, warped.pImage, warped.pMask, wrap.pImage, wrap.pMask);
                } else {
                    PasteAveraging(&rcPlace, &rcPlace, &m_rcCanvas, warped.pImage, warped.pMask, canvas.pImage,
                                   canvas.pMask);
                }
            }
        }
        // No canvas means no cell had a record, which counts as bad input.
        if (nResult == STITCH_OK && canvas.pImage == nullptr) {
            nResult = STITCH_E_BADINPUT;
        }
        if (nResult == STITCH_OK && wrap.pImage != nullptr) {
            // The wrap canvas at its place, and past the perimeter again from
            // column 0.
            PasteAveraging(&rcWrap, &rcWrap, &m_rcCanvas, wrap.pImage, wrap.pMask, canvas.pImage, canvas.pMask);
            RECT rcMoved = rcWrap;
            // For example, with a perimeter of 3600 a wrap area {3400,...,3900} moves to
            // {-200,...,300}, so the part beyond the ring's end lands at its start.
            OffsetRect(&rcMoved, -m_lPerimeter, 0);
            PasteAveraging(&rcMoved, &rcMoved, &m_rcCanvas, wrap.pImage, wrap.pMask, canvas.pImage, canvas.pMask);
        }
    } catch (const std::bad_alloc &) {
        nResult = STITCH_E_MEMORY;
    }
    // holder can still be attached when an exception left the loop between attach and release.
    if (!holder.IsNull()) {
        holder.Release();
    }
    // On failure held's destructor removes the new slots, and the records keep their old ones.
    if (nResult != STITCH_OK) {
        return nResult;
    }

    // The canvas becomes the context's second result and replaces any earlier one.
    canvas.pImage->Unlock();
    // Cleared so canvas no longer records the lock that was just released.
    canvas.bLocked = false;
    if (ctx->m_hCanvas2) {
        g_pfnFree(ctx->m_hCanvas2);
    }
    ctx->m_hCanvas2 = canvas.pImage->Detach();
    int k = 0;
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c, ++k) {
            CStitchImage *pRecord = grid.GetAt(c, r);
            if (pRecord == nullptr) {
                continue;
            }
            // The record's old scratch files go first, then it takes its held slots and new place;
            // its held entries become -1 so the destructor keeps them.
            ctx->RemoveRecordScratch(*pRecord);
            pRecord->m_nSlotImage = held.heldSlots[size_t(2 * k)];
            pRecord->m_nSlotMask = held.heldSlots[size_t(2 * k + 1)];
            pRecord->m_rcPanorama = m_pBlendRecords[k].m_rcBounds;
            held.heldSlots[size_t(2 * k)] = -1;
            held.heldSlots[size_t(2 * k + 1)] = -1;
        }
    }
    char bCancel = 0;
    // Cancel is not checked at 100, since the results are already in place.
    ReportProgress(100, &bCancel);
    return STITCH_OK;
}

// Cuts stored photo n of a single row (or a single column when bAlongRow is false) back to where
// its next two photos begin to overlap. For example, place {0,...,1200} with next {800,...,2000}
// and after {1100,...,2300} keeps {0,...,1100}. The cut photo and mask are written over the same
// slots and the record's place is updated. Returns false only for a missing record or a failed
// load, allocation or save.
bool CStitchBlend::TrimStoredImage(int n, const RECT &rcNext, const RECT &rcAfter, bool bAlongRow)
{
    CStitchContext *ctx = m_pContext;
    const CImageGrid &grid = ctx->m_grid;
    CStitchImage *pRecord = bAlongRow ? grid.GetAt(n, 0) : grid.GetAt(0, n);
    if (pRecord == nullptr) {
        return false;
    }
    RECT rcOverlap;
    if (!IntersectRect(&rcOverlap, &rcNext, &rcAfter)) {
        return true; // the two after it do not overlap: nothing to cut
    }
    const RECT rcOld = pRecord->m_rcPanorama;
    RECT rcKept = rcOld;
    if (bAlongRow) {
        // min leaves a photo that already ends before the overlap as it is.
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
    if (!LoadStored(ctx->m_scratch, pRecord->m_nSlotImage, pRecord->m_nSlotMask, stored)) {
        return false;
    }
    ImageAndMask kept;
    if (CreateCanvas(&kept.pImage, &kept.pMask, &rcKept, &kept.bLocked) != STITCH_OK) {
        return false;
    }
    // Only rcKept is copied, reading the stored photo at its old place rcOld and writing it at
    // rcKept.
    PasteThroughMask(&rcKept, &rcOld, &rcKept, stored.pImage, stored.pMask, kept.pImage, kept.pMask);
    if (!SaveLocked(ctx->m_scratch, pRecord->m_nSlotImage, *kept.pImage) ||
        !ctx->m_scratch.SaveMask(pRecord->m_nSlotMask, *kept.pMask)) {
        return false;
    }
    // The place changes only after both saves have succeeded.
    pRecord->m_rcPanorama = rcKept;
    return true;
}

// Trims each stored photo that has two photos after it. It runs from the last one down, so photo n
// is cut against its followers' trimmed places, except where a ring wraps to cells 0 and 1. A ring
// trims every cell, taking followers modulo the count and shifting those past the end by the
// perimeter. Other layouts stop at count - 3. Progress runs from nFrom to nTo.
int CStitchBlend::TrimStoredImages(int nFrom, int nTo)
{
    CStitchContext *ctx = m_pContext;
    const CImageGrid &grid = ctx->m_grid;
    const int nLayout = grid.m_nLayout;
    char bCancel = 0;
    const bool bAlongRow = nLayout != STITCH_VERTICAL;
    const int nCount = bAlongRow ? grid.m_nCols : grid.m_nRows;
    // For example, with 6 columns a ring starts at 5 (followers 0 and 1, wrapped) and a plain row
    // starts at 3 (followers 4 and 5).
    const int nFirst = nLayout == STITCH_360 ? nCount - 1 : nCount - 3;
    const int nSteps = std::max(nFirst + 1, 1);
    for (int n = nFirst, step = 0; n >= 0; --n, ++step) {
        // For example, nFrom 0, nTo 20 and six steps report 10 at step 3.
        if (ReportProgress(uint32_t(nFrom + (nTo - nFrom) * step / nSteps), &bCancel)) {
            return STITCH_CANCELLED;
        }
        // A missing record gives an empty place, which overlaps nothing, so no cut follows from
        // it.
        auto placeOf = [&](int i) {
            const int nCell = nLayout == STITCH_360 ? i % nCount : i;
            const CStitchImage *p = bAlongRow ? grid.GetAt(nCell, 0) : grid.GetAt(0, nCell);
            RECT rc = p ? p->m_rcPanorama : RECT{0, 0, 0, 0};
            if (i >= nCount) {
                OffsetRect(&rc, m_lPerimeter, 0); // past the ring's end
            }
            return rc;
        };
        // With fewer than three photos nothing is trimmed.
        if (nCount < 3) {
            break;
        }
        // Trims already made stay in place when a later one fails or the pass is cancelled.
        if (!TrimStoredImage(n, placeOf(n + 1), placeOf(n + 2), bAlongRow)) {
            return STITCH_E_INVALIDARG;
        }
    }
    return ReportProgress(uint32_t(nTo), &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}

// Frees the first result, clears each record's right seam path through the context and removes its
// map slot, setting it to -1 so it is not removed twice. Runs over the grid's whole record
// capacity.
void CStitchBlend::ReleaseSeamResults()
{
    CStitchContext *ctx = m_pContext;
    if (ctx->m_hResult) {
        g_pfnFree(ctx->m_hResult);
        ctx->m_hResult = nullptr;
    }
    const CImageGrid &grid = ctx->m_grid;
    for (int i = 0; grid.m_pRecords != nullptr && i < grid.m_nCapacity; ++i) {
        CStitchImage &record = grid.m_pRecords[i];
        ctx->ReplaceSeamPath(record.m_pSeamRight, nullptr);
        if (record.m_nSlotMap != -1) {
            ctx->RemoveScratchFile(record.m_nSlotMap);
            record.m_nSlotMap = -1;
        }
    }
}

// Cuts the second result, which sits at the context canvas's top-left, down to m_rcCanvas when
// that canvas differs. For example, with a context canvas of {0,0,4000,1000} and m_rcCanvas
// {100,20,3900,980}, row 20 of the second result from byte 300 becomes row 0 of the cut, 3800
// pixels wide. Parts of m_rcCanvas outside the second result keep what CreateCanvas put there.
int CStitchBlend::CropSecondResult()
{
    CStitchContext *ctx = m_pContext;
    // With no second result there is nothing to cut.
    if (ctx->m_hCanvas2 == nullptr) {
        return STITCH_OK;
    }
    CImage second;
    if (second.Attach(ctx->m_hCanvas2) != STITCH_OK || second.Lock() != STITCH_OK || second.BitCount() != 24) {
        second.Release();
        return STITCH_E_BADINPUT;
    }
    ImageAndMask cut;
    if (CreateCanvas(&cut.pImage, &cut.pMask, &m_rcCanvas, &cut.bLocked) != STITCH_OK) {
        second.Unlock();
        second.Release();
        return STITCH_E_INVALIDARG;
    }
    // The part of the second result (placed at the context's canvas) that
    // lies inside this canvas.
    const RECT rcSecond = {ctx->m_rcCanvas.left, ctx->m_rcCanvas.top, ctx->m_rcCanvas.left + second.Width(),
                           ctx->m_rcCanvas.top + second.Height()};
    RECT rc;
    // When the rectangles do not meet, the cut stays as created and still replaces the second
    // result.
    if (IntersectRect(&rc, &rcSecond, &m_rcCanvas)) {
        for (int y = rc.top; y < rc.bottom; ++y) {
            std::memcpy(cut.pImage->Row(y - m_rcCanvas.top) + 3 * (rc.left - m_rcCanvas.left),
                        second.Row(y - rcSecond.top) + 3 * (rc.left - rcSecond.left),
                        size_t(3) * size_t(rc.right - rc.left));
        }
    }
    second.Unlock();
    second.Release();
    cut.pImage->Unlock();
    cut.bLocked = false;
    // The old handle is freed only after the cut exists, so the failure returns above leave it in
    // place.
    g_pfnFree(ctx->m_hCanvas2);
    ctx->m_hCanvas2 = cut.pImage->Detach();
    return STITCH_OK;
}

// Closes a 360 ring. The part of pPassing beyond the perimeter is moved back by the perimeter to
// the ring's start and seamed against the first photo. The first photo is then pasted over that
// overlap on the canvas through its mask. For example, perimeter 3600 and pPassing at
// {3300,...,3900} give {3600,...,3900}, moved to {0,...,300}. No part past the perimeter, or no
// overlap with the first photo, returns OK with the canvas unchanged.
int CStitchBlend::SeamWrapFromStore(CStitchImage *pPassing, CImage *pCanvas, CMask *pCanvasMask, int nFrom, int nTo)
{
    CStitchContext *ctx = m_pContext;
    CStitchImage *pFirst = ctx->m_grid.GetAt(0, 0);
    if (pFirst == nullptr || pPassing == nullptr) {
        return STITCH_E_BADINPUT;
    }
    const RECT rcPassing = pPassing->m_rcPanorama;
    RECT rcRight = {std::max(m_lPerimeter, rcPassing.left), rcPassing.top, rcPassing.right, rcPassing.bottom};
    if (IsRectEmpty(&rcRight)) {
        return STITCH_OK;
    }
    ImageAndMask passing;
    if (!LoadStored(ctx->m_scratch, pPassing->m_nSlotImage, pPassing->m_nSlotMask, passing)) {
        return STITCH_E_BADINPUT;
    }
    ImageAndMask part;
    int nResult = CreateCanvas(&part.pImage, &part.pMask, &rcRight, &part.bLocked);
    if (nResult != STITCH_OK) {
        return nResult;
    }
    PasteThroughMask(&rcRight, &rcPassing, &rcRight, passing.pImage, passing.pMask, part.pImage, part.pMask);
    // The whole passing photo is freed once its part past the perimeter has been copied.
    passing.Free();
    OffsetRect(&rcRight, -m_lPerimeter, 0);
    RECT rcOverlap;
    if (!IntersectRect(&rcOverlap, &rcRight, &pFirst->m_rcPanorama)) {
        return STITCH_OK;
    }
    ImageAndMask first;
    if (!LoadStored(ctx->m_scratch, pFirst->m_nSlotImage, pFirst->m_nSlotMask, first)) {
        return STITCH_E_BADINPUT;
    }
    {
        // Scoped so the finder is destroyed before the first photo is pasted onto the canvas.
        CSeamFinder finder(ctx, part.pImage, part.pMask, first.pImage, first.pMask);
        nResult = finder.Run(&rcOverlap, &rcRight, &pFirst->m_rcPanorama, pPassing, true, nFrom, nTo);
    }
    PasteThroughMask(&rcOverlap, &pFirst->m_rcPanorama, &m_rcCanvas, first.pImage, first.pMask, pCanvas, pCanvasMask);
    return nResult;
}

// Rebuilds the panorama from the photos stored in scratch slots instead of warping the levels. It
// trims them (progress 0 to 20), takes their trimmed places as the blend bounds and drops every
// old seam and map. Each photo is then seamed to those before it on a fresh canvas (20 to 100),
// and the canvas is handed over. Every cell needs a record with both slots. A cancel also frees
// the result and seam paths.
int CStitchBlend::RecomposeFromStore()
{
    CStitchContext *ctx = m_pContext;
    const CImageGrid &grid = ctx->m_grid;
    const int nLayout = grid.m_nLayout;
    const int n = CellCount();
    if (n <= 0 || nLayout == STITCH_TILE) {
        return STITCH_E_BADINPUT;
    }
    // An unset canvas takes the context's.
    if (IsRectEmpty(&m_rcCanvas)) {
        m_rcCanvas = ctx->m_rcCanvas;
    }
    SetPerimeter();
    // The seams are found again between the stored photos: their places
    // are the records' places.
    if (m_pBlendRecords == nullptr || m_nBlendRecords < n) {
        delete[] m_pBlendRecords;
        m_pBlendRecords = new CBlendRecord[size_t(n)];
        m_nBlendRecords = n;
    }
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c) {
            const CStitchImage *p = grid.GetAt(c, r);
            if (p == nullptr || p->m_nSlotImage < 0 || p->m_nSlotMask < 0) {
                return STITCH_E_BADINPUT;
            }
        }
    }

    // Trimming comes before the places are read, because it changes m_rcPanorama.
    int nResult = TrimStoredImages(0, 20);
    if (nResult != STITCH_OK) {
        return nResult;
    }
    for (int r = 0, k = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c, ++k) {
            m_pBlendRecords[k].m_rcBounds = grid.GetAt(c, r)->m_rcPanorama;
        }
    }
    // A canvas different from the context's means the second result has to be cut to match.
    if (!EqualRect(&m_rcCanvas, &ctx->m_rcCanvas)) {
        nResult = CropSecondResult();
        if (nResult != STITCH_OK) {
            return nResult;
        }
    }

    ImageAndMask canvas;
    nResult = CreateCanvas(&canvas.pImage, &canvas.pMask, &m_rcCanvas, &canvas.bLocked);
    if (nResult != STITCH_OK) {
        return nResult;
    }
    // The old seams go: every pair is seamed again.
    for (int i = 0; i < grid.m_nCapacity; ++i) {
        CStitchImage &record = grid.m_pRecords[i];
        ctx->ReplaceSeamPath(record.m_pSeamRight, nullptr);
        if (record.m_nSlotMap != -1) {
            ctx->RemoveScratchFile(record.m_nSlotMap);
            record.m_nSlotMap = -1;
        }
    }
    CStitchImage *pPassing = nullptr;
    char bCancel = 0;
    try {
        int k = 0;
        for (int r = 0; r < grid.m_nRows && nResult == STITCH_OK; ++r) {
            for (int c = 0; c < grid.m_nCols && nResult == STITCH_OK; ++c, ++k) {
                // For example, n = 5 and k = 2 give 52 to 68.
                const int nFrom = 20 + 80 * k / n;
                const int nTo = 20 + 80 * (k + 1) / n;
                if (ReportProgress(uint32_t(nFrom), &bCancel)) {
                    nResult = STITCH_CANCELLED;
                    break;
                }
                // Every cell was checked above to hold a record with both slots, so pRecord is not
                // null here.
                CStitchImage *pRecord = grid.GetAt(c, r);
                const RECT rcPlace = pRecord->m_rcPanorama;
                ImageAndMask stored;
                if (!LoadStored(ctx->m_scratch, pRecord->m_nSlotImage, pRecord->m_nSlotMask, stored)) {
                    nResult = STITCH_E_BADINPUT;
                    break;
                }
                CSeamFinder onCanvas(ctx, canvas.pImage, canvas.pMask, stored.pImage, stored.pMask);
                nResult = SeamToPrevious(c, r, &rcPlace, &m_rcCanvas, &onCanvas, &onCanvas, nFrom, nTo);
                if (nResult != STITCH_OK) {
                    break;
                }
                RECT rcPaste = rcPlace;
                // In a ring the part past the perimeter is left off the canvas; the last photo
                // that reaches past it is kept for SeamWrapFromStore.
                if (nLayout == STITCH_360 && rcPlace.right > m_lPerimeter) {
                    rcPaste.right = m_lPerimeter;
                    pPassing = pRecord;
                }
                PasteThroughMask(&rcPaste, &rcPlace, &m_rcCanvas, stored.pImage, stored.pMask, canvas.pImage,
                                 canvas.pMask);
            }
        }
        if (nResult == STITCH_OK && pPassing != nullptr) {
            // The wrap seam takes the last percent.
            nResult = SeamWrapFromStore(pPassing, canvas.pImage, canvas.pMask, 99, 100);
        }
    } catch (const std::bad_alloc &) {
        nResult = STITCH_E_MEMORY;
    }
    if (nResult != STITCH_OK) {
        if (nResult == STITCH_CANCELLED) {
            ReleaseSeamResults();
        }
        return nResult;
    }
    HandOverCanvas(canvas.pImage, canvas.pMask);
    canvas.bLocked = false;
    ReportProgress(100, &bCancel);
    return STITCH_OK;
}
