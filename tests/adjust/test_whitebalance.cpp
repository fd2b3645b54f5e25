/*
 * Tests the white-balance module: conversion between temperature/tint and chromaticity, the colour
 * matrix and per-channel clip levels derived from them, the modes that choose a temperature and
 * tint, and applying the matrix to BGR24 images. It also covers grey-world gain estimation and the
 * 8-bit sRGB and matrix helpers. The matrix and clip levels are read back through
 * WhiteBalanceCurrentMatrix right after each setting call, so each helper sets and reads in one
 * step. WbObject owns a CWhiteBalance for the tests that apply to pixels or need its linear table.
 */
#include "WhiteBalance.h"

#include "support_fixtures.h"
#include "support_imagecompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using fixtures::Bgr24;

namespace {

// Nine matrix entries, row by row, and one clip level per channel, both in blue, green, red order.
struct Matrix {
    double m[9];
    double clip[3];
};

Matrix current()
{
    // Value-initialised, so every entry starts at 0 before the call fills it.
    Matrix r{};
    WhiteBalanceCurrentMatrix(r.m, r.clip);
    return r;
}

Matrix afterSetMode(int mode, int temperature, int tint)
{
    // Only mode, temperature and tint matter here; the remaining arguments are passed as null or
    // zero.
    EXPECT_EQ(WhiteBalanceSetMode(mode, temperature, tint, nullptr, 0, 0, 0, nullptr), kAdjustOk);
    return current();
}

Matrix forTemperature(int temperature, int tint)
{
    EXPECT_EQ(SetWhiteBalanceTemperature(temperature, tint), kAdjustOk);
    return current();
}

::testing::AssertionResult sameMatrix(const Matrix &a, const Matrix &b)
{
    // Exact comparison of every double, reporting the first entry that differs; the build test
    // needs bit-for-bit agreement, not a tolerance.
    for (int k = 0; k < 9; ++k) {
        if (a.m[k] != b.m[k]) {
            return ::testing::AssertionFailure() << "entry " << k << ": " << a.m[k] << " vs " << b.m[k];
        }
    }
    for (int c = 0; c < 3; ++c) {
        if (a.clip[c] != b.clip[c]) {
            return ::testing::AssertionFailure() << "clip " << c << ": " << a.clip[c] << " vs " << b.clip[c];
        }
    }
    return ::testing::AssertionSuccess();
}

// Creates the object on construction, expecting kAdjustOk, and frees it when the test ends.
struct WbObject {
    WbObject() { EXPECT_EQ(WhiteBalanceCreate(&wb), kAdjustOk); }
    ~WbObject() { WhiteBalanceFree(wb); }
    CWhiteBalance *wb = nullptr;
};

// Every byte value in every channel, in a few pixel arrangements.
Bgr24 allBytes()
{
    // Row 0 holds every byte value as grey, rows 1 and 2 two colour mixes.
    Bgr24 img(256, 3);
    // Copies grey.stride bytes, the first row of allByteValues, into row 0.
    const Bgr24 grey = fixtures::allByteValues();
    std::copy(grey.pixels.begin(), grey.pixels.begin() + grey.stride, img.pixels.begin());
    for (int x = 0; x < 256; ++x) {
        img.set(x, 1, uint8_t(x), uint8_t(255 - x), uint8_t(x / 2));
        // x * 7 wraps in the uint8_t cast, e.g. x = 40 gives 280, stored as 24, so row 2's first
        // channel runs through its values out of order.
        img.set(x, 2, uint8_t(x * 7), uint8_t(x), uint8_t(255 - x));
    }
    return img;
}

ImageDescriptor describe(Bgr24 &img)
{
    // The descriptor points into img, so WhiteBalanceApply changes img itself; img must outlive
    // the descriptor.
    return ImageDescriptor{img.width, img.height, kImageFormatBgr24, img.stride, img.pixels.data()};
}

} // namespace

