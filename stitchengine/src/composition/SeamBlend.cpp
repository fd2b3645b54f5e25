// Multi-band blending of image B along the seam: band marking, weights, a
// three-level Laplacian pyramid per channel in integer fixed point, and the
// copy of A's side into B.
//
// The band of seam row r is the 2m + 1 map cells centred on its seam cell.
// Weights are in 1/4096, 4096 meaning all of image A. Image levels are
// 16-bit, weights and blended levels 32-bit; every filter tap is an integer
// and each output sample takes one division by 400 (the filters are in
// BandFilters.cpp).

#include "composition/SeamFinder.h"

#include "composition/BandFilters.h"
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

// Weight of a cell that takes image A wholly. The seam cell of a flagged row takes half of this
// (2048), and image B's share is the rest.
constexpr int kWeightOne = 4096;

// Levels are not cleared here: every step writes its level in full before
// it is read (level 0 of the images is cleared per channel).
template <typename T>
T **AllocPyramid(int nLevels, int nWidth, int nHeight)
{
    // Level l is (nWidth >> l) by (nHeight >> l), so odd sizes round down at each step. For
    // example, a 41 by 5 band with three levels gives 41×5, 20×2 and 10×1. A zero size gives empty
    // arrays, and a failed new throws rather than returning null.
    T **ppLevels = new T *[nLevels];
    for (int l = 0; l < nLevels; ++l) {
        ppLevels[l] = new T[size_t(nWidth >> l) * size_t(nHeight >> l)];
    }
    return ppLevels;
}

// Takes the pointer by reference and nulls it, so calling this again on a freed or never-allocated
// pyramid does nothing. nLevels must be the count the pyramid was allocated with.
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

// Frees all four pyramids, the result pyramid included.
void CSeamFinder::FreePyramids()
{
    FreePyramid(m_ppPyramidA, m_nLevels);
    FreePyramid(m_ppPyramidB, m_nLevels);
    FreePyramid(m_ppPyramidWeight, m_nLevels);
    FreePyramid(m_ppPyramidResult, m_nLevels);
}

// Reallocates only the A, B and weight pyramids; the result pyramid is left as it is. Negative
// seam row counts or band widths are treated as zero.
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

// 0 is A, 1 is B and 2 is the weights. Any other value, including the result pyramid, is ignored.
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

// Hands out pointers into the member kernel arrays and their tap counts; BlendBand fills these
// arrays at its start.
void CSeamFinder::GetKernels(const int **ppReduce, int *pnReduceTaps, const int **ppExpand, int *pnExpandTaps) const
{
    *ppReduce = m_nReduceKernel;
    *pnReduceTaps = m_nReduceTaps;
    *ppExpand = m_nExpandKernel;
    *pnExpandTaps = m_nExpandTaps;
}

// Sobel magnitude over a snapshot of the map, so cells already rewritten never feed their
// neighbours. Neighbours past the border repeat the edge cell. A cell with kSeamUncovered anywhere
// in its 3×3 neighbourhood keeps its value. Example: a row of zeros above a row of 100s gives gr =
// 400, gc = 0, and the cell becomes 400 >> 3 = 50.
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
            // Each gradient is at most 4·65535, so (|gr| + |gc|) >> 3 is at most 65535 and the
            // cast never truncates.
            pMap[size_t(r) * nWidth + c] = static_cast<uint16_t>((std::abs(gr) + std::abs(gc)) >> 3);
        }
    }
}

// Rebuilds zeroed flag (nBand per seam row) and extent (two per seam row) arrays. Always returns
// 0, and without a path or map they stay all zero. A row is flagged only where its seam cell costs
// at most kSeamSimilarCost. The run then spreads each way over cheap cells, at most m cells and
// never past the map edge. Example: m = 3, seam column 10, columns 9 and 8 cheap, 7 not: nLeft = 2
// and cells m-1 and m-2 are flagged.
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
        // A gap row keeps zero flags and zero extents, so BuildWeights gives it the hard step.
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

// Rows without a seam flag get a step: cells left of the centre take 4096 and the centre onward
// takes 0. A flagged row ramps over its extents a (left) and b (right), truncating each value.
// Example with a = b = 2: 4096, 3686, 2867, 2048, 1228, 409, 0. Uses m_pBandFlags, so it must run
// before FreeBand; once the flags are freed every row gets the step.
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

