// The 3-D look, monochrome and colour toning.

#include "Looks.h"

#include "support_fixtures.h"
#include "support_imagecompare.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace fixtures;

namespace {

struct Bgr {
    int b;
    int g;
    int r;
};

Bgr lookAt(int r, int g, int b)
{
    const int index = r * 289 + g * 17 + b;
    return {lookTable[index], lookTable[kLookPlaneSize + index], lookTable[2 * kLookPlaneSize + index]};
}

} // namespace

TEST(Looks, LookTableHoldsTheKnownGridPoints)
{
    struct Row {
        const char *name;
        int r;
        int g;
        int b;
        Bgr out;
    };
    const Row rows[] = {
        {"black", 0, 0, 0, {0, 0, 0}},
        {"white", 16, 16, 16, {255, 255, 255}},
        {"red", 16, 0, 0, {21, 70, 246}},
        {"green", 0, 16, 0, {1, 217, 69}},
        {"blue", 0, 0, 16, {223, 37, 0}},
        {"yellow", 16, 16, 0, {9, 227, 255}},
        {"cyan", 0, 16, 16, {230, 242, 16}},
        {"magenta", 16, 0, 16, {239, 129, 241}},
        {"grey 1", 1, 1, 1, {5, 8, 12}},
        {"grey 5", 5, 5, 5, {32, 66, 59}},
        {"grey 8", 8, 8, 8, {100, 150, 126}},
        {"grey 11", 11, 11, 11, {211, 221, 205}},
        {"grey 15", 15, 15, 15, {252, 255, 246}},
    };
    for (const Row &row : rows) {
        const Bgr got = lookAt(row.r, row.g, row.b);
        EXPECT_EQ(got.b, row.out.b) << row.name;
        EXPECT_EQ(got.g, row.out.g) << row.name;
        EXPECT_EQ(got.r, row.out.r) << row.name;
    }
}

TEST(Looks, LookKeepsBlackAndHitsGridPointsExactly)
{
    Bgr24 img(3, 1);
    img.set(0, 0, 0, 0, 0);
    img.set(1, 0, 128, 128, 128); // exactly on grid point 8
    img.set(2, 0, 255, 255, 255);
    ASSERT_EQ(ApplyLookLut3D(img.pixels.data(), 3, 1, img.stride), 1);
    Bgr24 expected(3, 1);
    expected.set(0, 0, 0, 0, 0);
    expected.set(1, 0, 100, 150, 126);
    expected.set(2, 0, 255, 255, 255);
    // 255 lies 15/16 of the way from grid point 15 (252, 255, 246) to
    // white, so it lands just below white.
    EXPECT_TRUE(sameBgr(img, expected, 2));

    // Between grid points the result changes smoothly: the steepest part of
    // the grey axis rises 44 levels over 16 input levels (blue, grid points
    // 8 to 9), so along the grey
    // ramp no step of one input level should move a channel by more than a
    // few levels. A misplaced index into the table shows as a jump.
    Bgr24 ramp = fixtures::allByteValues();
    ASSERT_EQ(ApplyLookLut3D(ramp.pixels.data(), 256, 1, ramp.stride), 1);
    for (int v = 1; v < 256; ++v) {
        for (int c = 0; c < 3; ++c) {
            ASSERT_LE(std::abs(ramp.at(v - 1, 0)[c] - ramp.at(v, 0)[c]), 8) << "level " << v << " channel " << c;
        }
    }
}

TEST(Looks, MonochromeGivesOneLumaInEveryChannel)
{
    Bgr24 img(3, 1);
    img.set(0, 0, 0, 0, 255); // red
    img.set(1, 0, 0, 255, 0); // green
    img.set(2, 0, 255, 255, 255);
    ASSERT_EQ(ConvertToMonochrome(img.pixels.data(), 3, 1, img.stride), 1);
    Bgr24 expected(3, 1);
    expected.set(0, 0, 76, 76, 76);
    expected.set(1, 0, 149, 149, 149);
    expected.set(2, 0, 255, 255, 255);
    EXPECT_TRUE(sameBgr(img, expected));

    Bgr24 n = noise(9, 7, 2);
    ASSERT_EQ(ConvertToMonochrome(n.pixels.data(), n.width, n.height, n.stride), 1);
    for (int y = 0; y < n.height; ++y) {
        for (int x = 0; x < n.width; ++x) {
            ASSERT_EQ(n.at(x, y)[0], n.at(x, y)[1]);
            ASSERT_EQ(n.at(x, y)[1], n.at(x, y)[2]);
        }
    }
}

TEST(Looks, ToningGivesTheKnownColours)
{
    struct Row {
        const char *name;
        int grey;
        uint8_t red;
        uint8_t green;
        uint8_t blue;
        int strength;
        bool protect;
        Bgr out;
    };
    const Row rows[] = {
        {"mid-grey, half strength, protected", 128, 200, 150, 100, 50, true, {115, 126, 135}},
        {"mid-grey, half strength", 128, 200, 150, 100, 50, false, {87, 101, 112}},
        {"dark grey, protected", 60, 200, 150, 100, 100, true, {45, 58, 68}},
        {"highlight, protected", 240, 200, 150, 100, 100, true, {234, 239, 242}},
        {"highlight", 240, 200, 150, 100, 100, false, {92, 140, 186}},
        {"white towards white", 255, 255, 255, 255, 100, false, {254, 254, 254}},
    };
    for (const Row &row : rows) {
        Bgr24 img = solid(2, 2, row.grey, row.grey, row.grey);
        ASSERT_EQ(ApplyColorToning(img.pixels.data(), 2, 2, img.stride, row.red, row.green, row.blue, row.strength,
                                   row.protect),
                  1);
        EXPECT_TRUE(sameBgr(img, solid(2, 2, row.out.b, row.out.g, row.out.r))) << row.name;
    }
}

TEST(Looks, NothingToDoAndRefusalsLeaveTheBuffer)
{
    const Bgr24 original = noise(6, 4, 8);
    Bgr24 img = original;
    for (bool protect : {true, false}) {
        EXPECT_EQ(ApplyColorToning(img.pixels.data(), 6, 4, img.stride, 200, 10, 90, 0, protect), 1);
        EXPECT_TRUE(sameBgr(img, original));
    }
    // Unusable buffers: see test_unusablebuffers.cpp.
    // Tight rows, the buffer ending at the last pixel.
    std::vector<uint8_t> tight(5 * 3 * 3, 200);
    EXPECT_EQ(ApplyLookLut3D(tight.data(), 5, 3, 15), 1);
    EXPECT_EQ(ConvertToMonochrome(tight.data(), 5, 3, 15), 1);
    EXPECT_EQ(ApplyColorToning(tight.data(), 5, 3, 15, 10, 20, 30, 100, false), 1);
}
