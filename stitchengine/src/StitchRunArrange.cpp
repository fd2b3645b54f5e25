// The stitch driver's arrangement and layout detection: both order the
// photos by direct matching at the coarsest level, break a row or column
// whose photos all link up in a cycle where that matching scores lowest, and
// search wider where an order holds a link the photos do not bear out.

#include "StitchRun.h"

#include "arrangement/ArrangeWithout.h"
#include "arrangement/Arrangement.h"
#include "arrangement/LayoutDetection.h"
#include "image/EngineGlobals.h"
#include "model/StitchContext.h"
#include "registration/FeatureMatch.h"
#include "registration/FeatureWitness.h"
#include "registration/LinkConfirm.h"
#include "registration/LinkScore.h"
#include "registration/PairAligner.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <tuple>

#define STITCH_UNIT "StitchRun"

namespace {

// A pair test the runs of one arrangement or detection ask of the same links
// again and again: each answer is kept, by the photos and the offset.
template <typename Answer, typename Test>
std::function<Answer(CStitchImage &, CStitchImage &, int, int)> KeptByLink(Test test)
{
    using Key = std::tuple<QString, QString, int, int>;
    const auto known = std::make_shared<std::map<Key, Answer>>();
    return [known, test](CStitchImage &a, CStitchImage &b, int dx, int dy) {
        const Key key(a.m_photo.strPath, b.m_photo.strPath, dx, dy);
        const auto found = known->find(key);
        if (found != known->end()) {
            return found->second;
        }
        const Answer answer = test(a, b, dx, dy);
        known->emplace(key, answer);
        return answer;
    };
}

// The link scorer of an arrangement at the coarsest level. One aligner
// serves every pair it scores.
CArrangement::LinkScorer CoarseScorer(int nLevel)
{
    const auto aligner = std::make_shared<std::unique_ptr<CPairAligner>>();
    return KeptByLink<double>([nLevel, aligner](CStitchImage &a, CStitchImage &b, int dx, int dy) {
        if (!*aligner) {
            *aligner = std::make_unique<CPairAligner>(nullptr, nullptr);
        }
        return CoarseLinkScore(nLevel, a, b, dx, dy, aligner->get());
    });
}

// A link is confirmed as the stitch confirms one: the photos' features
// prove or refute it, and where they are silent its content must correlate
// and also pin where along the seam the neighbour lies, across the seam the
// offset runs over (sideways for a link that runs more across than down).
CArrangement::LinkConfirmer CoarseConfirmer(const CStitchContext *ctx, int nLevel)
{
    return [ctx, nLevel](CStitchImage &a, CStitchImage &b, int dx, int dy) {
        const WitnessVerdict witness = WitnessLink(*ctx, a, b, nLevel, dx, dy);
        if (witness != WitnessVerdict::Silent) {
            return witness == WitnessVerdict::Proven;
        }
        const PairSide side = std::abs(dx) >= std::abs(dy) ? PairSide::Right : PairSide::Below;
        double dAcross = std::numeric_limits<double>::quiet_NaN();
        const double dScore = CoarseLinkCorrelation(nLevel, a, b, dx, dy, side, &dAcross);
        return LinkScoresConfirm(dScore, dAcross);
    };
}

// The set-aside rule's second look at a link its confirmer does not bear
// out: the photos' features, judged by the map of one into the other that
// most of them agree on, tie the two to one scene. Where those of the
// witness level do not, the features of one level finer are asked, as the
// stitch's confirmation asks them of a link its witness level leaves
// untold: strong sensor noise leaves the witness level's small patches too
// few distinct matches (field1 and field2 under noise: 9 of 14 agree there,
// 23 of 32 one level finer). At each level the map may also be the turn of
// the camera about its lens centre, where no affine map has enough of them
// agree: a wide lens bends a neighbour's overlap further from one than the
// features' tolerance, its ends most (field1 and field2 under noise, seed
// 12: 9 of 14 agree with the affine map, 13 with a turn). Only where the
// witness level already shows as many agreeing as a tie asks, short of
// their share: a pair of photos that are no neighbours (the other line's
// tries of --auto) shows too few.
CArrangement::LinkConfirmer SameSceneTest(const CStitchContext *ctx, int nLevel)
{
    return [ctx, nLevel](CStitchImage &a, CStitchImage &b, int dx, int dy) {
        WitnessTally tally;
        WitnessLinkFitted(*ctx, a, b, nLevel, dx, dy, &tally);
        if (WitnessTiesScene(tally)) {
            return true;
        }
        if (tally.nAgreeing < kWitnessProveCount) {
            return false;
        }
        const int nWitness = WitnessLevel(*ctx);
        WitnessLinkTurned(*ctx, a, b, nLevel, dx, dy, nWitness, &tally);
        if (WitnessTiesScene(tally)) {
            return true;
        }
        const int nFiner = nWitness - 1;
        if (nFiner < ctx->m_nFinestLevel) {
            return false;
        }
        WitnessLinkLookedAt(*ctx, a, b, nLevel, dx, dy, nFiner, true, &tally);
        if (WitnessTiesScene(tally)) {
            return true;
        }
        WitnessLinkTurned(*ctx, a, b, nLevel, dx, dy, nFiner, &tally);
        return WitnessTiesScene(tally);
    };
}

// Whether the photos' features refute a link the arrangement found: B's
// features in the overlap are there to see and too few are found where the
// link puts them.
CArrangement::LinkConfirmer FeatureRefuter(const CStitchContext *ctx, int nLevel)
{
    return [ctx, nLevel](CStitchImage &a, CStitchImage &b, int dx, int dy) {
        return WitnessLink(*ctx, a, b, nLevel, dx, dy) == WitnessVerdict::Refuted;
    };
}

// How far (pixels of the coarsest level, each way) the offset the photos'
// scale-invariant features agree on may lie from a link's for them to
// prove it: the link's offset is whole pixels of that level, theirs a mean.
constexpr int kFeatureProofReach = 1;

// Whether a proof of a link looks one level finer where the witness level
// is silent.
enum class FinerLook { No, Also };

// Whether the photos' features prove a link, not merely bear it out: the
// confirmer's witness proves it, or, where the witness is silent, (with
// FinerLook::Also) its look one level finer does, as the stitch's
// confirmation asks it, or enough of the scale-invariant features of the
// two photos agree on a plain offset (a scale near 1) within
// kFeatureProofReach of it. The witness's corners of a small overlap at
// quarter size are too few to tell, where the whole photos' features still
// agree; two photos an exposure step left half clipped may show a few
// features short of a proof at the witness level.
CArrangement::LinkConfirmer FeatureProof(CStitchContext *ctx, int nLevel, FinerLook finer = FinerLook::No)
{
    return KeptByLink<bool>([ctx, nLevel, finer](CStitchImage &a, CStitchImage &b, int dx, int dy) {
        const WitnessVerdict witness = WitnessLink(*ctx, a, b, nLevel, dx, dy);
        if (witness != WitnessVerdict::Silent) {
            return witness == WitnessVerdict::Proven;
        }
        const int nFiner = WitnessLevel(*ctx) - 1;
        if (finer == FinerLook::Also && nFiner >= ctx->m_nFinestLevel) {
            const WitnessVerdict finerVerdict = WitnessLinkLookedAt(*ctx, a, b, nLevel, dx, dy, nFiner, false);
            if (finerVerdict != WitnessVerdict::Silent) {
                return finerVerdict == WitnessVerdict::Proven;
            }
        }
        const FeatureLink link = MatchPhotoFeatures(*ctx, a, b);
        return link.bOffset && std::abs(link.dx - dx) <= kFeatureProofReach &&
               std::abs(link.dy - dy) <= kFeatureProofReach;
    });
}

// The test of a photo showing a part of another enlarged, at the coarsest
// level. The correlations worked out for a pair are kept by its photos.
CArrangement::LinkConfirmer EnlargedTester(int nLevel)
{
    using Pair = std::pair<QString, QString>;
    const auto scores = std::make_shared<std::map<Pair, EnlargedScores>>();
    return KeptByLink<bool>([nLevel, scores](CStitchImage &a, CStitchImage &b, int dx, int dy) {
        EnlargedScores &kept = (*scores)[Pair(a.m_photo.strPath, b.m_photo.strPath)];
        return ShowsPartEnlarged(nLevel, a, b, dx, dy, &kept);
    });
}

// A refused order names the link it broke at, with its correlation.
void NameFailedArrangementLink(CStitchContext *ctx, int nLevel, const FailedArrangementLink &failed)
{
    NameFailedLink(ctx, *failed.pA, *failed.pB,
                   CoarseLinkCorrelation(nLevel, *failed.pA, *failed.pB, failed.dx, failed.dy));
}

// The first shape of a tile grid whose cells no longer match the count:
// the fewest columns (from 2) within the limits that divide the count, else
// 2 columns and count / 2 rows. Either has no more cells than the count of
// photos held, so it always fits; false were it refused.
bool SetInitialGridShape(CImageGrid &grid, int nCount, int nMaxCols, int nMaxRows)
{
    int nCols = 2;
    const int nBound = std::min(nMaxCols, nCount / 2);
    for (int i = 2; i <= nBound; ++i) {
        if (nCount % i == 0 && nCount / i <= nMaxRows) {
            nCols = i;
            break;
        }
    }
    const bool bShaped = grid.SetShape(nCols, nCount / nCols);
    STITCH_ASSERT(bShaped);
    return bShaped;
}

// One plain arrangement of the grid as it is. A refused order names the
// link it breaks at; a refused row, column or ring also gives the photos it
// can do without (`pUnlinked`, in their order; CArrangement::SpareCells).
int RunPlainArrangement(CStitchContext *ctx, int nMaxCols, int nMaxRows,
                        const std::shared_ptr<CArrangement::StripMatches> &matches, QStringList *pUnlinked,
                        int *pnLargestSpare = nullptr)
{
    CArrangement arrangement(ctx, 0);
    arrangement.SetStripMatches(matches);
    const int nLevel = ctx->m_nCoarsestLevel;
    arrangement.SetLinkScorer(CoarseScorer(nLevel));
    arrangement.SetLinkConfirmer(CoarseConfirmer(ctx, nLevel));
    arrangement.SetEnlargedTester(EnlargedTester(nLevel));
    arrangement.SetSameSceneTest(SameSceneTest(ctx, nLevel));
    arrangement.SetLinkRefuter(FeatureRefuter(ctx, nLevel));
    arrangement.SetProvenTest(FeatureProof(ctx, nLevel));
    arrangement.SetReroutedProof(FeatureProof(ctx, nLevel, FinerLook::Also));
    int rc = arrangement.Run(nMaxCols, nMaxRows, ArrangeMode::Plain);
    const int nLayout = ctx->m_grid.m_nLayout;
    // A grid shape with fewer cells than photos (no shape the limits allow
    // divides the count) would leave the last photos out of the panorama
    // unasked: the grid is refused, naming the photo hardest to join.
    if (rc == STITCH_OK && nLayout == STITCH_TILE &&
        int64_t(ctx->m_grid.m_nCols) * ctx->m_grid.m_nRows < ctx->m_grid.m_nCount) {
        rc = STITCH_E_NOLAYOUT;
    }
    FailedArrangementLink failed;
    if (rc == STITCH_E_NOLAYOUT && arrangement.FailedLink(&failed)) {
        NameFailedArrangementLink(ctx, nLevel, failed);
    }
    if (rc == STITCH_E_NOLAYOUT && pUnlinked != nullptr && nLayout != STITCH_TILE) {
        int nLargestSpare = 0;
        for (const int k : arrangement.SpareCells(&nLargestSpare)) {
            pUnlinked->append(ctx->m_grid.m_pRecords[k].m_photo.strPath);
        }
        if (pnLargestSpare != nullptr) {
            *pnLargestSpare = nLargestSpare;
        }
    }
    return rc;
}

// A row, column or ring refused with photos it can do without: the others (at
// least two, a line by LineHolds beside the largest run or group of those
// set aside, `nLargestSpare`) are arranged alone, and when every one
// of their links is acceptable they lead in their order and the photos set
// aside follow, for the stitch to drop and name. Otherwise the refusal
// stands with the records as they were.
int ArrangeWithout(CStitchContext *ctx, const QStringList &unlinked, int nLargestSpare, int nMaxCols, int nMaxRows,
                   const std::shared_ptr<CArrangement::StripMatches> &matches)
{
    const int n = ctx->m_grid.m_nCount;
    const QString strFailedA = ctx->m_unconfirmed.strPathA;
    const QString strFailedB = ctx->m_unconfirmed.strPathB;
    const double dFailedScore = ctx->m_unconfirmed.dScore;
    bool bArranged = false;
    const int rc = ArrangeWithoutPhotos(
        ctx, unlinked, nLargestSpare, LineHolds, HeldAgain::AsArranged,
        [&] { return RunPlainArrangement(ctx, nMaxCols, nMaxRows, matches, nullptr); }, &bArranged);
    if (bArranged && rc == STITCH_OK) {
        ForgetFailedLink(ctx);
        ctx->m_nArrangedCount = n;
        ctx->m_nArrangedKept = n - int(unlinked.size());
        return STITCH_OK;
    }
    // The first refusal's link stays the one named.
    ctx->m_unconfirmed.strPathA = strFailedA;
    ctx->m_unconfirmed.strPathB = strFailedB;
    ctx->m_unconfirmed.dScore = dFailedScore;
    return bArranged ? rc : STITCH_E_NOLAYOUT;
}

// The photos `ends` (paths; the ends of links that failed) each compared
// by their features with every photo of `among` (paths): the detail shots
// found (each once). A photo whose features look enlarged against one of
// them where the correlation does not bear it out (a shot of a part that
// photo only overlaps) is compared with every photo too.
// The records of the photos `paths` (those the grid holds, each once), in
// that order.
std::vector<CStitchImage *> RecordsOf(CImageGrid &grid, const QStringList &paths)
{
    std::vector<CStitchImage *> records;
    for (const QString &strPath : paths) {
        for (int i = 0; grid.m_pRecords != nullptr && i < grid.m_nCapacity; ++i) {
            CStitchImage *pRecord = &grid.m_pRecords[i];
            if (pRecord->m_photo.strPath == strPath) {
                if (std::find(records.begin(), records.end(), pRecord) == records.end()) {
                    records.push_back(pRecord);
                }
                break;
            }
        }
    }
    return records;
}

QStringList DetailShotsBeside(CStitchContext *ctx, const std::vector<QString> &ends, const QStringList &among)
{
    const std::vector<CStitchImage *> records = RecordsOf(ctx->m_grid, among);
    std::vector<CStitchImage *> asking;
    for (CStitchImage *pRecord : records) {
        if (std::find(ends.begin(), ends.end(), pRecord->m_photo.strPath) != ends.end()) {
            asking.push_back(pRecord);
        }
    }
    QStringList shots;
    std::vector<std::pair<const CStitchImage *, const CStitchImage *>> asked;
    for (size_t e = 0; e < asking.size(); ++e) {
        CStitchImage &a = *asking[e];
        for (CStitchImage *pOther : records) {
            CStitchImage &b = *pOther;
            const CStitchImage *pA = &a;
            const CStitchImage *pB = &b;
            const std::pair<const CStitchImage *, const CStitchImage *> key(std::min(pA, pB), std::max(pA, pB));
            if (pA == pB || shots.contains(a.m_photo.strPath) || shots.contains(b.m_photo.strPath) ||
                std::find(asked.begin(), asked.end(), key) != asked.end()) {
                continue;
            }
            asked.push_back(key);
            CStitchImage *pLooks = nullptr;
            const int nEnlarged = EnlargedByFeatures(*ctx, a, b, &pLooks);
            if (nEnlarged != 0) {
                shots.append((nEnlarged > 0 ? b : a).m_photo.strPath);
            } else if (pLooks != nullptr && std::find(asking.begin(), asking.end(), pLooks) == asking.end()) {
                asking.push_back(pLooks);
            }
        }
    }
    if (!shots.isEmpty()) {
        return shots;
    }
    // None found: a part enlarged many times may show too few features
    // there. Each photo asked is looked at again with the other's features
    // one level finer, both ways round.
    for (CStitchImage *pAsked : asking) {
        for (CStitchImage *pOther : records) {
            if (pOther == pAsked || shots.contains(pOther->m_photo.strPath) ||
                shots.contains(pAsked->m_photo.strPath)) {
                continue;
            }
            if (EnlargedByFinerFeatures(*ctx, *pAsked, *pOther)) {
                shots.append(pOther->m_photo.strPath);
            } else if (EnlargedByFinerFeatures(*ctx, *pOther, *pAsked)) {
                shots.append(pAsked->m_photo.strPath);
            }
        }
    }
    return shots;
}

// The layout detection over the photos held; a refusal names the link it
// broke at.
int DetectNamingFailedLink(CStitchContext *ctx)
{
    const int n = ctx->m_grid.m_nCount;
    const int nLevel = ctx->m_nCoarsestLevel;
    FailedArrangementLink failed;
    // A row or column that falls apart keeps the photos the stitch's own
    // rule keeps, as the plain arrangement does.
    const auto ringCloser = [ctx, nLevel](CStitchImage &last, CStitchImage &first, int, int) {
        return RingClosesAtCoarsest(*ctx, nLevel, last, first);
    };
    const int nResult =
        ::DetectLayout(ctx, n, n, CoarseScorer(nLevel), CoarseConfirmer(ctx, nLevel), &failed, LineHolds, ringCloser,
                       EnlargedTester(nLevel), SameSceneTest(ctx, nLevel), FeatureRefuter(ctx, nLevel),
                       FeatureProof(ctx, nLevel), FeatureProof(ctx, nLevel, FinerLook::Also));
    if (nResult == STITCH_E_NOLAYOUT && failed.pA != nullptr) {
        NameFailedArrangementLink(ctx, nLevel, failed);
    }
    return nResult;
}

} // namespace

