// Auto-crop of panoramas whose photos wander across the canvas further than
// its outer fifths: the crop holds no uncovered pixel and is as large as
// the largest covered rectangle (for a closed ring: the tallest band of
// rows covered all round), both on masks made of photo footprints and end
// to end on generated views. The rule's own cases come first: a table of
// small masks and the rectangle each layout keeps of them.

#include "StitchEngine.h"
#include "composition/CompositionState.h"
#include "composition/ResultCrop.h"
#include "image/Mask.h"
#include "model/StitchContext.h"
#include "support_enginesession.h"
#include "support_stitchviews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- auto-crop

struct CropCase {
    const char *name;
    int layout;
    int width;
    int height;
    // Bits: every pixel set, then these rows cleared at these columns.
    std::vector<std::pair<int, int>> holes; // (x, y); x = -1: the whole row; y = -1: the whole column
    RECT expected;
};

class AutoCropRules : public ::testing::TestWithParam<CropCase> {};

TEST_P(AutoCropRules, GivesTheExpectedRect)
{
    const CropCase &tc = GetParam();
    CStitchContext ctx;
    ctx.m_grid.m_nLayout = tc.layout;
    CCompositionState state(&ctx, 0);
    CMask mask(tc.width, tc.height);
    for (int y = 0; y < tc.height; ++y) {
        for (int x = 0; x < tc.width; ++x) {
            mask.SetBit(uint32_t(y), uint32_t(x), true);
        }
    }
    for (const auto &hole : tc.holes) {
        for (int y = 0; y < tc.height; ++y) {
            for (int x = 0; x < tc.width; ++x) {
                if ((hole.first == -1 || hole.first == x) && (hole.second == -1 || hole.second == y)) {
                    mask.SetBit(uint32_t(y), uint32_t(x), false);
                }
            }
        }
    }
    RECT out = {9, 9, 9, 9};
    EXPECT_EQ(CResultCrop(state).AutoCrop(&out, &mask), &out);
    EXPECT_EQ(out.left, tc.expected.left) << tc.name;
    EXPECT_EQ(out.top, tc.expected.top) << tc.name;
    EXPECT_EQ(out.right, tc.expected.right) << tc.name;
    EXPECT_EQ(out.bottom, tc.expected.bottom) << tc.name;
}

