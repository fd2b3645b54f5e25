// The stitch that chooses its own layout, through the public interface: its
// argument and shape checks, rows and columns of rendered sphere views end
// to end, and an allocation failure that must not escape.

#include "StitchEngine.h"
#include "support_enginehost.h"
#include "support_enginesession.h"
#include "support_scratch.h"
#include "support_spherescene.h"
#include "support_stitchviews.h"

#include "model/StitchContext.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <set>
#include <vector>

using enginetest::EngineHost;

namespace {

using stitchtest::View;

// A context holding nothing yet, and the views as photos of the host.
struct AutoStitcher : enginetest::EngineSession {
    explicit AutoStitcher(const std::vector<View> &views, int creationMode = 0) : EngineSession(enginetest::viewPath)
    {
        hold(stitchtest::RenderViews(views));
        create(STITCH_HORIZONTAL, 0, creationMode);
    }

    // The views handed over in the order of `order`.
    void handOrder(const std::vector<int> &order)
    {
        QStringList p;
        std::vector<StitchImageSize> s;
        for (int k : order) {
            p.append(paths[k]);
            s.push_back(sizes[size_t(k)]);
        }
        paths = p;
        sizes = s;
    }
};

} // namespace

TEST(StitchAuto, MissingArgumentsAndShapesTheListCannotFillAreRefusedUntouched)
{
    AutoStitcher s({{0.0, 0.0}, {0.35, 0.0}, {0.7, 0.0}});
    ASSERT_NE(s.ctx, nullptr);
    // Photos handed over before stay as they are.
    ASSERT_EQ(StitchEngine_SetImages(s.ctx, 2, s.paths, s.sizes.data()), STITCH_OK);
    s.host.progress.clear();
    const int loads = s.host.loads;
    const QStringList empty;
    struct Row {
        const char *name;
        bool nullCtx, nullPaths, emptyPaths, nullSizes, nullCols, nullRows, nullResult;
        int cols, rows;
    };
    const Row rows[] = {
        {"null_context", true, false, false, false, false, false, false, 3, 1},
        {"null_paths", false, true, false, false, false, false, false, 3, 1},
        {"empty_paths", false, false, true, false, false, false, false, 3, 1},
        {"null_sizes", false, false, false, true, false, false, false, 3, 1},
        {"null_cols", false, false, false, false, true, false, false, 3, 1},
        {"null_rows", false, false, false, false, false, true, false, 3, 1},
        {"null_result", false, false, false, false, false, false, true, 3, 1},
        {"no_cells", false, false, false, false, false, false, false, 0, 1},
        {"more_cells_than_paths", false, false, false, false, false, false, false, 2, 2},
        {"two_negatives", false, false, false, false, false, false, false, -1, -3},
        {"product_overflows", false, false, false, false, false, false, false, 65536, 65536},
    };
    for (const Row &row : rows) {
        QStringList paths = row.emptyPaths ? empty : s.paths;
        int32_t cols = row.cols;
        int32_t rows32 = row.rows;
        int32_t layout = -7;
        STITCH_HANDLE result = nullptr;
        EXPECT_EQ(StitchEngine_StitchAuto(row.nullCtx ? nullptr : s.ctx, 0, row.nullSizes ? nullptr : s.sizes.data(),
                                          row.nullCols ? nullptr : &cols, row.nullRows ? nullptr : &rows32,
                                          row.nullPaths ? nullptr : &paths, &layout, row.nullResult ? nullptr : &result,
                                          nullptr, nullptr, nullptr, nullptr, nullptr),
                  STITCH_E_BADINPUT)
            << row.name;
        EXPECT_EQ(cols, row.cols) << row.name;
        EXPECT_EQ(rows32, row.rows) << row.name;
        EXPECT_EQ(layout, -7) << row.name;
        EXPECT_EQ(result, nullptr) << row.name;
        EXPECT_EQ(paths, row.emptyPaths ? empty : s.paths) << row.name;
    }
    EXPECT_EQ(s.ctx->m_grid.m_nCount, 2);
    EXPECT_EQ(s.host.loads, loads);
    EXPECT_TRUE(s.host.progress.empty());
}

