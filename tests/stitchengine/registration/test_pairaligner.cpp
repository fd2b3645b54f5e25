// Direct alignment of two views: known shifts and rotations come back, and
// the score follows its pixel rules.

#include "image/Image.h"
#include "registration/PairAligner.h"
#include "support_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using fixtures::Bgr24;

namespace {

CPairAligner alignerOf(const Bgr24 &a, const Bgr24 &b)
{
    return CPairAligner(a.pixels.data(), a.stride, a.width, a.height, b.pixels.data(), b.stride, b.width, b.height);
}

struct Found {
    int dx = -999;
    int dy = -999;
    double angle = -999;
    double score = -999;
};

Found search(const CPairAligner &aligner, int xMin, int yMin, int xMax, int yMax)
{
    Found f;
    EXPECT_EQ(0, aligner.Search(xMin, yMin, xMax, yMax, &f.dx, &f.dy, &f.angle, &f.score));
    return f;
}

// Vertical stripes two pixels wide of 0 and `high` in every channel (every
// pixel is an edge pixel and every 3 x 3 sum divides by 9).
Bgr24 stripes(int w, int h, bool inverted)
{
    Bgr24 img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool on = ((x / 2) % 2 == 0) != inverted;
            const uint8_t v = on ? 90 : 0;
            img.set(x, y, v, v, v);
        }
    }
    return img;
}

} // namespace

TEST(PairAlignerSimilarity, TableRules)
{
    EXPECT_EQ(256, CPairAligner::Similarity(37, 37));
    EXPECT_EQ(-256, CPairAligner::Similarity(37, -37));
    EXPECT_EQ(0, CPairAligner::Similarity(0, 120));
    EXPECT_EQ(0, CPairAligner::Similarity(-5, 0));
    EXPECT_EQ((512 * 3 * 40) / (9 + 1600), CPairAligner::Similarity(3, 40));
    for (int a = -226; a <= 226; a += 17) {
        for (int b = -226; b <= 226; b += 13) {
            ASSERT_EQ(CPairAligner::Similarity(a, b), CPairAligner::Similarity(b, a)) << a << "," << b;
        }
    }
}

TEST(PairAlignerSimilarity, ResidualOnePastTheTableIsWeightedAsItsNeighbour)
{
    // 255 with eight black neighbours leaves 227 after the mean is removed.
    Bgr24 img(5, 5);
    img.set(2, 2, 255, 255, 255);
    const CPairAligner aligner = alignerOf(img, img);
    EXPECT_EQ(227, aligner.ImageA().m_residuals[(2 * 5 + 2) * 3]);
    EXPECT_EQ(CPairAligner::Similarity(226, 226), CPairAligner::Similarity(227, 227));
    EXPECT_EQ(CPairAligner::Similarity(226, -40), CPairAligner::Similarity(227, -40));
    EXPECT_EQ(CPairAligner::Similarity(-40, 226), CPairAligner::Similarity(-40, 227));
}

TEST(PairAlignerScore, PixelRules)
{
    const Bgr24 edges = stripes(24, 16, false);
    const Bgr24 opposite = stripes(24, 16, true);
    const Bgr24 flat = fixtures::solid(24, 16, 70, 70, 70);
    int strong = -1;
    // Only one photo has an edge: -256 per counted pixel.
    EXPECT_EQ(-1.0, alignerOf(edges, flat).ScoreAt(0, 0, &strong));
    EXPECT_EQ(0, strong);
    // Opposite deviations in all three channels: -768 per pixel.
    EXPECT_EQ(-3.0, alignerOf(edges, opposite).ScoreAt(0, 0, &strong));
    // Identical: 768 per pixel, every one a strong match.
    EXPECT_EQ(3.0, alignerOf(edges, edges).ScoreAt(0, 0, &strong));
    EXPECT_EQ((24 - 2) * (16 - 2), strong);
    // No edges anywhere: nothing counts.
    EXPECT_EQ(0.0, alignerOf(flat, flat).ScoreAt(0, 0, &strong));
}

TEST(PairAlignerScore, IsAMultipleOf1Over256)
{
    const Bgr24 s = fixtures::scene(60, 45, 3);
    const CPairAligner aligner = alignerOf(s, fixtures::crop(s, 5, 2, 55, 43));
    for (int dx = 0; dx < 12; dx += 3) {
        const double v = aligner.ScoreAt(dx, 1, nullptr) * 256.0;
        EXPECT_EQ(v, std::trunc(v)) << dx;
        const double t = aligner.ScoreTurnedAt(3, dx, 1, nullptr) * 256.0;
        EXPECT_EQ(t, std::trunc(t)) << dx;
    }
}