// Two runs in a row: rows 0-3 and 17-19 of a 30 x 20 row panorama have a
// gap at column 15 (a seam gap between photos).
std::vector<std::pair<int, int>> twoRunRows()
{
    std::vector<std::pair<int, int>> holes;
    for (int y : {0, 1, 2, 3, 17, 18, 19}) {
        holes.push_back({15, y});
    }
    return holes;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AutoCropRules,
    ::testing::Values(
        // A fully covered canvas is kept whole by every layout.
        CropCase{"full_row", STITCH_HORIZONTAL, 30, 20, {}, RECT{0, 0, 30, 20}},
        CropCase{"full_column", STITCH_VERTICAL, 30, 20, {}, RECT{0, 0, 30, 20}},
        CropCase{"full_ring", STITCH_360, 30, 20, {}, RECT{0, 0, 30, 20}},
        CropCase{"full_grid", STITCH_TILE, 30, 20, {}, RECT{0, 0, 30, 20}},
        // Rows of two runs never qualify: with none in the outer fifths the
        // edges are y15 = 4 and y45 + 1 = 17.
        CropCase{"two_run_rows", STITCH_HORIZONTAL, 30, 20, twoRunRows(), RECT{0, 4, 30, 17}},
        // A ragged bottom row is cut, the full rows above it stay.
        CropCase{"ragged_bottom", STITCH_HORIZONTAL, 30, 20, {{-1, 0}, {3, 1}}, RECT{0, 2, 30, 20}},
        // A column panorama cuts its ragged left column and keeps its full rows.
        CropCase{"column_ragged_left", STITCH_VERTICAL, 30, 20, {{0, -1}, {1, 5}}, RECT{2, 0, 30, 20}},
        // Height 4 or less keeps top 0 (column: the rows are not refined).
        CropCase{"low_keeps_top", STITCH_VERTICAL, 30, 4, {{0, -1}}, RECT{1, 0, 30, 4}},
        // Width 4 or less keeps left 0.
        CropCase{"narrow_keeps_left", STITCH_HORIZONTAL, 4, 20, {{-1, 0}}, RECT{0, 1, 4, 20}},
        // A hole the edges of the outer fifths would keep: the largest fully
        // covered rectangle instead, whichever way it lies.
        CropCase{"low_hole_inside", STITCH_VERTICAL, 30, 4, {{5, 0}}, RECT{6, 0, 30, 4}},
        CropCase{"narrow_hole_inside", STITCH_HORIZONTAL, 4, 20, {{0, 10}}, RECT{1, 0, 4, 20}},
        CropCase{
            "two_run_rows_and_a_hole", STITCH_HORIZONTAL, 30, 20, {{15, 0}, {15, 19}, {20, 10}}, RECT{0, 1, 20, 19}},
        // The closed row keeps its whole width and cuts rows that are not
        // covered from end to end.
        CropCase{"ring_cuts_rows", STITCH_360, 30, 20, {{7, 0}, {7, 19}}, RECT{0, 1, 30, 19}},
        // A ring with a gap all the way down has no row covered all round:
        // the largest covered rectangle.
        CropCase{"ring_with_a_gap", STITCH_360, 30, 20, {{0, -1}}, RECT{1, 0, 30, 20}},
        // Covered all round only below a hole inside the rule's band.
        CropCase{"ring_hole_in_band", STITCH_360, 30, 20, {{9, 8}}, RECT{0, 9, 30, 20}},
        CropCase{"unknown_layout", 7, 30, 20, {}, RECT{0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<CropCase> &info) { return std::string(info.param.name); });

TEST(AutoCropRules, NoMaskGivesAnEmptyRect)
{
    CStitchContext ctx;
    CCompositionState state(&ctx, 0);
    RECT out = {1, 2, 3, 4};
    CResultCrop(state).AutoCrop(&out, nullptr);
    EXPECT_TRUE(IsRectEmpty(&out));
}

} // namespace

namespace {

// Coverage as a grid of flags, row y in the canvas's stored order.
struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bits;

    Coverage(int w, int h) : width(w), height(h), bits(size_t(w) * size_t(h), 0) {}
    bool at(int x, int y) const { return bits[size_t(y) * size_t(width) + size_t(x)] != 0; }
    void set(int x, int y) { bits[size_t(y) * size_t(width) + size_t(x)] = 1; }

    int uncoveredIn(const RECT &rc) const
    {
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y) {
            for (int x = rc.left; x < rc.right; ++x) {
                n += at(x, y) ? 0 : 1;
            }
        }
        return n;
    }
    bool rowFull(int y) const
    {
        for (int x = 0; x < width; ++x) {
            if (!at(x, y)) {
                return false;
            }
        }
        return true;
    }

    // Every pair of rows, the columns covered on all rows between them, and
    // the longest run of those: slow and plain, unlike the engine's.
    int64_t largestCoveredArea() const
    {
        int64_t best = 0;
        for (int top = 0; top < height; ++top) {
            std::vector<uint8_t> all(size_t(width), 1);
            for (int bottom = top; bottom < height; ++bottom) {
                int run = 0;
                for (int x = 0; x < width; ++x) {
                    all[size_t(x)] = all[size_t(x)] && at(x, bottom);
                    run = all[size_t(x)] ? run + 1 : 0;
                    best = std::max<int64_t>(best, int64_t(run) * (bottom - top + 1));
                }
            }
        }
        return best;
    }
    int tallestFullBand() const
    {
        int best = 0;
        int run = 0;
        for (int y = 0; y < height; ++y) {
            run = rowFull(y) ? run + 1 : 0;
            best = std::max(best, run);
        }
        return best;
    }
};

int64_t area(const RECT &rc)
{
    return int64_t(rc.right - rc.left) * (rc.bottom - rc.top);
}

// The crop holds no uncovered pixel and loses nothing against the largest
// covered rectangle (give or take 2 %); the closed ring keeps its whole
// width and the tallest band of rows covered all round.
void expectLargestCoveredCrop(const Coverage &cover, const RECT &crop, int layout, const char *name)
{
    EXPECT_EQ(cover.uncoveredIn(crop), 0) << name;
    if (layout == STITCH_360) {
        EXPECT_EQ(crop.left, 0) << name;
        EXPECT_EQ(crop.right, cover.width) << name;
        EXPECT_GE(double(crop.bottom - crop.top), 0.98 * cover.tallestFullBand()) << name;
    } else {
        EXPECT_GE(double(area(crop)), 0.98 * double(cover.largestCoveredArea())) << name;
    }
}

// Photos as rectangles on a canvas: photo i covers `w` x `h` pixels from
// (x[i], y[i]).
struct Footprints {
    const char *name;
    int layout;
    int width, height;
    int w, h;
    std::vector<int> x, y;
};