struct AutoCase {
    const char *name;
    std::vector<View> views;
    std::vector<int> handed;
    int layout;
    int cols;
    int rows;
    std::vector<int> order; // view numbers in grid order
};

class StitchAutoLayout : public ::testing::TestWithParam<AutoCase> {};

TEST_P(StitchAutoLayout, FindsTheLayoutAndStitches)
{
    const AutoCase &c = GetParam();
    AutoStitcher s(c.views);
    ASSERT_NE(s.ctx, nullptr);
    s.handOrder(c.handed);
    const QStringList handed = s.paths;
    // One path more than the photos handed over: it stays where it is.
    QStringList paths = s.paths;
    paths.append(QStringLiteral("spare"));
    int32_t cols = int32_t(c.views.size());
    int32_t rows = 1;
    int32_t layout = -1;
    STITCH_HANDLE result = nullptr;
    RECT crop = {0, 0, 0, 0};
    RECT *rects = nullptr;
    int32_t rectCount = -1;
    uint16_t **seams = nullptr;
    int32_t seamCount = -1;
    ASSERT_EQ(StitchEngine_StitchAuto(s.ctx, 0, s.sizes.data(), &cols, &rows, &paths, &layout, &result, &crop, &rects,
                                      &rectCount, &seams, &seamCount),
              STITCH_OK);
    EXPECT_EQ(layout, c.layout);
    EXPECT_EQ(cols, c.cols);
    EXPECT_EQ(rows, c.rows);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result, s.ctx->m_hResult);
    EXPECT_GT(crop.right - crop.left, 0);
    EXPECT_GT(crop.bottom - crop.top, 0);
    const int n = int(c.views.size());
    ASSERT_EQ(paths.size(), n + 1);
    EXPECT_EQ(paths.back(), QStringLiteral("spare"));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(paths[i], QStringLiteral("view%1").arg(c.order[size_t(i)])) << i;
    }
    EXPECT_EQ(rectCount, n - 1);
    ASSERT_EQ(seamCount, n - 1);
    for (int i = 0; i < seamCount; ++i) {
        EXPECT_NE(seams[i], nullptr) << i;
    }
    ASSERT_FALSE(s.host.progress.empty());
    EXPECT_EQ(s.host.progress.back(), 100);
    EXPECT_TRUE(s.host.liveLoaded.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Views, StitchAutoLayout,
    ::testing::Values(
        AutoCase{"row", {{0.0, 0.0}, {0.35, 0.0}, {0.7, 0.0}}, {2, 0, 1}, STITCH_HORIZONTAL, 3, 1, {0, 1, 2}},
        // Pitch up: view 0 is the highest, the column starts
        // from the lowest.
        AutoCase{"column", {{0.0, 0.3}, {0.0, 0.0}, {0.0, -0.3}}, {1, 2, 0}, STITCH_VERTICAL, 1, 3, {2, 1, 0}}),
    [](const ::testing::TestParamInfo<AutoCase> &info) { return std::string(info.param.name); });

TEST(StitchAuto, AnAllocationFailureBecomesAResultCode)
{
    AutoStitcher s({{0.0, 0.0}, {0.35, 0.0}});
    ASSERT_NE(s.ctx, nullptr);
    s.host.throwOnLoad = EngineHost::Throw::BadAlloc;
    enginetest::AutoOutputs out{2, 1};
    EXPECT_EQ(s.stitchAuto(out, false), STITCH_E_MEMORY);
    EXPECT_EQ(out.result, nullptr);
    ASSERT_FALSE(s.host.progress.empty());
    EXPECT_EQ(s.host.progress.back(), 100);
}

