#include "registration/Registration.h"

#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/LogScale.h"
#include "registration/ColorBalance.h"
#include "registration/FeatureWitness.h"
#include "registration/FocalEstimator.h"
#include "registration/ModelFitter.h"
#include "registration/PairAligner.h"
#include "registration/PairRefine.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// A pair that overlaps by this little (level pixels) starts the loop one
// level finer.
constexpr int kStartFinerOverlap = 13;
// The offsets looked at beside a coarse offset the features do not prove lie
// at least this far from it, along the pair.
constexpr int kCoarseApart = 3;
// The step of the features' own search of the coarse window, each way.
constexpr int kScanStep = 2;
// The score a given offset stands with where a grid's loops weigh its
// links: the features proved it, so it outweighs what a search found.
constexpr double kProposedScore = 1.0;

// A copy of an attached 24-bit level on a logarithmic scale
// (image/LogScale.h), left unlocked as the level is.
int LogScaleCopyOfLevel(CImage &level, CImage &copy)
{
    int rc = level.Lock();
    if (rc != 0) {
        return rc;
    }
    rc = LogScaleCopy(level, copy);
    level.Unlock();
    if (rc == 0) {
        copy.Unlock();
    }
    return rc;
}

ControlPointPair &coarseOffset(CStitchImage &r, PairSide side)
{
    return r.Side(side).points.pairs[0];
}

} // namespace

void CRegistration::CoarseWindow(int w, int h, PairSide side, int *pxMin, int *pyMin, int *pxMax, int *pyMax)
{
    if (side == PairSide::Right) {
        *pxMin = 0;
        *pxMax = std::max(9 * w / 10, w - 8);
        *pyMin = h >= 110 ? -(h / 10) : -10;
        *pyMax = h >= 110 ? h / 10 : 10;
    } else {
        *pxMin = w >= 110 ? -(w / 10) : -10;
        *pxMax = w >= 110 ? w / 10 : 10;
        *pyMin = 0;
        *pyMax = std::max(9 * h / 10, h - 8);
    }
}

namespace {

// The coarse pass's search window for A's pair on `side` (in A's pixels),
// with A's size.
struct SearchWindow {
    int w = 0;
    int h = 0;
    int xMin = 0;
    int yMin = 0;
    int xMax = 0;
    int yMax = 0;
};

int WindowOf(CImage &a, PairSide side, SearchWindow *pWindow)
{
    const int rc = a.Lock();
    if (rc != 0) {
        return rc;
    }
    pWindow->w = a.Width();
    pWindow->h = a.Height();
    a.Unlock();
    CRegistration::CoarseWindow(pWindow->w, pWindow->h, side, &pWindow->xMin, &pWindow->yMin, &pWindow->xMax,
                                &pWindow->yMax);
    return 0;
}

// The offset listed for A -> B on `side`, or null.
const ProposedOffset *OffsetOf(const std::vector<ProposedOffset> &offsets, const CStitchImage &a, const CStitchImage &b,
                               PairSide side)
{
    for (const ProposedOffset &offset : offsets) {
        if (offset.side == side && offset.strPathA == a.m_photo.strPath && offset.strPathB == b.m_photo.strPath) {
            return &offset;
        }
    }
    return nullptr;
}

// Takes B at (dx, dy) of A as the pair's coarse offset; a pair that
// overlaps too little starts the loop one level finer.
void TakeCoarseOffset(PairLink &pair, PairSide side, const SearchWindow &window, int dx, int dy, double angle,
                      double score, bool *pbStartFiner)
{
    pair.points.nCount = 1;
    pair.points.pairs[0] = ControlPointPair{POINT{dx, dy}, POINT{0, 0}};
    pair.dAngle = angle;
    pair.dScore = score;
    const int overlap = side == PairSide::Right ? window.w - dx : window.h - dy;
    if (overlap <= kStartFinerOverlap) {
        *pbStartFiner = true;
    }
}

} // namespace

