// The image arrangement: the run, pruning of the candidates and the final
// reordering of the records. Candidate matching is in CandidateMatch.cpp (its
// row difference sums in RowDifference.cpp); the ordering searches themselves
// are in ChainSearch.cpp and GridSearch.cpp.

#include "arrangement/Arrangement.h"

#include "image/Image.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

#define STITCH_UNIT "Arrangement"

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

// Whether two chains hold the same photos in the same order, either way
// round.
bool SameChain(const std::vector<ChainLink> &a, const std::vector<ChainLink> &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    const auto samePhoto = [](const ChainLink &x, const ChainLink &y) { return x.col == y.col && x.row == y.row; };
    return std::equal(a.begin(), a.end(), b.begin(), samePhoto) ||
           std::equal(a.begin(), a.end(), b.rbegin(), samePhoto);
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

} // namespace

// ---------------------------------------------------------------------------
// Free helpers
// ---------------------------------------------------------------------------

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
        // The part of the layout detection's progress this run reports over.
        const bool bVertical = m_nLayout == STITCH_VERTICAL;
        std::pair<int, int> window = bVertical ? std::make_pair(50, 100) : std::make_pair(0, 50);
        const int n = m_nCells;
        if (n >= 4 && !IsPrime(n)) {
            m_bComposite = true;
            window = m_nLayout == STITCH_TILE ? std::make_pair(0, 80)
                     : bVertical              ? std::make_pair(90, 100)
                                              : std::make_pair(80, 90);
        }
        std::tie(m_nProgressFrom, m_nProgressTo) = window;
    }
    return RunPipeline();
}

std::pair<int, int> CArrangement::StageProgress(Stage stage) const
{
    if (!m_bAuto) {
        return stage == Stage::Matching ? std::make_pair(0, 80) : std::make_pair(80, 10);
    }
    const int nWidth = m_nProgressTo - m_nProgressFrom;
    if (stage == Stage::Matching) {
        return {m_nProgressFrom, 4 * nWidth / 5};
    }
    return {m_nProgressFrom + 4 * nWidth / 5, nWidth / 5};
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
            if (pRecord && (pRecord->m_arrange.pCandRight == nullptr || pRecord->m_arrange.pCandBelow == nullptr)) {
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
                    NeighbourCandidate entry = pRecord->m_arrange.pCandBelow[i];
                    std::swap(entry.col, entry.row);
                    pRecord->m_arrange.pCandRight[i] = entry;
                }
                pRecord->m_arrange.nCandRight = pRecord->m_arrange.nCandBelow;
            }
        }
    } else {
        const int rc = BuildCandidates();
        if (rc != STITCH_OK) {
            return rc;
        }
    }
    PruneCandidates();
    // A grid may hold more photos than any of its shapes can take: the one
    // hardest to join is named when it is refused.
    if (m_bAuto || m_nLayout == STITCH_TILE) {
        NoteNearestMiss();
    }

    int rc = OrderByCandidates();
    if (rc != STITCH_OK && rc != STITCH_E_GEOMETRY) {
        return rc;
    }
    // An order broken at a link the features refute is searched for again
    // without it.
    const bool bFirstConfirmed = m_linkConfirmer && !m_bWideReach && rc != STITCH_E_GEOMETRY &&
                                 (OrderConfirmed() || OrderPastRefutedLinks([this] { return OrderConfirmed(); }));
    m_bConfirmedAsTaken = bFirstConfirmed;
    // A first order confirmed with a link no overlap supports is refused
    // as a row or column: the wider search may find one without.
    const bool bFirstRefused = bFirstConfirmed && LineHasUnacceptableLink();
    m_bOrderFoundConfirmed = bFirstConfirmed && !bFirstRefused;
    if (bFirstRefused) {
        rc = SearchWider(rc, false);
        if (m_bWideReach) {
            m_bConfirmedAsTaken = !m_bLevelledOrder;
        }
        if (rc != STITCH_OK && rc != STITCH_E_GEOMETRY) {
            return rc;
        }
    }
    if (m_linkConfirmer && !m_bWideReach && !bFirstConfirmed) {
        rc = SearchWider(rc, true);
        m_bConfirmedAsTaken = m_bWideReach && !m_bLevelledOrder;
        if (rc != STITCH_OK && rc != STITCH_E_GEOMETRY) {
            return rc;
        }
        // The first pass's order stands, with a link the content does not
        // bear out: a photo the features prove a neighbour of both ends of
        // such a link goes between them (first: the proof outweighs the
        // correlation that drew it elsewhere), and a photo it put past two
        // neighbours that both overlap it goes between them.
        if (rc == STITCH_OK && !m_bWideReach && (m_nLayout == STITCH_HORIZONTAL || m_nLayout == STITCH_VERTICAL)) {
            const bool bFilled = SeatProvenInGaps();
            m_bSeated = SeatBetweenNeighbours() || bFilled;
        }
        // A photo none of whose links the content bears out (one of another
        // scene) decides nothing about the order, yet placed in it, it
        // decides where the others go: an end the chain must reach, a link
        // it must take. It is set aside, for the others to be arranged
        // without it.
        if (!m_bWideReach && m_nLayout != STITCH_TILE) {
            m_setAside = CellsWithoutConfirmedLink();
            if (m_nCells - int(m_setAside.size()) < 2) {
                m_setAside.clear();
            }
            KeepCellsTiedToTheOthers(&m_setAside);
        }
    }
    // A detail shot of one of the photos (a part of its view, enlarged)
    // is no neighbour of it, however well the two agree: it is set aside
    // with the photos of other scenes.
    if (m_enlargedTester && m_nLayout != STITCH_TILE) {
        for (const int k : CellsShowingPartEnlarged()) {
            if (std::find(m_setAside.begin(), m_setAside.end(), k) == m_setAside.end()) {
                m_setAside.push_back(k);
            }
        }
        std::sort(m_setAside.begin(), m_setAside.end());
        if (m_nCells - int(m_setAside.size()) < 2) {
            m_setAside.clear();
        }
    }
    // Nor is it a tile of a grid, which keeps every photo it holds: a grid
    // with one is no order the layout detection may choose.
    if (m_enlargedTester && m_bAuto && m_nLayout == STITCH_TILE && !CellsShowingPartEnlarged().empty()) {
        m_dBestCost = kGridNoLink;
    }
    // A row or column stitched along a link its photos do not have would
    // place a photo by a made-up offset: the order is refused instead.
    if (!m_bAuto && (m_nLayout == STITCH_HORIZONTAL || m_nLayout == STITCH_VERTICAL) && HasUnacceptableLink()) {
        return STITCH_E_NOLAYOUT;
    }
    // An order through photos set aside is refused, naming its first link
    // to or from one of them.
    if (!m_bAuto && !m_setAside.empty()) {
        NameSetAsideLink();
        return STITCH_E_NOLAYOUT;
    }
    // In auto mode both refusals, and the photos the line could do without,
    // are noted for the layout detection, which judges the line as a plain
    // arrangement would; the link it names stays the nearest miss.
    if (m_bAuto && (m_nLayout == STITCH_HORIZONTAL || m_nLayout == STITCH_VERTICAL)) {
        const FailedArrangementLink nearest = m_failed;
        m_bLineRefused = HasUnacceptableLink() || !m_setAside.empty();
        m_failed = nearest;
        m_lineSpare = m_bLineRefused ? SpareCells(&m_nLineLargestSpare) : std::vector<int>();
    }
    // An auto run drops the wider search's lists: the runs of the other
    // layouts match again with their usual windows.
    if (m_bAuto && m_bWideReach) {
        for (int k = 0; k < m_nCells; ++k) {
            if (CStitchImage *pRecord = RecordAt(k)) {
                pRecord->m_arrange.Free();
            }
        }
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
        if (pRecord == nullptr || pRecord->m_arrange.pCandRight == nullptr) {
            continue;
        }
        int g = std::min(pRecord->m_arrange.nCandRight, kKeptCandidates);
        if (bFewer) {
            --g;
        }
        SortCheapest(pRecord->m_arrange.pCandRight, pRecord->m_arrange.nCandRight, g);
        const int nKept = g < 1 ? 0 : CountBelow(pRecord->m_arrange.pCandRight, g, dThreshold);
        if (bGrid) {
            pRecord->m_arrange.nCandRight = nKept;
            if (pRecord->m_arrange.pCandBelow != nullptr) {
                int e = std::min(pRecord->m_arrange.nCandBelow, kKeptCandidates);
                if (bFewer) {
                    --e;
                }
                SortCheapest(pRecord->m_arrange.pCandBelow, pRecord->m_arrange.nCandBelow, e);
                pRecord->m_arrange.nCandBelow = e < 1 ? 0 : CountBelow(pRecord->m_arrange.pCandBelow, e, dThreshold);
            }
            continue;
        }
        if (nKept > 0) {
            pRecord->m_arrange.nCandRight = nKept;
            continue;
        }
        // No acceptable neighbour. The only such photo ends the chain; once
        // there is a second, none does and they keep their candidates.
        const int nOwn = std::max(g, 0);
        if (nWithout == 0) {
            m_nEndCol = k % m_nGridCols;
            m_nEndRow = k / m_nGridCols;
            pRecord->m_arrange.nCandRight = 0;
            pFirstWithout = pRecord;
        } else {
            if (nWithout == 1) {
                m_nEndCol = -1;
                m_nEndRow = -1;
                pFirstWithout->m_arrange.nCandRight = nOwn;
            }
            pRecord->m_arrange.nCandRight = nOwn;
        }
        ++nWithout;
    }
}

