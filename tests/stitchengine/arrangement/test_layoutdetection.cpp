// Layout detection: the cost margin and the choice it leads to, the link
// direction tests, the overlap of a link, the SIFT confirmation of a link,
// and the whole detection over generated rows, rings, columns and grids
// cut from one scene.

#include "arrangement/LayoutDetection.h"
#include "image/EngineGlobals.h"
#include "model/StitchContext.h"
#include "registration/LinkConfirm.h"
#include "registration/LinkScore.h"
#include "support_arrangement.h"
#include "support_enginehost.h"
#include "support_fixtures.h"
#include "support_grid.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

using enginetest::EngineHost;
using fixtures::Bgr24;

namespace {

using arrangementtest::Views;

// A context holding generated photos handed over in `order` (photo numbers).
class Session : public arrangementtest::NumberedSession {
public:
    int open(const std::vector<Bgr24> &photos, std::vector<int> order = {})
    {
        return NumberedSession::open(STITCH_HORIZONTAL, photos, std::move(order));
    }

    int detect() { return DetectLayout(ctx, int(paths.size()), int(paths.size())); }

    // As the automatic stitch detects: with its link scorer and confirmer
    // at the coarsest level, and its rule for a line that falls apart.
    int detectAsTheStitch()
    {
        const int L = ctx->m_nCoarsestLevel;
        const int n = int(paths.size());
        return DetectLayout(
            ctx, n, n,
            [L](CStitchImage &a, CStitchImage &b, int dx, int dy) { return CoarseLinkScore(L, a, b, dx, dy); },
            [L](CStitchImage &a, CStitchImage &b, int dx, int dy) {
                return CoarseLinkCorrelation(L, a, b, dx, dy) >= kLinkConfirmThreshold;
            },
            nullptr, LineHolds);
    }
};

// n photos 192 x 128 stepping 112 pixels to the right with a small vertical
// wobble; `ring`: the scene is 112 n wide and wraps, so the last photo
// overlaps the first.
std::vector<Bgr24> RowPhotos(int n, uint32_t seed, bool ring)
{
    const Bgr24 scene =
        ring ? fixtures::wrapped(fixtures::scene(112 * n, 150, seed)) : fixtures::scene(112 * n + 192, 150, seed);
    std::vector<std::pair<int, int>> corners;
    for (int k = 0; k < n; ++k) {
        corners.emplace_back(112 * k, 10 + 4 * ((k * 7) % 3) - 4);
    }
    return Views(scene, corners, 192, 128);
}

// n photos 128 x 192 stepping 112 pixels down the scene (top-down).
std::vector<Bgr24> ColumnPhotos(int n, uint32_t seed)
{
    const Bgr24 scene = fixtures::scene(150, 112 * n + 192, seed);
    std::vector<std::pair<int, int>> corners;
    for (int k = 0; k < n; ++k) {
        corners.emplace_back(10 + 4 * ((k * 5) % 3) - 4, 112 * k);
    }
    return Views(scene, corners, 128, 192);
}

// Tiles 192 x 128 of a cols x rows grid, 112 pixels apart across and 80
// down; tile (c, r) (top-down) is photo r * cols + c.
std::vector<Bgr24> GridPhotos(int cols, int rows, uint32_t seed)
{
    const Bgr24 scene = fixtures::scene(112 * (cols - 1) + 192, 80 * (rows - 1) + 128, seed);
    std::vector<std::pair<int, int>> corners;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            corners.emplace_back(112 * c, 80 * r);
        }
    }
    return Views(scene, corners, 192, 128);
}

std::vector<int> Iota(int n, int from = 0, int step = 1)
{
    std::vector<int> out;
    for (int k = 0; k < n; ++k) {
        out.push_back(from + step * k);
    }
    return out;
}

// The process-wide largest photo size, restored afterwards.
class MaxSize {
public:
    MaxSize(int w, int h) : m_w(g_nMaxWidth), m_h(g_nMaxHeight)
    {
        g_nMaxWidth = w;
        g_nMaxHeight = h;
    }
    ~MaxSize()
    {
        g_nMaxWidth = m_w;
        g_nMaxHeight = m_h;
    }

private:
    int m_w;
    int m_h;
};

} // namespace

// ---------------------------------------------------------------------------
// The choice between the costs
// ---------------------------------------------------------------------------

