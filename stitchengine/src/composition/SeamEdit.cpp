// Seam editing: re-routes a stored seam through a point the user dragged,
// from the pair's stored cost map, and blends image B along the new seam.
//
// The route spreads from the dragged point towards both ends inside a cone
// that widens by one column per row, optionally pinned at a fixed seam point
// on either side; only the stretch between the fixed points changes.

#include "composition/SeamFinder.h"

#include "model/StitchContext.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct MapPoint {
    int row = -1;
    int col = -1;
    bool present = false;
};

// An edit point in map terms: (y, x) for a left/right pair, (x, y) for a
// top/bottom pair; (-1, -1) is no point.
MapPoint ToMap(const POINT &pt, PairSide side)
{
    MapPoint p;
    p.present = !(pt.x == -1 && pt.y == -1);
    p.row = side == PairSide::Right ? pt.y : pt.x;
    p.col = side == PairSide::Right ? pt.x : pt.y;
    return p;
}

bool InMap(const MapPoint &p, int nWidth, int nHeight)
{
    return p.row >= 0 && p.row < nHeight && p.col >= 0 && p.col < nWidth;
}

bool UsableRow(const uint16_t *pMap, int nWidth, int nRow)
{
    const uint16_t *pRow = pMap + size_t(nRow) * nWidth;
    int nCovered = 0;
    for (int c = 0; c < nWidth; ++c) {
        nCovered += pRow[c] != kSeamUncovered;
    }
    return nCovered >= (nWidth >> 1);
}

int ArgMin(const std::vector<int32_t> &row)
{
    int nBest = 0;
    int32_t best = kSeamUnreachable;
    for (size_t c = 0; c < row.size(); ++c) {
        if (row[c] < best) {
            best = row[c];
            nBest = int(c);
        }
    }
    return nBest;
}

// The reachable column nearest to `nTarget` (the left one first on a tie),
// from which a trace towards the dragged point can start when a fixed point
// lies outside the cone; the target itself when nothing is reachable.
int NearestReachable(const std::vector<int32_t> &row, int nTarget)
{
    const int nWidth = int(row.size());
    for (int d = 0; d < nWidth; ++d) {
        if (nTarget - d >= 0 && row[size_t(nTarget - d)] != kSeamUnreachable) {
            return nTarget - d;
        }
        if (nTarget + d < nWidth && row[size_t(nTarget + d)] != kSeamUnreachable) {
            return nTarget + d;
        }
    }
    return nTarget;
}

// One pass of the cone from row r0 towards `nLast` (step +1 or -1). Costs
// start unreachable except at the dragged cell. Returns the last row that
// kept a reachable cell; `last` then holds that row's costs and `pred` the
// predecessors (pointing back towards r0) of the rows computed.
int ConePass(const uint16_t *pMap, int nWidth, int r0, int c0, int nLast, int nStep, std::vector<int32_t> &last,
             std::vector<uint16_t> &pred)
{
    std::vector<int32_t> prev(size_t(nWidth), kSeamUnreachable);
    std::vector<int32_t> cur(size_t(nWidth), kSeamUnreachable);
    prev[size_t(c0)] = SeamStepCost(pMap[size_t(r0) * nWidth + c0]);
    int lo = std::max(c0 - 1, 1);
    int hi = std::min(c0 + 1, nWidth - 2);
    int nReached = r0;
    for (int j = r0 + nStep; nStep > 0 ? j <= nLast : j >= nLast; j += nStep) {
        std::fill(cur.begin(), cur.end(), kSeamUnreachable);
        const uint16_t *pRow = pMap + size_t(j) * nWidth;
        uint16_t *pPred = pred.data() + size_t(j) * nWidth;
        bool bAny = false;
        for (int c = lo; c <= hi; ++c) {
            pPred[c] = static_cast<uint16_t>(c);
            if (pRow[c] == kSeamUncovered) {
                continue;
            }
            // The same column wins ties, the left one beats the right one.
            int nFrom = c;
            int32_t best = prev[size_t(c)];
            if (c >= 1 && prev[size_t(c - 1)] < best) {
                best = prev[size_t(c - 1)];
                nFrom = c - 1;
            }
            if (c < nWidth - 1 && prev[size_t(c + 1)] < best) {
                best = prev[size_t(c + 1)];
                nFrom = c + 1;
            }
            pPred[c] = static_cast<uint16_t>(nFrom);
            if (best != kSeamUnreachable) {
                cur[size_t(c)] = best + SeamStepCost(pRow[c]);
                bAny = true;
            }
        }
        if (!bAny) {
            break;
        }
        std::swap(prev, cur);
        nReached = j;
        lo = std::max(lo - 1, 0);
        hi = std::min(hi + 1, nWidth - 1);
    }
    last = std::move(prev);
    return nReached;
}

} // namespace