int CRegistration::AlignPairCoarse(CImage &a, CImage &b, PairSide side, CStitchImage &record, bool *pbStartFiner,
                                   CPairAligner *pAligner)
{
    SearchWindow window;
    int rc = WindowOf(a, side, &window);
    if (rc != 0) {
        return rc;
    }
    // A window with no inner cell leaves the offset unwritten: start at 0.
    int dx = 0, dy = 0;
    double angle = 0.0, score = 0.0;
    if (pAligner != nullptr) {
        pAligner->Reload(&a, &b);
        rc = pAligner->Search(window.xMin, window.yMin, window.xMax, window.yMax, &dx, &dy, &angle, &score);
    } else {
        CPairAligner aligner(&a, &b);
        rc = aligner.Search(window.xMin, window.yMin, window.xMax, window.yMax, &dx, &dy, &angle, &score);
    }
    if (rc != 0) {
        return rc;
    }
    TakeCoarseOffset(record.Side(side), side, window, dx, dy, angle, score, pbStartFiner);
    return 0;
}

int CRegistration::WitnessCoarseOffset(const CPairAligner &aligner, CImage &a, CStitchImage &recordA,
                                       CStitchImage &recordB, PairSide side, int nLevel, bool *pbStartFiner)
{
    PairLink &pair = recordA.Side(side);
    const POINT found = pair.points.pairs[0].ptImage;
    WitnessTally tally;
    if (WitnessLink(*m_pContext, recordA, recordB, nLevel, found.x, found.y, &tally) == WitnessVerdict::Proven) {
        return 0;
    }
    // Too few features to tell where the offset found puts B: the offsets
    // either side are not asked. Where more than one was tested and no more
    // than half of those that match distinctly agree with it (none, where
    // none does), the window is (below); an overlap with one feature or
    // none says nothing against it.
    const bool bUntold = tally.nFeatures < kWitnessRefuteCount;
    const bool bUnsupported = bUntold && tally.nFeatures >= 2 && 2 * tally.nAgreeing <= tally.nDistinct;
    SearchWindow window;
    int rc = WindowOf(a, side, &window);
    if (rc != 0) {
        return rc;
    }
    const bool bRight = side == PairSide::Right;
    const int nFound = bRight ? found.x : found.y;
    int nBestAgreeing = -1;
    struct {
        int dx = 0, dy = 0;
        double angle = 0.0, score = 0.0;
    } best;
    // B coinciding with A (a second shot of the same view) lies on the
    // window's near edge, where B starts as A does, and the search takes
    // only places inside the window: it put such a B a sliver apart, where
    // the overlap shows no feature to tell, or a period of a repeated
    // pattern off. The best place of the edge, where it scores above the
    // place found and the features prove B there, stands with the places
    // either side below. A featureless overlap never moves B onto A: the
    // correlation of a smooth sky is high there for photos that do not
    // overlap at all.
    {
        const int nFrom = bRight ? window.yMin : window.xMin;
        const int nTo = bRight ? window.yMax : window.xMax;
        double dEdge = pair.dScore;
        int nAcross = 0;
        bool bAbove = false;
        for (int k = nFrom + 1; k < nTo; ++k) {
            int strong = 0;
            const double score =
                bRight ? aligner.ScoreAt(window.xMin, k, &strong) : aligner.ScoreAt(k, window.yMin, &strong);
            if (score > dEdge) {
                dEdge = score;
                nAcross = k;
                bAbove = true;
            }
        }
        const int dx = bRight ? window.xMin : nAcross;
        const int dy = bRight ? nAcross : window.yMin;
        WitnessTally edge;
        if (bAbove && WitnessLink(*m_pContext, recordA, recordB, nLevel, dx, dy, &edge) == WitnessVerdict::Proven) {
            nBestAgreeing = edge.nAgreeing;
            best = {dx, dy, 0.0, dEdge};
        }
    }
    // The best offsets of the window before and after the one found, along
    // the pair's direction: a repeated pattern (a grid of windows) lines up
    // a period off as well as where it belongs; the one the features prove
    // with the most agreeing is taken.
    const std::pair<int, int> ranges[2] = {{bRight ? window.xMin : window.yMin, nFound - kCoarseApart},
                                           {nFound + kCoarseApart, bRight ? window.xMax : window.yMax}};
    for (const auto &[nFrom, nTo] : ranges) {
        // A window with no inner place finds nothing.
        if (nTo - nFrom < 2 || bUntold) {
            continue;
        }
        int dx = 0, dy = 0;
        double angle = 0.0, score = 0.0;
        rc = bRight ? aligner.Search(nFrom, window.yMin, nTo, window.yMax, &dx, &dy, &angle, &score)
                    : aligner.Search(window.xMin, nFrom, window.xMax, nTo, &dx, &dy, &angle, &score);
        if (rc != 0) {
            return rc;
        }
        WitnessTally other;
        if (WitnessLink(*m_pContext, recordA, recordB, nLevel, dx, dy, &other) == WitnessVerdict::Proven &&
            other.nAgreeing > nBestAgreeing) {
            nBestAgreeing = other.nAgreeing;
            best = {dx, dy, angle, score};
        }
    }
    // Where the features refute the offset found, or show too few features
    // there to tell and those do not bear it out, and prove neither of
    // those, the correlation may have
    // favoured other places over the true one (haze leaves little contrast
    // to correlate, and a small overlap correlates well by chance): the
    // features are asked over the whole window, a place every other pixel
    // each way (the witness allows for one pixel either way), each judged
    // by the map most of them agree on (a wide lens bends the overlap
    // further from an offset than the offset's witness allows). The place
    // proven, or tied to the scene as the set-aside rule ties a photo, with
    // the most agreeing is taken, where the correlation is best around it.
    if (nBestAgreeing < 0 && (WitnessJudge(tally) == WitnessVerdict::Refuted || bUnsupported)) {
        POINT at = {0, 0};
        for (int y = window.yMin; y <= window.yMax; y += kScanStep) {
            for (int x = window.xMin; x <= window.xMax; x += kScanStep) {
                WitnessTally other;
                const WitnessVerdict fitted = WitnessLinkFitted(*m_pContext, recordA, recordB, nLevel, x, y, &other);
                if ((fitted == WitnessVerdict::Proven || WitnessTiesScene(other)) && other.nAgreeing > nBestAgreeing) {
                    nBestAgreeing = other.nAgreeing;
                    at = POINT{x, y};
                }
            }
        }
        if (nBestAgreeing >= 0) {
            rc = aligner.Search(at.x - 1, at.y - 1, at.x + 1, at.y + 1, &best.dx, &best.dy, &best.angle, &best.score);
            if (rc != 0) {
                return rc;
            }
        }
    }
    if (nBestAgreeing >= 0) {
        TakeCoarseOffset(pair, side, window, best.dx, best.dy, best.angle, best.score, pbStartFiner);
    }
    return 0;
}