namespace {

// Four photos two pixels high, held and a row context made: nothing
// overlaps anything, so the detection refuses them after the hand-over.
bool CreateUnlinkedStrips(enginetest::EngineSession &s)
{
    std::vector<fixtures::Bgr24> strips;
    for (int k = 0; k < 4; ++k) {
        strips.push_back(fixtures::noise(64, 2, 500u + uint32_t(k)));
    }
    s.hold(strips);
    return s.create(STITCH_HORIZONTAL);
}

} // namespace

TEST(StitchAuto, NoLayoutIsRefusedWithItsCodeAndTheProgressEnds)
{
    enginetest::EngineSession s;
    ASSERT_TRUE(CreateUnlinkedStrips(s));
    enginetest::AutoOutputs out{4, 1};
    const QStringList handed = s.paths;
    EXPECT_EQ(s.stitchAuto(out), STITCH_E_NOLAYOUT);
    EXPECT_EQ(out.layout, -1);
    EXPECT_EQ(out.result, nullptr);
    EXPECT_EQ(s.paths, handed);
    EXPECT_EQ(out.cols, 4);
    ASSERT_FALSE(s.host.progress.empty());
    EXPECT_EQ(s.host.progress.back(), 100);
}

TEST(StitchAuto, WithoutItsTemporaryFolderNothingIsHandedOver)
{
    AutoStitcher s({{0.0, 0.0}, {0.35, 0.0}});
    ASSERT_NE(s.ctx, nullptr);
    ASSERT_EQ(StitchEngine_SetImages(s.ctx, 1, s.paths, s.sizes.data()), STITCH_OK);
    // The context's folder goes and a file takes the root's place.
    const QString root = StitchEngine_ScratchRoot();
    ASSERT_TRUE(QDir(root).removeRecursively());
    QFile blocker(root);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    s.host.progress.clear();
    const int loads = s.host.loads;
    const QStringList handed = s.paths;
    enginetest::AutoOutputs out{2, 1};
    EXPECT_EQ(s.stitchAuto(out), STITCH_E_SCRATCH);
    EXPECT_EQ(s.host.loads, loads);
    EXPECT_TRUE(s.host.progress.empty());
    EXPECT_EQ(s.ctx->m_grid.m_nCount, 1);
    EXPECT_EQ(s.paths, handed);
    EXPECT_EQ(out.cols, 2);
    EXPECT_EQ(out.layout, -1);
    s.close();
    QFile::remove(root);
}

TEST(StitchAuto, ForgetsThePhotosAnEarlierArrangementLeftToDrop)
{
    enginetest::EngineSession s;
    ASSERT_TRUE(CreateUnlinkedStrips(s));
    // As an arrangement of these four that left the last one to drop.
    s.ctx->m_nArrangedCount = 4;
    s.ctx->m_nArrangedKept = 3;
    enginetest::AutoOutputs out{4, 1};
    EXPECT_EQ(s.stitchAuto(out), STITCH_E_NOLAYOUT);
    EXPECT_EQ(s.ctx->m_grid.m_nCount, 4);
    EXPECT_EQ(s.ctx->m_nArrangedCount, 0);
    EXPECT_EQ(s.ctx->m_nArrangedKept, 0);
}