struct ShiftCase {
    const char *name;
    int x, y; // B's origin in A (photo rows as stored)
};

class PairAlignerShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(PairAlignerShift, RecoversKnownShift)
{
    const ShiftCase c = GetParam();
    const Bgr24 s = fixtures::scene(140, 70, 11);
    const int w = 72, h = 48;
    const Bgr24 a = fixtures::crop(s, 10, 10, w, h);
    const Bgr24 b = fixtures::crop(s, 10 + c.x, 10 + c.y, w, h);
    const CPairAligner aligner = alignerOf(a, b);
    const Found f = search(aligner, 0, -10, std::max(9 * w / 10, w - 8), 10);
    EXPECT_EQ(c.x, f.dx);
    EXPECT_EQ(c.y, f.dy);
    EXPECT_NEAR(0.0, f.angle, 1e-12);
    EXPECT_GT(f.score, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Shifts, PairAlignerShift,
                         ::testing::Values(ShiftCase{"half", 36, 0}, ShiftCase{"down", 40, 6}, ShiftCase{"up", 30, -7},
                                           ShiftCase{"small", 7, 0}, ShiftCase{"wide", 55, 3}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PairAligner, IdenticalPhotosGiveZeroOffset)
{
    const Bgr24 s = fixtures::scene(64, 48, 5);
    const Found f = search(alignerOf(s, s), -4, -4, 4, 4);
    EXPECT_EQ(0, f.dx);
    EXPECT_EQ(0, f.dy);
    EXPECT_EQ(0.0, f.angle);
    EXPECT_GT(f.score, 0.0);
}

TEST(PairAligner, PhotoWithoutItsFirstColumns)
{
    const Bgr24 s = fixtures::scene(64, 48, 9);
    const Bgr24 b = fixtures::crop(s, 7, 0, 57, 48);
    const Found f = search(alignerOf(s, b), 0, -3, 20, 3);
    EXPECT_EQ(7, f.dx);
    EXPECT_EQ(0, f.dy);
}

TEST(PairAligner, OffsetOnTheWindowsRightBorderIsNeverChosen)
{
    // The true shift is 7; a window that ends at 7 must not return it.
    const Bgr24 s = fixtures::scene(64, 48, 9);
    const Found f = search(alignerOf(s, fixtures::crop(s, 7, 0, 57, 48)), 0, -3, 7, 3);
    EXPECT_LT(f.dx, 7);
}

TEST(PairAligner, RecoversSmallRotation)
{
    // B is turned by 3° about its centre: the aligner reports the angle
    // that turns B back onto A.
    const Bgr24 s = fixtures::scene(200, 140, 21);
    const int w = 80, h = 60;
    const double cxA = 60, cy = 70;
    for (double degrees : {3.0, -2.0}) {
        const Bgr24 a = fixtures::rotatedView(s, cxA, cy, w, h, 0.0);
        const Bgr24 b = fixtures::rotatedView(s, cxA + 30, cy + 2, w, h, degrees);
        const Found f = search(alignerOf(a, b), 0, -10, std::max(9 * w / 10, w - 8), 10);
        EXPECT_NEAR(-degrees, f.angle * 180.0 / M_PI, 1.0) << degrees;
        EXPECT_NEAR(30, f.dx, 2) << degrees;
        EXPECT_NEAR(2, f.dy, 2) << degrees;
    }
}

TEST(PairAligner, EmptyWindowLeavesTheOffsetAlone)
{
    const Bgr24 s = fixtures::scene(40, 30, 1);
    const CPairAligner aligner = alignerOf(s, s);
    Found f;
    aligner.Search(5, 0, 4, 3, &f.dx, &f.dy, &f.angle, &f.score);
    EXPECT_EQ(-999, f.dx);
    EXPECT_EQ(-999, f.dy);
    EXPECT_EQ(0.0, f.angle);
    EXPECT_EQ(-1024.0, f.score);
}

TEST(PairAligner, FlatPairTakesTheFirstInnerOffset)
{
    const Bgr24 flat = fixtures::solid(40, 30, 90, 100, 110);
    const Found f = search(alignerOf(flat, flat), 0, -3, 20, 3);
    EXPECT_EQ(1, f.dx);
    EXPECT_EQ(-2, f.dy);
    EXPECT_EQ(0.0, f.angle);
    EXPECT_EQ(0.0, f.score);
}

TEST(PairAligner, TurnedCopiesCoverTheTurnedPhoto)
{
    const Bgr24 s = fixtures::scene(50, 30, 4);
    const CPairAligner aligner = alignerOf(s, s);
    const double expected[10] = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5};
    for (int k = 0; k < 10; ++k) {
        const CRotatedAlignImage &t = aligner.Turned(k);
        EXPECT_NEAR(expected[k] * M_PI / 180.0, t.m_dAngle, 1e-15);
        EXPECT_EQ(static_cast<int>(t.m_dMaxX - t.m_dMinX + 2), t.m_nWidth);
        // The centre cell is inside the photo, a grid corner is outside.
        const int centre = static_cast<int>(-t.m_dMinY) * t.m_nWidth + static_cast<int>(-t.m_dMinX);
        EXPECT_NE(255, t.m_edges[centre]);
        EXPECT_EQ(255, t.m_edges[0]);
    }
}

// The vector score path against the plain one: the weights of every pair
// of residuals, then whole scores and searches over photos whose residuals
// reach the table's ends.

TEST(PairAlignerVector, WeightOfEveryResidualPairEqualsTheTable)
{
    if (!TheCpu().bAvx2 || !TheCpu().bPopcnt) {
        GTEST_SKIP() << "no AVX2 on this processor";
    }
    // A holds every residual from -227 to 227 (the same in all three
    // channels), B one value at a time; each pixel is summed on its own.
    constexpr int kCount = 455;
    std::vector<int16_t> a(3 * kCount);
    for (int i = 0; i < kCount; ++i) {
        a[3 * i] = a[3 * i + 1] = a[3 * i + 2] = static_cast<int16_t>(i - 227);
    }
    SimilarityPlanes planesA;
    planesA.Build(a.data(), kCount, true);
    for (int b = -227; b <= 227; ++b) {
        const std::vector<int16_t> bs(3 * kCount, static_cast<int16_t>(b));
        SimilarityPlanes planesB;
        planesB.Build(bs.data(), kCount, false);
        for (int i = 0; i < kCount; ++i) {
            const uint64_t bit = uint64_t(1) << (i % 64);
            const size_t run = static_cast<size_t>(i - i % 64);
            int64_t vectorTotal = 0, plainTotal = 0;
            int vectorStrong = 0, plainStrong = 0;
            SimilarityRunAvx2(bit, planesA, run, planesB, run, &vectorTotal, &vectorStrong);
            SimilarityRunPlain(bit, a.data() + 3 * run, bs.data() + 3 * run, &plainTotal, &plainStrong);
            const int w = CPairAligner::Similarity(i - 227, b);
            ASSERT_EQ(3 * w, vectorTotal) << i - 227 << ", " << b;
            ASSERT_EQ(3 * w, plainTotal) << i - 227 << ", " << b;
            ASSERT_EQ(3 * w > 384 ? 1 : 0, vectorStrong) << i - 227 << ", " << b;
            ASSERT_EQ(vectorStrong, plainStrong);
        }
    }
}

namespace {

// Pixels of 0 and 255 at random: residuals up to ±227, edges nearly
// everywhere.
Bgr24 extremes(int w, int h, uint32_t seed)
{
    fixtures::Rng rng(seed);
    Bgr24 img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            img.set(x, y, rng.unit() < 0.5 ? 0 : 255, rng.unit() < 0.3 ? 0 : 255, rng.unit() < 0.7 ? 0 : 255);
        }
    }
    return img;
}