int CSeamFinder::EditSeam(int64_t cell, PairSide side, const RECT *pOverlapInA, const RECT *pOverlapInB,
                          const BlendPointEdit *pEdit, bool bCheckOnly, bool *pbChanged, uint16_t **ppSeam)
{
    if (!m_pContext || !pOverlapInA || !pOverlapInB || !pEdit || !pbChanged || !ppSeam) {
        return STITCH_E_INVALIDARG;
    }
    CStitchImage *pRecord = m_pContext->m_grid.GetAt(CellCol(cell), CellRow(cell));
    if (!pRecord) {
        return STITCH_E_BADINPUT;
    }
    m_pRecord = pRecord;
    m_side = side;
    m_rcOverlapA = *pOverlapInA;
    m_rcOverlapB = *pOverlapInB;

    const bool bGridBelow = m_pContext->m_grid.m_nLayout == STITCH_TILE && side == PairSide::Below;
    const int nSlot = bGridBelow ? pRecord->m_slots[ComposeSlot::MapBelow] : pRecord->m_slots[ComposeSlot::Map];
    uint16_t *pLoaded = nullptr;
    int nWidth = 0;
    int nHeight = 0;
    if (!m_pContext->m_scratch.LoadWordMap(nSlot, &pLoaded, &nWidth, &nHeight)) {
        return STITCH_E_BADINPUT;
    }
    std::unique_ptr<uint16_t[]> map(pLoaded);
    // A map that does not fit the overlap inside both images cannot guide a
    // blend there; it is treated like one that cannot be read.
    if (!OverlapFits() || !MapFitsOverlap(nWidth, nHeight)) {
        return STITCH_E_BADINPUT;
    }
    m_nMapWidth = nWidth;
    m_nMapHeight = nHeight;
    m_nHalfBand = HalfBand(nWidth, m_pContext->m_nFinestLevel);

    const int nResult = Route(map.get(), *ppSeam, pEdit, bCheckOnly, pbChanged);
    if (nResult != STITCH_OK || !*pbChanged || bCheckOnly || !m_pPath) {
        return nResult;
    }

    m_nBandWidth = 2 * m_nHalfBand + 1;
    m_nSeamRows = m_pPath[0] - 2;
    MarkBand(map.get());
    map.reset();
    const int nBlend = BlendBand(0, 100);
    if (nBlend != STITCH_OK) {
        return nBlend;
    }
    std::memcpy(*ppSeam, m_pPath, size_t(m_pPath[0]) * sizeof(uint16_t));
    FreePath();
    return STITCH_OK;
}