TEST(WhiteBalanceColourScience, TemperatureTintToWhitePoint)
{
    struct Row {
        double temperature, tint;
        double x, y, tolerance;
    };
    const Row rows[] = {
        // 200 mired lies exactly on a line: the black-body point itself.
        {5000, 0, 0.34510, 0.35162, 5e-6},
        // Tint 10 moves it close to D50.
        {5000, 10, 0.34575, 0.35884, 5e-5},
    };
    for (const auto &r : rows) {
        double x = 0, y = 0;
        TemperatureTintToXY(&x, &y, r.temperature, r.tint);
        EXPECT_NEAR(x, r.x, r.tolerance) << r.temperature << " K, tint " << r.tint;
        EXPECT_NEAR(y, r.y, r.tolerance) << r.temperature << " K, tint " << r.tint;
    }
    // On the line of 200 mired (u, v) is exactly that line's black-body point.
    double x = 0, y = 0;
    TemperatureTintToXY(&x, &y, 5000, 0);
    // w is half the usual denominator -2x + 12y + 3, so 2x / w and 3y / w are the CIE 1960 u and
    // v.
    const double w = 1.5 - x + 6 * y;
    EXPECT_NEAR(2 * x / w, 0.21142, 1e-12);
    EXPECT_NEAR(3 * y / w, 0.32312, 1e-12);
}

TEST(WhiteBalanceColourScience, RobertsonDirectionsRoundTrip)
{
    const double temperatures[] = {2000, 2850, 3800, 5000, 6500, 9000, 12000};
    const double tints[] = {-150, -20, 0, 10, 75, 150};
    for (double t : temperatures) {
        for (double n : tints) {
            double x, y, t2, n2;
            TemperatureTintToXY(&x, &y, t, n);
            XYToTemperatureTint(&t2, &n2, x, y);
            // Temperature within 1 %, e.g. ±65 K at 6500 K, and tint within 2 units.
            EXPECT_NEAR(t2, t, t * 0.01) << t << " K, tint " << n;
            EXPECT_NEAR(n2, n, 2.0) << t << " K, tint " << n;
        }
    }
}

TEST(WhiteBalanceColourScience, WorkedMatricesAndClipLevels)
{
    // Rows and columns of the matrix run blue, green, red.
    struct Row {
        int temperature, tint;
        double blue, green, red; // diagonal
        double clipB, clipG, clipR;
        double tolerance;
    };
    const Row rows[] = {
        {3000, 0, 3.38, 1.77, 1.31, 0.257, 0.556, 1.0, 0.01},
        {8000, 10, 1.04, 1.58, 1.82, -1, -1, -1, 0.01},
    };
    for (const auto &r : rows) {
        // m[0], m[4] and m[8] are the diagonal of the row-major 3 × 3 matrix.
        const Matrix m = forTemperature(r.temperature, r.tint);
        EXPECT_NEAR(m.m[0], r.blue, r.tolerance) << r.temperature;
        EXPECT_NEAR(m.m[4], r.green, r.tolerance) << r.temperature;
        EXPECT_NEAR(m.m[8], r.red, r.tolerance) << r.temperature;
        // A clip of -1 in a row marks levels that are not checked.
        if (r.clipB >= 0) {
            EXPECT_NEAR(m.clip[0], r.clipB, 0.002) << r.temperature;
            EXPECT_NEAR(m.clip[1], r.clipG, 0.002) << r.temperature;
            EXPECT_NEAR(m.clip[2], r.clipR, 0.002) << r.temperature;
        }
        // For every row the largest clip level is exactly 1, since the build divides by the
        // largest component of the white.
        EXPECT_DOUBLE_EQ(std::max(m.clip[0], std::max(m.clip[1], m.clip[2])), 1.0) << r.temperature;
    }

    // 5000 K, tint 10 is exactly the identity; its white point, built
    // directly, gives a matrix within 0.004 of it.
    const Matrix identity = forTemperature(5000, 10);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(identity.m[k], k % 4 == 0 ? 1.0 : 0.0) << "entry " << k;
    }
    for (double c : identity.clip) {
        EXPECT_EQ(c, 1.0);
    }
    double x, y;
    TemperatureTintToXY(&x, &y, 5000, 10);
    // Building from the white point directly lands within 0.004 of the identity rather than
    // exactly on it.
    ASSERT_EQ(BuildWhiteBalanceMatrix(x, y), kAdjustOk);
    const Matrix near = current();
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(near.m[k], k % 4 == 0 ? 1.0 : 0.0, 0.004) << "entry " << k;
    }
}

