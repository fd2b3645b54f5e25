// The image arrangement: candidate matching on the coarsest pyramid level,
// pruning, and the final reordering of the records. The ordering searches
// themselves are in ArrangementSearch.cpp.

#include "arrangement/Arrangement.h"

#include "image/Image.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Most candidates a photo keeps after pruning (one fewer above 20 photos).
constexpr int kKeptCandidates = 4;
constexpr int kManyPhotos = 20;

// Sorts the first g positions of list[0 .. nCount) by ascending cost: each
// step takes the first minimum among the remaining entries out and shifts
// the entries before it up by one, so the rest keeps its matching order.
void SortCheapest(NeighbourCandidate *pList, int nCount, int g)
{
    for (int i = 0; i < g && i < nCount; ++i) {
        int nMin = i;
        for (int j = i + 1; j < nCount; ++j) {
            if (pList[j].cost < pList[nMin].cost) {
                nMin = j;
            }
        }
        if (nMin != i) {
            const NeighbourCandidate chosen = pList[nMin];
            std::move_backward(pList + i, pList + nMin, pList + nMin + 1);
            pList[i] = chosen;
        }
    }
}

int CountBelow(const NeighbourCandidate *pList, int g, double dThreshold)
{
    int k = 0;
    for (int i = 0; i < g; ++i) {
        if (pList[i].cost < dThreshold) {
            ++k;
        }
    }
    return k;
}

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

} // namespace

// ---------------------------------------------------------------------------
// Free helpers
// ---------------------------------------------------------------------------

int RowAbsDiffSumScalar(const uint8_t *pA, const uint8_t *pB, int nBytes, int d)
{
    int nSum = 0;
    for (int i = 0; i < nBytes; ++i) {
        nSum += std::abs(int(pA[i]) + d - int(pB[i]));
    }
    return nSum;
}

int RowAbsDiffSum(const uint8_t *pA, const uint8_t *pB, int nBytes, int d)
{
#if defined(__SSE2__)
    // 16 bytes at a time in 16-bit lanes: a + d - b lies in -510 .. 510, its
    // absolute value is max(x, -x), and pairs of lanes are added into 32 bits.
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i lift = _mm_set1_epi16(int16_t(d));
    __m128i sums = zero;
    int i = 0;
    for (; i + 16 <= nBytes; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pA + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pB + i));
        const __m128i lo = _mm_sub_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), lift), _mm_unpacklo_epi8(b, zero));
        const __m128i hi = _mm_sub_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), lift), _mm_unpackhi_epi8(b, zero));
        const __m128i absLo = _mm_max_epi16(lo, _mm_sub_epi16(zero, lo));
        const __m128i absHi = _mm_max_epi16(hi, _mm_sub_epi16(zero, hi));
        sums = _mm_add_epi32(sums, _mm_madd_epi16(_mm_add_epi16(absLo, absHi), ones));
    }
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), sums);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3] + RowAbsDiffSumScalar(pA + i, pB + i, nBytes - i, d);
#else
    return RowAbsDiffSumScalar(pA, pB, nBytes, d);
#endif
}

void SwapImageRecords(CStitchImage &a, CStitchImage &b)
{
    a.Swap(b);
    std::swap(a.m_pCandRight, b.m_pCandRight);
    std::swap(a.m_nCandRight, b.m_nCandRight);
    std::swap(a.m_nTargetCol, b.m_nTargetCol);
    std::swap(a.m_nTargetRow, b.m_nTargetRow);
}

int IsPrime(int n)
{
    if (n < 4) {
        return 1;
    }
    if (n % 2 == 0) {
        return 0;
    }
    for (int64_t i = 3; i * i <= n; ++i) {
        if (n % i == 0) {
            return 0;
        }
    }
    return 1;
}

