#pragma once
// CArrangement: puts the photos in their order before registration.
//
// Four stages over the coarsest pyramid level of every photo:
//   1. candidate matching: every ordered pair (A, B) slides B over A inside a
//      search window; the best offset and its brightness-compensated cost go
//      into A's candidate list (the tile grid also matches every pair
//      vertically);
//   2. pruning: each photo keeps its few cheapest candidates under a
//      threshold;
//   3. ordering: a branch-and-bound search for the chain of photos with the
//      smallest summed link cost (row, column, closed 360 row), or for the
//      cheapest filling of every admissible grid shape (tile grid);
//   4. reordering: each record gets its target cell and the records are
//      swapped until each one is in place.
//
// Plain mode (StitchEngine_Arrange) runs all four stages. Auto mode (layout
// detection) stops after the ordering and leaves the target cells, the best
// chain and the best cost for the caller to compare; the candidate lists of
// a grid run then stay in the records for the row and column runs.
//
// Runs on the caller's thread, reports progress through the host and can be
// cancelled at any report (STITCH_CANCELLED). It takes no locks and uses the process-wide
// host callbacks, so only one context may arrange at a time.

#include "base/KernelForm.h"
#include "image/EngineGlobals.h"
#include "model/StitchContext.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

class CImage;

// Acceptance threshold and "no link" value of the row, column and closed
// 360 row; and of the tile grid, which is also the "no result" cost.
constexpr double kChainNoLink = 1650.0;
constexpr double kGridNoLink = 2050.0;

// Steps (expansions and resumptions) one ordering step may take over all of
// its searches. The searches are exponential in the worst case (a long row
// of a repetitive scene); past this many steps the best complete order
// found so far stands.
constexpr int64_t kSearchStepBudget = 1 << 21;

// One position of a chain or grid filling, an incoming candidate, or an
// entry of the search stack.
struct ChainLink {
    int32_t col = 0;
    int32_t row = 0;
    int32_t dx = 0; // offset of the next (right) photo relative to this one
    int32_t dy = 0;
    int32_t dxBelow = 0; // offset of the lower neighbour (grid)
    int32_t dyBelow = 0;
    // Position at which a stack entry was generated, or the rank in the
    // source photo's list for an incoming candidate.
    int32_t depth = 0;
    double cost = kChainNoLink;      // link to the next (right) photo
    double costBelow = kChainNoLink; // link to the lower neighbour
};

// Inclusive lower, exclusive upper bounds of the offsets (dx, dy) of B's
// origin in A that a strip match tries; dy in the outer loop.
struct OffsetWindow {
    int dxFrom = 0;
    int dxTo = 0;
    int dyFrom = 0;
    int dyTo = 0;
};

// What a strip match found: the best offset and its cost. The cost stays
// the largest finite double (and the offset (0, 0)) when no offset of the
// window gives an overlap of more than 2 x 2 pixels.
struct StripMatch {
    int dx = 0;
    int dy = 0;
    double cost = 0.0;
};

// Which of the three search windows a pair uses.
enum class WindowKind {
    Vertical,       // the column layout, or the grid's vertical match
    HorizontalWide, // the closed 360 row, or a grid of more than 10 cells
    Horizontal,     // every other horizontal match
};

enum class ArrangeMode { Plain, Auto };

// How far (either way, coarsest-level pixels) a link matched blind to
// exposure is looked around for the plain strip match's best offset, and
// for a place the same-scene test ties.
constexpr int kSettleReach = 4;

// A link an arrangement could not join along: photo B at (dx, dy) of A at
// the coarsest level.
struct FailedArrangementLink {
    CStitchImage *pA = nullptr;
    CStitchImage *pB = nullptr;
    int dx = 0;
    int dy = 0;
};

class CArrangement {
public:
    // Over the context's grid as it is now: its cell count and layout.
    // `nTrialCols` is the one grid shape tried without the automatic grid
    // (0: the grid's current columns).
    CArrangement(CStitchContext *pContext, int nTrialCols);
    ~CArrangement();
    CArrangement(const CArrangement &) = delete;
    CArrangement &operator=(const CArrangement &) = delete;

    // How well photo B placed at (dx, dy) in photo A agrees with A, at the
    // coarsest level, by a measure of its own (higher is better); NaN when
    // it cannot tell.
    using LinkScorer = std::function<double(CStitchImage &a, CStitchImage &b, int dx, int dy)>;