TEST(LayoutDetection, CostsWithinTheMarginGoToTheirLinkCheck)
{
    using L = DetectedLayout;
    struct Row {
        const char *name;
        double row, column, grid;
        LayoutDecision expected;
    };
    const Row rows[] = {
        // 0.15 < 0.21: the row's links decide between row and column.
        {"row_100_column_115", 100, 115, 2050, {L::Row, LinkCheck::RowLinks, L::Column, L::Row}},
        // 0.30: the grid stands without a check.
        {"grid_100_row_130", 130, 400, 100, {L::Grid, LinkCheck::None, L::Grid, L::Grid}},
        {"grid_100_row_120", 120, 400, 100, {L::Grid, LinkCheck::GridVertical, L::Grid, L::Row}},
        {"row_100_grid_110", 100, 400, 110, {L::Row, LinkCheck::GridVertical, L::Grid, L::Row}},
        {"column_100_row_119", 119, 100, 2050, {L::Column, LinkCheck::RowLinks, L::Column, L::Row}},
        {"column_100_grid_110", 400, 100, 110, {L::Column, LinkCheck::GridHorizontal, L::Grid, L::Column}},
        {"grid_100_column_110", 400, 110, 100, {L::Grid, LinkCheck::GridHorizontal, L::Grid, L::Column}},
        // Exactly 21 % is not within; "no result" never is.
        {"row_100_column_121", 100, 121, 2050, {L::Row, LinkCheck::None, L::Row, L::Row}},
        {"row_2000_column_none", 2000, 2050, 2050, {L::Row, LinkCheck::None, L::Row, L::Row}},
        {"column_only", 2050, 1800, 2050, {L::Column, LinkCheck::None, L::Column, L::Column}},
        // Row and column alike, no grid: the grid's horizontal links decide,
        // and without a grid the column stands.
        {"row_equals_column", 300, 300, 2050, {L::Grid, LinkCheck::GridHorizontal, L::Grid, L::Column}},
        // A perfect first cost: nothing is within a margin of 0.
        {"row_0_column_10", 0, 10, 2050, {L::Row, LinkCheck::None, L::Row, L::Row}},
    };
    for (const Row &row : rows) {
        const LayoutDecision got = DecideLayout(row.row, row.column, row.grid);
        EXPECT_EQ(got.preferred, row.expected.preferred) << row.name;
        EXPECT_EQ(got.check, row.expected.check) << row.name;
        EXPECT_EQ(got.onConfirmed, row.expected.onConfirmed) << row.name;
        EXPECT_EQ(got.otherwise, row.expected.otherwise) << row.name;
    }
}

