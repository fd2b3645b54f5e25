// The parts the compositors and variants share: the canvas, the paste
// through a mask and the rectangle outline.

#include "composition/ComposeParts.h"

#include <algorithm>
#include <cstring>
#include <new>

#define STITCH_UNIT "StitchBlend"

// Clears all three outputs first, so a caller sees null pointers and an unlocked state on every
// failure; they are set together only after the image is created, the mask allocated and the image
// locked.
int composeparts::CreateCanvas(const CCompositionState &state, CImage **ppImage, CMask **ppMask, const RECT *pPlace,
                               bool *pbLocked)
{
    *ppImage = nullptr;
    *ppMask = nullptr;
    *pbLocked = false;
    // Width and height are taken in 64 bits so that a place such as left -2000000000, right
    // 2000000000 gives 4000000000 and is rejected, instead of wrapping to a negative int.
    const int64_t nWidth = int64_t(pPlace->right) - pPlace->left;
    const int64_t nHeight = int64_t(pPlace->bottom) - pPlace->top;
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 2147483647 || nHeight > 2147483647) {
        return STITCH_E_INVALIDARG;
    }
    CImage *pImage = new (std::nothrow) CImage();
    if (pImage == nullptr) {
        return STITCH_E_MEMORY;
    }
    // A failed fill, or an image still null after it, counts as a bad argument, not as a memory
    // failure.
    if (pImage->CreateFilled(int(nWidth), int(nHeight), state.m_pContext->m_crBackground) != STITCH_OK ||
        pImage->IsNull()) {
        delete pImage;
        return STITCH_E_INVALIDARG;
    }
    CMask *pMask = nullptr;
    // CMask is built with a throwing new, so its bad_alloc is caught here and the already created
    // image is freed.
    try {
        pMask = new CMask(int32_t(nWidth), int32_t(nHeight));
    } catch (const std::bad_alloc &) {
        delete pImage;
        return STITCH_E_MEMORY;
    }
    if (pImage->Lock() != STITCH_OK) {
        delete pImage;
        delete pMask;
        return STITCH_E_INVALIDARG;
    }
    *ppImage = pImage;
    *ppMask = pMask;
    *pbLocked = true;
    return STITCH_OK;
}

bool composeparts::SaveLockedImage(CScratchStore &store, int nSlot, CImage &image)
{
    image.Unlock();
    // Unlocks before saving and locks again afterwards, so the save never runs on a locked image
    // and the caller gets the image back locked.
    const bool bSaved = store.SaveImage(nSlot, image);
    image.Lock();
    return bSaved;
}

bool composeparts::PasteBounds(const RECT *pRegion, const RECT *pSrcPlace, const RECT *pDstPlace, const CImage *pSrc,
                               const CMask *pSrcMask, const CImage *pDst, const CMask *pDstMask, RECT &rcBoth)
{
    if (!pRegion || !pSrcPlace || !pDstPlace || !pSrc || !pSrcMask || !pDst || !pDstMask || !pSrc->Bits() ||
        !pDst->Bits()) {
        return false;
    }
    // Only what lies inside both images is touched.
    const RECT rcSrc = {pSrcPlace->left, pSrcPlace->top, pSrcPlace->left + int32_t(pSrcMask->Width()),
                        pSrcPlace->top + int32_t(pSrcMask->Height())};
    const RECT rcDst = {pDstPlace->left, pDstPlace->top, pDstPlace->left + int32_t(pDstMask->Width()),
                        pDstPlace->top + int32_t(pDstMask->Height())};
    RECT rc;
    // Clips the region first to the source extent, then to the destination extent; both extents
    // come from the mask sizes, not the image sizes.
    if (!IntersectRect(&rc, pRegion, &rcSrc) || !IntersectRect(&rcBoth, &rc, &rcDst)) {
        return false;
    }
    // Because the extents come from the masks, this rejects a paste whose clipped part would reach
    // past either image's pixels.
    return rcBoth.right - pSrcPlace->left <= pSrc->Width() && rcBoth.bottom - pSrcPlace->top <= pSrc->Height() &&
           rcBoth.right - pDstPlace->left <= pDst->Width() && rcBoth.bottom - pDstPlace->top <= pDst->Height();
}

