// The ordering step of the image arrangement: branch-and-bound searches for
// the cheapest chain of photos (row, column, closed 360 row); the tile grid
// is searched in GridSearch.cpp. Every search is depth-first, tries the
// cheapest candidate first, keeps the alternatives on a stack and prunes
// every branch whose partial cost plus the next link does not beat the best
// complete result; the best is shared by all searches of one ordering step.

#include "arrangement/Arrangement.h"
#include "arrangement/SearchLinks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <vector>

// ---------------------------------------------------------------------------
// Chains: row, column and closed 360 row
// ---------------------------------------------------------------------------

void CArrangement::PositionCell(int p, int *pnCol, int *pnRow) const
{
    if (m_nLayout == STITCH_VERTICAL) {
        *pnCol = 0;
        *pnRow = p;
    } else {
        *pnCol = p;
        *pnRow = 0;
    }
}

void CArrangement::WriteInputOrder()
{
    for (int k = 0; k < m_nCells; ++k) {
        CStitchImage *pRecord = RecordAt(k);
        if (pRecord != nullptr) {
            PositionCell(k, &pRecord->m_arrange.nTargetCol, &pRecord->m_arrange.nTargetRow);
        }
    }
}

void CArrangement::KeepBest(const ChainLink *pChain)
{
    m_bestChain.assign(pChain, pChain + m_nCells);
}

int CArrangement::BuildIncoming()
{
    const int n = m_nCells;
    m_incoming.assign(size_t(n), std::vector<ChainLink>());
    m_incomingCount.assign(size_t(n), 0);
    for (int x = 0; x < n; ++x) {
        if (RecordAt(x) == nullptr) {
            continue;
        }
        const int nColX = x % m_nGridCols;
        const int nRowX = x / m_nGridCols;
        std::vector<ChainLink> &incoming = m_incoming[size_t(x)];
        incoming.reserve(size_t(std::max(n - 1, 0)));
        for (int y = 0; y < n; ++y) {
            const CStitchImage *pY = RecordAt(y);
            if (pY == nullptr || pY->m_arrange.pCandRight == nullptr) {
                continue;
            }
            for (int j = 0; j < pY->m_arrange.nCandRight; ++j) {
                const NeighbourCandidate &entry = pY->m_arrange.pCandRight[j];
                if (entry.col == nColX && entry.row == nRowX) {
                    if (LinkRefuted(y, x)) {
                        break;
                    }
                    ChainLink link = NewPosition(y % m_nGridCols, y / m_nGridCols, j, kChainNoLink);
                    SetLinkRight(link, entry);
                    incoming.push_back(link);
                    break;
                }
            }
        }
        m_incomingCount[size_t(x)] = int32_t(incoming.size());
        if (incoming.empty()) {
            // Only one photo may be named by no other: the first of the chain.
            if (m_nStartCol != -1) {
                WriteInputOrder();
                return STITCH_E_GEOMETRY;
            }
            m_nStartCol = nColX;
            m_nStartRow = nRowX;
            continue;
        }
        // Selection sort by ascending cost, the first minimum taken first.
        for (size_t i = 0; i < incoming.size(); ++i) {
            size_t nMin = i;
            for (size_t j = i + 1; j < incoming.size(); ++j) {
                if (incoming[j].cost < incoming[nMin].cost) {
                    nMin = j;
                }
            }
            if (nMin != i) {
                const ChainLink chosen = incoming[nMin];
                std::move_backward(incoming.begin() + ptrdiff_t(i), incoming.begin() + ptrdiff_t(nMin),
                                   incoming.begin() + ptrdiff_t(nMin) + 1);
                incoming[i] = chosen;
            }
        }
    }
    return STITCH_OK;
}

