#pragma once
// Small owners shared by the strip and grid compositors: a stage timer for
// the optional timing record, an owned image with its mask, and the photo
// level held for one warp.

#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"

#include <chrono>

namespace composeparts {

// Adds the wall time of its lifetime to a timing field (when there is one).
class StageTimer {
public:
    explicit StageTimer(double *pField) : m_pField(pField), m_start(std::chrono::steady_clock::now()) {}
    ~StageTimer()
    {
        if (m_pField) {
            *m_pField += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        }
    }

private:
    double *m_pField;
    std::chrono::steady_clock::time_point m_start;
};

// An owned image and mask with the image's lock state; unlocks and frees on
// destruction.
struct ImageAndMask {
    CImage *pImage = nullptr;
    CMask *pMask = nullptr;
    bool bLocked = false;

    ImageAndMask() = default;
    ~ImageAndMask() { Free(); }
    ImageAndMask(const ImageAndMask &) = delete;
    ImageAndMask &operator=(const ImageAndMask &) = delete;

    void Free()
    {
        if (pImage && bLocked) {
            pImage->Unlock();
        }
        delete pImage;
        delete pMask;
        pImage = nullptr;
        pMask = nullptr;
        bLocked = false;
    }
    // Takes over another pair (freeing its own first).
    void Take(ImageAndMask &other)
    {
        Free();
        pImage = other.pImage;
        pMask = other.pMask;
        bLocked = other.bLocked;
        other.pImage = nullptr;
        other.pMask = nullptr;
        other.bLocked = false;
    }
};

// Holds the record's level locked in `holder` for warp() and lets it go
// again: -3 when the level cannot be had, -2 when it cannot be held, else
// what the warp returns.
template <typename Warp>
int WarpHeldLevel(CStitchImage &record, int nLevel, CImage &holder, Warp warp)
{
    STITCH_HANDLE hLevel = record.GetLevel(nLevel);
    if (hLevel == nullptr) {
        return STITCH_E_BADINPUT;
    }
    if (holder.Attach(hLevel) != STITCH_OK || holder.Lock() != STITCH_OK) {
        if (!holder.IsNull()) {
            holder.Detach();
        }
        record.ReleaseLevel(nLevel);
        return STITCH_E_INVALIDARG;
    }
    const int nWarp = warp();
    holder.Unlock();
    holder.Detach();
    record.ReleaseLevel(nLevel);
    return nWarp;
}

// What a paste touches: the region clipped to both places (canvas pixels).
// False when an argument or image is missing, nothing is left or a mask
// reaches past its image.
bool PasteBounds(const RECT *pRegion, const RECT *pSrcPlace, const RECT *pDstPlace, const CImage *pSrc,
                 const CMask *pSrcMask, const CImage *pDst, const CMask *pDstMask, RECT &rcBoth);

// Visits every pixel of the region, clipped as PasteBounds clips it, whose
// source mask bit is set: paste(source pixel, target pixel, yd, xd), the
// last two in the destination's rows and columns.
template <typename Paste>
void PasteMasked(const RECT *pRegion, const RECT *pSrcPlace, const RECT *pDstPlace, CImage *pSrc, CMask *pSrcMask,
                 CImage *pDst, CMask *pDstMask, Paste paste)
{
    RECT rcBoth;
    if (!PasteBounds(pRegion, pSrcPlace, pDstPlace, pSrc, pSrcMask, pDst, pDstMask, rcBoth)) {
        return;
    }
    for (int y = rcBoth.top; y < rcBoth.bottom; ++y) {
        const uint32_t ys = uint32_t(y - pSrcPlace->top);
        const uint32_t yd = uint32_t(y - pDstPlace->top);
        const BYTE *pSrcRow = pSrc->Row(int(ys));
        BYTE *pDstRow = pDst->Row(int(yd));
        const BYTE *pSrcBits = pSrcMask->Row(ys);
        for (int x = rcBoth.left; x < rcBoth.right; ++x) {
            const uint32_t xs = uint32_t(x - pSrcPlace->left);
            if (((pSrcBits[xs >> 3] >> (xs & 7)) & 1) == 0) {
                continue;
            }
            const uint32_t xd = uint32_t(x - pDstPlace->left);
            paste(pSrcRow + 3 * xs, pDstRow + 3 * xd, yd, xd);
        }
    }
}

} // namespace composeparts
