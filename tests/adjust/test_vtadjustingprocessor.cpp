/*
 * Checks VtAdjustingSettings' defaults and copying, then compares VtAdjustingProcessor's output
 * with byHand, a reference that calls the individual filters in the chain's order and skips each
 * step its settings leave at default. processed() builds a fresh processor sized to the image,
 * applies the settings and runs one process call that must return 1. testImage() supplies a scene
 * whose padding byte in each row is marked. The processor tests also cover a stop flag, repeated
 * calls, buffers whose shape differs from the one the processor was built for, and the tone steps
 * run row by row in one walk.
 */
#include "VtAdjustingProcessor.h"

#include "ContrastSaturation.h"
#include "Looks.h"
#include "RadialEffects.h"
#include "ToneAdjust.h"
#include "WhiteBalance.h"

#include "support_fixtures.h"
#include "support_framesettings.h"
#include "support_imagecompare.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

using fixtures::Bgr24;

namespace {

// 37 pixels: 111 bytes of pixels in a 112-byte row.
constexpr int kW = 37;
constexpr int kH = 29;

Bgr24 testImage()
{
    Bgr24 img = fixtures::scene(kW, kH, 17);
    // Padding bytes carry a mark that nothing may change.
    for (int y = 0; y < kH; ++y) {
        // With 111 pixel bytes in a 112-byte row, stride - 1 is the lone padding byte; the chain
        // test requires it to stay 0x5A after every run.
        img.row(y)[img.stride - 1] = 0x5A;
    }
    return img;
}

// The chain, step by step, as the processor is meant to run it.
Bgr24 byHand(const Bgr24 &input, const VtAdjustingSettings &s)
{
    Bgr24 img = input;
    uint8_t *p = img.pixels.data();
    const int w = img.width, h = img.height, st = img.stride;
    // The descriptor points at the same bytes as p, so the descriptor-based tone and white-balance
    // calls act on the image already changed by the earlier steps.
    ImageDescriptor d{w, h, kImageFormatBgr24, st, p};
    // Contrast and saturation always run here; with both at their default 0 the processor must
    // still leave every byte, as the defaults test requires.
    AdjustContrastSaturation(p, w, h, st, s.contrast, s.saturation);
    // The tone object is created only when one of its two steps is selected, and brightness always
    // runs before sharpening when both are.
    if (s.brightness != 0 || s.sharpness != 0) {
        CToneAdjust *tone = nullptr;
        ToneAdjustCreate(&tone);
        if (s.brightness != 0) {
            ToneAdjustBrightness(tone, s.brightness, &d);
        }
        if (s.sharpness != 0) {
            ToneAdjustSharpen(tone, s.sharpness, &d);
        }
        ToneAdjustFree(tone);
    }
    // 5000 K with tint 10 is the default pair, which the white-balance tests show to be the
    // identity matrix; any other pair runs custom mode 8 with those values.
    if (s.temperature != 5000 || s.tint != 10) {
        CWhiteBalance *wb = nullptr;
        WhiteBalanceCreate(&wb);
        const WhiteBalanceParams params{8, s.temperature, s.tint};
        WhiteBalanceApply(wb, &params, &d);
        WhiteBalanceFree(wb);
    }
    // Only 1 and 2 select a look; any other value, such as 3, skips this step.
    if (s.lookMode == 1) {
        ApplyLookLut3D(p, w, h, st);
    } else if (s.lookMode == 2) {
        ConvertToMonochrome(p, w, h, st);
    }
    // Toning runs when any colour differs from 255. The uint8_t casts keep the low byte, so 511
    // reaches the filter as 255, which one chain row depends on.
    if (s.toneColorR != 255 || s.toneColorG != 255 || s.toneColorB != 255) {
        ApplyColorToning(p, w, h, st, uint8_t(s.toneColorR), uint8_t(s.toneColorG), uint8_t(s.toneColorB),
                         s.toneStrength, s.toneProtectHighlights);
    }
    std::vector<uint8_t> copy;
    // Blur reads a snapshot and writes into img, because the filter takes a separate source and
    // destination; only amounts above 0 run it.
    if (s.blurAmount > 0) {
        copy = img.pixels;
        BlendRadialGaussianBlur(copy.data(), w, h, st, p, s.blurAmount, s.blurCenterWeight);
    }
    if (s.warpAmount > 0) {
        // The snapshot is retaken so that warp reads the blurred bytes when both steps are on.
        copy = img.pixels;
        WarpRadial(copy.data(), w, h, st, p, s.warpAmount);
    }
    // Vignette runs last, for negative strengths as well as positive ones.
    if (s.vignette != 0) {
        ApplyVignette(p, w, h, st, s.vignette);
    }
    return img;
}

Bgr24 processed(const Bgr24 &input, const VtAdjustingSettings &s)
{
    // A fresh processor per call keeps each reference result free of anything an earlier run left
    // in a processor.
    VtAdjustingProcessor processor(input.width, input.height);
    processor.setSettings(s);
    Bgr24 img = input;
    EXPECT_EQ(processor.process(img.pixels.data(), img.width, img.height, img.stride), 1);
    return img;
}

using Change = std::function<void(VtAdjustingSettings &)>;

struct NamedChange {
    const char *what;
    Change change;
};

// The six fields the adjusting frame writes, all away from their defaults.
void frameSix(VtAdjustingSettings &s)
{
    s.contrast = 30;
    s.saturation = -40;
    s.brightness = 25;
    s.sharpness = 60;
    s.temperature = 3500;
    s.tint = -20;
}

// Starts from the default settings, so each row states only the fields it changes.
VtAdjustingSettings with(const Change &change)
{
    VtAdjustingSettings s;
    change(s);
    return s;
}

} // namespace