int CStitchRun::Arrange(bool bAutoGrid, int nCols, int nRows, int nMaxCols, int nMaxRows)
{
    CStitchContext *ctx = m_pContext;
    CImageGrid &grid = ctx->m_grid;
    const int nCount = grid.m_nCount;
    if (grid.m_nLayout == STITCH_TILE && int64_t(grid.m_nCols) * grid.m_nRows != nCount &&
        !SetInitialGridShape(grid, nCount, nMaxCols, nMaxRows)) {
        return STITCH_E_GEOMETRY;
    }
    ctx->m_bAutoGrid = bAutoGrid ? 1 : 0;
    if (!bAutoGrid) {
        if (nCols < 1 || nRows < 1 || int64_t(nCols) * nRows != nCount || !grid.SetShape(nCols, nRows)) {
            return STITCH_E_GEOMETRY;
        }
    }
    ForgetFailedLink(ctx);
    ctx->m_nArrangedCount = 0;
    ctx->m_nArrangedKept = 0;
    ctx->m_bOrderBlindToExposure = 0;
    ctx->m_arrangedAcross.clear();
    ctx->m_arrangedLinks.clear();
    QStringList unlinked;
    int nLargestSpare = 0;
    // The arrangement without some photos matches the same pairs again.
    const auto matches = std::make_shared<CArrangement::StripMatches>();
    int rc = RunPlainArrangement(ctx, nMaxCols, nMaxRows, matches, &unlinked, &nLargestSpare);
    if (rc == STITCH_E_NOLAYOUT && !unlinked.isEmpty()) {
        rc = ArrangeWithout(ctx, unlinked, nLargestSpare, nMaxCols, nMaxRows, matches);
    }
    if (rc != STITCH_OK) {
        ReportDone();
    }
    return rc;
}

