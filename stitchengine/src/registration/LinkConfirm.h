#pragma once
// The confirmation of every link a stitch joins photos along: after the
// registration, the overlap of each neighbour pair is compared through the
// registered point pairs, and a link whose overlap does not carry the same
// content in both photos is not trusted.
//
// The measure is the normalised correlation of the brightness gradients
// over the overlap: every pixel of the neighbour's overlap is carried into
// the photo by the registered geometry and sampled there bilinearly, and
// the central differences along its rows and columns in both photos are
// correlated (each about its mean). It does not care for gain or offset
// between the photos (exposure, vignetting, a brighter tile) nor for smooth
// shading that any offset would share, only for whether the same edges and
// texture lie in the same place. Pixels clipped by the exposure (a channel
// at 0 .. 3 or 252 .. 255) are left out in both photos: an over-exposed
// photo shows nothing there to compare (an overlap with nothing else is
// taken as registered). A true overlap scores near 1; photos
// joined along an offset no content supports score near 0.
//
// What follows from the scores:
//   - every link confirmed: the stitch goes on;
//   - a row or column whose photos do not form one chain keeps its longest
//     run of confirmed links; when that run holds no more than half of its
//     photos, runs are joined in their order over the runs between them
//     where the content puts one beside the other (never along a link
//     already refused). A chain of more than half of the photos, or of half
//     of them when the photos left out hold no run as long, is registered
//     again in its order and the rest taken out of the grid (they are named
//     as dropped);
//   - a grid link without content of its own to confirm it (sky, a white
//     wall) stands when the confirmed links round a 2 x 2 block with it put
//     the photos where it does;
//   - a grid one of whose outer rows or columns has no confirmed link to
//     the rest, all other links confirmed: that line is dropped (the grid
//     stays rectangular, at least 2 x 2) and the rest registered again;
//   - anything else (a ring, a grid, a row or column that falls apart): the
//     layout cannot be confirmed and the stitch is refused with
//     STITCH_E_NOLAYOUT.
//
// Runs on the caller's thread, after a registration that succeeded.

#include "base/KernelForm.h"
#include "model/StitchContext.h"
#include "registration/Registration.h"

#include <QString>

#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

// A link is confirmed when its overlap correlates at least this well. The
// true overlaps of the shared photo sets score 0.53 (a folded map's short
// overlap) to 0.97; parallax (a weir photographed from close by) keeps one
// at 0.58. Joins along offsets no content supports, made by stitching those
// sets in modes they do not have, stay at or under 0.42; unrelated photos
// and rows closed into rings under 0.15.
constexpr double kLinkConfirmThreshold = 0.5;
// A link is only confirmed when, besides, the gradient component across
// the seam correlates at least this well once each photo's is freed of its
// best plane over the overlap (the best of the levels compared): the
// content must pin where along the line the neighbour lies. The registered
// true overlaps of the shared photo sets keep 0.45 (a parallax-heavy weir,
// a row of straight building lines) and more, two runs of a row joined at
// the coarse offset the content gives (ntulib) 0.19; photos that do not
// overlap, joined across smooth sky with a horizon at the same height, stay
// at or under 0.05.
constexpr double kLinkAcrossThreshold = 0.15;

// Whether a link's overall and across-seam correlations confirm it. An
// across-seam component with no structure left in a photo where most of its
// overlap is clipped (NaN: an over-exposed photo) tells nothing, and the
// overall correlation decides alone; one smooth across an overlap that was
// there to see scores 0.
inline bool LinkScoresConfirm(double dScore, double dAcross)
{
    return dScore >= kLinkConfirmThreshold && !(dAcross < kLinkAcrossThreshold);
}

// Fewest overlap samples a link needs at a level; a smaller overlap cannot
// be confirmed there.
constexpr int kLinkConfirmMinSamples = 64;
// Levels a link is compared at, from the confirmation level towards the
// coarsest: the best of them counts. Coarser levels forgive the few pixels
// by which parallax or a lens moves near things; finer ones see texture
// that coarser ones blur away.
constexpr int kLinkConfirmLevels = 3;

// The finest level the links are compared at: the smallest photo's longer
// side is at most 256 pixels there, within the pyramid's range.
int LinkConfirmLevel(const CStitchContext &context);

