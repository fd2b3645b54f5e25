// The tone object: sRGB tables, brightness curves in linear light, contrast
// tables, histograms with automatic gain, and luma sharpening.

#include "ToneAdjust.h"

#include "support_fixtures.h"
#include "support_imagecompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace fixtures;

namespace {

struct ToneDeleter {
    void operator()(CToneAdjust *tone) const { ToneAdjustFree(tone); }
};
using TonePtr = std::unique_ptr<CToneAdjust, ToneDeleter>;

TonePtr makeTone()
{
    CToneAdjust *tone = nullptr;
    EXPECT_EQ(ToneAdjustCreate(&tone), kAdjustOk);
    return TonePtr(tone);
}

ImageDescriptor describe(Bgr24 &img)
{
    return ImageDescriptor{img.width, img.height, kImageFormatBgr24, img.stride, img.pixels.data()};
}

} // namespace

TEST(ToneAdjust, SrgbTablesKeepTheEndsAndRoundTripEveryByte)
{
    TonePtr tone = makeTone();
    ASSERT_TRUE(tone);
    EXPECT_EQ(tone->linearTable8[0], 0);
    EXPECT_EQ(tone->linearTable8[255], 4095);
    EXPECT_EQ(tone->encodeTable8[0], 0);
    EXPECT_EQ(tone->encodeTable8[4095], 255);
    EXPECT_EQ(tone->linearTable16[65535], 65535);
    EXPECT_EQ(tone->encodeTable16[65535], 65535);
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(tone->encodeTable8[tone->linearTable8[v]], v) << v;
    }
    // The shared builders give the very tables of the tone object.
    std::vector<uint16_t> linear(256);
    std::vector<uint8_t> encode(4096);
    BuildSrgbLinearTable8(linear.data());
    BuildSrgbEncodeTable8(encode.data());
    EXPECT_EQ(0, std::memcmp(linear.data(), tone->linearTable8, 256 * sizeof(uint16_t)));
    EXPECT_EQ(0, std::memcmp(encode.data(), tone->encodeTable8, 4096));
}

TEST(ToneAdjust, BrightnessGivesTheKnownLevels)
{
    struct Row {
        int brightness;
        int in;
        int out;
    };
    const Row rows[] = {
        {100, 128, 177}, {100, 64, 97},  {100, 0, 0},  {100, 255, 255},
        {-100, 128, 88}, {-100, 64, 41}, {-100, 0, 0}, {-100, 255, 255},
    };
    TonePtr tone = makeTone();
    for (const Row &row : rows) {
        for (int format : {kImageFormatBgr24, kImageFormatGray8}) {
            Bgr24 img = solid(3, 2, row.in, row.in, row.in);
            ImageDescriptor d = describe(img);
            d.format = format;
            ASSERT_EQ(ToneAdjustBrightness(tone.get(), row.brightness, &d), kAdjustOk);
            // Gray8 reads the first width bytes of each row.
            const int checked = format == kImageFormatBgr24 ? 9 : 3;
            for (int i = 0; i < checked; ++i) {
                EXPECT_EQ(img.row(1)[i], row.out)
                    << "brightness " << row.brightness << " in " << row.in << " format " << format;
            }
        }
    }
}

TEST(ToneAdjust, BrightnessCurvesAreMonotoneAndKeepTheEnds)
{
    TonePtr tone = makeTone();
    std::vector<uint16_t> curve12(4096), curve16(65536);
    for (int b : {-100, -37, -1, 1, 50, 100}) {
        BuildBrightnessCurve12(curve12.data(), b);
        BuildBrightnessCurve16(curve16.data(), b);
        EXPECT_EQ(curve12.front(), 0) << b;
        EXPECT_EQ(curve12.back(), 4095) << b;
        EXPECT_EQ(curve16.front(), 0) << b;
        EXPECT_EQ(curve16.back(), 65535) << b;
        for (size_t i = 1; i < curve12.size(); ++i) {
            ASSERT_LE(curve12[i - 1], curve12[i]) << "brightness " << b << " entry " << i;
        }
        for (size_t i = 1; i < curve16.size(); ++i) {
            ASSERT_LE(curve16[i - 1], curve16[i]) << "brightness " << b << " entry " << i;
        }
        // The image sees the same: monotone in every byte, ends in place,
        // and brighter for positive values.
        Bgr24 img = fixtures::allByteValues();
        ImageDescriptor d = describe(img);
        ASSERT_EQ(ToneAdjustBrightness(tone.get(), b, &d), kAdjustOk);
        EXPECT_EQ(img.at(0, 0)[0], 0);
        EXPECT_EQ(img.at(255, 0)[2], 255);
        for (int v = 1; v < 256; ++v) {
            ASSERT_LE(img.at(v - 1, 0)[1], img.at(v, 0)[1]) << "brightness " << b << " byte " << v;
            if (b > 0) {
                ASSERT_GE(img.at(v, 0)[1], v);
            } else {
                ASSERT_LE(img.at(v, 0)[1], v);
            }
        }
    }
}