TEST(LayoutDetection, LinkDirectionFollowsTheLargestPhotoAtTheCoarsestLevel)
{
    // 640 x 480 at coarsest level 2: 160 x 120; a tenth is 16 x 12, a
    // quarter 40 x 30.
    const MaxSize size(640, 480);
    CStitchContext ctx;
    ctx.m_nCoarsestLevel = 2;
    struct Row {
        int dx, dy;
        bool vertical, horizontal;
    };
    const Row rows[] = {
        {120, 2, false, true},                           // a row link
        {3, 90, true, false},                            // a column link: down by more than a quarter
        {3, 29, false, false},                           // too little either way
        {-16, 20, true, false},                          // down-ish with a sideways step of a tenth
        {-15, 20, false, false}, {40, -12, false, true}, // across by a quarter of the width
        {30, 12, false, true},                           // across-ish with a vertical step of a tenth
        {30, 11, false, false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(IsVerticalLink(ctx, row.dx, row.dy), row.vertical) << row.dx << "," << row.dy;
        EXPECT_EQ(IsHorizontalLink(ctx, row.dx, row.dy), row.horizontal) << row.dx << "," << row.dy;
    }
}

TEST(LayoutDetection, LinkOverlapIsTheCommonPartInEachPhoto)
{
    CStitchContext ctx;
    enginetest::shapeGrid(ctx, STITCH_HORIZONTAL, 2, 1);
    ctx.m_grid.m_pRecords[0].m_photo.nWidth = 401;
    ctx.m_grid.m_pRecords[0].m_photo.nHeight = 301;
    ctx.m_grid.m_pRecords[1].m_photo.nWidth = 401;
    ctx.m_grid.m_pRecords[1].m_photo.nHeight = 301;
    struct Row {
        int level, ox, oy;
        RECT inA, inB;
    };
    const Row rows[] = {
        // Level 0: (w - 1) x (h - 1) = 400 x 300.
        {0, 300, 10, {300, 10, 400, 300}, {0, 0, 100, 290}},
        {0, -50, -20, {0, 0, 350, 280}, {50, 20, 400, 300}},
        // Level 2: 100 x 75.
        {2, 60, 5, {60, 5, 100, 75}, {0, 0, 40, 70}},
        // Side by side without overlap.
        {0, 400, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Row &row : rows) {
        RECT a;
        RECT b;
        LinkOverlap(ctx, MakeCell(0, 0), MakeCell(1, 0), row.level, row.ox, row.oy, &a, &b);
        const std::vector<int> got = {a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom};
        const std::vector<int> want = {row.inA.left, row.inA.top, row.inA.right, row.inA.bottom,
                                       row.inB.left, row.inB.top, row.inB.right, row.inB.bottom};
        EXPECT_EQ(got, want) << row.level << ": " << row.ox << "," << row.oy;
    }
}

// ---------------------------------------------------------------------------
// SIFT confirmation
// ---------------------------------------------------------------------------

TEST(LayoutDetection, SiftConfirmsATrueOverlapAndNotAFalseOne)
{
    Session s;
    ASSERT_EQ(s.open(RowPhotos(3, 61, false)), 0);
    ASSERT_GE(s.ctx->m_nCoarsestLevel, 1);
    const int L = s.ctx->m_nCoarsestLevel;
    // Photo 1 lies 112 pixels right of photo 0 and 4 rows up the scene (4
    // rows lower in the stored, bottom-up order).
    const int dx = 112 >> L;
    const int dy = -(4 >> L);
    bool confirmed = false;
    ASSERT_EQ(ConfirmLink(s.ctx, MakeCell(0, 0), MakeCell(1, 0), 0, dx, dy, &confirmed), 0);
    EXPECT_TRUE(confirmed);
    // Photos 0 and 2 do not overlap: claimed at the same offset, their strips
    // show different parts of the scene.
    ASSERT_EQ(ConfirmLink(s.ctx, MakeCell(0, 0), MakeCell(2, 0), 0, dx, dy, &confirmed), 0);
    EXPECT_FALSE(confirmed);
    // An offset past the photo leaves no strip to compare.
    ASSERT_EQ(ConfirmLink(s.ctx, MakeCell(0, 0), MakeCell(1, 0), 0, 300, 0, &confirmed), 0);
    EXPECT_FALSE(confirmed);
    // A missing record cannot give its level.
    SIFTObject *object = nullptr;
    EXPECT_EQ(StripFeatures(s.ctx, MakeCell(5, 0), 0, RECT{0, 0, 10, 10}, &object), STITCH_E_BADINPUT);
    EXPECT_EQ(object, nullptr);
    // Every level handed out came back.
    EXPECT_TRUE(s.host.liveLoaded.empty());
}

TEST(LayoutDetection, RowLinksAreConfirmedOnlyWhenTheyRunDownwards)
{
    // A true row: its links run across, so none is even compared and the
    // row stands (flag 1).
    {
        Session s;
        ASSERT_EQ(s.open(RowPhotos(3, 67, false)), 0);
        s.ctx->m_nDetectLevel = 0;
        const int L = s.ctx->m_nCoarsestLevel;
        std::vector<ChainLink> chain(3);
        for (int k = 0; k < 3; ++k) {
            chain[size_t(k)].col = k;
            chain[size_t(k)].dx = 112 >> L;
        }
        int flag = -1;
        const int loadsBefore = s.host.loads;
        ASSERT_EQ(CheckRowLinks(s.ctx, chain, &flag), 0);
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(s.host.loads, loadsBefore) << "no link was compared";
        EXPECT_EQ(CheckRowLinks(s.ctx, {}, &flag), 0);
        EXPECT_EQ(flag, 0) << "without a chain the row is not kept";
    }
    // Photos of a column chained as a "row": the lowest first, each next one
    // 112 pixels up. The links run downwards and their strips match: flag 0.
    Session s;
    ASSERT_EQ(s.open(ColumnPhotos(3, 67)), 0);
    s.ctx->m_nDetectLevel = 0;
    const int L = s.ctx->m_nCoarsestLevel;
    // Photo k's left edge lies at 6, 14, 10 of the scene.
    const int left[] = {6, 14, 10};
    std::vector<ChainLink> chain(3);
    for (int i = 0; i < 3; ++i) {
        const int k = 2 - i;
        chain[size_t(i)].col = k;
        if (k > 0) {
            chain[size_t(i)].dx = (left[k - 1] - left[k]) / (1 << L);
            chain[size_t(i)].dy = 112 >> L;
        }
    }
    ASSERT_TRUE(IsVerticalLink(*s.ctx, chain[0].dx, chain[0].dy));
    int flag = -1;
    ASSERT_EQ(CheckRowLinks(s.ctx, chain, &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(s.ctx->m_grid.m_nCols, 3);
    EXPECT_EQ(s.ctx->m_grid.m_nRows, 1);
}

TEST(LayoutDetection, GridLinksAreConfirmedOnlyInTheirDirectionAndBetweenTheirNeighbours)
{
    // A 2 x 2 grid, photo r * 2 + c at cell (c, r): the lower row (cells
    // (0, 1) and (1, 1)) and cell (1, 0) above (1, 1) are views of one scene,
    // 96 pixels apart across and 48 down; cell (0, 0) shows another scene.
    // The chain fills the grid lower row first, so that an entry's
    // neighbour below is the entry two further on: (0, 1), (1, 1), (0, 0),
    // (1, 0). Each case sets one link of one entry.
    const Bgr24 scene = fixtures::scene(96 + 192, 48 + 128, 71);
    std::vector<Bgr24> photos = Views(scene, {{0, 0}, {96, 0}, {0, 48}, {96, 48}}, 192, 128);
    photos[0] = Views(fixtures::scene(192, 128, 72), {{0, 0}}, 192, 128)[0];
    struct Case {
        const char *name;
        bool vertical; // the check of the links below, else to the right
        int from;      // the chain entry whose link is set
        bool below;    // the link set is the one below, else the one to the right
        bool compared;
        int expectedFlag;
        // The confirmer's answer (none given when -1), and how often it is
        // asked: only where SIFT confirms no link of the check.
        int confirms = -1;
        int asked = 0;
    };
    const Case cases[] = {
        {"a true link below", true, 1, true, true, 1},
        {"a link below to another scene", true, 0, true, true, 0},
        {"a true link to the right", false, 0, false, true, 1},
        {"a link to the right from another scene", false, 2, false, true, 0},
        {"the check below skips links to the right", true, 0, false, false, 0},
        {"the check to the right skips links below", false, 1, true, false, 0},
        {"a true link below, confirmed by SIFT alone", true, 1, true, true, 1, 0, 0},
        {"a link below SIFT does not confirm and the confirmer does", true, 0, true, true, 1, 1, 1},
        {"a link below neither confirms", true, 0, true, true, 0, 0, 1},
        {"the confirmer is not asked of links to the right", true, 0, false, false, 0, 1, 0},
    };
    const std::pair<int, int> cells[] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        ASSERT_EQ(s.open(photos), 0);
        s.ctx->m_nDetectLevel = 0;
        const int L = s.ctx->m_nCoarsestLevel;
        std::vector<ChainLink> chain(4);
        for (size_t i = 0; i < 4; ++i) {
            chain[i].col = cells[i].first;
            chain[i].row = cells[i].second;
        }
        ChainLink &link = chain[size_t(c.from)];
        if (c.below) {
            // The row above lies 48 pixels up the scene: positive dy bottom-up.
            link.dyBelow = 48 >> L;
        } else {
            link.dx = 96 >> L;
        }
        int flag = -1;
        int asked = 0;
        CArrangement::LinkConfirmer confirmer;
        if (c.confirms >= 0) {
            confirmer = [&](CStitchImage &, CStitchImage &, int, int) {
                ++asked;
                return c.confirms == 1;
            };
        }
        const int loadsBefore = s.host.loads;
        ASSERT_EQ(CheckGridLinks(s.ctx, chain, &flag, 2, 2, c.vertical, confirmer), 0);
        EXPECT_EQ(flag, c.expectedFlag);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(s.host.loads > loadsBefore, c.compared);
        EXPECT_EQ(s.ctx->m_grid.m_nCols, 2);
        EXPECT_EQ(s.ctx->m_grid.m_nRows, 2);
    }
    // No chain, or one shorter than its shape: nothing is checked.
    Session s;
    ASSERT_EQ(s.open(photos), 0);
    int flag = -1;
    EXPECT_EQ(CheckGridLinks(s.ctx, {}, &flag, 2, 2, true), 0);
    EXPECT_EQ(flag, 0);
    flag = -1;
    EXPECT_EQ(CheckGridLinks(s.ctx, std::vector<ChainLink>(3), &flag, 2, 2, false), 0);
    EXPECT_EQ(flag, 0);
}

// ---------------------------------------------------------------------------
// The whole detection
// ---------------------------------------------------------------------------

TEST(LayoutDetection, APrimeCountRunsNoGridAndSplitsProgressBetweenRowAndColumn)
{
    Session s;
    ASSERT_EQ(s.open(RowPhotos(7, 71, false), {3, 6, 0, 5, 1, 4, 2}), 0);
    ASSERT_EQ(s.detect(), 0);
    EXPECT_EQ(s.ctx->m_grid.m_nLayout, STITCH_HORIZONTAL);
    EXPECT_EQ(s.ctx->m_grid.m_nCols, 7);
    EXPECT_EQ(s.ctx->m_grid.m_nRows, 1);
    EXPECT_EQ(s.ctx->m_nCompositor, COMPOSITOR_STRIP);
    EXPECT_EQ(s.recordOrder(), Iota(7));
    // The row runs in (0, 50), the column in (50, 100), each rising; the
    // reordering reports 0 and there is no final 100 after it.
    std::vector<int> progress = s.host.progress;
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 0);
    while (!progress.empty() && progress.back() == 0) {
        progress.pop_back();
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_NE(std::find(progress.begin(), progress.end(), 50), progress.end());
    EXPECT_EQ(progress.back(), 100);
    // The row's matching ends at 40 and its ordering at 50; a grid run (a
    // window of 0 to 80) would have matched up to 64 first.
    EXPECT_EQ(std::count_if(progress.begin(), progress.end(), [](int p) { return p > 40 && p < 50; }),
              std::count_if(progress.begin(), progress.end(), [](int p) { return p > 90 && p < 100; }));
    EXPECT_GE(s.ctx->m_nDetectLevel, s.ctx->m_nFinestLevel);
    EXPECT_LE(s.ctx->m_nDetectLevel, s.ctx->m_nCoarsestLevel);
}

TEST(LayoutDetection, NoResultAnywhereIsRefusedAndNothingMoves)
{
    // Photos two pixels high: no offset gives an overlap of more than 2 x 2
    // pixels, so every run ends without a result.
    std::vector<Bgr24> photos;
    for (int k = 0; k < 6; ++k) {
        photos.push_back(fixtures::noise(64, 2, 300u + uint32_t(k)));
    }
    Session s;
    const std::vector<int> handed = {4, 1, 5, 0, 3, 2};
    ASSERT_EQ(s.open(photos, handed), 0);
    EXPECT_EQ(s.detect(), STITCH_E_NOLAYOUT);
    EXPECT_EQ(s.recordOrder(), handed);
    EXPECT_NE(s.host.progress.back(), 100) << "no progress report of its own";
}

struct LayoutCase {
    const char *name;
    std::vector<Bgr24> (*photos)();
    std::vector<int> handed;
    int layout;
    int cols;
    int rows;
    int compositor;
    std::vector<int> order; // photo numbers in grid order, -1: any rotation of the ring
};

class Detected : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Detected, LayoutShapeAndOrder)
{
    const LayoutCase &c = GetParam();
    Session s;
    ASSERT_EQ(s.open(c.photos(), c.handed), 0);
    ASSERT_EQ(s.detect(), 0);
    EXPECT_EQ(s.ctx->m_grid.m_nLayout, c.layout);
    EXPECT_EQ(s.ctx->m_grid.m_nCols, c.cols);
    EXPECT_EQ(s.ctx->m_grid.m_nRows, c.rows);
    EXPECT_EQ(s.ctx->m_nCompositor, c.compositor);
    const std::vector<int> order = s.recordOrder();
    if (c.order.empty()) {
        // A ring may start anywhere; it runs on in steps of one.
        const int n = int(order.size());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(order[size_t((i + 1) % n)], (order[size_t(i)] + 1) % n) << i;
        }
    } else {
        EXPECT_EQ(order, c.order);
    }
    EXPECT_TRUE(s.host.liveLoaded.empty());
}

INSTANTIATE_TEST_SUITE_P(Sets, Detected,
                         ::testing::Values(
                             // A row of ten whose last photo overlaps the first: the closed row.
                             LayoutCase{"ring_of_ten",
                                        [] { return RowPhotos(10, 73, true); },
                                        {7, 2, 9, 0, 4, 1, 8, 3, 6, 5},
                                        STITCH_360,
                                        10,
                                        1,
                                        COMPOSITOR_STRIP,
                                        {}},
                             // The same with eight photos gets no ring check: a row.
                             LayoutCase{"ring_of_eight_stays_a_row",
                                        [] { return RowPhotos(8, 73, true); },
                                        {5, 2, 7, 0, 4, 1, 6, 3},
                                        STITCH_HORIZONTAL,
                                        8,
                                        1,
                                        COMPOSITOR_STRIP,
                                        {}},
                             LayoutCase{"row_of_ten_without_ring",
                                        [] { return RowPhotos(10, 79, false); },
                                        {7, 2, 9, 0, 4, 1, 8, 3, 6, 5},
                                        STITCH_HORIZONTAL,
                                        10,
                                        1,
                                        COMPOSITOR_STRIP,
                                        Iota(10)},
                             // A column, shot from the top: the lowest photo comes first.
                             LayoutCase{"column_of_five",
                                        [] { return ColumnPhotos(5, 83); },
                                        {2, 4, 0, 3, 1},
                                        STITCH_VERTICAL,
                                        1,
                                        5,
                                        COMPOSITOR_STRIP,
                                        Iota(5, 4, -1)},
                             // Two columns, three rows; grid row 0 is the lowest row of tiles.
                             LayoutCase{"grid_two_by_three",
                                        [] { return GridPhotos(2, 3, 89); },
                                        {5, 2, 0, 4, 1, 3},
                                        STITCH_TILE,
                                        2,
                                        3,
                                        COMPOSITOR_GRID,
                                        {4, 5, 2, 3, 0, 1}}),
                         [](const ::testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Photos a row or column can do without, and small rings
// ---------------------------------------------------------------------------

namespace {

// The photos of a row or column cut from one scene, then `strays` photos of
// unrelated content (colour bands, then bands across) that no offset
// matches under the acceptance threshold, either way.
std::vector<Bgr24> WithStrays(std::vector<Bgr24> photos, int strays)
{
    const int w = photos.front().width;
    const int h = photos.front().height;
    for (int k = 0; k < strays; ++k) {
        photos.push_back(k % 2 == 0 ? fixtures::primaries(w, h) : fixtures::bands(w, h, true));
    }
    return photos;
}

struct StrayCase {
    const char *name;
    std::vector<Bgr24> (*photos)();
    std::vector<int> handed;
    int layout;
    std::vector<int> kept; // photo numbers along the line (or reversed)
};

void PrintTo(const StrayCase &c, std::ostream *os)
{
    *os << c.name;
}

class DetectedWithout : public ::testing::TestWithParam<StrayCase> {};

} // namespace

// The detection judges a row or column the way a plain arrangement of that
// layout does: the photos it can do without are set aside, the line is
// costed and ordered without them and they trail it, counted for the stitch
// to drop; the plain arrangement of the layout found keeps the same photos.
TEST_P(DetectedWithout, TheLineKeepsWhatThePlainArrangementKeeps)
{
    const StrayCase &c = GetParam();
    const int n = int(c.handed.size());
    const int nKept = int(c.kept.size());
    std::vector<int> aside;
    for (int k = 0; k < n; ++k) {
        if (std::find(c.kept.begin(), c.kept.end(), k) == c.kept.end()) {
            aside.push_back(k);
        }
    }
    std::vector<int> plainKept;
    {
        arrangementtest::ArrangeSession plain;
        ASSERT_EQ(plain.open(c.layout == STITCH_VERTICAL ? STITCH_VERTICAL : STITCH_HORIZONTAL, c.photos(), c.handed),
                  0);
        plain.cols = c.layout == STITCH_VERTICAL ? 1 : n;
        plain.rows = c.layout == STITCH_VERTICAL ? n : 1;
        ASSERT_EQ(plain.arrange(false), 0);
        ASSERT_EQ(plain.ctx->m_nArrangedKept, nKept);
        plainKept = plain.pathOrder();
        plainKept.resize(size_t(nKept));
    }
    Session s;
    ASSERT_EQ(s.open(c.photos(), c.handed), 0);
    ASSERT_EQ(s.detectAsTheStitch(), 0);
    EXPECT_EQ(s.ctx->m_grid.m_nLayout, c.layout);
    EXPECT_EQ(s.ctx->m_grid.m_nCols, c.layout == STITCH_VERTICAL ? 1 : n);
    EXPECT_EQ(s.ctx->m_grid.m_nRows, c.layout == STITCH_VERTICAL ? n : 1);
    EXPECT_EQ(s.ctx->m_nCompositor, COMPOSITOR_STRIP);
    EXPECT_EQ(s.ctx->m_nArrangedCount, n);
    EXPECT_EQ(s.ctx->m_nArrangedKept, nKept);
    const std::vector<int> order = s.recordOrder();
    std::vector<int> kept(order.begin(), order.begin() + nKept);
    std::vector<int> reversed(c.kept.rbegin(), c.kept.rend());
    EXPECT_TRUE(kept == c.kept || kept == reversed) << ::testing::PrintToString(order);
    EXPECT_TRUE(plainKept == kept || plainKept == std::vector<int>(kept.rbegin(), kept.rend()))
        << ::testing::PrintToString(plainKept);
    std::vector<int> trailing(order.begin() + nKept, order.end());
    std::sort(trailing.begin(), trailing.end());
    EXPECT_EQ(trailing, aside);
    EXPECT_TRUE(s.host.liveLoaded.empty());
}

INSTANTIATE_TEST_SUITE_P(Sets, DetectedWithout,
                         ::testing::Values(
                             // Five in a row and one unrelated photo: a count a grid could take.
                             StrayCase{"stray_first",
                                       [] { return WithStrays(arrangementtest::RowPhotos(5, 97), 1); },
                                       {5, 0, 1, 2, 3, 4},
                                       STITCH_HORIZONTAL,
                                       {0, 1, 2, 3, 4}},
                             StrayCase{"stray_last",
                                       [] { return WithStrays(arrangementtest::RowPhotos(5, 97), 1); },
                                       {3, 1, 4, 0, 2, 5},
                                       STITCH_HORIZONTAL,
                                       {0, 1, 2, 3, 4}},
                             StrayCase{"stray_in_the_middle",
                                       [] { return WithStrays(arrangementtest::RowPhotos(5, 97), 1); },
                                       {0, 1, 5, 2, 3, 4},
                                       STITCH_HORIZONTAL,
                                       {0, 1, 2, 3, 4}},
                             // A prime count: no grid, the row against the column.
                             StrayCase{"stray_prime_count",
                                       [] { return WithStrays(arrangementtest::RowPhotos(4, 101), 1); },
                                       {4, 2, 0, 3, 1},
                                       STITCH_HORIZONTAL,
                                       {0, 1, 2, 3}},
                             StrayCase{"two_strays",
                                       [] { return WithStrays(arrangementtest::RowPhotos(6, 103), 2); },
                                       {6, 0, 1, 2, 7, 3, 4, 5},
                                       STITCH_HORIZONTAL,
                                       {0, 1, 2, 3, 4, 5}},
                             // A photo of another scene that matches cheaply, yet none of whose
                             // links its content bears out.
                             StrayCase{"stray_of_another_scene",
                                       [] {
                                           std::vector<Bgr24> photos = arrangementtest::RowPhotos(5, 97);
                                           photos.push_back(fixtures::scene(96, 64, 5555));
                                           return photos;
                                       },
                                       {0, 1, 2, 3, 4, 5},
                                       STITCH_HORIZONTAL,
                                       {0, 1, 2, 3, 4}},
                             StrayCase{"column_with_a_stray",
                                       [] { return WithStrays(arrangementtest::ColumnPhotos(5, 107), 1); },
                                       {2, 5, 4, 0, 3, 1},
                                       STITCH_VERTICAL,
                                       {4, 3, 2, 1, 0}}),
                         [](const ::testing::TestParamInfo<StrayCase> &info) { return std::string(info.param.name); });

// A ring of photos 96 x 64 (the coarsest level is level 1): the finest level
// is no finer than the detection level, and the overlap strip there, 40
// pixels across, holds too few SIFT features for five matches. The closing
// link is confirmed as the stitch confirms its links, so the ring is found
// as at any larger size; with a photo of unrelated content among its
// photos, it closes without it and the photo trails, to be dropped.
TEST(LayoutDetection, ASmallRingIsARingWithOrWithoutAStray)
{
    struct Case {
        const char *name;
        int strays;
        std::vector<int> handed;
    };
    const Case cases[] = {
        {"ring", 0, {7, 2, 9, 0, 4, 1, 8, 3, 6, 5}},
        {"ring_and_a_stray", 1, {7, 2, 9, 0, 10, 4, 1, 8, 3, 6, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        ASSERT_EQ(s.open(WithStrays(arrangementtest::RingPhotos(10, 113), c.strays), c.handed), 0);
        ASSERT_EQ(s.ctx->m_nCoarsestLevel, 1);
        ASSERT_EQ(s.detectAsTheStitch(), 0);
        EXPECT_EQ(s.ctx->m_grid.m_nLayout, STITCH_360);
        EXPECT_EQ(s.ctx->m_grid.m_nCols, 10 + c.strays);
        EXPECT_EQ(s.ctx->m_nCompositor, COMPOSITOR_STRIP);
        EXPECT_EQ(s.ctx->m_nArrangedKept, c.strays > 0 ? 10 : 0);
        const std::vector<int> order = s.recordOrder();
        // The ring may start anywhere; it runs on in steps of one.
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(order[size_t((i + 1) % 10)], (order[size_t(i)] + 1) % 10) << i;
        }
        if (c.strays > 0) {
            EXPECT_EQ(order.back(), 10);
        }
        EXPECT_TRUE(s.host.liveLoaded.empty());
    }
}

// The row run's offset of a long row's closing link is its cheapest match,
// which over a plain overlap (sky, water) need not be where the photos
// overlap; the closed row's stitch aligns the pair by its own search and
// closes the ring. The ring check does the same when the offset does not
// confirm the link: a ring whose closing offset was lost (0, 0) or
// misplaced is found as a ring, and a row whose ends do not overlap stays a
// row.
TEST(LayoutDetection, ARingIsFoundWhereItsClosingPairAlignsWhateverOffsetTheRowRunGaveIt)
{
    struct Case {
        const char *name;
        bool ring;
        int dx; // the closing offset handed to the check
        int dy;
        int layout; // with the ring stitch's own look at the pair
    };
    const Case cases[] = {
        {"ring, offset lost", true, 0, 0, STITCH_360},
        {"ring, offset misplaced", true, 30, 5, STITCH_360},
        {"open row, offset lost", false, 0, 0, STITCH_HORIZONTAL},
        {"open row, offset across", false, 30, 0, STITCH_HORIZONTAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        ASSERT_EQ(s.open(c.ring ? arrangementtest::RingPhotos(10, 113) : arrangementtest::RowPhotos(10, 113)), 0);
        const int L = s.ctx->m_nCoarsestLevel;
        s.ctx->m_nDetectLevel = s.ctx->m_nFinestLevel;
        std::vector<ChainLink> chain(10);
        for (int k = 0; k < 10; ++k) {
            chain[size_t(k)].col = k;
            chain[size_t(k)].dx = 28;
        }
        chain.back().dx = c.dx;
        chain.back().dy = c.dy;
        const auto confirmer = [L](CStitchImage &a, CStitchImage &b, int dx, int dy) {
            return CoarseLinkCorrelation(L, a, b, dx, dy) >= kLinkConfirmThreshold;
        };
        const auto closer = [&s, L](CStitchImage &last, CStitchImage &first, int, int) {
            return RingClosesAtCoarsest(*s.ctx, L, last, first);
        };
        // The offset alone confirms nothing.
        s.ctx->m_grid.m_nLayout = STITCH_HORIZONTAL;
        ASSERT_EQ(CheckRing(s.ctx, chain, confirmer), 0);
        EXPECT_EQ(s.ctx->m_grid.m_nLayout, STITCH_HORIZONTAL);
        ASSERT_EQ(CheckRing(s.ctx, chain, confirmer, closer), 0);
        EXPECT_EQ(s.ctx->m_grid.m_nLayout, c.layout);
        EXPECT_TRUE(s.host.liveLoaded.empty());
    }
}