int CStitchRun::DetectLayout()
{
    ForgetFailedLink(m_pContext);
    m_pContext->m_bOrderBlindToExposure = 0;
    m_pContext->m_arrangedAcross.clear();
    m_pContext->m_arrangedLinks.clear();
    int nResult = DetectNamingFailedLink(m_pContext);
    if (nResult == STITCH_E_NOLAYOUT) {
        nResult = DetectWithoutDetailShots();
    }
    if (nResult != STITCH_OK) {
        ReportDone();
    }
    return nResult;
}

int CStitchRun::DetectWithoutDetailShots()
{
    CStitchContext *ctx = m_pContext;
    const UnconfirmedLink refused = ctx->m_unconfirmed;
    const QStringList shots = DetailShotsBeside(ctx, {refused.strPathA, refused.strPathB}, ctx->m_grid.HeldPaths());
    const int nResult = DetectWithoutShots(shots);
    if (nResult != STITCH_OK) {
        ctx->m_unconfirmed = refused;
    }
    return nResult;
}

int CStitchRun::DetectWithoutShots(const QStringList &shots)
{
    CStitchContext *ctx = m_pContext;
    CImageGrid &grid = ctx->m_grid;
    const QStringList held = grid.HeldPaths();
    const int n = int(held.size());
    const int nKept = n - int(shots.size());
    if (shots.isEmpty() || nKept < 2) {
        return STITCH_E_NOLAYOUT;
    }
    QStringList order;
    for (const QString &path : held) {
        if (!shots.contains(path)) {
            order.append(path);
        }
    }
    if (ctx->ReorderByPaths(order + shots, n, 1) != STITCH_OK || !grid.SetCount(nKept)) {
        return STITCH_E_NOLAYOUT;
    }
    ForgetFailedLink(ctx);
    const int nResult = DetectNamingFailedLink(ctx);
    if (nResult == STITCH_OK) {
        return STITCH_OK;
    }
    // Every photo as it was held.
    const bool bBack = ctx->ReorderByPaths(held, n, 1) == STITCH_OK && grid.SetCount(n);
    STITCH_ASSERT(bBack);
    return nResult == STITCH_E_NOLAYOUT || !bBack ? STITCH_E_NOLAYOUT : nResult;
}

