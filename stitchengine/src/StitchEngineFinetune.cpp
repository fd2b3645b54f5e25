// The fine-tune operations on one overlap of a stitched panorama: reading
// and setting its control points (a re-fit and recomposition), snapping one
// control point, and re-routing its seam through a dragged point. No
// exception leaves an entry point: any exception becomes STITCH_E_MEMORY.

#include "StitchEngine.h"

#include "composition/CompositionDriver.h"
#include "composition/SeamFinder.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"
#include "registration/FocalEstimator.h"
#include "registration/ModelFitter.h"
#include "registration/PairRefine.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace {

// The neighbour of a cell: the photo to its right (wrapping to column 0 only
// in the closed 360-degree row) or the photo below it.
CStitchImage *NeighbourOf(const CImageGrid &grid, int nCol, int nRow, PairSide side)
{
    if (side == PairSide::Below) {
        return grid.GetAt(nCol, nRow + 1);
    }
    int nNext = nCol + 1;
    if (grid.m_nLayout == STITCH_360 && grid.m_nCols > 0) {
        nNext %= grid.m_nCols;
    }
    return grid.GetAt(nNext, nRow);
}

// The cell's record and its neighbour's, or -3.
int PairRecords(CStitchContext *ctx, StitchCell cell, PairSide side, CStitchImage **ppA, CStitchImage **ppB)
{
    const int nCol = CellCol(cell);
    const int nRow = CellRow(cell);
    *ppA = ctx->m_grid.GetAt(nCol, nRow);
    *ppB = *ppA ? NeighbourOf(ctx->m_grid, nCol, nRow, side) : nullptr;
    return *ppA && *ppB ? STITCH_OK : STITCH_E_BADINPUT;
}

int PairCount(const PairPointSet &set)
{
    return std::min(std::max(set.nCount, 0), kMaxPairPoints);
}

// The point set of a stitched pair that holds at least three pairs, and
// both records; null when there is none.
const PairPointSet *StitchedPairs(CStitchContext *ctx, StitchCell cell, PairSide side, CStitchImage **ppA,
                                  CStitchImage **ppB)
{
    if (PairRecords(ctx, cell, side, ppA, ppB) != STITCH_OK || ctx->m_nFinestLevel < 0) {
        return nullptr;
    }
    const PairPointSet &set = (*ppA)->Side(side).points;
    return PairCount(set) < 3 ? nullptr : &set;
}

bool IsPick(int i, const int *pPicks, int n)
{
    return std::find(pPicks, pPicks + n, i) != pPicks + n;
}

// Three well-spread pairs of an estimated set (at least three pairs): the
// extremes of the points in this photo among the pairs clear of the
// overlap's border, made distinct and non-collinear.
void PickThree(const PairPointSet &set, PairSide side, int nWidthA, int nWidthB, int s, int picks[3])
{
    const int n = PairCount(set);
    int nMaxX = 0, nMinX = 0xFFFF, nMaxY = 0, nMinY = 0xFFFF;
    int iMaxX = 0, iMinX = 0, iMaxY = 0, iMinY = 0;
    for (int i = 0; i < n; ++i) {
        const POINT &a = set.pairs[i].ptImage;
        const POINT &b = set.pairs[i].ptNeighbour;
        const bool bTakesPart =
            side == PairSide::Right ? (a.y > 31 && b.y > 31) : (a.x < nWidthA / s - 31 && b.x < nWidthB / s - 31);
        if (!bTakesPart) {
            continue;
        }
        if (a.x > nMaxX) {
            nMaxX = a.x;
            iMaxX = i;
        }
        if (a.x < nMinX) {
            nMinX = a.x;
            iMinX = i;
        }
        if (a.y > nMaxY) {
            nMaxY = a.y;
            iMaxY = i;
        }
        if (a.y < nMinY) {
            nMinY = a.y;
            iMinY = i;
        }
    }
    if (side == PairSide::Right) {
        picks[0] = iMaxY;
        picks[1] = iMaxX;
        picks[2] = iMinY;
    } else {
        picks[0] = iMaxX;
        picks[1] = iMaxY;
        picks[2] = iMinX;
    }
    if (picks[0] == picks[1] && picks[1] == picks[2]) {
        const int nSame = picks[0];
        int nFound = 0;
        for (int i = 0; i < n && nFound < 2; ++i) {
            if (i != nSame) {
                picks[nFound == 0 ? 0 : 2] = i;
                ++nFound;
            }
        }
    }
    const auto pt = [&set](int i) { return set.pairs[i].ptImage; };
    const bool bCoincide = picks[0] == picks[1] || picks[1] == picks[2] || picks[0] == picks[2];
    if (bCoincide || IsCollinear(pt(picks[0]), pt(picks[1]), pt(picks[2]))) {
        const int nPlace = picks[0] == picks[2] ? 2 : 1;
        int nChosen = n - 1;
        for (int i = 0; i < n; ++i) {
            if (!IsPick(i, picks, 3) && !IsCollinear(pt(picks[0]), pt(picks[2]), pt(i))) {
                nChosen = i;
                break;
            }
        }
        picks[nPlace] = nChosen;
    }
}

