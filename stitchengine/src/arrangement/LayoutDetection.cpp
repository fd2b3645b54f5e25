// Layout detection: three arrangement runs in auto mode, the cost margin,
// the SIFT checks of doubtful links, the ring check and the final order.

#include "arrangement/LayoutDetection.h"

#include "arrangement/ArrangeWithout.h"

#include "SIFTAffine.h"
#include "SIFTObject.h"
#include "image/EngineGlobals.h"
#include "model/FeatureStore.h"
#include "model/StitchContext.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#define STITCH_UNIT "LayoutDetection"

namespace {

// The longer side of the smallest photo at the detection level is at most
// this many pixels (unless the pyramid's level range clamps the level).
constexpr int kDetectSide = 255;
// A link with an offset past this share of the photo's width at the coarsest
// level is, in a long row, compared at the detection level itself.
constexpr double kRingOverlapRatio = 0.4;
// Photos of a long row, above which the ring check may stay at the
// detection level.
constexpr int kLongRing = 20;

// The detection tries shapes of the photos it holds, no more cells than
// those: they always fit. False (the shape as it was) were one refused; the
// detection then fails.
bool SetDetectionShape(CImageGrid &grid, int nCols, int nRows)
{
    const bool bShaped = grid.SetShape(nCols, nRows);
    STITCH_ASSERT(bShaped);
    return bShaped;
}

bool SetGrid(CImageGrid &grid, int nLayout, int nCols, int nRows)
{
    grid.m_nLayout = nLayout;
    return SetDetectionShape(grid, nCols, nRows);
}

// Every record's target cell, by record index.
std::vector<int32_t> SaveTargets(const CImageGrid &grid, int n)
{
    std::vector<int32_t> targets(size_t(2 * n), 0);
    for (int i = 0; i < n && i < grid.m_nCapacity; ++i) {
        targets[size_t(2 * i)] = grid.m_pRecords[i].m_arrange.nTargetCol;
        targets[size_t(2 * i + 1)] = grid.m_pRecords[i].m_arrange.nTargetRow;
    }
    return targets;
}

void RestoreTargets(CImageGrid &grid, const std::vector<int32_t> &targets, int n)
{
    for (int i = 0; i < n && i < grid.m_nCapacity; ++i) {
        grid.m_pRecords[i].m_arrange.nTargetCol = targets[size_t(2 * i)];
        grid.m_pRecords[i].m_arrange.nTargetRow = targets[size_t(2 * i + 1)];
    }
}

// The level at which strips are compared: the smallest photo's longer side
// at most 255 pixels there, within the pyramid's range.
int DetectionLevel(const CStitchContext &context, int n)
{
    const CImageGrid &grid = context.m_grid;
    int nBest = -1;
    int64_t nBestArea = 0;
    for (int i = 0; i < n && i < grid.m_nCapacity; ++i) {
        const CStitchImage &record = grid.m_pRecords[i];
        const int64_t nArea = int64_t(record.m_photo.nWidth) * record.m_photo.nHeight;
        if (nBest < 0 || nArea < nBestArea) {
            nBest = i;
            nBestArea = nArea;
        }
    }
    int l = 0;
    if (nBest >= 0) {
        const CStitchImage &record = grid.m_pRecords[nBest];
        const int nSide = std::max(record.m_photo.nWidth, record.m_photo.nHeight);
        while (l < 30 && (nSide >> (l + 1)) > kDetectSide) {
            ++l;
        }
    }
    return std::max(context.m_nFinestLevel, std::min(context.m_nCoarsestLevel, l));
}

int64_t CellOf(const ChainLink &link)
{
    return MakeCell(link.col, link.row);
}

// An offset at the coarsest level brought to a finer level.
int ToLevel(int nOffset, int nShift)
{
    return int(int64_t(nOffset) * (int64_t(1) << nShift));
}

// A row or column judged without the photos it can do without.
struct LineWithout {
    bool bFound = false;
    double dCost = kGridNoLink;
    int nKept = 0;
    // Every photo's path: the kept ones in their order along the line, then
    // the ones set aside in the order they were held.
    QStringList order;
    // The kept photos' chain; entry i's cell is position i along the line.
    std::vector<ChainLink> chain;
};

void SetUp(CArrangement &run, const std::shared_ptr<CArrangement::StripMatches> &matches,
           const CArrangement::LinkScorer &scorer, const CArrangement::LinkConfirmer &confirmer,
           const CArrangement::LinkConfirmer &enlargedTester = CArrangement::LinkConfirmer(),
           const CArrangement::LinkConfirmer &sameSceneTest = CArrangement::LinkConfirmer(),
           const CArrangement::LinkConfirmer &linkRefuter = CArrangement::LinkConfirmer(),
           const CArrangement::LinkConfirmer &provenTest = CArrangement::LinkConfirmer(),
           const CArrangement::LinkConfirmer &reroutedProof = CArrangement::LinkConfirmer())
{
    run.SetStripMatches(matches);
    if (scorer) {
        run.SetLinkScorer(scorer);
    }
    if (confirmer) {
        run.SetLinkConfirmer(confirmer);
    }
    if (enlargedTester) {
        run.SetEnlargedTester(enlargedTester);
    }
    if (sameSceneTest) {
        run.SetSameSceneTest(sameSceneTest);
    }
    if (linkRefuter) {
        run.SetLinkRefuter(linkRefuter);
    }
    if (provenTest) {
        run.SetProvenTest(provenTest);
    }
    if (reroutedProof) {
        run.SetReroutedProof(reroutedProof);
    }
}

// The settings every arrangement run of one detection shares.
struct DetectionRules {
    int nMaxCols;
    int nMaxRows;
    const CArrangement::LinkScorer &scorer;
    const CArrangement::LinkConfirmer &confirmer;
    const LineRule &lineHolds;
    const CArrangement::LinkConfirmer &enlargedTester;
    const CArrangement::LinkConfirmer &sameSceneTest;
    const CArrangement::LinkConfirmer &linkRefuter;
    const CArrangement::LinkConfirmer &provenTest;
    const CArrangement::LinkConfirmer &reroutedProof;
    const std::shared_ptr<CArrangement::StripMatches> &matches;
};

// A row or column of the n photos held, judged without the photos `aside`
// (paths; the most of them in one run or group: nLargestAside), as the
// plain arrangement judges it: when at least two others remain and make the
// line by the rule, they are arranged alone, and the line is found when
// their order joins them by acceptable links only and sets none aside. The
// records, their order, the grid's shape and every record's lists and
// target cell are as they were afterwards. STITCH_OK, or the failure of
// that arrangement. Its wider search tries what the run over every photo
// (`full`) was let try, and reaches across the line only where that run's
// order was found so or none was confirmed: a line without photos found
// reaching further than the order of them all is no better answer.
int ArrangeLineWithout(CStitchContext *pContext, const QStringList &aside, int nLargestAside, int n,
                       const DetectionRules &rules, const CArrangement &full, LineWithout *pOut)
{
    *pOut = LineWithout();
    CImageGrid &grid = pContext->m_grid;
    const bool bColumn = grid.m_nLayout == STITCH_VERTICAL;
    const auto arrange = [&] {
        CArrangement run(pContext, 0);
        SetUp(run, rules.matches, rules.scorer, rules.confirmer, rules.enlargedTester, rules.sameSceneTest,
              rules.linkRefuter, rules.provenTest, rules.reroutedProof);
        run.SetBlindTry(full.BlindTry());
        run.SetAcrossTry(full.AcrossTry() && (!full.OrderFoundConfirmed() || full.OrderFoundAcross()));
        run.SetBlindPastRefuted(full.BlindPastRefuted());
        const int nResult = run.Run(rules.nMaxCols, rules.nMaxRows, ArrangeMode::Auto);
        const std::vector<ChainLink> &chain = run.BestChain();
        const int nKept = n - int(aside.size());
        if (nResult == STITCH_OK && run.BestCost() != kGridNoLink && !run.LineRefused() && int(chain.size()) == nKept) {
            pOut->bFound = true;
            pOut->dCost = run.BestCost();
            pOut->nKept = nKept;
            for (int i = 0; i < nKept; ++i) {
                ChainLink link = chain[size_t(i)];
                pOut->order.append(grid.m_pRecords[bColumn ? link.row : link.col].m_photo.strPath);
                link.col = bColumn ? 0 : i;
                link.row = bColumn ? i : 0;
                pOut->chain.push_back(link);
            }
            pOut->order += aside;
        }
        return nResult;
    };
    bool bArranged = false;
    const int nResult =
        ArrangeWithoutPhotos(pContext, aside, nLargestAside, rules.lineHolds, HeldAgain::AsBefore, arrange, &bArranged);
    if (nResult != STITCH_OK) {
        *pOut = LineWithout();
    }
    return nResult;
}

// The line a row or column run over the n photos held (`full`) gives when a
// plain arrangement would refuse it: without the photos it can do without.
int ArrangeLineWithout(CStitchContext *pContext, const CArrangement &full, int n, const DetectionRules &rules,
                       LineWithout *pOut)
{
    *pOut = LineWithout();
    if (!full.LineRefused()) {
        return STITCH_OK;
    }
    int nLargestSpare = 0;
    QStringList aside;
    for (const int k : full.LineSpareCells(&nLargestSpare)) {
        aside.append(pContext->m_grid.m_pRecords[k].m_photo.strPath);
    }
    return ArrangeLineWithout(pContext, aside, nLargestSpare, n, rules, full, pOut);
}

// The row's chain over the records as they are held: the kept photos'
// chain without the link from the last of them (the row's closing link),
// then the photos set aside, unlinked.
std::vector<ChainLink> HeldChain(const CImageGrid &grid, const LineWithout &line, int n)
{
    const QStringList held = grid.HeldPaths();
    std::vector<ChainLink> chain;
    for (int i = 0; i < n && i < int(line.order.size()); ++i) {
        ChainLink link = i < line.nKept ? line.chain[size_t(i)] : ChainLink();
        if (i + 1 >= line.nKept) {
            link.dx = 0;
            link.dy = 0;
            link.cost = kChainNoLink;
        }
        link.col = int32_t(held.indexOf(line.order[i]));
        link.row = 0;
        chain.push_back(link);
    }
    return chain;
}

// The row or column found without the photos it can do without, chosen:
// the grid already has the line's shape and layout. The kept photos lead in
// their order and the ones set aside follow, for the stitch to drop; a row
// of more than 8 kept photos whose closing link is confirmed is the closed
// row. STITCH_OK, or the ring check's error.
int ApplyLineWithout(CStitchContext *pContext, const LineWithout &line, int n,
                     const CArrangement::LinkConfirmer &confirmer, const CArrangement::LinkConfirmer &ringCloser)
{
    // The records held, in another order: it always succeeds.
    if (pContext->ReorderByPaths(line.order) != STITCH_OK) {
        return STITCH_E_BADINPUT;
    }
    if (pContext->m_grid.m_nLayout == STITCH_HORIZONTAL && line.nKept > kRingMinPhotos) {
        const int nResult = CheckRing(pContext, line.chain, confirmer, ringCloser);
        if (nResult != STITCH_OK) {
            return nResult;
        }
    }
    pContext->m_nArrangedCount = n;
    pContext->m_nArrangedKept = line.nKept;
    return STITCH_OK;
}

} // namespace