int CellInList(int nCol, int nRow, const int32_t *pCells, int nCount)
{
    for (int i = 0; i < nCount; ++i) {
        if (pCells[2 * i] == nCol && pCells[2 * i + 1] == nRow) {
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Construction and the run
// ---------------------------------------------------------------------------

CArrangement::CArrangement(CStitchContext *pContext, int nTrialCols) : m_pContext(pContext), m_nTrialCols(nTrialCols)
{
    const CImageGrid &grid = pContext->m_grid;
    m_nCells = std::max(grid.m_nCols, 0) * std::max(grid.m_nRows, 0);
    m_nLayout = grid.m_nLayout;
    m_nGridCols = std::max(grid.m_nCols, 1);
}

CArrangement::~CArrangement()
{
    ReleaseLists();
}

int CArrangement::Run(int nMaxCols, int nMaxRows, ArrangeMode mode)
{
    m_nMaxCols = nMaxCols;
    m_nMaxRows = nMaxRows;
    m_bAuto = mode == ArrangeMode::Auto;
    m_bComposite = false;
    m_bCancel = 0;
    if (m_bAuto) {
        const int n = m_nCells;
        if (n >= 4 && !IsPrime(n)) {
            m_bComposite = true;
            if (m_nLayout == STITCH_TILE) {
                m_nProgressFrom = 0;
                m_nProgressTo = 80;
            } else if (m_nLayout == STITCH_VERTICAL) {
                m_nProgressFrom = 90;
                m_nProgressTo = 100;
            } else {
                m_nProgressFrom = 80;
                m_nProgressTo = 90;
            }
        } else if (m_nLayout == STITCH_VERTICAL) {
            m_nProgressFrom = 50;
            m_nProgressTo = 100;
        } else {
            m_nProgressFrom = 0;
            m_nProgressTo = 50;
        }
    }
    return RunPipeline();
}

bool CArrangement::ListsReused() const
{
    return m_bAuto && m_bComposite && m_nLayout != STITCH_TILE;
}

int CArrangement::RunPipeline()
{
    bool bReuse = ListsReused();
    if (bReuse) {
        // The grid run before this one left its lists; a record without
        // them (that run failed) means matching again.
        for (int k = 0; k < m_nCells; ++k) {
            const CStitchImage *pRecord = RecordAt(k);
            if (pRecord && (pRecord->m_pCandRight == nullptr || pRecord->m_pCandBelow == nullptr)) {
                bReuse = false;
            }
        }
    }
    if (bReuse) {
        if (m_nLayout == STITCH_VERTICAL) {
            const int nCopy = std::min(m_nCells - 1, kKeptCandidates);
            for (int k = 0; k < m_nCells; ++k) {
                CStitchImage *pRecord = RecordAt(k);
                if (pRecord == nullptr) {
                    continue;
                }
                for (int i = 0; i < nCopy; ++i) {
                    NeighbourCandidate entry = pRecord->m_pCandBelow[i];
                    std::swap(entry.col, entry.row);
                    pRecord->m_pCandRight[i] = entry;
                }
                pRecord->m_nCandRight = pRecord->m_nCandBelow;
            }
        }
    } else {
        const int rc = BuildCandidates();
        if (rc != STITCH_OK) {
            return rc;
        }
    }
    PruneCandidates();
    if (m_bAuto) {
        NoteNearestMiss();
    }

    int rc;
    if (m_nLayout == STITCH_TILE) {
        rc = OrderGrid();
    } else {
        rc = BuildIncoming();
        if (rc != STITCH_E_GEOMETRY) {
            rc = OrderChain();
        }
    }
    if (rc != STITCH_OK && rc != STITCH_E_GEOMETRY) {
        return rc;
    }
    if (m_linkConfirmer && !m_bWideReach && (rc == STITCH_E_GEOMETRY || !OrderConfirmed())) {
        rc = SearchWider(rc);
        if (rc != STITCH_OK && rc != STITCH_E_GEOMETRY) {
            return rc;
        }
    }
    // A row or column stitched along a link its photos do not have would
    // place a photo by a made-up offset: the order is refused instead.
    if (!m_bAuto && (m_nLayout == STITCH_HORIZONTAL || m_nLayout == STITCH_VERTICAL) && HasUnacceptableLink()) {
        return STITCH_E_NOLAYOUT;
    }
    if (rc == STITCH_E_GEOMETRY) {
        return STITCH_OK;
    }
    if (!m_bAuto) {
        return ApplyOrder();
    }
    ReleaseLists();
    return STITCH_OK;
}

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
    const int w = nWidth;
    const int h = nHeight;
    OffsetWindow window;
    switch (kind) {
    case WindowKind::Vertical:
        window.dxFrom = w >= 70 ? -(w / 10) : -6;
        window.dxTo = w >= 70 ? w / 10 : 6;
        window.dyFrom = 0;
        window.dyTo = std::max(5 * h / 6, h - 8);
        break;
    case WindowKind::HorizontalWide:
        window.dxFrom = 0;
        window.dxTo = std::max(3 * w / 4, w - 12);
        window.dyFrom = h >= 50 ? -(h / 10) : -4;
        window.dyTo = h >= 50 ? h / 10 : 4;
        break;
    case WindowKind::Horizontal:
        window.dxFrom = 0;
        window.dxTo = std::max(7 * w / 8, w - 8);
        window.dyFrom = h >= 70 ? -(h / 10) : -6;
        window.dyTo = h >= 70 ? h / 10 : 6;
        break;
    }
    return window;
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

StripMatch CArrangement::MatchStrip(const CImage &a, const CImage &b, const OffsetWindow &window)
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
            int64_t nSum = 0;
            bool bAbandoned = false;
            double dCost = 0.0;
            for (int y = y0; y < y1; ++y) {
                const BYTE *pA = a.Row(y) + 3 * x0;
                const BYTE *pB = b.Row(y - dy) + 3 * (x0 - dx);
                nSum += RowAbsDiffSum(pA, pB, nBytes, d);
                // The partial cost is normalised by the whole overlap, so it
                // only grows: stop as soon as it reaches the best.
                dCost = 16.0 * double(nSum) / double(nPixels);
                if (!(dCost < best.cost)) {
                    bAbandoned = true;
                    break;
                }
            }
            if (!bAbandoned) {
                best = StripMatch{dx, dy, dCost};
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
    const StripMatch next =
        MatchStrip(imageA, imageB, SearchWindow(imageA.Width(), imageA.Height(), NextWindowKind(), m_bWideReach));
    // One entry per other cell: the lists were made with that much room.
    if (pA->m_nCandRight < m_nCells - 1) {
        pA->m_pCandRight[pA->m_nCandRight++] = NeighbourCandidate{nColB, nRowB, next.dx, next.dy, next.cost};
    }
    if (m_nLayout == STITCH_TILE) {
        const StripMatch below = MatchStrip(
            imageA, imageB, SearchWindow(imageA.Width(), imageA.Height(), WindowKind::Vertical, m_bWideReach));
        if (pA->m_nCandBelow < m_nCells - 1) {
            pA->m_pCandBelow[pA->m_nCandBelow++] = NeighbourCandidate{nColB, nRowB, below.dx, below.dy, below.cost};
        }
    }
    imageA.Unlock();
    imageB.Unlock();
    return STITCH_OK;
}

int CArrangement::BuildCandidates()
{
    const int n = m_nCells;
    int nFrom = 0;
    int nSpan = 80;
    if (m_bAuto) {
        nFrom = m_nProgressFrom;
        nSpan = 4 * (m_nProgressTo - m_nProgressFrom) / 5;
    }
    for (int k = 0; k < n; ++k) {
        const int nBefore = nFrom + k * nSpan / n;
        if (Report(nBefore)) {
            return STITCH_CANCELLED;
        }
        CStitchImage *pA = RecordAt(k);
        if (pA != nullptr) {
            delete[] pA->m_pCandRight;
            pA->m_pCandRight = nullptr;
            pA->m_pCandRight = NewCandidateList(n - 1);
            pA->m_nCandRight = 0;
            if (m_nLayout == STITCH_TILE) {
                delete[] pA->m_pCandBelow;
                pA->m_pCandBelow = nullptr;
                pA->m_pCandBelow = NewCandidateList(n - 1);
                pA->m_nCandBelow = 0;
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

// ---------------------------------------------------------------------------
// Pruning
// ---------------------------------------------------------------------------

void CArrangement::PruneCandidates()
{
    const bool bGrid = m_nLayout == STITCH_TILE;
    const double dThreshold = bGrid ? kGridNoLink : kChainNoLink;
    const bool bFewer = m_pContext->m_grid.m_nCount > kManyPhotos && !ListsReused();
    int nWithout = 0; // photos found without an acceptable neighbour
    CStitchImage *pFirstWithout = nullptr;
    for (int k = 0; k < m_nCells; ++k) {
        CStitchImage *pRecord = RecordAt(k);
        if (pRecord == nullptr || pRecord->m_pCandRight == nullptr) {
            continue;
        }
        int g = std::min(pRecord->m_nCandRight, kKeptCandidates);
        if (bFewer) {
            --g;
        }
        SortCheapest(pRecord->m_pCandRight, pRecord->m_nCandRight, g);
        const int nKept = g < 1 ? 0 : CountBelow(pRecord->m_pCandRight, g, dThreshold);
        if (bGrid) {
            pRecord->m_nCandRight = nKept;
            if (pRecord->m_pCandBelow != nullptr) {
                int e = std::min(pRecord->m_nCandBelow, kKeptCandidates);
                if (bFewer) {
                    --e;
                }
                SortCheapest(pRecord->m_pCandBelow, pRecord->m_nCandBelow, e);
                pRecord->m_nCandBelow = e < 1 ? 0 : CountBelow(pRecord->m_pCandBelow, e, dThreshold);
            }
            continue;
        }
        if (nKept > 0) {
            pRecord->m_nCandRight = nKept;
            continue;
        }
        // No acceptable neighbour. The only such photo ends the chain; once
        // there is a second, none does and they keep their candidates.
        const int nOwn = std::max(g, 0);
        if (nWithout == 0) {
            m_nEndCol = k % m_nGridCols;
            m_nEndRow = k / m_nGridCols;
            pRecord->m_nCandRight = 0;
            pFirstWithout = pRecord;
        } else {
            if (nWithout == 1) {
                m_nEndCol = -1;
                m_nEndRow = -1;
                pFirstWithout->m_nCandRight = nOwn;
            }
            pRecord->m_nCandRight = nOwn;
        }
        ++nWithout;
    }
}

bool CArrangement::OrderConfirmed()
{
    const CImageGrid &grid = m_pContext->m_grid;
    if (m_bestChain.empty()) {
        return false;
    }
    // The record at each position of the order, by its target cell.
    const bool bGrid = m_nLayout == STITCH_TILE;
    const int nCols = bGrid ? std::max(grid.m_nCols, 1) : 1;
    std::vector<CStitchImage *> at(size_t(std::max(m_nCells, 0)), nullptr);
    for (int k = 0; k < m_nCells; ++k) {
        CStitchImage *pRecord = RecordAt(k);
        if (pRecord == nullptr) {
            continue;
        }
        const int p = bGrid                          ? pRecord->m_nTargetRow * nCols + pRecord->m_nTargetCol
                      : m_nLayout == STITCH_VERTICAL ? pRecord->m_nTargetRow
                                                     : pRecord->m_nTargetCol;
        if (p < 0 || p >= m_nCells) {
            return false;
        }
        at[size_t(p)] = pRecord;
    }
    auto confirmed = [&](int p, int q, int dx, int dy) {
        if (at[size_t(p)] == nullptr || at[size_t(q)] == nullptr) {
            return true;
        }
        return m_linkConfirmer(*at[size_t(p)], *at[size_t(q)], dx, dy);
    };
    const int n = std::min<int>(m_nCells, int(m_bestChain.size()));
    for (int p = 0; p < n; ++p) {
        const ChainLink &link = m_bestChain[size_t(p)];
        if (bGrid) {
            if (p % nCols + 1 < nCols && !confirmed(p, p + 1, link.dx, link.dy)) {
                return false;
            }
            if (p + nCols < n && !confirmed(p, p + nCols, link.dxBelow, link.dyBelow)) {
                return false;
            }
        } else if (p + 1 < n && !confirmed(p, p + 1, link.dx, link.dy)) {
            return false;
        }
    }
    // The ring's closing link: a ring without one is not confirmed.
    if (m_nLayout == STITCH_360 && n > 1) {
        const ChainLink &last = m_bestChain[size_t(n - 1)];
        if (!(last.cost < kChainNoLink) || !confirmed(n - 1, 0, last.dx, last.dy)) {
            return false;
        }
    }
    return true;
}

int CArrangement::SearchWider(int rc)
{
    CImageGrid &grid = m_pContext->m_grid;
    // What the first pass found, to stand if the wider search finds nothing
    // better: the targets, the order and its cost, the grid's shape, the
    // chain's ends and the candidate lists.
    struct Saved {
        int32_t col, row;
        NeighbourCandidate *pRight, *pBelow;
        int32_t nRight, nBelow;
    };
    std::vector<Saved> saved(size_t(std::max(m_nCells, 0)));
    for (int k = 0; k < m_nCells; ++k) {
        CStitchImage *pRecord = RecordAt(k);
        if (pRecord == nullptr) {
            continue;
        }
        saved[size_t(k)] = Saved{pRecord->m_nTargetCol, pRecord->m_nTargetRow, pRecord->m_pCandRight,
                                 pRecord->m_pCandBelow, pRecord->m_nCandRight, pRecord->m_nCandBelow};
        pRecord->m_pCandRight = nullptr;
        pRecord->m_pCandBelow = nullptr;
        pRecord->m_nCandRight = 0;
        pRecord->m_nCandBelow = 0;
    }
    const std::vector<ChainLink> bestChain = m_bestChain;
    const double dBestCost = m_dBestCost;
    const int nBestCols = m_nBestCols, nBestRows = m_nBestRows;
    const int nGridCols = grid.m_nCols, nGridRows = grid.m_nRows;
    const int nStartCol = m_nStartCol, nStartRow = m_nStartRow, nEndCol = m_nEndCol, nEndRow = m_nEndRow;
    const int nTrialCols = m_nTrialCols, nTrialRows = m_nTrialRows;
    auto dropLists = [&](const Saved *pKeep) {
        for (int k = 0; k < m_nCells; ++k) {
            CStitchImage *pRecord = RecordAt(k);
            if (pRecord == nullptr) {
                continue;
            }
            pRecord->FreeCandidates();
            if (pKeep != nullptr) {
                const Saved &s = pKeep[k];
                pRecord->m_nTargetCol = s.col;
                pRecord->m_nTargetRow = s.row;
                pRecord->m_pCandRight = s.pRight;
                pRecord->m_pCandBelow = s.pBelow;
                pRecord->m_nCandRight = s.nRight;
                pRecord->m_nCandBelow = s.nBelow;
            } else {
                delete[] saved[size_t(k)].pRight;
                delete[] saved[size_t(k)].pBelow;
            }
        }
    };

    m_bWideReach = true;
    m_bestChain.clear();
    m_dBestCost = kGridNoLink;
    m_nStartCol = m_nStartRow = m_nEndCol = m_nEndRow = -1;
    m_incoming.clear();
    m_incomingCount.clear();
    grid.m_nCols = m_nGridCols;
    grid.m_nRows = m_nGridCols > 0 ? m_nCells / m_nGridCols : 0;
    int rcWide = BuildCandidates();
    if (rcWide == STITCH_OK) {
        PruneCandidates();
        if (m_nLayout == STITCH_TILE) {
            rcWide = OrderGrid();
        } else {
            rcWide = BuildIncoming();
            if (rcWide != STITCH_E_GEOMETRY) {
                rcWide = OrderChain();
            }
        }
    }
    if (rcWide == STITCH_CANCELLED) {
        dropLists(saved.data());
        return rcWide;
    }
    if (rcWide == STITCH_OK && OrderConfirmed()) {
        dropLists(nullptr);
        return STITCH_OK;
    }
    // The first pass stands.
    dropLists(saved.data());
    m_bWideReach = false;
    m_bestChain = bestChain;
    m_dBestCost = dBestCost;
    m_nBestCols = nBestCols;
    m_nBestRows = nBestRows;
    grid.m_nCols = nGridCols;
    grid.m_nRows = nGridRows;
    m_nStartCol = nStartCol;
    m_nStartRow = nStartRow;
    m_nEndCol = nEndCol;
    m_nEndRow = nEndRow;
    m_nTrialCols = nTrialCols;
    m_nTrialRows = nTrialRows;
    return rc;
}

bool CArrangement::HasUnacceptableLink()
{
    // The records by their target position along the row or column.
    std::vector<int> cellAt(size_t(std::max(m_nCells, 0)), -1);
    bool bNoOrder = false;
    for (int k = 0; k < m_nCells; ++k) {
        const CStitchImage *pRecord = RecordAt(k);
        if (pRecord == nullptr) {
            continue;
        }
        const int p = m_nLayout == STITCH_VERTICAL ? pRecord->m_nTargetRow : pRecord->m_nTargetCol;
        if (p < 0 || p >= m_nCells) {
            // No order was found: refused; the input order's first
            // unacceptable link names the refusal.
            bNoOrder = true;
            for (int i = 0; i < m_nCells; ++i) {
                cellAt[size_t(i)] = i;
            }
            break;
        }
        cellAt[size_t(p)] = k;
    }
    for (int p = 0; p + 1 < m_nCells; ++p) {
        const int a = cellAt[size_t(p)];
        const int b = cellAt[size_t(p + 1)];
        if (a < 0 || b < 0) {
            continue;
        }
        // The full list, kept entries or not: its cost for the neighbour.
        CStitchImage *pA = RecordAt(a);
        double dCost = DBL_MAX;
        POINT offset = {0, 0};
        for (int j = 0; pA->m_pCandRight != nullptr && j < m_nCells - 1; ++j) {
            const NeighbourCandidate &entry = pA->m_pCandRight[j];
            if (CellIndex(entry.col, entry.row) == b && entry.col >= 0) {
                dCost = entry.cost;
                offset = POINT{entry.dx, entry.dy};
                break;
            }
        }
        if (!(dCost < kChainNoLink)) {
            m_failed = FailedArrangementLink{pA, RecordAt(b), offset.x, offset.y};
            return true;
        }
    }
    return bNoOrder;
}

bool CArrangement::FailedLink(FailedArrangementLink *pOut) const
{
    const FailedArrangementLink &link = m_failed.pA != nullptr ? m_failed : m_nearestMiss;
    if (link.pA == nullptr || link.pB == nullptr) {
        return false;
    }
    *pOut = link;
    return true;
}

void CArrangement::NoteNearestMiss()
{
    double dWorst = -1.0;
    for (int k = 0; k < m_nCells; ++k) {
        CStitchImage *pRecord = RecordAt(k);
        if (pRecord == nullptr || pRecord->m_pCandRight == nullptr) {
            continue;
        }
        const NeighbourCandidate *pBest = nullptr;
        for (int j = 0; j < m_nCells - 1; ++j) {
            const NeighbourCandidate &entry = pRecord->m_pCandRight[j];
            if (entry.col >= 0 && (pBest == nullptr || entry.cost < pBest->cost)) {
                pBest = &entry;
            }
        }
        if (pBest != nullptr && pBest->cost > dWorst) {
            dWorst = pBest->cost;
            m_nearestMiss = FailedArrangementLink{pRecord, RecordOf(pBest->col, pBest->row), pBest->dx, pBest->dy};
        }
    }
}

// ---------------------------------------------------------------------------
// Reordering and release
// ---------------------------------------------------------------------------

int CArrangement::ApplyOrder()
{
    CImageGrid &grid = m_pContext->m_grid;
    const int n = std::max(m_nCells, 1);
    int nSwaps = 0;
    for (;;) {
        if (Report(m_bAuto ? 0 : 90 + 10 * nSwaps / n)) {
            return STITCH_CANCELLED;
        }
        bool bSwapped = false;
        for (int r = 0; r < grid.m_nRows && !bSwapped; ++r) {
            for (int c = 0; c < grid.m_nCols && !bSwapped; ++c) {
                CStitchImage *pRecord = grid.GetAt(c, r);
                if (pRecord == nullptr || (pRecord->m_nTargetCol == c && pRecord->m_nTargetRow == r)) {
                    continue;
                }
                const int nCol = pRecord->m_nTargetCol;
                const int nRow = pRecord->m_nTargetRow;
                CStitchImage *pOther = grid.GetAt(nCol, nRow);
                // A record already in its place is never moved again, so the
                // scan ends even if two records named the same cell.
                if (pOther == nullptr || (pOther->m_nTargetCol == nCol && pOther->m_nTargetRow == nRow)) {
                    continue;
                }
                SwapImageRecords(*pRecord, *pOther);
                ++nSwaps;
                bSwapped = true;
            }
        }
        if (!bSwapped) {
            break;
        }
    }
    return Report(m_bAuto ? 0 : 100) ? STITCH_CANCELLED : STITCH_OK;
}

void CArrangement::ReleaseLists()
{
    const bool bKeep = m_bAuto && m_bComposite && m_nLayout != STITCH_VERTICAL;
    if (!bKeep) {
        CImageGrid &grid = m_pContext->m_grid;
        for (int i = 0; grid.m_pRecords != nullptr && i < grid.m_nCapacity; ++i) {
            grid.m_pRecords[i].FreeCandidates();
        }
    }
    m_incoming.clear();
    m_incomingCount.clear();
}