    // A scorer that decides where a row or column whose photos all link up
    // in a cycle is broken (by default the dearest link is). Optional.
    void SetLinkScorer(LinkScorer scorer) { m_linkScorer = std::move(scorer); }

    // Whether the photos' content bears out B placed at (dx, dy) of A at the
    // coarsest level. With a confirmer, an order with a link it does not
    // confirm (or no order at all) is searched for once more with the
    // matching windows widened to overlaps of a few pixels (WideReach), and
    // the wider search's order stands when every one of its links is
    // confirmed. Where it finds none, a row, column or ring tries once more
    // blind to the photos' exposure; an order found so is aligned so by the
    // registration (CStitchContext::m_bOrderBlindToExposure). Where that
    // finds none either, it tries once more reaching a third of the photos'
    // side across the line; the registration starts the links of an order
    // found so where they were found (CStitchContext::m_arrangedAcross). A
    // row or column whose first order is confirmed with a link no overlap
    // supports is searched for so too. Without one, only the usual windows
    // are searched.
    using LinkConfirmer = std::function<bool(CStitchImage &a, CStitchImage &b, int dx, int dy)>;
    void SetLinkConfirmer(LinkConfirmer confirmer) { m_linkConfirmer = std::move(confirmer); }
    // Whether photo B, found at (dx, dy) of photo A at the coarsest level,
    // shows a part of A enlarged (a detail shot of A's view). With a
    // tester, a row, column or ring sets such a photo aside as it does one
    // of another scene, unless the order found joins the two beside each
    // other by a link the confirmer bears out. Optional.
    void SetEnlargedTester(LinkConfirmer tester) { m_enlargedTester = std::move(tester); }
    // Whether B at (dx, dy) of A, a link the confirmer does not bear out,
    // still shows by the photos' own features that the two are of one scene
    // (a wide lens bends their overlap too far from an offset for the
    // confirmer's features to agree). A photo set aside with such a link to
    // a photo kept is kept: the stitch judges its link as it judges every
    // other. It sets no photo aside the rule would keep. A link of the order
    // found blind to exposure that the confirmer does not bear out (an
    // exposure step leaves many of a true neighbour's features unmatched)
    // counts as borne out where the test ties it there or a few pixels from
    // there. Optional.
    void SetSameSceneTest(LinkConfirmer test) { m_sameSceneTest = std::move(test); }
    // Whether the photos' own features refute B at (dx, dy) of A (enough of
    // B's features in the overlap, too few of them found where the link puts
    // them). With a refuter, a row's or column's first order (the usual
    // windows, the photos as they are) that a refuted link breaks is searched
    // for once more without that link, again while the next order found
    // has another refuted link at or past the one it breaks at: a repeated
    // pattern (a window grid a period off) may match a pair along a false
    // offset more cheaply than the true neighbours match. The registration's
    // coarse pass starts the links of an order found so where they were
    // found (CStitchContext::m_arrangedAcross): its own search may fall a
    // period off the same way. The wider search's try blind to exposure is
    // searched so too, its order found so standing only where the proven
    // test proves every link it takes that the blind order did not hold
    // (its links are settled more freely); its other tries, whose windows
    // take slivers, are not. Optional.
    void SetLinkRefuter(LinkConfirmer refuter) { m_linkRefuter = std::move(refuter); }
    // Whether the photos' own features prove B at (dx, dy) of A (distinct
    // features of the overlap agree with the offset), not merely bear it
    // out. With it, a row or column whose order leaves a gap the confirmer
    // does not bear out is filled by a photo the features prove a neighbour
    // of both sides (SeatProvenInGaps). Optional.
    void SetProvenTest(LinkConfirmer test) { m_provenTest = std::move(test); }
    // Whether the photos' features prove a link that an order found blind
    // to exposure takes past the links they refute (SetLinkRefuter), or
    // that a short run's photo is seated by (SeatProvenInGaps): the proven
    // test where it is not set. Optional.
    void SetReroutedProof(LinkConfirmer test) { m_reroutedProof = std::move(test); }
    // The strip matches of pairs, by the photos' paths and the offset
    // window, kept for the other runs of one arrangement or detection that
    // share them: each run matches the same pairs again. The last member
    // tells matches blind to exposure (image/LogScale.h) from plain ones.
    using StripMatches = std::map<std::tuple<QString, QString, int, int, int, int, bool>, StripMatch>;
    void SetStripMatches(std::shared_ptr<StripMatches> matches) { m_stripMatches = std::move(matches); }
    // Whether the order found came from the widened search.
    bool WideReach() const { return m_bWideReach; }
    // Whether the order found is confirmed with the photos matched as they
    // are (not only blind to their exposure).
    bool ConfirmedAsTaken() const { return m_bConfirmedAsTaken; }
    // Whether the wider search may try blind to the photos' exposure and
    // reaching across the line (by default it may): the layout detection's
    // column run need not where its row run found an order the photos as
    // they are bear out.
    void SetBlindTry(bool bBlindTry) { m_bBlindTry = bBlindTry; }
    // Whether the wider search may reach across the line (where it may try
    // blind; by default it may): the layout detection's column run need
    // not where its row run found an order the content bears out, blind
    // to the exposure or not.
    void SetAcrossTry(bool bAcrossTry) { m_bAcrossTry = bAcrossTry; }
    // Whether the order the wider search finds blind to the exposure is
    // searched for past the links the features refute (SetLinkRefuter; by
    // default it is): the layout detection's column run need not where its
    // row run found an order the content bears out.
    void SetBlindPastRefuted(bool bPastRefuted) { m_bBlindPastRefuted = bPastRefuted; }
    bool BlindTry() const { return m_bBlindTry; }
    bool AcrossTry() const { return m_bAcrossTry; }
    bool BlindPastRefuted() const { return m_bBlindPastRefuted; }
    // Whether the order found is confirmed, by any try, with no link a row
    // or column refuses, and whether it was found reaching across the line.
    bool OrderFoundConfirmed() const { return m_bOrderFoundConfirmed; }
    bool OrderFoundAcross() const { return m_bAcrossOrder; }

