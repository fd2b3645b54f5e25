// The affine compositor of the engine's affine creation mode: every photo
// is mapped by its 2 x 3 affine transform straight into the canvas, and
// neighbours are joined by linear feathering across narrow zones centred
// between them. No warped images, scratch slots or colour tables; no result
// backup.

#include "composition/AffineCompositor.h"

#include "composition/ComposeParts.h"
#include "composition/CompositionState.h"
#include "composition/ResultCrop.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"

#include <algorithm>
#include <cmath>

#define STITCH_UNIT "StitchBlend"

namespace {

using composeparts::CreateCanvas;
using composeparts::ImageAndMask;

// A missing neighbour's zone lies this far out: 2^30.
constexpr int32_t kFar = int32_t(1) << 30;

inline BYTE Clamp255(int v)
{
    return BYTE(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Bilinear sample of photo position (u, v) from the raw bytes of a locked
// 24-bit photo, plus the brightness offset: the warps' sampling without
// colour tables. False (nothing written) without a full 2 x 2 neighbourhood
// or for a position that is not finite.
bool SampleRaw(const CImage &photo, int nBrightness, double u, double v, BYTE *pOut)
{
    const int nWidth = photo.Width();
    const int nHeight = photo.Height();
    // False for NaN; the upper bounds keep lrint in range.
    if (!(u >= 0.0 && v >= 0.0 && u < double(nWidth) && v < double(nHeight))) {
        return false;
    }
    const long i = std::lrint(u - 0.5);
    const long j = std::lrint(v - 0.5);
    if (i < 0 || i > nWidth - 2 || j < 0 || j > nHeight - 2) {
        return false;
    }
    const int fx = int(std::lrint((u - double(i)) * 256.0 - 0.5));
    const int fy = int(std::lrint((v - double(j)) * 256.0 - 0.5));
    const int w00 = (256 - fx) * (256 - fy);
    const int w10 = fx * (256 - fy);
    const int w01 = (256 - fx) * fy;
    const int w11 = fx * fy;
    const BYTE *p0 = photo.Row(int(j)) + 3 * i;
    const BYTE *p1 = p0 + photo.Stride();
    for (int k = 0; k < 3; ++k) {
        const int value = (w00 * p0[k] + w10 * p0[k + 3] + w01 * p1[k] + w11 * p1[k + 3]) >> 16;
        pOut[k] = Clamp255(value + nBrightness);
    }
    return true;
}

// Half of a, and a mid point, truncated toward zero.
inline int32_t Half(int64_t v)
{
    return int32_t(v / 2);
}

// The width of the blend zone between two neighbours along one axis, from
// their sizes at the level: odd, about a twentieth of the smaller.
inline int ZoneWidth(int nSize, int nNeighbourSize)
{
    return 2 * (std::min(nSize, nNeighbourSize) / 40) + 1;
}

// The zone on the near side (left or upper), a wide around the mid point
// of the two edges: [start, end).
inline void NearZone(int32_t mid, int a, int32_t &start, int32_t &end)
{
    start = mid - a / 2;
    end = start + a;
}

// The zone on the far side (right or lower): [start, last], a wide, around
// the mid point or (a grid's) wholly past it; end is one past last.
inline void FarZone(int32_t mid, int a, bool bGrid, int32_t &start, int32_t &last, int64_t &end)
{
    if (bGrid) {
        start = mid + a;
        last = mid + 2 * a;
    } else {
        last = mid + a / 2;
        start = last - a;
    }
    end = int64_t(last) + 1;
}

} // namespace

void CAffineCompositor::AffineBlendZones(const CStitchImage *pRecord, int nCol, int nRow, RECT *pPlace, RECT *pOuter,
                                         RECT *pInner) const
{
    const CImageGrid &grid = m_state.m_pContext->m_grid;
    const int nCols = grid.m_nCols;
    const int nFactor = LevelFactor(int(m_state.m_nLevel));
    const int w = pRecord->m_photo.nWidth / nFactor;
    const int h = pRecord->m_photo.nHeight / nFactor;

    int32_t startL = -(kFar - 1);
    int32_t endL = -(kFar - 2);
    int32_t startU = -(kFar - 1);
    int32_t endU = -(kFar - 2);
    int32_t startR = kFar - 2;
    int32_t lastX = kFar - 1;
    int32_t startD = kFar - 2;
    int32_t lastY = kFar - 1;
    int64_t endR = kFar;
    int64_t endD = kFar;
    const bool bGrid = grid.m_nLayout == STITCH_TILE;
    const auto bounds = [&](int c, int r) -> const RECT & { return m_state.m_pBlendRecords[r * nCols + c].m_rcBounds; };

    if (const CStitchImage *pLeft = grid.GetAt(nCol - 1, nRow)) {
        NearZone(Half(int64_t(pPlace->left) + bounds(nCol - 1, nRow).right),
                 ZoneWidth(w, pLeft->m_photo.nWidth / nFactor), startL, endL);
    }
    if (const CStitchImage *pUpper = grid.GetAt(nCol, nRow - 1)) {
        NearZone(Half(int64_t(pPlace->top) + bounds(nCol, nRow - 1).bottom),
                 ZoneWidth(h, pUpper->m_photo.nHeight / nFactor), startU, endU);
    }
    if (const CStitchImage *pRight = grid.GetAt(nCol + 1, nRow)) {
        FarZone(Half(int64_t(pPlace->right) + bounds(nCol + 1, nRow).left),
                ZoneWidth(w, pRight->m_photo.nWidth / nFactor), bGrid, startR, lastX, endR);
    }
    if (const CStitchImage *pLower = grid.GetAt(nCol, nRow + 1)) {
        FarZone(Half(int64_t(pPlace->bottom) + bounds(nCol, nRow + 1).top),
                ZoneWidth(h, pLower->m_photo.nHeight / nFactor), bGrid, startD, lastY, endD);
    }

    pPlace->left = std::max(pPlace->left, startL);
    pPlace->right = int32_t(std::min<int64_t>(pPlace->right, endR));
    pPlace->top = std::max(pPlace->top, startU);
    pPlace->bottom = int32_t(std::min<int64_t>(pPlace->bottom, endD));
    *pOuter = RECT{startL, startU, lastX, lastY};
    *pInner = RECT{endL, endU, startR, startD};
}

int CAffineCompositor::WarpAffineFeathered(CStitchImage *pRecord, int nCol, int nRow, const RECT *pPlace,
                                           const RECT *pOuter, const RECT *pInner, CImage *pCanvas, CMask *pCanvasMask,
                                           int nFrom, int nTo)
{
    char bCancel = 0;
    if (ReportProgress(uint32_t(nFrom), &bCancel)) {
        return STITCH_CANCELLED;
    }
    const int nLevel = int(m_state.m_nLevel);
    const STITCH_HANDLE hLevel = pRecord->GetLevel(nLevel);
    if (hLevel == nullptr) {
        return STITCH_E_BADINPUT;
    }
    CImage photo;
    if (photo.Attach(hLevel) != STITCH_OK || photo.Lock() != STITCH_OK || photo.BitCount() != 24) {
        photo.Release();
        pRecord->ReleaseLevel(nLevel);
        return STITCH_E_INVALIDARG;
    }

    const CImageGrid &grid = m_state.m_pContext->m_grid;
    const CBlendRecord &blend = m_state.m_pBlendRecords[nRow * grid.m_nCols + nCol];
    const double *M = pRecord->m_place.mGlobal.m;
    const double m00 = M[0], m01 = M[1], m02 = M[2];
    const double m10 = M[3], m11 = M[4], m12 = M[5];
    const double det = m00 * m11 - m01 * m10;
    // A transform without an inverse places nothing.
    const bool bInvertible = det != 0.0 && std::isfinite(det);

    const int32_t startL = pOuter->left;
    const int32_t startU = pOuter->top;
    const int32_t lastY = pOuter->bottom;
    const int32_t endL = pInner->left;
    const int32_t endU = pInner->top;
    const int rx = 256 / std::max<int64_t>(int64_t(endL) - startL, 1);
    const int ry = 256 / std::max<int64_t>(int64_t(endU) - startU, 1);

    const RECT &canvas = m_state.m_rcCanvas;
    const int nCanvasWidth = pCanvas->Width();
    const int nCanvasHeight = pCanvas->Height();
    const int nSpanWidth = std::max(1, pPlace->right - pPlace->left);
    const int nBrightness = pRecord->m_place.nBrightness;
    int nResult = STITCH_OK;
    for (int x = pPlace->left; x < pPlace->right; ++x) {
        const int nReport = nFrom + int(int64_t(x - pPlace->left) * (nTo - nFrom) / nSpanWidth);
        if (ReportProgress(uint32_t(nReport), &bCancel)) {
            nResult = STITCH_CANCELLED;
            break;
        }
        const int cx = x - canvas.left;
        if (!bInvertible || x < blend.m_rcBounds.left || x >= blend.m_rcBounds.right || cx < 0 || cx >= nCanvasWidth) {
            continue;
        }
        // Only the left zone feathers across: elsewhere startL may lie 2^30
        // columns away.
        const bool bLeftZone = x < endL;
        const int wx = bLeftZone ? int(rx * (int64_t(x) - startL)) : 0;
        const int ox = 256 - wx;
        const SpanPair &span = blend.ColumnSpan(x);
        const int yFrom = std::max(span.nMin, startU);
        const int yTo = std::min(span.nMax, lastY);
        for (int y = yFrom; y <= yTo; ++y) {
            const int cy = y - canvas.top;
            if (cy < 0 || cy >= nCanvasHeight) {
                continue;
            }
            const double u = (m11 * (x - m02) - m01 * (y - m12)) / det;
            const double v = (m00 * (y - m12) - m10 * (x - m02)) / det;
            BYTE sample[3];
            if (!SampleRaw(photo, nBrightness, u, v, sample)) {
                continue;
            }
            BYTE *pPixel = pCanvas->Row(cy) + 3 * cx;
            const bool bCovered = pCanvasMask->GetBit(uint32_t(cy), uint32_t(cx)) != 0;
            if (bLeftZone && bCovered) {
                for (int k = 0; k < 3; ++k) {
                    pPixel[k] = BYTE((wx * sample[k] + ox * pPixel[k]) >> 8);
                }
            } else if (bLeftZone || y >= endU || !bCovered) {
                pPixel[0] = sample[0];
                pPixel[1] = sample[1];
                pPixel[2] = sample[2];
                pCanvasMask->SetBit(uint32_t(cy), uint32_t(cx), true);
            } else {
                const int wy = int(ry * (int64_t(y) - startU));
                const int oy = 256 - wy;
                for (int k = 0; k < 3; ++k) {
                    pPixel[k] = BYTE((wy * sample[k] + oy * pPixel[k]) >> 8);
                }
            }
        }
    }
    pRecord->ReleaseLevel(nLevel);
    photo.Unlock();
    photo.Release();
    if (nResult != STITCH_OK) {
        return nResult;
    }
    return ReportProgress(uint32_t(nTo), &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}

int CAffineCompositor::Compose()
{
    CStitchContext *ctx = m_state.m_pContext;
    const CImageGrid &grid = ctx->m_grid;
    const int n = m_state.CellCount();
    if (m_state.m_pBlendRecords == nullptr || n <= 0 || m_state.m_nBlendRecords < n) {
        return STITCH_E_BADINPUT;
    }
    ImageAndMask canvas;
    const int nCanvas = CreateCanvas(m_state, &canvas.pImage, &canvas.pMask, &m_state.m_rcCanvas, &canvas.bLocked);
    if (nCanvas != STITCH_OK) {
        return nCanvas == STITCH_E_MEMORY ? STITCH_E_MEMORY : STITCH_E_INVALIDARG;
    }
    char bCancel = 0;
    int c = 0;
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int col = 0; col < grid.m_nCols; ++col, ++c) {
            const int e = int(int64_t(c) * 100 / n);
            if (ReportProgress(uint32_t(e), &bCancel)) {
                return STITCH_CANCELLED;
            }
            CStitchImage *pRecord = grid.GetAt(col, r);
            if (pRecord == nullptr) {
                continue;
            }
            RECT place = m_state.m_pBlendRecords[c].m_rcBounds;
            RECT outer;
            RECT inner;
            AffineBlendZones(pRecord, col, r, &place, &outer, &inner);
            const int h = int(int64_t(c + 1) * 100 / n);
            const int nResult = WarpAffineFeathered(pRecord, col, r, &place, &outer, &inner, canvas.pImage,
                                                    canvas.pMask, e + (h - e) / 5, h);
            if (nResult != STITCH_OK) {
                return nResult;
            }
        }
    }
    CResultCrop(m_state).HandOverCanvas(canvas.pImage, canvas.pMask);
    canvas.bLocked = false;
    ReportProgress(100, &bCancel);
    for (int nLevel = ctx->m_nFinestLevel; nLevel <= ctx->m_nCoarsestLevel; ++nLevel) {
        ctx->m_grid.ReleaseLevel(nLevel);
    }
    return STITCH_OK;
}