int CStitchRun::ArrangeWithoutShots(const QStringList &shots)
{
    CStitchContext *ctx = m_pContext;
    // The photos the arrangement set aside before stay aside.
    const QStringList held = ctx->m_grid.HeldPaths();
    const int n = int(held.size());
    const int nStarted = ctx->m_nArrangedKept > 0 && ctx->m_nArrangedCount == n ? ctx->m_nArrangedKept : n;
    QStringList aside = shots;
    for (const QString &path : held.mid(nStarted)) {
        if (!aside.contains(path)) {
            aside.append(path);
        }
    }
    if (n - int(aside.size()) < 2) {
        return STITCH_E_NOLAYOUT;
    }
    return ArrangeWithout(ctx, aside, int(aside.size()), n, n, std::make_shared<CArrangement::StripMatches>());
}

int CStitchRun::StitchWithoutDetailShots(int nCols, int nRows, ComposeTimings *pTimings)
{
    CStitchContext *ctx = m_pContext;
    CImageGrid &grid = ctx->m_grid;
    const UnconfirmedLink refused = ctx->m_unconfirmed;
    if (grid.m_nLayout == STITCH_TILE || refused.strPathA.isEmpty()) {
        return STITCH_E_NOLAYOUT;
    }
    // The photos the stitch started from lead the ones an arrangement set
    // aside before.
    const QStringList held = grid.HeldPaths();
    const int n = int(held.size());
    const int nArrangedCount = ctx->m_nArrangedCount;
    const int nArrangedKept = ctx->m_nArrangedKept;
    const int nStarted = nArrangedKept > 0 && nArrangedCount == n ? nArrangedKept : n;
    const QStringList shots = DetailShotsBeside(ctx, {refused.strPathA, refused.strPathB}, held.mid(0, nStarted));
    if (shots.isEmpty() || nStarted - int(shots.size()) < 2) {
        return STITCH_E_NOLAYOUT;
    }
    // The others arranged again alone: the shot may have moved the photos
    // it stood beside out of their order.
    int nResult = STITCH_E_NOLAYOUT;
    if (ArrangeWithoutShots(shots) == STITCH_OK && Start(nCols, nRows)) {
        nResult = Stitch(pTimings);
    } else {
        // The arrangement's progress ends as a refused stitch's does.
        ReportDone();
    }
    if (nResult == STITCH_E_NOLAYOUT) {
        // The first refusal stands, over every photo as it was held.
        const bool bBack = ctx->ReorderByPaths(held, nCols, nRows) == STITCH_OK;
        STITCH_ASSERT(bBack);
        ctx->m_nArrangedCount = nArrangedCount;
        ctx->m_nArrangedKept = nArrangedKept;
        ctx->m_unconfirmed = refused;
    }
    return nResult;
}