TEST(WhiteBalanceColourScience, MatrixIsBuiltToTheLastBit)
{
    // The build in its own steps: the sRGB-to-D50 matrix after the
    // adaptation is divided (not multiplied by a reciprocal) by the largest
    // component of the white it maps D50 to. The two roundings differ in
    // most double matrices, though rarely in the fixed-point copy.
    const double toXyz[9] = {0.4361, 0.3851, 0.1431, 0.2225, 0.7169, 0.0606, 0.0139, 0.0971, 0.7141};
    const double toXyzFine[9] = {0.43607, 0.38515, 0.14307, 0.22249, 0.71687, 0.06061, 0.01392, 0.09708, 0.7141};
    const int cases[][2] = {{3000, 0}, {5000, 11}, {6500, -40}, {8000, 10}, {12000, 150}};
    for (const auto &c : cases) {
        double x, y;
        TemperatureTintToXY(&x, &y, c[0], c[1]);
        double adapt[9], toRgb[9], p[9], d50[3], white[3];
        // Adapts from D50 at (0.3457, 0.3585) to the chosen white point.
        BradfordWhiteMatrix(adapt, 0.3457, 0.3585, x, y);
        wbmath::InvertMatrix3(toRgb, toXyz);
        wbmath::MultiplyMatrix3(p, toRgb, adapt);
        wbmath::XYToXYZ(d50, 0.3457, 0.3585);
        wbmath::MultiplyMatrixVector3(white, p, d50);
        const double largest = wbmath::MaxComponent3(white);
        // Dividing every entry by the largest white component leaves that component at exactly 1
        // when the white is recomputed below.
        for (double &e : p) {
            e /= largest;
        }
        double pInverse[9], fineInverse[9], r[9];
        wbmath::InvertMatrix3(pInverse, p);
        // The inverse uses the finer XYZ matrix while the forward step used the coarse one; only
        // this pairing matches the module to the last bit.
        wbmath::InvertMatrix3(fineInverse, toXyzFine);
        wbmath::MultiplyMatrix3(r, fineInverse, pInverse);
        wbmath::MultiplyMatrixVector3(white, p, d50);
        Matrix expected{};
        // Entries are reversed from red-first into the module's blue-first order, and the clip
        // levels come from the normalised white in the same reversed order.
        wbmath::ReverseCopyMatrix3(expected.m, r);
        expected.clip[0] = white[2];
        expected.clip[1] = white[1];
        expected.clip[2] = white[0];
        EXPECT_TRUE(sameMatrix(forTemperature(c[0], c[1]), expected)) << c[0] << " K, tint " << c[1];
    }
}

TEST(WhiteBalanceModes, ModesSettleTheirTemperatureAndTint)
{
    struct Row {
        const char *what;
        int mode, temperature, tint;
        int usesTemperature, usesTint;
    };
    const Row rows[] = {
        {"none", 0, 3000, 40, 5000, 10},
        {"5500", 2, 0, 0, 5500, 10},
        {"6500", 3, 0, 0, 6500, 10},
        {"7500", 4, 0, 0, 7500, 10},
        {"2850", 5, 0, 0, 2850, 0},
        {"3800", 6, 0, 0, 3800, 21},
        {"5500 without tint", 7, 0, 0, 5500, 0},
        {"custom", 8, 4200, -30, 4200, -30},
        {"custom below 2000 K", 8, 1500, 10, 2000, 10},
        {"custom above 12000 K", 8, 13000, 10, 12000, 10},
        {"custom tint above 150", 8, 6000, 200, 6000, 150},
        {"custom tint below -150", 8, 6000, -400, 6000, -150},
    };
    for (const auto &r : rows) {
        // Presets ignore the given temperature and tint, mode 0 falls back to 5000 K and tint 10,
        // and custom mode 8 clamps temperature to 2000–12000 K and tint to ±150; each must give
        // exactly the matrix of the pair in the row.
        const Matrix byMode = afterSetMode(r.mode, r.temperature, r.tint);
        const Matrix direct = forTemperature(r.usesTemperature, r.usesTint);
        EXPECT_TRUE(sameMatrix(byMode, direct)) << r.what;
    }
}

TEST(WhiteBalanceModes, UnknownModesAreRefused)
{
    WbObject o;
    Bgr24 img = fixtures::noise(9, 5, 2);
    const auto before = img.pixels;
    ImageDescriptor d = describe(img);
    for (int mode : {-1, 9, 100}) {
        // -1, 9 and 100 are refused both when setting the mode and when applying it.
        EXPECT_EQ(WhiteBalanceSetMode(mode, 3000, 0, nullptr, 0, 0, 0, nullptr), kAdjustBadArgument) << mode;
        const WhiteBalanceParams p{mode, 3000, 0};
        EXPECT_EQ(WhiteBalanceApply(o.wb, &p, &d), kAdjustBadArgument) << mode;
    }
    // Neither refusal may touch the pixels.
    EXPECT_EQ(img.pixels, before);
}

