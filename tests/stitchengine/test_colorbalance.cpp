// Exposure and colour balance: tables that bring darkened copies of one
// scene back onto the reference's scale along rows, columns and grids; the
// identity for equal photos and for the closed ring; the reference choice;
// progress and cancelling; and the failures (no level, empty overlap, a grid
// of one row).

#include "image/EngineGlobals.h"
#include "model/StitchContext.h"
#include "registration/ColorBalance.h"
#include "support_enginehost.h"
#include "support_fixtures.h"
#include "support_grid.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using enginetest::EngineHost;

namespace {

using fixtures::scaled;

// Mean absolute difference, per channel value, between the truth and the
// photo seen through the record's tables.
double balancedError(const CStitchImage &record, const fixtures::Bgr24 &photo, const fixtures::Bgr24 &truth)
{
    const uint8_t *tables[3] = {record.m_lutBlue, record.m_lutGreen, record.m_lutRed};
    double sum = 0.0;
    for (int y = 0; y < photo.height; ++y) {
        for (int x = 0; x < photo.width; ++x) {
            for (int k = 0; k < 3; ++k) {
                sum += std::abs(int(tables[k][photo.at(x, y)[k]]) - int(truth.at(x, y)[k]));
            }
        }
    }
    return sum / (3.0 * photo.width * photo.height);
}

// Every entry within `tolerance` of its value.
bool isIdentity(const CStitchImage &record, int tolerance = 0)
{
    for (int v = 0; v < 256; ++v) {
        if (std::abs(record.m_lutBlue[v] - v) > tolerance || std::abs(record.m_lutGreen[v] - v) > tolerance ||
            std::abs(record.m_lutRed[v] - v) > tolerance) {
            return false;
        }
    }
    return true;
}

void scribble(CStitchImage &record)
{
    std::memset(record.m_lutBlue, 7, 256);
    std::memset(record.m_lutGreen, 7, 256);
    std::memset(record.m_lutRed, 7, 256);
}

// A context over cols x rows photos cut from one scene: each photo is
// `width` x `height`, neighbours overlap by `overlap` pixels, and photo
// (c, r) is darkened by gains[r * cols + c]. The pair overlap rectangles are
// set as registration would leave them (level-0 pixels, rows as stored).
class BalanceFixture {
public:
    static constexpr int kWidth = 150;
    static constexpr int kHeight = 100;
    static constexpr int kOverlap = 50;

    BalanceFixture(int layout, int cols, int rows, const std::vector<double> &gains) : m_cols(cols), m_rows(rows)
    {
        InstallHostCallbacks(m_host.callbacks());
        const int stepX = kWidth - kOverlap, stepY = kHeight - kOverlap;
        m_scene = fixtures::scene(stepX * (cols - 1) + kWidth, stepY * (rows - 1) + kHeight, 23);
        enginetest::shapeGrid(ctx, layout, cols, rows);
        ctx.m_nCoarsestLevel = 2;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const int i = r * cols + c;
                const QString path = QString("photo%1").arg(i);
                // Stored rows run bottom-up: the photo's top-down buffer row
                // y is stored row height - 1 - y. Cutting the scene
                // top-down and stacking rows downwards keeps every overlap a
                // plain band of stored rows.
                m_truth.push_back(fixtures::crop(m_scene, c * stepX, r * stepY, kWidth, kHeight));
                m_photos.push_back(scaled(m_truth.back(), gains[size_t(i)]));
                m_host.add(path, m_photos.back());
                ctx.m_grid.m_pRecords[i].m_strSource = path;
            }
        }
        EXPECT_EQ(ctx.m_grid.BuildLevels(1, &ctx), STITCH_OK);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                CStitchImage &rec = *ctx.m_grid.GetAt(c, r);
                SetRect(&rec.m_rcOverlapRight, stepX, 0, kWidth, kHeight);
                SetRect(&rec.m_rcOverlapRightNb, 0, 0, kOverlap, kHeight);
                // Top-down row r * stepY + y is the lower photo's stored row
                // kHeight - 1 - y: the upper photo's bottom band of stored
                // rows 0 .. kOverlap - 1 meets the lower photo's top band.
                SetRect(&rec.m_rcOverlapBelow, 0, 0, kWidth, kOverlap);
                SetRect(&rec.m_rcOverlapBelowNb, 0, kHeight - kOverlap, kWidth, kHeight);
                scribble(rec);
            }
        }
        m_host.progress.clear();
    }
    ~BalanceFixture() { ctx.Reset(); }

    CStitchImage &at(int c, int r) { return *ctx.m_grid.GetAt(c, r); }
    double error(int c, int r)
    {
        const size_t i = size_t(r * m_cols + c);
        return balancedError(at(c, r), m_photos[i], m_truth[i]);
    }
    double errorBefore(int c, int r)
    {
        CStitchImage identity;
        SetIdentityTables(identity);
        const size_t i = size_t(r * m_cols + c);
        return balancedError(identity, m_photos[i], m_truth[i]);
    }

    fixtures::ScopedCacheHome cacheHome;
    EngineHost m_host;
    CStitchContext ctx;
    int m_cols;
    int m_rows;
    fixtures::Bgr24 m_scene;
    std::vector<fixtures::Bgr24> m_truth;
    std::vector<fixtures::Bgr24> m_photos;
};

} // namespace

