// Exposure and colour balance: chained tone-curve tables between neighbours.

#include "registration/ColorBalance.h"

#include "image/ColorCorrection.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "model/StitchContext.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kSide = 3 * 256;    // one side of a pair: blue, green, red
constexpr int kBlock = 2 * kSide; // both sides of a pair
constexpr float kProgressFrom = 80.0f;
constexpr float kProgressSpan = 20.0f;

struct SideStats {
    uint8_t median = 0;
    uint8_t range = 0;
};

SideStats statsOf(const uint32_t *pSide)
{
    uint32_t mean[256];
    uint64_t total = 0;
    for (int j = 0; j < 256; ++j) {
        mean[j] = static_cast<uint32_t>((uint64_t(pSide[j]) + pSide[256 + j] + pSide[512 + j]) / 3);
        total += mean[j];
    }
    const uint64_t half = total / 2;
    uint64_t running = 0;
    int median = 0;
    for (int j = 0; j < 256; ++j) {
        running += mean[j];
        if (running > half) {
            break;
        }
        ++median;
    }
    int lowest = 0;
    while (lowest < 256 && mean[lowest] == 0) {
        ++lowest;
    }
    int highest = 255;
    while (highest >= 0 && mean[highest] == 0) {
        --highest;
    }
    SideStats stats;
    // Kept as bytes: an empty histogram's median of 256 wraps to 0.
    stats.median = static_cast<uint8_t>(median);
    stats.range = lowest > highest ? 0 : static_cast<uint8_t>(highest - lowest);
    return stats;
}

// One scan for the widest range; `skipA` and `skipB` (or -1) take no part.
int pickWidest(const std::vector<SideStats> &stats, int skipA, int skipB)
{
    int best = 0;
    int bestRange = 0;
    for (int i = 0; i < int(stats.size()); ++i) {
        if (i == skipA || i == skipB) {
            continue;
        }
        const int e = stats[size_t(i)].range;
        const int d = bestRange;
        if (e - e / 10 > d) {
            best = i;
            bestRange = e;
        } else if (d < e || (e <= d && d - e / 10 < e)) {
            // Ranges within a tenth of each other: the brighter side wins.
            if (stats[size_t(i)].median > stats[size_t(best)].median) {
                best = i;
                bestRange = e;
            }
        }
    }
    return best;
}

// Strip position of a one-side histogram: pair k holds the sides of
// positions k and k + 1.
int positionOfSide(int h)
{
    return h == 0 ? 0 : (h - 1) / 2 + 1;
}

} // namespace

void SetIdentityTables(CStitchImage &record)
{
    for (int v = 0; v < 256; ++v) {
        record.m_lutBlue[v] = record.m_lutGreen[v] = record.m_lutRed[v] = static_cast<uint8_t>(v);
    }
}

CColorBalance::CColorBalance(CStitchContext *pContext) : m_pContext(pContext) {}

CColorBalance::~CColorBalance() = default;

int CColorBalance::Run(int nLevel, bool bQuiet)
{
    m_bQuiet = bQuiet;
    switch (m_pContext->m_grid.m_nLayout) {
    case STITCH_HORIZONTAL:
        return BalanceRow(nLevel);
    case STITCH_VERTICAL:
        return BalanceColumn(nLevel);
    case STITCH_360:
        return BalanceRing();
    case STITCH_TILE:
        return BalanceGrid(nLevel);
    default:
        return STITCH_OK;
    }
}