TEST(ToneAdjust, SixteenBitBrightnessMatchesEightBitAndReadsUnalignedSamples)
{
    TonePtr tone = makeTone();
    // A 48-bit row placed at an odd address: 256 pixels with v × 257 in all
    // three channels, then the same as 16-bit grey.
    for (int format : {kImageFormatBgr48, kImageFormatGray16}) {
        const int channels = format == kImageFormatBgr48 ? 3 : 1;
        const int stride = 256 * 2 * channels;
        std::vector<uint8_t> storage(stride + 1);
        uint8_t *row = storage.data() + 1;
        for (int v = 0; v < 256; ++v) {
            for (int c = 0; c < channels; ++c) {
                const uint16_t s = static_cast<uint16_t>(v * 257);
                std::memcpy(row + 2 * (channels * v + c), &s, 2);
            }
        }
        ImageDescriptor d{256, 1, format, stride, row};
        ASSERT_EQ(ToneAdjustBrightness(tone.get(), 60, &d), kAdjustOk);
        Bgr24 eight = fixtures::allByteValues();
        ImageDescriptor d8 = describe(eight);
        ASSERT_EQ(ToneAdjustBrightness(tone.get(), 60, &d8), kAdjustOk);
        for (int v = 0; v < 256; ++v) {
            uint16_t s;
            std::memcpy(&s, row + 2 * channels * v, 2);
            // 16-bit precision differs from 8-bit by at most one 8-bit level.
            EXPECT_NEAR(s / 257.0, eight.at(v, 0)[0], 1.0) << "format " << format << " byte " << v;
        }
    }
}

TEST(ToneAdjust, RefusedCallsChangeNothing)
{
    TonePtr tone = makeTone();
    const Bgr24 original = noise(5, 3, 11);
    // Unusable 24-bit buffers: see test_unusablebuffers.cpp. Here, what
    // only a descriptor can get wrong: its format.
    struct Row {
        const char *name;
        int format;
    };
    const Row rows[] = {
        {"format 5", 5},
        {"format 0", 0},
        {"16-bit rows longer than the stride", kImageFormatBgr48},
    };
    for (const Row &row : rows) {
        Bgr24 img = original;
        ImageDescriptor d{5, 3, row.format, original.stride, img.pixels.data()};
        EXPECT_EQ(ToneAdjustBrightness(tone.get(), 40, &d), kAdjustBadArgument) << row.name;
        EXPECT_EQ(ToneAdjustContrast(tone.get(), 40, &d), kAdjustBadArgument) << row.name;
        EXPECT_EQ(ToneAdjustAnalyse(tone.get(), &d), kAdjustBadArgument) << row.name;
        EXPECT_EQ(ToneAdjustAutoLevels(tone.get(), &d), kAdjustBadArgument) << row.name;
        EXPECT_TRUE(sameBgr(img, original)) << row.name;
    }
    Bgr24 img = original;
    ImageDescriptor d = describe(img);
    EXPECT_EQ(ToneAdjustBrightness(nullptr, 40, &d), kAdjustBadArgument);
    EXPECT_EQ(ToneAdjustContrast(nullptr, 40, &d), kAdjustBadArgument);
    EXPECT_EQ(ToneAdjustAnalyse(nullptr, &d), kAdjustBadArgument);
    EXPECT_EQ(ToneAdjustAutoGain(nullptr), kAdjustBadArgument);
    EXPECT_EQ(ToneAdjustBrightness(tone.get(), 40, nullptr), kAdjustBadArgument);
    // Histograms take only the 8-bit formats.
    d.format = kImageFormatGray16;
    EXPECT_EQ(ToneAdjustAnalyse(tone.get(), &d), kAdjustBadArgument);
    // Zero amounts are accepted and change nothing.
    d = describe(img);
    EXPECT_EQ(ToneAdjustBrightness(tone.get(), 0, &d), kAdjustOk);
    EXPECT_EQ(ToneAdjustContrast(tone.get(), 0, &d), kAdjustOk);
    EXPECT_EQ(ToneAdjustSharpen(tone.get(), 0, &d), kAdjustOk);
    EXPECT_TRUE(sameBgr(img, original));
}

