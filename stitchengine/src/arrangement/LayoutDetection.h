#pragma once
// Layout detection: decides by itself whether the photos of a context form a
// row, a column, a closed 360 degree row or a tile grid, and orders them for
// that layout.
//
// The photos are arranged three times in auto mode (as a grid when the count
// allows one, as a row and as a column) and the normalised costs compared.
// When the two best lie within 21 % of each other, SIFT features of the
// overlap strips of the doubtful links decide. A row of more than 8 photos
// whose last and first photos match by SIFT becomes the closed row.
//
// Runs on the caller's thread, reports progress through the host and uses
// the process-wide SIFT state: one context at a time.

#include "StitchTypes.h"
#include "arrangement/Arrangement.h"

#include <cstdint>
#include <functional>
#include <vector>

class CStitchContext;
class SIFTObject;

// Relative margin within which two layout costs are too close to call.
constexpr double kLayoutCostMargin = 0.21;
// Fewest photos of a closed row, exclusive.
constexpr int kRingMinPhotos = 8;

enum class DetectedLayout { Row, Column, Grid };

// Which link check settles two costs within the margin.
enum class LinkCheck {
    None,           // not within the margin: the preferred layout stands
    RowLinks,       // vertical-ish links of the row chain
    GridVertical,   // vertical-ish links between the grid's rows
    GridHorizontal, // horizontal-ish links along the grid's rows
};

// The choice between the three costs before any link is checked.
struct LayoutDecision {
    DetectedLayout preferred;
    LinkCheck check;
    DetectedLayout onConfirmed; // when the check confirms a link
    DetectedLayout otherwise;   // when it confirms none
};

// (second - first) / first below the margin; a second cost of exactly
// 2050.0 (no result) never is.
bool WithinLayoutMargin(double dFirst, double dSecond);
// The choice for row cost N, column cost O and grid cost v (2050.0 = no
// result; not all three).
LayoutDecision DecideLayout(double dRow, double dColumn, double dGrid);

// Whether nKept photos of a row or column of n, joined, are the line, when
// the photos set aside hold at most nLargestOther of one run or group (the
// stitch's own rule for a line that falls apart).
using LineRule = std::function<bool(int nKept, int n, int nLargestOther)>;

// Detects the layout and orders the records for it: writes the grid's
// layout type, shape and the compositor into the context, sets
// m_nDetectLevel and moves the records. STITCH_OK; STITCH_E_NOLAYOUT when no
// arrangement found a result (nothing moved); STITCH_CANCELLED;
// STITCH_E_BADINPUT no photo, or a level cannot be loaded;
// STITCH_E_INVALIDARG a SIFT object cannot be made; any other error of an
// arrangement run.
// `scorer`, when given, breaks a row or column whose photos all link up in a
// cycle at its weakest link (CArrangement::SetLinkScorer).
// `confirmer`, when given, has each arrangement run search wider where its
// order holds a link the photos do not bear out (CArrangement::SetLinkConfirmer),
// confirms a long row's closing link for the closed row in place of SIFT
// (CheckRing), and a grid's link between its rows (or along them) where
// SIFT confirms none (CheckGridLinks): the measure the stitch confirms its
// links by, taken at the coarsest level, which looks alike at every size
// the photos come in at, where the overlap strip SIFT compares shrinks with
// the photos.
// `pFailed`, when given, receives on STITCH_E_NOLAYOUT the row run's nearest miss
// (CArrangement::FailedLink), when it has one.
// `lineHolds`, when given, has a row or column that a plain arrangement
// would refuse judged as the plain arrangement judges it: without the
// photos it can do without (CArrangement::LineSpareCells), when at least
// two others remain and make the line by the rule, arranged alone. Its cost
// is then that of the photos kept; chosen, they lead the line in their
// order and the ones set aside follow, counted in the context's
// m_nArrangedCount and m_nArrangedKept for the stitch to drop.
// `ringCloser`, when given, has a long row whose closing link the row run's
// offset does not confirm looked at once more as the closed row's stitch
// looks at it (CheckRing).
// `enlargedTester`, when given, is the row and column runs' test of a photo
// showing a part of another enlarged (CArrangement::SetEnlargedTester).
// `sameSceneTest`, when given, is their second look before a photo is set
// aside (CArrangement::SetSameSceneTest).
// `linkRefuter`, when given, tells them the links the photos' features
// refute, which their order searches leave out (CArrangement::SetLinkRefuter).
// `provenTest`, when given, tells the row and column runs the links the
// photos' features prove (CArrangement::SetProvenTest); `reroutedProof`
// the proof of a link an order blind to exposure takes past refuted links
// (CArrangement::SetReroutedProof).
int DetectLayout(CStitchContext *pContext, int nMaxCols, int nMaxRows,
                 const CArrangement::LinkScorer &scorer = CArrangement::LinkScorer(),
                 const CArrangement::LinkConfirmer &confirmer = CArrangement::LinkConfirmer(),
                 FailedArrangementLink *pFailed = nullptr, const LineRule &lineHolds = LineRule(),
                 const CArrangement::LinkConfirmer &ringCloser = CArrangement::LinkConfirmer(),
                 const CArrangement::LinkConfirmer &enlargedTester = CArrangement::LinkConfirmer(),
                 const CArrangement::LinkConfirmer &sameSceneTest = CArrangement::LinkConfirmer(),
                 const CArrangement::LinkConfirmer &linkRefuter = CArrangement::LinkConfirmer(),
                 const CArrangement::LinkConfirmer &provenTest = CArrangement::LinkConfirmer(),
                 const CArrangement::LinkConfirmer &reroutedProof = CArrangement::LinkConfirmer());