int CColorBalance::PairHistograms(uint32_t *pBlock, int64_t firstCell, int64_t secondCell, int nLevel, PairSide side)
{
    CImageGrid &grid = m_pContext->m_grid;
    CStitchImage *pFirst = grid.GetAt(CellCol(firstCell), CellRow(firstCell));
    CStitchImage *pSecond = grid.GetAt(CellCol(secondCell), CellRow(secondCell));
    if (pFirst == nullptr || pSecond == nullptr) {
        return STITCH_E_BADINPUT;
    }
    CImage images[2];
    CStitchImage *records[2] = {pFirst, pSecond};
    auto finish = [&](int nResult) {
        for (int i = 0; i < 2; ++i) {
            images[i].Unlock();
            images[i].Release();
            records[i]->ReleaseLevel(nLevel);
        }
        return nResult;
    };
    for (int i = 0; i < 2; ++i) {
        STITCH_HANDLE hLevel = records[i]->GetLevel(nLevel);
        if (hLevel == nullptr || images[i].Attach(hLevel) != STITCH_OK) {
            return finish(STITCH_E_BADINPUT);
        }
    }
    RECT rects[2] = {pFirst->Side(side).rcOverlap, pFirst->Side(side).rcOverlapNb};
    if (IsRectEmpty(&rects[0]) || IsRectEmpty(&rects[1])) {
        return finish(STITCH_E_GEOMETRY);
    }
    const int nFactor = LevelFactor(nLevel);
    std::memset(pBlock, 0, sizeof(uint32_t) * kBlock);
    for (int i = 0; i < 2; ++i) {
        CImage &image = images[i];
        if (image.Lock() != STITCH_OK || image.BitCount() != 24) {
            return finish(STITCH_E_BADINPUT);
        }
        RECT &rc = rects[i];
        SetRect(&rc, rc.left / nFactor, rc.top / nFactor, rc.right / nFactor, rc.bottom / nFactor);
        // A rectangle reaching past the level is read only where it lies on it.
        RECT bounds;
        SetRect(&bounds, 0, 0, image.Width(), image.Height());
        IntersectRect(&rc, &rc, &bounds);
        uint32_t *pBlue = pBlock + i * kSide;
        uint32_t *pGreen = pBlue + 256;
        uint32_t *pRed = pGreen + 256;
        for (LONG y = rc.top; y < rc.bottom; ++y) {
            const BYTE *p = image.Row(y) + 3 * size_t(rc.left);
            for (LONG x = rc.left; x < rc.right; ++x, p += 3) {
                ++pBlue[p[0]];
                ++pGreen[p[1]];
                ++pRed[p[2]];
            }
        }
    }
    return finish(STITCH_OK);
}

int CColorBalance::ChooseReference(const uint32_t *pHistograms, int n)
{
    if (n <= 0) {
        return 0;
    }
    std::vector<SideStats> stats(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        stats[size_t(i)] = statsOf(pHistograms + size_t(i) * kSide);
    }
    const int first = pickWidest(stats, -1, -1);
    int result = first;
    if (n >= 3) {
        // The other side of the same photo: the one before an even pick,
        // the one after an odd pick; the end photos have only one side.
        int sibling = -1;
        if (first != 0 && first != n - 1) {
            sibling = first % 2 == 0 ? first - 1 : first + 1;
        }
        result = pickWidest(stats, first, sibling);
    }
    return result >= 0 && result < n ? result : 0;
}

int CColorBalance::Link(CToneCurveFit &fit, CStitchImage *pDest, const CStitchImage *pFrom, const uint32_t *pTargetSide,
                        const uint32_t *pSourceSide, float *pProgress, float fStep)
{
    uint8_t *destTables[3] = {pDest->m_lutBlue, pDest->m_lutGreen, pDest->m_lutRed};
    const uint8_t *fromTables[3] = {pFrom->m_lutBlue, pFrom->m_lutGreen, pFrom->m_lutRed};
    for (int c = 0; c < 3; ++c) {
        uint8_t curve[256];
        fit.FitLut(pTargetSide + c * 256, pSourceSide + c * 256, curve);
        for (int v = 0; v < 256; ++v) {
            destTables[c][v] = fromTables[c][curve[v]];
        }
        *pProgress += fStep;
        char bCancel = 0;
        if (!m_bQuiet && ReportProgress(static_cast<uint32_t>(*pProgress + 0.5f), &bCancel)) {
            return STITCH_CANCELLED;
        }
    }
    return STITCH_OK;
}

int CColorBalance::BalanceRow(int nLevel)
{
    return BalanceStrip(nLevel, PairSide::Right);
}

int CColorBalance::BalanceColumn(int nLevel)
{
    return BalanceStrip(nLevel, PairSide::Below);
}