struct VectorCase {
    const char *name;
    Bgr24 a;
    Bgr24 b;
};

} // namespace

TEST(PairAlignerVector, ScoresAndSearchesMatchThePlainPath)
{
    if (!TheCpu().bAvx2 || !TheCpu().bPopcnt) {
        GTEST_SKIP() << "no AVX2 on this processor";
    }
    const Bgr24 wide = fixtures::scene(300, 90, 31);
    const std::vector<VectorCase> cases = {
        {"scene", fixtures::scene(60, 45, 3), fixtures::crop(fixtures::scene(60, 45, 3), 9, 2, 48, 40)},
        {"noise", fixtures::noise(41, 37, 5), fixtures::noise(39, 38, 6)},
        {"extremes", extremes(48, 64, 7), extremes(48, 64, 8)},
        {"extremes against itself", extremes(33, 29, 9), extremes(33, 29, 9)},
        // Rows of more than one 64-column run.
        {"wide", fixtures::crop(wide, 0, 0, 150, 80), fixtures::crop(wide, 40, 6, 150, 80)},
        {"flat", fixtures::solid(30, 20, 10, 200, 90), fixtures::scene(30, 20, 2)},
    };
    for (const VectorCase &c : cases) {
        SCOPED_TRACE(c.name);
        const CPairAligner plain(c.a.pixels.data(), c.a.stride, c.a.width, c.a.height, c.b.pixels.data(), c.b.stride,
                                 c.b.width, c.b.height, kernels::Form::Plain);
        const CPairAligner vector(c.a.pixels.data(), c.a.stride, c.a.width, c.a.height, c.b.pixels.data(), c.b.stride,
                                  c.b.width, c.b.height, kernels::Form::Vector);
        const int xMax = std::max(9 * c.a.width / 10, c.a.width - 8);
        for (int dy = -10; dy <= 10; ++dy) {
            for (int dx = -4; dx <= xMax; ++dx) {
                int strongPlain = -1, strongVector = -2;
                ASSERT_EQ(plain.ScoreAt(dx, dy, &strongPlain), vector.ScoreAt(dx, dy, &strongVector))
                    << dx << "," << dy;
                ASSERT_EQ(strongPlain, strongVector) << dx << "," << dy;
                const int k = (dx + 2 * dy + 40) % 10;
                ASSERT_EQ(plain.ScoreTurnedAt(k, dx, dy, &strongPlain), vector.ScoreTurnedAt(k, dx, dy, &strongVector))
                    << k << ": " << dx << "," << dy;
                ASSERT_EQ(strongPlain, strongVector) << k << ": " << dx << "," << dy;
            }
        }
        const Found p = search(plain, 0, -10, xMax, 10);
        const Found v = search(vector, 0, -10, xMax, 10);
        EXPECT_EQ(p.dx, v.dx);
        EXPECT_EQ(p.dy, v.dy);
        EXPECT_EQ(p.angle, v.angle);
        EXPECT_EQ(p.score, v.score);
    }
}