bool WithinLayoutMargin(double dFirst, double dSecond)
{
    if (dSecond == kGridNoLink) {
        return false;
    }
    // A first cost of 0 gives inf (or NaN against 0): never within.
    return (dSecond - dFirst) / dFirst < kLayoutCostMargin;
}

LayoutDecision DecideLayout(double N, double O, double v)
{
    using L = DetectedLayout;
    struct Case {
        L preferred;
        double dFirst;
        double dSecond;
        LinkCheck check;
        L onConfirmed;
        L otherwise;
    };
    Case c;
    if (O > N) {
        if (v > N && v > O) {
            c = {L::Row, N, O, LinkCheck::RowLinks, L::Column, L::Row};
        } else if (v > N) {
            c = {L::Row, N, v, LinkCheck::GridVertical, L::Grid, L::Row};
        } else {
            c = {L::Grid, v, N, LinkCheck::GridVertical, L::Grid, L::Row};
        }
    } else if (N > O && v > N) {
        c = {L::Column, O, N, LinkCheck::RowLinks, L::Column, L::Row};
    } else if (N > O && v > O) {
        c = {L::Column, O, v, LinkCheck::GridHorizontal, L::Grid, L::Column};
    } else {
        c = {L::Grid, v, O, LinkCheck::GridHorizontal, L::Grid, L::Column};
    }
    if (!WithinLayoutMargin(c.dFirst, c.dSecond)) {
        return LayoutDecision{c.preferred, LinkCheck::None, c.preferred, c.preferred};
    }
    return LayoutDecision{c.preferred, c.check, c.onConfirmed, c.otherwise};
}

