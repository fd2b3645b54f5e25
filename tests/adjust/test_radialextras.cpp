// The further radial filters (lens and elliptic warps, 3 × 3 and pyramid
// blurs, zoom blurs) and the plane pyramid routines they are built from.

#include "RadialExtras.h"

#include "support_fixtures.h"
#include "support_imagecompare.h"
#include "support_radial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using fixtures::Bgr24;

namespace {

using radialtest::coordinateImage;
using radialtest::sentinel;

// Sum of absolute differences between horizontal and vertical neighbours:
// what a blur lowers.
long variation(const Bgr24 &img)
{
    long sum = 0;
    for (int y = 0; y + 1 < img.height; ++y) {
        for (int x = 0; x + 1 < img.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                sum += std::abs(img.at(x, y)[c] - img.at(x + 1, y)[c]);
                sum += std::abs(img.at(x, y)[c] - img.at(x, y + 1)[c]);
            }
        }
    }
    return sum;
}

using Filter = int (*)(const uint8_t *, int, int, int, uint8_t *, int, int);

struct NamedFilter {
    const char *name;
    Filter run;
    int first; // a setting that changes the image
    int second;
};

const NamedFilter kFilters[] = {
    {"lens", WarpLensDistortion, 60, 30},
    {"elliptic", WarpElliptic, 60, 40},
    {"binomial blur", BlendRadialBinomialBlur, 0, 50},
    {"pyramid blur", BlendRadialPyramidBlur, 4, 50},
    {"zoom blur", ZoomBlur, 12, 0},
    {"reduced zoom blur", ZoomBlurReduced, 12, 0},
};

} // namespace

// ---- Plane routines ------------------------------------------------------

TEST(PlanePyramid, LevelCount)
{
    struct Case {
        int a, b, levels;
    };
    const Case cases[] = {
        {100, 4, 4},                                             // 100, 50, 25, 12, 6 stay at or above 4
        {4, 4, 0},   {3, 4, 0}, {7, 4, 0}, {8, 4, 1}, {8, 0, 3}, // the floor is at least 1: 8, 4, 2, 1
        {1, -5, 0},  {0, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PyramidLevelCount(c.a, c.b), c.levels) << c.a << ", " << c.b;
    }
}

TEST(PlanePyramid, ReduceAndExpandWorkedRows)
{
    // 1-2-1 inside, the plain mean of two where the window leaves the row.
    const uint8_t row[5] = {0, 0, 64, 0, 0};
    uint8_t half[3] = {};
    PlaneReduce(row, 5, 1, half);
    EXPECT_EQ(std::vector<int>(half, half + 3), (std::vector<int>{0, 32, 0}));
    const uint8_t edges[5] = {10, 20, 30, 40, 50};
    PlaneReduce(edges, 5, 1, half);
    EXPECT_EQ(std::vector<int>(half, half + 3), (std::vector<int>{15, 30, 45}));

    // Even positions copy, odd ones average their neighbours; a last odd
    // position without a right neighbour copies the left one.
    const uint8_t small[3] = {0, 32, 0};
    uint8_t back[6] = {};
    PlaneExpand(small, 5, 1, back);
    EXPECT_EQ(std::vector<int>(back, back + 5), (std::vector<int>{0, 16, 32, 16, 0}));
    PlaneExpand(small, 6, 1, back);
    EXPECT_EQ(std::vector<int>(back, back + 6), (std::vector<int>{0, 16, 32, 16, 0, 0}));

    // In two dimensions an odd-odd position averages four.
    const uint8_t square[4] = {0, 40, 80, 120};
    uint8_t grown[9] = {};
    PlaneExpand(square, 3, 3, grown);
    EXPECT_EQ(grown[4], 60);
    EXPECT_EQ(grown[1], 20);
    EXPECT_EQ(grown[3], 40);
}