// ---- Settings ----------------------------------------------------------

TEST(VtAdjustingSettings, DefaultsInFieldOrder)
{
    const VtAdjustingSettings s;
    // Listed in field order, so the expected values read in the same order as the struct; the one
    // boolean is checked separately.
    const int32_t ints[] = {s.lookMode,   s.toneColorB, s.toneColorG, s.toneColorR,  s.toneStrength,
                            s.contrast,   s.saturation, s.vignette,   s.blurAmount,  s.blurCenterWeight,
                            s.warpAmount, s.brightness, s.sharpness,  s.temperature, s.tint};
    const int32_t expected[] = {0, 255, 255, 255, 50, 0, 0, 0, 0, 50, 0, 0, 0, 5000, 10};
    EXPECT_TRUE(std::equal(std::begin(ints), std::end(ints), std::begin(expected)));
    EXPECT_TRUE(s.toneProtectHighlights);
    EXPECT_TRUE(s.isDefault());
}

TEST(VtAdjustingSettings, AnySingleChangeIsNotDefaultAndAssignmentRestores)
{
    // Each change moves exactly one field off its default, some by a single step, so isDefault
    // must compare every field against its exact default.
    const NamedChange changes[] = {
        {"lookMode", [](auto &s) { s.lookMode = 3; }},
        {"toneColorB", [](auto &s) { s.toneColorB = 0; }},
        {"toneColorG", [](auto &s) { s.toneColorG = 254; }},
        {"toneColorR", [](auto &s) { s.toneColorR = 511; }},
        {"toneStrength", [](auto &s) { s.toneStrength = 0; }},
        {"toneProtectHighlights", [](auto &s) { s.toneProtectHighlights = false; }},
        {"contrast", [](auto &s) { s.contrast = -1; }},
        {"saturation", [](auto &s) { s.saturation = 100; }},
        {"vignette", [](auto &s) { s.vignette = -30; }},
        {"blurAmount", [](auto &s) { s.blurAmount = 2; }},
        {"blurCenterWeight", [](auto &s) { s.blurCenterWeight = 51; }},
        {"warpAmount", [](auto &s) { s.warpAmount = 1; }},
        {"brightness", [](auto &s) { s.brightness = 1; }},
        {"sharpness", [](auto &s) { s.sharpness = 100; }},
        {"temperature", [](auto &s) { s.temperature = 5050; }},
        {"tint", [](auto &s) { s.tint = 11; }},
    };
    for (const auto &c : changes) {
        VtAdjustingSettings s = with(c.change);
        EXPECT_FALSE(s.isDefault()) << c.what;

        VtAdjustingSettings copy;
        copy = s;
        EXPECT_FALSE(copy.isDefault()) << c.what << " is copied";
        VtAdjustingSettings copied(s);
        EXPECT_FALSE(copied.isDefault()) << c.what << " is copy-constructed";
        VtAdjustingSettings viaCopyFrom;
        viaCopyFrom.copyFrom(s);
        EXPECT_FALSE(viaCopyFrom.isDefault()) << c.what << " is copied field by field";

        // Assigning through a reference to s makes this a self-assignment.
        VtAdjustingSettings &self = s;
        s = self;
        EXPECT_FALSE(s.isDefault()) << c.what << " survives self-assignment";

        // Assigning a default-constructed value must clear the change again.
        s = VtAdjustingSettings();
        EXPECT_TRUE(s.isDefault()) << c.what;
    }
}