bool IsVerticalLink(const CStitchContext &context, int dx, int dy)
{
    const int L = context.m_nCoarsestLevel;
    const int nWidth = g_nMaxWidth >> L;
    return (dy >= dx && std::abs(dx) >= nWidth / 10) || dy >= (g_nMaxHeight >> (L + 2));
}

bool IsHorizontalLink(const CStitchContext &context, int dx, int dy)
{
    const int L = context.m_nCoarsestLevel;
    const int nHeight = g_nMaxHeight >> L;
    return (dx >= dy && std::abs(dy) >= nHeight / 10) || dx >= (g_nMaxWidth >> (L + 2));
}

void LinkOverlap(const CStitchContext &context, int64_t cellA, int64_t cellB, int nLevel, int ox, int oy, RECT *prcA,
                 RECT *prcB)
{
    SetRectEmpty(prcA);
    SetRectEmpty(prcB);
    const CStitchImage *pA = context.m_grid.GetAt(CellCol(cellA), CellRow(cellA));
    const CStitchImage *pB = context.m_grid.GetAt(CellCol(cellB), CellRow(cellB));
    if (pA == nullptr || pB == nullptr) {
        return;
    }
    const RECT rcA = {0, 0, (pA->m_photo.nWidth - 1) >> nLevel, (pA->m_photo.nHeight - 1) >> nLevel};
    const RECT rcB = {0, 0, (pB->m_photo.nWidth - 1) >> nLevel, (pB->m_photo.nHeight - 1) >> nLevel};
    RECT moved = rcB;
    OffsetRect(&moved, ox, oy);
    IntersectRect(prcA, &rcA, &moved);
    moved = rcA;
    OffsetRect(&moved, -ox, -oy);
    IntersectRect(prcB, &rcB, &moved);
}