namespace {

// Up to eight mask bytes from byte b of a row on, none at or past byte
// nLimit (those read as 0).
inline uint64_t LoadMaskBytes(const BYTE *pRow, uint32_t b, uint32_t nLimit)
{
    uint64_t word = 0;
    // Fast path for eight whole bytes; otherwise the tail loop puts byte k into bits 8k..8k+7 and
    // leaves bytes at or past nLimit as zero.
    if (b + 8 <= nLimit) {
        std::memcpy(&word, pRow + b, 8);
        return word;
    }
    for (uint32_t k = 0; b + k < nLimit; ++k) {
        word |= uint64_t(pRow[b + k]) << (8 * k);
    }
    return word;
}

// The first bit position in [nFrom, nTo) of a mask row whose bit is set
// (bSet) or clear (!bSet); nTo when there is none.
inline uint32_t FindBit(const BYTE *pRow, uint32_t nFrom, uint32_t nTo, bool bSet)
{
    // The count of bytes holding any bit below nTo, e.g. nTo 13 gives 2.
    const uint32_t nLimit = (nTo + 7) >> 3;
    // Inverting turns a search for clear bits into a search for set bits; padding bytes then read
    // as ones, which the min with nTo clamps away.
    const uint64_t flip = bSet ? 0 : ~uint64_t(0);
    uint32_t p = nFrom;
    while (p < nTo) {
        const uint32_t b = p >> 3;
        const uint64_t word = (LoadMaskBytes(pRow, b, nLimit) ^ flip) >> (p & 7);
        if (word != 0) {
            return std::min(nTo, p + uint32_t(__builtin_ctzll(word)));
        }
        // Continues at the first bit of byte b + 8; e.g. p 13 (b 1) has just covered bits 13..71,
        // so the next p is 72.
        p = (b + 8) << 3;
    }
    return nTo;
}

// Sets the bits [nFrom, nFrom + nCount) of a mask row.
inline void SetBits(BYTE *pRow, uint32_t nFrom, uint32_t nCount)
{
    uint32_t p = nFrom;
    const uint32_t nEnd = nFrom + nCount;
    // Sets the bits up to the next byte boundary one at a time, then fills whole bytes with
    // memset, then sets the trailing bits. E.g. from 5, count 20: bits 5..7, bytes 1 and 2, then
    // bit 24. A count of 0 writes nothing.
    for (; p < nEnd && (p & 7) != 0; ++p) {
        pRow[p >> 3] = BYTE(pRow[p >> 3] | (1u << (p & 7)));
    }
    const uint32_t nBytes = (nEnd - p) >> 3;
    std::memset(pRow + (p >> 3), 0xFF, nBytes);
    for (p += nBytes << 3; p < nEnd; ++p) {
        pRow[p >> 3] = BYTE(pRow[p >> 3] | (1u << (p & 7)));
    }
}

} // namespace

void composeparts::PasteThroughMask(const RECT *pRegion, const RECT *pSrcPlace, const RECT *pDstPlace, CImage *pSrc,
                                    CMask *pSrcMask, CImage *pDst, CMask *pDstMask)
{
    // Row by row, run by run: each run of set source bits is one copy and
    // one run of destination bits.
    ForEachPasteRow(pRegion, pSrcPlace, pDstPlace, pSrc, pSrcMask, pDst, pDstMask, [&](const PasteRow &row) {
        BYTE *pDstBits = pDstMask->Row(row.yd);
        uint32_t xs = FindBit(row.pSrcBits, row.xs0, row.xs1, true);
        while (xs < row.xs1) {
            const uint32_t xe = FindBit(row.pSrcBits, xs, row.xs1, false);
            const uint32_t xd = row.xd0 + (xs - row.xs0);
            // Copies three bytes per pixel for the whole run; memmove stays correct even if the
            // two rows overlap.
            std::memmove(row.pDstRow + size_t(3) * xd, row.pSrcRow + size_t(3) * xs, size_t(3) * (xe - xs));
            SetBits(pDstBits, xd, xe - xs);
            xs = FindBit(row.pSrcBits, xe, row.xs1, true);
        }
    });
}

void DrawRectOutline(CImage *pImage, const RECT *pRect)
{
    if (pImage == nullptr || pRect == nullptr || pImage->Bits() == nullptr || pImage->BitCount() != 24) {
        return;
    }
    const int nWidth = pImage->Width();
    const int nHeight = pImage->Height();
    // Each pixel is clipped to the image on its own, so a rect partly outside still draws its
    // visible border.
    auto set = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= nWidth || y >= nHeight) {
            return;
        }
        BYTE *p = pImage->Row(y) + 3 * x;
        p[0] = 0;
        p[1] = 255;
        p[2] = 0;
    };
    for (int x = pRect->left; x < pRect->right; ++x) {
        set(x, pRect->top);
        set(x, pRect->bottom - 1);
    }
    for (int y = pRect->top; y < pRect->bottom; ++y) {
        set(pRect->left, y);
        set(pRect->right - 1, y);
    }
}