// ---- Processing --------------------------------------------------------

TEST(VtAdjustingProcessor, DefaultSettingsLeaveEveryByte)
{
    const Bgr24 original = testImage();
    const Bgr24 out = processed(original, VtAdjustingSettings());
    EXPECT_EQ(out.pixels, original.pixels);
}

TEST(VtAdjustingProcessor, SettingsThatSelectNothingLeaveEveryByte)
{
    // Each row changes settings without selecting a step: look mode 3 is neither look, the centre
    // weight matters only with a positive blur amount, toning is skipped while all three colours
    // are 255, and strength 0 toning must leave the pixels too.
    const NamedChange changes[] = {
        {"look mode 3", [](auto &s) { s.lookMode = 3; }},
        {"blur amount 0 with another centre weight", [](auto &s) { s.blurCenterWeight = 90; }},
        {"negative blur amount", [](auto &s) { s.blurAmount = -5; }},
        {"negative warp amount", [](auto &s) { s.warpAmount = -5; }},
        {"white toning at any strength",
         [](auto &s) {
             s.toneStrength = 100;
             s.toneProtectHighlights = false;
         }},
        {"coloured toning at strength 0",
         [](auto &s) {
             s.toneColorB = 0;
             s.toneStrength = 0;
         }},
    };
    const Bgr24 original = testImage();
    for (const auto &c : changes) {
        const Bgr24 out = processed(original, with(c.change));
        EXPECT_EQ(out.pixels, original.pixels) << c.what;
    }
}

TEST(VtAdjustingProcessor, RunsTheChainInItsFixedOrder)
{
    // Each row must match byHand and also change the image, so no row can pass by selecting
    // nothing in both.
    const NamedChange rows[] = {
        {"the adjusting frame's six", frameSix},
        {"tint alone runs white balance", [](auto &s) { s.tint = 11; }},
        {"temperature alone runs white balance", [](auto &s) { s.temperature = 9000; }},
        {"sharpening without brightness", [](auto &s) { s.sharpness = 100; }},
        {"brightness then look",
         [](auto &s) {
             s.brightness = -50;
             s.lookMode = 1;
         }},
        {"monochrome then toning",
         [](auto &s) {
             s.lookMode = 2;
             s.toneColorR = 200;
             s.toneColorG = 150;
             s.toneColorB = 90;
         }},
        {"toning colour 511 passes 255",
         [](auto &s) {
             s.toneColorR = 511;
             s.toneColorG = 40;
             s.toneStrength = 80;
         }},
        {"blur, warp and vignette",
         [](auto &s) {
             s.contrast = 10;
             s.blurAmount = 2;
             s.blurCenterWeight = 20;
             s.warpAmount = 30;
             s.vignette = 40;
         }},
        {"warp after blur",
         [](auto &s) {
             s.blurAmount = 1;
             s.warpAmount = 100;
         }},
        {"negative vignette", [](auto &s) { s.vignette = -30; }},
        {"everything",
         [](auto &s) {
             s.lookMode = 1;
             s.toneColorR = 240;
             s.contrast = -20;
             s.saturation = 50;
             s.vignette = 100;
             s.blurAmount = 3;
             s.warpAmount = 5;
             s.brightness = 100;
             s.sharpness = 10;
             s.temperature = 12000;
             s.tint = 150;
         }},
    };
    const Bgr24 original = testImage();
    for (const auto &r : rows) {
        const VtAdjustingSettings s = with(r.change);
        const Bgr24 expected = byHand(original, s);
        const Bgr24 out = processed(original, s);
        EXPECT_TRUE(fixtures::sameBgr(out, expected)) << r.what;
        EXPECT_NE(out.pixels, original.pixels) << r.what << " changes the image";
        // The padding byte of every row must survive all steps, blur and warp included.
        for (int y = 0; y < kH; ++y) {
            ASSERT_EQ(out.row(y)[out.stride - 1], 0x5A) << r.what << ": padding of row " << y;
        }
    }
}