// Calls row once per seam row with the map row, the map column of band cell 0 (c - m) and the
// cells [j0, j1) that fall inside the map. Example with m = 3 and map width 100: c = 1 gives [2,
// 7), covering columns 0..4. c = 98 gives [0, 5), covering columns 95..99. A gap row gets j0 = j1
// = nBand, so nothing.
template <typename Row>
void CSeamFinder::ForEachSeamRow(Row row) const
{
    const int nBand = m_nBandWidth;
    const int m = m_nHalfBand;
    const int nFirst = FirstSeamRow();
    for (int r = 0; r < m_nSeamRows; ++r) {
        const int nMapRow = nFirst + r;
        const int c = SeamColumn(nMapRow);
        // Band cell j is map column c - m + j.
        const int j0 = c >= m_nMapWidth ? nBand : std::max(0, m - c);
        const int j1 = c >= m_nMapWidth ? nBand : std::min(nBand, m_nMapWidth + m - c);
        row(r, nMapRow, c - m, j0, j1);
    }
}

// Visits every in-map band cell with its overlap coordinates from MapToOverlap.
template <typename Visit>
void CSeamFinder::ForEachBandCell(Visit visit) const
{
    ForEachSeamRow([&](int r, int nMapRow, int nCol0, int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            int x;
            int y;
            MapToOverlap(nCol0 + j, nMapRow, &x, &y);
            visit(r, j, x, y);
        }
    });
}

// Plain form, one cell at a time; cells outside the map are left as the caller cleared them.
// Channels 0, 1 and 2 take bits 16, 8 and 0 of the background colour. Where A covers, A's level
// gets A's byte and B's level gets B's byte, or A's where B does not cover. Elsewhere both levels
// get B's byte or the background, so the two inputs agree there.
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
            // B's mask bit is set only on the last channel. Otherwise the later channels would
            // read B's old pixel bytes there instead of A's. After write-back, the pixel then
            // counts as B's.
            if (bLastChannel && !bInB) {
                m_pMaskB->SetBit(by, bx, true);
            }
        } else {
            cellA = static_cast<int16_t>(nB);
            cellB = static_cast<int16_t>(nB);
        }
    });
}

namespace {

// The channel bytes and mask bits of the band cells of one seam row in one
// image: cell k's byte is pPixel[k * nPixelStep]. Along a left/right pair's
// row the cells are neighbouring pixels of one image row (pMask is the mask
// row, nBit the bit index of cell 0); across a top/bottom pair's they are
// one pixel of successive rows (pMask the byte of cell 0, nMaskStep the mask
// stride, nBit the bit in that byte).
struct BandCells {
    // Points at the channel byte of cell 0.
    BYTE *pPixel;
    ptrdiff_t nPixelStep;
    BYTE *pMask;
    ptrdiff_t nMaskStep;
    // For a left/right pair this is the bit index within the mask row, advanced by k. For a
    // top/bottom pair it is the fixed bit within each stepped byte.
    int nBit;
};

// Right: the map row is the overlap row and the map column the overlap column. Below: the two
// swap, so a seam row runs down one image column, one image stride per cell. nMapCol is already
// offset to the first in-map cell j0.
template <PairSide side>
BandCells CellsOf(CImage *pImage, CMask *pMask, const RECT &rcOverlap, int nMapRow, int nMapCol, int nChannel)
{
    if (side == PairSide::Right) {
        const int x = rcOverlap.left + nMapCol;
        const int y = rcOverlap.top + nMapRow;
        return {pImage->Row(y) + 3 * x + nChannel, 3, pMask->Row(uint32_t(y)), 0, x};
    }
    const int x = rcOverlap.left + nMapRow;
    const int y = rcOverlap.top + nMapCol;
    return {pImage->Row(y) + 3 * x + nChannel, pImage->Stride(), pMask->Row(uint32_t(y)) + (x >> 3),
            ptrdiff_t(pMask->Stride()), x & 7};
}

// Bit i of a mask row sits in byte i >> 3 at position i & 7, low bit first.
template <PairSide side>
inline bool CellBit(const BandCells &cells, int k)
{
    if (side == PairSide::Right) {
        const int i = cells.nBit + k;
        return (cells.pMask[i >> 3] >> (i & 7)) & 1;
    }
    return (cells.pMask[k * cells.nMaskStep] >> cells.nBit) & 1;
}

// Sets the bit CellBit reads for cell k, leaving the other bits of its byte untouched.
template <PairSide side>
inline void SetCellBit(const BandCells &cells, int k)
{
    if (side == PairSide::Right) {
        const int i = cells.nBit + k;
        cells.pMask[i >> 3] = static_cast<BYTE>(cells.pMask[i >> 3] | (1u << (i & 7)));
    } else {
        BYTE &b = cells.pMask[k * cells.nMaskStep];
        b = static_cast<BYTE>(b | (1u << cells.nBit));
    }
}

} // namespace