// ---------------------------------------------------------------------------
// Reference choice
// ---------------------------------------------------------------------------

namespace {

// One side: every channel spread evenly over [lo, hi], 1000 counts a value.
void fillSide(uint32_t *side, int lo, int hi)
{
    std::fill(side, side + 768, 0u);
    for (int v = lo; v <= hi; ++v) {
        side[v] = side[256 + v] = side[512 + v] = 1000;
    }
}

} // namespace

TEST(ColorBalanceReference, WidestRangeThenBrighterMedianThenAnotherPhoto)
{
    struct Case {
        const char *name;
        std::vector<std::pair<int, int>> sides; // value span of each side
        int expected;
    } cases[] = {
        {"the wider range wins", {{60, 160}, {20, 220}}, 1},
        {"ranges within a tenth: the brighter median wins", {{10, 210}, {60, 255}}, 1},
        {"ranges within a tenth, the first is brighter", {{55, 250}, {10, 200}}, 0},
        {"a range more than a tenth narrower loses despite its median", {{0, 200}, {200, 255}}, 0},
        // The first pick is side 1 (photo 1); its other side 2 takes no part
        // either, so the second pick is made between the end photos.
        {"three photos: the second pick leaves out the first pick's photo",
         {{50, 120}, {0, 255}, {0, 250}, {20, 200}},
         3},
        // The first pick is side 0, which belongs to photo 0 alone.
        {"an end photo picked first only leaves out its own side", {{0, 255}, {60, 100}, {10, 240}, {50, 60}}, 2},
        {"empty sides fall back to the first", {{1, 0}, {1, 0}}, 0},
    };
    for (const Case &c : cases) {
        std::vector<uint32_t> histograms(c.sides.size() * 768);
        for (size_t i = 0; i < c.sides.size(); ++i) {
            fillSide(histograms.data() + i * 768, c.sides[i].first, c.sides[i].second);
        }
        EXPECT_EQ(CColorBalance::ChooseReference(histograms.data(), int(c.sides.size())), c.expected) << c.name;
    }
    EXPECT_EQ(CColorBalance::ChooseReference(nullptr, 0), 0);
}

// ---------------------------------------------------------------------------
// Rows, columns and grids
// ---------------------------------------------------------------------------

TEST(ColorBalance, DarkenedNeighboursAreBroughtOntoTheReferenceScale)
{
    struct Case {
        const char *name;
        int layout, cols, rows;
        std::vector<double> gains;
        int refCol, refRow; // flagged reference
    } cases[] = {
        {"row, reference in the middle", STITCH_HORIZONTAL, 3, 1, {0.7, 1.0, 0.6}, 1, 0},
        {"row, chained two links from the start", STITCH_HORIZONTAL, 3, 1, {1.0, 0.8, 0.65}, 0, 0},
        {"column", STITCH_VERTICAL, 1, 3, {0.75, 0.6, 1.0}, 0, 2},
        {"grid", STITCH_TILE, 2, 2, {0.7, 0.8, 1.0, 0.6}, 0, 1},
        {"grid, reference in the second column", STITCH_TILE, 3, 2, {0.7, 1.0, 0.6, 0.8, 0.75, 0.65}, 1, 0},
    };
    for (const Case &c : cases) {
        BalanceFixture f(c.layout, c.cols, c.rows, c.gains);
        f.at(c.refCol, c.refRow).m_bColourReference = 1;
        CColorBalance balance(&f.ctx);
        ASSERT_EQ(balance.Run(1, false), STITCH_OK) << c.name;
        EXPECT_TRUE(isIdentity(f.at(c.refCol, c.refRow))) << c.name;
        for (int r = 0; r < c.rows; ++r) {
            for (int col = 0; col < c.cols; ++col) {
                if (col == c.refCol && r == c.refRow) {
                    continue;
                }
                // The curve family rolls its gain off towards white and
                // each link is fitted on the overlap's values only, so a
                // few levels stay on average, growing along a chain;
                // unbalanced, the photos are 20 to 45 levels off.
                EXPECT_GT(f.errorBefore(col, r), 15.0) << c.name;
                EXPECT_LT(f.error(col, r), 7.0) << c.name << " cell " << col << "," << r;
            }
        }
        // Every level a pair read was given back to the host.
        EXPECT_TRUE(f.m_host.liveLoaded.empty()) << c.name;
    }
}