int CArrangement::OrderByCandidates()
{
    if (m_nLayout == STITCH_TILE) {
        return OrderGrid();
    }
    const int rc = BuildIncoming();
    return rc == STITCH_E_GEOMETRY ? rc : OrderChain();
}

bool CArrangement::OrderConfirmed(bool bSettleNearby, bool bTieNearby)
{
    const CImageGrid &grid = m_pContext->m_grid;
    m_nUnconfirmedAt = -1;
    if (m_bestChain.empty()) {
        return false;
    }
    const bool bGrid = m_nLayout == STITCH_TILE;
    const int nCols = bGrid ? std::max(grid.m_nCols, 1) : 1;
    const std::vector<CStitchImage *> at = RecordsByTarget();
    if (at.empty()) {
        return false;
    }
    // A link matched blind to exposure may lie a pixel or two from where
    // the photos as they are line up best: there it may be confirmed.
    // Failing that, the photos' features may still tie the two by the map
    // most of them agree on (the same-scene test): an exposure step leaves
    // many of a true neighbour's features without a distinct match, too few
    // of those tested to prove the offset alone, and may pull the blind match
    // a few pixels off the place where they agree. The stitch judges the link
    // again as it judges every other.
    auto confirmed = [&](int p, int q, int32_t &dx, int32_t &dy) {
        if (at[size_t(p)] == nullptr || at[size_t(q)] == nullptr) {
            return true;
        }
        CStitchImage &a = *at[size_t(p)];
        CStitchImage &b = *at[size_t(q)];
        if (m_linkConfirmer(a, b, dx, dy)) {
            return true;
        }
        if (!bSettleNearby) {
            return false;
        }
        StripMatch near{};
        if (MatchNear(a, b, dx, dy, &near) && m_linkConfirmer(a, b, near.dx, near.dy)) {
            dx = near.dx;
            dy = near.dy;
            return true;
        }
        if (bTieNearby && TiedNearby(a, b, dx, dy)) {
            return true;
        }
        // Blind to exposure, a sliver of overlap between a photo an exposure
        // step left clipped and its neighbour may line up best well away
        // from where the photos as they are do (the place the first pass's
        // candidates hold): there the link is asked as any other. Nearer, it
        // is the place the settling asked.
        StripMatch whole{};
        if (MatchAsTaken(a, b, &whole) &&
            (std::abs(whole.dx - dx) > kSettleReach || std::abs(whole.dy - dy) > kSettleReach) &&
            m_linkConfirmer(a, b, whole.dx, whole.dy)) {
            dx = whole.dx;
            dy = whole.dy;
            return true;
        }
        return false;
    };
    const int n = std::min<int>(m_nCells, int(m_bestChain.size()));
    for (int p = 0; p < n; ++p) {
        ChainLink &link = m_bestChain[size_t(p)];
        if (bGrid) {
            if (p % nCols + 1 < nCols && !confirmed(p, p + 1, link.dx, link.dy)) {
                return false;
            }
            if (p + nCols < n && !confirmed(p, p + nCols, link.dxBelow, link.dyBelow)) {
                return false;
            }
        } else if (p + 1 < n && !confirmed(p, p + 1, link.dx, link.dy)) {
            m_nUnconfirmedAt = p;
            return false;
        }
    }
    // The ring's closing link: a ring without one is not confirmed.
    if (m_nLayout == STITCH_360 && n > 1) {
        ChainLink &last = m_bestChain[size_t(n - 1)];
        if (!(last.cost < kChainNoLink) || !confirmed(n - 1, 0, last.dx, last.dy)) {
            return false;
        }
    }
    return true;
}

