/*
 * Exercises the radial Gaussian blur (its kernel builder, its centre-to-corner mix and the blended
 * blur itself), the radial warp and the vignette. Sources come from fixtures: flat colours, seeded
 * noise, or coordinateImage, whose channel 0 and channel 1 the warp probes read back as the
 * sampled column and row. Destinations often start as sentinel copies of the source, so any byte a
 * filter leaves alone can be told apart from one it wrote. Most checks pair a worked number with a
 * property that must hold over the whole image.
 */
#include "RadialEffects.h"

#include "support_fixtures.h"
#include "support_imagecompare.h"
#include "support_radial.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using fixtures::Bgr24;

namespace {

using radialtest::coordinateImage;
using radialtest::sentinel;

// True only if every byte, row padding included, still holds the 0xA5 fill; an empty pixel vector
// also gives true.
bool untouched(const Bgr24 &img)
{
    for (uint8_t v : img.pixels) {
        if (v != 0xA5) {
            return false;
        }
    }
    return true;
}

} // namespace

// ---- Radial Gaussian blur ----------------------------------------------

struct KernelCase {
    // Expected taps run from left to right, 2 × radius + 1 of them, peaking at 256 in the middle.
    double sigma;
    std::vector<uint32_t> weights;
};

TEST(RadialBlurKernel, WorkedKernels)
{
    const KernelCase cases[] = {
        {1.0, {35, 155, 256, 155, 35}},
        {2.0, {35, 83, 155, 226, 256, 226, 155, 83, 35}},
    };
    for (const auto &c : cases) {
        std::vector<uint32_t> k(64, 0);
        // The returned radius trims the buffer, so trailing zeros from the 64-slot buffer are not
        // compared. Sigma 1 gives radius 2 (5 taps) and sigma 2 gives radius 4 (9 taps).
        const int radius = RadialBlurKernel(c.sigma, k.data(), static_cast<int>(k.size()));
        k.resize(2 * radius + 1);
        EXPECT_EQ(k, c.weights) << "sigma " << c.sigma;
    }
}

TEST(RadialBlurKernel, SigmaIsHeldWhereTheSixteenBitSumStillFits)
{
    std::vector<uint32_t> at100(1024), at400(1024);
    const int r100 = RadialBlurKernel(100.0, at100.data(), 1024);
    const int r400 = RadialBlurKernel(400.0, at400.data(), 1024);
    // Sigma 100 and sigma 400 both stop at radius 200 with identical taps, so large sigmas are
    // capped at one value.
    EXPECT_EQ(r100, 200);
    EXPECT_EQ(r400, 200);
    EXPECT_EQ(at100, at400);
    uint64_t sum = 0;
    for (int j = 0; j <= 2 * r100; ++j) {
        sum += at100[j];
    }
    // The 401 taps together must fit in 16 bits, or the blur's weighted sums would overflow.
    EXPECT_LE(sum, 65535u);

    // A zero sigma yields radius 0. A kernel of 9 taps does not fit into a capacity of 8, and that
    // also yields 0.
    EXPECT_EQ(RadialBlurKernel(0.0, at100.data(), 1024), 0);
    EXPECT_EQ(RadialBlurKernel(2.0, at100.data(), 8), 0) << "nine taps do not fit in eight";
}

TEST(RadialBlurMix, CentreAndCornerMixes)
{
    // 160 × 96: the centre (80, 48) is node (5, 3); node (0, 0) is the
    // top-left corner.
    struct Row {
        int centerWeight;
        int centre;
        int corner;
    };
    // The centre node's mix follows the weight (0 → 205, 50 → 128, 100 → 51). The corner node
    // stays at 205 whatever the weight.
    const Row rows[] = {{50, 128, 205}, {100, 51, 205}, {0, 205, 205}};
    for (const auto &r : rows) {
        EXPECT_EQ(RadialBlurMix(160, 96, r.centerWeight, 5, 3), r.centre) << "weight " << r.centerWeight;
        EXPECT_EQ(RadialBlurMix(160, 96, r.centerWeight, 0, 0), r.corner) << "weight " << r.centerWeight;
    }
}