TEST(ToneAdjust, ContrastTablesBendAroundTheQuarterPoints)
{
    std::vector<uint8_t> t8(256);
    BuildContrastTable8(t8.data(), 100);
    EXPECT_EQ(t8[64], 32);
    EXPECT_EQ(t8[192], 224);
    for (int fixed : {0, 127, 128, 255}) {
        EXPECT_EQ(t8[fixed], fixed) << fixed;
    }
    BuildContrastTable8(t8.data(), -100);
    EXPECT_EQ(t8[64], 96);
    EXPECT_EQ(t8[192], 160);
    // The double-precision strength: 20 × 0.05 is exactly 1 here.
    BuildContrastTable8(t8.data(), 10);
    EXPECT_EQ(t8[20], 19);

    std::vector<uint16_t> t16(65536);
    BuildContrastTable16(t16.data(), 100);
    EXPECT_EQ(t16[16384], 8192);
    EXPECT_EQ(t16[49152], 57344);
    EXPECT_EQ(t16[0], 0);
    EXPECT_EQ(t16[65535], 65535);

    TonePtr tone = makeTone();
    Bgr24 img = fixtures::allByteValues();
    ImageDescriptor d = describe(img);
    ASSERT_EQ(ToneAdjustContrast(tone.get(), 100, &d), kAdjustOk);
    EXPECT_EQ(img.at(64, 0)[0], 32);
    EXPECT_EQ(img.at(192, 0)[2], 224);
}

TEST(ToneAdjust, HistogramsCountLinearBins)
{
    TonePtr tone = makeTone();
    // Two white pixels and four black ones.
    Bgr24 img = solid(3, 2, 0, 0, 0);
    img.set(0, 0, 255, 255, 255);
    img.set(2, 1, 255, 255, 255);
    ImageDescriptor d = describe(img);
    ASSERT_EQ(ToneAdjustAnalyse(tone.get(), &d), kAdjustOk);
    EXPECT_EQ(tone->width, 3);
    EXPECT_EQ(tone->height, 2);
    for (const int32_t *h : {tone->histogramB, tone->histogramG, tone->histogramR, tone->histogramLuma}) {
        EXPECT_EQ(h[0], 4);
        EXPECT_EQ(h[255], 2);
    }
    // A pure red pixel lands in the top red bin and a low luma bin.
    Bgr24 red = solid(1, 1, 0, 0, 255);
    d = describe(red);
    ASSERT_EQ(ToneAdjustAnalyse(tone.get(), &d), kAdjustOk);
    EXPECT_EQ(tone->histogramR[255], 1);
    EXPECT_EQ(tone->histogramB[0], 1);
    EXPECT_EQ(tone->histogramLuma[(306 * 4095) >> 14], 1);

    // An area adds onto the histograms unless asked to clear them, and
    // records the full size.
    Bgr24 big = solid(8, 8, 255, 255, 255);
    ImageAreaDescriptor area{8, 8, kImageFormatBgr24, 2, 3, 1, 1, big.stride, big.at(1, 1)};
    ASSERT_EQ(ToneAdjustAnalyseArea(tone.get(), &area, true), kAdjustOk);
    ASSERT_EQ(ToneAdjustAnalyseArea(tone.get(), &area, false), kAdjustOk);
    EXPECT_EQ(tone->histogramG[255], 12);
    EXPECT_EQ(tone->width, 8);
    EXPECT_EQ(tone->height, 8);
}