    // The link a refused order (STITCH_E_NOLAYOUT) breaks at. Without a refused order, in
    // auto mode (a layout refused after the runs), the link that came
    // nearest to joining the photo hardest to join: the photo whose
    // cheapest link is dearest, with that link. False when there is none.
    bool FailedLink(FailedArrangementLink *pOut) const;

    // After a refused row or column (STITCH_E_NOLAYOUT): the cells (in ascending order)
    // whose photo has no acceptable link to any other photo, either way, in
    // the full candidate lists; empty when the lists are gone.
    std::vector<int> UnlinkedCells() const;
    // After a refused row, column or ring: the cells (ascending) of the
    // photos it can do without. When a photo seated between its neighbours
    // (SeatBetweenNeighbours) left no link where it had been, those outside
    // the order's longest run of acceptable links; else those outside the
    // largest group of photos that acceptable links join, either way (the
    // unlinked ones among them); and the photos set aside (SetAsideCells),
    // each alone. *pnLargestSpare: the most photos of one run or group
    // among them.
    std::vector<int> SpareCells(int *pnLargestSpare) const;
    // A plain run of a row, column or ring, or an auto run of a row or
    // column, whose order has a link the confirmer does not bear out, found
    // again with the wide windows to no better end: the cells (ascending)
    // of the photos none of whose kept links, either way, the confirmer
    // bears out, while two photos or more are left. Such a photo (one of
    // another scene, handed over by mistake) decides nothing about the
    // order: an order through it is refused (STITCH_E_NOLAYOUT), for the
    // others to be arranged without it. Empty otherwise.
    const std::vector<int> &SetAsideCells() const { return m_setAside; }

    // In auto mode, after Run, for a row or column: whether a plain run
    // would have refused its order (STITCH_E_NOLAYOUT), for a link no
    // overlap supports or for photos set aside, and then the cells
    // SpareCells gave, taken before the lists went.
    bool LineRefused() const { return m_bLineRefused; }
    const std::vector<int> &LineSpareCells(int *pnLargestSpare) const
    {
        *pnLargestSpare = m_nLineLargestSpare;
        return m_lineSpare;
    }