// Where the registration puts B's pixels in A, in pixels of one level: the
// rotation models carry them through the pair's fitted transform as the
// composition sends them, the affine model through the least-squares map of
// the refined points.
class CLinkMap {
public:
    // The map of the registered pair A -> B on `side` at `nLevel`; false
    // (nothing maps) below the finest level.
    bool Set(const CStitchContext &context, const CStitchImage &a, const CStitchImage &b, PairSide side, int nLevel);
    // A's point (*pX, *pY) of B's (x, y); false where B's ray misses A's
    // image plane.
    bool operator()(double x, double y, double *pX, double *pY) const;

private:
    bool m_bRotation = false;
    // The rotation models: the cameras and the pair's transform.
    LevelCamera m_camA;
    LevelCamera m_camB;
    double m_dF = 0.0;
    CMatrix3 m_transform;
    // The affine model: x' = m[0] x + m[1] y + m[2], y' = m[3] x + m[4] y + m[5].
    double m_affine[6] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
};

// The correlation of the pair A -> B (B to the right of or below A) at
// `nLevel`, through the pair's fitted transform (rotation models) or its
// refined points (affine model) over its overlap. NaN when the overlap is
// too small to tell or a level image cannot be had.
// *pbBlank (optional): the overlap was there but (nearly) all of it clipped.
// *pAlong (optional): the correlation of the gradient component across the
// seam alone, each photo's freed of the plane that best fits it over the
// overlap (NaN as above).
double LinkConfirmScore(const CStitchContext &context, CStitchImage &a, CStitchImage &b, PairSide side, int nLevel,
                        bool *pbBlank = nullptr, double *pAlong = nullptr);
// The link's confirmation score: the best LinkConfirmScore over the
// kLinkConfirmLevels levels from LinkConfirmLevel on.
// *pbBlank (optional): no level had unclipped pixels enough to tell, though
// the overlap was there: such a link is taken as it was registered.
// *pAlong (optional): the best across-seam correlation of those levels.
double LinkConfirmation(const CStitchContext &context, CStitchImage &a, CStitchImage &b, PairSide side,
                        bool *pbBlank = nullptr, double *pAlong = nullptr);

// The correlation of B placed at (dx, dy) of A at `nLevel` (the coarsest,
// where the arrangement works), by the same measure; NaN as above.
// *pAlong (optional): its across-seam correlation for a pair on `side`.
double CoarseLinkCorrelation(int nLevel, CStitchImage &a, CStitchImage &b, int dx, int dy,
                             PairSide side = PairSide::Right, double *pAlong = nullptr);

// Whether the last photo of a long row joins its first as the closed row's
// stitch finds it: the pair aligned afresh at the coarsest level `nLevel`
// over the window the registration's coarse pass searches, and the offset
// found confirmed as the stitch confirms a link (CoarseLinkCorrelation and
// its across-seam correlation, LinkScoresConfirm), when it leaves an overlap
// a ring has (no less far across than a quarter of the largest photo's
// width, or than it runs down). Where that plain offset does not confirm it
// and the overlap is at least a quarter of the photo wide, the pair is
// compared as two views of a camera turned about its vertical axis, as the
// ring stitch fits them (the best of a few fields of view around the
// offset), and confirmed by the same rule.
bool RingClosesAtCoarsest(const CStitchContext &context, int nLevel, CStitchImage &last, CStitchImage &first);

// Whether B shows a part of A enlarged (a detail shot of A's view, not a
// neighbour): at the coarsest level `nLevel`, B shrunk by one of a few
// factors and laid inside A near where its plain offset (dx, dy) puts its
// centre correlates well, and clearly better than B at the plain offset.
constexpr double kEnlargedFactors[] = {1.15, 1.3, 1.5, 1.75, 2.0, 2.5};
// The shrunk B's centre is looked for up to its shorter side divided by
// this (two pixels at least) from where the plain offset puts it.
constexpr int kEnlargedReachDivisor = 10;
// Pixels of B the first, sparse pass correlates at each centre.
constexpr int64_t kEnlargedSearchSamples = 250;
// The least correlation of B shrunk, and how much better than B at the
// plain offset it must do. Real neighbours of the shared sets reach 0.51
// shrunk; detail shots of their photos 0.76 and more.
constexpr double kEnlargedConfirm = 0.65;
constexpr double kEnlargedMargin = 0.1;
// The correlations of B shrunk that ShowsPartEnlarged works out for one
// pair, by the samples taken, the factor and where B's centre lies in A:
// kept, they serve its next call on the pair at another offset.
using EnlargedScores = std::map<std::tuple<int64_t, double, int, int>, double>;
bool ShowsPartEnlarged(int nLevel, CStitchImage &a, CStitchImage &b, int dx, int dy, EnlargedScores *pKnown = nullptr);
// The first, sparse pass of ShowsPartEnlarged for one factor: the
// correlation of B shrunk at every centre it looks at (row by row of
// centres; NaN where B shrunk does not lie inside A), as the pass works them
// out (`bSampled`, in the form given) or each centre on its own from A's
// pixels. All give the same, bit for bit.
std::vector<double> EnlargedSparseScores(int nLevel, CStitchImage &a, CStitchImage &b, int dx, int dy, double dFactor,
                                         bool bSampled, kernels::Form form = kernels::Best());