int CArrangement::OrderChain()
{
    const int n = m_nCells;
    const auto [nFrom, nStep] = StageProgress(Stage::Ordering);
    const int nEnd = nFrom + nStep;
    if (n < 1) {
        return STITCH_E_GEOMETRY;
    }
    if (m_nLayout == STITCH_360 && m_nStartCol == -1 && m_nEndCol == -1) {
        m_nStartCol = 0;
        m_nStartRow = 0;
    }
    double dBest = DBL_MAX;
    m_nSearchSteps = 0;
    std::vector<ChainLink> chain(static_cast<size_t>(n));
    bool bBackward = true;
    if (m_nStartCol != -1) {
        chain[0] = NewPosition(m_nStartCol, m_nStartRow, 0, kChainNoLink);
        bBackward = false;
        SearchChain(chain.data(), dBest, false);
    } else if (m_nEndCol != -1) {
        chain[0] = NewPosition(m_nEndCol, m_nEndRow, -1, kChainNoLink);
        SearchChain(chain.data(), dBest, true);
    } else {
        // Every photo is tried as the last one, last cell first.
        for (int k = 0; k < n; ++k) {
            if (Report(nFrom + k * nStep / n)) {
                return STITCH_CANCELLED;
            }
            const int nCell = n - 1 - k;
            if (RecordAt(nCell) == nullptr || SearchBudgetSpent()) {
                continue;
            }
            chain[0] = NewPosition(nCell % m_nGridCols, nCell / m_nGridCols, -1, kChainNoLink);
            SearchChain(chain.data(), dBest, true);
        }
    }
    if (m_bestChain.empty()) {
        WriteInputOrder();
        return STITCH_E_GEOMETRY;
    }
    if (bBackward) {
        std::reverse(m_bestChain.begin(), m_bestChain.end());
    }
    if (m_nStartCol == -1 && m_nEndCol == -1 && (m_nLayout == STITCH_HORIZONTAL || m_nLayout == STITCH_VERTICAL)) {
        BreakCycleAtWeakestLink(dBest);
    }
    for (int i = 0; i < n; ++i) {
        CStitchImage *pRecord = RecordOf(m_bestChain[size_t(i)].col, m_bestChain[size_t(i)].row);
        if (pRecord != nullptr) {
            PositionCell(i, &pRecord->m_arrange.nTargetCol, &pRecord->m_arrange.nTargetRow);
        }
    }
    // A single photo has no link: its cost is the sum itself.
    const int nLinks = m_nLayout == STITCH_360 ? n : n - 1;
    m_dBestCost = dBest / std::max(nLinks, 1);
    return Report(nEnd) ? STITCH_CANCELLED : STITCH_OK;
}

bool CArrangement::BreakCycleAtWeakestLink(double &dBest)
{
    const int n = m_nCells;
    if (!m_linkScorer || n < 3 || int(m_bestChain.size()) != n) {
        return false;
    }
    // Every photo names another and is named: the cheapest chain only drops
    // the dearest link of the cycle, which in a dim or repetitive scene need
    // not be the one false link a row or column must have.
    ChainLink &last = m_bestChain[size_t(n - 1)];
    const CStitchImage *pLast = RecordOf(last.col, last.row);
    const NeighbourCandidate *pClosing = nullptr;
    for (int j = 0; pLast != nullptr && j < pLast->m_arrange.nCandRight; ++j) {
        if (SameCell(m_bestChain[0], pLast->m_arrange.pCandRight[j].col, pLast->m_arrange.pCandRight[j].row)) {
            pClosing = &pLast->m_arrange.pCandRight[j];
            break;
        }
    }
    // A closing link the search leaves out (one the features refuted in an
    // order found before) closes no cycle: were the cycle broken elsewhere,
    // the order would take that link again.
    if (pClosing == nullptr || LinkRefuted(CellIndex(last.col, last.row), CellIndex(pClosing->col, pClosing->row))) {
        return false;
    }
    std::vector<ChainLink> cycle = m_bestChain;
    SetLinkRight(cycle[size_t(n - 1)], *pClosing);
    // The closing link is scored first, so that it stays the one dropped
    // unless another link scores strictly lower.
    int nWeakest = -1;
    double dWeakest = 0.0;
    for (int k = 0; k < n; ++k) {
        const int i = (n - 1 + k) % n;
        const ChainLink &from = cycle[size_t(i)];
        const ChainLink &to = cycle[size_t((i + 1) % n)];
        CStitchImage *pFrom = RecordOf(from.col, from.row);
        CStitchImage *pTo = RecordOf(to.col, to.row);
        if (pFrom == nullptr || pTo == nullptr) {
            return false;
        }
        const double dScore = m_linkScorer(*pFrom, *pTo, from.dx, from.dy);
        if (std::isnan(dScore)) {
            return false;
        }
        if (nWeakest < 0 || dScore < dWeakest) {
            nWeakest = i;
            dWeakest = dScore;
        }
    }
    if (nWeakest == n - 1) {
        return false;
    }
    // The chain now starts with the photo after the weakest link.
    std::rotate(cycle.begin(), cycle.begin() + (nWeakest + 1), cycle.end());
    ChainLink &newLast = cycle[size_t(n - 1)];
    newLast.cost = kChainNoLink;
    newLast.dx = 0;
    newLast.dy = 0;
    if (m_nLayout == STITCH_HORIZONTAL) {
        LookUpClosingLink(newLast, cycle[0]);
    }
    dBest = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        dBest += cycle[size_t(i)].cost;
    }
    m_bestChain = cycle;
    return true;
}

