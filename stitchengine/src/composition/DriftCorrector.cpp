/*
 * Turns the brightness differences measured between neighbouring photos into one additive offset
 * per photo, kept in each record's m_place.nBrightness. MeasurePair places B inside A at the
 * coarsest pyramid level by the mean offset of the pair's points, averages the usable pixel sums
 * of both over the overlap and writes B's mean minus A's into A's right or lower nDiff.
 * CorrectRing measures row 0's right pairs and hands them to SpreadRing; Correct measures every
 * pair of listed cells and runs Relax. Both zero their photos' offsets first, so with drift
 * correction switched off every offset stays 0.
 */
#include "composition/DriftCorrector.h"

#include "image/Image.h"
#include "model/StitchContext.h"

#include <cstdint>
#include <vector>

namespace {

// A pixel counts only when the sum of its blue, green and red lies inside
// these limits in both photos: nearly black and blown-out pixels say
// nothing about exposure.
constexpr int kSumLow = 46;
constexpr int kSumHigh = 719;
constexpr int kRelaxSweeps = 50;

int PixelSum(const CImage &image, int x, int y)
{
    // Three bytes per pixel; MeasurePair reads only images with a bit count of 24, so the sum lies
    // between 0 and 765.
    const BYTE *p = image.Row(y) + 3 * x;
    return p[0] + p[1] + p[2];
}

} // namespace

void CDriftCorrector::MeasurePair(int nColA, int nRowA, int nColB, int nRowB)
{
    const CImageGrid &grid = m_pContext->m_grid;
    // Cells in the same row are measured as a right pair, any other as a lower pair; the result
    // goes into A's record either way.
    MeasurePair(NeighbourPair{nColA, nRowA, nColB, nRowB, nRowA == nRowB ? PairSide::Right : PairSide::Below,
                              grid.GetAt(nColA, nRowA), grid.GetAt(nColB, nRowB)});
}