    // The step budget of each ordering step (kSearchStepBudget unless set).
    void SetSearchBudget(int64_t nSteps) { m_nSearchBudget = nSteps; }
    // Steps the last ordering step took, and whether it ran out of them.
    int64_t SearchSteps() const { return m_nSearchSteps; }
    bool SearchBudgetSpent() const { return m_nSearchSteps >= m_nSearchBudget; }

    // Runs the stages. STITCH_OK, STITCH_CANCELLED or STITCH_E_BADINPUT (a
    // photo's coarsest level cannot be loaded or attached). A search that
    // finds no usable order is not a failure: the input order stands and the
    // result is STITCH_OK; but a row or column whose order (found or input)
    // joins two photos by a link costing the acceptance threshold or more,
    // one no overlap supports, is refused in plain mode with
    // STITCH_E_NOLAYOUT and no record moves.
    int Run(int nMaxCols, int nMaxRows, ArrangeMode mode);

    // Swaps the records into their target cells (scan in row-major order,
    // restart after every swap). STITCH_OK or STITCH_CANCELLED.
    int ApplyOrder();

    // Results readable after Run.
    // The best chain (or grid filling, row-major) found, first to last
    // photo; empty when nothing complete was found.
    const std::vector<ChainLink> &BestChain() const { return m_bestChain; }
    // Summed link cost divided by the number of links; 2050.0 = no result.
    double BestCost() const { return m_dBestCost; }
    int BestCols() const { return m_nBestCols; }
    int BestRows() const { return m_nBestRows; }
    int CellCount() const { return m_nCells; }
    bool Composite() const { return m_bComposite; }
    void StartCell(int *pnCol, int *pnRow) const
    {
        *pnCol = m_nStartCol;
        *pnRow = m_nStartRow;
    }
    void EndCell(int *pnCol, int *pnRow) const
    {
        *pnCol = m_nEndCol;
        *pnRow = m_nEndRow;
    }
    // Progress window of auto mode.
    void ProgressWindow(int *pnFrom, int *pnTo) const
    {
        *pnFrom = m_nProgressFrom;
        *pnTo = m_nProgressTo;
    }

    // Stages, callable one by one (the order is that of Run).
    int RunPipeline();
    int BuildCandidates();
    int MatchPair(int nCellA, int nCellB);
    void PruneCandidates();
    int BuildIncoming();
    int OrderChain();
    int OrderGrid();
    void ReleaseLists();

    // The window of a pair whose first photo is w x h at the coarsest level;
    // widened, it reaches overlaps of max(6, side / 16) pixels.
    static OffsetWindow SearchWindow(int nWidth, int nHeight, WindowKind kind, bool bWide = false);
    // The window of a pair reaching further across the line than `window`
    // (the usual or the widened one of a w x h photo): a third of the side
    // either way.
    static OffsetWindow AcrossReach(const OffsetWindow &window, int nWidth, int nHeight, WindowKind kind);
    // The window kind of this arrangement's next-neighbour matches.
    WindowKind NextWindowKind() const;
    // Slides B over A (both locked 24-bit images) through the window: the
    // first place of the lowest cost. With dBelow, only places that cost
    // less are looked at to the end, and where none does the cost is
    // DBL_MAX.
    static StripMatch MatchStrip(const CImage &a, const CImage &b, const OffsetWindow &window, double dBelow = DBL_MAX);

