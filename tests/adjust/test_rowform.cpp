// The vector row paths of saturation, sharpening and white balance give the
// plain paths' bytes to the last bit: over every colour, over seeded noise
// of widths around the vector width and its remainders, and over the
// extremes where a 16-bit lane, a saturating pack or a clamp would go wrong
// first.

#include "ContrastSaturation.h"
#include "RowForm.h"
#include "ToneAdjust.h"
#include "VtAdjustingProcessor.h"
#include "WhiteBalance.h"

#include "support_fixtures.h"
#include "support_framesettings.h"
#include "support_imagecompare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixtures::Bgr24;

namespace {

// Every 24-bit colour once: 4096 × 4096 pixels.
const Bgr24 &everyColour()
{
    static const Bgr24 image = [] {
        Bgr24 img(4096, 4096);
        for (int y = 0; y < 4096; ++y) {
            uint8_t *p = img.row(y);
            for (int x = 0; x < 4096; ++x, p += 3) {
                const uint32_t i = static_cast<uint32_t>(y) * 4096 + static_cast<uint32_t>(x);
                p[0] = uint8_t(i);
                p[1] = uint8_t(i >> 8);
                p[2] = uint8_t(i >> 16);
            }
        }
        return img;
    }();
    return image;
}

// Every combination of the channel values a clamp or a lane meets first.
Bgr24 extremeCombinations()
{
    const uint8_t values[] = {0, 1, 2, 127, 128, 253, 254, 255};
    Bgr24 img(8 * 8 * 8, 1);
    int x = 0;
    for (uint8_t b : values) {
        for (uint8_t g : values) {
            for (uint8_t r : values) {
                img.set(x++, 0, b, g, r);
            }
        }
    }
    return img;
}

// Black and white in a checkerboard: the largest luma differences, both
// signs.
Bgr24 checkerboard(int w, int h)
{
    Bgr24 img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t v = ((x + y) & 1) ? 255 : 0;
            img.set(x, y, v, v, v);
        }
    }
    return img;
}

// Widths below, at and around the 16-pixel vector width with the
// sharpening's two-pixel border; heights from the smallest sharpened.
const int kWidths[] = {1, 2, 5, 6, 17, 18, 19, 20, 33, 34, 35, 50, 67};
const int kHeights[] = {1, 5, 6, 9};

std::vector<std::pair<std::string, Bgr24>> testImages()
{
    std::vector<std::pair<std::string, Bgr24>> images;
    uint32_t seed = 3700;
    for (int w : kWidths) {
        for (int h : kHeights) {
            const std::string shape = std::to_string(w) + " x " + std::to_string(h);
            images.emplace_back("noise " + shape, fixtures::noise(w, h, seed++));
            images.emplace_back("checkerboard " + shape, checkerboard(w, h));
        }
    }
    images.emplace_back("scene", fixtures::scene(101, 37, 3799));
    images.emplace_back("white", fixtures::solid(40, 7, 255, 255, 255));
    images.emplace_back("black", fixtures::solid(40, 7, 0, 0, 0));
    images.emplace_back("primaries", fixtures::primaries(64, 8));
    images.emplace_back("extreme combinations", extremeCombinations());
    return images;
}

} // namespace

TEST(RowForm, TheVectorPathRunsHere)
{
#if defined(__x86_64__)
    EXPECT_TRUE(rowform::HasSse41());
    EXPECT_EQ(rowform::Best(), rowform::Form::Vector);
#else
    GTEST_SKIP() << "no vector rows on this processor";
#endif
}