bool CArrangement::TiedNearby(CStitchImage &a, CStitchImage &b, int32_t &dx, int32_t &dy) const
{
    if (!m_sameSceneTest) {
        return false;
    }
    if (m_sameSceneTest(a, b, dx, dy)) {
        return true;
    }
    // Every other pixel each way (the features allow for one either way),
    // nearest first; the first place found at the least distance.
    int nBest = -1;
    int32_t nBestX = dx, nBestY = dy;
    for (int y = -kSettleReach; y <= kSettleReach; y += 2) {
        for (int x = -kSettleReach; x <= kSettleReach; x += 2) {
            const int nDistance = x * x + y * y;
            if (nDistance == 0 || (nBest >= 0 && nDistance >= nBest)) {
                continue;
            }
            if (m_sameSceneTest(a, b, dx + x, dy + y)) {
                nBest = nDistance;
                nBestX = dx + x;
                nBestY = dy + y;
            }
        }
    }
    dx = nBestX;
    dy = nBestY;
    return nBest >= 0;
}

bool CArrangement::OrderPastRefutedLinks(const std::function<bool()> &confirmed)
{
    if (!m_linkRefuter || (m_nLayout != STITCH_HORIZONTAL && m_nLayout != STITCH_VERTICAL)) {
        return false;
    }
    // What stands when no order without the refuted links is confirmed.
    struct Target {
        int32_t col, row;
    };
    std::vector<Target> targets(size_t(std::max(m_nCells, 0)));
    for (int k = 0; k < m_nCells; ++k) {
        if (const CStitchImage *pRecord = RecordAt(k)) {
            targets[size_t(k)] = Target{pRecord->m_arrange.nTargetCol, pRecord->m_arrange.nTargetRow};
        }
    }
    const std::vector<ChainLink> chain = m_bestChain;
    const double dCost = m_dBestCost;
    const int nStartCol = m_nStartCol, nStartRow = m_nStartRow;
    const std::vector<std::vector<ChainLink>> incoming = m_incoming;
    const std::vector<int32_t> incomingCount = m_incomingCount;
    // Each search leaves one more link out: at most one per photo.
    bool bFound = false;
    for (int nTry = 0; nTry < m_nCells && !bFound; ++nTry) {
        // The first link at or past the one the order broke at that the
        // features refute: a link before it may be one they cannot tell
        // (two photos an exposure step left clipped show too few features),
        // while a refuted one is no link of the scene wherever it lies.
        const int n = int(m_bestChain.size());
        int nFrom = -1;
        int nTo = -1;
        for (int p = std::max(m_nUnconfirmedAt, 0); m_nUnconfirmedAt >= 0 && p + 1 < n && nTo < 0; ++p) {
            const ChainLink &link = m_bestChain[size_t(p)];
            const int nA = CellIndex(link.col, link.row);
            const int nB = CellIndex(m_bestChain[size_t(p + 1)].col, m_bestChain[size_t(p + 1)].row);
            CStitchImage *pA = RecordAt(nA);
            CStitchImage *pB = RecordAt(nB);
            if (pA != nullptr && pB != nullptr && !LinkRefuted(nA, nB) && m_linkRefuter(*pA, *pB, link.dx, link.dy)) {
                nFrom = nA;
                nTo = nB;
            }
        }
        if (nTo < 0) {
            break;
        }
        m_refutedLinks.emplace_back(nFrom, nTo);
        m_bestChain.clear();
        m_nStartCol = -1;
        m_nStartRow = -1;
        const int rc = OrderByCandidates();
        if (rc != STITCH_OK) {
            break;
        }
        bFound = confirmed();
    }
    m_refutedLinks.clear();
    if (bFound) {
        m_bPastRefutedOrder = true;
        return true;
    }
    m_bestChain = chain;
    m_dBestCost = dCost;
    m_nStartCol = nStartCol;
    m_nStartRow = nStartRow;
    m_incoming = incoming;
    m_incomingCount = incomingCount;
    for (int k = 0; k < m_nCells; ++k) {
        if (CStitchImage *pRecord = RecordAt(k)) {
            pRecord->m_arrange.nTargetCol = targets[size_t(k)].col;
            pRecord->m_arrange.nTargetRow = targets[size_t(k)].row;
        }
    }
    return false;
}