// ---- The steps, for the detection and its tests ----

// Whether a link with offset (dx, dy) at the coarsest level runs mostly
// downwards or mostly across, by the largest photo's size at that level.
bool IsVerticalLink(const CStitchContext &context, int dx, int dy);
bool IsHorizontalLink(const CStitchContext &context, int dx, int dy);

// The overlap of photos A and B at `nLevel` when B's origin lies at
// (ox, oy) of A (level pixels): in A's pixels and in B's.
void LinkOverlap(const CStitchContext &context, int64_t cellA, int64_t cellB, int nLevel, int ox, int oy, RECT *prcA,
                 RECT *prcB);
// SIFT features of one rectangle of a photo's level (rows as stored).
// STITCH_OK with the computed object in *ppObject (the caller destroys it);
// STITCH_E_BADINPUT without the record or its level; STITCH_E_INVALIDARG
// when no object can be made; the computation's error (the object is then
// destroyed).
int StripFeatures(CStitchContext *pContext, int64_t cell, int nLevel, const RECT &rect, SIFTObject **ppObject);
// Whether A and B (B's origin at (ox, oy) of A, coarsest-level pixels)
// match by SIFT at `nLevel`: more than 4 point pairs over their overlap. A
// link without overlap at that level is not confirmed. STITCH_OK or an
// error of StripFeatures.
int ConfirmLink(CStitchContext *pContext, int64_t cellA, int64_t cellB, int nLevel, int ox, int oy, bool *pbConfirmed);

// The checks over the chains of the arrangement runs. Each sets the
// context's grid to the chain's shape first and stops at the first
// confirmed link. *pbFlag: CheckRowLinks 1 unless a vertical-ish link of
// the row is confirmed (0 also without a chain); CheckGridLinks 1 when a
// vertical-ish link between a photo and the one below it (bVertical), or a
// horizontal-ish link between a photo and the one to its right, is
// confirmed: by SIFT, and where SIFT confirms none of them, by `confirmer`
// when given (the measure the stitch confirms its links by, at the
// coarsest level: it looks alike at every size the photos come in at,
// where small tiles' overlap strips give SIFT too few points).
int CheckRowLinks(CStitchContext *pContext, const std::vector<ChainLink> &chain, int *pbFlag);
int CheckGridLinks(CStitchContext *pContext, const std::vector<ChainLink> &chain, int *pbFlag, int nCols, int nRows,
                   bool bVertical, const CArrangement::LinkConfirmer &confirmer = CArrangement::LinkConfirmer());
// A chosen row of more than 8 photos: turns the layout into the closed row
// when the closing link of the chain (its last entry's offset, from its
// last photo to its first) is confirmed: by `confirmer` when given, else
// by SIFT. The row run's offset of that link is the cheapest match of the
// two photos, which over a plain or repetitive overlap need not be where
// they overlap; the closed row's stitch finds the pair's offset by its own
// search. So when the offset does not confirm the link, `ringCloser`
// (when given) is asked whether the last photo joins the first (its offset
// arguments are the row run's): the layout becomes the closed row when it
// says so. STITCH_OK or a check's error.
int CheckRing(CStitchContext *pContext, const std::vector<ChainLink> &chain,
              const CArrangement::LinkConfirmer &confirmer = CArrangement::LinkConfirmer(),
              const CArrangement::LinkConfirmer &ringCloser = CArrangement::LinkConfirmer());