// Applies the same per-cell rule as FillLevel0, but through BandCells pointers instead of a
// coordinate lookup per cell. It clears the out-of-map cells itself, so BlendBand does not clear
// level 0 on this path.
template <PairSide side>
void CSeamFinder::FillLevel0Rows(int16_t *pA, int16_t *pB, bool bLastChannel)
{
    const int nBand = m_nBandWidth;
    const int nShift = m_nChannel == 0 ? 16 : (m_nChannel == 1 ? 8 : 0);
    const int16_t nBackground = int16_t((m_pContext->m_crBackground >> nShift) & 0xFF);
    ForEachSeamRow([&](int r, int nMapRow, int nCol0, int j0, int j1) {
        int16_t *pRowA = pA + size_t(r) * nBand;
        int16_t *pRowB = pB + size_t(r) * nBand;
        // The cells outside the map stay zero.
        std::fill(pRowA, pRowA + j0, int16_t(0));
        std::fill(pRowB, pRowB + j0, int16_t(0));
        std::fill(pRowA + j1, pRowA + nBand, int16_t(0));
        std::fill(pRowB + j1, pRowB + nBand, int16_t(0));
        if (j0 >= j1) {
            return;
        }
        const BandCells a = CellsOf<side>(m_pImageA, m_pMaskA, m_rcOverlapA, nMapRow, nCol0 + j0, m_nChannel);
        const BandCells b = CellsOf<side>(m_pImageB, m_pMaskB, m_rcOverlapB, nMapRow, nCol0 + j0, m_nChannel);
        int16_t *pCellA = pRowA + j0;
        int16_t *pCellB = pRowB + j0;
        const int n = j1 - j0;
        // Blocks of eight cells; in a left/right pair's row a block both
        // images cover wholly takes their bytes without looking further.
        for (int k0 = 0; k0 < n; k0 += 8) {
            const int k1 = std::min(k0 + 8, n);
            // Only a left/right pair has eight cells in consecutive mask bits, so only it checks
            // all eight bits of each image in one read. The pixel step there is always 3.
            if (side == PairSide::Right && k1 - k0 == 8 &&
                (EightMaskBits(a.pMask, a.nBit + k0) & EightMaskBits(b.pMask, b.nBit + k0)) == 0xFF) {
                for (int k = k0; k < k1; ++k) {
                    pCellA[k] = int16_t(a.pPixel[3 * k]);
                    pCellB[k] = int16_t(b.pPixel[3 * k]);
                }
                continue;
            }
            for (int k = k0; k < k1; ++k) {
                const bool bInA = CellBit<side>(a, k);
                const bool bInB = CellBit<side>(b, k);
                const int16_t nB = bInB ? int16_t(b.pPixel[k * b.nPixelStep]) : nBackground;
                if (bInA) {
                    const int16_t nA = int16_t(a.pPixel[k * a.nPixelStep]);
                    pCellA[k] = nA;
                    pCellB[k] = bInB ? nB : nA;
                    if (bLastChannel && !bInB) {
                        SetCellBit<side>(b, k);
                    }
                } else {
                    pCellA[k] = nB;
                    pCellB[k] = nB;
                }
            }
        }
    });
}

// Writes only B's pixel bytes; B's mask was already updated during FillLevel0Rows of the last
// channel. Result levels are in units of 1/4096, so 128·4096 = 524288 becomes 128.
template <PairSide side>
void CSeamFinder::WriteBackRows(const int32_t *pResult)
{
    const int nBand = m_nBandWidth;
    ForEachSeamRow([&](int r, int nMapRow, int nCol0, int j0, int j1) {
        if (j0 >= j1) {
            return;
        }
        const BandCells b = CellsOf<side>(m_pImageB, m_pMaskB, m_rcOverlapB, nMapRow, nCol0 + j0, m_nChannel);
        const int32_t *pCell = pResult + size_t(r) * nBand + j0;
        const int n = j1 - j0;
        for (int k = 0; k < n; ++k) {
            // Negative gives 0, above 0xFFFFF gives 255, else v >> 12.
            b.pPixel[k * b.nPixelStep] = static_cast<BYTE>(std::clamp(pCell[k] >> 12, 0, 255));
        }
    });
}

