// Two photos compared by their scale-invariant features: a detail shot (a
// part of a photo's view enlarged back to the photo's size) is told by the
// scale the features agree on, whatever its factor and wherever the part
// lies, and confirmed by its correlation shrunk there; a neighbour, a
// second shot of the same view and an unrelated photo are none. The
// features of two overlapping views give their offset.

#include "support_enginesession.h"
#include "support_fixtures.h"

#include "model/StitchContext.h"
#include "registration/FeatureMatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using fixtures::Bgr24;

namespace {

constexpr int kW = 600;
constexpr int kH = 400;

// The photo: a 600 x 400 view of a generated scene.
Bgr24 photoOf(uint32_t seed)
{
    return fixtures::crop(fixtures::scene(900, 500, seed), 100, 50, kW, kH);
}

struct Session : enginetest::EngineSession {
    Session() : EngineSession(enginetest::viewPath) {}
};

struct ShotCase {
    const char *name;
    double factor;
    double cx; // where the enlarged part's centre lies (fractions of the
    double cy; // photo's width and height; a corner: 0 or 1)
};

class FeatureDetailShot : public ::testing::TestWithParam<ShotCase> {};

} // namespace

// The photo and its detail shot, handed over both ways round: the shot is
// the one told enlarged.
TEST_P(FeatureDetailShot, IsToldByItsScale)
{
    const ShotCase &c = GetParam();
    const Bgr24 photo = photoOf(41u);
    Session s;
    ASSERT_EQ(s.open(STITCH_HORIZONTAL, {photo, fixtures::detailShot(photo, c.factor, c.cx, c.cy)}), STITCH_OK);
    EXPECT_EQ(EnlargedByFeatures(*s.ctx, s.at(0), s.at(1)), 1);
    EXPECT_EQ(EnlargedByFeatures(*s.ctx, s.at(1), s.at(0)), -1);
    const FeatureLink link = MatchPhotoFeatures(*s.ctx, s.at(0), s.at(1));
    EXPECT_NEAR(link.dScale, c.factor, 0.1 * c.factor);
}

INSTANTIATE_TEST_SUITE_P(Factors, FeatureDetailShot,
                         ::testing::Values(ShotCase{"Centre1_1", 1.1, 0.5, 0.5}, ShotCase{"Centre1_3", 1.3, 0.5, 0.5},
                                           ShotCase{"Centre2", 2.0, 0.5, 0.5}, ShotCase{"Centre2_5", 2.5, 0.5, 0.5},
                                           ShotCase{"OffCentre2", 2.0, 0.35, 0.5},
                                           ShotCase{"TopLeft1_1", 1.1, 0.0, 0.0}, ShotCase{"TopLeft2", 2.0, 0.0, 0.0},
                                           ShotCase{"TopLeft3", 3.0, 0.0, 0.0},
                                           ShotCase{"BottomRight1_3", 1.3, 1.0, 1.0},
                                           ShotCase{"BottomRight2_5", 2.5, 1.0, 1.0}),
                         [](const ::testing::TestParamInfo<ShotCase> &info) { return std::string(info.param.name); });

// A part enlarged three times or more lies in a ninth of the photo's pixels
// or less at the feature level: the finer look meets the shot's features
// with the photo's one level finer, and tells it at the centre and at a
// corner. It tells nothing of a neighbour, a second shot of the same view,
// another scene, or the photo taken for a part of its shot.
TEST(FeatureMatch, PartsEnlargedManyTimesAreToldOneLevelFiner)
{
    const Bgr24 scene = fixtures::scene(1200, 500, 47u);
    const Bgr24 photo = fixtures::crop(scene, 100, 50, kW, kH);
    Session s;
    ASSERT_EQ(
        s.open(STITCH_HORIZONTAL, {photo, fixtures::detailShot(photo, 3.0), fixtures::detailShot(photo, 3.0, 0.0, 1.0),
                                   fixtures::detailShot(photo, 3.0, 1.0, 0.0), fixtures::crop(scene, 300, 60, kW, kH),
                                   photo, photoOf(48u)}),
        STITCH_OK);
    struct Pair {
        int whole;
        int part;
        bool enlarged;
    };
    const Pair pairs[] = {{0, 1, true},  {0, 2, true},  {0, 3, true},  {1, 0, false},
                          {0, 4, false}, {0, 5, false}, {0, 6, false}, {3, 0, false}};
    for (const Pair &p : pairs) {
        EXPECT_EQ(EnlargedByFinerFeatures(*s.ctx, s.at(p.whole), s.at(p.part)), p.enlarged)
            << "photo " << p.whole << ", part " << p.part;
    }
}