Coverage paint(const Footprints &f)
{
    Coverage cover(f.width, f.height);
    for (size_t i = 0; i < f.x.size(); ++i) {
        for (int y = std::max(0, f.y[i]); y < std::min(f.height, f.y[i] + f.h); ++y) {
            for (int x = std::max(0, f.x[i]); x < std::min(f.width, f.x[i] + f.w); ++x) {
                cover.set(x, y);
            }
        }
    }
    return cover;
}

} // namespace

// Photos that wander up and down (a row, a ring), left and right (a
// column) or both (a grid) by more than a fifth of the canvas: the crop
// holds only covered pixels and loses nothing against the largest covered
// rectangle.
TEST(AutoCropCovered, WanderingPhotosGiveTheLargestCoveredRectangle)
{
    const Footprints cases[] = {
        // Ten photos round a 300-pixel ring, 60 high, wandering by 20 of an
        // 80-pixel canvas (a fifth is 16): the rule's top and bottom fall
        // on rows with wedges of background.
        {"ring",
         STITCH_360,
         300,
         80,
         40,
         60,
         {0, 30, 60, 90, 120, 150, 180, 210, 240, 270},
         {0, 20, 3, 12, 7, 20, 0, 9, 2, 11}},
        // The last photo of the ring reaches past the canvas edge and the
        // first covers the rest: the band still spans the whole width.
        {"ring_closing", STITCH_360, 200, 80, 50, 60, {-10, 30, 70, 110, 150}, {20, 0, 12, 6, 20}},
        // A row of five wandering by 20 of 80 rows.
        {"row", STITCH_HORIZONTAL, 200, 80, 48, 60, {0, 38, 76, 114, 152}, {0, 20, 6, 18, 10}},
        // A row whose middle photo sits far lower: the largest covered
        // rectangle may leave a photo's worth of width out.
        {"row_deep_step", STITCH_HORIZONTAL, 160, 100, 60, 60, {0, 50, 100}, {0, 40, 2}},
        // A column of four wandering by 18 of 78 columns.
        {"column", STITCH_VERTICAL, 78, 200, 60, 56, {0, 18, 5, 14}, {0, 48, 96, 144}},
        // A 3 x 2 grid whose cells sit unevenly both ways.
        {"grid", STITCH_TILE, 130, 100, 50, 55, {0, 40, 80, 8, 45, 75}, {0, 6, 2, 44, 40, 45}},
    };
    for (const Footprints &f : cases) {
        const Coverage cover = paint(f);
        CMask mask(f.width, f.height);
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                mask.SetBit(uint32_t(y), uint32_t(x), cover.at(x, y));
            }
        }
        CStitchContext ctx;
        ctx.m_grid.m_nLayout = f.layout;
        CCompositionState state(&ctx, 0);
        RECT crop = {0, 0, 0, 0};
        CResultCrop(state).AutoCrop(&crop, &mask);
        ASSERT_FALSE(IsRectEmpty(&crop)) << f.name;
        expectLargestCoveredCrop(cover, crop, f.layout, f.name);
    }
}