TEST(BlendRadialGaussianBlur, FlatImageMovesAtMostOneLevel)
{
    struct Row {
        double sigma;
        uint8_t level;
        int w, h;
    };
    // Odd widths pad their rows; 37 × 29 has an inside and a border, 9 × 7
    // is all border for sigma 2; sigma 150 is held to 100 and would
    // overflow the 16-bit sums otherwise.
    const Row rows[] = {{1.0, 128, 37, 29}, {2.0, 255, 37, 29}, {2.0, 255, 9, 7}, {150.0, 255, 41, 23}};
    // Blurring a flat image may lose at most one level to rounding. It must never rise, and it
    // must never fall further, on the inside, on the border, or with a held sigma.
    for (const auto &r : rows) {
        const Bgr24 src = fixtures::solid(r.w, r.h, r.level, r.level, r.level);
        Bgr24 dst(r.w, r.h);
        ASSERT_EQ(BlendRadialGaussianBlur(src.pixels.data(), r.w, r.h, src.stride, dst.pixels.data(), r.sigma, 50), 1);
        for (int y = 0; y < r.h; ++y) {
            for (int x = 0; x < r.w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const int v = dst.at(x, y)[c];
                    ASSERT_TRUE(v == r.level || v == r.level - 1)
                        << "sigma " << r.sigma << " at (" << x << ", " << y << ") gave " << v;
                }
            }
        }
    }
}

TEST(BlendRadialGaussianBlur, CornersAreBlurredMoreThanTheCentre)
{
    // The 128 × 96 noise is cut into 16-pixel cells: change(64, 48) covers the centre cell and
    // change(0, 0) covers the top-left one.
    const Bgr24 src = fixtures::noise(128, 96, 7);
    Bgr24 dst(128, 96);
    ASSERT_EQ(BlendRadialGaussianBlur(src.pixels.data(), 128, 96, src.stride, dst.pixels.data(), 3.0, 100), 1);
    // Mean absolute change over the centre cell and over a corner cell.
    auto change = [&](int x0, int y0) {
        long total = 0;
        for (int y = y0; y < y0 + 16; ++y) {
            for (int x = x0; x < x0 + 16; ++x) {
                for (int c = 0; c < 3; ++c) {
                    total += std::abs(int(src.at(x, y)[c]) - int(dst.at(x, y)[c]));
                }
            }
        }
        return total;
    };
    const long centre = change(64, 48);
    const long corner = change(0, 0);
    EXPECT_GT(centre, 0);
    // The mixes are 51/256 at the centre and 205/256 at the corner, so the corner changes by more
    // than twice as much.
    EXPECT_GT(corner, 2 * centre) << "centre mix 51/256 against corner mix 205/256";
}

TEST(BlendRadialGaussianBlur, WritesNothingWhenItHasNothingToDo)
{
    const Bgr24 src = fixtures::noise(20, 10, 3);
    struct Row {
        const char *what;
        const uint8_t *src;
        int w, h, stride;
        double sigma;
        int result;
    };
    // A zero or negative sigma still reports success (1), yet it must leave every destination byte
    // at 0xA5.
    const Row rows[] = {
        {"sigma 0", src.pixels.data(), 20, 10, src.stride, 0.0, 1},
        {"negative sigma", src.pixels.data(), 20, 10, src.stride, -3.0, 1},
    };
    for (const auto &r : rows) {
        Bgr24 dst = sentinel(src);
        EXPECT_EQ(BlendRadialGaussianBlur(r.src, r.w, r.h, r.stride, dst.pixels.data(), r.sigma, 50), r.result)
            << r.what;
        EXPECT_TRUE(untouched(dst)) << r.what;
    }
}

// ---- Radial warp --------------------------------------------------------