TEST(ToneAdjust, AutoGainFollowsTheBrightestTwoPercent)
{
    TonePtr tone = makeTone();
    // The first byte whose linear value falls into histogram bin `bin`.
    const auto levelOfBin = [&](int bin) {
        int level = 0;
        while (level < 255 && (tone->linearTable8[level] >> 4) < bin) {
            ++level;
        }
        return static_cast<uint8_t>(level);
    };
    struct Row {
        const char *name;
        int bin;
        double gain;
    };
    // A solid image fills one bin b of each histogram, so the clip bin is b - 1.
    const Row rows[] = {
        {"black: no gain", 0, 1.0},
        {"white: clip bin 254, gain table", 255, std::sqrt(0.9)},
        {"very dark: clip bin 9, gain capped at 16", 10, 16.0},
        {"dim: clip bin 59, gain 4 x 0.9", 60, 4 * 0.9},
        {"mid: clip bin 99, gain 2 x 0.9", 100, 2 * 0.9},
    };
    for (const Row &row : rows) {
        const uint8_t level = levelOfBin(row.bin);
        ASSERT_EQ(tone->linearTable8[level] >> 4, row.bin) << row.name;
        Bgr24 img = solid(10, 10, level, level, level);
        ImageDescriptor d = describe(img);
        ASSERT_EQ(ToneAdjustAnalyse(tone.get(), &d), kAdjustOk);
        ASSERT_EQ(ToneAdjustAutoGain(tone.get()), kAdjustOk);
        EXPECT_EQ(tone->autoGain, row.gain) << row.name;
        if (row.gain >= 1) {
            EXPECT_EQ(tone->autoGainCurve[4095], 4095) << row.name;
            for (int j = 1; j < 4096; ++j) {
                ASSERT_LE(tone->autoGainCurve[j - 1], tone->autoGainCurve[j]) << row.name << " entry " << j;
            }
        }
        // Auto levels never darken a dark image and never brighten white.
        ASSERT_EQ(ToneAdjustAutoLevels(tone.get(), &d), kAdjustOk);
        if (row.bin > 0 && row.bin < 255) {
            EXPECT_GT(img.at(0, 0)[0], level) << row.name;
        } else {
            EXPECT_LE(img.at(0, 0)[0], level) << row.name;
        }
    }

    // A black image gives exactly the identity, so auto levels then leave
    // any image as it is.
    Bgr24 black = solid(4, 4, 0, 0, 0);
    ImageDescriptor d = describe(black);
    ToneAdjustAnalyse(tone.get(), &d);
    ToneAdjustAutoGain(tone.get());
    for (int j = 0; j < 4096; ++j) {
        ASSERT_EQ(tone->autoGainCurve[j], j) << j;
    }
    Bgr24 img = noise(7, 5, 3);
    const Bgr24 original = img;
    d = describe(img);
    ASSERT_EQ(ToneAdjustAutoLevels(tone.get(), &d), kAdjustOk);
    EXPECT_TRUE(sameBgr(img, original));
}

TEST(ToneAdjust, AutoGainCurvesHoldTheirWorkedEntries)
{
    // Histograms set by hand over a recorded 10 × 10 image (2 % is 2
    // pixels): all counts in one luma bin b give the clip bin b − 1.
    struct Entry {
        int index, value;
    };
    struct Row {
        const char *name;
        int bin;
        double gain;
        std::vector<Entry> entries;
    };
    const Row rows[] = {
        // Shoulder of g = 2 (linear below n = 2047) stretched by 16:
        // entry k reads entry 16 k; from trunc(4095 / 16) = 255 on, 4095.
        {"gain 16", 10, 16.0, {{1, 16}, {127, 2032}, {128, 2048}, {200, 3056}, {254, 3623}, {255, 4095}}},
        // 255 / 99 = 2, g = 1.8 ≤ 2: its own shoulder stretched by 1.8,
        // full from trunc(4095 / 1.8) = 2275 on.
        {"gain 1.8",
         100,
         1.8,
         {{1, 2}, {568, 1022}, {569, 1024}, {1000, 1800}, {2000, 3269}, {2274, 3550}, {2275, 4095}}},
        // Clip bin 254: g = √0.9, a gain per level in 4095ths.
        {"gain table",
         255,
         std::sqrt(0.9),
         {{1, 4095}, {10, 3685}, {1023, 3886}, {1024, 3883}, {2048, 3931}, {4095, 4095}}},
    };
    TonePtr tone = makeTone();
    for (const Row &row : rows) {
        tone->width = 10;
        tone->height = 10;
        for (int32_t *h : {tone->histogramB, tone->histogramG, tone->histogramR, tone->histogramLuma}) {
            std::memset(h, 0, 256 * sizeof(int32_t));
        }
        tone->histogramLuma[row.bin] = 100;
        ASSERT_EQ(ToneAdjustAutoGain(tone.get()), kAdjustOk);
        EXPECT_EQ(tone->autoGain, row.gain) << row.name;
        for (const Entry &e : row.entries) {
            EXPECT_EQ(tone->autoGainCurve[e.index], e.value) << row.name << " entry " << e.index;
        }
    }
}