bool CArrangement::ChainCells(std::vector<int> *pOrder) const
{
    pOrder->clear();
    for (const ChainLink &link : m_bestChain) {
        pOrder->push_back(CellIndex(link.col, link.row));
        if (RecordAt(pOrder->back()) == nullptr) {
            return false;
        }
    }
    return true;
}

bool CArrangement::CandidateBorneOut(std::vector<signed char> &known, const LinkConfirmer &test, int a, int b) const
{
    signed char &k = known[size_t(a) * size_t(m_nCells) + size_t(b)];
    if (k < 0) {
        const NeighbourCandidate *pLink = CandidateTo(a, b, false);
        k = pLink != nullptr && test(*RecordAt(a), *RecordAt(b), pLink->dx, pLink->dy) ? 1 : 0;
    }
    return k == 1;
}

bool CArrangement::MoveWhileFound(std::vector<int> &order, const MoveFinder &findMove)
{
    const int n = int(order.size());
    bool bMoved = false;
    for (int nPass = 0; nPass < n; ++nPass) {
        int nFrom = -1;
        int nTo = -1;
        if (!findMove(order, &nFrom, &nTo)) {
            break;
        }
        const int p = order[size_t(nFrom)];
        order.erase(order.begin() + nFrom);
        order.insert(order.begin() + (nTo > nFrom ? nTo - 1 : nTo), p);
        bMoved = true;
    }
    return bMoved;
}

bool CArrangement::ReseatChain(std::vector<int> &order, const MoveFinder &findMove)
{
    const bool bMoved = MoveWhileFound(order, findMove);
    if (bMoved) {
        TakeChainOrder(order);
    }
    return bMoved;
}

bool CArrangement::SeatBetweenNeighbours()
{
    const int n = m_nCells;
    std::vector<int> order;
    if (!m_linkConfirmer || int(m_bestChain.size()) != n || n < 3 || !ChainCells(&order)) {
        return false;
    }
    std::vector<signed char> known(size_t(n) * size_t(n), -1);
    auto borneOut = [&](int a, int b) { return CandidateBorneOut(known, m_linkConfirmer, a, b); };
    // Each pass seats one photo; a seated photo stays seated.
    return ReseatChain(order, [&](const std::vector<int> &at, int *pFrom, int *pTo) {
        for (int i = 0; i < n; ++i) {
            const int p = at[size_t(i)];
            if ((i > 0 && borneOut(at[size_t(i - 1)], p)) || (i + 1 < n && borneOut(p, at[size_t(i + 1)]))) {
                continue;
            }
            for (int j = 0; j + 1 < n; ++j) {
                const int a = at[size_t(j)];
                const int b = at[size_t(j + 1)];
                if (j != i && j + 1 != i && borneOut(a, b) && borneOut(a, p) && borneOut(p, b)) {
                    *pFrom = i;
                    *pTo = j + 1;
                    return true;
                }
            }
        }
        return false;
    });
}