// A run made pointless is given up: a stop flag already set leaves every
// byte and reports 0, whichever steps the settings select; a flag that
// stays clear gives exactly the bytes of the plain call.
TEST(VtAdjustingProcessor, AStopFlagGivesUpTheChainAndAClearOneChangesNothing)
{
    const NamedChange rows[] = {
        {"the adjusting frame's six", frameSix},
        {"look and toning",
         [](auto &s) {
             s.lookMode = 2;
             s.toneColorR = 200;
         }},
        {"blur", [](auto &s) { s.blurAmount = 2; }},
        {"warp", [](auto &s) { s.warpAmount = 30; }},
        {"vignette", [](auto &s) { s.vignette = 40; }},
    };
    const Bgr24 original = testImage();
    for (const auto &r : rows) {
        const VtAdjustingSettings s = with(r.change);
        VtAdjustingProcessor processor(kW, kH);
        processor.setSettings(s);

        // With the flag set before the call, process must return 0 and leave every byte.
        const std::atomic<bool> stop{true};
        Bgr24 stopped = original;
        EXPECT_EQ(processor.process(stopped.pixels.data(), kW, kH, stopped.stride, &stop), 0) << r.what;
        EXPECT_EQ(stopped.pixels, original.pixels) << r.what << ": a stopped chain still ran";

        // The same processor with a clear flag must return 1 and give the bytes of a flagless run
        // on a fresh processor, so the stopped call left nothing behind that changes later output.
        const std::atomic<bool> go{false};
        Bgr24 finished = original;
        EXPECT_EQ(processor.process(finished.pixels.data(), kW, kH, finished.stride, &go), 1) << r.what;
        EXPECT_EQ(finished.pixels, processed(original, s).pixels) << r.what;
    }
}

TEST(VtAdjustingProcessor, ProcessingTwiceAppliesTwiceAndNewSettingsTakeEffect)
{
    const Bgr24 original = testImage();
    VtAdjustingSettings s;
    s.brightness = 40;
    VtAdjustingProcessor processor(kW, kH);
    processor.setSettings(s);
    Bgr24 img = original;
    // The second call works on the output of the first, so the expected image is byHand applied to
    // its own result.
    processor.process(img.pixels.data(), kW, kH, img.stride);
    processor.process(img.pixels.data(), kW, kH, img.stride);
    EXPECT_TRUE(fixtures::sameBgr(img, byHand(byHand(original, s), s)));

    // Replacing the settings drops brightness 40; the second image must show only the 2500 K white
    // balance.
    s = VtAdjustingSettings();
    s.temperature = 2500;
    processor.setSettings(s);
    Bgr24 second = original;
    processor.process(second.pixels.data(), kW, kH, second.stride);
    EXPECT_TRUE(fixtures::sameBgr(second, byHand(original, s)));
}