int StripFeatures(CStitchContext *pContext, int64_t cell, int nLevel, const RECT &rect, SIFTObject **ppObject)
{
    *ppObject = nullptr;
    CStitchImage *pRecord = pContext->m_grid.GetAt(CellCol(cell), CellRow(cell));
    if (pRecord == nullptr) {
        return STITCH_E_BADINPUT;
    }
    return LevelFeatures(*pRecord, nLevel, rect, FeatureProgress::Reported, ppObject);
}

int ConfirmLink(CStitchContext *pContext, int64_t cellA, int64_t cellB, int nLevel, int ox, int oy, bool *pbConfirmed)
{
    *pbConfirmed = false;
    const int nShift = std::max(0, pContext->m_nCoarsestLevel - nLevel);
    RECT rcA;
    RECT rcB;
    LinkOverlap(*pContext, cellA, cellB, nLevel, ToLevel(ox, nShift), ToLevel(oy, nShift), &rcA, &rcB);
    if (IsRectEmpty(&rcA) || IsRectEmpty(&rcB)) {
        return STITCH_OK;
    }
    SIFTObject *pA = nullptr;
    int nResult = StripFeatures(pContext, cellA, nLevel, rcA, &pA);
    if (nResult != STITCH_OK) {
        return nResult;
    }
    SIFTObject *pB = nullptr;
    nResult = StripFeatures(pContext, cellB, nLevel, rcB, &pB);
    if (nResult != STITCH_OK) {
        SIFT_Destroy(&pA);
        return nResult;
    }
    std::vector<ControlPointPair> points;
    *pbConfirmed = SIFT_Match(pA, pB, &points) > 0;
    SIFT_Destroy(&pA);
    SIFT_Destroy(&pB);
    return STITCH_OK;
}

