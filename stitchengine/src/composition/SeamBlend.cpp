// Multi-band blending of image B along the seam: band marking, weights, a
// three-level Laplacian pyramid per channel in integer fixed point, and the
// copy of A's side into B.
//
// The band of seam row r is the 2m + 1 map cells centred on its seam cell.
// Weights are in 1/4096, 4096 meaning all of image A. Image levels are
// 16-bit, weights and blended levels 32-bit; every filter tap is an integer
// and each output sample takes one division by 400.

#include "composition/SeamFinder.h"

#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWeightOne = 4096;

// Index i of an n-sample axis, mirrored about the edge samples (-1 reads 1,
// n reads n - 2). An axis too short to mirror repeats its edge sample.
inline int Mirror(int i, int n)
{
    if (i < 0) {
        i = -i;
    }
    if (i >= n) {
        i = 2 * (n - 1) - i;
    }
    return std::clamp(i, 0, n - 1);
}

// Level l + 1 from level l (w x h into (w >> 1) x (h >> 1)): the 5 x 5 kernel
// 1 5 8 5 1 in both directions, rows first, one division by 400.
template <typename T>
bool Reduce(const T *pIn, int nWidth, int nHeight, T *pOut, const int *pKernel, std::vector<int64_t> &rows)
{
    if (!pIn || !pOut) {
        return false;
    }
    const int nOutWidth = nWidth >> 1;
    const int nOutHeight = nHeight >> 1;
    if (nOutWidth == 0 || nOutHeight == 0) {
        return true;
    }
    const int64_t k0 = pKernel[0];
    const int64_t k1 = pKernel[1];
    const int64_t k2 = pKernel[2];
    // Outputs whose five taps all lie inside the axis need no mirroring:
    // 1 <= j <= (n - 3) / 2. The sums are exact, so their order is free.
    const int nInnerX0 = 1;
    const int nInnerX1 = std::min(nOutWidth - 1, (nWidth - 3) / 2);
    // Row sums of every input row at the output columns.
    rows.resize(size_t(nHeight) * nOutWidth);
    for (int y = 0; y < nHeight; ++y) {
        const T *pRow = pIn + size_t(y) * nWidth;
        int64_t *pSum = rows.data() + size_t(y) * nOutWidth;
        auto mirrored = [&](int j) {
            int64_t s = 0;
            for (int dx = -2; dx <= 2; ++dx) {
                s += int64_t(pKernel[std::abs(dx)]) * pRow[Mirror(2 * j + dx, nWidth)];
            }
            pSum[j] = s;
        };
        int j = 0;
        for (; j < nOutWidth && (j < nInnerX0 || j > nInnerX1); ++j) {
            mirrored(j);
        }
        for (; j <= nInnerX1; ++j) {
            const T *p = pRow + 2 * j;
            pSum[j] = k0 * p[0] + k1 * (int64_t(p[-1]) + p[1]) + k2 * (int64_t(p[-2]) + p[2]);
        }
        for (; j < nOutWidth; ++j) {
            mirrored(j);
        }
    }
    for (int i = 0; i < nOutHeight; ++i) {
        T *pRow = pOut + size_t(i) * nOutWidth;
        if (i >= 1 && 2 * i + 2 < nHeight) {
            const int64_t *r0 = rows.data() + size_t(2 * i) * nOutWidth;
            const int64_t *rUp1 = r0 - nOutWidth;
            const int64_t *rUp2 = rUp1 - nOutWidth;
            const int64_t *rDown1 = r0 + nOutWidth;
            const int64_t *rDown2 = rDown1 + nOutWidth;
            for (int j = 0; j < nOutWidth; ++j) {
                const int64_t s = k0 * r0[j] + k1 * (rUp1[j] + rDown1[j]) + k2 * (rUp2[j] + rDown2[j]);
                pRow[j] = static_cast<T>(s / 400);
            }
            continue;
        }
        for (int j = 0; j < nOutWidth; ++j) {
            int64_t s = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                s += int64_t(pKernel[std::abs(dy)]) * rows[size_t(Mirror(2 * i + dy, nHeight)) * nOutWidth + j];
            }
            pRow[j] = static_cast<T>(s / 400);
        }
    }
    return true;
}