// One aligner reloaded pair after pair without its turned copies (as the
// arrangement's link scorer keeps it) scores every offset of every pair as
// an aligner made for that pair alone, in both forms, whatever sizes the
// pairs before it had.

namespace {

void copyInto(const Bgr24 &src, CImage &image)
{
    ASSERT_EQ(0, image.Create(src.width, src.height, 24));
    ASSERT_EQ(0, image.Lock());
    for (int y = 0; y < src.height; ++y) {
        std::copy(src.row(y), src.row(y) + 3 * src.width, image.Row(y));
    }
    image.Unlock();
}

} // namespace

TEST(PairAligner, ReloadedWithoutTurnedCopiesScoresAsAFreshAligner)
{
    const Bgr24 big = fixtures::scene(300, 200, 12);
    // Pairs of falling and rising sizes, each B cut from where A lies.
    const std::vector<std::pair<Bgr24, Bgr24>> pairs = {
        {fixtures::crop(big, 0, 0, 120, 90), fixtures::crop(big, 70, 6, 120, 90)},
        {fixtures::crop(big, 10, 20, 64, 48), fixtures::crop(big, 40, 18, 70, 50)},
        {fixtures::crop(big, 50, 0, 160, 120), fixtures::crop(big, 150, 10, 140, 110)},
    };
    for (const kernels::Form form : {kernels::Form::Plain, kernels::Form::Vector}) {
        CPairAligner reloaded(nullptr, nullptr, form);
        for (const auto &[a, b] : pairs) {
            CImage imageA, imageB;
            copyInto(a, imageA);
            copyInto(b, imageB);
            reloaded.Reload(&imageA, &imageB, false);
            const CPairAligner fresh(a.pixels.data(), a.stride, a.width, a.height, b.pixels.data(), b.stride, b.width,
                                     b.height, form);
            for (int dy = -12; dy <= 12; dy += 3) {
                for (int dx = 0; dx < a.width - 8; dx += 5) {
                    int strongFresh = -1, strongReloaded = -2;
                    const double scoreFresh = fresh.ScoreAt(dx, dy, &strongFresh);
                    const double scoreReloaded = reloaded.ScoreAt(dx, dy, &strongReloaded);
                    ASSERT_EQ(scoreFresh, scoreReloaded) << a.width << " " << dx << ", " << dy;
                    ASSERT_EQ(strongFresh, strongReloaded);
                }
            }
        }
    }
}