int CRegistration::CoarsePass(int nLevel, bool *pbStartFiner)
{
    CImageGrid &grid = m_pContext->m_grid;
    // Progress counts every pair the walk visits, a grid's pairs without
    // photos too.
    int total = 0;
    grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [&](const NeighbourPair &) { ++total; });
    total = std::max(total, 1);
    int d = 0;
    CImage imageA;
    CImage imageB;
    // One aligner for every pair of the pass, its buffers kept.
    std::unique_ptr<CPairAligner> aligner;
    const int rc = grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [&](const NeighbourPair &pair) {
        if (Report(d * 20 / total)) {
            return int(STITCH_CANCELLED);
        }
        ++d;
        if (pair.pA == nullptr || pair.pB == nullptr) {
            return 0;
        }
        const STITCH_HANDLE hA = pair.pA->GetLevel(nLevel);
        const STITCH_HANDLE hB = pair.pB->GetLevel(nLevel);
        if (hA == nullptr || hB == nullptr || imageA.Attach(hA) != 0 || imageB.Attach(hB) != 0) {
            return int(STITCH_E_BADINPUT);
        }
        // A pair whose offset the features proposed takes it at this level;
        // so does a pair of an order the arrangement found reaching further
        // across than this window does, where it found it.
        const ProposedOffset *pGiven = Proposed(*pair.pA, *pair.pB, pair.side);
        if (pGiven == nullptr) {
            pGiven = Arranged(*pair.pA, *pair.pB, pair.side);
        }
        if (pGiven != nullptr) {
            SearchWindow window;
            const int nWindow = WindowOf(imageA, pair.side, &window);
            if (nWindow != 0) {
                return nWindow;
            }
            const int factor = LevelFactor(m_pContext->m_nCoarsestLevel - nLevel);
            TakeCoarseOffset(pair.pA->Side(pair.side), pair.side, window, pGiven->at.x * factor, pGiven->at.y * factor,
                             0.0, kProposedScore, pbStartFiner);
            return 0;
        }
        if (!aligner) {
            aligner = std::make_unique<CPairAligner>(nullptr, nullptr);
        }
        // An order the arrangement found only blind to the photos' exposure
        // is aligned blind to it too.
        CImage levelledA;
        CImage levelledB;
        const bool bLevelled = m_pContext->m_bOrderBlindToExposure != 0;
        if (bLevelled && (LogScaleCopyOfLevel(imageA, levelledA) != 0 || LogScaleCopyOfLevel(imageB, levelledB) != 0)) {
            return int(STITCH_E_BADINPUT);
        }
        CImage &alignedA = bLevelled ? levelledA : imageA;
        CImage &alignedB = bLevelled ? levelledB : imageB;
        const int nAligned = AlignPairCoarse(alignedA, alignedB, pair.side, *pair.pA, pbStartFiner, aligner.get());
        if (nAligned != 0) {
            return nAligned;
        }
        return WitnessCoarseOffset(*aligner, alignedA, *pair.pA, *pair.pB, pair.side, nLevel, pbStartFiner);
    });
    aligner.reset();
    imageA.Release();
    imageB.Release();
    if (rc != 0) {
        return rc;
    }
    if (grid.m_nLayout == STITCH_TILE) {
        CloseGridLoops();
    }
    if (nLevel <= m_pContext->m_nFinestLevel) {
        *pbStartFiner = false;
        return 0;
    }
    if (*pbStartFiner) {
        // The offsets must hold at the next finer level.
        grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [&](const NeighbourPair &pair) {
            if (pair.pA != nullptr) {
                ControlPointPair &offset = coarseOffset(*pair.pA, pair.side);
                offset.ptImage.x *= 2;
                offset.ptImage.y *= 2;
            }
        });
    }
    if (Report(20)) {
        return STITCH_CANCELLED;
    }
    return 0;
}