TEST(WarpRadial, AmountZeroCopiesTheWholeBuffer)
{
    Bgr24 src = fixtures::noise(33, 17, 11);
    // Padding bytes are copied too.
    src.row(0)[99] = 42;
    Bgr24 dst = sentinel(src);
    ASSERT_EQ(WarpRadial(src.pixels.data(), 33, 17, src.stride, dst.pixels.data(), 0), 1);
    EXPECT_EQ(dst.pixels, src.pixels);

    Bgr24 negative = sentinel(src);
    ASSERT_EQ(WarpRadial(src.pixels.data(), 33, 17, src.stride, negative.pixels.data(), -20), 1);
    EXPECT_EQ(negative.pixels, src.pixels) << "a negative amount is held at 0";
}

TEST(WarpRadial, FullAmountMagnifiesInsideTheSmallerHalfSize)
{
    // 200 × 100: centre (100, 50), circle radius 50.
    const Bgr24 src = coordinateImage(200, 100);
    Bgr24 dst = sentinel(src);
    ASSERT_EQ(WarpRadial(src.pixels.data(), 200, 100, src.stride, dst.pixels.data(), 100), 1);

    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            const int dx = x - 100, dy = y - 50;
            const uint8_t *p = dst.at(x, y);
            // 2500 = 50², the radius being half the smaller side of 100. Any pixel outside that
            // circle must come out black.
            if (dx * dx + dy * dy > 2500) {
                ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0) << "(" << x << ", " << y << ") beyond the circle";
            }
        }
    }
    // Centre: samples itself. 40 pixels right: scale 0.5 + 0.5 × 40/50 =
    // 0.9, so the source lies 36 pixels right of the centre.
    struct Probe {
        int x, y;
        int sourceX, sourceY;
    };
    // Each probe lies 40 pixels from the centre, left, right or up, so each samples 36 pixels out:
    // (140, 50) reads column 136 and (100, 10) reads row 14. Channel 2 of coordinateImage is
    // expected to stay 200.
    const Probe probes[] = {{100, 50, 100, 50}, {140, 50, 136, 50}, {100, 10, 100, 14}, {60, 50, 64, 50}};
    for (const auto &p : probes) {
        const uint8_t *px = dst.at(p.x, p.y);
        EXPECT_NEAR(px[0], p.sourceX, 1) << "column sampled for (" << p.x << ", " << p.y << ")";
        EXPECT_NEAR(px[1], p.sourceY, 1) << "row sampled for (" << p.x << ", " << p.y << ")";
        EXPECT_EQ(px[2], 200);
    }
}

TEST(WarpRadial, AnyAmountBlacksOutTheCorners)
{
    // The top-left corner lies exactly at the corner distance, beyond any
    // circle; the other corners lie one pixel nearer and are checked where
    // they too lie beyond the circle.
    struct Row {
        int w, h;
        bool allFour;
    };
    // For 64 × 64 and 101 × 37, all four corners lie beyond the circle. For 17 × 90 and 3 × 2,
    // only the top-left corner is checked.
    const Row rows[] = {{64, 64, true}, {101, 37, true}, {17, 90, false}, {3, 2, false}};
    for (const auto &r : rows) {
        const Bgr24 src = fixtures::solid(r.w, r.h, 90, 140, 230);
        Bgr24 dst(r.w, r.h);
        ASSERT_EQ(WarpRadial(src.pixels.data(), r.w, r.h, src.stride, dst.pixels.data(), 1), 1);
        const uint8_t black[3] = {0, 0, 0};
        EXPECT_EQ(std::memcmp(dst.at(0, 0), black, 3), 0) << r.w << " x " << r.h;
        if (r.allFour) {
            EXPECT_EQ(std::memcmp(dst.at(r.w - 1, 0), black, 3), 0) << r.w << " x " << r.h;
            EXPECT_EQ(std::memcmp(dst.at(0, r.h - 1), black, 3), 0) << r.w << " x " << r.h;
            EXPECT_EQ(std::memcmp(dst.at(r.w - 1, r.h - 1), black, 3), 0) << r.w << " x " << r.h;
        }
        // Only images at least 16 pixels each way check that the centre keeps blue 90 and red 230.
        // Green is not checked there.
        if (r.w >= 16 && r.h >= 16) {
            const uint8_t *centre = dst.at((r.w + 1) / 2, (r.h + 1) / 2);
            EXPECT_EQ(centre[0], 90) << r.w << " x " << r.h;
            EXPECT_EQ(centre[2], 230) << r.w << " x " << r.h;
        }
    }
}