// A row of rendered views with a photo of unrelated content (colour bands)
// handed over first, last or among them: the automatic stitch finds the row
// and keeps the photos the plain row stitch keeps, in their order (or
// reversed); only the stray leaves the list. Judged with the stray, the
// row had no order at all and the stitch was refused.
TEST(StitchAuto, ARowWithAStrayKeepsWhatThePlainRowStitchKeeps)
{
    const auto photos = [] {
        std::vector<fixtures::Bgr24> out = stitchtest::RenderViews(stitchtest::RowViews(4));
        out.push_back(fixtures::primaries(stitchtest::kViewWidth, stitchtest::kViewHeight));
        return out;
    };
    const QStringList row = {"view0", "view1", "view2", "view3"};
    const QStringList reversed = {"view3", "view2", "view1", "view0"};
    for (const std::vector<int> &handed :
         {std::vector<int>{4, 0, 1, 2, 3}, std::vector<int>{2, 0, 3, 1, 4}, std::vector<int>{0, 1, 4, 2, 3}}) {
        SCOPED_TRACE(::testing::PrintToString(handed));
        QStringList plainKept;
        {
            enginetest::EngineSession s(enginetest::viewPath);
            s.hold(photos(), handed);
            ASSERT_TRUE(s.create(STITCH_HORIZONTAL));
            ASSERT_EQ(s.handOver(), 0);
            enginetest::StitchOutputs out;
            out.cols = 5;
            out.rows = 1;
            ASSERT_EQ(out.arrange(s.ctx, s.paths), 0);
            ASSERT_EQ(out.stitch(s.ctx, &plainKept), 0);
            EXPECT_TRUE(plainKept == row || plainKept == reversed) << plainKept.join(' ').toStdString();
        }
        // The engine calls one host at a time: the plain one is gone.
        enginetest::EngineSession s(enginetest::viewPath);
        s.hold(photos(), handed);
        ASSERT_TRUE(s.create(STITCH_HORIZONTAL));
        enginetest::AutoOutputs out{5, 1};
        ASSERT_EQ(s.stitchAuto(out), 0);
        EXPECT_EQ(out.layout, STITCH_HORIZONTAL);
        EXPECT_EQ(out.cols, 4);
        EXPECT_EQ(out.rows, 1);
        EXPECT_NE(out.result, nullptr);
        EXPECT_TRUE(s.paths == plainKept || s.paths == QStringList(plainKept.rbegin(), plainKept.rend()))
            << s.paths.join(' ').toStdString();
        EXPECT_TRUE(s.host.liveLoaded.empty());
    }
}

// A microscope's tile grid, 3 x 2 tiles of a stained slide under 80 % fog,
// as small as a quarter-size stitch takes them (160 x 120, overlapping by a
// quarter each way), handed over row by row: the automatic stitch finds the
// grid and keeps every tile, for every slide. The grid's cost lies within
// the margin of a row's, and the faint strips 30 pixels high between its
// rows give SIFT too few points to confirm a link below: the row chosen in
// its place ran from the top row's last tile to the bottom row's first,
// which do not overlap, and the stitch was refused.
TEST(StitchAuto, ASmallFoggedSlideGridIsAGridWithEveryTile)
{
    const int w = 160;
    const int h = 120;
    const int stepX = 120;
    const int stepY = 90;
    for (const uint32_t seed : {1u, 4u, 8u, 11u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        const fixtures::Bgr24 slide =
            fixtures::shrunk(fixtures::slideScene(4 * (w + 2 * stepX), 4 * (h + stepY), seed), 4);
        std::vector<fixtures::Bgr24> tiles;
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) {
                tiles.push_back(fixtures::fogged(fixtures::crop(slide, c * stepX, r * stepY, w, h)));
            }
        }
        enginetest::EngineSession s;
        s.hold(std::move(tiles));
        ASSERT_TRUE(s.create(STITCH_TILE));
        enginetest::AutoOutputs out{6, 1};
        const int rc = s.stitchAuto(out);
        EXPECT_EQ(rc, STITCH_OK);
        if (rc != STITCH_OK) {
            continue;
        }
        EXPECT_EQ(out.layout, STITCH_TILE);
        EXPECT_EQ(out.cols, 3);
        EXPECT_EQ(out.rows, 2);
        const std::set<QString> kept(s.paths.begin(), s.paths.end());
        EXPECT_EQ(kept.size(), 6u) << s.paths.join(' ').toStdString();
        EXPECT_TRUE(s.host.liveLoaded.empty());
    }
}