TEST(VtAdjustingProcessor, OtherShapesAreLeftUntouched)
{
    // Every effect on, so that a shape the scratch buffer does not fit
    // would be read or written past its end.
    VtAdjustingSettings s;
    s.contrast = 50;
    s.brightness = 20;
    s.temperature = 3000;
    s.blurAmount = 2;
    s.warpAmount = 10;
    s.vignette = 30;
    VtAdjustingProcessor processor(kW, kH);
    processor.setSettings(s);

    struct Row {
        const char *what;
        int w, h, stride;
    };
    // Row stride for kW pixels, 112 by the layout above; each row below departs from kW, kH or
    // this stride.
    const int padded = fixtures::paddedStride24(kW);
    const Row rows[] = {
        {"wider", kW + 1, kH, fixtures::paddedStride24(kW + 1)},
        {"narrower", kW - 1, kH, fixtures::paddedStride24(kW - 1)},
        {"taller", kW, kH + 1, padded},
        {"shorter", kW, kH - 1, padded},
        {"longer rows", kW, kH, padded + 4},
        {"unpadded rows", kW, kH, 3 * kW},
        {"zero width", 0, kH, padded},
        {"negative height", kW, -kH, padded},
    };
    for (const auto &r : rows) {
        // A buffer big enough for what the call claims, and for the
        // processor's own size.
        const size_t claimed = size_t(std::max(r.h, kH)) * size_t(std::max(r.stride, padded));
        std::vector<uint8_t> buffer(claimed + 64);
        // Fixed-seed random bytes fill the whole buffer, the 64 spare bytes included, so the
        // comparison below sees a write anywhere in it.
        fixtures::Rng rng(5);
        for (auto &b : buffer) {
            b = uint8_t(rng.next());
        }
        const auto before = buffer;
        // A shape other than the processor's own is still reported as 1 and leaves every byte.
        EXPECT_EQ(processor.process(buffer.data(), r.w, r.h, r.stride), 1) << r.what;
        EXPECT_EQ(buffer, before) << r.what;
    }
    // A null buffer of the processor's own shape is likewise answered with 1.
    EXPECT_EQ(processor.process(nullptr, kW, kH, padded), 1);

    // The processor still works for its own size afterwards.
    const Bgr24 original = testImage();
    Bgr24 img = original;
    EXPECT_EQ(processor.process(img.pixels.data(), kW, kH, img.stride), 1);
    // The earlier mismatched calls must not have disturbed the processor for its own size.
    EXPECT_TRUE(fixtures::sameBgr(img, byHand(original, s)));
}

// The processor runs contrast and saturation, brightness, sharpening and
// white balance row by row in one walk; the bytes must be those of the four
// filters run one after the other over the whole buffer, on every shape
// (the sharpening's two-row lag and border, images too small to sharpen)
// and at the ends of every range (saturation outside its range applies the
// contrast alone).
TEST(VtAdjustingProcessor, ToneStepsInOneWalkMatchTheFiltersInTurn)
{
    struct Image {
        const char *what;
        Bgr24 img;
    };
    const Image images[] = {
        {"one pixel", fixtures::noise(1, 1, 3)},
        {"4 x 4 (too small to sharpen)", fixtures::noise(4, 4, 4)},
        {"5 x 5 (one sharpened pixel)", fixtures::noise(5, 5, 5)},
        {"wide strip", fixtures::noise(64, 5, 6)},
        {"tall strip", fixtures::noise(5, 64, 7)},
        {"noise with padded rows", fixtures::noise(61, 43, 8)},
        {"scene", fixtures::scene(80, 60, 9)},
        {"every byte value", fixtures::allByteValues()},
        {"primaries", fixtures::primaries(40, 12)},
        {"grey", fixtures::solid(9, 9, 128, 128, 128)},
    };
    // Each row holds the six frame fields; rows ending in 5000 and 10 keep white balance at its
    // default pair, and the second values 101 and -101 put saturation just outside its range.
    const adjusttest::FrameSettings settings[] = {
        {25, 30, 20, 50, 6500, -15},    {-100, -100, -100, 100, 2000, -150},
        {100, 100, 100, 1, 12000, 150}, {0, 101, 0, 0, 5000, 10},
        {40, -101, 0, 0, 5000, 10},     {0, 0, 0, 100, 5000, 10},
        {0, 0, 60, 0, 5000, 10},        {0, 0, 0, 0, 3000, 10},
        {0, -60, 0, 30, 5000, 11},      {-30, 0, -40, 75, 5000, 10},
        {70, 5, 0, 0, 8000, 40},
    };
    // 10 images × 11 settings rows give 110 comparisons, each against the step-by-step reference.
    for (const auto &image : images) {
        for (const auto &six : settings) {
            const VtAdjustingSettings s = six.settings();
            const Bgr24 expected = byHand(image.img, s);
            const Bgr24 out = processed(image.img, s);
            EXPECT_TRUE(fixtures::sameBgr(out, expected)) << image.what << " with " << six;
        }
    }
}