// Weights of the samples of a coarse axis that feed fine sample `k`, as
// (coarse index, tap) pairs; an even sample takes 8, 5, 5, 1, 1, an odd one
// 8, 8, 2, 2.
inline int ExpandTaps(int k, int n, const int *pKernel, int *pIndex, int *pTap)
{
    const int i = k >> 1;
    if ((k & 1) == 0) {
        const int offsets[5] = {0, -1, 1, -2, 2};
        for (int t = 0; t < 5; ++t) {
            pIndex[t] = Mirror(i + offsets[t], n);
            pTap[t] = pKernel[2 * std::abs(offsets[t])];
        }
        return 5;
    }
    // Distances on the fine grid: 1 to i and i + 1, 3 to i - 1 and i + 2.
    const int offsets[4] = {0, 1, -1, 2};
    const int distance[4] = {1, 1, 3, 3};
    for (int t = 0; t < 4; ++t) {
        pIndex[t] = Mirror(i + offsets[t], n);
        pTap[t] = pKernel[distance[t]];
    }
    return 4;
}

// The expansion of a coarse level (w x h) onto the even part of the finer
// one (2w x 2h samples), added to it with the sign given (-1 builds a
// Laplacian level, +1 collapses). A last odd column or row of the finer
// level is left alone.
template <typename TCoarse, typename TFine>
bool ExpandInto(const TCoarse *pIn, int nWidth, int nHeight, TFine *pFine, int nFineWidth, int nSign,
                const int *pKernel, std::vector<int64_t> &rows)
{
    if (!pIn || !pFine) {
        return false;
    }
    const int nOutWidth = 2 * nWidth;
    const int nOutHeight = 2 * nHeight;
    if (nOutWidth == 0 || nOutHeight == 0) {
        return true;
    }
    rows.resize(size_t(nHeight) * nOutWidth);
    // The taps of every fine column, worked out once.
    struct Taps {
        int count;
        int index[5];
        int tap[5];
    };
    std::vector<Taps> columns(static_cast<size_t>(nOutWidth));
    for (int k = 0; k < nOutWidth; ++k) {
        columns[size_t(k)].count = ExpandTaps(k, nWidth, pKernel, columns[size_t(k)].index, columns[size_t(k)].tap);
    }
    // Coarse samples 2 .. n - 3 feed their two fine samples from inside the
    // axis; the integer sums do not depend on the order of their terms.
    const int64_t k0 = pKernel[0], k1 = pKernel[1], k2 = pKernel[2], k3 = pKernel[3], k4 = pKernel[4];
    const int nInner0 = 2;
    const int nInner1 = nWidth - 3;
    for (int y = 0; y < nHeight; ++y) {
        const TCoarse *pRow = pIn + size_t(y) * nWidth;
        int64_t *pSum = rows.data() + size_t(y) * nOutWidth;
        auto tapped = [&](int k) {
            const Taps &t = columns[size_t(k)];
            int64_t s = 0;
            for (int i = 0; i < t.count; ++i) {
                s += int64_t(t.tap[i]) * pRow[t.index[i]];
            }
            pSum[k] = s;
        };
        if (nInner1 < nInner0) {
            for (int k = 0; k < nOutWidth; ++k) {
                tapped(k);
            }
            continue;
        }
        for (int k = 0; k < 2 * nInner0; ++k) {
            tapped(k);
        }
        for (int i = nInner0; i <= nInner1; ++i) {
            const TCoarse *p = pRow + i;
            pSum[2 * i] = k0 * p[0] + k2 * (int64_t(p[-1]) + p[1]) + k4 * (int64_t(p[-2]) + p[2]);
            pSum[2 * i + 1] = k1 * (int64_t(p[0]) + p[1]) + k3 * (int64_t(p[-1]) + p[2]);
        }
        for (int k = 2 * (nInner1 + 1); k < nOutWidth; ++k) {
            tapped(k);
        }
    }
    int index[5];
    int tap[5];
    for (int k = 0; k < nOutHeight; ++k) {
        const int n = ExpandTaps(k, nHeight, pKernel, index, tap);
        TFine *pRow = pFine + size_t(k) * nFineWidth;
        const int64_t *r[5];
        for (int t = 0; t < n; ++t) {
            r[t] = rows.data() + size_t(index[t]) * nOutWidth;
        }
        const int64_t t0 = tap[0], t1 = tap[1], t2 = tap[2], t3 = tap[3];
        if (n == 5) {
            const int64_t t4 = tap[4];
            for (int x = 0; x < nOutWidth; ++x) {
                const int64_t s = t0 * r[0][x] + t1 * r[1][x] + t2 * r[2][x] + t3 * r[3][x] + t4 * r[4][x];
                pRow[x] = static_cast<TFine>(pRow[x] + nSign * (s / 400));
            }
        } else {
            for (int x = 0; x < nOutWidth; ++x) {
                const int64_t s = t0 * r[0][x] + t1 * r[1][x] + t2 * r[2][x] + t3 * r[3][x];
                pRow[x] = static_cast<TFine>(pRow[x] + nSign * (s / 400));
            }
        }
    }
    return true;
}