bool CArrangement::NewLinksPass(const std::vector<int> &before, const LinkConfirmer &test, int *pnFailed) const
{
    if (pnFailed != nullptr) {
        *pnFailed = -1;
    }
    std::vector<int> order;
    if (!test || !ChainCells(&order)) {
        return false;
    }
    for (size_t p = 0; p + 1 < order.size(); ++p) {
        const auto held = std::find(before.begin(), before.end(), order[p]);
        if (held != before.end() && held + 1 != before.end() && *(held + 1) == order[p + 1]) {
            continue;
        }
        const ChainLink &link = m_bestChain[p];
        CStitchImage *pA = RecordAt(order[p]);
        CStitchImage *pB = RecordAt(order[p + 1]);
        if (pA == nullptr || pB == nullptr || !test(*pA, *pB, link.dx, link.dy)) {
            if (pnFailed != nullptr) {
                *pnFailed = int(p);
            }
            return false;
        }
    }
    return true;
}

bool CArrangement::NewLinksProven(const std::vector<int> &before, int *pnUnproven) const
{
    return NewLinksPass(before, m_reroutedProof ? m_reroutedProof : m_provenTest, pnUnproven);
}

std::vector<CStitchImage *> CArrangement::RecordsByTarget() const
{
    const bool bGrid = m_nLayout == STITCH_TILE;
    const int nCols = bGrid ? std::max(m_pContext->m_grid.m_nCols, 1) : 1;
    std::vector<CStitchImage *> at(size_t(std::max(m_nCells, 0)), nullptr);
    for (int k = 0; k < m_nCells; ++k) {
        CStitchImage *pRecord = RecordAt(k);
        if (pRecord == nullptr) {
            continue;
        }
        const int p = bGrid ? pRecord->m_arrange.nTargetRow * nCols + pRecord->m_arrange.nTargetCol
                      : m_nLayout == STITCH_VERTICAL ? pRecord->m_arrange.nTargetRow
                                                     : pRecord->m_arrange.nTargetCol;
        if (p < 0 || p >= m_nCells) {
            return {};
        }
        at[size_t(p)] = pRecord;
    }
    return at;
}

std::vector<ProposedOffset> CArrangement::LinksReachedAcross() const
{
    return m_bAcrossOrder || m_bPastRefutedOrder ? OrderLinks() : std::vector<ProposedOffset>();
}

std::vector<ProposedOffset> CArrangement::OrderLinks() const
{
    std::vector<ProposedOffset> links;
    if (m_nLayout == STITCH_TILE) {
        return links;
    }
    const std::vector<CStitchImage *> at = RecordsByTarget();
    const int n = std::min<int>(int(at.size()), int(m_bestChain.size()));
    const PairSide side = m_nLayout == STITCH_VERTICAL ? PairSide::Below : PairSide::Right;
    auto add = [&](int p, int q) {
        const ChainLink &link = m_bestChain[size_t(p)];
        if (at[size_t(p)] != nullptr && at[size_t(q)] != nullptr && link.cost < kChainNoLink) {
            links.push_back(ProposedOffset{at[size_t(p)]->m_photo.strPath, at[size_t(q)]->m_photo.strPath, side,
                                           POINT{link.dx, link.dy}});
        }
    };
    for (int p = 0; p + 1 < n; ++p) {
        add(p, p + 1);
    }
    // The ring's closing link.
    if (m_nLayout == STITCH_360 && n > 1) {
        add(n - 1, 0);
    }
    return links;
}