// Every colour through contrast, saturation and a brightness map after
// them, as the processor runs them. A contrast beyond the frame's range
// whose curve falls (-300) takes the plain walk in the vector path too.
TEST(RowForm, ContrastSaturationOfEveryColour)
{
    struct Case {
        int contrast, saturation, brightness;
        bool paired; // the vector path reads its pair table
    };
    const Case cases[] = {
        {25, 30, 20, true}, {100, 100, 100, true}, {-100, -100, -100, true}, {-37, -1, 0, true}, {-300, 50, 0, false},
    };
    CToneAdjust *tone = nullptr;
    ASSERT_EQ(ToneAdjustCreate(&tone), kAdjustOk);
    const Bgr24 &input = everyColour();
    for (const Case &c : cases) {
        uint8_t after[256];
        ASSERT_EQ(ToneAdjustBrightnessTable8(tone, c.brightness, after), kAdjustOk);
        const uint8_t *map = c.brightness != 0 ? after : nullptr;
        ContrastSaturationTables plain;
        ContrastSaturationTables vector;
        ASSERT_TRUE(BuildContrastSaturationTables(&plain, c.contrast, c.saturation, map, rowform::Form::Plain));
        ASSERT_TRUE(BuildContrastSaturationTables(&vector, c.contrast, c.saturation, map, rowform::Form::Vector));
        EXPECT_FALSE(plain.paired);
        EXPECT_EQ(vector.paired, c.paired) << c.contrast;
        Bgr24 byPlain = input;
        Bgr24 byVector = input;
        for (int y = 0; y < input.height; ++y) {
            ContrastSaturationRow(plain, byPlain.row(y), input.width);
            ContrastSaturationRow(vector, byVector.row(y), input.width);
        }
        EXPECT_TRUE(fixtures::sameBgr(byVector, byPlain))
            << "contrast " << c.contrast << ", saturation " << c.saturation << ", brightness " << c.brightness;
    }
    ToneAdjustFree(tone);
}

// The whole filter, including a saturation out of range (contrast alone,
// result 0) and padded rows.
TEST(RowForm, ContrastSaturationFilter)
{
    const int settings[][2] = {{25, 30}, {-100, 100}, {40, -101}, {0, 0}, {100, -100}, {0, 1}, {13, -100}, {300, 50}};
    for (const auto &[name, input] : testImages()) {
        for (const auto &s : settings) {
            Bgr24 byPlain = input;
            Bgr24 byVector = input;
            const int32_t plain = AdjustContrastSaturation(byPlain.pixels.data(), input.width, input.height,
                                                           input.stride, s[0], s[1], rowform::Form::Plain);
            const int32_t vector = AdjustContrastSaturation(byVector.pixels.data(), input.width, input.height,
                                                            input.stride, s[0], s[1], rowform::Form::Vector);
            EXPECT_EQ(vector, plain);
            EXPECT_EQ(byVector.pixels, byPlain.pixels) << name << " with " << s[0] << ", " << s[1];
        }
    }
}

// Every threshold step of the amount, the ends of its range and beyond it
// (the vector steps hold amount × 10 in 16 bits up to 3276; past that the
// plain walk takes over).
TEST(RowForm, Sharpening)
{
    const int amounts[] = {1, 10, 24, 25, 49, 50, 74, 75, 99, 100, 101, 250, -30, 3276, 3277, -3276, -3277};
    for (const auto &[name, input] : testImages()) {
        for (int amount : amounts) {
            Bgr24 byPlain = input;
            Bgr24 byVector = input;
            EXPECT_EQ(SharpenLuma(byPlain.pixels.data(), input.width, input.height, input.stride, amount,
                                  rowform::Form::Plain),
                      kAdjustOk);
            EXPECT_EQ(SharpenLuma(byVector.pixels.data(), input.width, input.height, input.stride, amount,
                                  rowform::Form::Vector),
                      kAdjustOk);
            // The padding of every row too: nothing past the pixels moves.
            EXPECT_EQ(byVector.pixels, byPlain.pixels) << name << " amount " << amount;
        }
    }
}