int CheckRowLinks(CStitchContext *pContext, const std::vector<ChainLink> &chain, int *pbFlag)
{
    *pbFlag = 1;
    if (chain.empty()) {
        *pbFlag = 0;
        return STITCH_OK;
    }
    const int n = int(chain.size());
    // The row run's chain of the photos held.
    if (!SetDetectionShape(pContext->m_grid, n, 1)) {
        return STITCH_E_BADINPUT;
    }
    const int s = pContext->m_nDetectLevel;
    for (int i = 0; i + 1 < n; ++i) {
        const ChainLink &link = chain[size_t(i)];
        if (!IsVerticalLink(*pContext, link.dx, link.dy)) {
            continue;
        }
        bool bConfirmed = false;
        const int nResult =
            ConfirmLink(pContext, CellOf(link), CellOf(chain[size_t(i + 1)]), s, link.dx, link.dy, &bConfirmed);
        if (nResult != STITCH_OK) {
            return nResult;
        }
        if (bConfirmed) {
            *pbFlag = 0;
            break;
        }
    }
    return STITCH_OK;
}

int CheckGridLinks(CStitchContext *pContext, const std::vector<ChainLink> &chain, int *pbFlag, int nCols, int nRows,
                   bool bVertical, const CArrangement::LinkConfirmer &confirmer)
{
    *pbFlag = 0;
    if (chain.empty() || nCols < 1 || nRows < 1 || int64_t(nCols) * nRows > int64_t(chain.size())) {
        return STITCH_OK;
    }
    // The grid run's shape, within its chain of the photos held.
    if (!SetDetectionShape(pContext->m_grid, nCols, nRows)) {
        return STITCH_E_BADINPUT;
    }
    const int s = pContext->m_nDetectLevel;
    // Links below column by column, links to the right row by row, each
    // in the check's direction handed to `confirmed` until one is.
    const int nOuter = bVertical ? nCols : nRows;
    const int nInner = bVertical ? nRows - 1 : nCols - 1;
    const auto anyConfirmed = [&](const auto &confirmed) {
        for (int o = 0; o < nOuter; ++o) {
            for (int i = 0; i < nInner; ++i) {
                const int k = bVertical ? o : i;
                const int j = bVertical ? i : o;
                const ChainLink &from = chain[size_t(j * nCols + k)];
                const int dx = bVertical ? from.dxBelow : from.dx;
                const int dy = bVertical ? from.dyBelow : from.dy;
                if (bVertical ? !IsVerticalLink(*pContext, dx, dy) : !IsHorizontalLink(*pContext, dx, dy)) {
                    continue;
                }
                const ChainLink &to = bVertical ? chain[size_t((j + 1) * nCols + k)] : chain[size_t(j * nCols + k + 1)];
                bool bConfirmed = false;
                const int nResult = confirmed(from, to, dx, dy, &bConfirmed);
                if (nResult != STITCH_OK || bConfirmed) {
                    *pbFlag = bConfirmed ? 1 : 0;
                    return nResult;
                }
            }
        }
        return int(STITCH_OK);
    };
    int nResult = anyConfirmed([&](const ChainLink &from, const ChainLink &to, int dx, int dy, bool *pbConfirmed) {
        return ConfirmLink(pContext, CellOf(from), CellOf(to), s, dx, dy, pbConfirmed);
    });
    if (nResult != STITCH_OK || *pbFlag != 0 || !confirmer) {
        return nResult;
    }
    // The overlap strips SIFT compares shrink with the photos: small tiles
    // with a narrow overlap, or faint content, give too few points however
    // right the link. Where SIFT confirms none, the measure the stitch
    // confirms its links by, at the coarsest level, has its say.
    return anyConfirmed([&](const ChainLink &from, const ChainLink &to, int dx, int dy, bool *pbConfirmed) {
        CStitchImage *pFrom = pContext->m_grid.GetAt(from.col, from.row);
        CStitchImage *pTo = pContext->m_grid.GetAt(to.col, to.row);
        if (pFrom == nullptr || pTo == nullptr) {
            return int(STITCH_E_BADINPUT);
        }
        *pbConfirmed = confirmer(*pFrom, *pTo, dx, dy);
        return int(STITCH_OK);
    });
}