void CDriftCorrector::MeasurePair(const NeighbourPair &pair)
{
    CStitchImage *pA = pair.pA;
    CStitchImage *pB = pair.pB;
    if (pA == nullptr || pB == nullptr) {
        return;
    }
    const PairSide side = pair.side;
    int32_t &nDifference = pA->Side(side).nDiff;
    // Cleared before any early return, so every skipped or failed measurement leaves 0 rather than
    // an earlier value.
    nDifference = 0;

    const int nCoarsest = m_pContext->m_nCoarsestLevel;
    if (nCoarsest < 0 || m_pContext->m_nFinestLevel < 0) {
        return; // no pyramid
    }
    const int64_t nCoarse = LevelFactor(nCoarsest);
    const int64_t nFine = LevelFactor(m_pContext->m_nFinestLevel);

    // B's mean offset in A at the coarsest level, from the pair's points
    // (which are at the finest level).
    const PairPointSet &set = pA->Side(side).points;
    const int k = set.nCount;
    int64_t dx = 0;
    int64_t dy = 0;
    // With no points, or more than the set holds, the offset stays 0 and B is taken to sit on A.
    if (k >= 1 && k <= kMaxPairPoints) {
        int64_t nSumX = 0;
        int64_t nSumY = 0;
        for (int i = 0; i < k; ++i) {
            nSumX += int64_t(set.pairs[i].ptImage.x) - set.pairs[i].ptNeighbour.x;
            nSumY += int64_t(set.pairs[i].ptImage.y) - set.pairs[i].ptNeighbour.y;
        }
        // Finest-level offsets scaled to the coarsest level, then averaged, in truncating integer
        // division: factors 1 and 8 with four points summing to 400 give 400 / 8 = 50, then 50 / 4
        // = 12.
        dx = ((nFine * nSumX) / nCoarse) / k;
        dy = ((nFine * nSumY) / nCoarse) / k;
    }

    RECT rcA = {0, 0, int32_t(pA->m_photo.nWidth / nCoarse), int32_t(pA->m_photo.nHeight / nCoarse)};
    RECT rcB = {0, 0, int32_t(pB->m_photo.nWidth / nCoarse), int32_t(pB->m_photo.nHeight / nCoarse)};
    // B's frame in A's coordinates: A's pixel x matches B's pixel x - dx.
    OffsetRect(&rcB, int32_t(dx), int32_t(dy));
    RECT rcOverlap;
    if (!IntersectRect(&rcOverlap, &rcA, &rcB)) {
        return;
    }

    // A level that cannot be had leaves the difference at 0.
    CImage imageA;
    CImage imageB;
    const STITCH_HANDLE hA = pA->GetLevel(nCoarsest);
    const STITCH_HANDLE hB = pB->GetLevel(nCoarsest);
    if (hA == nullptr || hB == nullptr || imageA.Attach(hA) != 0 || imageB.Attach(hB) != 0 || imageA.Lock() != 0) {
        return;
    }
    if (imageB.Lock() != 0) {
        imageA.Unlock();
        return;
    }
    const int nArea = (rcOverlap.right - rcOverlap.left) * (rcOverlap.bottom - rcOverlap.top);
    // Never read beyond the levels actually held.
    RECT rcHeldA = {0, 0, imageA.Width(), imageA.Height()};
    RECT rcHeldB = {0, 0, imageB.Width(), imageB.Height()};
    OffsetRect(&rcHeldB, int32_t(dx), int32_t(dy));
    RECT rcRead;
    int64_t nSumA = 0;
    int64_t nSumB = 0;
    int64_t g = 0;
    // Reading is clipped to the overlap and to both levels actually held, B's shifted by the same
    // offset; any other bit depth leaves g at 0.
    if (imageA.BitCount() == 24 && imageB.BitCount() == 24 && IntersectRect(&rcRead, &rcOverlap, &rcHeldA) &&
        IntersectRect(&rcRead, &rcRead, &rcHeldB)) {
        for (int y = rcRead.top; y < rcRead.bottom; ++y) {
            for (int x = rcRead.left; x < rcRead.right; ++x) {
                const int sA = PixelSum(imageA, x, y);
                const int sB = PixelSum(imageB, int(x - dx), int(y - dy));
                if (sA >= kSumLow && sA <= kSumHigh && sB >= kSumLow && sB <= kSumHigh) {
                    nSumA += sA;
                    nSumB += sB;
                    ++g;
                }
            }
        }
    }
    // At least a tenth of the nominal overlap must be usable, so a 40 x 30 overlap needs 120
    // pixels; g > 0 covers overlaps under 10 pixels, whose tenth is 0.
    if (g >= nArea / 10 && g > 0) {
        // Dividing by 3g gives each photo's mean channel value, each truncated on its own: sums
        // 45000 and 42000 over 100 pixels give 150 - 140 = 10.
        nDifference = int32_t(nSumB / (3 * g) - nSumA / (3 * g));
    }
    imageA.Unlock();
    imageB.Unlock();
    imageA.Release();
    imageB.Release();
}

void CDriftCorrector::SpreadRing()
{
    CImageGrid &grid = m_pContext->m_grid;
    const int n = grid.m_nCols;
    if (n <= 0) {
        return;
    }
    std::vector<int64_t> d(size_t(n), 0);
    int64_t nTotal = 0;
    for (int j = 0; j < n; ++j) {
        if (const CStitchImage *p = grid.GetAt(j, 0)) {
            d[size_t(j)] = p->m_right.nDiff;
        }
        nTotal += d[size_t(j)];
    }
    // Photo l is darkened by the brightening accumulated before it (the
    // closing pair's first), and the closing error is shared evenly.
    std::vector<int64_t> c(size_t(n), 0);
    // Starts with the closing pair's difference, from the last photo to photo 0.
    int64_t nAccumulated = d[size_t(n - 1)];
    int64_t nSum = 0;
    for (int l = 0; l < n; ++l) {
        if (l > 0) {
            nAccumulated += d[size_t(l - 1)];
        }
        // An even share of the total minus the brightening accumulated before photo l. For
        // differences 6, 3, 0 this gives 0, -3, -3, mean -2, offsets 2, -1, -1, and every pair's
        // corrected difference becomes 3.
        c[size_t(l)] = (l * nTotal) / n - nAccumulated;
        nSum += c[size_t(l)];
    }
    // Removing the mean centres the offsets on zero, up to the truncation of the division.
    const int64_t nMean = nSum / n;
    for (int l = 0; l < n; ++l) {
        if (CStitchImage *p = grid.GetAt(l, 0)) {
            p->m_place.nBrightness = int32_t(c[size_t(l)] - nMean);
        }
    }
}

