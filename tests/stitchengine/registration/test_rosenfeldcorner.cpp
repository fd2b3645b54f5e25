// Corner detection: drawn squares give their corners, featureless regions
// give none, and the hand-out keeps its order and spacing rules.

#include "registration/RosenfeldCorner.h"
#include "support_registration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using fixtures::Bgr24;
using registrationtest::makeImage;

namespace {

// A filled square whose top-left pixel is (x, y) and whose sides are `size` pixels long.
struct Square {
    int x, y, size;
};

// Draws each square as a light block on a dark grey background. A square may reach past the image
// edge only if `set` accepts such points.
Bgr24 squares(int w, int h, const std::vector<Square> &list)
{
    Bgr24 img = fixtures::solid(w, h, 40, 40, 40);
    for (const Square &s : list) {
        for (int y = s.y; y < s.y + s.size; ++y) {
            for (int x = s.x; x < s.x + s.size; ++x) {
                img.set(x, y, 200, 190, 210);
            }
        }
    }
    return img;
}

// The last pixel inside a square is at offset size - 1. So {20, 20, 24} gives the corners (20,
// 20), (43, 20), (20, 43) and (43, 43).
std::vector<POINT> cornersOf(const Square &s)
{
    const int e = s.size - 1;
    return {{s.x, s.y}, {s.x + e, s.y}, {s.x, s.y + e}, {s.x + e, s.y + e}};
}

// Runs the detector over the inclusive region [left, right] x [top, bottom]. It hands out at most
// maxCount corners and trims the buffer to the count that GetCorners returns.
std::vector<POINT> detect(CImage &image, int left, int right, int top, int bottom, int maxCount = 40)
{
    std::vector<POINT> out(static_cast<size_t>(maxCount));
    CRosenfeldCorner detector(&image, left, right, top, bottom, CornerParams(4, 1));
    const int n = detector.GetCorners(maxCount, out.data());
    detector.Release();
    out.resize(static_cast<size_t>(n));
    return out;
}

// Chebyshev closeness: both axis offsets must be within the tolerance, inclusive.
bool near(POINT a, POINT b, int tolerance)
{
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

} // namespace

TEST(RosenfeldCorner, FindsTheCornersOfDrawnSquares)
{
    const std::vector<Square> list = {{20, 20, 24}, {90, 25, 24}, {30, 75, 20}, {100, 70, 28}};
    CImage image;
    makeImage(image, squares(160, 120, list));
    const std::vector<POINT> found = detect(image, 0, 159, 0, 119);
    std::vector<POINT> truth;
    for (const Square &s : list) {
        for (POINT p : cornersOf(s)) {
            truth.push_back(p);
        }
    }
    // This check keeps the stray-corner loop below from passing when nothing at all is found.
    ASSERT_FALSE(found.empty());
    for (POINT p : found) {
        bool close = false;
        for (POINT t : truth) {
            close = close || near(p, t, 2);
        }
        EXPECT_TRUE(close) << "stray corner at (" << p.x << ", " << p.y << ")";
    }
    // Counts true corners that have a detection, not detections. The break keeps two hits near one
    // corner from counting twice. At least 12 of the 16 corners must be found.
    int matched = 0;
    for (POINT t : truth) {
        for (POINT p : found) {
            if (near(p, t, 2)) {
                ++matched;
                break;
            }
        }
    }
    EXPECT_GE(matched, 12) << "of " << truth.size() << " square corners";
}

TEST(RosenfeldCorner, PointsAreInImageCoordinatesOfTheRegion)
{
    const Square s{70, 40, 20};
    CImage image;
    makeImage(image, squares(140, 100, {s}));
    // The region is 51 x 46 pixels and starts at (55, 30). Points given relative to the region,
    // such as (15, 10), would miss the square's corners at 70..89 x 40..59.
    const std::vector<POINT> found = detect(image, 55, 105, 30, 75);
    ASSERT_FALSE(found.empty());
    for (POINT p : found) {
        bool close = false;
        for (POINT t : cornersOf(s)) {
            close = close || near(p, t, 2);
        }
        EXPECT_TRUE(close) << p.x << ", " << p.y;
    }
}

TEST(RosenfeldCorner, RegionsWithoutCornersYieldNothing)
{
    Bgr24 horizontal = fixtures::solid(60, 40, 50, 50, 50);
    Bgr24 vertical = horizontal;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            if (y >= 20) {
                horizontal.set(x, y, 220, 220, 220);
            }
            if (x >= 30) {
                vertical.set(x, y, 220, 220, 220);
            }
        }
    }
    const Bgr24 textured = fixtures::noise(60, 40, 5);
    // A null image stands for the flat colour declared below the table.
    struct Case {
        const char *name;
        const Bgr24 *image;
        int left, right, top, bottom;
    } cases[] = {
        {"flat", nullptr, 0, 59, 0, 39},
        {"four rows", &textured, 0, 59, 10, 13},
        {"four columns", &textured, 20, 23, 0, 39},
        {"horizontal edge", &horizontal, 0, 59, 0, 39},
        {"vertical edge", &vertical, 0, 59, 0, 39},
    };
    const Bgr24 flat = fixtures::solid(60, 40, 90, 120, 150);
    for (const Case &c : cases) {
        CImage image;
        makeImage(image, c.image ? *c.image : flat);
        // The cases cover a flat image, noise cut to only four rows (10..13) or four columns
        // (20..23), and two straight edges. Each must yield no corners.
        EXPECT_TRUE(detect(image, c.left, c.right, c.top, c.bottom).empty()) << c.name;
    }
}