void CRegistration::CloseGridLoops()
{
    CImageGrid &grid = m_pContext->m_grid;
    for (int i = 1; i < grid.m_nRows; ++i) {
        for (int j = 1; j < grid.m_nCols; ++j) {
            CStitchImage *s = grid.GetAt(j - 1, i - 1);
            CStitchImage *p = grid.GetAt(j, i - 1);
            CStitchImage *q = grid.GetAt(j - 1, i);
            if (s == nullptr || p == nullptr || q == nullptr) {
                continue;
            }
            ControlPointPair &sRight = coarseOffset(*s, PairSide::Right);
            ControlPointPair &pBelow = coarseOffset(*p, PairSide::Below);
            ControlPointPair &sBelow = coarseOffset(*s, PairSide::Below);
            ControlPointPair &qRight = coarseOffset(*q, PairSide::Right);
            // The far corner's offset from s along either path: right then
            // down, down then right.
            const POINT one{sRight.ptImage.x + pBelow.ptImage.x, sRight.ptImage.y + pBelow.ptImage.y};
            const POINT two{sBelow.ptImage.x + qRight.ptImage.x, sBelow.ptImage.y + qRight.ptImage.y};
            if (std::abs(one.x - two.x) <= 4 && std::abs(one.y - two.y) <= 4) {
                continue;
            }
            // The path with the lower score takes the other's corner: its
            // link with the lower score is set from its other link.
            auto correct = [](ControlPointPair &weak, const ControlPointPair &other, const POINT &corner) {
                weak.ptImage.x = corner.x - other.ptImage.x;
                weak.ptImage.y = corner.y - other.ptImage.y;
            };
            const double pathOne = s->m_right.dScore + p->m_below.dScore;
            const double pathTwo = s->m_below.dScore + q->m_right.dScore;
            if (pathOne > pathTwo) {
                if (q->m_right.dScore > s->m_below.dScore) {
                    correct(sBelow, qRight, one);
                } else {
                    correct(qRight, sBelow, one);
                }
            } else if (p->m_below.dScore > s->m_right.dScore) {
                correct(sRight, pBelow, two);
            } else {
                correct(pBelow, sRight, two);
            }
        }
    }
}

