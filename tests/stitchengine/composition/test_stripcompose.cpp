// The strip compositor on generated views of the sphere scene, composed
// with the rotations they were made with.

#include "support_strip.h"

#include "image/Mask.h"

#include <QFile>

using namespace striptest;

namespace {

// Panoramas are compared with the scene they were rendered from over the
// whole crop, seams included. Per pixel the error is the largest channel
// difference to the scene's colour along the pixel's ray. Bilinear
// resampling of an 8-bit rendering, the overlap colour match and the seam
// band blend keep its mean at 0.9 (row), 1.0 (column) and 1.7 (ring, eight
// seams) with a 99th percentile of at most 4; sampling half a pixel off
// raises the row's mean to 2.2 and the column's to 2.9.
constexpr double kMeanLimit = 2.0;
constexpr int kP99Limit = 6;

struct TruthCase {
    const char *name;
    int layout;
    std::vector<View> views;
    int width;
    int height;
    double focal;
};

class ComposedMatchesScene : public ::testing::TestWithParam<TruthCase> {};

TEST_P(ComposedMatchesScene, WithinTolerance)
{
    const TruthCase &tc = GetParam();
    ViewSet set;
    set.open(tc.layout, tc.views, tc.width, tc.height, tc.focal);
    CCompositionDriver composition(set.ctx, unsigned(set.ctx->m_nFinestLevel));
    ASSERT_EQ(0, composition.Compose(false));
    ASSERT_NE(set.ctx->m_hResult, nullptr);
    const SceneError error = compareWithScene(set, composition.State(), tc.layout == STITCH_VERTICAL);
    ASSERT_GT(error.pixels, 0);
    EXPECT_LE(error.mean, kMeanLimit) << tc.name;
    EXPECT_LE(error.p99, kP99Limit) << tc.name;
    // Every photo has its place and its stored warp.
    for (int i = 0; i < int(tc.views.size()); ++i) {
        EXPECT_FALSE(IsRectEmpty(&set.record(i).m_rcPanorama)) << i;
        EXPECT_NE(set.record(i).m_nSlotImage, -1) << i;
        EXPECT_NE(set.record(i).m_nSlotMask, -1) << i;
    }
    if (tc.layout == STITCH_360) {
        // A ring spans exactly its perimeter, and its crop the whole width.
        EXPECT_EQ(composition.State().m_rcCanvas.right - composition.State().m_rcCanvas.left,
                  composition.State().m_lPerimeter);
        EXPECT_EQ(set.ctx->m_rcCrop.left, 0);
        EXPECT_EQ(set.ctx->m_rcCrop.right, composition.State().m_lPerimeter);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ComposedMatchesScene,
    ::testing::Values(
        TruthCase{"row", STITCH_HORIZONTAL, {{0, 0, 0}, {25 * kDeg, 0.02, 0}, {50 * kDeg, 0.0, 0.03}}, 96, 64, 80.0},
        TruthCase{"column", STITCH_VERTICAL, {{0, 0, 0}, {0.02, 35 * kDeg, 0}, {0, 70 * kDeg, 0.02}}, 64, 96, 80.0},
        TruthCase{"ring",
                  STITCH_360,
                  {{0, 0, 0},
                   {45 * kDeg, 0, 0},
                   {90 * kDeg, 0, 0},
                   {135 * kDeg, 0, 0},
                   {180 * kDeg, 0, 0},
                   {225 * kDeg, 0, 0},
                   {270 * kDeg, 0, 0},
                   {315 * kDeg, 0, 0}},
                  96,
                  64,
                  80.0}),
    [](const ::testing::TestParamInfo<TruthCase> &info) { return std::string(info.param.name); });

} // namespace
