// The seam preview of one overlap: the seam routed again through a dragged
// point, and the neighbour's side of the overlap pasted into the result.

#include "composition/SeamPreview.h"

#include "composition/SeamFinder.h"
#include "image/Image.h"
#include "image/Mask.h"

#include <algorithm>

namespace {

// Copies every pixel of `source` whose mask bit is set inside `overlap`
// (panorama pixels; the source's pixel (0, 0) lies at the top left of
// `place`) into the result at the position relative to `canvas`. Only what
// lies inside the source and the result is touched.
void PasteOverlap(CImage &target, const RECT &canvas, CImage &source, const CMask &mask, const RECT &overlap,
                  const RECT &place)
{
    const int nSrcW = std::min(source.Width(), int(mask.Width()));
    const int nSrcH = std::min(source.Height(), int(mask.Height()));
    for (int y = overlap.top; y < overlap.bottom; ++y) {
        const int ys = y - place.top;
        const int yd = y - canvas.top;
        if (ys < 0 || ys >= nSrcH || yd < 0 || yd >= target.Height()) {
            continue;
        }
        const BYTE *pSrc = source.Row(ys);
        BYTE *pDst = target.Row(yd);
        const BYTE *pBits = mask.Row(uint32_t(ys));
        for (int x = overlap.left; x < overlap.right; ++x) {
            const int xs = x - place.left;
            const int xd = x - canvas.left;
            if (xs < 0 || xs >= nSrcW || xd < 0 || xd >= target.Width()) {
                continue;
            }
            if (((pBits[xs >> 3] >> (xs & 7)) & 1) == 0) {
                continue;
            }
            pDst[3 * xd] = pSrc[3 * xs];
            pDst[3 * xd + 1] = pSrc[3 * xs + 1];
            pDst[3 * xd + 2] = pSrc[3 * xs + 2];
        }
    }
}

} // namespace

int PreviewSeamEdit(CStitchContext *ctx, int64_t cell, PairSide side, const CStitchImage *pA, const CStitchImage *pB,
                    const BlendPointEdit *edit, bool probeOnly, bool *changed, uint16_t **seamPath,
                    STITCH_HANDLE *result)
{
    const int nCol = CellCol(cell);
    CImageGrid &grid = ctx->m_grid;
    const bool bGrid = grid.m_nLayout == STITCH_TILE && side == PairSide::Below;
    const bool bClosing = grid.m_nLayout == STITCH_360 && side == PairSide::Right && nCol + 1 >= grid.m_nCols;
    int nSlotImageA = pA->m_slots[ComposeSlot::Image], nSlotMaskA = pA->m_slots[ComposeSlot::Mask];
    int nSlotImageB = pB->m_slots[ComposeSlot::Image], nSlotMaskB = pB->m_slots[ComposeSlot::Mask];
    RECT rcA = pA->m_place.rcPanorama;
    RECT rcB = pB->m_place.rcPanorama;
    if (bGrid) {
        nSlotImageA = pA->m_slots[ComposeSlot::StripImageA];
        nSlotMaskA = pA->m_slots[ComposeSlot::StripMaskA];
        nSlotImageB = pA->m_slots[ComposeSlot::StripImageB];
        nSlotMaskB = pA->m_slots[ComposeSlot::StripMaskB];
        rcA = pA->m_slots.rcStrip;
        rcB = pB->m_slots.rcStrip;
    } else if (bClosing) {
        nSlotImageA = pA->m_slots[ComposeSlot::WrapImage];
        nSlotMaskA = pA->m_slots[ComposeSlot::WrapMask];
        rcA = pA->m_slots.rcWrap;
    }
    RECT overlap;
    if (!IntersectRect(&overlap, &rcA, &rcB)) {
        overlap = RECT{0, 0, 0, 0};
    }
    const int nW = overlap.right - overlap.left;
    const int nH = overlap.bottom - overlap.top;
    RECT localA{0, 0, nW, nH};
    RECT localB{0, 0, nW, nH};
    if (!bGrid) {
        localA =
            RECT{overlap.left - rcA.left, overlap.top - rcA.top, overlap.right - rcA.left, overlap.bottom - rcA.top};
        localB =
            RECT{overlap.left - rcB.left, overlap.top - rcB.top, overlap.right - rcB.left, overlap.bottom - rcB.top};
    }

    // The images and masks free themselves on every way out.
    CImage imageA, imageB;
    CMask maskA, maskB;
    CScratchStore &store = ctx->m_scratch;
    if (!store.LoadImage(nSlotImageA, imageA) || !store.LoadMask(nSlotMaskA, maskA) ||
        !store.LoadImage(nSlotImageB, imageB) || !store.LoadMask(nSlotMaskB, maskB)) {
        return STITCH_E_INVALIDARG;
    }
    const POINT &drag = edit->ptDragged;
    if (drag.x == 0 || drag.y == 0 || drag.x == nW - 1 || drag.y == nH - 1) {
        *changed = false;
        return STITCH_OK;
    }
    if (imageA.Lock() != 0 || imageB.Lock() != 0) {
        return STITCH_E_MEMORY;
    }
    int nResult;
    {
        // The seam between a photo and the one to its right runs from top
        // to bottom: it parts left from right.
        CSeamFinder finder(ctx, &imageA, &maskA, &imageB, &maskB);
        nResult = finder.EditSeam(cell, side, &localA, &localB, edit, probeOnly, changed, seamPath);
    }
    imageA.Unlock();
    if (nResult != STITCH_OK || !*changed || probeOnly) {
        imageB.Unlock();
        return nResult;
    }
    if (ctx->m_hResult == nullptr && !ctx->PrepareResultImage()) {
        imageB.Unlock();
        return STITCH_E_BADINPUT;
    }
    CImage target;
    if (target.Attach(ctx->m_hResult) != 0 || target.Lock() != 0) {
        imageB.Unlock();
        return STITCH_E_INVALIDARG;
    }
    PasteOverlap(target, ctx->m_rcCanvas, imageB, maskB, overlap, bGrid ? overlap : rcB);
    target.Unlock();
    ctx->m_hResult = target.Detach();
    imageB.Unlock();
    if (result) {
        *result = ctx->m_hResult;
    }
    return STITCH_OK;
}