void ScaleOut(ControlPointPair *pOut, int n, int s)
{
    for (int i = 0; i < n; ++i) {
        pOut[i].ptImage.x *= s;
        pOut[i].ptImage.y *= s;
        pOut[i].ptNeighbour.x *= s;
        pOut[i].ptNeighbour.y *= s;
    }
}

int Sad(const POINT &a, const POINT &b)
{
    return std::abs(a.x - b.x) + std::abs(a.y - b.y);
}

// Of a, b, c the extreme (smallest or largest) farther from their mean.
int FartherExtreme(int a, int b, int c)
{
    const int nMin = std::min(a, std::min(b, c));
    const int nMax = std::max(a, std::max(b, c));
    const double dMean = (double(a) + b + c) / 3.0;
    return nMax - dMean >= dMean - nMin ? nMax : nMin;
}

// The first pair nearest to `target` by its point in this photo that is not
// one of `pPicks`; with `bPreferEarlier`, the pair that was nearest before the
// last improvement wins when it lies farther from `reference`.
int NearestPair(const PairPointSet &set, const POINT &target, const int *pPicks, int nPicks, bool bPreferEarlier,
                const POINT &reference)
{
    const int n = PairCount(set);
    int nBest = -1, nEarlier = -1;
    int nBestDistance = 0;
    for (int i = 0; i < n; ++i) {
        if (IsPick(i, pPicks, nPicks)) {
            continue;
        }
        const int d = Sad(set.pairs[i].ptImage, target);
        if (nBest < 0 || d < nBestDistance) {
            nEarlier = nBest;
            nBest = i;
            nBestDistance = d;
        }
    }
    if (bPreferEarlier && nEarlier >= 0 &&
        Sad(set.pairs[nEarlier].ptImage, reference) > Sad(set.pairs[nBest].ptImage, reference)) {
        return nEarlier;
    }
    return nBest;
}

// The point of this photo that the pair transform maps a neighbour point to,
// clamped into the overlap in this photo (finest-level pixels).
POINT MapIntoImage(const CStitchContext &ctx, const CStitchImage &a, const CStitchImage &b, PairSide side,
                   const POINT &q, int nLevel)
{
    const ConstPairSideView pair = a.Side(side);
    const CMatrix3 &t = pair.transform;
    const int s = LevelFactor(nLevel);
    POINT p = q;
    if (ctx.m_nModel == MODEL_AFFINE) {
        p.x = int32_t(t.m[0] * q.x + t.m[1] * q.y + 2 * t.m[2]);
        p.y = int32_t(t.m[3] * q.x + t.m[4] * q.y + 2 * t.m[5]);
    } else {
        const double cxA = (a.m_nWidth - 1) / 2.0 / s;
        const double cyA = (a.m_nHeight - 1) / 2.0 / s;
        const double cxB = (b.m_nWidth - 1) / 2.0 / s;
        const double cyB = (b.m_nHeight - 1) / 2.0 / s;
        if (!t.TransferPoint(ctx.m_dFocal / s, 0, q, cxA, cyA, cxB, cyB, &p)) {
            p = q;
        }
    }
    const RECT &rc = pair.rcOverlap;
    const int nLeft = rc.left / s, nTop = rc.top / s;
    const int nRight = std::max(nLeft, rc.right / s - 1), nBottom = std::max(nTop, rc.bottom / s - 1);
    p.x = std::min(std::max(p.x, nLeft), nRight);
    p.y = std::min(std::max(p.y, nTop), nBottom);
    return p;
}