TEST(WhiteBalanceApply, NeutralSettingsGiveBackEveryByte)
{
    WbObject o;
    // Mode 0 and custom 5000 K with tint 10 both select the identity matrix, so every byte value
    // must come back.
    for (const WhiteBalanceParams p : {WhiteBalanceParams{0, 0, 0}, WhiteBalanceParams{8, 5000, 10}}) {
        Bgr24 img = allBytes();
        const Bgr24 original = img;
        ImageDescriptor d = describe(img);
        ASSERT_EQ(WhiteBalanceApply(o.wb, &p, &d), kAdjustOk);
        EXPECT_TRUE(fixtures::sameBgr(img, original)) << "mode " << p.mode;
    }
}

TEST(WhiteBalanceApply, TheChosenWhiteBecomesNeutral)
{
    WbObject o;
    struct Row {
        int temperature, tint;
    };
    const Row rows[] = {{3000, 0}, {4200, -40}, {8000, 10}, {11000, 120}};
    for (const auto &r : rows) {
        const Matrix m = forTemperature(r.temperature, r.tint);
        // A pixel at a quarter of the target white in linear light.
        uint8_t bytes[3];
        for (int c = 0; c < 3; ++c) {
            // The pixel sits at a quarter of each channel's clip level in linear light, encoded to
            // an sRGB byte; turning the chosen white neutral must bring the three channels close
            // together.
            bytes[c] = static_cast<uint8_t>(std::lround(255 * SrgbEncode(0.25 * m.clip[c])));
        }
        Bgr24 img = fixtures::solid(5, 3, bytes[0], bytes[1], bytes[2]);
        ImageDescriptor d = describe(img);
        const WhiteBalanceParams p{8, r.temperature, r.tint};
        ASSERT_EQ(WhiteBalanceApply(o.wb, &p, &d), kAdjustOk);
        // The image is solid, so any pixel serves; index 0 is blue, 1 green, 2 red.
        const uint8_t *px = img.at(2, 1);
        // Input bytes are quantised, the darkest channel most coarsely.
        EXPECT_NEAR(px[0], px[1], 3) << r.temperature << " K, tint " << r.tint;
        EXPECT_NEAR(px[2], px[1], 3) << r.temperature << " K, tint " << r.tint;
    }
}

TEST(WhiteBalanceApply, WarmWhiteRaisesBlueAgainstRed)
{
    WbObject o;
    Bgr24 img = fixtures::solid(7, 2, 128, 128, 128);
    ImageDescriptor d = describe(img);
    const WhiteBalanceParams warm{8, 3000, 0};
    ASSERT_EQ(WhiteBalanceApply(o.wb, &warm, &d), kAdjustOk);
    // At 3000 K the correction lifts blue above red on a mid grey; at 9000 K it does the opposite.
    EXPECT_GT(img.at(0, 0)[0], img.at(0, 0)[2]);

    Bgr24 cool = fixtures::solid(7, 2, 128, 128, 128);
    ImageDescriptor dc = describe(cool);
    const WhiteBalanceParams coolParams{8, 9000, 10};
    ASSERT_EQ(WhiteBalanceApply(o.wb, &coolParams, &dc), kAdjustOk);
    EXPECT_LT(cool.at(0, 0)[0], cool.at(0, 0)[2]);
}

TEST(WhiteBalanceApply, RefusesWhatItCannotUse)
{
    WbObject o;
    Bgr24 img = fixtures::noise(6, 4, 3);
    const auto before = img.pixels;
    const WhiteBalanceParams p{8, 3000, 0};
    // Unusable buffers: see test_unusablebuffers.cpp.
    ImageDescriptor d = describe(img);
    // A null object and null parameters are both refused, with the pixels left unchanged.
    EXPECT_EQ(WhiteBalanceApply(nullptr, &p, &d), kAdjustBadArgument);
    EXPECT_EQ(WhiteBalanceApply(o.wb, nullptr, &d), kAdjustBadArgument);
    EXPECT_EQ(img.pixels, before);
}

