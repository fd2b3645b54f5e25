// The parts the compositors and variants share: the canvas, the paste
// through a mask and the rectangle outline.

#include "composition/ComposeParts.h"

#include <new>

#define STITCH_UNIT "StitchBlend"

int composeparts::CreateCanvas(const CCompositionState &state, CImage **ppImage, CMask **ppMask, const RECT *pPlace,
                               bool *pbLocked)
{
    *ppImage = nullptr;
    *ppMask = nullptr;
    *pbLocked = false;
    const int64_t nWidth = int64_t(pPlace->right) - pPlace->left;
    const int64_t nHeight = int64_t(pPlace->bottom) - pPlace->top;
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 2147483647 || nHeight > 2147483647) {
        return STITCH_E_INVALIDARG;
    }
    CImage *pImage = new (std::nothrow) CImage();
    if (pImage == nullptr) {
        return STITCH_E_MEMORY;
    }
    if (pImage->CreateFilled(int(nWidth), int(nHeight), state.m_pContext->m_crBackground) != STITCH_OK ||
        pImage->IsNull()) {
        delete pImage;
        return STITCH_E_INVALIDARG;
    }
    CMask *pMask = nullptr;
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
    if (!IntersectRect(&rc, pRegion, &rcSrc) || !IntersectRect(&rcBoth, &rc, &rcDst)) {
        return false;
    }
    return rcBoth.right - pSrcPlace->left <= pSrc->Width() && rcBoth.bottom - pSrcPlace->top <= pSrc->Height() &&
           rcBoth.right - pDstPlace->left <= pDst->Width() && rcBoth.bottom - pDstPlace->top <= pDst->Height();
}

void composeparts::PasteThroughMask(const RECT *pRegion, const RECT *pSrcPlace, const RECT *pDstPlace, CImage *pSrc,
                                    CMask *pSrcMask, CImage *pDst, CMask *pDstMask)
{
    composeparts::PasteMasked(pRegion, pSrcPlace, pDstPlace, pSrc, pSrcMask, pDst, pDstMask,
                              [pDstMask](const BYTE *s, BYTE *t, uint32_t yd, uint32_t xd) {
                                  t[0] = s[0];
                                  t[1] = s[1];
                                  t[2] = s[2];
                                  pDstMask->SetBit(yd, xd, true);
                              });
}

void DrawRectOutline(CImage *pImage, const RECT *pRect)
{
    if (pImage == nullptr || pRect == nullptr || pImage->Bits() == nullptr || pImage->BitCount() != 24) {
        return;
    }
    const int nWidth = pImage->Width();
    const int nHeight = pImage->Height();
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