TEST(PlanePyramid, DetailRebuildsThePlaneExactly)
{
    const int sizes[][2] = {{37, 23}, {16, 16}, {1, 9}, {2, 1}};
    fixtures::Rng rng(7);
    for (const auto &s : sizes) {
        const int w = s[0];
        const int h = s[1];
        std::vector<uint8_t> plane(static_cast<size_t>(w) * h);
        for (auto &v : plane) {
            v = static_cast<uint8_t>(rng.uniform(0, 255));
        }
        std::vector<uint8_t> half(static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2));
        std::vector<uint8_t> expanded(plane.size());
        std::vector<int16_t> detail(plane.size());
        std::vector<uint8_t> rebuilt(plane.size());
        PlaneReduce(plane.data(), w, h, half.data());
        PlaneExpand(half.data(), w, h, expanded.data());
        PlaneDetail(plane.data(), expanded.data(), w, h, detail.data());
        PlaneAddDetail(expanded.data(), detail.data(), w, h, rebuilt.data());
        EXPECT_EQ(rebuilt, plane) << w << " x " << h;
    }
}

TEST(PlanePyramid, BinomialSmoothing)
{
    // An impulse of 64 spreads as 64 × (1 2 1)ᵀ(1 2 1) / 16.
    std::vector<uint8_t> plane(25, 0);
    plane[12] = 64;
    ASSERT_EQ(PlaneSmooth3x3(plane.data(), 5, 5), 1);
    const std::vector<uint8_t> expected = {
        0, 0, 0,  0, 0, //
        0, 4, 8,  4, 0, //
        0, 8, 16, 8, 0, //
        0, 4, 8,  4, 0, //
        0, 0, 0,  0, 0,
    };
    EXPECT_EQ(plane, expected);

    // The border stays, and planes without an inside are left alone.
    std::vector<uint8_t> edge(25, 0);
    edge[0] = 200;
    edge[2] = 100;
    ASSERT_EQ(PlaneSmooth3x3(edge.data(), 5, 5), 1);
    EXPECT_EQ(edge[0], 200);
    EXPECT_EQ(edge[2], 100);
    EXPECT_EQ(edge[7], (100 * 2 / 4) / 4); // below the bright border pixel
    std::vector<uint8_t> thin = {9, 200, 9, 9, 200, 9};
    ASSERT_EQ(PlaneSmooth3x3(thin.data(), 3, 2), 1);
    EXPECT_EQ(thin, (std::vector<uint8_t>{9, 200, 9, 9, 200, 9}));
}

TEST(PlanePyramid, DetailSmoothingDampsBelowTheFirstRow)
{
    // Flat detail of ±64: the first row's sums keep their scale (>> 2), the
    // others are cut to a quarter (>> 4), and the vertical sum by 16.
    for (int sign : {1, -1}) {
        std::vector<int16_t> detail(25, static_cast<int16_t>(64 * sign));
        ASSERT_EQ(DetailSmooth3x3(detail.data(), 5, 5), 1);
        // Row 1: (64 + 2 × 16 + 16) >> 4 = 7; rows 2 and 3: 64 >> 4 = 4,
        // with the shifts rounding toward minus infinity.
        const int row1 = sign > 0 ? 7 : -7;
        const int inner = sign > 0 ? 4 : -4;
        for (int x = 1; x < 4; ++x) {
            EXPECT_EQ(detail[5 + x], row1) << x;
            EXPECT_EQ(detail[10 + x], inner) << x;
            EXPECT_EQ(detail[15 + x], inner) << x;
        }
        EXPECT_EQ(detail[0], 64 * sign);
        EXPECT_EQ(detail[24], 64 * sign);
        EXPECT_EQ(detail[9], 64 * sign) << "last column";
    }
}

// ---- Warps ---------------------------------------------------------------