bool CArrangement::SeatProvenInGaps()
{
    const int n = m_nCells;
    std::vector<int> order;
    if (!m_linkConfirmer || !m_provenTest || int(m_bestChain.size()) != n || n < 3 || !ChainCells(&order)) {
        return false;
    }
    std::vector<signed char> borne(size_t(n) * size_t(n), -1);
    std::vector<signed char> proven(size_t(n) * size_t(n), -1);
    auto borneOut = [&](int a, int b) { return CandidateBorneOut(borne, m_linkConfirmer, a, b); };
    auto provenLink = [&](int a, int b) { return CandidateBorneOut(proven, m_provenTest, a, b); };
    // Each pass fills one gap; the photo moved has proven links on both
    // sides then, so it never moves again, and a gap filled stays so.
    const bool bFilled = ReseatChain(order, [&](const std::vector<int> &at, int *pFrom, int *pTo) {
        for (int j = 0; j + 1 < n; ++j) {
            const int a = at[size_t(j)];
            const int b = at[size_t(j + 1)];
            if (borneOut(a, b)) {
                continue;
            }
            for (int i = 0; i < n; ++i) {
                const int p = at[size_t(i)];
                // The content first: the features are asked only of a photo
                // whose links to both sides it bears out.
                if (i == j || i == j + 1 || !borneOut(a, p) || !borneOut(p, b) || !provenLink(a, p) ||
                    !provenLink(p, b) || (i > 0 && provenLink(at[size_t(i - 1)], p)) ||
                    (i + 1 < n && provenLink(p, at[size_t(i + 1)]))) {
                    continue;
                }
                *pFrom = i;
                *pTo = j + 1;
                return true;
            }
        }
        return false;
    });
    // An end of such a link may itself belong elsewhere: matched to photos
    // as bright or dark as it, it was placed past its true neighbours.
    const bool bEndMoved = ReseatChain(order, [&](const std::vector<int> &at, int *pFrom, int *pTo) {
        return FindEndProvenElsewhere(at, borneOut, provenLink, pFrom, pTo);
    });
    // And the short run past such a link, matched on to the wrong end, is
    // taken back photo by photo where its proven links put it: the moves
    // stand where they leave every link of the chain borne out (a run
    // seated in part breaks the rest into more runs, and the registration
    // keeps fewer photos, or none). Its photos' links are asked as a
    // rerouted order's are: the overlap an exposure step left half clipped
    // may show the coarsest level too few features, where one level finer
    // proves it.
    auto allBorneOut = [&](const std::vector<int> &at) {
        for (int j = 0; j + 1 < n; ++j) {
            if (!borneOut(at[size_t(j)], at[size_t(j + 1)])) {
                return false;
            }
        }
        return true;
    };
    std::vector<signed char> rerouted(size_t(n) * size_t(n), -1);
    const LinkConfirmer &reroutedTest = m_reroutedProof ? m_reroutedProof : m_provenTest;
    auto reroutedLink = [&](int a, int b) { return CandidateBorneOut(rerouted, reroutedTest, a, b); };
    std::vector<int> trial = order;
    const bool bRunMoved = MoveWhileFound(trial, [&](const std::vector<int> &at, int *pFrom, int *pTo) {
        return FindEndProvenElsewhere(at, borneOut, provenLink, pFrom, pTo) ||
               FindShortRunSeat(at, borneOut, reroutedLink, pFrom, pTo);
    });
    if (bRunMoved && allBorneOut(trial)) {
        order = trial;
        TakeChainOrder(order);
        return true;
    }
    return bFilled || bEndMoved;
}

namespace {
// How far (pixels of the coarsest level, each way) the features may place a
// proven link's B from its offset: a photo seated between two neighbours
// lands where their own link puts the second within twice it.
constexpr int kSeatReach = 1;
} // namespace