TEST(ColorBalance, TheWiderRangedPhotoOfTwoIsTheReference)
{
    BalanceFixture f(STITCH_HORIZONTAL, 2, 1, {0.5, 1.0});
    CColorBalance balance(&f.ctx);
    ASSERT_EQ(balance.Run(1, true), STITCH_OK);
    EXPECT_TRUE(isIdentity(f.at(1, 0)));
    EXPECT_LT(f.error(0, 0), 7.0);
}

TEST(ColorBalance, EqualPhotosKeepTheIdentity)
{
    // The reference (the last photo) gets exactly the identity; every link fitted
    // between equal sides ends within a step of it (the gain stops within
    // the search tolerance of 1 and the table truncates), so a cell may be
    // off by as many steps as links separate it from the reference.
    for (int layout : {STITCH_HORIZONTAL, STITCH_VERTICAL, STITCH_TILE}) {
        const int cols = layout == STITCH_VERTICAL ? 1 : 3;
        const int rows = layout == STITCH_HORIZONTAL ? 1 : (layout == STITCH_VERTICAL ? 3 : 2);
        BalanceFixture f(layout, cols, rows, std::vector<double>(size_t(cols * rows), 1.0));
        CColorBalance balance(&f.ctx);
        const int refCol = cols - 1, refRow = rows - 1;
        f.at(refCol, refRow).m_bColourReference = 1;
        ASSERT_EQ(balance.Run(0, true), STITCH_OK);
        EXPECT_TRUE(isIdentity(f.at(refCol, refRow)));
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const int links = std::abs(c - refCol) + std::abs(r - refRow);
                EXPECT_TRUE(isIdentity(f.at(c, r), links)) << "layout " << layout << " cell " << c << "," << r;
            }
        }
    }
}

TEST(ColorBalance, TheRingIsLeftAsItIs)
{
    BalanceFixture f(STITCH_360, 4, 1, {0.5, 1.0, 0.7, 0.9});
    const int loads = f.m_host.loads;
    CColorBalance balance(&f.ctx);
    ASSERT_EQ(balance.Run(1, false), STITCH_OK);
    for (int c = 0; c < 4; ++c) {
        EXPECT_TRUE(isIdentity(f.at(c, 0)));
    }
    EXPECT_EQ(f.m_host.loads, loads);
    EXPECT_EQ(f.m_host.progress, (std::vector<int>{85, 90, 95, 100}));
}

TEST(ColorBalance, ProgressRunsFromEightyToAHundredUnlessQuiet)
{
    BalanceFixture f(STITCH_HORIZONTAL, 3, 1, {0.7, 1.0, 0.6});
    f.at(1, 0).m_bColourReference = 1;
    {
        CColorBalance balance(&f.ctx);
        ASSERT_EQ(balance.Run(1, false), STITCH_OK);
    }
    // Three channels of two linked photos: steps of 20 / 6.
    EXPECT_EQ(f.m_host.progress, (std::vector<int>{83, 87, 90, 93, 97, 100}));
    f.m_host.progress.clear();
    CColorBalance quiet(&f.ctx);
    ASSERT_EQ(quiet.Run(1, true), STITCH_OK);
    EXPECT_TRUE(f.m_host.progress.empty());
}