TEST(WarpLensDistortion, WorkedNodeAndCentre)
{
    // 192 × 96: centre (96, 48), half-diagonal √(96² + 48²). Strength 100,
    // balance 50: q = 0.1875, l = 0.0625. Pixel (32, 48) lies on a node
    // 64 pixels left of the centre: ρ = 0.5963, scale 0.8539, so it samples
    // 41.35 pixels from the left edge (41 + 89/256).
    const Bgr24 src = coordinateImage(192, 96);
    Bgr24 dst = sentinel(src);
    ASSERT_EQ(WarpLensDistortion(src.pixels.data(), 192, 96, src.stride, dst.pixels.data(), 100, 50), 1);
    EXPECT_EQ(dst.at(32, 48)[0], 41);
    EXPECT_EQ(dst.at(32, 48)[1], 48);
    EXPECT_EQ(dst.at(96, 48)[0], 96) << "the centre samples itself";
    EXPECT_EQ(dst.at(96, 48)[1], 48);
    // Barrel: along the centre row every sample lies nearer the centre.
    for (int x = 0; x < 192; x += 8) {
        const int sampled = dst.at(x, 48)[0];
        EXPECT_LE(std::abs(sampled - 96), std::abs(x - 96)) << x;
    }

    // Pincushion: inside the smaller half-size samples lie farther out.
    ASSERT_EQ(WarpLensDistortion(src.pixels.data(), 192, 96, src.stride, dst.pixels.data(), -100, 50), 1);
    EXPECT_GT(dst.at(64, 48)[0], 0);
    EXPECT_LT(dst.at(64, 48)[0], 64);
}

TEST(WarpLensDistortion, LeavesUnwrittenWhatFallsOutside)
{
    // 400 × 40, pincushion −100 with balance 100 (q = −0.04, l = −0.16),
    // distances over the smaller half-size 20: at the right edge ρ ≈ 10 and
    // the scale 1 − 0.04 × 99 − 0.16 × 9 = −4.4 throws the source far past
    // the left edge. Those pixels keep what the destination held; nothing
    // is ever written black.
    const Bgr24 src = fixtures::solid(400, 40, 50, 60, 70);
    Bgr24 dst = sentinel(src);
    ASSERT_EQ(WarpLensDistortion(src.pixels.data(), 400, 40, src.stride, dst.pixels.data(), -100, 100), 1);
    int written = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 400; ++x) {
            const uint8_t *p = dst.at(x, y);
            if (p[0] == 0xA5 && p[1] == 0xA5 && p[2] == 0xA5) {
                continue;
            }
            ++written;
            ASSERT_EQ(p[0], 50) << x << ", " << y;
        }
    }
    EXPECT_EQ(dst.at(399, 20)[0], 0xA5);
    EXPECT_EQ(dst.at(0, 20)[0], 0xA5);
    EXPECT_EQ(dst.at(200, 20)[0], 50);
    EXPECT_GT(written, 400 * 40 / 10);
}

TEST(WarpElliptic, WorkedSamplesAndBlackOutside)
{
    // 192 × 96, centre (96, 48). With b = 0 rows keep their columns; with
    // a = 100 the column at x = 0 has its vertical offsets squeezed by
    // √0.5 = 724/1024: row 0 samples 48 − 48 × 724/1024 = 14 + 64/1024.
    const Bgr24 src = coordinateImage(192, 96);
    Bgr24 dst = sentinel(src);
    ASSERT_EQ(WarpElliptic(src.pixels.data(), 192, 96, src.stride, dst.pixels.data(), 100, 0), 1);
    EXPECT_EQ(dst.at(0, 0)[0], 0);
    EXPECT_EQ(dst.at(0, 0)[1], 14);
    for (int y = 0; y < 96; y += 5) {
        EXPECT_EQ(dst.at(96, y)[1], y) << "the centre column keeps its rows";
    }

    // Zero amounts give back every pixel.
    ASSERT_EQ(WarpElliptic(src.pixels.data(), 192, 96, src.stride, dst.pixels.data(), 0, 0), 1);
    EXPECT_TRUE(fixtures::sameBgr(dst, src));

    // Negative amounts stretch the offsets: the corners then sample outside.
    ASSERT_EQ(WarpElliptic(src.pixels.data(), 192, 96, src.stride, dst.pixels.data(), -100, -100), 1);
    const uint8_t *corner = dst.at(0, 0);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
    EXPECT_EQ(dst.at(96, 48)[0], 96);
}

// ---- Blurs ---------------------------------------------------------------