bool CArrangement::ProvenBetween(int a, int p, int b, const std::function<bool(int, int)> &borneOut,
                                 const std::function<bool(int, int)> &provenLink) const
{
    const NeighbourCandidate *pAB = CandidateTo(a, b, false);
    const NeighbourCandidate *pAP = CandidateTo(a, p, false);
    const NeighbourCandidate *pPB = CandidateTo(p, b, false);
    // The content first: the features are asked only of links it bears out.
    return pAB != nullptr && pAP != nullptr && pPB != nullptr &&
           std::abs(pAP->dx + pPB->dx - pAB->dx) <= 2 * kSeatReach &&
           std::abs(pAP->dy + pPB->dy - pAB->dy) <= 2 * kSeatReach && borneOut(a, p) && borneOut(p, b) &&
           provenLink(a, p) && provenLink(p, b);
}

bool CArrangement::FindEndProvenElsewhere(const std::vector<int> &at, const std::function<bool(int, int)> &borneOut,
                                          const std::function<bool(int, int)> &provenLink, int *pFrom, int *pTo) const
{
    const int n = int(at.size());
    for (int j = 0; j + 1 < n; ++j) {
        if (borneOut(at[size_t(j)], at[size_t(j + 1)])) {
            continue;
        }
        for (const int i : {j, j + 1}) {
            const int p = at[size_t(i)];
            const int nLeft = i - 1;
            const int nRight = i + 1;
            for (int k = 0; k + 1 < n; ++k) {
                if (k == i || k + 1 == i) {
                    continue;
                }
                const int a = at[size_t(k)];
                const int b = at[size_t(k + 1)];
                // The two photos P leaves are joined by a link borne out and
                // proven, so each move leaves one link fewer the confirmer
                // does not bear out.
                if (!ProvenBetween(a, p, b, borneOut, provenLink) || !provenLink(a, b) ||
                    (nLeft >= 0 && nRight < n &&
                     (!borneOut(at[size_t(nLeft)], at[size_t(nRight)]) ||
                      !provenLink(at[size_t(nLeft)], at[size_t(nRight)])))) {
                    continue;
                }
                *pFrom = i;
                *pTo = k + 1;
                return true;
            }
        }
    }
    return false;
}

bool CArrangement::FindShortRunSeat(const std::vector<int> &at, const std::function<bool(int, int)> &borneOut,
                                    const std::function<bool(int, int)> &provenLink, int *pFrom, int *pTo) const
{
    const int n = int(at.size());
    int nFirstBroken = -1;
    int nLastBroken = -1;
    for (int j = 0; j + 1 < n; ++j) {
        if (!borneOut(at[size_t(j)], at[size_t(j + 1)])) {
            nFirstBroken = nFirstBroken < 0 ? j : nFirstBroken;
            nLastBroken = j;
        }
    }
    if (nFirstBroken < 0) {
        return false;
    }
    // P between the neighbours at k and k + 1, kFrom <= k < kTo: every link
    // it makes is proven, and A -> P -> B lands where A -> B does.
    auto gapFor = [&](int p, int kFrom, int kTo) {
        for (int k = kFrom; k < kTo; ++k) {
            const int a = at[size_t(k)];
            const int b = at[size_t(k + 1)];
            if (ProvenBetween(a, p, b, borneOut, provenLink) && borneOut(a, b)) {
                return k + 1;
            }
        }
        return -1;
    };
    // Whether the photos on either side of position i, were its photo to
    // leave, are joined by a link the confirmer bears out (none to join at
    // an end of the chain), as the chain's links are; the registration
    // confirms it as any other.
    auto leavesJoined = [&](int i) { return i == 0 || i == n - 1 || borneOut(at[size_t(i - 1)], at[size_t(i + 1)]); };
    // The run after the last broken link, shorter than the rest: a photo of
    // it goes into the rest, the last first, or the last goes before the
    // chain's first photo where the features prove that link.
    const int nTail = n - 1 - nLastBroken;
    if (2 * nTail < n) {
        for (int i = n - 1; i > nLastBroken; --i) {
            const int nGap = leavesJoined(i) ? gapFor(at[size_t(i)], 0, nLastBroken) : -1;
            if (nGap >= 0) {
                *pFrom = i;
                *pTo = nGap;
                return true;
            }
        }
        const int p = at[size_t(n - 1)];
        if (borneOut(p, at[0]) && provenLink(p, at[0])) {
            *pFrom = n - 1;
            *pTo = 0;
            return true;
        }
    }
    // The same for the run before the first broken link.
    const int nHead = nFirstBroken + 1;
    if (2 * nHead < n) {
        for (int i = 0; i <= nFirstBroken; ++i) {
            const int nGap = leavesJoined(i) ? gapFor(at[size_t(i)], nFirstBroken + 1, n - 1) : -1;
            if (nGap >= 0) {
                *pFrom = i;
                *pTo = nGap;
                return true;
            }
        }
        const int p = at[0];
        if (borneOut(at[size_t(n - 1)], p) && provenLink(at[size_t(n - 1)], p)) {
            *pFrom = 0;
            *pTo = n;
            return true;
        }
    }
    return false;
}