TEST(ColorBalance, FailuresAreReportedAndLeaveNothingHeld)
{
    struct Case {
        const char *name;
        int layout, cols, rows;
        int level;
        void (*spoil)(BalanceFixture &);
        int expected;
    } cases[] = {
        {"a level that is not there", STITCH_HORIZONTAL, 2, 1, 5, [](BalanceFixture &) {}, STITCH_E_BADINPUT},
        {"level 0 the host can no longer load", STITCH_HORIZONTAL, 2, 1, 0,
         [](BalanceFixture &f) { f.m_host.photos.clear(); }, STITCH_E_BADINPUT},
        {"an empty overlap in the neighbour", STITCH_HORIZONTAL, 3, 1, 1,
         [](BalanceFixture &f) { SetRectEmpty(&f.at(1, 0).m_rcOverlapRightNb); }, STITCH_E_GEOMETRY},
        {"an empty overlap below", STITCH_VERTICAL, 1, 2, 1,
         [](BalanceFixture &f) { SetRectEmpty(&f.at(0, 0).m_rcOverlapBelow); }, STITCH_E_GEOMETRY},
        {"a grid of one row", STITCH_TILE, 3, 1, 1, [](BalanceFixture &) {}, STITCH_E_NOLAYOUT},
        {"a grid without cells", STITCH_TILE, 2, 2, 1, [](BalanceFixture &f) { f.ctx.m_grid.m_nCols = 0; },
         STITCH_E_NOLAYOUT},
        {"a missing photo in a row", STITCH_HORIZONTAL, 3, 1, 1, [](BalanceFixture &f) { f.at(2, 0).m_bInUse = 0; },
         STITCH_E_BADINPUT},
        {"cancelled at the first report", STITCH_HORIZONTAL, 3, 1, 1,
         [](BalanceFixture &f) { f.m_host.cancelAtReport = 0; }, STITCH_CANCELLED},
    };
    for (const Case &c : cases) {
        BalanceFixture f(c.layout, c.cols, c.rows, std::vector<double>(size_t(c.cols * c.rows), 0.8));
        c.spoil(f);
        CColorBalance balance(&f.ctx);
        EXPECT_EQ(balance.Run(c.level, false), c.expected) << c.name;
        EXPECT_TRUE(f.m_host.liveLoaded.empty()) << c.name;
    }
    // An unknown layout does nothing.
    BalanceFixture f(STITCH_HORIZONTAL, 2, 1, {0.5, 1.0});
    f.ctx.m_grid.m_nLayout = 7;
    CColorBalance balance(&f.ctx);
    EXPECT_EQ(balance.Run(1, false), STITCH_OK);
    EXPECT_FALSE(isIdentity(f.at(1, 0)));
}

TEST(ColorBalance, GridCellsNoChainReachesGetTheIdentity)
{
    // The reference is in the last column; the second row's cell there is
    // missing, so nothing chains along that row.
    BalanceFixture f(STITCH_TILE, 3, 2, {1.0, 0.9, 1.0, 0.6, 0.7, 0.8});
    f.at(2, 0).m_bColourReference = 1;
    f.ctx.m_grid.m_pRecords[5].m_bInUse = 0;
    CColorBalance balance(&f.ctx);
    ASSERT_EQ(balance.Run(1, true), STITCH_OK);
    EXPECT_TRUE(isIdentity(f.at(2, 0)));
    EXPECT_LT(f.error(0, 0), 7.0);
    EXPECT_LT(f.error(1, 0), 7.0);
    EXPECT_TRUE(isIdentity(f.at(1, 1)));
    // Cell (0, 1) chains from its unreached neighbour: its curve to (1, 1).
    EXPECT_FALSE(isIdentity(f.at(0, 1)));
}

TEST(ColorBalance, AGridOfOneColumnChainsFromItsTopCell)
{
    // No row pairs to choose a reference by (the choice would divide by the
    // row's pair count): the top cell leads and the column is chained down.
    BalanceFixture f(STITCH_TILE, 1, 3, {1.0, 0.7, 0.8});
    CColorBalance balance(&f.ctx);
    ASSERT_EQ(balance.Run(1, true), STITCH_OK);
    EXPECT_TRUE(isIdentity(f.at(0, 0)));
    EXPECT_LT(f.error(0, 1), 7.0);
    EXPECT_LT(f.error(0, 2), 7.0);
}
