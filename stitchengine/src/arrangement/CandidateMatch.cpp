// Candidate matching on the coarsest pyramid level: the offset windows, the
// strip match of one pair and the candidate lists of every photo.

#include "arrangement/Arrangement.h"

#include "image/Image.h"
#include "image/LogScale.h"
#include "model/LevelPair.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The share of the side across the line (1 / this, either way) a match
// reaching across looks at.
constexpr int kAcrossReachDen = 3;

// A list with room for `nRoom` entries whose unfilled entries name no cell
// and cost the most, so that a scan over the whole room never matches them.
NeighbourCandidate *NewCandidateList(int nRoom)
{
    auto *pList = new NeighbourCandidate[size_t(std::max(nRoom, 0))];
    for (int i = 0; i < nRoom; ++i) {
        pList[i].col = -1;
        pList[i].row = -1;
        pList[i].cost = DBL_MAX;
    }
    return pList;
}

// Per-pixel sums of blue + green + red over [0, x) x [0, y), (w + 1) x (h + 1).
std::vector<int64_t> ChannelSumTable(const CImage &image)
{
    const int w = image.Width();
    const int h = image.Height();
    std::vector<int64_t> table(size_t(w + 1) * size_t(h + 1), 0);
    for (int y = 0; y < h; ++y) {
        const BYTE *pRow = image.Row(y);
        int64_t nRowSum = 0;
        int64_t *pOut = &table[size_t(y + 1) * size_t(w + 1)];
        const int64_t *pAbove = &table[size_t(y) * size_t(w + 1)];
        for (int x = 0; x < w; ++x) {
            nRowSum += pRow[3 * x] + pRow[3 * x + 1] + pRow[3 * x + 2];
            pOut[x + 1] = pAbove[x + 1] + nRowSum;
        }
    }
    return table;
}

int64_t RegionSum(const std::vector<int64_t> &table, int w, int x0, int y0, int x1, int y1)
{
    const size_t stride = size_t(w + 1);
    return table[size_t(y1) * stride + size_t(x1)] - table[size_t(y0) * stride + size_t(x1)] -
           table[size_t(y1) * stride + size_t(x0)] + table[size_t(y0) * stride + size_t(x0)];
}

// The largest sum whose cost 16 x sum / N (in doubles, as the cost is
// taken) lies below dBest, or -1 when no sum's does. The cost never falls
// as the sum grows, so a running sum above this limit means a cost that is
// not below dBest. Sums stay within 3 x 510 x N.
int64_t SumLimit(double dBest, int64_t nPixels)
{
    const auto below = [&](int64_t nSum) { return 16.0 * double(nSum) / double(nPixels) < dBest; };
    const int64_t nMax = 3 * 510 * nPixels;
    // The cost of the largest sum is exactly 16 x 1530, that of 0 is 0.
    if (16.0 * 1530.0 < dBest) {
        return nMax;
    }
    if (!(0.0 < dBest)) {
        return -1;
    }
    // The guess lies within a step or two of the limit.
    int64_t nLimit = std::clamp<int64_t>(int64_t(dBest * double(nPixels) / 16.0), 0, nMax - 1);
    while (below(nLimit + 1)) {
        ++nLimit;
    }
    while (!below(nLimit)) {
        --nLimit;
    }
    return nLimit;
}

} // namespace

// ---------------------------------------------------------------------------
// Candidate matching
// ---------------------------------------------------------------------------

OffsetWindow CArrangement::SearchWindow(int nWidth, int nHeight, WindowKind kind, bool bWide)
{
    if (bWide) {
        OffsetWindow window = SearchWindow(nWidth, nHeight, kind, false);
        if (kind == WindowKind::Vertical) {
            window.dyTo = std::max(window.dyTo, nHeight - std::max(6, nHeight / 16) + 1);
        } else {
            window.dxTo = std::max(window.dxTo, nWidth - std::max(6, nWidth / 16) + 1);
        }
        return window;
    }
    // Along the search direction the window runs from no shift to the larger
    // of a fraction of the side and the side less a margin; across it, a
    // tenth of the side either way, or a few pixels for a short side.
    struct Shape {
        int nAlongNum, nAlongDen, nAlongMargin;
        int nAcrossFrom, nAcrossSmall;
    };
    static constexpr Shape kVertical{5, 6, 8, 70, 6};
    static constexpr Shape kHorizontalWide{3, 4, 12, 50, 4};
    static constexpr Shape kHorizontal{7, 8, 8, 70, 6};
    const bool bVertical = kind == WindowKind::Vertical;
    const Shape &shape = bVertical ? kVertical : kind == WindowKind::HorizontalWide ? kHorizontalWide : kHorizontal;
    const int nAlong = bVertical ? nHeight : nWidth;
    const int nAcross = bVertical ? nWidth : nHeight;
    const int nReach = std::max(shape.nAlongNum * nAlong / shape.nAlongDen, nAlong - shape.nAlongMargin);
    const int nSide = nAcross >= shape.nAcrossFrom ? nAcross / 10 : shape.nAcrossSmall;
    OffsetWindow window;
    if (bVertical) {
        window.dxFrom = -nSide;
        window.dxTo = nSide;
        window.dyTo = nReach;
    } else {
        window.dxTo = nReach;
        window.dyFrom = -nSide;
        window.dyTo = nSide;
    }
    return window;
}