    // Chain searches and grid search over a buffer whose first entry is set;
    // `dBest` is shared by every search of one ordering step. A chain is
    // searched forward from its first photo along the candidates each photo
    // names, or backward from its last along the photos that name it.
    int SearchChain(ChainLink *pChain, double &dBest, bool bBackward);
    // A row or column whose best chain closes into a cycle of kept links
    // (its last photo's kept candidates name its first): the chain is turned
    // so that it starts after the link the scorer rates lowest. `dBest` is
    // the chain's new cost. False when nothing changed.
    bool BreakCycleAtWeakestLink(double &dBest);
    // A row or column whose best chain joins two photos A, B past a photo P
    // that both of them overlap (A names P and P names B among their kept
    // candidates, and the confirmer bears out A -> P, P -> B and A -> B),
    // while neither of P's own links in the chain is borne out: P goes
    // between A and B, and the targets follow. True when a photo moved.
    bool SeatBetweenNeighbours();
    // A row or column whose best chain joins two photos A, B by a link the
    // confirmer does not bear out, while the features prove a photo P
    // elsewhere in the chain a neighbour of both (A names P and P names B
    // among their kept candidates, the confirmer bears both links out and
    // the features prove them), and neither of P's own links in the chain
    // is proven: P goes between A and B, and the targets follow. A photo a shot of another's part (or a stray)
    // drew to its side by links its content only bears out goes back where
    // its features put it. Then an end of such a link goes where its proven
    // links put it (FindEndProvenElsewhere), and a short run past such a
    // link goes where its photos' proven links put them (FindShortRunSeat).
    // True when a photo moved.
    bool SeatProvenInGaps();
    // SeatProvenInGaps's second move: an end P of a link the confirmer
    // does not bear out goes between two neighbours A, B elsewhere in the
    // chain where the features prove A -> B, A -> P and P -> B, the three
    // offsets agree (A -> P -> B lands where A -> B does), and the photos
    // P leaves are joined by a proven link. Every link the move makes is
    // proven, and the link not borne out is gone.
    bool FindEndProvenElsewhere(const std::vector<int> &at, const std::function<bool(int, int)> &borneOut,
                                const std::function<bool(int, int)> &provenLink, int *pFrom, int *pTo) const;
    // Whether P belongs between A and B by its links: A, P and B name each
    // other left to right among their kept candidates (A names B, A names
    // P, P names B), A -> P -> B lands where A -> B does within two pixels
    // of the coarsest level, and A -> P and P -> B are borne out and proven.
    bool ProvenBetween(int a, int p, int b, const std::function<bool(int, int)> &borneOut,
                       const std::function<bool(int, int)> &provenLink) const;
    // SeatProvenInGaps's third move, where the second finds none: the run
    // of the chain past its last link the confirmer does not bear out (or
    // before its first), shorter than the rest, gives a photo P to the
    // rest (the outer one first; one whose neighbours, were it to leave,
    // the confirmer bears out as joined), between two neighbours A, B
    // where the features prove A -> P and P -> B, the confirmer bears out
    // A -> B and the three offsets agree; or it gives its outer photo to
    // the chain's other end, where the features prove its link to the
    // photo there (`provenLink`: SeatProvenInGaps hands it the proof of a
    // rerouted order, one level finer too where the coarsest is silent).
    // Photos alike in exposure match one another past their true
    // neighbours, and two chains are made that the row interleaves.
    // SeatProvenInGaps takes these moves only where they leave no link the
    // confirmer does not bear out.
    bool FindShortRunSeat(const std::vector<int> &at, const std::function<bool(int, int)> &borneOut,
                          const std::function<bool(int, int)> &provenLink, int *pFrom, int *pTo) const;
    // The cells of the best chain in its order; false where one holds no
    // photo.
    bool ChainCells(std::vector<int> *pOrder) const;
    // Whether cell a names cell b among its kept candidates and `test` bears
    // the link out there; `known` (cells x cells, -1 where unasked) keeps
    // each answer, so each pair is asked once.
    bool CandidateBorneOut(std::vector<signed char> &known, const LinkConfirmer &test, int a, int b) const;
    // Moves photos along `order` (the best chain's cells) one a pass, at
    // most one pass a photo, while `findMove` names one (its position and
    // the position it goes before), then takes the order moved into (true).
    using MoveFinder = std::function<bool(const std::vector<int> &order, int *pFrom, int *pTo)>;
    bool ReseatChain(std::vector<int> &order, const MoveFinder &findMove);
    // The moves of ReseatChain on `order` alone, the chain left as it is.
    static bool MoveWhileFound(std::vector<int> &order, const MoveFinder &findMove);
    // The chain in `order` (cells, one per position), each photo linked to
    // the next as its full list has it (no link where it names none), with
    // the records' targets and the chain's cost.
    void TakeChainOrder(const std::vector<int> &order);
    int SearchGrid(ChainLink *pChain, double &dBest);