const ProposedOffset *CRegistration::Proposed(const CStitchImage &a, const CStitchImage &b, PairSide side) const
{
    return OffsetOf(m_proposed, a, b, side);
}

const ProposedOffset *CRegistration::Arranged(const CStitchImage &a, const CStitchImage &b, PairSide side) const
{
    return OffsetOf(m_pContext->m_arrangedAcross, a, b, side);
}

bool CRegistration::Report(int nPercent)
{
    return ReportProgress(static_cast<uint32_t>(nPercent), &m_bCancel);
}

std::vector<std::pair<int, int>> CRegistration::LevelWindows(int nFirst, int nFinest)
{
    std::vector<std::pair<int, int>> windows;
    if (nFirst < nFinest) {
        return windows;
    }
    int sum = 0;
    for (int k = 0, power = 1; k <= nFirst - nFinest; ++k, power *= 3) {
        sum += power;
    }
    const float step = 60.0f / static_cast<float>(sum);
    float x = 20.0f;
    int weight = 1;
    int from = 20;
    for (int level = nFirst; level >= nFinest; --level) {
        x = x + static_cast<float>(weight) * step;
        const int to = static_cast<int>(x);
        windows.emplace_back(from, to);
        weight *= 3;
        from = to;
    }
    return windows;
}

int CRegistration::Run()
{
    m_bCancel = 0;
    if (Report(0)) {
        return STITCH_CANCELLED;
    }
    const int finest = m_pContext->m_nFinestLevel;
    const int coarsest = m_pContext->m_nCoarsestLevel;
    if (coarsest < 0 || finest < 0 || finest > coarsest) {
        // The photos' pyramids were never built.
        return STITCH_E_BADINPUT;
    }
    int level = std::max(coarsest - std::max(m_nCoarseFiner, 0), finest);
    bool startFiner = false;
    int rc = CoarsePass(level, &startFiner);
    if (rc != 0) {
        return rc;
    }
    Notify(RegistrationStep::CoarsePass, level);
    if (startFiner) {
        level = std::max(level - 1, finest);
    }
    m_nFirstLevel = level;

    CPairRefiner refiner(m_pContext);
    refiner.MeasureFaintToo(m_proposed);
    CFocalEstimator estimator(m_pContext);
    CModelFitter fitter(m_pContext);
    const std::vector<std::pair<int, int>> windows = LevelWindows(level, finest);
    for (int l = level, k = 0; l >= finest; --l, ++k) {
        rc = refiner.RefineLevel(l, l == level, windows[size_t(k)].first, windows[size_t(k)].second);
        if (rc != 0) {
            return rc;
        }
        Notify(RegistrationStep::Refine, l);
        if (m_pContext->m_nModel == MODEL_ROTATION) {
            FocalEstimate estimate;
            rc = estimator.Estimate(l, &estimate);
            if (rc != 0) {
                return rc;
            }
            m_pContext->m_nModel = estimate.nModel;
            m_pContext->m_dFocal = estimate.dFocal;
            Notify(RegistrationStep::FocalEstimate, l);
        }
        rc = fitter.Fit(l, m_pContext->m_dFocal);
        if (rc != 0) {
            return rc;
        }
        Notify(RegistrationStep::Fit, l);
    }

    const int balanceLevel = std::min(finest + 1, coarsest);
    {
        CColorBalance balance(m_pContext);
        rc = balance.Run(balanceLevel, false);
    }
    if (rc != 0) {
        return rc;
    }
    Notify(RegistrationStep::ColourBalance, balanceLevel);

    if (Report(100)) {
        return STITCH_CANCELLED;
    }
    return 0;
}