int CheckRing(CStitchContext *pContext, const std::vector<ChainLink> &chain,
              const CArrangement::LinkConfirmer &confirmer, const CArrangement::LinkConfirmer &ringCloser)
{
    const int n = int(chain.size());
    if (n < 2) {
        return STITCH_OK;
    }
    const ChainLink &first = chain.front();
    const ChainLink &last = chain.back();
    const int dx = last.dx;
    const int dy = last.dy;
    const int L = pContext->m_nCoarsestLevel;
    const int s = pContext->m_nDetectLevel;
    const int nWidth = g_nMaxWidth >> L;
    int t;
    if (n > kLongRing && nWidth > 0 && double(dx) / double(nWidth) < kRingOverlapRatio) {
        t = std::max(pContext->m_nFinestLevel, s);
    } else {
        t = std::max(pContext->m_nFinestLevel, s - 1);
    }
    CStitchImage *pLast = pContext->m_grid.GetAt(last.col, last.row);
    CStitchImage *pFirst = pContext->m_grid.GetAt(first.col, first.row);
    if ((confirmer || ringCloser) && (pLast == nullptr || pFirst == nullptr)) {
        return STITCH_E_BADINPUT;
    }
    bool bConfirmed = false;
    if (dx >= std::min(dy, g_nMaxWidth >> (L + 2))) {
        if (confirmer) {
            bConfirmed = confirmer(*pLast, *pFirst, dx, dy);
        } else {
            const int nResult = ConfirmLink(pContext, CellOf(last), CellOf(first), t, dx, dy, &bConfirmed);
            if (nResult != STITCH_OK) {
                return nResult;
            }
        }
    }
    if (!bConfirmed && ringCloser) {
        bConfirmed = ringCloser(*pLast, *pFirst, dx, dy);
    }
    if (bConfirmed) {
        pContext->m_grid.m_nLayout = STITCH_360;
    }
    return STITCH_OK;
}

