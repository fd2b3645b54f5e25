#pragma once
// Two photos compared by their scale-invariant features: each photo's
// features are found once per stitch at one cheap level (the context keeps
// them), matched one by one by a ratio test on their descriptors, and the
// matches fitted by a similarity (offset, scale, rotation) robust to the
// ones that do not agree. What the fit says, and how many distinct matches
// agree with it, tells a detail shot (a part of a photo's view enlarged:
// a scale clearly above 1) from a neighbour or a second shot of the same
// view (a scale near 1), and gives the offset two overlapping photos have
// where the correlation search found none.
//
// Runs on the caller's thread; the features are computed without progress
// reports (a fraction of a second for a photo at the feature level).

#include "model/FeatureStore.h"
#include "model/StitchContext.h"

// The level the features are found at: the smallest photo's longer side
// at most this many pixels there (within the pyramid's range). Finer
// levels cost time with the square of the side; at half of it the snow
// and sky of a mountain row leave under ten features a photo.
constexpr int kFeatureSide = 300;
int FeatureLevel(const CStitchContext &context);

// Descriptor pairs pass the ratio test when the nearest descriptor's
// squared distance is below this share of the second nearest's.
constexpr double kFeatureRatio = 0.5625;
// A match agrees with a similarity when it puts the feature within this
// many pixels (at the feature level) of its partner.
constexpr double kFeatureTolerance = 3.0;
// Fewest distinct agreeing matches for the features to tell anything.
constexpr int kFeatureMinInliers = 8;
// A photo that shows another's content at least this many times larger,
// turned by no more than kDetailAngle (radians), is a detail shot of it,
// once the correlation of the shot shrunk by that factor where the fit
// puts it confirms it (ShowsPartEnlarged's measure and threshold): the
// scale alone does not tell, as the neighbours of a wide row agree on
// 0.92 ... 1.13 over their overlap, but such a neighbour shrunk does not
// lie inside the other photo. Two agreeing features then do: a detail
// shot of a snowfield keeps two to four of them (at scales within 0.03 of
// its factor) and correlates at 0.77 ... 0.83 shrunk where they put it.
constexpr double kDetailScale = 1.08;
constexpr double kDetailAngle = 0.2;
constexpr int kDetailMinInliers = 2;
// The shrunk shot's centre is looked for this many pixels (at the feature
// level) either way from where the fit puts it: a fit of a few features
// close together misjudges the turn, and with it where the centre lies.
constexpr int kDetailReach = 6;
// Nor is its scale known better than to a few hundredths: the shot is
// shrunk by these shares of it too.
constexpr double kDetailScaleSteps[] = {0.92, 0.96, 1.0, 1.04, 1.08};

// The similarity mapping A's features onto B's (FeatureLink without the
// coarse offset): its scale, turn and inliers.
FeatureLink MatchFeatures(const SIFTObject &a, const SIFTObject &b);

// The record's features at the feature level, found on the first call of
// the stitch and kept in the context; null when the level cannot be had.
const SIFTObject *PhotoFeatures(CStitchContext &context, CStitchImage &record);
// The same at `nLevel`.
const SIFTObject *PhotoFeatures(CStitchContext &context, CStitchImage &record, int nLevel);

// Photos A and B of the context compared by their features, with B's
// offset in A at the coarsest level where the similarity is near a plain
// offset.
FeatureLink MatchPhotoFeatures(CStitchContext &context, CStitchImage &a, CStitchImage &b);

// Which of photos A and B shows a part of the other enlarged, by their
// features confirmed by the correlation: 1 for B, -1 for A, 0 for neither.
// With ppLooksEnlarged, the photo whose features show the other's enlarged
// where the correlation does not confirm it (a fit of a few features
// misplaces the part; the shot may enlarge another photo's part that it
// overlaps), else null.
int EnlargedByFeatures(CStitchContext &context, CStitchImage &a, CStitchImage &b,
                       CStitchImage **ppLooksEnlarged = nullptr);

// Whether `part` shows a part of `whole` enlarged, told where the first
// look finds no detail shot: a part enlarged three times or more lies in a
// ninth of the whole's pixels at the feature level, where the snow and sky
// of a mountain row leave two features or none. The whole's features are
// taken one level finer (at the finest level, at it), the part's one and
// two levels coarser than the whole's, so they meet at half and a quarter
// of its factor. At least kFinerMinInliers of them must agree on an
// upright fit of a scale of kDetailScale or more. kFeatureMinInliers
// agreeing on kFinerAloneScale or more, with the part's frame lying inside
// the whole (kFinerFrameSlack pixels of slack) where they put it, tell it
// alone: a part shrunk that many times is too small for its correlation to
// say much (a field's corner enlarged four times, eight features agreeing
// on 4.00, correlates at 0.32). Otherwise the part, shrunk where the fit
// puts it, must correlate at kFinerConfirm one level coarser than the
// whole: helens3's centre enlarged three times reaches 0.60, four features
// agreeing on 3.00, against 0.45 ... 0.48 at 4 % off that scale.
constexpr int kFinerMinInliers = 3;
constexpr int kFinerPartSteps = 2;
constexpr double kFinerAloneScale = 2.0;
constexpr double kFinerFrameSlack = 4.0;
constexpr double kFinerConfirm = 0.55;
bool EnlargedByFinerFeatures(CStitchContext &context, CStitchImage &whole, CStitchImage &part);

// Whether enough of the features agree for the fit to tell anything.
inline bool FeaturesAgree(const FeatureLink &link)
{
    return link.nInliers >= kFeatureMinInliers;
}