// Plain form of WriteBackRows. Since 0xFFFFF >> 12 is 255, these explicit bounds give the same
// bytes as the clamp.
void CSeamFinder::WriteBack(const int32_t *pResult)
{
    const int nBand = m_nBandWidth;
    ForEachBandCell([&](int r, int j, int x, int y) {
        const int32_t v = pResult[size_t(r) * nBand + j];
        const BYTE value = v < 0 ? 0 : (v > 0xFFFFF ? 255 : static_cast<BYTE>(v >> 12));
        m_pImageB->Row(m_rcOverlapB.top + y)[3 * (m_rcOverlapB.left + x) + m_nChannel] = value;
    });
}

// Copies every pixel A covers on A's side of the seam into B and marks it in B's mask. Rows before
// the first seam row, m_pPath[1] being the last, use the first or last seam column. A seam row
// stops at the band's left edge (c - m), so the blended cells are not overwritten. A limit at or
// below zero copies nothing.
void CSeamFinder::CopySideOfA()
{
    const int m = m_nHalfBand;
    const int nFirst = FirstSeamRow();
    const int nLast = m_pPath[1];
    auto columnOf = [&](int nRow) {
        const int c = SeamColumn(nRow);
        // A gap at the first or last seam row gives a limit of 0, so those outer rows copy
        // nothing.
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
                // A gap row uses the previous row's full seam column, not c - m, since no band was
                // blended in it.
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
    // Reduce uses three taps and expand five. The values are copied into members on every call, so
    // GetKernels reflects the last BlendBand.
    static const int kReduce[5] = {8, 5, 1, 0, 0};
    static const int kExpand[5] = {8, 8, 5, 2, 1};
    std::copy_n(kReduce, 5, m_nReduceKernel);
    std::copy_n(kExpand, 5, m_nExpandKernel);
    m_nReduceTaps = 3;
    m_nExpandTaps = 5;

    // Checked after the kernels are set, so GetKernels is valid even when the blend is refused. A
    // seam with m_pPath[0] below 3 is rejected.
    if (!m_pPath || m_pPath[0] < 3 || m_nBandWidth <= 0) {
        return STITCH_E_INVALIDARG;
    }

    char bCancel = 0;
    // d is one percent of the progress range. The weights take 4d and each channel 32d, filling 4
    // + 3·32 = 100 percent. Example: from 0 to 100, channel 1 reports from 36 to 68.
    const double d = (nProgressTo - nProgressFrom) / 100.0;
    // Rounds to nearest for non-negative progress values.
    auto at = [](double x) { return static_cast<int>(x + 0.5); };
    auto report = [&](int nPercent) { return ReportProgress(uint32_t(nPercent), &bCancel); };
    // A step from p to q over two level steps reports p, the midpoint after
    // the first, q after the second, and q again at its end.
    auto midpoint = [](int p, int q) { return static_cast<int>(float(p) + float(q - p) / 2.0f); };

    const int nBand = m_nBandWidth;
    const int nRows = m_nSeamRows;
    const int nLevels = m_nLevels;
    // Row sums of the filters, reused by every step.
    bandfilters::Scratch rows;
    const kernels::Form form = m_form;
    // Starts from all four pyramids freed, so any left by an earlier cancelled call are released
    // before reallocating.
    FreePyramids();
    m_ppPyramidA = AllocPyramid<int16_t>(nLevels, nBand, nRows);
    m_ppPyramidB = AllocPyramid<int16_t>(nLevels, nBand, nRows);
    m_ppPyramidWeight = AllocPyramid<int32_t>(nLevels, nBand, nRows);
    m_ppPyramidResult = AllocPyramid<int32_t>(nLevels, nBand, nRows);
    auto width = [&](int l) { return nBand >> l; };
    auto height = [&](int l) { return nRows >> l; };
    // Frees every pyramid and reports bad input when a filter step fails.
    auto failed = [&] {
        FreePyramids();
        return STITCH_E_INVALIDARG;
    };

    if (report(nProgressFrom)) {
        return STITCH_CANCELLED;
    }
    // Weights need the band flags, so BuildWeights runs before FreeBand releases them.
    BuildWeights(m_ppPyramidWeight[0]);
    FreeBand();
    if (report(at(nProgressFrom + 2 * d))) {
        return STITCH_CANCELLED;
    }
    // The weight pyramid is reduced once and shared by all three channels.
    for (int l = 0; l + 1 < nLevels; ++l) {
        if (!bandfilters::Reduce(m_ppPyramidWeight[l], width(l), height(l), m_ppPyramidWeight[l + 1], m_nReduceKernel,
                                 rows, form)) {
            return failed();
        }
    }
    if (report(at(nProgressFrom + 4 * d))) {
        return STITCH_CANCELLED;
    }

    // m_nChannel is the member FillLevel0, FillLevel0Rows and the write-backs read, so it must not
    // change inside an iteration.
    for (m_nChannel = 0; m_nChannel < 3; ++m_nChannel) {
        const double x = nProgressFrom + 4 * d + m_nChannel * 32 * d;
        int16_t **ppA = m_ppPyramidA;
        int16_t **ppB = m_ppPyramidB;
        int32_t **ppR = m_ppPyramidResult;

        // Only the plain fill leaves out-of-map cells untouched, so level 0 is cleared here first.
        if (m_form == kernels::Form::Plain) {
            std::fill_n(ppA[0], size_t(nBand) * nRows, int16_t(0));
            std::fill_n(ppB[0], size_t(nBand) * nRows, int16_t(0));
            FillLevel0(ppA[0], ppB[0], m_nChannel == 2);
        } else if (m_side == PairSide::Right) {
            FillLevel0Rows<PairSide::Right>(ppA[0], ppB[0], m_nChannel == 2);
        } else {
            FillLevel0Rows<PairSide::Below>(ppA[0], ppB[0], m_nChannel == 2);
        }
        if (report(at(x + d))) {
            return STITCH_CANCELLED;
        }

        for (int l = 0; l + 1 < nLevels; ++l) {
            if (!bandfilters::Reduce(ppA[l], width(l), height(l), ppA[l + 1], m_nReduceKernel, rows, form) ||
                !bandfilters::Reduce(ppB[l], width(l), height(l), ppB[l + 1], m_nReduceKernel, rows, form)) {
                return failed();
            }
        }
        if (report(at(x + 6 * d))) {
            return STITCH_CANCELLED;
        }

        // Example: with d = 1 and x = 4, p = 10 and q = 27, and midpoint reports 18.
        int p = at(x + 6 * d);
        int q = at(x + 23 * d);
        if (report(p)) {
            return STITCH_CANCELLED;
        }
        // Runs from fine to coarse. Level l+1 is expanded into l before its own step rewrites it,
        // so each expand reads the reduced level.
        for (int l = 0; l + 1 < nLevels; ++l) {
            if (!bandfilters::ExpandInto(ppA[l + 1], width(l + 1), height(l + 1), ppA[l], width(l), -1, m_nExpandKernel,
                                         rows, form) ||
                !bandfilters::ExpandInto(ppB[l + 1], width(l + 1), height(l + 1), ppB[l], width(l), -1, m_nExpandKernel,
                                         rows, form)) {
                return failed();
            }
            if (report(l == 0 ? midpoint(p, q) : q)) {
                return STITCH_CANCELLED;
            }
        }
        if (report(q)) {
            return STITCH_CANCELLED;
        }

        // Each level is merged with the weight level of the same size into the result pyramid.
        for (int l = 0; l < nLevels; ++l) {
            bandfilters::Merge(ppA[l], ppB[l], m_ppPyramidWeight[l], ppR[l], size_t(width(l)) * size_t(height(l)),
                               form);
        }
        if (report(at(x + 24 * d))) {
            return STITCH_CANCELLED;
        }

        p = at(x + 24 * d);
        q = at(x + 31 * d);
        if (report(p)) {
            return STITCH_CANCELLED;
        }
        // Runs from coarse to fine, so each result level already holds everything expanded from
        // below it before it is expanded into the next finer one.
        for (int l = nLevels - 2; l >= 0; --l) {
            if (!bandfilters::ExpandInto(ppR[l + 1], width(l + 1), height(l + 1), ppR[l], width(l), +1, m_nExpandKernel,
                                         rows, form)) {
                return failed();
            }
            if (report(l == nLevels - 2 ? midpoint(p, q) : q)) {
                return STITCH_CANCELLED;
            }
        }
        if (report(q)) {
            return STITCH_CANCELLED;
        }

        if (m_form == kernels::Form::Plain) {
            WriteBack(ppR[0]);
        } else if (m_side == PairSide::Right) {
            WriteBackRows<PairSide::Right>(ppR[0]);
        } else {
            WriteBackRows<PairSide::Below>(ppR[0]);
        }
        if (report(at(x + 32 * d))) {
            return STITCH_CANCELLED;
        }
    }

    // Runs once, after all three channels have been blended and written back, then frees the
    // pyramids.
    CopySideOfA();
    FreePyramids();
    return STITCH_OK;
}