int DetectLayout(CStitchContext *pContext, int nMaxCols, int nMaxRows, const CArrangement::LinkScorer &scorer,
                 const CArrangement::LinkConfirmer &confirmer, FailedArrangementLink *pFailed,
                 const LineRule &lineHolds, const CArrangement::LinkConfirmer &ringCloser,
                 const CArrangement::LinkConfirmer &enlargedTester, const CArrangement::LinkConfirmer &sameSceneTest,
                 const CArrangement::LinkConfirmer &linkRefuter, const CArrangement::LinkConfirmer &provenTest,
                 const CArrangement::LinkConfirmer &reroutedProof)
{
    CImageGrid &grid = pContext->m_grid;
    const int n = grid.m_pRecords != nullptr ? std::min(grid.m_nCount, grid.m_nCapacity) : 0;
    if (n < 1) {
        return STITCH_E_BADINPUT;
    }
    pContext->m_nArrangedCount = 0;
    pContext->m_nArrangedKept = 0;

    // Every run of the detection matches the same pairs over the same
    // windows: each match is made once.
    const auto matches = std::make_shared<CArrangement::StripMatches>();

    // 1. Grid run, when the count allows a grid.
    std::unique_ptr<CArrangement> gridRun;
    double v = kGridNoLink;
    std::vector<int32_t> gridTargets(size_t(2 * n), 0);
    int nGridCols = 0;
    int nGridRows = 0;
    if (!IsPrime(n)) {
        if (!SetGrid(grid, STITCH_TILE, n, 1)) {
            return STITCH_E_BADINPUT;
        }
        gridRun.reset(new CArrangement(pContext, 0));
        SetUp(*gridRun, matches, CArrangement::LinkScorer(), confirmer, enlargedTester);
        const int nResult = gridRun->Run(nMaxCols, nMaxRows, ArrangeMode::Auto);
        if (nResult != STITCH_OK) {
            ReportDone();
            return nResult;
        }
        v = gridRun->BestCost();
        if (v != kGridNoLink) {
            gridTargets = SaveTargets(grid, n);
        }
        nGridCols = grid.m_nCols;
        nGridRows = grid.m_nRows;
    }

    // 2. Row run.
    if (!SetGrid(grid, STITCH_HORIZONTAL, n, 1)) {
        return STITCH_E_BADINPUT;
    }
    std::unique_ptr<CArrangement> rowRun(new CArrangement(pContext, 0));
    SetUp(*rowRun, matches, scorer, confirmer, enlargedTester, sameSceneTest, linkRefuter, provenTest, reroutedProof);
    int nResult = rowRun->Run(nMaxCols, nMaxRows, ArrangeMode::Auto);
    if (nResult != STITCH_OK) {
        ReportDone();
        return nResult;
    }
    std::vector<int32_t> rowTargets(size_t(2 * n), 0);
    if (rowRun->BestCost() != kGridNoLink) {
        rowTargets = SaveTargets(grid, n);
    }
    // For a refusal, taken now: the column run may rewrite the lists.
    FailedArrangementLink rowFailed;
    rowRun->FailedLink(&rowFailed);
    const DetectionRules rules{nMaxCols,      nMaxRows,    scorer,     confirmer,     lineHolds, enlargedTester,
                               sameSceneTest, linkRefuter, provenTest, reroutedProof, matches};
    LineWithout rowWithout;
    nResult = ArrangeLineWithout(pContext, *rowRun, n, rules, &rowWithout);
    if (nResult != STITCH_OK) {
        ReportDone();
        return nResult;
    }
    // A row that had no order at all for the photos it can do without is
    // costed as it is ordered without them.
    const double N = rowRun->BestCost() == kGridNoLink && rowWithout.bFound ? rowWithout.dCost : rowRun->BestCost();
    auto refuse = [&] {
        if (pFailed != nullptr) {
            *pFailed = rowFailed;
        }
        return STITCH_E_NOLAYOUT;
    };

    // 3. Column run.
    if (!SetGrid(grid, STITCH_VERTICAL, 1, n)) {
        return STITCH_E_BADINPUT;
    }
    std::unique_ptr<CArrangement> columnRun(new CArrangement(pContext, 0));
    SetUp(*columnRun, matches, scorer, confirmer, enlargedTester, sameSceneTest, linkRefuter, provenTest,
          reroutedProof);
    // Matching blind to the exposure, reaching across the line, or searching
    // the blind order past the links the features refute, is the last
    // resort of photos whose order nothing else bears out.
    columnRun->SetBlindTry(!rowRun->ConfirmedAsTaken());
    columnRun->SetAcrossTry(!rowRun->OrderFoundConfirmed());
    columnRun->SetBlindPastRefuted(!rowRun->OrderFoundConfirmed());
    nResult = columnRun->Run(nMaxCols, nMaxRows, ArrangeMode::Auto);
    if (nResult != STITCH_OK) {
        ReportDone();
        return nResult;
    }
    LineWithout columnWithout;
    nResult = ArrangeLineWithout(pContext, *columnRun, n, rules, &columnWithout);
    if (nResult != STITCH_OK) {
        ReportDone();
        return nResult;
    }
    const double O =
        columnRun->BestCost() == kGridNoLink && columnWithout.bFound ? columnWithout.dCost : columnRun->BestCost();

    // 4. The level at which doubtful links are compared.
    pContext->m_nDetectLevel = DetectionLevel(*pContext, n);

    // 5. Nothing found any order.
    if (N == kGridNoLink && O == kGridNoLink && v == kGridNoLink) {
        return refuse();
    }

    // 6. The choice, settled by SIFT where two costs are too close.
    const LayoutDecision decision = DecideLayout(N, O, v);
    DetectedLayout chosen = decision.preferred;
    if (decision.check != LinkCheck::None) {
        int bFlag = 0;
        switch (decision.check) {
        case LinkCheck::RowLinks:
            nResult = CheckRowLinks(pContext, rowWithout.bFound ? HeldChain(grid, rowWithout, n) : rowRun->BestChain(),
                                    &bFlag);
            // The flag stays set while no link of the row runs downwards.
            bFlag = !bFlag;
            break;
        case LinkCheck::GridVertical:
        case LinkCheck::GridHorizontal:
            nResult = CheckGridLinks(pContext, gridRun ? gridRun->BestChain() : std::vector<ChainLink>(), &bFlag,
                                     nGridCols, nGridRows, decision.check == LinkCheck::GridVertical, confirmer);
            break;
        case LinkCheck::None:
            break;
        }
        if (nResult != STITCH_OK) {
            return nResult;
        }
        chosen = bFlag ? decision.onConfirmed : decision.otherwise;
    }

    // 7. Apply the choice.
    switch (chosen) {
    case DetectedLayout::Grid:
        if (!gridRun) {
            return refuse();
        }
        if (!SetGrid(grid, STITCH_TILE, nGridCols, nGridRows)) {
            return STITCH_E_BADINPUT;
        }
        RestoreTargets(grid, gridTargets, n);
        nResult = gridRun->ApplyOrder();
        pContext->m_nCompositor = COMPOSITOR_GRID;
        break;
    case DetectedLayout::Row:
        if (!SetGrid(grid, STITCH_HORIZONTAL, n, 1)) {
            return STITCH_E_BADINPUT;
        }
        pContext->m_nCompositor = COMPOSITOR_STRIP;
        if (rowWithout.bFound) {
            return ApplyLineWithout(pContext, rowWithout, n, confirmer, ringCloser);
        }
        RestoreTargets(grid, rowTargets, n);
        if (n > kRingMinPhotos) {
            nResult = CheckRing(pContext, rowRun->BestChain(), confirmer, ringCloser);
            if (nResult != STITCH_OK) {
                return nResult;
            }
        }
        nResult = rowRun->ApplyOrder();
        break;
    case DetectedLayout::Column:
        if (!SetGrid(grid, STITCH_VERTICAL, 1, n)) {
            return STITCH_E_BADINPUT;
        }
        pContext->m_nCompositor = COMPOSITOR_STRIP;
        if (columnWithout.bFound) {
            return ApplyLineWithout(pContext, columnWithout, n, confirmer, ringCloser);
        }
        nResult = columnRun->ApplyOrder();
        break;
    }
    return nResult;
}