OffsetWindow CArrangement::AcrossReach(const OffsetWindow &window, int nWidth, int nHeight, WindowKind kind)
{
    OffsetWindow reach = window;
    if (kind == WindowKind::Vertical) {
        reach.dxFrom = std::min(window.dxFrom, -(nWidth / kAcrossReachDen));
        reach.dxTo = std::max(window.dxTo, nWidth / kAcrossReachDen + 1);
    } else {
        reach.dyFrom = std::min(window.dyFrom, -(nHeight / kAcrossReachDen));
        reach.dyTo = std::max(window.dyTo, nHeight / kAcrossReachDen + 1);
    }
    return reach;
}

WindowKind CArrangement::NextWindowKind() const
{
    if (m_nLayout == STITCH_VERTICAL) {
        return WindowKind::Vertical;
    }
    if (m_nLayout == STITCH_360 || (m_nLayout == STITCH_TILE && m_nCells > 10)) {
        return WindowKind::HorizontalWide;
    }
    return WindowKind::Horizontal;
}

StripMatch CArrangement::MatchStrip(const CImage &a, const CImage &b, const OffsetWindow &window, double dBelow)
{
    StripMatch best{0, 0, DBL_MAX};
    const int wA = a.Width();
    const int hA = a.Height();
    const int wB = b.Width();
    const int hB = b.Height();
    const std::vector<int64_t> sumsA = ChannelSumTable(a);
    const std::vector<int64_t> sumsB = ChannelSumTable(b);
    for (int dy = window.dyFrom; dy < window.dyTo; ++dy) {
        for (int dx = window.dxFrom; dx < window.dxTo; ++dx) {
            // B's rectangle placed at (dx, dy) in A, cut to A.
            const int x0 = std::max(0, dx);
            const int x1 = std::min(wA, dx + wB);
            const int y0 = std::max(0, dy);
            const int y1 = std::min(hA, dy + hB);
            if (x1 - x0 <= 2 || y1 - y0 <= 2) {
                continue;
            }
            const int64_t nPixels = int64_t(x1 - x0) * (y1 - y0);
            const int64_t nMeanA = RegionSum(sumsA, wA, x0, y0, x1, y1) / (3 * nPixels);
            const int64_t nMeanB = RegionSum(sumsB, wB, x0 - dx, y0 - dy, x1 - dx, y1 - dy) / (3 * nPixels);
            const int d = int(nMeanB - nMeanA);
            const int nBytes = 3 * (x1 - x0);
            // The partial cost is normalised by the whole overlap, so it
            // only grows: stop as soon as it reaches the best, that is as
            // soon as the sum passes the limit of the best.
            const int64_t nLimit = SumLimit(std::min(best.cost, dBelow), nPixels);
            int64_t nSum = 0;
            bool bAbandoned = false;
            for (int y = y0; y < y1; ++y) {
                const BYTE *pA = a.Row(y) + 3 * x0;
                const BYTE *pB = b.Row(y - dy) + 3 * (x0 - dx);
                nSum += RowAbsDiffSum(pA, pB, nBytes, d);
                if (nSum > nLimit) {
                    bAbandoned = true;
                    break;
                }
            }
            if (!bAbandoned) {
                best = StripMatch{dx, dy, 16.0 * double(nSum) / double(nPixels)};
            }
        }
    }
    return best;
}