    // Partial cost of the first h photos of a chain (forward: links
    // 0 .. h-2; backward: links 1 .. h-1), or of the first h positions of a
    // grid filling of the trial shape.
    double ChainCost(const ChainLink *pChain, int h, bool bBackward) const;
    // What placing the candidate at grid position p adds to the partial cost.
    double GridLinkCost(const ChainLink &candidate, const ChainLink *pChain, int p) const;
    // Puts a candidate at grid position p and writes the links that join it
    // to its left and upper neighbours; p then moves on by one.
    void PlaceCandidate(const ChainLink &candidate, ChainLink *pChain, int &p) const;
    void PlaceLink(const ChainLink &candidate, ChainLink *pChain, int p) const;

private:
    CStitchContext *m_pContext;
    int m_nCells;                                   // cell count n at construction
    int m_nLayout;                                  // StitchMode
    int m_nGridCols;                                // the grid's columns at construction (cell index -> cell)
    std::vector<std::vector<ChainLink>> m_incoming; // per cell: photos naming it
    std::vector<int32_t> m_incomingCount;
    std::vector<ChainLink> m_bestChain;
    int m_nStartCol = -1;
    int m_nStartRow = -1;
    int m_nEndCol = -1;
    int m_nEndRow = -1;
    int m_nTrialCols;
    int m_nTrialRows = 0;
    int m_nBestCols = 0;
    int m_nBestRows = 0;
    int m_nMaxCols = 0;
    int m_nMaxRows = 0;
    bool m_bAuto = false;
    bool m_bComposite = false;
    double m_dBestCost = kGridNoLink;
    int m_nProgressFrom = 0;
    int m_nProgressTo = 0;
    char m_bCancel = 0;
    std::vector<ChainLink> m_stack; // alternatives not yet tried
    LinkScorer m_linkScorer;
    LinkConfirmer m_linkConfirmer;
    LinkConfirmer m_enlargedTester;
    LinkConfirmer m_sameSceneTest;
    LinkConfirmer m_linkRefuter;
    // Links (from cell, to cell) the chain search leaves out: ones the
    // features refuted in an order found before.
    std::vector<std::pair<int, int>> m_refutedLinks;
    bool LinkRefuted(int nFrom, int nTo) const
    {
        return std::find(m_refutedLinks.begin(), m_refutedLinks.end(), std::make_pair(nFrom, nTo)) !=
               m_refutedLinks.end();
    }
    // The position along the chain of the first link the last
    // OrderConfirmed did not confirm (-1: none, or a grid's or ring's).
    int m_nUnconfirmedAt = -1;
    LinkConfirmer m_provenTest;
    LinkConfirmer m_reroutedProof;
    std::shared_ptr<StripMatches> m_stripMatches;
    bool m_bWideReach = false;
    // Whether the candidates are being matched blind to exposure (on the
    // photos' copies on a logarithmic scale, image/LogScale.h: the wider
    // search's second try), those copies by cell, and whether the order
    // found came from that try.
    bool m_bLevelled = false;
    std::vector<std::unique_ptr<CImage>> m_levelled;
    bool m_bLevelledOrder = false;
    // Whether the candidates are being matched reaching further across the
    // line (AcrossReach: the wider search's last try), and whether the
    // order found came from that try.
    bool m_bAcrossReach = false;
    bool m_bAcrossOrder = false;
    // The records by their position in the order the targets give (row-major
    // in a grid); empty when some record has no position in it.
    std::vector<CStitchImage *> RecordsByTarget() const;
    // Whether the order that stands was found leaving out links the
    // features refuted (OrderPastRefutedLinks).
    bool m_bPastRefutedOrder = false;
    // The links of an order found reaching across, or past links the
    // features refuted (none otherwise): B's origin in A at the coarsest
    // level, for the registration to start from.
    std::vector<ProposedOffset> LinksReachedAcross() const;
    // Every link of a row's, column's or ring's order where the chain found
    // it (none for a grid).
    std::vector<ProposedOffset> OrderLinks() const;
    bool m_bConfirmedAsTaken = false;
    bool m_bBlindTry = true;
    bool m_bAcrossTry = true;
    bool m_bBlindPastRefuted = true;
    bool m_bOrderFoundConfirmed = false;
    // The copy of cell nCell's locked coarsest level on the logarithmic
    // scale, made on first use; nullptr when it cannot be made.
    const CImage *LevelledCopy(int nCell, const CImage &level);
    bool m_bLineRefused = false;
    std::vector<int> m_lineSpare;
    int m_nLineLargestSpare = 0;
    // The grid's or the chain's order from the pruned candidate lists.
    int OrderByCandidates();
    // Whether every link of the order the targets give is confirmed. With
    // `bSettleNearby`, a link that is not is moved to the best plain strip
    // match within kSettleReach of it where that is confirmed; with
    // `bTieNearby` too, failing that, to the place nearest it (itself first,
    // then every other pixel within kSettleReach) the same-scene test ties;
    // failing that (with `bSettleNearby`), to the best plain strip match of
    // the pair over the first pass's window (MatchAsTaken), further from it
    // than kSettleReach, where that is confirmed.
    bool OrderConfirmed(bool bSettleNearby = false, bool bTieNearby = false);
    // Whether the same-scene test ties B to A at (dx, dy) or at a place
    // within kSettleReach of it, every other pixel; (dx, dy) becomes the
    // place tied nearest it.
    bool TiedNearby(CStitchImage &a, CStitchImage &b, int32_t &dx, int32_t &dy) const;
    // A row's or column's order that `confirmed` (OrderConfirmed with the
    // caller's settings, or a test that leaves where the order breaks in
    // m_nUnconfirmedAt as it does) refused: while a link at or past the one
    // it broke at is one the features refute, the order is searched for
    // again from the same candidate lists without the first such link (and
    // the ones refuted before). True with the first order `confirmed` bears
    // out, which stands; false (the order refused, the targets and chain as
    // they were) otherwise.
    bool OrderPastRefutedLinks(const std::function<bool()> &confirmed);
    // Whether the features prove (the rerouted proof, else the proven test)
    // every link of the best chain that `before` (cells in an order) does
    // not hold, A then B; where one is not, its place in the chain is set
    // in *pnUnproven (else -1).
    bool NewLinksProven(const std::vector<int> &before, int *pnUnproven = nullptr) const;
    // Whether `test` passes every link of the best chain that `before` does
    // not hold, A then B; where one does not, its place in the chain is set
    // in *pnFailed (else -1).
    bool NewLinksPass(const std::vector<int> &before, const LinkConfirmer &test, int *pnFailed) const;
    // The plain strip match of B over A within kSettleReach of (dx, dy) at
    // the coarsest level; false when the levels cannot be read or no offset
    // there overlaps.
    bool MatchNear(CStitchImage &a, CStitchImage &b, int dx, int dy, StripMatch *pMatch) const;
    // The plain strip match of B over A over the whole window the first
    // pass's candidate matching searches (the photos as they are, not blind
    // to exposure) at the coarsest level: the pair's candidate there. False
    // as MatchNear.
    bool MatchAsTaken(CStitchImage &a, CStitchImage &b, StripMatch *pMatch) const;
    // MatchStrip of B's image over A's through `window`, kept where the runs
    // share their matches (by the photos, the window and whether the images
    // are the logarithmic copies).
    StripMatch KeptMatch(const CStitchImage &a, const CStitchImage &b, const CImage &imageA, const CImage &imageB,
                         const OffsetWindow &window, bool bLevelled) const;
    // The ordering stages (matching to ordering) once more with the wide
    // windows, kept when its order is confirmed; `rc` is the first pass's
    // result and becomes the one that stands. An order confirmed with a
    // link a row or column refuses stands only with `bRefusedMayStand`
    // (the first pass's order is no better) and no try finds a better one.
    int SearchWider(int rc, bool bRefusedMayStand);
    int64_t m_nSearchBudget = kSearchStepBudget;
    int64_t m_nSearchSteps = 0;
    // Counts one step; false once the budget is spent.
    bool TakeSearchStep() { return m_nSearchSteps < m_nSearchBudget && ++m_nSearchSteps <= m_nSearchBudget; }