TEST(GreyWorld, GainsFromWholeBlocks)
{
    WbObject o;
    // The object's own linearisation table, indexed by byte value, is what the estimator is given,
    // so the expected gains are built from it too.
    const uint16_t *lin = o.wb->linearTable;
    struct Row {
        const char *what;
        Bgr24 img;
        double gainB, gainG, gainR;
    };
    // A 256 × 128 image is two blocks; the right-hand 100 pixels of a
    // 300-wide image and rows past 128 are outside every whole block.
    Bgr24 twoBlocks = fixtures::solid(256, 128, 100, 150, 200);
    // Every pixel outside the top-left 256 × 128, the two whole blocks, is set to 255, 0, 0; the
    // expected gains are those of the two-block row.
    Bgr24 partial = fixtures::solid(300, 200, 100, 150, 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            if (x >= 256 || y >= 128) {
                partial.set(x, y, 255, 0, 0);
            }
        }
    }
    // Left block: blue 0, so never accepted, though every pass would take
    // it otherwise. Right block: ratios beyond 3, taken only by the last pass.
    Bgr24 zeroBlue = fixtures::solid(256, 128, 0, 90, 90);
    for (int y = 0; y < 128; ++y) {
        for (int x = 128; x < 256; ++x) {
            zeroBlue.set(x, y, 10, 200, 180);
        }
    }
    // Each expected gain is lin of the brightest channel over lin of that channel, so the
    // brightest gets 1: with blue 100, green 150, red 200, blue's gain is lin[200] / lin[100]. A
    // 127-wide image holds no whole block and gets gains of 1.
    const Row rows[] = {
        {"smaller than a block", fixtures::solid(127, 300, 10, 20, 30), 1, 1, 1},
        {"two equal blocks", twoBlocks, double(lin[200]) / lin[100], double(lin[200]) / lin[150], 1},
        {"only whole blocks count", partial, double(lin[200]) / lin[100], double(lin[200]) / lin[150], 1},
        {"blue-less block ignored", zeroBlue, double(lin[200]) / lin[10], 1, double(lin[200]) / lin[180]},
    };
    for (const auto &r : rows) {
        double b = 0, g = 0, red = 0;
        ASSERT_EQ(
            EstimateGreyWorldGains(&b, &g, &red, r.img.pixels.data(), r.img.width, r.img.height, r.img.stride, lin),
            kAdjustOk)
            << r.what;
        // Exact equality: the gains must be these table ratios.
        EXPECT_DOUBLE_EQ(b, r.gainB) << r.what;
        EXPECT_DOUBLE_EQ(g, r.gainG) << r.what;
        EXPECT_DOUBLE_EQ(red, r.gainR) << r.what;
    }
}

TEST(GreyWorld, NeutralToTemperatureTintRoundsAndClamps)
{
    struct Row {
        const char *what;
        double gainR, gainG, gainB;
    };
    const Row rows[] = {
        {"grey", 1, 1, 1},
        {"reddish light", 1, 1.3, 1.9},
        {"bluish light", 1.6, 1.2, 1},
        {"deep red light", 1, 50, 80},
        {"deep blue light", 80, 20, 1},
    };
    for (const auto &r : rows) {
        int32_t t = 0, n = 0;
        ASSERT_EQ(NeutralToTemperatureTint(&t, &n, r.gainR, r.gainG, r.gainB), kAdjustOk);
        // The temperature comes out in steps of 50 K within 2000–12000 K, and the tint within
        // ±150.
        EXPECT_EQ(t % 50, 0) << r.what;
        EXPECT_GE(t, 2000) << r.what;
        EXPECT_LE(t, 12000) << r.what;
        EXPECT_GE(n, -150) << r.what;
        EXPECT_LE(n, 150) << r.what;
    }
    int32_t reddish = 0, bluish = 0, n = 0;
    // Gains are passed red, green, blue.
    NeutralToTemperatureTint(&reddish, &n, 1, 1.3, 1.9);
    NeutralToTemperatureTint(&bluish, &n, 1.6, 1.2, 1);
    EXPECT_LT(reddish, bluish) << "a reddish neutral is a warm, low-temperature light";
    int32_t deepRed = 0;
    NeutralToTemperatureTint(&deepRed, &n, 1, 50, 80);
    // A neutral this far towards red clamps to 2000 K.
    EXPECT_EQ(deepRed, 2000);
}

TEST(GreyWorld, GreyImageIsLeftNearlyAsItIs)
{
    WbObject o;
    Bgr24 img = fixtures::solid(256, 256, 120, 120, 120);
    ImageDescriptor d = describe(img);
    const WhiteBalanceParams p{kWhiteBalanceGreyWorld, 0, 0};
    ASSERT_EQ(WhiteBalanceApply(o.wb, &p, &d), kAdjustOk);
    // Up to 6 levels per channel of change are allowed on the flat grey.
    EXPECT_TRUE(fixtures::sameBgr(img, fixtures::solid(256, 256, 120, 120, 120), 6));
}