TEST(BlendRadialBinomialBlur, WorkedImpulseAtTheCentre)
{
    // 64 × 64, centre (32, 32) on a node, so its cell has H = 0. An impulse
    // of 255 blurs to 63 at the centre and 31 beside it. The mix at H = 0
    // is 0.2 × 256 → 51 for amount 100 and 0.9 × 256 → 230 for amount 0.
    Bgr24 src = fixtures::solid(64, 64, 0, 0, 0);
    src.set(32, 32, 255, 255, 255);
    struct Case {
        int amount;
        int centre; // (255 × (256 − m) + 63 × m) >> 8
        int beside; // (31 × m) >> 8
    };
    const Case cases[] = {{100, 216, 6}, {0, 82, 27}};
    for (const auto &c : cases) {
        Bgr24 dst = sentinel(src);
        ASSERT_EQ(BlendRadialBinomialBlur(src.pixels.data(), 64, 64, src.stride, dst.pixels.data(), 999, c.amount), 1);
        EXPECT_EQ(dst.at(32, 32)[0], c.centre) << c.amount;
        EXPECT_EQ(dst.at(33, 32)[2], c.beside) << c.amount;
        EXPECT_EQ(dst.at(32, 33)[1], c.beside) << c.amount;
        EXPECT_EQ(dst.at(0, 0)[0], 0) << "border pixels blend with themselves";
    }
}

TEST(BlendRadialPyramidBlur, BlursNoiseAndCopiesForNoLevels)
{
    const Bgr24 src = fixtures::noise(61, 45, 3);
    Bgr24 dst = sentinel(src);
    ASSERT_EQ(BlendRadialPyramidBlur(src.pixels.data(), 61, 45, src.stride, dst.pixels.data(), 0, 50), 1);
    EXPECT_EQ(dst.pixels, src.pixels) << "levels 0 copies every byte";
    ASSERT_EQ(BlendRadialPyramidBlur(src.pixels.data(), 61, 45, src.stride, dst.pixels.data(), 1, 50), 1);
    EXPECT_TRUE(fixtures::sameBgr(dst, src)) << "one level has no detail to damp";

    Bgr24 fewer = sentinel(src);
    Bgr24 more = sentinel(src);
    ASSERT_EQ(BlendRadialPyramidBlur(src.pixels.data(), 61, 45, src.stride, fewer.pixels.data(), 2, 50), 1);
    ASSERT_EQ(BlendRadialPyramidBlur(src.pixels.data(), 61, 45, src.stride, more.pixels.data(), 20, 50), 1);
    EXPECT_LT(variation(fewer), variation(src) * 3 / 4);
    EXPECT_LT(variation(more), variation(fewer));
}

TEST(ZoomBlur, WorkedPixelAndCopiedCentre)
{
    // 192 × 96: pixel (0, 48)'s node lies 96 pixels left of the centre, at
    // D = 96 / √(96² + 48²) = 0.894. Radius 0: o = 0.5, and 10 samples give
    // n = trunc(10 × 0.394 / 0.5 + 0.5) = 8 further pixels towards the
    // centre: columns 0..8, whose mean is 4.
    const Bgr24 src = coordinateImage(192, 96);
    Bgr24 dst = sentinel(src);
    ASSERT_EQ(ZoomBlur(src.pixels.data(), 192, 96, src.stride, dst.pixels.data(), 10, 0), 1);
    EXPECT_EQ(dst.at(0, 48)[0], 4);
    EXPECT_EQ(dst.at(0, 48)[1], 48);
    // Cells within o of the centre are copied.
    for (int y = 32; y < 64; ++y) {
        for (int x = 80; x < 112; ++x) {
            ASSERT_TRUE(fixtures::sameBgr(dst.at(x, y), 3, src.at(x, y), 3, 1, 1)) << x << ", " << y;
        }
    }
    // A corner pixel averages along its diagonal, so it moves inwards.
    EXPECT_GT(dst.at(0, 0)[0], 0);
    EXPECT_GT(dst.at(0, 0)[1], 0);
    EXPECT_GT(dst.at(191, 95)[0], 0);

    ASSERT_EQ(ZoomBlur(src.pixels.data(), 192, 96, src.stride, dst.pixels.data(), 0, 0), 1);
    EXPECT_TRUE(fixtures::sameBgr(dst, src)) << "no samples copies the image";
}