void HandOutLists(CStitchContext *ctx, STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount,
                  uint16_t ***seamPaths, int32_t *seamCount, RECT *crop)
{
    if (result) {
        *result = ctx->m_hResult;
    }
    if (crop) {
        *crop = ctx->m_rcCrop;
    }
    if (overlapRects) {
        int nRects = 0;
        ctx->BuildOverlapRects(overlapRects, &nRects);
        if (overlapCount) {
            *overlapCount = nRects;
        }
    }
    if (seamPaths) {
        ctx->FreeSeamPathList();
        int nSeams = 0;
        ctx->BuildSeamPaths(seamPaths, &nSeams);
        if (seamCount) {
            *seamCount = nSeams;
        }
    }
}

// Re-fits the pair from `count` user pairs (level 0, converted in place to
// the finest level) and recomposes; on failure the point set, model, focal
// length and transforms are what they were.
int SetPairs(CStitchContext *ctx, ControlPointPair *pairs, int count, StitchCell cell, PairSide side,
             STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount, uint16_t ***seamPaths,
             int32_t *seamCount, RECT *crop)
{
    if (ctx == nullptr || pairs == nullptr || count < 3 || count > kMaxPairPoints) {
        return STITCH_E_INVALIDARG;
    }
    CStitchImage *pA = nullptr;
    CStitchImage *pB = nullptr;
    if (PairRecords(ctx, cell, side, &pA, &pB) != STITCH_OK || ctx->m_nFinestLevel < 0) {
        return STITCH_E_BADINPUT;
    }
    const int nFinest = ctx->m_nFinestLevel;
    for (int i = 0; i < count; ++i) {
        pairs[i].ptImage.x >>= nFinest;
        pairs[i].ptImage.y >>= nFinest;
        pairs[i].ptNeighbour.x >>= nFinest;
        pairs[i].ptNeighbour.y >>= nFinest;
    }
    if (TestUserTriangle(pairs)) {
        return STITCH_E_GEOMETRY;
    }
    ctx->m_bFinetune = 1;
    PairSnapshot snapshot;
    int nResult = ctx->SnapshotPair(cell, side, snapshot);
    if (nResult != STITCH_OK) {
        return nResult;
    }
    PairPointSet &set = pA->Side(side).points;
    set.nCount = count;
    std::copy(pairs, pairs + count, set.pairs);
    if (ctx->m_nModel == MODEL_ROTATION) {
        CFocalEstimator estimator(ctx);
        FocalEstimate estimate;
        nResult = estimator.Estimate(nFinest, &estimate);
        if (nResult != STITCH_OK) {
            ctx->RestorePair(cell, side, true, snapshot);
            return nResult;
        }
        ctx->m_nModel = estimate.nModel;
        ctx->m_dFocal = estimate.dFocal;
    }
    nResult = CModelFitter(ctx).Fit(nFinest, ctx->m_dFocal);
    if (nResult == STITCH_OK) {
        CCompositionDriver composition(ctx, unsigned(nFinest));
        nResult = composition.Compose(true);
    }
    if (nResult != STITCH_OK) {
        ctx->RestorePair(cell, side, false, snapshot);
        return nResult;
    }
    HandOutLists(ctx, result, overlapRects, overlapCount, seamPaths, seamCount, crop);
    return STITCH_OK;
}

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