TEST(WhiteBalanceExtras, EightBitEncodeAndDecodeInPlace)
{
    Bgr24 img = allBytes();
    const Bgr24 original = img;
    // Works in place over the given width, height and stride and returns 1 on success.
    ASSERT_EQ(WhiteBalanceDecodeSrgb8(img.pixels.data(), img.width, img.height, img.stride), 1);
    // Row 0 holds v in every channel: decoding darkens the mid-tones and
    // keeps both ends; it never brightens.
    EXPECT_EQ(img.at(0, 0)[0], 0);
    EXPECT_EQ(img.at(255, 0)[0], 255);
    // Decoding maps byte 128 to 55; encoding below maps 55 back to 128.
    EXPECT_EQ(img.at(128, 0)[1], 55);
    for (int x = 1; x < 256; ++x) {
        ASSERT_GE(img.at(x, 0)[2], img.at(x - 1, 0)[2]) << x;
        // Across the grey row, decoded values never fall as x rises and never exceed x.
        ASSERT_LE(img.at(x, 0)[2], x) << x;
    }
    img = original;
    ASSERT_EQ(WhiteBalanceEncodeSrgb8(img.pixels.data(), img.width, img.height, img.stride), 1);
    EXPECT_EQ(img.at(0, 0)[0], 0);
    EXPECT_EQ(img.at(255, 0)[0], 255);
    EXPECT_EQ(img.at(55, 0)[0], 128);
    for (int x = 0; x < 256; ++x) {
        // Encoding never darkens a value.
        ASSERT_GE(img.at(x, 0)[0], x) << x;
    }
    // A null buffer gives 0.
    EXPECT_EQ(WhiteBalanceEncodeSrgb8(nullptr, 4, 4, 12), 0);
}

TEST(WhiteBalanceExtras, PresetPairLeavesTheSecondMatrix)
{
    ASSERT_EQ(WhiteBalanceBuildPresetPair(), kAdjustOk);
    const Matrix pair = current();
    // Building the pair leaves the current matrix equal to that of 7500 K, tint 10.
    EXPECT_TRUE(sameMatrix(pair, forTemperature(7500, 10)));
}

TEST(WhiteBalanceExtras, MatrixHelpers)
{
    const double p[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const double q[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    double out[9];
    // Weight 0.25 goes to p and 0.75 to q.
    wbmath::BlendMatrix3(out, p, q, 0.25);
    EXPECT_DOUBLE_EQ(out[0], 0.25 * 1 + 0.75 * 9);
    EXPECT_DOUBLE_EQ(out[8], 0.25 * 9 + 0.75 * 1);
    EXPECT_EQ(wbmath::MaxEntry3(q), 9);

    double rows[9] = {1, 1, 2, 0, 0, 0, -1, 0.5, 0.5};
    // Rows are divided by their sum: row 0 sums to 4, giving 0.25, 0.25 and 0.5. The zero row and
    // the row -1, 0.5, 0.5, whose sum is 0, stay unchanged.
    wbmath::NormaliseRows3(rows);
    EXPECT_DOUBLE_EQ(rows[0], 0.25);
    EXPECT_DOUBLE_EQ(rows[2], 0.5);
    EXPECT_EQ(rows[4], 0) << "a zero row stays as it is";
    EXPECT_EQ(rows[6], -1) << "a row whose sum is not above 1e-8 stays as it is";

    double inverse[9];
    // p's middle row is the mean of the other two, so the matrix is singular and the inverse is
    // refused with 0.
    EXPECT_EQ(wbmath::InvertMatrix3(inverse, p), 0) << "singular";
    // m's inverse has 0.5, 0.25 and 1 on its diagonal and -0.5 at the start of its last row, all
    // exact in binary, so the product can match the identity to 1e-15.
    const double m[9] = {2, 0, 0, 0, 4, 0, 1, 0, 1};
    ASSERT_EQ(wbmath::InvertMatrix3(inverse, m), 1);
    double product[9];
    wbmath::MultiplyMatrix3(product, m, inverse);
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(product[k], k % 4 == 0 ? 1.0 : 0.0, 1e-15) << k;
    }
}