// Levels are not cleared here: every step writes its level in full before
// it is read (level 0 of the images is cleared per channel).
template <typename T>
T **AllocPyramid(int nLevels, int nWidth, int nHeight)
{
    T **ppLevels = new T *[nLevels];
    for (int l = 0; l < nLevels; ++l) {
        ppLevels[l] = new T[size_t(nWidth >> l) * size_t(nHeight >> l)];
    }
    return ppLevels;
}

template <typename T>
void FreePyramid(T **&ppLevels, int nLevels)
{
    if (!ppLevels) {
        return;
    }
    for (int l = 0; l < nLevels; ++l) {
        delete[] ppLevels[l];
    }
    delete[] ppLevels;
    ppLevels = nullptr;
}

} // namespace

void CSeamFinder::FreePyramids()
{
    FreePyramid(m_ppPyramidA, m_nLevels);
    FreePyramid(m_ppPyramidB, m_nLevels);
    FreePyramid(m_ppPyramidWeight, m_nLevels);
    FreePyramid(m_ppPyramidResult, m_nLevels);
}

void CSeamFinder::AllocPyramids()
{
    FreePyramid(m_ppPyramidA, m_nLevels);
    FreePyramid(m_ppPyramidB, m_nLevels);
    FreePyramid(m_ppPyramidWeight, m_nLevels);
    const int nRows = std::max(m_nSeamRows, 0);
    const int nBand = std::max(m_nBandWidth, 0);
    m_ppPyramidA = AllocPyramid<int16_t>(m_nLevels, nBand, nRows);
    m_ppPyramidB = AllocPyramid<int16_t>(m_nLevels, nBand, nRows);
    m_ppPyramidWeight = AllocPyramid<int32_t>(m_nLevels, nBand, nRows);
}

void CSeamFinder::ReleasePyramid(int nWhich)
{
    switch (nWhich) {
    case 0:
        FreePyramid(m_ppPyramidA, m_nLevels);
        break;
    case 1:
        FreePyramid(m_ppPyramidB, m_nLevels);
        break;
    case 2:
        FreePyramid(m_ppPyramidWeight, m_nLevels);
        break;
    default:
        break;
    }
}

void CSeamFinder::GetKernels(const int **ppReduce, int *pnReduceTaps, const int **ppExpand, int *pnExpandTaps) const
{
    *ppReduce = m_nReduceKernel;
    *pnReduceTaps = m_nReduceTaps;
    *ppExpand = m_nExpandKernel;
    *pnExpandTaps = m_nExpandTaps;
}

void CSeamFinder::GradientCostMap(uint16_t *pMap, int nWidth, int nHeight)
{
    if (!pMap || nWidth <= 0 || nHeight <= 0) {
        return;
    }
    const std::vector<uint16_t> before(pMap, pMap + size_t(nWidth) * nHeight);
    auto at = [&](int r, int c) {
        r = std::clamp(r, 0, nHeight - 1);
        c = std::clamp(c, 0, nWidth - 1);
        return int(before[size_t(r) * nWidth + c]);
    };
    for (int r = 0; r < nHeight; ++r) {
        for (int c = 0; c < nWidth; ++c) {
            bool bCovered = true;
            for (int dr = -1; dr <= 1 && bCovered; ++dr) {
                for (int dc = -1; dc <= 1; ++dc) {
                    if (at(r + dr, c + dc) == kSeamUncovered) {
                        bCovered = false;
                        break;
                    }
                }
            }
            if (!bCovered) {
                continue;
            }
            const int gr = (at(r + 1, c - 1) + 2 * at(r + 1, c) + at(r + 1, c + 1)) -
                           (at(r - 1, c - 1) + 2 * at(r - 1, c) + at(r - 1, c + 1));
            const int gc = (at(r - 1, c + 1) + 2 * at(r, c + 1) + at(r + 1, c + 1)) -
                           (at(r - 1, c - 1) + 2 * at(r, c - 1) + at(r + 1, c - 1));
            pMap[size_t(r) * nWidth + c] = static_cast<uint16_t>((std::abs(gr) + std::abs(gc)) >> 3);
        }
    }
}