QStringList CStitchRun::DetailShotsAtRefusedLinks()
{
    CStitchContext *ctx = m_pContext;
    CImageGrid &grid = ctx->m_grid;
    const int nLevel = ctx->m_nCoarsestLevel;
    QStringList ends;
    for (const auto &link : m_refused) {
        ends.append(link.first);
        ends.append(link.second);
    }
    const std::vector<CStitchImage *> parts = RecordsOf(grid, ends);
    // The photo a shot enlarges is kept, or itself at a refused link.
    const std::vector<CStitchImage *> wholes = RecordsOf(grid, KeptPaths() + ends);
    QStringList shots;
    for (CStitchImage *pPart : parts) {
        for (CStitchImage *pWhole : wholes) {
            const QString &strPart = pPart->m_photo.strPath;
            const QString &strWhole = pWhole->m_photo.strPath;
            if (pPart == pWhole || shots.contains(strPart) || shots.contains(strWhole)) {
                continue;
            }
            // Only a part that shows in the other photo at all has the
            // features asked.
            if (!(PartShrunkAnywhere(nLevel, *pWhole, *pPart) >= kPartAnywhereSign)) {
                continue;
            }
            const int nEnlarged = EnlargedByFeatures(*ctx, *pWhole, *pPart);
            if (nEnlarged != 0) {
                shots.append(nEnlarged > 0 ? strPart : strWhole);
            } else if (EnlargedByFinerFeatures(*ctx, *pWhole, *pPart)) {
                shots.append(strPart);
            }
        }
    }
    return shots;
}