int CArrangement::MatchPair(int nCellA, int nCellB)
{
    CStitchImage *pA = RecordAt(nCellA);
    CStitchImage *pB = RecordAt(nCellB);
    const int nLevel = m_pContext->m_nCoarsestLevel;
    if (pA == nullptr || pB == nullptr || nLevel < 0) {
        return STITCH_E_BADINPUT;
    }
    const STITCH_HANDLE hA = pA->GetLevel(nLevel);
    const STITCH_HANDLE hB = hA ? pB->GetLevel(nLevel) : nullptr;
    CImage imageA;
    CImage imageB;
    auto fail = [&]() {
        imageA.Release();
        imageB.Release();
        pA->ReleaseLevel(nLevel);
        pB->ReleaseLevel(nLevel);
        return STITCH_E_BADINPUT;
    };
    if (hA == nullptr || hB == nullptr || imageA.Attach(hA) != 0 || imageB.Attach(hB) != 0) {
        return fail();
    }
    if (imageA.Lock() != 0 || imageB.Lock() != 0 || imageA.BitCount() != 24 || imageB.BitCount() != 24) {
        return fail();
    }
    const int nCols = m_nGridCols;
    const int32_t nColB = nCellB % nCols;
    const int32_t nRowB = nCellB / nCols;
    // Blind to exposure, the pair is matched on the photos' copies on a
    // logarithmic scale, made once a pass.
    const CImage *pMatchedA = &imageA;
    const CImage *pMatchedB = &imageB;
    if (m_bLevelled) {
        pMatchedA = LevelledCopy(nCellA, imageA);
        pMatchedB = pMatchedA ? LevelledCopy(nCellB, imageB) : nullptr;
        if (pMatchedA == nullptr || pMatchedB == nullptr) {
            return fail();
        }
    }
    const CImage &matchedA = *pMatchedA;
    const CImage &matchedB = *pMatchedB;
    auto match = [&](const OffsetWindow &window) {
        return KeptMatch(*pA, *pB, matchedA, matchedB, window, m_bLevelled);
    };
    const WindowKind kind = NextWindowKind();
    const OffsetWindow window = SearchWindow(imageA.Width(), imageA.Height(), kind, m_bWideReach);
    StripMatch next = match(window);
    // Reaching across, the bands either side of the window are matched
    // too; its own match is the wide try's. A tie goes to the band before
    // the window, then to the window.
    if (m_bAcrossReach) {
        const OffsetWindow reach = AcrossReach(window, imageA.Width(), imageA.Height(), kind);
        const bool bVertical = kind == WindowKind::Vertical;
        OffsetWindow before = reach;
        OffsetWindow after = reach;
        if (bVertical) {
            before.dxTo = window.dxFrom;
            after.dxFrom = window.dxTo;
        } else {
            before.dyTo = window.dyFrom;
            after.dyFrom = window.dyTo;
        }
        // A band's match is a neighbour of the line only where it lies
        // further along the line than across it (each a share of its
        // side): beyond that it is a neighbour beside the line, a row's
        // photo handed over as a column.
        const int nWidth = imageA.Width();
        const int nHeight = imageA.Height();
        auto alongTheLine = [&](const StripMatch &m) {
            const int64_t along = bVertical ? int64_t(m.dy) * nWidth : int64_t(m.dx) * nHeight;
            const int64_t across = bVertical ? int64_t(std::abs(m.dx)) * nHeight : int64_t(std::abs(m.dy)) * nWidth;
            return along > across;
        };
        // Only a band's places that beat the window's match (or tie it, in
        // the band before) are looked at to the end: the band's match is
        // the same where it is taken.
        const StripMatch first =
            MatchStrip(matchedA, matchedB, before, next.cost == DBL_MAX ? DBL_MAX : std::nextafter(next.cost, DBL_MAX));
        if (first.cost <= next.cost && alongTheLine(first)) {
            next = first;
        }
        const StripMatch last = MatchStrip(matchedA, matchedB, after, next.cost);
        if (last.cost < next.cost && alongTheLine(last)) {
            next = last;
        }
    }
    // One entry per other cell: the lists were made with that much room.
    if (pA->m_arrange.nCandRight < m_nCells - 1) {
        pA->m_arrange.pCandRight[pA->m_arrange.nCandRight++] =
            NeighbourCandidate{nColB, nRowB, next.dx, next.dy, next.cost};
    }
    if (m_nLayout == STITCH_TILE) {
        const StripMatch below =
            match(SearchWindow(imageA.Width(), imageA.Height(), WindowKind::Vertical, m_bWideReach));
        if (pA->m_arrange.nCandBelow < m_nCells - 1) {
            pA->m_arrange.pCandBelow[pA->m_arrange.nCandBelow++] =
                NeighbourCandidate{nColB, nRowB, below.dx, below.dy, below.cost};
        }
    }
    imageA.Unlock();
    imageB.Unlock();
    return STITCH_OK;
}