int Preview(CStitchContext *ctx, StitchCell cell, PairSide side, const BlendPointEdit *edit, bool probeOnly,
            bool *changed, uint16_t **seamPath, STITCH_HANDLE *result)
{
    const int nCol = CellCol(cell);
    CImageGrid &grid = ctx->m_grid;
    CStitchImage *pA = nullptr;
    CStitchImage *pB = nullptr;
    if (PairRecords(ctx, cell, side, &pA, &pB) != STITCH_OK) {
        return STITCH_E_BADINPUT;
    }
    if (edit == nullptr) {
        return STITCH_E_INVALIDARG;
    }
    const bool bGrid = grid.m_nLayout == STITCH_TILE && side == PairSide::Below;
    const bool bClosing = grid.m_nLayout == STITCH_360 && side == PairSide::Right && nCol + 1 >= grid.m_nCols;
    int nSlotImageA = pA->m_nSlotImage, nSlotMaskA = pA->m_nSlotMask;
    int nSlotImageB = pB->m_nSlotImage, nSlotMaskB = pB->m_nSlotMask;
    RECT rcA = pA->m_rcPanorama;
    RECT rcB = pB->m_rcPanorama;
    if (bGrid) {
        nSlotImageA = pA->m_nSlotStripImageA;
        nSlotMaskA = pA->m_nSlotStripMaskA;
        nSlotImageB = pA->m_nSlotStripImageB;
        nSlotMaskB = pA->m_nSlotStripMaskB;
        rcA = pA->m_rcStrip;
        rcB = pB->m_rcStrip;
    } else if (bClosing) {
        nSlotImageA = pA->m_nSlotWrapImage;
        nSlotMaskA = pA->m_nSlotWrapMask;
        rcA = pA->m_rcWrap;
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
        nResult = finder.EditSeam(cell, side == PairSide::Right, &localA, &localB, edit, probeOnly, changed, seamPath);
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

int32_t WithScratchFailure(const CStitchContext *ctx, int32_t nResult)
{
    return ctx ? ctx->WithScratchFailure(nResult) : nResult;
}

} // namespace

int32_t StitchEngine_GetControlPoints(CStitchContext *ctx, StitchCell cell, bool toRight, ControlPointPair out[3])
{
    if (ctx == nullptr || out == nullptr) {
        return STITCH_E_INVALIDARG;
    }
    const PairSide side = SideOf(toRight);
    CStitchImage *pA = nullptr;
    CStitchImage *pB = nullptr;
    const PairPointSet *pSet = StitchedPairs(ctx, cell, side, &pA, &pB);
    if (pSet == nullptr) {
        return STITCH_E_BADINPUT;
    }
    const PairPointSet &set = *pSet;
    const int s = LevelFactor(ctx->m_nFinestLevel);
    if (set.nCount == 3) {
        std::copy(set.pairs, set.pairs + 3, out);
    } else {
        int picks[3];
        PickThree(set, side, pA->m_nWidth, pB->m_nWidth, s, picks);
        for (int i = 0; i < 3; ++i) {
            out[i] = set.pairs[picks[i]];
        }
    }
    ScaleOut(out, 3, s);
    return STITCH_OK;
}

int32_t StitchEngine_GetFiveControlPoints(CStitchContext *ctx, StitchCell cell, bool toRight, ControlPointPair out[5],
                                          int32_t *outCount)
{
    if (ctx == nullptr || out == nullptr) {
        return STITCH_E_INVALIDARG;
    }
    const PairSide side = SideOf(toRight);
    CStitchImage *pA = nullptr;
    CStitchImage *pB = nullptr;
    const PairPointSet *pSet = StitchedPairs(ctx, cell, side, &pA, &pB);
    if (pSet == nullptr) {
        return STITCH_E_BADINPUT;
    }
    const PairPointSet &set = *pSet;
    const int n = PairCount(set);
    const int nFinest = ctx->m_nFinestLevel;
    const int s = LevelFactor(nFinest);
    if (n == 5) {
        std::copy(set.pairs, set.pairs + 5, out);
    } else if (n > 5) {
        int picks[5];
        PickThree(set, side, pA->m_nWidth, pB->m_nWidth, s, picks);
        const POINT p0 = set.pairs[picks[0]].ptImage;
        const POINT p1 = set.pairs[picks[1]].ptImage;
        const POINT p2 = set.pairs[picks[2]].ptImage;
        const POINT corner{FartherExtreme(p0.x, p1.x, p2.x), FartherExtreme(p0.y, p1.y, p2.y)};
        picks[3] = NearestPair(set, corner, picks, 3, false, corner);
        const POINT p3 = set.pairs[picks[3]].ptImage;
        const POINT mean{(p0.x + p1.x + p2.x + p3.x) / 4, (p0.y + p1.y + p2.y + p3.y) / 4};
        picks[4] = NearestPair(set, mean, picks, 4, true, p3);
        for (int i = 0; i < 5; ++i) {
            out[i] = set.pairs[picks[i]];
        }
    } else {
        // Three or four pairs (the user's): the missing ones are made from
        // their neighbour points through the pair transform. The stored set
        // stays as it is.
        std::copy(set.pairs, set.pairs + n, out);
        if (n < 4) {
            const POINT q0 = out[0].ptNeighbour, q1 = out[1].ptNeighbour, q2 = out[2].ptNeighbour;
            out[3].ptNeighbour = POINT{FartherExtreme(q0.x, q1.x, q2.x), FartherExtreme(q0.y, q1.y, q2.y)};
        }
        int sx = 0, sy = 0;
        for (int i = 0; i < 4; ++i) {
            sx += out[i].ptNeighbour.x;
            sy += out[i].ptNeighbour.y;
        }
        out[4].ptNeighbour = POINT{sx >> 2, sy >> 2};
        for (int i = n; i < 5; ++i) {
            out[i].ptImage = MapIntoImage(*ctx, *pA, *pB, side, out[i].ptNeighbour, nFinest);
        }
    }
    if (outCount) {
        *outCount = 5;
    }
    ScaleOut(out, 5, s);
    return STITCH_OK;
}

int32_t StitchEngine_SetControlPoints(CStitchContext *ctx, ControlPointPair pairs[3], StitchCell cell, bool toRight,
                                      STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount,
                                      uint16_t ***seamPaths, int32_t *seamCount, RECT *crop)
{
    if (ctx) {
        ctx->m_scratch.ClearFailure();
    }
    try {
        return WithScratchFailure(ctx, SetPairs(ctx, pairs, 3, cell, SideOf(toRight), result, overlapRects,
                                                overlapCount, seamPaths, seamCount, crop));
    } catch (...) {
        return STITCH_E_MEMORY;
    }
}

int32_t StitchEngine_SetControlPointList(CStitchContext *ctx, ControlPointPair *pairs, int32_t count, StitchCell cell,
                                         bool toRight, STITCH_HANDLE *result, RECT **overlapRects,
                                         int32_t *overlapCount, uint16_t ***seamPaths, int32_t *seamCount, RECT *crop)
{
    if (ctx) {
        ctx->m_scratch.ClearFailure();
    }
    try {
        return WithScratchFailure(ctx, SetPairs(ctx, pairs, count, cell, SideOf(toRight), result, overlapRects,
                                                overlapCount, seamPaths, seamCount, crop));
    } catch (...) {
        return STITCH_E_MEMORY;
    }
}

int32_t StitchEngine_FinetunePreview(CStitchContext *ctx, StitchCell cell, bool toRight, const BlendPointEdit *edit,
                                     bool probeOnly, bool *changed, uint16_t **seamPath, STITCH_HANDLE *result)
{
    if (ctx == nullptr || changed == nullptr || seamPath == nullptr) {
        return STITCH_E_INVALIDARG;
    }
    if (*seamPath == nullptr) {
        *changed = false;
        return STITCH_OK;
    }
    ctx->m_scratch.ClearFailure();
    try {
        return ctx->WithScratchFailure(Preview(ctx, cell, SideOf(toRight), edit, probeOnly, changed, seamPath, result));
    } catch (...) {
        return STITCH_E_MEMORY;
    }
}

int32_t StitchEngine_RefineControlPoint(CStitchContext *ctx, StitchCell cell, bool toRight, double viewScale,
                                        const POINT *pointInNeighbour, POINT *pointInImage)
{
    if (ctx == nullptr) {
        return STITCH_E_BADINPUT;
    }
    if (pointInNeighbour == nullptr || pointInImage == nullptr || !(viewScale > 0.0)) {
        return STITCH_E_INVALIDARG;
    }
    const PairSide side = SideOf(toRight);
    CStitchImage *pA = nullptr;
    CStitchImage *pB = nullptr;
    if (PairRecords(ctx, cell, side, &pA, &pB) != STITCH_OK) {
        return STITCH_E_BADINPUT;
    }
    try {
        const double dRadius = std::min(32.0 / viewScale, 100.0);
        const int nRadius = int(dRadius);
        CPairRefiner refiner(ctx);
        return refiner.SnapControlPoint(cell, side, nRadius, *pointInNeighbour, pointInImage);
    } catch (...) {
        return STITCH_E_MEMORY;
    }
}