TEST(WarpRadial, AmountAboveTheRangeIsHeldAtHundred)
{
    const Bgr24 src = coordinateImage(120, 80);
    Bgr24 at100(120, 80), at300(120, 80);
    ASSERT_EQ(WarpRadial(src.pixels.data(), 120, 80, src.stride, at100.pixels.data(), 100), 1);
    ASSERT_EQ(WarpRadial(src.pixels.data(), 120, 80, src.stride, at300.pixels.data(), 300), 1);
    // An amount of 300 must give the same image as 100, since amounts are held at 100.
    EXPECT_TRUE(fixtures::sameBgr(at100, at300));
}

// ---- Vignette -----------------------------------------------------------

TEST(ApplyVignette, FullAmountKeepsTheCentreAndDividesTheCornerBySixteen)
{
    Bgr24 img = fixtures::solid(201, 101, 255, 160, 64);
    ASSERT_EQ(ApplyVignette(img.pixels.data(), 201, 101, img.stride, 100), 1);
    // Centre (101, 51); the top-left pixel is exactly at the corner distance.
    const uint8_t *centre = img.at(101, 51);
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 160);
    EXPECT_EQ(centre[2], 64);
    const uint8_t *corner = img.at(0, 0);
    // The corner gain is 1/16, and the integer division fixes the expected values at 15, 10 and 4.
    EXPECT_EQ(corner[0], 255 / 16);
    EXPECT_EQ(corner[1], 160 / 16);
    EXPECT_EQ(corner[2], 64 / 16);
    // The gain never rises from the centre outwards.
    for (int x = 102; x < 201; ++x) {
        ASSERT_LE(img.at(x, 51)[0], img.at(x - 1, 51)[0]) << "column " << x;
    }
}

TEST(ApplyVignette, AmountZeroChangesNothing)
{
    const Bgr24 original = fixtures::noise(31, 9, 5);
    Bgr24 img = original;
    EXPECT_EQ(ApplyVignette(img.pixels.data(), 31, 9, img.stride, 0), 1);
    EXPECT_EQ(img.pixels, original.pixels);
}

TEST(ApplyVignette, NegativeAmountsBrightenAndSaturate)
{
    // Without saturation the brightened edges would wrap round to dark
    // values; -400 also exceeds what a 16-bit gain can hold.
    const int amounts[] = {-30, -100, -400};
    for (int amount : amounts) {
        const Bgr24 original = fixtures::noise(64, 40, 9);
        Bgr24 img = original;
        ASSERT_EQ(ApplyVignette(img.pixels.data(), 64, 40, img.stride, amount), 1);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 64; ++x) {
                for (int c = 0; c < 3; ++c) {
                    // A brightening vignette must never lower a channel. Any wrap-around past 255
                    // would show up here as a drop.
                    ASSERT_GE(img.at(x, y)[c], original.at(x, y)[c])
                        << "amount " << amount << " at (" << x << ", " << y << ")";
                }
            }
        }
        if (amount == -100) {
            // At −100 the corner is multiplied by 16 and held at 255. So 15 becomes 240, while
            // anything from 16 up becomes 255.
            EXPECT_EQ(img.at(0, 0)[0], original.at(0, 0)[0] >= 16 ? 255 : original.at(0, 0)[0] * 16);
        }
    }
}
