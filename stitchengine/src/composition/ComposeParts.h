#pragma once
// Small parts shared by the compositors and variants: a stage timer for the
// optional timing record, an owned image with its mask, the photo level
// held for one warp, the canvas they compose on, the paste through a mask
// and the run that ends by handing its canvas over as the result.

#include "composition/CompositionState.h"
#include "composition/ResultCrop.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"

#include <chrono>
#include <memory>
#include <new>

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
// again: STITCH_E_BADINPUT when the level cannot be had, STITCH_E_INVALIDARG
// when it cannot be held, else what the warp returns.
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

// One row of a paste: the row in the destination, both images' pixel
// rows, the source mask row, and the source columns [xs0, xs1) the clipped
// region covers, the first landing on destination column xd0.
struct PasteRow {
    uint32_t yd;
    const BYTE *pSrcRow;
    BYTE *pDstRow;
    const BYTE *pSrcBits;
    uint32_t xs0;
    uint32_t xs1;
    uint32_t xd0;
};

// Calls row(PasteRow) for every row of the region clipped as PasteBounds
// clips it; nothing when PasteBounds finds nothing to touch.
template <typename Row>
void ForEachPasteRow(const RECT *pRegion, const RECT *pSrcPlace, const RECT *pDstPlace, CImage *pSrc, CMask *pSrcMask,
                     CImage *pDst, CMask *pDstMask, Row row)
{
    RECT rcBoth;
    if (!PasteBounds(pRegion, pSrcPlace, pDstPlace, pSrc, pSrcMask, pDst, pDstMask, rcBoth)) {
        return;
    }
    const uint32_t xs0 = uint32_t(rcBoth.left - pSrcPlace->left);
    const uint32_t xs1 = uint32_t(rcBoth.right - pSrcPlace->left);
    const uint32_t xd0 = uint32_t(rcBoth.left - pDstPlace->left);
    for (int y = rcBoth.top; y < rcBoth.bottom; ++y) {
        const uint32_t ys = uint32_t(y - pSrcPlace->top);
        const uint32_t yd = uint32_t(y - pDstPlace->top);
        row(PasteRow{yd, pSrc->Row(int(ys)), pDst->Row(int(yd)), pSrcMask->Row(ys), xs0, xs1, xd0});
    }
}

// Visits every pixel of the region, clipped as PasteBounds clips it, whose
// source mask bit is set: paste(source pixel, target pixel, yd, xd), the
// last two in the destination's rows and columns.
template <typename Paste>
void PasteMasked(const RECT *pRegion, const RECT *pSrcPlace, const RECT *pDstPlace, CImage *pSrc, CMask *pSrcMask,
                 CImage *pDst, CMask *pDstMask, Paste paste)
{
    ForEachPasteRow(pRegion, pSrcPlace, pDstPlace, pSrc, pSrcMask, pDst, pDstMask, [&](const PasteRow &row) {
        for (uint32_t xs = row.xs0; xs < row.xs1; ++xs) {
            if (((row.pSrcBits[xs >> 3] >> (xs & 7)) & 1) == 0) {
                continue;
            }
            const uint32_t xd = row.xd0 + (xs - row.xs0);
            paste(row.pSrcRow + 3 * xs, row.pDstRow + 3 * xd, row.yd, xd);
        }
    });
}

// A background-filled, locked 24-bit image and a clear mask of the place's
// size. STITCH_OK, STITCH_E_INVALIDARG (no image) or STITCH_E_MEMORY (no
// memory for the image or the mask).
int CreateCanvas(const CCompositionState &state, CImage **ppImage, CMask **ppMask, const RECT *pPlace, bool *pbLocked);

// Saves a locked image to a scratch slot without nesting locks: a host whose
// unlock does not keep the address would otherwise leave the image unlocked.
bool SaveLockedImage(CScratchStore &store, int nSlot, CImage &image);

// Copies every source pixel of the region whose mask bit is set into the
// destination and sets its bit there. The region is clipped to both
// places.
void PasteThroughMask(const RECT *pRegion, const RECT *pSrcPlace, const RECT *pDstPlace, CImage *pSrc, CMask *pSrcMask,
                      CImage *pDst, CMask *pDstMask);

// One compositor run on a Run of working state (new, released on every
// exit) whose canvas is an ImageAndMask: compose(run), and when that
// succeeds the canvas is cropped and handed to the context as the result.
// STITCH_E_MEMORY when there is no memory for the Run.
template <typename Run, typename Body>
int ComposeAndHandOver(CCompositionState &state, Body compose)
{
    std::unique_ptr<Run> run(new (std::nothrow) Run());
    if (!run) {
        return STITCH_E_MEMORY;
    }
    const int nResult = compose(*run);
    if (nResult == STITCH_OK) {
        CResultCrop(state).HandOverCanvas(run->canvas.pImage, run->canvas.pMask);
        run->canvas.bLocked = false;
    }
    return nResult;
}

} // namespace composeparts

// Sets the border pixels of a RECT in a locked 24-bit image to green (blue
// 0, green 255, red 0): rows top and bottom - 1, columns left and right - 1.
// Pixels outside the image are left out.
void DrawRectOutline(CImage *pImage, const RECT *pRect);
