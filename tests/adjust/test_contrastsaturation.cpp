// Contrast curve and saturation on 8-bit blue-green-red pixels.

#include "ContrastSaturation.h"

#include "support_fixtures.h"
#include "support_imagecompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace fixtures;

// Tests AdjustContrastSaturation, which returns 1 on success and 0 on refusal, and
// BuildContrastCurve. The tests cover known curve levels and a monotone curve at every strength,
// and saturation moving channels around the largest one. They also check that a combined call
// matches contrast followed by saturation, that neutral and out-of-range settings behave as
// expected, and that rows with no padding are never overrun.
TEST(ContrastSaturation, ContrastCurveGivesTheKnownLevels)
{
    struct Row {
        int contrast;
        int in;
        int out;
    };
    const Row rows[] = {
        // The strength is quantised through single precision: 20 × k stays
        // just under 1, so 20 is kept (a double-precision strength gives 19).
        {10, 20, 20},    {100, 64, 32},  {100, 192, 224},  {100, 0, 0},  {100, 127, 127},  {100, 128, 128},
        {100, 255, 255}, {-100, 64, 96}, {-100, 192, 160}, {-100, 0, 0}, {-100, 255, 255},
    };
    for (const Row &row : rows) {
        Bgr24 img = fixtures::allByteValues();
        // Height 1 adjusts only the first row; the expected level is read at column `in` in every
        // channel, and the table built alone must give the same level.
        ASSERT_EQ(AdjustContrastSaturation(img.pixels.data(), img.width, 1, img.stride, row.contrast, 0), 1);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(img.at(row.in, 0)[c], row.out) << "contrast " << row.contrast << " in " << row.in;
        }
        uint8_t table[256];
        BuildContrastCurve(table, row.contrast);
        EXPECT_EQ(table[row.in], row.out);
    }
    // Every strength keeps the curve monotone within 0..255.
    for (int contrast = -100; contrast <= 100; ++contrast) {
        uint8_t table[256];
        BuildContrastCurve(table, contrast);
        for (int i = 1; i < 256; ++i) {
            ASSERT_LE(table[i - 1], table[i]) << "contrast " << contrast << " entry " << i;
        }
    }
}

TEST(ContrastSaturation, SaturationMovesChannelsAroundTheLargest)
{
    struct Row {
        const char *name;
        int saturation;
        uint8_t in[3];
        uint8_t out[3];
    };
    // At -100 every channel rises to the largest (200 here); at +100 the lower channels drop to 0;
    // a grey pixel stays as it is at both signs.
    const Row rows[] = {
        {"-100 greys at the largest channel", -100, {10, 200, 100}, {200, 200, 200}},
        {"grey stays grey", 100, {77, 77, 77}, {77, 77, 77}},
        {"grey stays grey, desaturated", -60, {0, 0, 0}, {0, 0, 0}},
        {"+100 pushes the lower channels to 0", 100, {10, 200, 100}, {0, 200, 0}},
    };
    for (const Row &row : rows) {
        Bgr24 img = solid(3, 2, row.in[0], row.in[1], row.in[2]);
        ASSERT_EQ(AdjustContrastSaturation(img.pixels.data(), 3, 2, img.stride, 0, row.saturation), 1) << row.name;
        EXPECT_TRUE(sameBgr(img, solid(3, 2, row.out[0], row.out[1], row.out[2]))) << row.name;
    }
    // On noise: the largest channel never moves, positive values spread the
    // channels and negative values draw them together.
    const Bgr24 original = noise(17, 9, 4);
    // Both signs at small and full strength; per channel, positive values may only lower a channel
    // and negative values only raise it, with the largest channel pinned.
    for (int s : {-100, -30, -1, 1, 30, 100}) {
        Bgr24 img = original;
        ASSERT_EQ(AdjustContrastSaturation(img.pixels.data(), img.width, img.height, img.stride, 0, s), 1);
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                const uint8_t *a = original.at(x, y);
                const uint8_t *b = img.at(x, y);
                const int hi = std::max({a[0], a[1], a[2]});
                ASSERT_EQ(std::max({b[0], b[1], b[2]}), hi) << s << " at " << x << "," << y;
                for (int c = 0; c < 3; ++c) {
                    if (s > 0) {
                        ASSERT_LE(b[c], a[c]) << s;
                    } else {
                        ASSERT_GE(b[c], a[c]) << s;
                    }
                }
            }
        }
    }
}

TEST(ContrastSaturation, BothTogetherEqualContrastThenSaturation)
{
    const Bgr24 original = noise(23, 7, 12);
    // The cases include both extremes at once and mixed signs; the combined call must equal a
    // contrast-only call followed by a saturation-only call.
    for (auto [contrast, saturation] : {std::pair{50, 40}, std::pair{-70, -100}, std::pair{100, 100}}) {
        Bgr24 together = original;
        ASSERT_EQ(AdjustContrastSaturation(together.pixels.data(), 23, 7, together.stride, contrast, saturation), 1);
        Bgr24 apart = original;
        ASSERT_EQ(AdjustContrastSaturation(apart.pixels.data(), 23, 7, apart.stride, contrast, 0), 1);
        ASSERT_EQ(AdjustContrastSaturation(apart.pixels.data(), 23, 7, apart.stride, 0, saturation), 1);
        EXPECT_TRUE(sameBgr(together, apart)) << contrast << ", " << saturation;
    }
}

TEST(ContrastSaturation, NeutralSettingsAndRefusalsLeaveTheBuffer)
{
    const Bgr24 original = noise(7, 5, 21);
    Bgr24 img = original;
    EXPECT_EQ(AdjustContrastSaturation(img.pixels.data(), 7, 5, img.stride, 0, 0), 1);
    EXPECT_TRUE(sameBgr(img, original));

    // Saturation out of range: refused, but the contrast has been applied.
    for (int s : {101, -101}) {
        img = original;
        EXPECT_EQ(AdjustContrastSaturation(img.pixels.data(), 7, 5, img.stride, 50, s), 0);
        Bgr24 contrastOnly = original;
        AdjustContrastSaturation(contrastOnly.pixels.data(), 7, 5, contrastOnly.stride, 50, 0);
        EXPECT_TRUE(sameBgr(img, contrastOnly)) << s;
        EXPECT_FALSE(sameBgr(img, original)) << s;
    }

    // Unusable buffers: see test_unusablebuffers.cpp.
}

TEST(ContrastSaturation, TightRowsAreNotOverrun)
{
    // Rows exactly 3 × width bytes, the buffer ending at the last pixel: any
    // access past it trips the address sanitizer.
    const int w = 5;
    const int h = 3;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * 3 * h);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // 37 is odd, so the 45 bytes i × 37 mod 256 are all distinct.
        pixels[i] = static_cast<uint8_t>(i * 37);
    }
    std::vector<uint8_t> copy = pixels;
    ASSERT_EQ(AdjustContrastSaturation(pixels.data(), w, h, w * 3, 60, -40), 1);
    // The buffer must have changed, so the call reached the pixels rather than returning early.
    EXPECT_NE(pixels, copy);
}