int CSeamFinder::MarkBand(const uint16_t *pMap)
{
    FreeBand();
    const int nRows = std::max(m_nSeamRows, 0);
    const int nBand = m_nBandWidth;
    const int m = m_nHalfBand;
    const int nWidth = m_nMapWidth;
    m_pBandFlags = new BYTE[size_t(nBand) * nRows]();
    m_pBandExtents = new int32_t[size_t(2) * nRows]();
    if (!m_pPath || !pMap) {
        return 0;
    }
    const int nFirst = FirstSeamRow();
    for (int r = 0; r < nRows; ++r) {
        const int c = SeamColumn(nFirst + r);
        if (c >= nWidth) { // a gap (or a column outside the map)
            continue;
        }
        const uint16_t *pRow = pMap + size_t(nFirst + r) * nWidth;
        if (pRow[c] > kSeamSimilarCost) {
            continue;
        }
        BYTE *pFlags = m_pBandFlags + size_t(r) * nBand;
        pFlags[m] = 1;
        int nLeft = 0;
        for (int col = c - 1; col >= std::max(c - m, 0) && pRow[col] <= kSeamSimilarCost; --col) {
            pFlags[m - (c - col)] = 1;
            ++nLeft;
        }
        int nRight = 0;
        for (int col = c + 1; col <= std::min(c + m, nWidth - 1) && pRow[col] <= kSeamSimilarCost; ++col) {
            pFlags[m + (col - c)] = 1;
            ++nRight;
        }
        m_pBandExtents[2 * r] = nLeft;
        m_pBandExtents[2 * r + 1] = nRight;
    }
    return 0;
}

void CSeamFinder::BuildWeights(int32_t *pLevel0) const
{
    const int nBand = m_nBandWidth;
    const int m = m_nHalfBand;
    for (int r = 0; r < m_nSeamRows; ++r) {
        int32_t *pRow = pLevel0 + size_t(r) * nBand;
        const bool bFlagged = m_pBandFlags && m_pBandFlags[size_t(r) * nBand + m];
        if (!bFlagged) {
            // A step at the seam: the seam cell itself takes image B.
            for (int j = 0; j < nBand; ++j) {
                pRow[j] = j < m ? kWeightOne : 0;
            }
            continue;
        }
        const int a = m_pBandExtents[2 * r];
        const int b = m_pBandExtents[2 * r + 1];
        for (int j = 0; j < m - a; ++j) {
            pRow[j] = kWeightOne;
        }
        for (int k = 1; k <= a; ++k) {
            pRow[m - k] = static_cast<int32_t>((0.5 + double(k) / double(2 * a + 1)) * kWeightOne);
        }
        pRow[m] = kWeightOne / 2;
        for (int k = 1; k <= b; ++k) {
            pRow[m + k] = static_cast<int32_t>((0.5 - double(k) / double(2 * b + 1)) * kWeightOne);
        }
        for (int j = m + b + 1; j < nBand; ++j) {
            pRow[j] = 0;
        }
    }
}

template <typename Visit>
void CSeamFinder::ForEachBandCell(Visit visit) const
{
    const int nBand = m_nBandWidth;
    const int m = m_nHalfBand;
    const int nFirst = FirstSeamRow();
    for (int r = 0; r < m_nSeamRows; ++r) {
        const int nMapRow = nFirst + r;
        const int c = SeamColumn(nMapRow);
        if (c >= m_nMapWidth) {
            continue;
        }
        for (int j = 0; j < nBand; ++j) {
            const int nCol = c - m + j;
            if (nCol < 0 || nCol >= m_nMapWidth) {
                continue;
            }
            int x;
            int y;
            MapToOverlap(nCol, nMapRow, &x, &y);
            visit(r, j, x, y);
        }
    }
}