TEST(ZoomBlurReduced, SmallImagesTakeThePlainBlurLargeOnesAReducedCopy)
{
    const Bgr24 small = fixtures::noise(96, 64, 11);
    Bgr24 plain = sentinel(small);
    Bgr24 reduced = sentinel(small);
    ASSERT_EQ(ZoomBlur(small.pixels.data(), 96, 64, small.stride, plain.pixels.data(), 9, 20), 1);
    ASSERT_EQ(ZoomBlurReduced(small.pixels.data(), 96, 64, small.stride, reduced.pixels.data(), 9, 20), 1);
    EXPECT_EQ(reduced.pixels, plain.pixels);

    // 1290 wide: halved once. The centre cells keep the source; a flat image
    // stays flat everywhere; the outer cells of noise are smoothed.
    const Bgr24 wide = fixtures::noise(1290, 40, 12);
    Bgr24 out = sentinel(wide);
    ASSERT_EQ(ZoomBlurReduced(wide.pixels.data(), 1290, 40, wide.stride, out.pixels.data(), 9, 0), 1);
    for (int x = 600; x < 690; ++x) {
        ASSERT_TRUE(fixtures::sameBgr(out.at(x, 20), 3, wide.at(x, 20), 3, 1, 1)) << x;
    }
    const Bgr24 edgeIn = fixtures::crop(wide, 0, 0, 64, 40);
    const Bgr24 edgeOut = fixtures::crop(out, 0, 0, 64, 40);
    EXPECT_LT(variation(edgeOut), variation(edgeIn) / 2);

    const Bgr24 flat = fixtures::solid(1300, 24, 30, 120, 220);
    Bgr24 flatOut = sentinel(flat);
    ASSERT_EQ(ZoomBlurReduced(flat.pixels.data(), 1300, 24, flat.stride, flatOut.pixels.data(), 9, 0), 1);
    EXPECT_TRUE(fixtures::sameBgr(flatOut, flat));
}

TEST(RadialExtras, FlatImagesStayFlat)
{
    const Bgr24 flat = fixtures::solid(45, 37, 90, 140, 210);
    Bgr24 dst(45, 37);
    for (const auto &f : kFilters) {
        SCOPED_TRACE(f.name);
        std::fill(dst.pixels.begin(), dst.pixels.end(), uint8_t(0xA5));
        ASSERT_EQ(f.run(flat.pixels.data(), 45, 37, flat.stride, dst.pixels.data(), f.first, f.second), 1);
        if (f.run != WarpLensDistortion && f.run != WarpElliptic) {
            EXPECT_TRUE(fixtures::sameBgr(dst, flat));
        }
    }
}

TEST(RadialExtras, TightRowsAreNotOverrun)
{
    // Rows exactly 3 × width bytes and buffers ending at the last pixel: an
    // access past them trips the address sanitizer.
    const int sizes[][2] = {{1, 1}, {2, 3}, {17, 5}, {33, 34}};
    for (const auto &s : sizes) {
        const int w = s[0];
        const int h = s[1];
        fixtures::Rng rng(static_cast<uint32_t>(w * 100 + h));
        std::vector<uint8_t> src(static_cast<size_t>(3) * w * h);
        for (auto &v : src) {
            v = static_cast<uint8_t>(rng.uniform(0, 255));
        }
        std::vector<uint8_t> dst(src.size());
        for (const auto &f : kFilters) {
            EXPECT_EQ(f.run(src.data(), w, h, 3 * w, dst.data(), f.first, f.second), 1) << f.name << " " << w;
            EXPECT_EQ(f.run(src.data(), w, h, 3 * w, dst.data(), -f.first, 100), 1) << f.name << " " << w;
        }
    }
}