// The crop's word- and byte-wise row reads and its pruned search for the
// largest covered rectangle against the bit-by-bit reference, on every
// layout: random photo footprints (wandering, so that the largest
// rectangle is searched for and often replaces the rule's), with and
// without scattered holes and whole uncovered rows, on canvases whose
// widths fall on, just off and well off the 8- and 64-bit steps, and with
// the padding bits after the last pixel set in some rows (they must not
// count).
TEST(AutoCropCovered, FastReadsMatchTheBitByBitReference)
{
    std::mt19937 rng(11);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int nReplaced = 0;
    for (const int width : {5, 8, 63, 64, 65, 130, 203}) {
        for (const int layout : {STITCH_HORIZONTAL, STITCH_VERTICAL, STITCH_360, STITCH_TILE}) {
            for (const int holes : {0, 1, 2}) {
                const int height = uniform(5, 90);
                CMask mask(width, height);
                const int photos = uniform(1, 6);
                for (int i = 0; i < photos; ++i) {
                    const int w = uniform(1, width);
                    const int h = uniform(1, height);
                    const int x0 = uniform(-w / 2, width - w / 2);
                    const int y0 = uniform(-h / 4, height - h / 2);
                    for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y) {
                        for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) {
                            mask.SetBit(uint32_t(y), uint32_t(x), true);
                        }
                    }
                }
                if (holes >= 1) {
                    for (int k = uniform(1, 20); k > 0; --k) {
                        mask.SetBit(uint32_t(uniform(0, height - 1)), uint32_t(uniform(0, width - 1)), false);
                    }
                }
                if (holes == 2) {
                    const int y = uniform(0, height - 1);
                    for (int x = 0; x < width; ++x) {
                        mask.SetBit(uint32_t(y), uint32_t(x), false);
                    }
                }
                for (int y = 0; y < height; ++y) {
                    if (uniform(0, 1) == 0) {
                        continue;
                    }
                    for (uint32_t i = uint32_t(width); i < 8 * mask.Stride(); ++i) {
                        mask.Row(uint32_t(y))[i >> 3] |= BYTE(1u << (i & 7));
                    }
                }
                CStitchContext ctx;
                ctx.m_grid.m_nLayout = layout;
                CCompositionState state(&ctx, 0);
                CResultCrop plain(state);
                plain.m_form = kernels::Form::Plain;
                RECT expected = {0, 0, 0, 0};
                RECT crop = {0, 0, 0, 0};
                plain.AutoCrop(&expected, &mask);
                CResultCrop(state).AutoCrop(&crop, &mask);
                EXPECT_TRUE(EqualRect(&crop, &expected))
                    << width << "x" << height << " layout " << layout << " holes " << holes << ": (" << crop.left
                    << ", " << crop.top << ", " << crop.right << ", " << crop.bottom << ") against (" << expected.left
                    << ", " << expected.top << ", " << expected.right << ", " << expected.bottom << ")";
                nReplaced += crop.bottom - crop.top < height - 2 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(nReplaced, 10) << "the cases reach the search for the largest rectangle";
}

// ---------------------------------------------------------------------------
// End to end
// ---------------------------------------------------------------------------

namespace {

using stitchtest::View;

// The stitched canvas's coverage: the background is black, and no colour
// of the generated scene is.
Coverage coverageOf(const void *dib)
{
    const int width = enginetest::dibWidth(dib);
    const int height = enginetest::dibHeight(dib);
    Coverage cover(width, height);
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = enginetest::dibBits(dib) + size_t(y) * size_t(enginetest::dibStride(dib));
        for (int x = 0; x < width; ++x) {
            if (row[3 * x] != 0 || row[3 * x + 1] != 0 || row[3 * x + 2] != 0) {
                cover.set(x, y);
            }
        }
    }
    return cover;
}

struct WanderCase {
    const char *name;
    int layout;
    std::vector<View> views;
};

std::vector<View> ringViews(const std::vector<double> &pitches)
{
    std::vector<View> views;
    const int n = int(pitches.size());
    for (int i = 0; i < n; ++i) {
        views.push_back({2.0 * 3.14159265358979323846 * i / n, pitches[size_t(i)]});
    }
    return views;
}

} // namespace

// A ring and a row of generated views whose camera tilts up and down from
// photo to photo by more than a fifth of the result's height.
TEST(AutoCropCovered, StitchedWanderingRowAndRingHoldNoBackground)
{
    const WanderCase cases[] = {
        // Sixteen views: the scene repeats every 60 degrees of longitude, and
        // views 30 degrees apart let the search join some one period off.
        {"ring", STITCH_360,
         ringViews({0.0, 0.14, 0.02, 0.12, -0.02, 0.15, 0.0, 0.11, 0.03, 0.14, -0.01, 0.12, 0.01, 0.13, 0.0, 0.1})},
        {"row", STITCH_HORIZONTAL, {{0.0, 0.0}, {0.3, 0.14}, {0.6, 0.0}, {0.9, 0.15}, {1.2, 0.02}}},
    };
    for (const WanderCase &c : cases) {
        enginetest::EngineSession session(enginetest::viewPath);
        ASSERT_EQ(session.open(c.layout, stitchtest::RenderViews(c.views)), STITCH_OK) << c.name;
        enginetest::StitchOutputs out;
        out.cols = int32_t(c.views.size());
        out.rows = 1;
        ASSERT_EQ(out.stitch(session.ctx), STITCH_OK) << c.name;
        ASSERT_EQ(out.cols, int32_t(c.views.size())) << c.name << ": every view kept";
        const Coverage cover = coverageOf(out.result);
        const RECT &crop = out.crop;
        ASSERT_FALSE(IsRectEmpty(&crop)) << c.name;
        // The wander is larger than the rule's outer fifths.
        int fullRows = 0;
        for (int y = cover.height / 5; y < 4 * cover.height / 5 + 1; ++y) {
            fullRows += cover.rowFull(y) ? 1 : 0;
        }
        EXPECT_LT(fullRows, 4 * cover.height / 5 + 1 - cover.height / 5) << c.name << ": the case tests nothing";

        expectLargestCoveredCrop(cover, crop, c.layout, c.name);
    }
}