// The correlation ShowsPartEnlarged measures, of B shrunk `dFactor` times
// with its centre at (px, py) of A at `nLevel`, the best of the centres up
// to nReach pixels from there each way; NaN when the shrunk B lies inside
// A (a pixel of slack) at none of them or a level image cannot be had.
double EnlargedPartCorrelation(int nLevel, CStitchImage &a, CStitchImage &b, double dFactor, double px, double py,
                               int nReach);

// The best correlation of B shrunk by one of kPartAnywhereFactors with its
// centre anywhere in A where the shrunk B lies inside it, over B's sparse
// samples at `nLevel` (ShowsPartEnlarged's first pass without an offset to
// start from); NaN where B shrunk lies inside A nowhere or a level image
// cannot be had. A quick sign of a detail shot, for a pair no link puts side
// by side: its features must still tell it.
constexpr double kPartAnywhereFactors[] = {1.15, 1.3, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0};
// The least of it that has the features asked. Detail shots of a row's
// photos (2 ... 4 times, centred and off-centre) reach 0.72 ... 0.83 in the
// photo they enlarge, a generated scene's corner enlarged three times 0.55;
// the photos of a library row that drops photos, in one another, 0.44 at
// most (neighbours of a detail shot's row 0.55, shots in a neighbour of the
// photo they enlarge 0.57: the features tell them).
constexpr double kPartAnywhereSign = 0.5;
double PartShrunkAnywhere(int nLevel, CStitchImage &a, CStitchImage &b);

// Names A -> B, with its score, as the link a refusal (STITCH_E_NOLAYOUT)
// failed at.
void NameFailedLink(CStitchContext *pContext, const CStitchImage &a, const CStitchImage &b, double dScore);
// Forgets the link a previous refusal named.
void ForgetFailedLink(CStitchContext *pContext);

// Whether `nChain` of a row's or column's n photos, joined, are the line:
// more than half of them, or half of them, at least three, when the photos
// left out hold no chain as long (a row of four with two pairs of strays
// beside it is a row; two rows of two are no row, nor is one link found
// among four photos).
inline bool LineHolds(int nChain, int n, int nLongestOther)
{
    return 2 * nChain > n || (2 * nChain == n && nChain > 2 && nLongestOther < nChain);
}

enum class LinkVerdict {
    Confirmed,  // every link holds
    Dropped,    // photos were taken out; register again
    Proposed,   // nothing moved; register again with the offsets proposed
    Unconfirmed // the layout cannot be confirmed: STITCH_E_NOLAYOUT
};

// What the rounds of one stitch's confirmation carry from one to the next:
// the links refused so far (by their photos' paths), along which no row or
// column is joined again, and how many rounds joined runs.
struct ConfirmRounds {
    std::vector<std::pair<QString, QString>> refused;
    int nJoinRounds = 0;
    // The offsets the features proposed for links left unconfirmed, each
    // link's once: every later round's registration takes them.
    std::vector<ProposedOffset> proposed;
};

// Scores every neighbour pair of the grid (a ring's closing pair too) into
// the records' m_right.dConfirm / m_below.dConfirm, and acts on them as
// described above. Before anything is dropped or refused (with pRounds),
// a link left unconfirmed whose photos' scale-invariant features agree on
// an offset of their own, one the registration did not take, has it
// proposed (Proposed): the photos are registered again with it and the
// link confirmed as any other; a link's offset is proposed once. So is the
// offset the arrangement found the link at (CStitchContext::m_arrangedLinks)
// where the registration put the photos elsewhere and the features prove
// the arrangement's place, and the offset of the coarse pass's own search
// where the features prove it and the refinement lost it: that pair's
// points are measured again with the faint bounds of the patch search too
// (PairMeasure::FaintToo). A link whose overlap shows no corners to witness
// it, left unconfirmed by all of these or confirmed by the correlation
// alone, has the place proposed where the fine texture both photos share
// proves it (CFineTexture), among the coarse search's best-scoring places:
// its ranking by strong matches can prefer a wide overlap that matches
// nothing in particular to a thin true one. Two photos of a row or column
// so confirmed, whose texture proves no other place, are turned around
// where it proves them the other way (the records swap places). On
// Unconfirmed the context names the weakest failing link (m_unconfirmed)
// and the records stay where they are; on Dropped the kept photos lead the
// records in their order and the grid is their row, column or smaller grid.
LinkVerdict ConfirmLinks(CStitchContext *pContext, ConfirmRounds *pRounds = nullptr);