void CDriftCorrector::CorrectRing()
{
    CImageGrid &grid = m_pContext->m_grid;
    const int n = grid.m_nCols;
    for (int j = 0; j < n; ++j) {
        if (CStitchImage *p = grid.GetAt(j, 0)) {
            p->m_place.nBrightness = 0;
        }
    }
    if (!m_pContext->m_bDriftCorrection || n <= 0) {
        return;
    }
    // Row 0's pairs from the left, then the closing pair.
    grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [this](const NeighbourPair &pair) {
        if (pair.InStrip(PairSide::Right)) {
            MeasurePair(pair);
        }
    });
    SpreadRing();
}

void CDriftCorrector::Correct()
{
    CImageGrid &grid = m_pContext->m_grid;
    CGridCellList cells;
    grid.CollectCells(cells);
    grid.ForEachListedRecord(cells, 0, [](CStitchImage &record, int, int) { record.m_place.nBrightness = 0; });
    if (!m_pContext->m_bDriftCorrection) {
        return;
    }
    grid.ForEachNeighbourPair(PairOrder::RightThenBelowByCells, [&](const NeighbourPair &pair) {
        // A pair is measured only when both of its cells are in the list Correct collected.
        if (cells.Contains(pair.nCol, pair.nRow) && cells.Contains(pair.nNbCol, pair.nNbRow)) {
            MeasurePair(pair);
        }
    });
    Relax(cells);
}

void CDriftCorrector::RelaxSweep(const CGridCellList &cells)
{
    CImageGrid &grid = m_pContext->m_grid;
    int64_t nAccumulated = 0;
    int nListed = 0;
    grid.ForEachListedRecord(cells, 0, [&](CStitchImage &x, int c, int r) {
        ++nListed;
        const int64_t cX = x.m_place.nBrightness;
        int64_t nSum = 0;
        int e = 0;
        if (const CStitchImage *pL = grid.GetListed(cells, c - 1, r)) {
            // Each term is one pair's residual under the current offsets, signed so a positive
            // value means this photo is too bright; for a pair this photo heads, the measured
            // difference enters with the opposite sign.
            nSum += cX + pL->m_right.nDiff - pL->m_place.nBrightness;
            ++e;
        }
        if (const CStitchImage *pR = grid.GetListed(cells, c + 1, r)) {
            nSum += cX - x.m_right.nDiff - pR->m_place.nBrightness;
            ++e;
        }
        if (const CStitchImage *pU = grid.GetListed(cells, c, r - 1)) {
            nSum += cX + pU->m_below.nDiff - pU->m_place.nBrightness;
            ++e;
        }
        if (const CStitchImage *pD = grid.GetListed(cells, c, r + 1)) {
            nSum += cX - x.m_below.nDiff - pD->m_place.nBrightness;
            ++e;
        }
        // A photo without neighbours has nothing to agree with and keeps
        // its offset.
        if (e > 0) {
            // Moves the offset by half the mean residual: a lone left neighbour with difference 10
            // and both offsets 0 sets it to -5. Records updated earlier in the sweep already feed
            // later ones.
            x.m_place.nBrightness = int32_t(cX - nSum / (2 * e));
        }
        nAccumulated += x.m_place.nBrightness;
    });
    if (nListed == 0) {
        return;
    }
    // Subtracting the mean after each sweep keeps the offsets from drifting together over the 50
    // sweeps.
    const int64_t nMean = nAccumulated / nListed;
    grid.ForEachListedRecord(cells, 0, [nMean](CStitchImage &record, int, int) {
        record.m_place.nBrightness = int32_t(record.m_place.nBrightness - nMean);
    });
}

void CDriftCorrector::Relax(const CGridCellList &cells)
{
    for (int nSweep = 0; nSweep < kRelaxSweeps; ++nSweep) {
        RelaxSweep(cells);
    }
}