int CArrangement::SearchWider(int rc, bool bRefusedMayStand)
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
        saved[size_t(k)] =
            Saved{pRecord->m_arrange.nTargetCol, pRecord->m_arrange.nTargetRow, pRecord->m_arrange.pCandRight,
                  pRecord->m_arrange.pCandBelow, pRecord->m_arrange.nCandRight, pRecord->m_arrange.nCandBelow};
        pRecord->m_arrange.pCandRight = nullptr;
        pRecord->m_arrange.pCandBelow = nullptr;
        pRecord->m_arrange.nCandRight = 0;
        pRecord->m_arrange.nCandBelow = 0;
    }
    const std::vector<ChainLink> bestChain = m_bestChain;
    const double dBestCost = m_dBestCost;
    const int nBestCols = m_nBestCols, nBestRows = m_nBestRows;
    const int nGridCols = grid.m_nCols, nGridRows = grid.m_nRows;
    const int nStartCol = m_nStartCol, nStartRow = m_nStartRow, nEndCol = m_nEndCol, nEndRow = m_nEndRow;
    const int nTrialCols = m_nTrialCols, nTrialRows = m_nTrialRows;
    // Puts the first pass's lists back (pKeep), or drops them for the wider
    // search's, which the last check of the order reads (in auto mode too,
    // for the layout detection; RunPipeline drops them after it).
    auto dropLists = [&](const Saved *pKeep) {
        for (int k = 0; k < m_nCells; ++k) {
            CStitchImage *pRecord = RecordAt(k);
            if (pRecord == nullptr) {
                continue;
            }
            if (pKeep != nullptr) {
                pRecord->m_arrange.Free();
                const Saved &s = pKeep[k];
                pRecord->m_arrange.nTargetCol = s.col;
                pRecord->m_arrange.nTargetRow = s.row;
                pRecord->m_arrange.pCandRight = s.pRight;
                pRecord->m_arrange.pCandBelow = s.pBelow;
                pRecord->m_arrange.nCandRight = s.nRight;
                pRecord->m_arrange.nCandBelow = s.nBelow;
            } else {
                delete[] saved[size_t(k)].pRight;
                delete[] saved[size_t(k)].pBelow;
            }
        }
    };

    m_bWideReach = true;
    m_bLevelledOrder = false;
    m_bAcrossOrder = false;
    // The wider search matches the photos as they are, then blind to their
    // exposure: a photo an exposure step left darker or brighter than its
    // neighbours may match photos as dark or bright as it better than them.
    // The links of the second try's order are settled where the photos as
    // they are line up best near them. A grid's order search costs many
    // times its matching: a grid is not searched again.
    // Where neither finds one, a row, column or ring is matched once more
    // as it is, reaching further across the line than the usual windows
    // do: every other photo of a row taken a little higher or lower than
    // its neighbours lies beyond them.
    // A confirmed order with a link no overlap supports (a row or column
    // refuses it) stands only where no later try finds one without, and
    // where the first pass's order holds no such link itself.
    enum class Try { AsTaken, Blind, Across };
    auto order = [&](Try wideTry) {
        m_bLevelled = wideTry == Try::Blind;
        m_bAcrossReach = wideTry == Try::Across;
        m_bestChain.clear();
        m_dBestCost = kGridNoLink;
        m_nStartCol = m_nStartRow = m_nEndCol = m_nEndRow = -1;
        m_incoming.clear();
        m_incomingCount.clear();
        // The shape the arrangement started from, whose cells were held
        // then: it always fits. Were it refused, the first pass would stand.
        const bool bStartShape = grid.SetShape(m_nGridCols, m_nGridCols > 0 ? m_nCells / m_nGridCols : 0);
        STITCH_ASSERT(bStartShape);
        int rcWide = bStartShape ? BuildCandidates() : STITCH_E_GEOMETRY;
        m_bLevelled = false;
        m_bAcrossReach = false;
        for (const std::unique_ptr<CImage> &copy : m_levelled) {
            if (copy) {
                copy->Unlock();
            }
        }
        m_levelled.clear();
        if (rcWide == STITCH_OK) {
            PruneCandidates();
            rcWide = OrderByCandidates();
        }
        return rcWide;
    };
    auto stands = [&](Try wideTry, bool bRefusedLink) {
        m_bLevelledOrder = wideTry == Try::Blind;
        m_bAcrossOrder = wideTry == Try::Across;
        m_bPastRefutedOrder = false;
        m_bOrderFoundConfirmed = !bRefusedLink;
        dropLists(nullptr);
        return STITCH_OK;
    };
    // Whether the try's order is confirmed (a blind one settled and tied
    // near its links). The order found blind to exposure, broken at a link
    // the features refute, is searched for again without it as the first
    // pass's is (where this run may: SetBlindPastRefuted): matched blind,
    // photos an exposure step left alike (every other photo of a row) match
    // each other past their true neighbours more cheaply than those
    // neighbours match. An order so found stands
    // only where the features prove every link it takes that the blind
    // order did not hold: the search, steered off the cheapest links, takes
    // dearer ones, and blind to exposure a sliver of two photos of a row
    // past each other may match and be borne out where no feature tells.
    // Those links are asked first whether the features refute them, where
    // the order takes them: an order with one so refuted is dropped before
    // its links are settled and tied (the fitted ties near a link are dear,
    // and the other line's tries of --auto would ask them near every link
    // of every order), and the search goes on past the first refuted link
    // at or past that one. Their proof is asked of an order whose links
    // were settled: where the corners are silent it may look for the whole
    // photos' features, dearer still, and of an order not borne out that
    // would be asked for nothing.
    auto confirmedTry = [&](bool bBlind, bool *pbPastRefuted) {
        const auto confirmed = [&] { return OrderConfirmed(bBlind, bBlind && !SameChain(m_bestChain, bestChain)); };
        if (confirmed()) {
            return true;
        }
        if (!bBlind || !m_bBlindPastRefuted) {
            return false;
        }
        std::vector<int> blindOrder;
        if (!ChainCells(&blindOrder)) {
            return false;
        }
        const LinkConfirmer notRefuted = [this](CStitchImage &a, CStitchImage &b, int dx, int dy) {
            return !m_linkRefuter(a, b, dx, dy);
        };
        *pbPastRefuted = OrderPastRefutedLinks([&] {
            int nFailed = -1;
            if (m_linkRefuter && !NewLinksPass(blindOrder, notRefuted, &nFailed) && nFailed >= 0) {
                m_nUnconfirmedAt = nFailed;
                return false;
            }
            if (!confirmed()) {
                return false;
            }
            if (!NewLinksProven(blindOrder, &nFailed)) {
                if (nFailed >= 0) {
                    m_nUnconfirmedAt = nFailed;
                }
                return false;
            }
            return true;
        });
        return *pbPastRefuted;
    };
    bool bHeld = false;
    Try held = Try::AsTaken;
    for (const Try wideTry : {Try::AsTaken, Try::Blind, Try::Across}) {
        if (wideTry != Try::AsTaken && (m_nLayout == STITCH_TILE || !m_bBlindTry)) {
            break;
        }
        if (wideTry == Try::Across && !m_bAcrossTry) {
            break;
        }
        const int rcWide = order(wideTry);
        if (rcWide == STITCH_CANCELLED) {
            dropLists(saved.data());
            return rcWide;
        }
        // The same-scene test is not asked of an order that is the first
        // pass's own (either way round): it would find nothing the first
        // pass missed, and the registration is not sent to align that order
        // blind to exposure on the word of a test that ties photos, not
        // offsets.
        const bool bBlind = wideTry == Try::Blind;
        bool bPastRefuted = false;
        if (rcWide == STITCH_OK && confirmedTry(bBlind, &bPastRefuted)) {
            if (!LineHasUnacceptableLink()) {
                const int rcStands = stands(wideTry, false);
                m_bPastRefutedOrder = bPastRefuted;
                return rcStands;
            }
            if (!bHeld) {
                bHeld = true;
                held = wideTry;
            }
        }
    }
    // The matches are found again as they were (a try's answers are kept).
    if (bHeld && bRefusedMayStand) {
        const int rcWide = order(held);
        if (rcWide == STITCH_CANCELLED) {
            dropLists(saved.data());
            return rcWide;
        }
        const bool bBlind = held == Try::Blind;
        bool bPastRefuted = false;
        if (rcWide == STITCH_OK && confirmedTry(bBlind, &bPastRefuted)) {
            const int rcStands = stands(held, true);
            m_bPastRefutedOrder = bPastRefuted;
            return rcStands;
        }
    }
    // The first pass stands.
    dropLists(saved.data());
    m_bWideReach = false;
    m_bestChain = bestChain;
    m_dBestCost = dBestCost;
    m_nBestCols = nBestCols;
    m_nBestRows = nBestRows;
    // The first pass's shape, held before the wider search: it always
    // fits. Were it refused, the order found would not match the grid.
    const bool bFirstShape = grid.SetShape(nGridCols, nGridRows);
    STITCH_ASSERT(bFirstShape);
    if (!bFirstShape) {
        return STITCH_E_GEOMETRY;
    }
    m_nStartCol = nStartCol;
    m_nStartRow = nStartRow;
    m_nEndCol = nEndCol;
    m_nEndRow = nEndRow;
    m_nTrialCols = nTrialCols;
    m_nTrialRows = nTrialRows;
    return rc;
}

