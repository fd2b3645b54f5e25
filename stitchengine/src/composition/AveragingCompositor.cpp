// CAveragingCompositor: the strip compositor's pass without seams, trimming
// or backup, every photo averaged over what is already there.

#include "composition/AveragingCompositor.h"

#include "composition/ComposeParts.h"
#include "composition/CompositionState.h"
#include "composition/PhotoWarp.h"
#include "composition/StripCompositor.h"
#include "image/ColorCorrection.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"

#include <new>
#include <vector>

#define STITCH_UNIT "StitchBlend"

namespace {

using composeparts::ImageAndMask;

// The slots a pass holds back from the records until it has succeeded.
struct HeldSlots {
    // The context whose scratch files the destructor removes.
    CStitchContext *pContext;
    // Two entries per grid cell: the image slot at 2k and the mask slot at 2k + 1. The value -1
    // means nothing is held there.
    std::vector<int32_t> heldSlots;
    explicit HeldSlots(CStitchContext *ctx) : pContext(ctx) {}
    // Removes every slot still held. After a failed or thrown pass, this drops all the slots the
    // pass made. Compose sets each entry to -1 once its record owns it, so those slots survive.
    ~HeldSlots()
    {
        for (int32_t nSlot : heldSlots) {
            if (nSlot >= 0) {
                pContext->RemoveScratchFile(nSlot);
            }
        }
    }
    // Copying is deleted so that no scratch file can be removed twice by two holders.
    HeldSlots(const HeldSlots &) = delete;
    HeldSlots &operator=(const HeldSlots &) = delete;
};

} // namespace