    // Helpers over cells by row-major index in the grid of construction.
    // Inline, so that the ordering searches (ChainSearch.cpp, GridSearch.cpp)
    // call nothing back in Arrangement.cpp.
    CStitchImage *RecordAt(int nCell) const
    {
        const CImageGrid &grid = m_pContext->m_grid;
        if (grid.m_pRecords == nullptr || nCell < 0 || nCell >= m_nCells || nCell >= grid.m_nCapacity) {
            return nullptr;
        }
        CStitchImage *pRecord = &grid.m_pRecords[nCell];
        return pRecord->m_bInUse ? pRecord : nullptr;
    }
    CStitchImage *RecordOf(int nCol, int nRow) const
    {
        if (nCol < 0 || nCol >= m_nGridCols || nRow < 0) {
            return nullptr;
        }
        return RecordAt(CellIndex(nCol, nRow));
    }
    int CellIndex(int nCol, int nRow) const { return nRow * m_nGridCols + nCol; }
    bool Report(int nPercent) { return ReportProgress(uint32_t(nPercent), &m_bCancel); }
    bool ListsReused() const;
    // Some neighbours of the target order (row or column) have no
    // acceptable link between them in the full candidate lists; the first
    // such pair is kept for FailedLink.
    bool HasUnacceptableLink();
    // The same for a row or column, the link it names forgotten; false for
    // other layouts.
    bool LineHasUnacceptableLink();
    // The cells by their target position along the row or column (-1 where
    // none); empty when some record has no position in it.
    std::vector<int> CellsInOrder() const;
    // The kept (or, with bFull, any) candidate of cell a naming cell b; null
    // when there is none.
    const NeighbourCandidate *CandidateTo(int a, int b, bool bFull) const;
    bool m_bSeated = false; // SeatBetweenNeighbours moved a photo
    std::vector<int> m_setAside;
    // Calls fn(a, recordA, b, recordB, entry) for every kept candidate link
    // of a photo held to another photo held.
    template <typename Fn>
    void ForEachKeptLink(Fn fn) const;
    // The cells whose photo has no kept link, to or from it, that the
    // confirmer bears out; each link asked once.
    std::vector<int> CellsWithoutConfirmedLink() const;
    // Takes out of `pAside` (cells set aside) those with a kept link to or
    // from a photo not set aside that the same-scene test ties, and in turn
    // those tied to a photo so kept. Photos aside tied only to each other
    // (two photos of another scene overlapping) stay aside.
    void KeepCellsTiedToTheOthers(std::vector<int> *pAside) const;
    // The cells whose photo shows a part of another photo enlarged, by the
    // tester, among the candidates found nearly on top of each other.
    std::vector<int> CellsShowingPartEnlarged() const;
    // Whether the order found joins cells a and b (either way round) by a
    // link the confirmer bears out that puts the second beside the first,
    // beyond a quarter of its side.
    bool JoinedBesideInOrder(int a, int b) const;
    // Keeps the order's first link to or from a photo set aside for
    // FailedLink.
    void NameSetAsideLink();
    FailedArrangementLink m_failed;
    FailedArrangementLink m_nearestMiss;
    // Notes m_nearestMiss from the candidate lists (auto mode).
    void NoteNearestMiss();
    // Target cell of chain position p (row, or column for the column layout).
    void PositionCell(int p, int *pnCol, int *pnRow) const;
    void WriteInputOrder();
    void KeepBest(const ChainLink *pChain);
    // The progress a stage reports over, its first value and its span:
    // matching 0 ... 80 and ordering 80 ... 90 when arranging alone; in auto
    // mode the first four fifths and the last fifth of the window.
    enum class Stage { Matching, Ordering };
    std::pair<int, int> StageProgress(Stage stage) const;
    // Puts a link at chain position t: backward the entry as it is; forward
    // its offset and cost on the photo before and a fresh position.
    static void PlaceChainLink(ChainLink *pChain, int t, const ChainLink &link, bool bBackward);
    // Pops the stack until an entry resumes; false when it runs empty.
    bool ResumeChain(ChainLink *pChain, int &h, double dBest, bool bStrict, bool bBackward);
    bool ResumeGrid(ChainLink *pChain, int &p, double dBest, bool bStrict);
    void LookUpClosingLink(ChainLink &from, const ChainLink &to) const;
};

// Sum over n bytes of |a + d - b|, the brightness-compensated difference of
// two pixel rows, in the form given. d lies in -255 .. 255, and n is at most
// a few thousand bytes. The vector form (AVX2 where the processor runs it,
// else SSE2) gives the plain form's sums and reads no byte outside the n.
int RowAbsDiffSum(const uint8_t *pA, const uint8_t *pB, int nBytes, int d, kernels::Form form = kernels::Best());

// 1 when n has no divisor between 2 and floor(sqrt(n)); values under 4 count
// as prime.
int IsPrime(int n);
// 1 when (col, row) is among the first `nCount` cells of `pCells` (pairs).
int CellInList(int nCol, int nRow, const int32_t *pCells, int nCount);