// A neighbour (the view moved by a third of its width), a neighbour taken
// zoomed in 1.15 times (its features agree on that scale, but shrunk it
// does not lie inside the other), a second shot of the same view and a
// photo of another scene are no detail shots; the neighbour's features
// give its offset at the coarsest level.
TEST(FeatureMatch, NeighboursAndSecondShotsAreNoDetailShots)
{
    const Bgr24 scene = fixtures::scene(1200, 500, 43u);
    const Bgr24 left = fixtures::crop(scene, 100, 50, kW, kH);
    const Bgr24 right = fixtures::crop(scene, 300, 60, kW, kH);
    // The scene from x = 484 to 1006 (y = 76 to 424) enlarged to 600 x 400:
    // two fifths of it overlap `left`.
    const Bgr24 zoomedRight =
        fixtures::crop(fixtures::detailShot(fixtures::crop(scene, 400, 20, 690, 460), 1.15), 45, 30, kW, kH);
    Session s;
    ASSERT_EQ(s.open(STITCH_HORIZONTAL, {left, right, left, photoOf(44u), zoomedRight}), STITCH_OK);
    const int L = s.ctx->m_nCoarsestLevel;
    EXPECT_EQ(EnlargedByFeatures(*s.ctx, s.at(0), s.at(1)), 0);
    EXPECT_EQ(EnlargedByFeatures(*s.ctx, s.at(0), s.at(2)), 0);
    EXPECT_EQ(EnlargedByFeatures(*s.ctx, s.at(0), s.at(3)), 0);
    const FeatureLink zoomed = MatchPhotoFeatures(*s.ctx, s.at(0), s.at(4));
    EXPECT_NEAR(zoomed.dScale, 1.15, 0.05);
    EXPECT_EQ(EnlargedByFeatures(*s.ctx, s.at(0), s.at(4)), 0);
    EXPECT_EQ(EnlargedByFeatures(*s.ctx, s.at(4), s.at(0)), 0);

    const FeatureLink neighbour = MatchPhotoFeatures(*s.ctx, s.at(0), s.at(1));
    EXPECT_GE(neighbour.nInliers, kFeatureMinInliers);
    EXPECT_NEAR(neighbour.dScale, 1.0, 0.02);
    ASSERT_TRUE(neighbour.bOffset);
    // B's origin in A: 200 across, 10 down the scene; the engine's rows run
    // from the bottom up.
    EXPECT_NEAR(neighbour.dx, 200 >> L, 1);
    EXPECT_NEAR(neighbour.dy, -(10 >> L), 1);
    const FeatureLink again = MatchPhotoFeatures(*s.ctx, s.at(0), s.at(2));
    EXPECT_NEAR(again.dScale, 1.0, 0.02);
    EXPECT_FALSE(FeaturesAgree(MatchPhotoFeatures(*s.ctx, s.at(0), s.at(3))));
}

// Each photo's features are found once and kept in the context until its
// photos are handed over again.
TEST(FeatureMatch, FeaturesAreFoundOncePerPhoto)
{
    Session s;
    ASSERT_EQ(s.open(STITCH_HORIZONTAL, {photoOf(45u), photoOf(46u)}), STITCH_OK);
    const SIFTObject *pFirst = PhotoFeatures(*s.ctx, s.at(0));
    ASSERT_NE(pFirst, nullptr);
    EXPECT_FALSE(pFirst->keypoints.empty());
    EXPECT_EQ(PhotoFeatures(*s.ctx, s.at(0)), pFirst);
    EXPECT_TRUE(s.ctx->m_features.Holds(s.at(0).m_photo.strPath, FeatureLevel(*s.ctx)));
    EXPECT_FALSE(s.ctx->m_features.Holds(s.at(1).m_photo.strPath, FeatureLevel(*s.ctx)));
    ASSERT_EQ(s.handOver(), STITCH_OK);
    EXPECT_FALSE(s.ctx->m_features.Holds(s.at(0).m_photo.strPath, FeatureLevel(*s.ctx)));
}
