// The ordering step's search for the cheapest filling of every admissible
// tile-grid shape, depth-first and pruned like the chain searches
// (ChainSearch.cpp), sharing their best result.

#include "arrangement/Arrangement.h"
#include "arrangement/SearchLinks.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#define STITCH_UNIT "Arrangement"

namespace {

// The entry of a full candidate list (nRoom entries) naming (col, row).
const NeighbourCandidate *FindCandidate(const NeighbourCandidate *pList, int nRoom, int nCol, int nRow)
{
    // Scans at most nRoom entries and returns the first that names the cell; a null list or no
    // match yields nullptr, which both callers charge as kGridNoLink.
    for (int i = 0; pList != nullptr && i < nRoom; ++i) {
        if (pList[i].col == nCol && pList[i].row == nRow) {
            return &pList[i];
        }
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Tile grid
// ---------------------------------------------------------------------------

double CArrangement::GridLinkCost(const ChainLink &candidate, const ChainLink *pChain, int p) const
{
    const int cols = m_nTrialCols;
    // Positions run row by row, m_nTrialCols to a row: a first-column photo is offered only from
    // the below list of the photo above it, so its candidate cost already is that one vertical
    // link.
    if (p % cols == 0) {
        return candidate.cost;
    }
    double dCost = candidate.cost;
    // Past the first row a photo also closes the vertical link from the photo above, looked up in
    // that photo's full below list; e.g. with 3 columns, p = 4 adds the right link from position 3
    // and the below link from position 1.
    if (p >= cols) {
        const ChainLink &above = pChain[p - cols];
        const CStitchImage *pAbove = RecordOf(above.col, above.row);
        const NeighbourCandidate *pEntry =
            pAbove ? FindCandidate(pAbove->m_arrange.pCandBelow, m_nCells - 1, candidate.col, candidate.row) : nullptr;
        dCost += pEntry ? pEntry->cost : kGridNoLink;
    }
    return dCost;
}

void CArrangement::PlaceLink(const ChainLink &candidate, ChainLink *pChain, int p) const
{
    const int cols = m_nTrialCols;
    // The search starts at p = 1, so a first-column position is at least cols here and the link is
    // written onto the photo one row up.
    if (p % cols == 0) {
        SetLinkBelow(pChain[p - cols], candidate);
        return;
    }
    SetLinkRight(pChain[p - 1], candidate);
    if (p >= cols) {
        ChainLink &above = pChain[p - cols];
        const CStitchImage *pAbove = RecordOf(above.col, above.row);
        const NeighbourCandidate *pEntry =
            pAbove ? FindCandidate(pAbove->m_arrange.pCandBelow, m_nCells - 1, candidate.col, candidate.row) : nullptr;
        if (pEntry != nullptr) {
            SetLinkBelow(above, *pEntry);
        } else {
            // The missing link is written as kGridNoLink so ChainCost, which sums costBelow,
            // charges it rather than a value left behind by an abandoned branch.
            above.costBelow = kGridNoLink;
        }
    }
}

void CArrangement::PlaceCandidate(const ChainLink &candidate, ChainLink *pChain, int &p) const
{
    PlaceLink(candidate, pChain, p);
    // The new photo's right cost starts as kGridNoLink; ChainCost sums only links whose two photos
    // are both placed, so it counts once a right neighbour overwrites it.
    pChain[p] = NewPosition(candidate.col, candidate.row, p, kGridNoLink);
    ++p;
}

bool CArrangement::ResumeGrid(ChainLink *pChain, int &p, double dBest, bool bStrict)
{
    while (!m_stack.empty()) {
        const ChainLink entry = m_stack.back();
        m_stack.pop_back();
        int t = entry.depth;
        // The alternative is priced against the prefix of its own depth t; positions from t on are
        // rewritten by PlaceCandidate, so whatever the abandoned branch left there does not count.
        const double dTotal = ChainCost(pChain, t, false) + GridLinkCost(entry, pChain, t);
        if (bStrict ? dBest > dTotal : dBest >= dTotal) {
            PlaceCandidate(entry, pChain, t);
            // PlaceCandidate has moved t one past the placed photo, so the search carries on at
            // the next free position.
            p = t;
            return true;
        }
    }
    return false;
}

int CArrangement::SearchGrid(ChainLink *pChain, double &dBest)
{
    const int n = m_nCells;
    const int cols = m_nTrialCols;
    m_stack.clear();
    std::vector<ChainLink> children;
    int p = 1;
    for (;;) {
        // When TakeSearchStep refuses, the search stops with the best found so far kept in dBest
        // and m_bestChain.
        if (!TakeSearchStep()) {
            return STITCH_OK;
        }
        if (p >= n) {
            const double dTotal = ChainCost(pChain, n, false);
            // Only a strictly cheaper filling replaces the best, so among equal costs the first
            // found stays, together with the trial shape that produced it.
            if (dTotal < dBest) {
                dBest = dTotal;
                KeepBest(pChain);
                m_nBestCols = m_nTrialCols;
                m_nBestRows = m_nTrialRows;
            }
            // After a complete filling, alternatives that only tie the best are still taken back,
            // so branches of equal cost are explored too.
            if (!ResumeGrid(pChain, p, dBest, false)) {
                return STITCH_OK;
            }
            continue;
        }
        const bool bFirstColumn = p % cols == 0;
        // A first-column photo is drawn from the below list of the photo one row up, any other
        // from the right list of its left neighbour; photos already placed are left out.
        const ChainLink &source = bFirstColumn ? pChain[p - cols] : pChain[p - 1];
        const CStitchImage *pSource = RecordOf(source.col, source.row);
        children.clear();
        if (pSource != nullptr) {
            const NeighbourCandidate *pList =
                bFirstColumn ? pSource->m_arrange.pCandBelow : pSource->m_arrange.pCandRight;
            const int nKept = bFirstColumn ? pSource->m_arrange.nCandBelow : pSource->m_arrange.nCandRight;
            for (int j = 0; pList != nullptr && j < nKept; ++j) {
                if (!InChain(pChain, p, pList[j].col, pList[j].row)) {
                    children.push_back(FromCandidate(pList[j], p, kGridNoLink));
                }
            }
        }
        const double dPartial = ChainCost(pChain, p, false);
        // Each child is priced with GridLinkCost, its right link plus the below link from the
        // photo above; a return of children.size() means none passes the bound.
        const size_t nChosen = FirstImproving(children, dPartial, dBest,
                                              [&](const ChainLink &link) { return GridLinkCost(link, pChain, p); });
        if (nChosen == children.size()) {
            // A stuck first column takes back equal costs, a stuck row only
            // cheaper ones.
            if (!ResumeGrid(pChain, p, dBest, !bFirstColumn)) {
                return STITCH_OK;
            }
            continue;
        }
        const ChainLink chosen = children[nChosen];
        // The rest are pushed last to first, so the child just after the chosen one is popped
        // first on backtracking.
        for (size_t i = children.size(); i-- > nChosen + 1;) {
            m_stack.push_back(children[i]);
        }
        PlaceCandidate(chosen, pChain, p);
    }
}

int CArrangement::OrderGrid()
{
    const int n = m_nCells;
    CImageGrid &grid = m_pContext->m_grid;
    const auto [nFrom, nStep] = StageProgress(Stage::Ordering);
    const int nEnd = nFrom + nStep;

    // The shapes: 2 .. min(maxCols, n / 2) columns with the automatic grid,
    // else the one trial shape.
    int nFirstCols = 0;
    int nShapes = 0;
    // Example: 12 photos and m_nMaxCols 5 give nBound 5 and shapes of 2 to 5 columns; 5 does not
    // divide 12 and is skipped below.
    if (m_pContext->m_bAutoGrid) {
        const int nBound = std::min(m_nMaxCols, n / 2);
        if (nBound >= 2) {
            nFirstCols = 2;
            nShapes = nBound - 1;
        }
    } else {
        nFirstCols = m_nTrialCols != 0 ? m_nTrialCols : grid.m_nCols;
        nShapes = 1;
    }

    double dBest = DBL_MAX;
    m_nSearchSteps = 0;
    std::vector<ChainLink> chain(size_t(std::max(n, 1)));
    for (int s = 0; s < nShapes; ++s) {
        // Shape s gets the progress span from s * nStep / nShapes to (s + 1) * nStep / nShapes, so
        // the shares sum exactly to nStep; e.g. nStep 10 over 3 shapes gives 3, 3 and 4.
        const int nShapeFrom = nFrom + s * nStep / nShapes;
        if (Report(nShapeFrom)) {
            return STITCH_CANCELLED;
        }
        const int c = nFirstCols + s;
        if (c < 1 || n % c != 0 || c > m_nMaxCols || n / c > m_nMaxRows) {
            continue;
        }
        m_nTrialCols = c;
        m_nTrialRows = n / c;
        const int nShare = (s + 1) * nStep / nShapes - s * nStep / nShapes;
        for (int k = 0; k < n; ++k) {
            if (RecordAt(k) == nullptr) {
                continue;
            }
            if (Report(nShapeFrom + nShare * k / n)) {
                return STITCH_CANCELLED;
            }
            if (SearchBudgetSpent()) {
                continue;
            }
            // Each photo with a record is tried as the top-left cell; once the search budget is
            // spent the remaining starts are skipped, but progress is still reported.
            chain[0] = NewPosition(k % m_nGridCols, k / m_nGridCols, 0, kGridNoLink);
            SearchGrid(chain.data(), dBest);
        }
    }

    if (!m_bestChain.empty()) {
        const int bc = m_nBestCols;
        const int br = m_nBestRows;
        for (int i = 0; i < n; ++i) {
            ChainLink &link = m_bestChain[size_t(i)];
            const int nCell = CellIndex(link.col, link.row);
            CStitchImage *pRecord = RecordAt(nCell);
            if (pRecord != nullptr) {
                pRecord->m_arrange.nTargetCol = i % bc;
                pRecord->m_arrange.nTargetRow = i / bc;
            }
            // Where that photo sits once the grid is reshaped.
            link.col = nCell % bc;
            link.row = nCell / bc;
        }
        // A shape the search tried: it divides the cells, so it always fits.
        // Were it refused, no grid order would be found.
        const bool bShaped = grid.SetShape(bc, br);
        STITCH_ASSERT(bShaped);
        if (!bShaped) {
            return STITCH_E_GEOMETRY;
        }
        // A single photo has no link: its cost is the sum itself.
        const int nLinks = br * (bc - 1) + bc * (br - 1);
        m_dBestCost = dBest / std::max(nLinks, 1);
        return Report(nEnd) ? STITCH_CANCELLED : STITCH_OK;
    }

    // No filling: the first shape that divides the count, in input order.
    int bc = 0;
    for (int c = nFirstCols; nShapes > 0 && c < nFirstCols + nShapes; ++c) {
        if (c >= 1 && n % c == 0 && n / c <= m_nMaxRows) {
            bc = c;
            break;
        }
    }
    int br = bc != 0 ? n / bc : n / 2;
    if (bc == 0) {
        bc = 2;
    }
    // With one photo the automatic range is empty (n / 2 is 0), so without this case bc would fall
    // to 2 with br 0.
    if (n == 1) {
        // One photo is a grid of one cell, not of two columns and no row.
        bc = 1;
        br = 1;
    }
    // Input order is written row by row in the chosen shape, so every photo with a record still
    // gets a target cell although the step returns STITCH_E_GEOMETRY.
    for (int k = 0; k < n; ++k) {
        CStitchImage *pRecord = RecordAt(k);
        if (pRecord != nullptr) {
            pRecord->m_arrange.nTargetCol = k % bc;
            pRecord->m_arrange.nTargetRow = k / bc;
        }
    }
    // No more cells than photos: it always fits, and no order is found
    // either way.
    const bool bShaped = grid.SetShape(bc, br);
    STITCH_ASSERT(bShaped);
    return STITCH_E_GEOMETRY;
}