bool CArrangement::LineHasUnacceptableLink()
{
    if (m_nLayout != STITCH_HORIZONTAL && m_nLayout != STITCH_VERTICAL) {
        return false;
    }
    const FailedArrangementLink failed = m_failed;
    const bool bUnacceptable = HasUnacceptableLink();
    m_failed = failed;
    return bUnacceptable;
}

std::vector<int> CArrangement::CellsInOrder() const
{
    std::vector<int> cellAt(size_t(std::max(m_nCells, 0)), -1);
    for (int k = 0; k < m_nCells; ++k) {
        const CStitchImage *pRecord = RecordAt(k);
        if (pRecord == nullptr) {
            continue;
        }
        const int p = m_nLayout == STITCH_VERTICAL ? pRecord->m_arrange.nTargetRow : pRecord->m_arrange.nTargetCol;
        if (p < 0 || p >= m_nCells) {
            return {};
        }
        cellAt[size_t(p)] = k;
    }
    return cellAt;
}

const NeighbourCandidate *CArrangement::CandidateTo(int a, int b, bool bFull) const
{
    const CStitchImage *pA = RecordAt(a);
    if (pA == nullptr || pA->m_arrange.pCandRight == nullptr) {
        return nullptr;
    }
    const int nCount = bFull ? m_nCells - 1 : pA->m_arrange.nCandRight;
    for (int j = 0; j < nCount; ++j) {
        const NeighbourCandidate &entry = pA->m_arrange.pCandRight[j];
        if (entry.col >= 0 && CellIndex(entry.col, entry.row) == b) {
            return &entry;
        }
    }
    return nullptr;
}

bool CArrangement::HasUnacceptableLink()
{
    // The records by their target position along the row or column.
    std::vector<int> cellAt = CellsInOrder();
    const bool bNoOrder = cellAt.empty() && m_nCells > 0;
    if (bNoOrder) {
        // No order was found: refused; the input order's first
        // unacceptable link names the refusal.
        for (int i = 0; i < m_nCells; ++i) {
            cellAt.push_back(i);
        }
    }
    for (int p = 0; p + 1 < m_nCells; ++p) {
        const int a = cellAt[size_t(p)];
        const int b = cellAt[size_t(p + 1)];
        if (a < 0 || b < 0) {
            continue;
        }
        // The full list, kept entries or not: its cost for the neighbour.
        const NeighbourCandidate *pEntry = CandidateTo(a, b, true);
        if (pEntry == nullptr || !(pEntry->cost < kChainNoLink)) {
            m_failed =
                FailedArrangementLink{RecordAt(a), RecordAt(b), pEntry ? pEntry->dx : 0, pEntry ? pEntry->dy : 0};
            return true;
        }
    }
    return bNoOrder;
}

template <typename Fn>
void CArrangement::ForEachKeptLink(Fn fn) const
{
    for (int a = 0; a < m_nCells; ++a) {
        CStitchImage *pA = RecordAt(a);
        if (pA == nullptr || pA->m_arrange.pCandRight == nullptr) {
            continue;
        }
        for (int j = 0; j < pA->m_arrange.nCandRight; ++j) {
            const NeighbourCandidate &entry = pA->m_arrange.pCandRight[j];
            const int b = entry.col >= 0 ? CellIndex(entry.col, entry.row) : -1;
            CStitchImage *pB = b >= 0 && b != a ? RecordAt(b) : nullptr;
            if (pB != nullptr) {
                fn(a, *pA, b, *pB, entry);
            }
        }
    }
}

std::vector<int> CArrangement::CellsWithoutConfirmedLink() const
{
    const int n = m_nCells;
    std::vector<char> confirmed(size_t(std::max(n, 0)), 0);
    ForEachKeptLink([&](int a, CStitchImage &rA, int b, CStitchImage &rB, const NeighbourCandidate &entry) {
        if (!(confirmed[size_t(a)] && confirmed[size_t(b)]) && m_linkConfirmer(rA, rB, entry.dx, entry.dy)) {
            confirmed[size_t(a)] = 1;
            confirmed[size_t(b)] = 1;
        }
    });
    std::vector<int> cells;
    for (int k = 0; k < n; ++k) {
        if (RecordAt(k) != nullptr && !confirmed[size_t(k)]) {
            cells.push_back(k);
        }
    }
    return cells;
}

