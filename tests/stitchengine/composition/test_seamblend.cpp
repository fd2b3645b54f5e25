// Band marking and the multi-band blend along a seam: which band cells join
// the weight ramp, the transition between two flat images, and the mask
// bits of cells only image A covers.

#include "support_seam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

namespace {

using namespace seamtest;
using fixtures::Bgr24;

// Per-column differences of image B from a flat image A (blue, green, red).
struct ColumnDelta {
    int col;
    int b, g, r;
};

struct BandCase {
    const char *name;
    std::vector<ColumnDelta> deltas; // every other column differs by 30 per channel
    int left;                        // flagged cells left of the seam cell
    int right;                       // and right of it
    bool centre;                     // the seam cell itself is flagged
};

void PrintTo(const BandCase &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<ColumnDelta> span(int from, int to, int b, int g, int r)
{
    std::vector<ColumnDelta> out;
    for (int c = from; c <= to; ++c) {
        out.push_back({c, b, g, r});
    }
    return out;
}

std::vector<ColumnDelta> join(std::initializer_list<std::vector<ColumnDelta>> parts)
{
    std::vector<ColumnDelta> out;
    for (const auto &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The band is inspected when the host cancels at the blend's first report,
// before the weights consume it.
constexpr int kBlendFirstReport = 3;

class SeamBand : public SeamRun, public ::testing::WithParamInterface<BandCase> {};

TEST_P(SeamBand, FlagsTheSimilarStretchAroundTheSeam)
{
    const BandCase c = GetParam();
    const Bgr24 a = fixtures::solid(40, 40, 100, 100, 100);
    Bgr24 b = fixtures::solid(40, 40, 130, 130, 130);
    for (const ColumnDelta &d : c.deltas) {
        for (int y = 0; y < 40; ++y) {
            b.set(d.col, y, uint8_t(100 + d.b), uint8_t(100 + d.g), uint8_t(100 + d.r));
        }
    }
    prepare(a, b);
    log.cancelAt = kBlendFirstReport;
    ASSERT_EQ(STITCH_CANCELLED, run(RECT{0, 0, 40, 40}, PairSide::Right, record(0, 0)));

    const uint16_t *path = record(0, 0).m_right.pSeam;
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path[0], 42);
    const int m = finder->HalfBandWidth();
    ASSERT_EQ(m, 19);
    const int band = 2 * m + 1;
    ASSERT_NE(finder->BandFlags(), nullptr);
    for (int r = 0; r < 40; ++r) {
        const BYTE *flags = finder->BandFlags() + r * band;
        const int32_t *ext = finder->BandExtents() + 2 * r;
        ASSERT_EQ(ext[0], c.left) << "row " << r;
        ASSERT_EQ(ext[1], c.right) << "row " << r;
        for (int j = 0; j < band; ++j) {
            const bool expected = c.centre && j >= m - c.left && j <= m + c.right;
            ASSERT_EQ(flags[j] != 0, expected) << "row " << r << " cell " << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SeamBand,
                         ::testing::Values(
                             // The seam runs down column 20; costs of 45 join the ramp, 46 ends it.
                             BandCase{"RampEndsAtFortySix",
                                      join({span(20, 20, 0, 0, 0), span(17, 19, 15, 15, 15), span(21, 24, 15, 15, 15),
                                            span(16, 16, 16, 15, 15), span(25, 25, 15, 16, 15)}),
                                      3, 4, true},
                             BandCase{"FortyFiveExtendsTheRamp",
                                      join({span(20, 20, 0, 0, 0), span(16, 19, 15, 15, 15), span(21, 24, 15, 15, 15),
                                            span(15, 15, 16, 15, 15), span(25, 25, 15, 15, 16)}),
                                      4, 4, true},
                             // Similar everywhere: the ramp spans the half band on both sides.
                             BandCase{"HalfBandLimitsTheRamp", join({span(0, 39, 15, 15, 15), span(20, 20, 0, 0, 0)}),
                                      19, 19, true},
                             BandCase{"CostlySeamCellHasNoBand", join({span(20, 20, 16, 16, 14)}), 0, 0, false}),
                         [](const ::testing::TestParamInfo<BandCase> &info) { return info.param.name; });

// Identical images: the seam runs in column 1, so the ramp takes one cell on
// its left and the whole half band on its right.
TEST_F(SeamRun, EqualImagesRampOverTheWholeRightHalf)
{
    const Bgr24 a = fixtures::solid(40, 40, 10, 20, 30);
    prepare(a, a);
    log.cancelAt = kBlendFirstReport;
    ASSERT_EQ(STITCH_CANCELLED, run(RECT{0, 0, 40, 40}, PairSide::Right, record(0, 0)));
    // Seam row 0 is map row 0, in column 1.
    EXPECT_EQ(finder->BandExtents()[0], 1);
    EXPECT_EQ(finder->BandExtents()[1], 19);
}

// A flat image A and a flat image B whose coverage puts the seam in column
// 16: left of it only A covers, right of it both do. The band spans columns
// 0 .. 47.
struct LevelCase {
    const char *name;
    int levelA;
    int levelB;
    // Largest fall allowed along a row on B's side of the seam. Levels that
    // differ by more than 15 a channel make a step in the finest weights at
    // the seam, and the finest band of B's step then leaves a small ripple
    // there; levels within 15 ramp the weights and rise without one. Either
    // way the integer pyramid may round a sample by one.
    int ripple;
};

void PrintTo(const LevelCase &c, std::ostream *os)
{
    *os << c.name;
}

class SeamFlatLevels : public SeamRun, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(SeamFlatLevels, TransitionRisesFromALevelToBLevelInsideTheBand)
{
    const LevelCase c = GetParam();
    const auto a = uint8_t(c.levelA);
    const auto b = uint8_t(c.levelB);
    prepare(fixtures::solid(64, 40, a, a, a), fixtures::solid(64, 40, b, b, b));
    maskA = maskOf(64, 40, RECT{0, 0, 48, 40});
    maskB = maskOf(64, 40, RECT{16, 0, 64, 40});
    ASSERT_EQ(STITCH_OK, run(RECT{0, 0, 64, 40}, PairSide::Right, record(0, 0)));
    for (const SeamPoint &p : pointsOf(record(0, 0).m_right.pSeam)) {
        ASSERT_EQ(p.col, 16) << "row " << p.row;
    }
    ASSERT_EQ(finder->HalfBandWidth(), 31);

    const Bgr24 out = pixelsOf(imageB);
    for (int y = 0; y < 40; ++y) {
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(out.at(0, y)[ch], c.levelA) << "row " << y;
            EXPECT_EQ(out.at(48, y)[ch], c.levelB) << "row " << y; // past the band: untouched
            for (int x = 1; x < 64; ++x) {
                const int v = out.at(x, y)[ch];
                const int before = out.at(x - 1, y)[ch];
                ASSERT_GE(v, c.levelA) << "column " << x << " row " << y;
                ASSERT_LE(v, c.levelB) << "column " << x << " row " << y;
                ASSERT_GE(v, before - c.ripple) << "column " << x << " row " << y;
                if (x <= 16) { // A's side rises, give or take the rounding
                    ASSERT_GE(v, before - 1) << "column " << x << " row " << y;
                }
            }
        }
        // Cells only A covered now carry A's colour in B, and B covers them.
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(maskB.GetBit(y, x), 1) << x << "," << y;
        }
    }
    // The change is spread over both sides of the seam.
    EXPECT_GT(out.at(14, 20)[0], c.levelA);
    EXPECT_LT(out.at(18, 20)[0], c.levelB);
}

INSTANTIATE_TEST_SUITE_P(Table, SeamFlatLevels,
                         ::testing::Values(LevelCase{"FarApart", 40, 200, 8}, LevelCase{"Similar", 100, 115, 1}),
                         [](const ::testing::TestParamInfo<LevelCase> &info) { return info.param.name; });

// The seam step's faster paths (the cost map, the level-0 fill and the
// write-back along each seam row, the vector filters) against its plain
// loops: the same pair is run both ways, and the stored cost map, the path,
// image B and mask B must agree to the bit. The pairs
// are random pictures whose photos agree in stretches (weight ramps) and
// differ elsewhere (steps), with ragged, holed coverage, the overlap at
// different places in the two images, seams near the overlap's sides (band
// cells outside the map), both orientations, and rows without a seam point.
struct BlendPathCase {
    const char *name;
    PairSide side;     // the pair the overlap belongs to
    int width, height; // the overlap, in panorama pixels
    unsigned seed;
    bool gapRows; // three rows whose covered halves do not touch
};

void PrintTo(const BlendPathCase &c, std::ostream *os)
{
    *os << c.name;
}

class SeamBlendPaths : public SeamContext, public ::testing::WithParamInterface<BlendPathCase> {};

TEST_P(SeamBlendPaths, FastPathsMatchThePlainLoops)
{
    const BlendPathCase c = GetParam();
    std::mt19937 rng(c.seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Panorama: overlap at (17, 5); image A placed at (0, 0), image B at (14, 3).
    const RECT overlap = {17, 5, 17 + c.width, 5 + c.height};
    const RECT placeA = {0, 0, 0, 0};
    const RECT placeB = {14, 3, 0, 0};
    const int widthA = overlap.right + 9, heightA = overlap.bottom + 4;
    const int widthB = overlap.right - placeB.left + 6, heightB = overlap.bottom - placeB.top + 7;
    // A picture both photos show; B differs by a smooth offset in some
    // stretches and by a large one in others.
    auto scene = [](int x, int y, int ch) { return (3 * x + 2 * y + 50 * ch + ((x * y) % 7)) & 255; };
    const int along = c.side == PairSide::Right ? c.height : c.width;
    std::vector<int> offset(size_t(along) + 20);
    for (int &o : offset) {
        o = uniform(0, 3) == 0 ? uniform(-90, 90) : uniform(-6, 6);
    }
    Bgr24 a(widthA, heightA);
    for (int y = 0; y < heightA; ++y) {
        for (int x = 0; x < widthA; ++x) {
            for (int ch = 0; ch < 3; ++ch) {
                a.at(x, y)[ch] = uint8_t(scene(x, y, ch));
            }
        }
    }
    Bgr24 b(widthB, heightB);
    for (int y = 0; y < heightB; ++y) {
        for (int x = 0; x < widthB; ++x) {
            const int px = x + placeB.left;
            const int py = y + placeB.top;
            const int o = offset[size_t(std::clamp((c.side == PairSide::Right ? py : px) - 5, 0, along + 19))];
            for (int ch = 0; ch < 3; ++ch) {
                b.at(x, y)[ch] = uint8_t(std::clamp(scene(px, py, ch) + o + uniform(-2, 2), 0, 255));
            }
        }
    }
    // Coverage across the seam: A up to a ragged edge in its last fifth, B from
    // a ragged edge in its first fifth, each with a few holes.
    const int across = c.side == PairSide::Right ? c.width : c.height;
    CMask maskA(widthA, heightA);
    CMask maskB(widthB, heightB);
    std::vector<int> endA(static_cast<size_t>(along));
    std::vector<int> startB(static_cast<size_t>(along));
    for (int i = 0; i < along; ++i) {
        endA[size_t(i)] = uniform(across * 4 / 5, across);
        startB[size_t(i)] = uniform(0, across / 5);
    }
    for (int y = 0; y < heightA; ++y) {
        for (int x = 0; x < widthA; ++x) {
            const int u = c.side == PairSide::Right ? x - overlap.left : y - overlap.top;
            const int v = std::clamp(c.side == PairSide::Right ? y - overlap.top : x - overlap.left, 0, along - 1);
            maskA.SetBit(y, x, u < endA[size_t(v)] && uniform(0, 49) != 0);
        }
    }
    for (int y = 0; y < heightB; ++y) {
        for (int x = 0; x < widthB; ++x) {
            const int u = c.side == PairSide::Right ? x + placeB.left - overlap.left : y + placeB.top - overlap.top;
            const int v =
                std::clamp(c.side == PairSide::Right ? y + placeB.top - overlap.top : x + placeB.left - overlap.left, 0,
                           along - 1);
            maskB.SetBit(y, x, u >= startB[size_t(v)] && uniform(0, 49) != 0);
        }
    }
    if (c.gapRows) {
        // Map rows g and g + 2 covered only in their first half, g + 1 only
        // in its second (an odd map width keeps the halves apart): the search
        // stops both ways and leaves map row g + 1 without a seam point.
        ASSERT_TRUE(c.side == PairSide::Right && across % 2 == 1);
        const int g = along / 2;
        for (int r = g; r < g + 3; ++r) {
            for (int u = 0; u < across; ++u) {
                const bool bCovered = r == g + 1 ? u > across / 2 : u < across / 2;
                const int y = overlap.top + r;
                maskA.SetBit(y, overlap.left + u, bCovered);
                maskB.SetBit(y - placeB.top, overlap.left + u - placeB.left, bCovered);
            }
        }
    }

    struct Outcome {
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> mask;
        std::vector<uint16_t> path;
        std::vector<uint16_t> map;
    };
    auto blend = [&](kernels::Form form) {
        CImage imageA;
        CImage imageB;
        makeImage(imageA, a);
        makeImage(imageB, b);
        CMask copyA(widthA, heightA);
        CMask copyB(widthB, heightB);
        maskA.CopyBitsTo(&copyA);
        maskB.CopyBitsTo(&copyB);
        CSeamFinder finder(&ctx, &imageA, &copyA, &imageB, &copyB);
        finder.m_form = form;
        CStitchImage &rec = record(0, 0);
        EXPECT_EQ(STITCH_OK, finder.Run(&overlap, &placeA, &placeB, &rec, c.side, 0, 100));
        Outcome o;
        const uint16_t *path = rec.m_right.pSeam;
        if (path) {
            o.path.assign(path, path + path[0]);
        }
        uint16_t *pMap = nullptr;
        int nMapWidth = 0;
        int nMapHeight = 0;
        EXPECT_TRUE(ctx.m_scratch.LoadWordMap(rec.m_slots[ComposeSlot::Map], &pMap, &nMapWidth, &nMapHeight));
        if (pMap) {
            o.map.assign(pMap, pMap + size_t(nMapWidth) * size_t(nMapHeight));
            delete[] pMap;
        }
        const BYTE *p = imageB.Row(0);
        o.pixels.assign(p, p + size_t(imageB.Stride()) * size_t(heightB));
        o.mask.assign(copyB.Bits(), copyB.Bits() + copyB.Size());
        return o;
    };
    const Outcome plain = blend(kernels::Form::Plain);
    const Outcome fast = blend(kernels::Form::Vector);
    ASSERT_GT(plain.path.size(), 2u) << "a seam is made";
    if (c.gapRows) {
        EXPECT_NE(std::find(plain.path.begin() + 2, plain.path.end(), kSeamUncovered), plain.path.end());
    }
    EXPECT_EQ(fast.map, plain.map);
    EXPECT_EQ(fast.path, plain.path);
    EXPECT_TRUE(fast.mask == plain.mask);
    ASSERT_EQ(fast.pixels.size(), plain.pixels.size());
    for (size_t i = 0; i < plain.pixels.size(); ++i) {
        ASSERT_EQ(int(fast.pixels[i]), int(plain.pixels[i]))
            << "byte " << i << " (row " << i / size_t(fixtures::paddedStride24(widthB)) << ")";
    }
    // The blend changed B's pixels (the comparison is not between two untouched copies).
    ASSERT_EQ(b.stride, fixtures::paddedStride24(widthB));
    EXPECT_FALSE(std::equal(b.pixels.begin(), b.pixels.end(), plain.pixels.begin()));
}

INSTANTIATE_TEST_SUITE_P(Table, SeamBlendPaths,
                         ::testing::Values(BlendPathCase{"LeftRight", PairSide::Right, 60, 90, 1, false},
                                           BlendPathCase{"LeftRightNarrow", PairSide::Right, 23, 70, 2, false},
                                           BlendPathCase{"LeftRightWide", PairSide::Right, 301, 64, 3, false},
                                           BlendPathCase{"LeftRightGapRows", PairSide::Right, 41, 80, 4, true},
                                           BlendPathCase{"TopBottom", PairSide::Below, 90, 60, 5, false},
                                           BlendPathCase{"TopBottomNarrow", PairSide::Below, 70, 23, 6, false},
                                           BlendPathCase{"TopBottomWide", PairSide::Below, 64, 301, 7, false}),
                         [](const ::testing::TestParamInfo<BlendPathCase> &info) { return info.param.name; });

} // namespace

namespace {

// The gradient form of a cost map: Sobel responses of covered
// neighbourhoods, uncovered ones left as they are.
TEST(SeamGradientMap, SobelOfCoveredNeighbourhoodsOnly)
{
    const uint16_t X = kSeamUncovered;
    // A step of 80 between columns 1 and 2; the corner cell is uncovered.
    std::vector<uint16_t> map = {
        0, 0, 80, 80, //
        0, 0, 80, 80, //
        0, 0, 80, 80, //
        0, 0, 80, X,  //
    };
    CSeamFinder::GradientCostMap(map.data(), 4, 4);
    // Columns 1 and 2 see the step across columns: |Gc| = 4 x 80 = 320,
    // >> 3 = 40; columns 0 and 3 see nothing (their edge is clamped). The
    // cells beside the uncovered corner keep their values.
    const std::vector<uint16_t> expected = {
        0, 40, 40, 0,  //
        0, 40, 40, 0,  //
        0, 40, 80, 80, //
        0, 40, 80, X,  //
    };
    EXPECT_EQ(map, expected);
}

} // namespace
