#pragma once
// The second witness of every link: the photos' own local features, matched
// one by one. Corners of the neighbour (B) inside the overlap are each
// looked for in a small window of the photo (A) around where the link puts
// them, by the normalised correlation of a small grey patch (blind to gain
// and offset: fog, exposure steps); a match counts when it is distinct (the
// best place in the window clearly better than any other place a few pixels
// from it: an edge or a smooth ramp matches all along itself, a repeated
// pattern whose period is wider than the window does not). The link is
//   - Proven where enough distinct features agree with its mapping (within
//     a few pixels at the witness level);
//   - Refuted where the neighbour shows enough features in the overlap and
//     the photo shows too few of them anywhere near where the link puts
//     them, whatever the overlap's correlation says (features matched
//     distinctly a few pixels off, as parallax moves near things, refute
//     nothing: the correlation decides; corners as fine as the pixels,
//     which two photos sampled half a pixel apart show as other patches,
//     refute only where the photo resampled half a pixel off does not show
//     them either);
//   - Silent where the overlap shows too few features to tell (sky, a white
//     wall, fog over nothing): the correlation and across-seam test decides
//     alone, as it does without the witness.
//
// The photos are looked at once per hand-over, at the level where the
// smallest photo's longer side is at most 256 pixels (LinkConfirmLevel),
// and kept in the context (CStitchContext::m_witness). Runs on the caller's
// thread.

#include "model/StitchContext.h"

enum class WitnessVerdict { Silent, Proven, Refuted };

// What a link's witness counted.
struct WitnessTally {
    // Corners of B in the overlap with structure above the photos' noise,
    // whose window in A the exposure left unclipped: the features tested.
    int nFeatures = 0;
    // Of those, the ones matched distinctly in their window.
    int nDistinct = 0;
    // Of those, the ones that lie where the link puts them.
    int nAgreeing = 0;
    // The level looked at (-1: none could be had).
    int nLevel = -1;
};

// Fewest agreeing features that prove a link, and the share of the distinct
// matches they must make.
constexpr int kWitnessProveCount = 8;
constexpr double kWitnessProveShare = 0.5;
// ... and the share of the features tested: a repeated pattern lined up a
// period off matches distinctly where it repeats, and nowhere else.
constexpr double kWitnessProveTested = 0.3;
// Fewest features tested that may refute a link, and the share of them
// below which the distinct matches (anywhere in their windows) refute it.
constexpr int kWitnessRefuteCount = 10;
constexpr double kWitnessRefuteShare = 0.15;

// How far the fitted map's linear part may lie from the identity, in
// each of its four terms.
constexpr double kWitnessFitBend = 0.25;

// Whether a fitted tally (WitnessLinkFitted) ties the two photos to one
// scene: at least kWitnessProveCount distinct matches agree with the map,
// making kWitnessFitShare of the distinct matches, and the distinct ones
// are no share of the features tested that refutes a link. Unlike a proof
// it asks no share of the features tested to agree: haze or noise leaves
// most features of a true pair without a distinct match.
constexpr double kWitnessFitShare = 2.0 / 3.0;
bool WitnessTiesScene(const WitnessTally &tally);

// The verdict of a tally.
WitnessVerdict WitnessJudge(const WitnessTally &tally);

// The level the witness looks at.
int WitnessLevel(const CStitchContext &context);

// B placed with its origin at (dx, dy) of A, in pixels of `nLevel` (any
// level: an offset from a coarser level is taken as known to within one of
// its pixels).
WitnessVerdict WitnessLink(const CStitchContext &context, CStitchImage &a, CStitchImage &b, int nLevel, int dx, int dy,
                           WitnessTally *pTally = nullptr);

// B at (dx, dy) of A as above (an offset from a coarser level), where the
// features whose window lies inside A are silent, with B's corners whose
// window runs past A's edge (or over pixels of A the exposure clipped)
// tested too: each where the shift the others agree on puts it, where its
// window there (the tolerance and the places its distinctness is judged
// against) lies inside A. The offset's slack widens each window, and a
// narrow overlap leaves most of its features too near A's edge to test.
// Those near the edge only prove, never refute.
WitnessVerdict WitnessLinkToEdge(const CStitchContext &context, CStitchImage &a, CStitchImage &b, int nLevel, int dx,
                                 int dy, WitnessTally *pTally = nullptr);

// B at (dx, dy) of A as above, judged by the map of B into A that most of
// its features' distinct matches agree on instead of by the offset alone:
// an affine map that bends B no further from a shift than kWitnessFitBend
// (scale and shear). A wide lens turning between two photos bends their
// overlap so far from a shift that its features, where they belong, lie
// several pixels off the offset's place at its ends.
WitnessVerdict WitnessLinkFitted(const CStitchContext &context, CStitchImage &a, CStitchImage &b, int nLevel, int dx,
                                 int dy, WitnessTally *pTally = nullptr);

// B at (dx, dy) of A as above (by the offset alone, or with bFitted by the
// fitted map), its features looked at `nWitness` (at least the finest
// level) instead of the witness level: a finer look where the witness level
// leaves too few features matched to tell (noise blurs the small patches
// of the witness level's photo into one another).
WitnessVerdict WitnessLinkLookedAt(const CStitchContext &context, CStitchImage &a, CStitchImage &b, int nLevel, int dx,
                                   int dy, int nWitness, bool bFitted, WitnessTally *pTally = nullptr);

// B at (dx, dy) of A as above, its features looked at `nWitness` (at least
// the finest level), judged by the turn of a camera about its lens centre
// (the lens's axis through each photo's middle) that most of their distinct
// matches agree on, instead of by an affine map: a lens wide enough bends
// the overlap of two photos of a row further from any affine map than the
// features' tolerance, its ends most.
WitnessVerdict WitnessLinkTurned(const CStitchContext &context, CStitchImage &a, CStitchImage &b, int nLevel, int dx,
                                 int dy, int nWitness, WitnessTally *pTally = nullptr);

// The registered pair A -> B on `side`, through the mapping the link
// confirmation compares it by (the pair's fitted transform, or the affine
// map of its refined points).
WitnessVerdict WitnessLink(const CStitchContext &context, CStitchImage &a, CStitchImage &b, PairSide side,
                           WitnessTally *pTally = nullptr);

// The same at `nLevel` (at least the finest level): a finer look where the
// witness level shows too few features to tell.
WitnessVerdict WitnessLinkAt(const CStitchContext &context, CStitchImage &a, CStitchImage &b, PairSide side, int nLevel,
                             WitnessTally *pTally = nullptr);

// Whether a verdict and the correlation's word confirm a link: proven links
// stand, refuted ones fall, and the correlation decides where the witness
// is silent.
inline bool WitnessConfirms(WitnessVerdict verdict, bool bCorrelationConfirms)
{
    return verdict == WitnessVerdict::Proven || (verdict == WitnessVerdict::Silent && bCorrelationConfirms);
}