TEST(RosenfeldCorner, SuppressionDistanceFollowsTheRegionSize)
{
    // The distance is pinned for five width/height pairs. Order matters: (150, 90) and (150, 200)
    // give different results.
    EXPECT_EQ(4, CRosenfeldCorner::SuppressionDistance(150, 90));
    EXPECT_EQ(7, CRosenfeldCorner::SuppressionDistance(150, 200));
    EXPECT_EQ(32, CRosenfeldCorner::SuppressionDistance(700, 800));
    EXPECT_EQ(4, CRosenfeldCorner::SuppressionDistance(99, 500));
    EXPECT_EQ(31, CRosenfeldCorner::SuppressionDistance(639, 639));
}

TEST(RosenfeldCorner, ManyMaximaAreSortedAndSpaced)
{
    CImage image;
    makeImage(image, fixtures::noise(300, 300, 17));
    CRosenfeldCorner detector(&image, 0, 299, 0, 299, CornerParams(4, 1));
    ASSERT_TRUE(detector.Detect());
    const int candidates = detector.CandidateCount();
    const CornerCandidate *list = detector.Candidates();
    // The noise must produce at least 80 candidates, so that the cutoff and spacing checks below
    // have material.
    EXPECT_GE(candidates, 80);
    for (int i = 1; i < candidates; ++i) {
        ASSERT_GE(list[i - 1].strength, list[i].strength) << i;
        if (list[i - 1].strength == list[i].strength) {
            // Equal strengths keep the scan order: row by row, left to right.
            ASSERT_TRUE(list[i - 1].y < list[i].y || (list[i - 1].y == list[i].y && list[i - 1].x < list[i].x)) << i;
        }
    }
    // More than 80 only when the last kept value is shared.
    if (candidates > 80) {
        // Entry 79 is the 80th candidate. Any candidates past it must share its strength, so it
        // equals the strength of the last one.
        EXPECT_EQ(list[79].strength, list[candidates - 1].strength);
    }

    POINT out[40];
    const int n = detector.GetCorners(40, out);
    EXPECT_EQ(40, n);
    // For this 300 x 300 region the spacing is 15.
    const int d = detector.MinDistance();
    EXPECT_EQ(15, d);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < i; ++j) {
            // Every two corners handed out must differ by more than d on at least one axis.
            EXPECT_FALSE(std::abs(out[i].x - out[j].x) <= d && std::abs(out[i].y - out[j].y) <= d) << i << "," << j;
        }
    }
    // The first handed out is the strongest candidate (GetCorners detects
    // again, so read the new list).
    EXPECT_EQ(detector.Candidates()[0].x, out[0].x);
    EXPECT_EQ(detector.Candidates()[0].y, out[0].y);
    detector.Release();
}

TEST(SmoothedGreyWindow, RowSmoothing)
{
    const uint8_t in[] = {0, 100, 200, 40};
    uint8_t out[4];
    // Weights are 1-2-1 over 4, and each end repeats its edge pixel. For example, out[3] = (200 +
    // 2*40 + 40) / 4 = 80.
    CImage::SmoothRow121(in, out, 4);
    EXPECT_EQ(25, out[0]);
    EXPECT_EQ(100, out[1]);
    EXPECT_EQ(135, out[2]);
    EXPECT_EQ(80, out[3]);
}

TEST(SmoothedGreyWindow, GreyWeightsAndBothPasses)
{
    Bgr24 img = fixtures::solid(5, 5, 9, 9, 9);
    const uint8_t window[3][3] = {{0, 100, 200}, {40, 40, 40}, {255, 0, 255}};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            img.set(x + 1, y + 1, window[y][x], window[y][x], window[y][x]);
        }
    }
    // Weights 306, 601, 117 of red, green, blue, shifted down by 10.
    img.set(0, 0, 10, 20, 30);
    CImage image;
    makeImage(image, img);
    uint8_t out[9];
    // The window's own border is repeated, and the division truncates. Row 0 smooths to 25, 100,
    // 175. Column 0 then gives out[0] = (3*25 + 40) / 4 = 28, and out[4] = (100 + 80 + 127) / 4 =
    // 76.
    image.GetSmoothedGreyWindow(1, 1, 3, 3, out);
    const uint8_t expected[9] = {28, 85, 141, 74, 76, 111, 153, 105, 153};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(expected[i], out[i]) << i;
    }
    uint8_t grey;
    // A 1 x 1 window repeats its single pixel in both passes. The surrounding 9s never enter, so
    // the result is the raw grey 22370 >> 10 = 21.
    image.GetSmoothedGreyWindow(0, 0, 1, 1, &grey);
    EXPECT_EQ((306 * 30 + 601 * 20 + 117 * 10) >> 10, grey);
}