const CImage *CArrangement::LevelledCopy(int nCell, const CImage &level)
{
    if (m_levelled.size() != size_t(std::max(m_nCells, 0))) {
        m_levelled.clear();
        m_levelled.resize(size_t(std::max(m_nCells, 0)));
    }
    if (nCell < 0 || size_t(nCell) >= m_levelled.size()) {
        return nullptr;
    }
    std::unique_ptr<CImage> &copy = m_levelled[size_t(nCell)];
    if (!copy) {
        auto made = std::make_unique<CImage>();
        if (LogScaleCopy(level, *made) != 0) {
            return nullptr;
        }
        copy = std::move(made);
    }
    return copy.get();
}

bool CArrangement::MatchNear(CStitchImage &a, CStitchImage &b, int dx, int dy, StripMatch *pMatch) const
{
    if (m_pContext->m_nCoarsestLevel < 0) {
        return false;
    }
    // The coarsest level stays held, as the candidate matching leaves it.
    CLevelPair levels(&a, &b, m_pContext->m_nCoarsestLevel, false);
    if (!levels.Ok()) {
        return false;
    }
    const OffsetWindow near{dx - kSettleReach, dx + kSettleReach + 1, dy - kSettleReach, dy + kSettleReach + 1};
    *pMatch = MatchStrip(levels.A(), levels.B(), near);
    return pMatch->cost < DBL_MAX;
}

bool CArrangement::MatchAsTaken(CStitchImage &a, CStitchImage &b, StripMatch *pMatch) const
{
    if (m_pContext->m_nCoarsestLevel < 0) {
        return false;
    }
    CLevelPair levels(&a, &b, m_pContext->m_nCoarsestLevel, false);
    if (!levels.Ok()) {
        return false;
    }
    const OffsetWindow window = SearchWindow(levels.A().Width(), levels.A().Height(), NextWindowKind());
    *pMatch = KeptMatch(a, b, levels.A(), levels.B(), window, false);
    return pMatch->cost < DBL_MAX;
}

StripMatch CArrangement::KeptMatch(const CStitchImage &a, const CStitchImage &b, const CImage &imageA,
                                   const CImage &imageB, const OffsetWindow &window, bool bLevelled) const
{
    if (!m_stripMatches) {
        return MatchStrip(imageA, imageB, window);
    }
    const auto key = std::make_tuple(a.m_photo.strPath, b.m_photo.strPath, window.dxFrom, window.dxTo, window.dyFrom,
                                     window.dyTo, bLevelled);
    const auto found = m_stripMatches->find(key);
    if (found != m_stripMatches->end()) {
        return found->second;
    }
    const StripMatch strip = MatchStrip(imageA, imageB, window);
    m_stripMatches->emplace(key, strip);
    return strip;
}

int CArrangement::BuildCandidates()
{
    const int n = m_nCells;
    const auto [nFrom, nSpan] = StageProgress(Stage::Matching);
    for (int k = 0; k < n; ++k) {
        const int nBefore = nFrom + k * nSpan / n;
        if (Report(nBefore)) {
            return STITCH_CANCELLED;
        }
        CStitchImage *pA = RecordAt(k);
        if (pA != nullptr) {
            delete[] pA->m_arrange.pCandRight;
            pA->m_arrange.pCandRight = nullptr;
            pA->m_arrange.pCandRight = NewCandidateList(n - 1);
            pA->m_arrange.nCandRight = 0;
            if (m_nLayout == STITCH_TILE) {
                delete[] pA->m_arrange.pCandBelow;
                pA->m_arrange.pCandBelow = nullptr;
                pA->m_arrange.pCandBelow = NewCandidateList(n - 1);
                pA->m_arrange.nCandBelow = 0;
            }
        }
        const int nShare = (k + 1) * nSpan / n - k * nSpan / n;
        for (int m = 0; m < n; ++m) {
            if (Report(nBefore + nShare * m / n)) {
                return STITCH_CANCELLED;
            }
            if (pA == nullptr || m == k || RecordAt(m) == nullptr) {
                continue;
            }
            const int rc = MatchPair(k, m);
            if (rc != STITCH_OK) {
                return rc;
            }
        }
    }
    if (Report(nFrom + nSpan)) {
        return STITCH_CANCELLED;
    }
    return STITCH_OK;
}