TEST(ToneAdjust, SharpeningStepsOnlyPastTheThreshold)
{
    // A 5 × 5 grey 100 with a brighter centre: the luma difference of the
    // centre from its blur is 1, 4 or 5.
    struct Row {
        int centre;
        int amount;
        int expected;
    };
    const Row rows[] = {
        {101, 100, 104}, // d = 1 > 0: step (1 × 1000) >> 8 = 3
        {101, 10, 101},  // d = 1 is under the threshold 4
        {104, 10, 104},  // d = 4 is not past it
        {105, 10, 106},  // d = 5: step (5 × 100) >> 8 = 1
        {98, 100, 94},   // d = 98 - 99 = -1: step -1000 >> 8 = -4
        {99, 100, 99},   // the blur rounds down to 99 as well: d = 0
        {101, 0, 101},
    };
    for (const Row &row : rows) {
        Bgr24 img = solid(5, 5, 100, 100, 100);
        img.set(2, 2, row.centre, row.centre, row.centre);
        Bgr24 expected = img;
        expected.set(2, 2, row.expected, row.expected, row.expected);
        ASSERT_EQ(SharpenLuma(img.pixels.data(), 5, 5, img.stride, row.amount), kAdjustOk);
        EXPECT_TRUE(sameBgr(img, expected)) << "centre " << row.centre << " amount " << row.amount;
    }
}

TEST(ToneAdjust, SharpeningLeavesFlatImagesBordersAndTinyImagesAlone)
{
    for (int v : {0, 1, 128, 254, 255}) {
        Bgr24 flat = solid(9, 7, v, v, v);
        const Bgr24 original = flat;
        ImageDescriptor d = describe(flat);
        ASSERT_EQ(ToneAdjustSharpen(nullptr, 100, &d), kAdjustOk);
        EXPECT_TRUE(sameBgr(flat, original)) << v;
    }
    // Sizes of 4 or less either way are left alone, whatever the content.
    for (auto [w, h] : {std::pair{4, 4}, std::pair{4, 9}, std::pair{9, 4}, std::pair{1, 1}}) {
        Bgr24 img = noise(w, h, 5);
        const Bgr24 original = img;
        ASSERT_EQ(SharpenLuma(img.pixels.data(), w, h, img.stride, 100), kAdjustOk);
        EXPECT_TRUE(sameBgr(img, original)) << w << "x" << h;
    }
    // On noise, the two-pixel border stays and the inside changes.
    Bgr24 img = noise(13, 11, 9);
    const Bgr24 original = img;
    ASSERT_EQ(SharpenLuma(img.pixels.data(), 13, 11, img.stride, 100), kAdjustOk);
    int changedInside = 0;
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 13; ++x) {
            const bool border = x < 2 || y < 2 || x > 10 || y > 8;
            const bool same = std::memcmp(img.at(x, y), original.at(x, y), 3) == 0;
            if (border) {
                EXPECT_TRUE(same) << x << "," << y;
            } else if (!same) {
                ++changedInside;
            }
        }
    }
    EXPECT_GT(changedInside, 40);
}

TEST(ToneAdjust, TightRowsAreNotOverrun)
{
    // Rows exactly as long as their pixels, the buffer ending at the last
    // one: any access past it trips the address sanitizer.
    TonePtr tone = makeTone();
    struct Row {
        int format;
        int bytesPerPixel;
    };
    for (const Row &row : {Row{kImageFormatBgr24, 3}, Row{kImageFormatGray8, 1}, Row{kImageFormatBgr48, 6},
                           Row{kImageFormatGray16, 2}}) {
        const int w = 7;
        const int h = 6;
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * row.bytesPerPixel * h);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<uint8_t>(i * 53);
        }
        ImageDescriptor d{w, h, row.format, w * row.bytesPerPixel, pixels.data()};
        EXPECT_EQ(ToneAdjustBrightness(tone.get(), 30, &d), kAdjustOk) << row.format;
        EXPECT_EQ(ToneAdjustContrast(tone.get(), -30, &d), kAdjustOk) << row.format;
        if (row.format == kImageFormatBgr24 || row.format == kImageFormatGray8) {
            EXPECT_EQ(ToneAdjustAnalyse(tone.get(), &d), kAdjustOk);
            EXPECT_EQ(ToneAdjustAutoGain(tone.get()), kAdjustOk);
            EXPECT_EQ(ToneAdjustAutoLevels(tone.get(), &d), kAdjustOk);
        }
        if (row.format == kImageFormatBgr24) {
            EXPECT_EQ(ToneAdjustSharpen(tone.get(), 80, &d), kAdjustOk);
        }
    }
}