void CSeamFinder::FillLevel0(int16_t *pA, int16_t *pB, bool bLastChannel)
{
    const int nBand = m_nBandWidth;
    const int nShift = m_nChannel == 0 ? 16 : (m_nChannel == 1 ? 8 : 0);
    const int nBackground = int((m_pContext->m_crBackground >> nShift) & 0xFF);
    ForEachBandCell([&](int r, int j, int x, int y) {
        const int ax = m_rcOverlapA.left + x;
        const int ay = m_rcOverlapA.top + y;
        const int bx = m_rcOverlapB.left + x;
        const int by = m_rcOverlapB.top + y;
        const bool bInA = m_pMaskA->GetBit(ay, ax);
        const bool bInB = m_pMaskB->GetBit(by, bx);
        const int nB = bInB ? m_pImageB->Row(by)[3 * bx + m_nChannel] : nBackground;
        int16_t &cellA = pA[size_t(r) * nBand + j];
        int16_t &cellB = pB[size_t(r) * nBand + j];
        if (bInA) {
            const int nA = m_pImageA->Row(ay)[3 * ax + m_nChannel];
            cellA = static_cast<int16_t>(nA);
            cellB = static_cast<int16_t>(bInB ? nB : nA);
            if (bLastChannel && !bInB) {
                m_pMaskB->SetBit(by, bx, true);
            }
        } else {
            cellA = static_cast<int16_t>(nB);
            cellB = static_cast<int16_t>(nB);
        }
    });
}

void CSeamFinder::WriteBack(const int32_t *pResult)
{
    const int nBand = m_nBandWidth;
    ForEachBandCell([&](int r, int j, int x, int y) {
        const int32_t v = pResult[size_t(r) * nBand + j];
        const BYTE value = v < 0 ? 0 : (v > 0xFFFFF ? 255 : static_cast<BYTE>(v >> 12));
        m_pImageB->Row(m_rcOverlapB.top + y)[3 * (m_rcOverlapB.left + x) + m_nChannel] = value;
    });
}

void CSeamFinder::CopySideOfA()
{
    const int m = m_nHalfBand;
    const int nFirst = FirstSeamRow();
    const int nLast = m_pPath[1];
    auto columnOf = [&](int nRow) {
        const int c = SeamColumn(nRow);
        return c >= m_nMapWidth ? 0 : c;
    };
    const int nFirstColumn = columnOf(nFirst);
    const int nLastColumn = columnOf(nLast);
    // A row without a seam point is cut at the seam column of the row before.
    int nPrevColumn = nFirstColumn;
    for (int nRow = 0; nRow < m_nMapHeight; ++nRow) {
        int nLimit;
        if (nRow < nFirst) {
            nLimit = nFirstColumn;
        } else if (nRow > nLast) {
            nLimit = nLastColumn;
        } else {
            const int c = SeamColumn(nRow);
            if (c >= m_nMapWidth) {
                nLimit = nPrevColumn;
            } else {
                nLimit = c - m;
                nPrevColumn = c;
            }
        }
        nLimit = std::min(nLimit, m_nMapWidth);
        for (int nCol = 0; nCol < nLimit; ++nCol) {
            int x;
            int y;
            MapToOverlap(nCol, nRow, &x, &y);
            const int ax = m_rcOverlapA.left + x;
            const int ay = m_rcOverlapA.top + y;
            if (!m_pMaskA->GetBit(ay, ax)) {
                continue;
            }
            const int bx = m_rcOverlapB.left + x;
            const int by = m_rcOverlapB.top + y;
            std::memcpy(m_pImageB->Row(by) + 3 * bx, m_pImageA->Row(ay) + 3 * ax, 3);
            m_pMaskB->SetBit(by, bx, true);
        }
    }
}