void CAveragingCompositor::PasteAveraging(const RECT *pRegion, const RECT *pSrcPlace, const RECT *pDstPlace,
                                          CImage *pSrc, CMask *pSrcMask, CImage *pDst, CMask *pDstMask)
{
    composeparts::PasteMasked(pRegion, pSrcPlace, pDstPlace, pSrc, pSrcMask, pDst, pDstMask,
                              [pDstMask](const BYTE *s, BYTE *t, uint32_t yd, uint32_t xd) {
                                  // A set destination bit means a pixel is already there, so each
                                  // channel is averaged (200 and 101 give 150). Otherwise the
                                  // source is copied and the bit set, so a later photo averages
                                  // with it. Repeated halving weights photos unevenly: a, b, c
                                  // over one pixel end as a/4 + b/4 + c/2.
                                  if (pDstMask->GetBit(yd, xd) != 0) {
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

int CAveragingCompositor::Compose()
{
    CStitchContext *ctx = m_state.m_pContext;
    const CImageGrid &grid = ctx->m_grid;
    const int nLayout = grid.m_nLayout;
    const int n = m_state.CellCount();
    // Needs a blend record for every cell; the tile layout is refused.
    if (m_state.m_pBlendRecords == nullptr || n <= 0 || m_state.m_nBlendRecords < n || nLayout == STITCH_TILE) {
        return STITCH_E_BADINPUT;
    }
    // Must run before the loop, since the 360 branch compares each photo's right edge with
    // m_lPerimeter.
    m_state.SetPerimeter();
    HeldSlots held(ctx);
    // Filled with -1 so the destructor skips cells that never stored anything.
    held.heldSlots.assign(size_t(2 * n), -1);
    ImageAndMask canvas;
    ImageAndMask wrap;
    RECT rcWrap = {-1, -1, -1, -1};
    COverlapMatch match;
    CImage holder;
    int nResult = STITCH_OK;
    try {
        // k counts every cell, empty ones included, so it indexes blend records and heldSlots by
        // grid position. It also sets the progress share: with n = 4 and k = 1, this photo reports
        // 25 to 50.
        int k = 0;
        for (int r = 0; r < grid.m_nRows && nResult == STITCH_OK; ++r) {
            for (int c = 0; c < grid.m_nCols && nResult == STITCH_OK; ++c, ++k) {
                CStitchImage *pRecord = grid.GetAt(c, r);
                if (pRecord == nullptr) {
                    continue;
                }
                const RECT rcPlace = m_state.m_pBlendRecords[k].m_rcBounds;
                const int nFrom = 100 * k / n;
                const int nTo = 100 * (k + 1) / n;
                const STITCH_HANDLE hLevel = pRecord->GetLevel(int(m_state.m_nLevel));
                if (hLevel == nullptr) {
                    nResult = STITCH_E_BADINPUT;
                    break;
                }
                // On a failed attach or lock, both the holder and the level are released before
                // leaving.
                if (holder.Attach(hLevel) != STITCH_OK || holder.Lock() != STITCH_OK) {
                    holder.Release();
                    pRecord->ReleaseLevel(int(m_state.m_nLevel));
                    nResult = STITCH_E_INVALIDARG;
                    break;
                }
                ImageAndMask warped;
                // A vertical layout warps the photo as a column; every other layout warps it as a
                // row.
                nResult = nLayout == STITCH_VERTICAL
                              ? CPhotoWarp(m_state).WarpColumn(&holder, pRecord, k, &warped.pImage, &warped.pMask,
                                                               &warped.bLocked, nFrom, nTo)
                              : CPhotoWarp(m_state).WarpRow(&holder, pRecord, k, &warped.pImage, &warped.pMask,
                                                            &warped.bLocked, nFrom, nTo);
                // The level is released as soon as the warp is made; only the warped copy is used
                // below.
                holder.Unlock();
                holder.Release();
                pRecord->ReleaseLevel(int(m_state.m_nLevel));
                if (nResult != STITCH_OK) {
                    break;
                }
                match.m_pNewImage = warped.pImage;
                match.m_pNewMask = warped.pMask;
                match.m_pCanvasImage = canvas.pImage;
                match.m_pCanvasMask = canvas.pMask;
                // The first photo has no canvas to match against, so colour matching starts with
                // the second.
                if (canvas.pImage != nullptr) {
                    nResult = CStripCompositor(m_state).MatchColourToPrevious(c, r, &rcPlace, &match);
                    if (nResult != STITCH_OK) {
                        break;
                    }
                }
                // Stored in heldSlots of its own, handed to the record only
                // when the whole pass has succeeded.
                const int nSlotImage = ctx->m_scratch.NewSlot();
                // Recorded in held before saving, so the slot is removed even if the save throws.
                held.heldSlots[size_t(2 * k)] = nSlotImage;
                composeparts::SaveLockedImage(ctx->m_scratch, nSlotImage, *warped.pImage);
                const int nSlotMask = ctx->m_scratch.NewSlot();
                held.heldSlots[size_t(2 * k + 1)] = nSlotMask;
                ctx->m_scratch.SaveMask(nSlotMask, *warped.pMask);

                // The first photo creates the canvas and is pasted through its mask without
                // averaging.
                if (canvas.pImage == nullptr) {
                    nResult = composeparts::CreateCanvas(m_state, &canvas.pImage, &canvas.pMask, &m_state.m_rcCanvas,
                                                         &canvas.bLocked);
                    if (nResult != STITCH_OK) {
                        break;
                    }
                    composeparts::PasteThroughMask(&rcPlace, &rcPlace, &m_state.m_rcCanvas, warped.pImage, warped.pMask,
                                                   canvas.pImage, canvas.pMask);
                } else if (nLayout == STITCH_360 && rcPlace.right > m_state.m_lPerimeter) {
                    if (wrap.pImage == nullptr) {
                        nResult = CStripCompositor(m_state).CreateWrapCanvas(&wrap.pImage, &wrap.pMask, &rcWrap,
                                                                             &wrap.bLocked);
                        if (nResult != STITCH_OK) {
                            break;
                        }
                    }
                    PasteAveraging(&rcPlace, &rcPlace, &rcWrap, warped.pImage, warped.pMask, wrap.pImage, wrap.pMask);
                } else {
                    PasteAveraging(&rcPlace, &rcPlace, &m_state.m_rcCanvas, warped.pImage, warped.pMask, canvas.pImage,
                                   canvas.pMask);
                }
            }
        }
        // No photo placed means no canvas, which counts as bad input.
        if (nResult == STITCH_OK && canvas.pImage == nullptr) {
            nResult = STITCH_E_BADINPUT;
        }
        if (nResult == STITCH_OK && wrap.pImage != nullptr) {
            // The wrap canvas at its place, and past the perimeter again from
            // column 0.
            PasteAveraging(&rcWrap, &rcWrap, &m_state.m_rcCanvas, wrap.pImage, wrap.pMask, canvas.pImage, canvas.pMask);
            RECT rcMoved = rcWrap;
            // With a perimeter of 1000, a wrap area at 950 .. 1100 is pasted again at -50 .. 100.
            // Its part past 1000 thus lands from column 0.
            OffsetRect(&rcMoved, -m_state.m_lPerimeter, 0);
            PasteAveraging(&rcMoved, &rcMoved, &m_state.m_rcCanvas, wrap.pImage, wrap.pMask, canvas.pImage,
                           canvas.pMask);
        }
    } catch (...) {
        // Any exception, such as a failed allocation, is reported as a memory failure; held then
        // removes the new slots.
        nResult = STITCH_E_MEMORY;
    }
    // The holder can still be attached when an exception left the loop between Attach and Release.
    if (!holder.IsNull()) {
        holder.Release();
    }
    // On failure the records keep their old slots and the canvas is not handed over.
    if (nResult != STITCH_OK) {
        return nResult;
    }

    // Unlocked before Detach. Any earlier second result is freed first so its handle is not lost.
    canvas.pImage->Unlock();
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
            // The record's old scratch files go, and the new slots take their place. Setting the
            // held entries to -1 keeps the destructor from removing them.
            ctx->RemoveRecordScratch(*pRecord);
            pRecord->m_slots[ComposeSlot::Image] = held.heldSlots[size_t(2 * k)];
            pRecord->m_slots[ComposeSlot::Mask] = held.heldSlots[size_t(2 * k + 1)];
            // The record's panorama place becomes the bounds it was pasted at.
            pRecord->m_place.rcPanorama = m_state.m_pBlendRecords[k].m_rcBounds;
            held.heldSlots[size_t(2 * k)] = -1;
            held.heldSlots[size_t(2 * k + 1)] = -1;
        }
    }
    char bCancel = 0;
    // The last report is 100, reached only after every record has taken its new slots.
    ReportProgress(100, &bCancel);
    return STITCH_OK;
}