void CArrangement::TakeChainOrder(const std::vector<int> &order)
{
    const int n = int(order.size());
    std::vector<ChainLink> chain;
    double dSum = 0.0;
    for (int i = 0; i < n; ++i) {
        const int k = order[size_t(i)];
        chain.push_back(NewPosition(k % m_nGridCols, k / m_nGridCols, i, kChainNoLink));
        if (i > 0) {
            const NeighbourCandidate *pLink = CandidateTo(order[size_t(i - 1)], k, true);
            if (pLink != nullptr) {
                SetLinkRight(chain[size_t(i - 1)], *pLink);
            }
            dSum += chain[size_t(i - 1)].cost;
        }
        PositionCell(i, &RecordAt(k)->m_arrange.nTargetCol, &RecordAt(k)->m_arrange.nTargetRow);
    }
    if (m_nLayout == STITCH_HORIZONTAL) {
        LookUpClosingLink(chain.back(), chain.front());
    }
    m_bestChain = chain;
    m_dBestCost = dSum / (n - 1);
}

double CArrangement::ChainCost(const ChainLink *pChain, int h, bool bBackward) const
{
    double dSum = 0.0;
    if (m_nLayout == STITCH_TILE) {
        const int cols = m_nTrialCols;
        const int nFull = h / cols;
        const int nPart = h % cols;
        for (int r = 0; r < nFull; ++r) {
            for (int c = 0; c + 1 < cols; ++c) {
                dSum += pChain[r * cols + c].cost;
            }
        }
        for (int c = 0; c + 1 < nPart; ++c) {
            dSum += pChain[nFull * cols + c].cost;
        }
        for (int r = 0; r + 1 < nFull; ++r) {
            for (int c = 0; c < cols; ++c) {
                dSum += pChain[r * cols + c].costBelow;
            }
        }
        if (nFull > 0) {
            for (int c = 0; c < nPart; ++c) {
                dSum += pChain[(nFull - 1) * cols + c].costBelow;
            }
        }
        return dSum;
    }
    if (bBackward) {
        for (int i = 1; i < h; ++i) {
            dSum += pChain[i].cost;
        }
    } else {
        for (int i = 0; i + 1 < h; ++i) {
            dSum += pChain[i].cost;
        }
    }
    return dSum;
}

void CArrangement::LookUpClosingLink(ChainLink &from, const ChainLink &to) const
{
    // The link stays missing (1650.0) unless the full list names the photo.
    from.dx = 0;
    from.dy = 0;
    from.cost = kChainNoLink;
    const CStitchImage *pRecord = RecordOf(from.col, from.row);
    if (pRecord == nullptr || pRecord->m_arrange.pCandRight == nullptr) {
        return;
    }
    for (int j = 0; j < m_nCells - 1; ++j) {
        const NeighbourCandidate &entry = pRecord->m_arrange.pCandRight[j];
        if (entry.col == to.col && entry.row == to.row) {
            SetLinkRight(from, entry);
            from.depth = j;
            return;
        }
    }
}

