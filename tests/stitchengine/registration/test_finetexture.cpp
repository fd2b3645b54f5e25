// The fine texture two photos share: it proves the place where two cuts of
// one grainy picture overlap, and nothing where the photos show other
// places of it or only their own sensor noise.

#include "model/StitchContext.h"
#include "registration/FineTexture.h"
#include "support_enginesession.h"
#include "support_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>

namespace {

using fixtures::Bgr24;

// A 1600 x 400 sunset over a ridge, graded down its rows, with a grain of
// `grain` (0: none).
Bgr24 ridgeSky(double grain)
{
    fixtures::SkyScene recipe;
    recipe.width = 1600;
    recipe.height = 400;
    recipe.sky = fixtures::SkyScene::Sky::Graded;
    recipe.horizon = 0.55;
    recipe.ridgeSines = 6;
    recipe.grain = grain;
    recipe.seed = 5;
    return fixtures::skyScene(recipe);
}

struct TextureCase {
    const char *name;
    int second;     // x of B in the picture; A is cut at 0, both 300 x 400
    double grain;   // the picture's grain
    bool bOwnNoise; // each photo gets its own sensor noise
    bool bProven;   // the texture proves B at 300 - overlap of A
};

void PrintTo(const TextureCase &c, std::ostream *os)
{
    *os << c.name;
}

class FineTexture : public ::testing::TestWithParam<TextureCase> {};

// B is laid at 220 of A (an 80-pixel overlap where B was cut at 220), and
// asked of from a place two pixels off, as a coarser level gives it.
TEST_P(FineTexture, ProvesOnlyAPlaceTwoPhotosShare)
{
    const TextureCase &c = GetParam();
    const Bgr24 picture = ridgeSky(c.grain);
    Bgr24 a = fixtures::crop(picture, 0, 0, 300, 400);
    Bgr24 b = fixtures::crop(picture, c.second, 0, 300, 400);
    if (c.bOwnNoise) {
        a = fixtures::sensorNoise(a, 11u);
        b = fixtures::sensorNoise(b, 12u);
    }
    enginetest::EngineSession s;
    ASSERT_EQ(s.open(STITCH_HORIZONTAL, {a, b}), 0);
    CStitchImage &recordA = s.ctx->m_grid.m_pRecords[0];
    CStitchImage &recordB = s.ctx->m_grid.m_pRecords[1];
    const CFineTexture texture(recordA, recordB, 0);
    ASSERT_TRUE(texture.Ok());
    POINT at = {0, 0};
    EXPECT_EQ(texture.Proves(222, 2, 2, &at), c.bProven) << texture.At(220, 0);
    if (c.bProven) {
        EXPECT_EQ(at.x, 220);
        EXPECT_EQ(at.y, 0);
        // Two pixels off, the grain no longer lines up.
        EXPECT_LT(texture.At(222, 0), kTextureProof);
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, FineTexture,
                         ::testing::Values(
                             // Two cuts of one grainy picture that overlap by 80 pixels.
                             TextureCase{"OneGrainOverlapping", 220, 1.5, false, true},
                             // Cuts 600 pixels apart laid on top of each other: sky and ridge
                             // of other places, another grain.
                             TextureCase{"OneGrainApart", 820, 1.5, false, false},
                             // The same overlap without grain, each photo with its own sensor
                             // noise: the noise lines up nowhere.
                             TextureCase{"OwnNoiseOverlapping", 220, 0.0, true, false},
                             // Without grain or noise the smooth sky and flat land show nothing.
                             TextureCase{"NoTextureOverlapping", 220, 0.0, false, false}),
                         [](const ::testing::TestParamInfo<TextureCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