// The ends of both ranges, where matrix entries and clip levels are
// largest and where the red and blue clip levels fall to 0.
TEST(RowForm, WhiteBalance)
{
    const int settings[][2] = {{2000, -150}, {2000, 150}, {12000, -150}, {12000, 150},
                               {6500, -15},  {5000, 11},  {3000, 0},     {9000, 80}};
    CWhiteBalance *wb = nullptr;
    ASSERT_EQ(WhiteBalanceCreate(&wb), kAdjustOk);
    std::vector<std::pair<std::string, Bgr24>> images = testImages();
    images.emplace_back("every byte value", fixtures::allByteValues());
    for (const auto &s : settings) {
        const WhiteBalanceParams params{kWhiteBalanceCustom, s[0], s[1]};
        for (const auto &[name, input] : images) {
            Bgr24 byPlain = input;
            Bgr24 byVector = input;
            ImageDescriptor d{input.width, input.height, kImageFormatBgr24, input.stride, byPlain.pixels.data()};
            WhiteBalanceTable table;
            ASSERT_EQ(WhiteBalancePrepare(wb, &params, &d, &table), kAdjustOk);
            for (int y = 0; y < input.height; ++y) {
                WhiteBalanceRow(table, byPlain.row(y), input.width, rowform::Form::Plain);
                WhiteBalanceRow(table, byVector.row(y), input.width, rowform::Form::Vector);
            }
            EXPECT_EQ(byVector.pixels, byPlain.pixels) << name << " at " << s[0] << " K, tint " << s[1];
        }
    }
    WhiteBalanceFree(wb);
}

// Products far beyond any matrix's (sums up to ±2^31 without overflow):
// the shifted sums leave the 16-bit range on both sides, where the vector
// path's saturating pack must still give the plain clamp.
TEST(RowForm, WhiteBalanceSumsBeyondSixteenBits)
{
    CWhiteBalance *wb = nullptr;
    ASSERT_EQ(WhiteBalanceCreate(&wb), kAdjustOk);
    fixtures::Rng rng(3703);
    WhiteBalanceTable table;
    table.encode = wb->encodeTable;
    for (auto &channel : table.products) {
        for (auto &row : channel) {
            for (int i = 0; i < 3; ++i) {
                row[i] = static_cast<int32_t>(rng.next() % 1400000001u) - 700000000;
            }
            row[3] = 0;
        }
    }
    const Bgr24 input = fixtures::noise(67, 9, 3704);
    Bgr24 byPlain = input;
    Bgr24 byVector = input;
    for (int y = 0; y < input.height; ++y) {
        WhiteBalanceRow(table, byPlain.row(y), input.width, rowform::Form::Plain);
        WhiteBalanceRow(table, byVector.row(y), input.width, rowform::Form::Vector);
    }
    EXPECT_EQ(byVector.pixels, byPlain.pixels);
    WhiteBalanceFree(wb);
}

// The processor's one walk over the rows in both paths, with the frame's
// six settings at typical values and at the ends of their ranges.
TEST(RowForm, ProcessorChain)
{
    const adjusttest::FrameSettings settings[] = {
        {25, 30, 20, 50, 6500, -15},
        {-100, -100, -100, 100, 2000, -150},
        {100, 100, 100, 1, 12000, 150},
        {0, 0, 0, 75, 5000, 10},
    };
    const Bgr24 images[] = {fixtures::scene(203, 67, 3701), fixtures::noise(61, 43, 3702), checkerboard(37, 29)};
    for (const Bgr24 &input : images) {
        for (const adjusttest::FrameSettings &six : settings) {
            const VtAdjustingSettings s = six.settings();
            Bgr24 byPlain = input;
            Bgr24 byVector = input;
            VtAdjustingProcessor plain(input.width, input.height);
            VtAdjustingProcessor vector(input.width, input.height);
            plain.setSettings(s);
            vector.setSettings(s);
            plain.setForm(rowform::Form::Plain);
            vector.setForm(rowform::Form::Vector);
            plain.process(byPlain.pixels.data(), input.width, input.height, input.stride);
            vector.process(byVector.pixels.data(), input.width, input.height, input.stride);
            EXPECT_EQ(byVector.pixels, byPlain.pixels) << input.width << " x " << input.height << " with " << six;
        }
    }
}