void CArrangement::PlaceChainLink(ChainLink *pChain, int t, const ChainLink &link, bool bBackward)
{
    if (bBackward) {
        pChain[t] = link;
        return;
    }
    SetLinkRight(pChain[t - 1], link);
    pChain[t] = NewPosition(link.col, link.row, t, kChainNoLink);
}

bool CArrangement::ResumeChain(ChainLink *pChain, int &h, double dBest, bool bStrict, bool bBackward)
{
    while (!m_stack.empty()) {
        const ChainLink entry = m_stack.back();
        m_stack.pop_back();
        const int t = entry.depth;
        const double dTotal = ChainCost(pChain, t, bBackward) + entry.cost;
        if (bStrict ? dBest > dTotal : dBest >= dTotal) {
            PlaceChainLink(pChain, t, entry, bBackward);
            h = t + 1;
            return true;
        }
    }
    return false;
}

int CArrangement::SearchChain(ChainLink *pChain, double &dBest, bool bBackward)
{
    const int n = m_nCells;
    const bool bClosing = m_nLayout == STITCH_HORIZONTAL || m_nLayout == STITCH_360;
    m_stack.clear();
    std::vector<ChainLink> children;
    int h = 1;
    for (;;) {
        if (!TakeSearchStep()) {
            return STITCH_OK;
        }
        if (h >= n) {
            // The closing link leaves the chain's last photo: its last entry
            // forward, its first backward.
            ChainLink &closingFrom = bBackward ? pChain[0] : pChain[n - 1];
            if (bClosing) {
                LookUpClosingLink(closingFrom, bBackward ? pChain[n - 1] : pChain[0]);
            }
            double dTotal = ChainCost(pChain, n, bBackward);
            if (m_nLayout == STITCH_360) {
                dTotal += closingFrom.cost;
            }
            if (dTotal < dBest) {
                dBest = dTotal;
                KeepBest(pChain);
            }
            if (!ResumeChain(pChain, h, dBest, false, bBackward)) {
                return STITCH_OK;
            }
            continue;
        }
        children.clear();
        if (bBackward) {
            // The photos that name the chain's first photo so far.
            const int nCell = CellIndex(pChain[h - 1].col, pChain[h - 1].row);
            if (nCell >= 0 && size_t(nCell) < m_incoming.size()) {
                for (const ChainLink &entry : m_incoming[size_t(nCell)]) {
                    if (!InChain(pChain, h, entry.col, entry.row)) {
                        children.push_back(entry);
                    }
                }
            }
        } else {
            // The photos the chain's last photo so far names.
            const CStitchImage *pLast = RecordOf(pChain[h - 1].col, pChain[h - 1].row);
            for (int j = 0; pLast != nullptr && j < pLast->m_arrange.nCandRight; ++j) {
                const NeighbourCandidate &entry = pLast->m_arrange.pCandRight[j];
                if (!InChain(pChain, h, entry.col, entry.row) &&
                    !LinkRefuted(CellIndex(pChain[h - 1].col, pChain[h - 1].row), CellIndex(entry.col, entry.row))) {
                    children.push_back(FromCandidate(entry, h, kChainNoLink));
                }
            }
        }
        const double dPartial = ChainCost(pChain, h, bBackward);
        const size_t nChosen =
            FirstImproving(children, dPartial, dBest, [](const ChainLink &link) { return link.cost; });
        if (nChosen == children.size()) {
            if (!ResumeChain(pChain, h, dBest, true, bBackward)) {
                return STITCH_OK;
            }
            continue;
        }
        PlaceChainLink(pChain, h, children[nChosen], bBackward);
        for (size_t i = children.size(); i-- > nChosen + 1;) {
            ChainLink entry = children[i];
            entry.depth = h;
            m_stack.push_back(entry);
        }
        ++h;
    }
}