void CArrangement::KeepCellsTiedToTheOthers(std::vector<int> *pAside) const
{
    if (!m_sameSceneTest || pAside->empty()) {
        return;
    }
    const int n = m_nCells;
    std::vector<char> aside(size_t(std::max(n, 0)), 0);
    for (const int k : *pAside) {
        aside[size_t(k)] = 1;
    }
    // Each link of a photo aside to or from a photo kept, asked once; a
    // photo tied is kept, and its own links may tie another.
    std::vector<char> asked(size_t(std::max(n, 0)) * size_t(std::max(n, 0)), 0);
    for (bool bTied = true; bTied;) {
        bTied = false;
        ForEachKeptLink([&](int a, CStitchImage &rA, int b, CStitchImage &rB, const NeighbourCandidate &entry) {
            char &bAsked = asked[size_t(a) * size_t(n) + size_t(b)];
            if (aside[size_t(a)] == aside[size_t(b)] || bAsked) {
                return;
            }
            bAsked = 1;
            if (m_sameSceneTest(rA, rB, entry.dx, entry.dy)) {
                aside[size_t(a)] = 0;
                aside[size_t(b)] = 0;
                bTied = true;
            }
        });
    }
    std::vector<int> still;
    for (const int k : *pAside) {
        if (aside[size_t(k)] != 0) {
            still.push_back(k);
        }
    }
    *pAside = still;
}

std::vector<int> CArrangement::CellsShowingPartEnlarged() const
{
    const int n = m_nCells;
    const int nLevel = m_pContext->m_nCoarsestLevel;
    const double dNoLink = m_nLayout == STITCH_TILE ? kGridNoLink : kChainNoLink;
    std::vector<char> enlarged(size_t(std::max(n, 0)), 0);
    for (int a = 0; a < n; ++a) {
        CStitchImage *pA = RecordAt(a);
        if (pA == nullptr) {
            continue;
        }
        // A photo at most a quarter of its size away from another.
        const int nNearX = (pA->m_photo.nWidth >> nLevel) / 4;
        const int nNearY = (pA->m_photo.nHeight >> nLevel) / 4;
        auto test = [&](const NeighbourCandidate *pList, int nCount) {
            for (int j = 0; pList != nullptr && j < nCount; ++j) {
                const NeighbourCandidate &entry = pList[j];
                const int b = entry.col >= 0 ? CellIndex(entry.col, entry.row) : -1;
                CStitchImage *pB = b >= 0 && b != a ? RecordAt(b) : nullptr;
                // Only a link the order could take can mislead it.
                if (pB == nullptr || std::abs(entry.dx) > nNearX || std::abs(entry.dy) > nNearY ||
                    !(entry.cost < dNoLink)) {
                    continue;
                }
                // A photo the order joins to the other beside it, by a link
                // the content bears out, is its neighbour, not a part of it
                // enlarged: a straight edge or a smooth ramp shrunk about a
                // point of its own still lies on itself.
                if (!enlarged[size_t(b)] && m_enlargedTester(*pA, *pB, entry.dx, entry.dy)) {
                    enlarged[size_t(b)] = JoinedBesideInOrder(a, b) ? 0 : 1;
                } else if (!enlarged[size_t(a)] && m_enlargedTester(*pB, *pA, -entry.dx, -entry.dy)) {
                    enlarged[size_t(a)] = JoinedBesideInOrder(a, b) ? 0 : 1;
                }
            }
        };
        test(pA->m_arrange.pCandRight, pA->m_arrange.nCandRight);
        test(pA->m_arrange.pCandBelow, pA->m_arrange.nCandBelow);
    }
    std::vector<int> cells;
    for (int k = 0; k < n; ++k) {
        if (enlarged[size_t(k)]) {
            cells.push_back(k);
        }
    }
    return cells;
}

bool CArrangement::JoinedBesideInOrder(int a, int b) const
{
    if (!m_linkConfirmer || m_nLayout == STITCH_TILE) {
        return false;
    }
    const int n = int(m_bestChain.size());
    const int nLevel = m_pContext->m_nCoarsestLevel;
    for (int p = 0; p < n; ++p) {
        // The next photo, and the ring's closing link.
        const int q = p + 1 < n ? p + 1 : m_nLayout == STITCH_360 && n > 1 ? 0 : -1;
        if (q < 0) {
            break;
        }
        const ChainLink &link = m_bestChain[size_t(p)];
        const int nFirst = CellIndex(link.col, link.row);
        const int nSecond = CellIndex(m_bestChain[size_t(q)].col, m_bestChain[size_t(q)].row);
        if (!((nFirst == a && nSecond == b) || (nFirst == b && nSecond == a))) {
            continue;
        }
        CStitchImage *pFirst = RecordAt(nFirst);
        CStitchImage *pSecond = RecordAt(nSecond);
        if (pFirst == nullptr || pSecond == nullptr || !(link.cost < kChainNoLink)) {
            return false;
        }
        // Beyond the quarter of a side the detail test looks within.
        const bool bBeside = std::abs(link.dx) > (pFirst->m_photo.nWidth >> nLevel) / 4 ||
                             std::abs(link.dy) > (pFirst->m_photo.nHeight >> nLevel) / 4;
        return bBeside && m_linkConfirmer(*pFirst, *pSecond, link.dx, link.dy);
    }
    return false;
}