int CSeamFinder::Route(const uint16_t *pMap, const uint16_t *pStored, const BlendPointEdit *pEdit, bool bCheckOnly,
                       bool *pbChanged)
{
    const int nWidth = m_nMapWidth;
    const int nHeight = m_nMapHeight;
    auto reject = [pbChanged] {
        *pbChanged = false;
        return STITCH_OK;
    };

    // The stored path must describe rows of this map.
    if (!pStored || pStored[0] < 3 || int(pStored[0]) > nHeight + 2 || int(pStored[1]) >= nHeight) {
        return reject();
    }
    const int nStoredLast = pStored[1];
    const int nStoredFirst = nStoredLast - (int(pStored[0]) - 3);
    auto stored = [&](int nRow) { return pStored[2 + (nStoredLast - nRow)]; };

    const MapPoint dragged = ToMap(pEdit->ptDragged, m_side);
    MapPoint first = ToMap(pEdit->ptFixedFirst, m_side);
    MapPoint second = ToMap(pEdit->ptFixedSecond, m_side);

    const int k = nStoredLast - dragged.row + 2;
    if (dragged.present && k >= 2 && k < pStored[0] && pStored[k] == dragged.col) {
        const bool bFixedInRow =
            (first.present && first.row == dragged.row) || (second.present && second.row == dragged.row);
        if (!bFixedInRow) {
            return reject();
        }
    }
    if (!dragged.present) {
        // Restore the automatic seam.
        uint16_t *pPath = FindPath(pMap, nWidth, nHeight, m_form);
        if (pPath[0] < kSeamMinRows + 2) {
            delete[] pPath;
            return reject();
        }
        SetPath(pPath);
        return STITCH_OK;
    }

    // Points outside the map are refused, and fixed points must lie within
    // the stored seam's rows, whose entries beyond them are kept.
    if (!InMap(dragged, nWidth, nHeight)) {
        return reject();
    }
    for (const MapPoint *p : {&first, &second}) {
        if (p->present && (!InMap(*p, nWidth, nHeight) || p->row < nStoredFirst || p->row > nStoredLast)) {
            return reject();
        }
    }

    int t = first.row;
    if (!first.present) {
        t = 0;
        while (t < nHeight && !UsableRow(pMap, nWidth, t)) {
            ++t;
        }
    }
    int n = second.row;
    if (!second.present) {
        n = nHeight - 1;
        while (n >= 0 && !UsableRow(pMap, nWidth, n)) {
            --n;
        }
    }
    const int r0 = dragged.row;
    const int c0 = dragged.col;
    if (t >= nHeight || n < 0 || r0 < t || r0 > n || pMap[size_t(r0) * nWidth + c0] == kSeamUncovered) {
        return reject();
    }
    if (bCheckOnly) {
        return STITCH_OK;
    }

    // Predecessors per map row: rows after r0 point up, rows before it down.
    std::vector<uint16_t> pred(size_t(nWidth) * size_t(nHeight));
    std::vector<int32_t> lastRow;
    std::vector<uint16_t> piece(size_t(nHeight), 0);

    const int nEnd = ConePass(pMap, nWidth, r0, c0, n, +1, lastRow, pred);
    if (nEnd != n) {
        second.present = false; // the cone cannot reach it
    }
    const int nEndCol = second.present ? second.col : ArgMin(lastRow);
    int nCol = second.present ? NearestReachable(lastRow, nEndCol) : nEndCol;
    piece[size_t(nEnd)] = static_cast<uint16_t>(nEndCol);
    for (int j = nEnd; j > r0 + 1; --j) {
        nCol = pred[size_t(j) * nWidth + nCol];
        piece[size_t(j - 1)] = static_cast<uint16_t>(nCol);
    }

    const int nStart = ConePass(pMap, nWidth, r0, c0, t, -1, lastRow, pred);
    if (nStart != t) {
        first.present = false;
    }
    const int nStartCol = first.present ? first.col : ArgMin(lastRow);
    nCol = first.present ? NearestReachable(lastRow, nStartCol) : nStartCol;
    piece[size_t(nStart)] = static_cast<uint16_t>(nStartCol);
    for (int j = nStart; j < r0; ++j) {
        nCol = pred[size_t(j) * nWidth + nCol];
        piece[size_t(j + 1)] = static_cast<uint16_t>(nCol);
    }

    // The new path: the stored rows beyond the second fixed point, the new
    // piece, the stored rows before the first fixed point.
    uint16_t *pPath = new uint16_t[size_t(nHeight) + 2]();
    int nEntries = 2;
    pPath[1] = static_cast<uint16_t>(second.present ? nStoredLast : nEnd);
    if (second.present) {
        for (int r = nStoredLast; r > second.row; --r) {
            pPath[nEntries++] = stored(r);
        }
    }
    for (int r = nEnd; r >= nStart; --r) {
        pPath[nEntries++] = piece[size_t(r)];
    }
    if (first.present) {
        for (int r = first.row - 1; r >= nStoredFirst; --r) {
            pPath[nEntries++] = stored(r);
        }
    }
    pPath[0] = static_cast<uint16_t>(nEntries);
    SetPath(pPath);
    return STITCH_OK;
}