int CColorBalance::BalanceStrip(int nLevel, PairSide along)
{
    CImageGrid &grid = m_pContext->m_grid;
    const bool bVertical = along == PairSide::Below;
    const int n = bVertical ? grid.m_nRows : grid.m_nCols;
    auto recordOf = [&grid, bVertical](int i) { return bVertical ? grid.GetAt(0, i) : grid.GetAt(i, 0); };
    if (n <= 0) {
        return STITCH_OK;
    }
    for (int i = 0; i < n; ++i) {
        if (recordOf(i) == nullptr) {
            return STITCH_E_BADINPUT;
        }
    }
    if (n == 1) {
        SetIdentityTables(*recordOf(0));
        return STITCH_OK;
    }

    std::vector<uint32_t> histograms(size_t(n - 1) * kBlock);
    const int nPairsResult = grid.ForEachNeighbourPair(
        bVertical ? PairOrder::BelowByColumns : PairOrder::RightByRows, [&](const NeighbourPair &pair) {
            if (!pair.InStrip(along)) {
                return int(STITCH_OK);
            }
            const int k = bVertical ? pair.nRow : pair.nCol;
            return PairHistograms(histograms.data() + size_t(k) * kBlock, MakeCell(pair.nCol, pair.nRow),
                                  MakeCell(pair.nNbCol, pair.nNbRow), nLevel, along);
        });
    if (nPairsResult != STITCH_OK) {
        return nPairsResult;
    }

    int ref = -1;
    for (int i = 0; i < n && ref < 0; ++i) {
        if (recordOf(i)->m_bColourReference) {
            ref = i;
        }
    }
    if (ref < 0) {
        ref = positionOfSide(ChooseReference(histograms.data(), 2 * (n - 1)));
    }

    CToneCurveFit fit;
    SetIdentityTables(*recordOf(ref));
    float fProgress = kProgressFrom;
    const float fStep = kProgressSpan / static_cast<float>(3 * n - 3);
    for (int k = ref - 1; k >= 0; --k) {
        const uint32_t *pBlock = histograms.data() + size_t(k) * kBlock;
        const int nResult = Link(fit, recordOf(k), recordOf(k + 1), pBlock + kSide, pBlock, &fProgress, fStep);
        if (nResult != STITCH_OK) {
            return nResult;
        }
    }
    for (int k = ref + 1; k < n; ++k) {
        const uint32_t *pBlock = histograms.data() + size_t(k - 1) * kBlock;
        const int nResult = Link(fit, recordOf(k), recordOf(k - 1), pBlock, pBlock + kSide, &fProgress, fStep);
        if (nResult != STITCH_OK) {
            return nResult;
        }
    }
    return STITCH_OK;
}

int CColorBalance::BalanceRing()
{
    CImageGrid &grid = m_pContext->m_grid;
    const int n = grid.m_nCols;
    float fProgress = kProgressFrom;
    const float fStep = n > 0 ? kProgressSpan / static_cast<float>(n) : 0.0f;
    for (int i = 0; i < n; ++i) {
        if (CStitchImage *pRecord = grid.GetAt(i, 0)) {
            SetIdentityTables(*pRecord);
        }
        fProgress += fStep;
        char bCancel = 0;
        if (!m_bQuiet && ReportProgress(static_cast<uint32_t>(fProgress + 0.5f), &bCancel)) {
            return STITCH_CANCELLED;
        }
    }
    return STITCH_OK;
}