bool CStitchRun::StartOver(const QStringList &order, int nCols, int nRows)
{
    return m_pContext->ReorderByPaths(order, int(order.size()), 1) == STITCH_OK && Start(nCols, nRows);
}

int CStitchRun::OrderWithoutShots(const QStringList &shots)
{
    switch (m_orderAgain) {
    case OrderAgain::Arrange:
        return ArrangeWithoutShots(shots);
    case OrderAgain::Detect:
        return DetectWithoutShots(shots);
    case OrderAgain::Never:
        break;
    }
    return STITCH_E_NOLAYOUT;
}

int CStitchRun::RegisterWithoutDetailShots()
{
    CStitchContext *ctx = m_pContext;
    CImageGrid &grid = ctx->m_grid;
    if (grid.m_nLayout != STITCH_HORIZONTAL && grid.m_nLayout != STITCH_VERTICAL) {
        return STITCH_OK;
    }
    const QStringList shots = DetailShotsAtRefusedLinks();
    if (shots.isEmpty()) {
        return STITCH_OK;
    }
    int nKept = 0;
    for (const QString &path : KeptPaths()) {
        nKept += shots.contains(path) ? 0 : 1;
    }
    // Where the first registration started from.
    const QStringList startOrder = m_startOrder;
    const int nStartCols = m_nStartCols;
    const int nStartRows = m_nStartRows;
    const int nArrangedCount = ctx->m_nArrangedCount;
    const int nArrangedKept = ctx->m_nArrangedKept;
    const uint8_t bBlind = ctx->m_bOrderBlindToExposure;
    PutBack();
    const int nOrdered = OrderWithoutShots(shots);
    // A cancel (or a failure of its own) ends the stitch.
    if (nOrdered != STITCH_OK && nOrdered != STITCH_E_NOLAYOUT) {
        return nOrdered;
    }
    if (nOrdered == STITCH_OK) {
        // The detection gives the shape; the arrangement keeps the one the
        // stitch was given.
        const bool bDetected = m_orderAgain == OrderAgain::Detect;
        if (Start(bDetected ? grid.m_nCols : nStartCols, bDetected ? grid.m_nRows : nStartRows)) {
            const int nResult = RegisterConfirmed();
            if (nResult == STITCH_OK && int(KeptPaths().size()) >= nKept) {
                return STITCH_OK;
            }
            if (nResult != STITCH_OK && nResult != STITCH_E_NOLAYOUT) {
                return nResult;
            }
            PutBack();
        }
    }
    ctx->m_nArrangedCount = nArrangedCount;
    ctx->m_nArrangedKept = nArrangedKept;
    ctx->m_bOrderBlindToExposure = bBlind;
    if (!StartOver(startOrder, nStartCols, nStartRows)) {
        return STITCH_E_NOLAYOUT;
    }
    return RegisterConfirmed();
}