void CArrangement::NameSetAsideLink()
{
    std::vector<int> cellAt = CellsInOrder();
    if (cellAt.empty()) {
        for (int k = 0; k < m_nCells; ++k) {
            cellAt.push_back(k);
        }
    }
    auto setAside = [&](int k) { return std::find(m_setAside.begin(), m_setAside.end(), k) != m_setAside.end(); };
    for (int p = 0; p + 1 < int(cellAt.size()); ++p) {
        const int a = cellAt[size_t(p)];
        const int b = cellAt[size_t(p + 1)];
        if (a >= 0 && b >= 0 && (setAside(a) || setAside(b))) {
            const NeighbourCandidate *pEntry = CandidateTo(a, b, true);
            m_failed =
                FailedArrangementLink{RecordAt(a), RecordAt(b), pEntry ? pEntry->dx : 0, pEntry ? pEntry->dy : 0};
            return;
        }
    }
}

std::vector<int> CArrangement::SpareCells(int *pnLargestSpare) const
{
    *pnLargestSpare = 0;
    auto acceptable = [&](int a, int b) {
        const NeighbourCandidate *pLink = a >= 0 && b >= 0 ? CandidateTo(a, b, true) : nullptr;
        return pLink != nullptr && pLink->cost < kChainNoLink;
    };
    // Each photo's group: the order's runs after a seating, else the groups
    // acceptable links join.
    std::vector<int> group(size_t(std::max(m_nCells, 0)), -1);
    const std::vector<int> cellAt = m_bSeated ? CellsInOrder() : std::vector<int>();
    if (!cellAt.empty()) {
        for (int p = 0; p < m_nCells; ++p) {
            if (cellAt[size_t(p)] >= 0) {
                group[size_t(cellAt[size_t(p)])] = p > 0 && acceptable(cellAt[size_t(p - 1)], cellAt[size_t(p)])
                                                       ? group[size_t(cellAt[size_t(p - 1)])]
                                                       : p;
            }
        }
    } else {
        // Joins groups until nothing changes; a group is named by its
        // lowest cell.
        for (int k = 0; k < m_nCells; ++k) {
            group[size_t(k)] = RecordAt(k) != nullptr ? k : -1;
        }
        for (bool bJoined = true; bJoined;) {
            bJoined = false;
            for (int a = 0; a < m_nCells; ++a) {
                for (int b = 0; b < m_nCells; ++b) {
                    if (a != b && group[size_t(a)] >= 0 && group[size_t(b)] >= 0 &&
                        group[size_t(a)] != group[size_t(b)] && acceptable(a, b)) {
                        const int nFrom = std::max(group[size_t(a)], group[size_t(b)]);
                        const int nTo = std::min(group[size_t(a)], group[size_t(b)]);
                        std::replace(group.begin(), group.end(), nFrom, nTo);
                        bJoined = true;
                    }
                }
            }
        }
    }
    std::vector<int> size(size_t(std::max(m_nCells, 0)), 0);
    int nLargest = -1;
    for (const int g : group) {
        if (g >= 0 && (++size[size_t(g)] > (nLargest < 0 ? 0 : size[size_t(nLargest)]))) {
            nLargest = g;
        }
    }
    // The photos set aside are spare too, each alone.
    std::vector<int> cells;
    for (int k = 0; k < m_nCells; ++k) {
        if (group[size_t(k)] >= 0 && group[size_t(k)] != nLargest) {
            cells.push_back(k);
            *pnLargestSpare = std::max(*pnLargestSpare, size[size_t(group[size_t(k)])]);
        } else if (std::find(m_setAside.begin(), m_setAside.end(), k) != m_setAside.end()) {
            cells.push_back(k);
            *pnLargestSpare = std::max(*pnLargestSpare, 1);
        }
    }
    return cells;
}

std::vector<int> CArrangement::UnlinkedCells() const
{
    std::vector<char> linked(size_t(std::max(m_nCells, 0)), 0);
    bool bLists = false;
    for (int a = 0; a < m_nCells; ++a) {
        const CStitchImage *pA = RecordAt(a);
        if (pA == nullptr || pA->m_arrange.pCandRight == nullptr) {
            continue;
        }
        bLists = true;
        for (int j = 0; j < m_nCells - 1; ++j) {
            const NeighbourCandidate &entry = pA->m_arrange.pCandRight[j];
            const int b = CellIndex(entry.col, entry.row);
            if (entry.col >= 0 && b >= 0 && b < m_nCells && b != a && entry.cost < kChainNoLink) {
                linked[size_t(a)] = 1;
                linked[size_t(b)] = 1;
            }
        }
    }
    std::vector<int> cells;
    for (int k = 0; bLists && k < m_nCells; ++k) {
        if (!linked[size_t(k)]) {
            cells.push_back(k);
        }
    }
    return cells;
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
        if (pRecord == nullptr || pRecord->m_arrange.pCandRight == nullptr) {
            continue;
        }
        const NeighbourCandidate *pBest = nullptr;
        for (int j = 0; j < m_nCells - 1; ++j) {
            const NeighbourCandidate &entry = pRecord->m_arrange.pCandRight[j];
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
    m_pContext->m_bOrderBlindToExposure = m_bLevelledOrder ? 1 : 0;
    m_pContext->m_arrangedAcross = LinksReachedAcross();
    m_pContext->m_arrangedLinks = OrderLinks();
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
                if (pRecord == nullptr || (pRecord->m_arrange.nTargetCol == c && pRecord->m_arrange.nTargetRow == r)) {
                    continue;
                }
                const int nCol = pRecord->m_arrange.nTargetCol;
                const int nRow = pRecord->m_arrange.nTargetRow;
                CStitchImage *pOther = grid.GetAt(nCol, nRow);
                // A record already in its place is never moved again, so the
                // scan ends even if two records named the same cell.
                if (pOther == nullptr ||
                    (pOther->m_arrange.nTargetCol == nCol && pOther->m_arrange.nTargetRow == nRow)) {
                    continue;
                }
                pRecord->SwapForReorder(*pOther);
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
            grid.m_pRecords[i].m_arrange.Free();
        }
    }
    m_incoming.clear();
    m_incomingCount.clear();
}