int CSeamFinder::BlendBand(int nProgressFrom, int nProgressTo)
{
    static const int kReduce[5] = {8, 5, 1, 0, 0};
    static const int kExpand[5] = {8, 8, 5, 2, 1};
    std::copy_n(kReduce, 5, m_nReduceKernel);
    std::copy_n(kExpand, 5, m_nExpandKernel);
    m_nReduceTaps = 3;
    m_nExpandTaps = 5;

    if (!m_pPath || m_pPath[0] < 3 || m_nBandWidth <= 0) {
        return STITCH_E_INVALIDARG;
    }

    char bCancel = 0;
    const double d = (nProgressTo - nProgressFrom) / 100.0;
    auto at = [](double x) { return static_cast<int>(x + 0.5); };
    auto report = [&](int nPercent) { return ReportProgress(uint32_t(nPercent), &bCancel); };
    // A step from p to q over two level steps reports p, the midpoint after
    // the first, q after the second, and q again at its end.
    auto midpoint = [](int p, int q) { return static_cast<int>(float(p) + float(q - p) / 2.0f); };

    const int nBand = m_nBandWidth;
    const int nRows = m_nSeamRows;
    const int nLevels = m_nLevels;
    // Row sums of the filters, reused by every step.
    std::vector<int64_t> rows;
    FreePyramids();
    m_ppPyramidA = AllocPyramid<int16_t>(nLevels, nBand, nRows);
    m_ppPyramidB = AllocPyramid<int16_t>(nLevels, nBand, nRows);
    m_ppPyramidWeight = AllocPyramid<int32_t>(nLevels, nBand, nRows);
    m_ppPyramidResult = AllocPyramid<int32_t>(nLevels, nBand, nRows);
    auto width = [&](int l) { return nBand >> l; };
    auto height = [&](int l) { return nRows >> l; };
    auto failed = [&] {
        FreePyramids();
        return STITCH_E_INVALIDARG;
    };

    if (report(nProgressFrom)) {
        return STITCH_CANCELLED;
    }
    BuildWeights(m_ppPyramidWeight[0]);
    FreeBand();
    if (report(at(nProgressFrom + 2 * d))) {
        return STITCH_CANCELLED;
    }
    for (int l = 0; l + 1 < nLevels; ++l) {
        if (!Reduce(m_ppPyramidWeight[l], width(l), height(l), m_ppPyramidWeight[l + 1], m_nReduceKernel, rows)) {
            return failed();
        }
    }
    if (report(at(nProgressFrom + 4 * d))) {
        return STITCH_CANCELLED;
    }

    for (m_nChannel = 0; m_nChannel < 3; ++m_nChannel) {
        const double x = nProgressFrom + 4 * d + m_nChannel * 32 * d;
        int16_t **ppA = m_ppPyramidA;
        int16_t **ppB = m_ppPyramidB;
        int32_t **ppR = m_ppPyramidResult;

        std::fill_n(ppA[0], size_t(nBand) * nRows, int16_t(0));
        std::fill_n(ppB[0], size_t(nBand) * nRows, int16_t(0));
        FillLevel0(ppA[0], ppB[0], m_nChannel == 2);
        if (report(at(x + d))) {
            return STITCH_CANCELLED;
        }

        for (int l = 0; l + 1 < nLevels; ++l) {
            if (!Reduce(ppA[l], width(l), height(l), ppA[l + 1], m_nReduceKernel, rows) ||
                !Reduce(ppB[l], width(l), height(l), ppB[l + 1], m_nReduceKernel, rows)) {
                return failed();
            }
        }
        if (report(at(x + 6 * d))) {
            return STITCH_CANCELLED;
        }

        int p = at(x + 6 * d);
        int q = at(x + 23 * d);
        if (report(p)) {
            return STITCH_CANCELLED;
        }
        for (int l = 0; l + 1 < nLevels; ++l) {
            if (!ExpandInto(ppA[l + 1], width(l + 1), height(l + 1), ppA[l], width(l), -1, m_nExpandKernel, rows) ||
                !ExpandInto(ppB[l + 1], width(l + 1), height(l + 1), ppB[l], width(l), -1, m_nExpandKernel, rows)) {
                return failed();
            }
            if (report(l == 0 ? midpoint(p, q) : q)) {
                return STITCH_CANCELLED;
            }
        }
        if (report(q)) {
            return STITCH_CANCELLED;
        }

        for (int l = 0; l < nLevels; ++l) {
            const size_t n = size_t(width(l)) * size_t(height(l));
            const int16_t *pA = ppA[l];
            const int16_t *pB = ppB[l];
            const int32_t *pW = m_ppPyramidWeight[l];
            int32_t *pR = ppR[l];
            for (size_t i = 0; i < n; ++i) {
                pR[i] = (kWeightOne - pW[i]) * pB[i] + pW[i] * pA[i];
            }
        }
        if (report(at(x + 24 * d))) {
            return STITCH_CANCELLED;
        }

        p = at(x + 24 * d);
        q = at(x + 31 * d);
        if (report(p)) {
            return STITCH_CANCELLED;
        }
        for (int l = nLevels - 2; l >= 0; --l) {
            if (!ExpandInto(ppR[l + 1], width(l + 1), height(l + 1), ppR[l], width(l), +1, m_nExpandKernel, rows)) {
                return failed();
            }
            if (report(l == nLevels - 2 ? midpoint(p, q) : q)) {
                return STITCH_CANCELLED;
            }
        }
        if (report(q)) {
            return STITCH_CANCELLED;
        }

        WriteBack(ppR[0]);
        if (report(at(x + 32 * d))) {
            return STITCH_CANCELLED;
        }
    }

    CopySideOfA();
    FreePyramids();
    return STITCH_OK;
}