int CColorBalance::BalanceGrid(int nLevel)
{
    CImageGrid &grid = m_pContext->m_grid;
    const int nCols = grid.m_nCols;
    const int nRows = grid.m_nRows;
    if (nCols <= 0 || nRows <= 1) {
        return STITCH_E_NOLAYOUT;
    }
    // A cell that no chain reaches keeps the identity rather than whatever
    // an earlier run left.
    for (int r = 0; r < nRows; ++r) {
        for (int c = 0; c < nCols; ++c) {
            if (CStitchImage *pRecord = grid.GetAt(c, r)) {
                SetIdentityTables(*pRecord);
            }
        }
    }

    const int nPairsPerRow = nCols - 1;
    std::vector<uint32_t> horizontal(size_t(nRows) * size_t(nPairsPerRow) * kBlock);
    auto horizontalBlock = [&](int k, int j) { return horizontal.data() + (size_t(j) * nPairsPerRow + k) * kBlock; };
    const int nRowsResult = grid.ForEachNeighbourPair(PairOrder::RightByRows, [&](const NeighbourPair &pair) {
        if (pair.pA == nullptr || pair.pB == nullptr) {
            return int(STITCH_OK);
        }
        return PairHistograms(horizontalBlock(pair.nCol, pair.nRow), MakeCell(pair.nCol, pair.nRow),
                              MakeCell(pair.nNbCol, pair.nNbRow), nLevel, pair.side);
    });
    if (nRowsResult != STITCH_OK) {
        return nRowsResult;
    }

    int refCol = 0;
    int refRow = 0;
    auto chooseFromRows = [&]() {
        // A single column has no row pairs to judge by: its top cell leads.
        if (nPairsPerRow == 0) {
            refCol = 0;
            refRow = 0;
            return;
        }
        const int perRow = 2 * nPairsPerRow;
        const int r = ChooseReference(horizontal.data(), nRows * perRow);
        refRow = r / perRow;
        const int s = r % perRow;
        refCol = s == 0 ? 0 : (s - 1) / 2 + 1;
    };
    bool bFlagged = false;
    for (int r = 0; r < nRows && !bFlagged; ++r) {
        for (int c = 0; c < nCols && !bFlagged; ++c) {
            const CStitchImage *pRecord = grid.GetAt(c, r);
            if (pRecord && pRecord->m_bColourReference) {
                refCol = c;
                refRow = r;
                bFlagged = true;
            }
        }
    }
    if (!bFlagged) {
        chooseFromRows();
    }

    std::vector<uint32_t> vertical(size_t(nRows - 1) * kBlock);
    auto verticalBlock = [&](int q) { return vertical.data() + size_t(q) * kBlock; };
    auto takeColumn = [&]() {
        std::fill(vertical.begin(), vertical.end(), 0u);
        return grid.ForEachNeighbourPair(PairOrder::BelowByColumns, [&](const NeighbourPair &pair) {
            if (pair.nCol != refCol || pair.pA == nullptr || pair.pB == nullptr) {
                return int(STITCH_OK);
            }
            return PairHistograms(verticalBlock(pair.nRow), MakeCell(pair.nCol, pair.nRow),
                                  MakeCell(pair.nNbCol, pair.nNbRow), nLevel, pair.side);
        });
    };
    if (takeColumn() != STITCH_OK) {
        chooseFromRows();
        const int nResult = takeColumn();
        if (nResult != STITCH_OK) {
            return nResult;
        }
    }

    CToneCurveFit fit;
    float fProgress = kProgressFrom;
    const float fStep = kProgressSpan / static_cast<float>(3 * nCols * nRows - 3);
    auto link = [&](int destCol, int destRow, int fromCol, int fromRow, const uint32_t *pTarget,
                    const uint32_t *pSource) {
        CStitchImage *pDest = grid.GetAt(destCol, destRow);
        const CStitchImage *pFrom = grid.GetAt(fromCol, fromRow);
        if (pDest == nullptr || pFrom == nullptr) {
            return int(STITCH_OK);
        }
        return Link(fit, pDest, pFrom, pTarget, pSource, &fProgress, fStep);
    };

    // Down the reference column, both ways from the reference.
    for (int q = refRow - 1; q >= 0; --q) {
        const uint32_t *pBlock = verticalBlock(q);
        const int nResult = link(refCol, q, refCol, q + 1, pBlock + kSide, pBlock);
        if (nResult != STITCH_OK) {
            return nResult;
        }
    }
    for (int q = refRow + 1; q < nRows; ++q) {
        const uint32_t *pBlock = verticalBlock(q - 1);
        const int nResult = link(refCol, q, refCol, q - 1, pBlock, pBlock + kSide);
        if (nResult != STITCH_OK) {
            return nResult;
        }
    }
    // Then every row from its cell in the reference column.
    for (int j = 0; j < nRows; ++j) {
        for (int k = refCol - 1; k >= 0; --k) {
            const uint32_t *pBlock = horizontalBlock(k, j);
            const int nResult = link(k, j, k + 1, j, pBlock + kSide, pBlock);
            if (nResult != STITCH_OK) {
                return nResult;
            }
        }
        for (int k = refCol + 1; k < nCols; ++k) {
            const uint32_t *pBlock = horizontalBlock(k - 1, j);
            const int nResult = link(k, j, k - 1, j, pBlock, pBlock + kSide);
            if (nResult != STITCH_OK) {
                return nResult;
            }
        }
    }
    return STITCH_OK;
}
