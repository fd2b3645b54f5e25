// The stitch entry point through the public interface: its shape checks,
// row, column and 2 x 2 grid stitches of generated views end to end, the
// grid's progress windows and the outputs a host may leave out.

#include "StitchEngine.h"
#include "support_enginehost.h"
#include "support_enginesession.h"
#include "support_imagecompare.h"
#include "support_scratch.h"
#include "support_spherescene.h"
#include "support_stitchviews.h"

#include "composition/GridCompositor.h"
#include "image/EngineGlobals.h"
#include "model/StitchContext.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <set>
#include <vector>

using enginetest::EngineHost;

namespace {

using stitchtest::kViewHeight;
using stitchtest::kViewWidth;
using stitchtest::RowViews;
using stitchtest::View;

// A context of the layout holding the views, handed over in order; no
// context when the hand-over fails.
struct Stitcher : enginetest::EngineSession {
    Stitcher(int layout, const std::vector<View> &views) : EngineSession(enginetest::viewPath)
    {
        if (open(layout, stitchtest::RenderViews(views)) != STITCH_OK) {
            close();
        }
    }
};

// One stitch call: the shape goes in and comes back as the engine leaves
// it; the result is always asked for, the other outputs as the call names
// them (the rest passed as null). Counts: the two list counts without the
// lists. The counts start at -1, so an unwritten one shows.
struct StitchCall : enginetest::StitchOutputs {
    enum Output { Kept = 1, Lists = 2, Crop = 4, Counts = 8 };

    QStringList kept;

    StitchCall(int c, int r)
    {
        cols = c;
        rows = r;
        rectCount = -1;
        seamCount = -1;
    }

    int run(Stitcher &s, int outputs)
    {
        const bool lists = (outputs & Lists) != 0;
        const bool counts = (outputs & (Lists | Counts)) != 0;
        return StitchEngine_Stitch(s.ctx, 0, &cols, &rows, (outputs & Kept) ? &kept : nullptr, &result,
                                   lists ? &rects : nullptr, counts ? &rectCount : nullptr, lists ? &seams : nullptr,
                                   counts ? &seamCount : nullptr, (outputs & Crop) ? &crop : nullptr);
    }

    // A call that failed or was cancelled: no result, no kept list, the
    // shape as it went in.
    void expectShapeKept(int c, int r) const
    {
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(cols, c);
        EXPECT_EQ(rows, r);
        EXPECT_TRUE(kept.isEmpty());
    }
};

struct ShapeCase {
    const char *name;
    int layout;
    int photos;
    int cols;
    int rows;
};

class StitchShape : public ::testing::TestWithParam<ShapeCase> {};

// A shape that does not fit is refused before anything changes and without
// a progress report.
TEST_P(StitchShape, RefusedUntouched)
{
    const ShapeCase &tc = GetParam();
    Stitcher s(tc.layout, RowViews(tc.photos));
    ASSERT_NE(s.ctx, nullptr);
    StitchCall call(tc.cols, tc.rows);
    const std::set<void *> blocksBefore = s.host.liveAlloc;
    EXPECT_EQ(call.run(s, StitchCall::Kept), STITCH_E_INVALIDARG);
    call.expectShapeKept(tc.cols, tc.rows);
    EXPECT_TRUE(s.host.progress.empty());
    EXPECT_EQ(s.host.liveAlloc, blocksBefore);
}

INSTANTIATE_TEST_SUITE_P(Shapes, StitchShape,
                         ::testing::Values(ShapeCase{"NoColumns", STITCH_HORIZONTAL, 3, 0, 1},
                                           ShapeCase{"NegativeRows", STITCH_TILE, 4, 2, -2},
                                           ShapeCase{"MoreCellsThanPhotos", STITCH_TILE, 4, 3, 2},
                                           ShapeCase{"RowOfTwoRows", STITCH_HORIZONTAL, 4, 2, 2},
                                           ShapeCase{"RingOfTwoRows", STITCH_360, 4, 2, 2},
                                           ShapeCase{"ColumnOfTwoColumns", STITCH_VERTICAL, 4, 2, 2}),
                         [](const ::testing::TestParamInfo<ShapeCase> &info) { return info.param.name; });

TEST(Stitch, MissingArguments)
{
    Stitcher s(STITCH_HORIZONTAL, RowViews(2));
    ASSERT_NE(s.ctx, nullptr);
    int32_t cols = 2;
    int32_t rows = 1;
    STITCH_HANDLE result = nullptr;
    EXPECT_EQ(
        StitchEngine_Stitch(nullptr, 0, &cols, &rows, nullptr, &result, nullptr, nullptr, nullptr, nullptr, nullptr),
        STITCH_E_INVALIDARG);
    EXPECT_EQ(
        StitchEngine_Stitch(s.ctx, 0, &cols, &rows, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        STITCH_E_INVALIDARG);
    EXPECT_EQ(
        StitchEngine_Stitch(s.ctx, 0, nullptr, &rows, nullptr, &result, nullptr, nullptr, nullptr, nullptr, nullptr),
        STITCH_E_INVALIDARG);
    EXPECT_EQ(
        StitchEngine_Stitch(s.ctx, 0, &cols, nullptr, nullptr, &result, nullptr, nullptr, nullptr, nullptr, nullptr),
        STITCH_E_INVALIDARG);
    EXPECT_TRUE(s.host.progress.empty());
}

// The result of a stitch: a DIB whose crop lies inside it, and the lists
// the layout gives.
void ExpectStitched(Stitcher &s, int cols, int rows, int overlaps, int seams)
{
    StitchCall call(cols, rows);
    ASSERT_EQ(call.run(s, StitchCall::Kept | StitchCall::Lists | StitchCall::Crop), STITCH_OK);
    ASSERT_NE(call.result, nullptr);
    EXPECT_EQ(call.cols, cols);
    EXPECT_EQ(call.rows, rows);
    EXPECT_TRUE(call.kept.isEmpty());
    const int width = enginetest::dibWidth(call.result);
    const int height = enginetest::dibHeight(call.result);
    const RECT &crop = call.crop;
    EXPECT_GT(width, kViewWidth);
    EXPECT_GE(crop.left, 0);
    EXPECT_GE(crop.top, 0);
    EXPECT_LE(crop.right, width);
    EXPECT_LE(crop.bottom, height);
    EXPECT_GT(crop.right - crop.left, kViewWidth);
    EXPECT_GT(crop.bottom - crop.top, kViewHeight / 2);
    EXPECT_EQ(call.rectCount, overlaps);
    ASSERT_EQ(call.seamCount, seams);
    for (int i = 0; i < seams; ++i) {
        ASSERT_NE(call.seams[i], nullptr) << i;
        EXPECT_GT(call.seams[i][0], 2) << i;
    }
    for (int i = 0; i < call.rectCount; ++i) {
        EXPECT_FALSE(IsRectEmpty(&call.rects[i])) << i;
    }
    // The sweep ends at 100.
    ASSERT_FALSE(s.host.progress.empty());
    EXPECT_EQ(s.host.progress.back(), 100);
}

TEST(Stitch, RowEndToEnd)
{
    Stitcher s(STITCH_HORIZONTAL, RowViews(3));
    ASSERT_NE(s.ctx, nullptr);
    ExpectStitched(s, 3, 1, 2, 2);
}

TEST(Stitch, ColumnEndToEnd)
{
    // The engine's rows run from the bottom up: the lowest view comes first.
    Stitcher s(STITCH_VERTICAL, {{0.0, -0.3}, {0.0, 0.0}, {0.0, 0.3}});
    ASSERT_NE(s.ctx, nullptr);
    StitchCall call(1, 3);
    ASSERT_EQ(call.run(s, StitchCall::Lists), STITCH_OK);
    EXPECT_GT(enginetest::dibHeight(call.result), kViewHeight);
    EXPECT_EQ(call.rectCount, 2);
    EXPECT_EQ(call.seamCount, 2);
}

// A 2 x 2 grid: two left/right seams, one top/bottom seam stored with the
// first photo of the upper row; overlaps rows x (cols + 1) - 2.
TEST(Stitch, GridEndToEnd)
{
    // The engine's rows run from the bottom up: the lower views come first.
    Stitcher s(STITCH_TILE, {{0.0, -0.2}, {0.35, -0.2}, {0.0, 0.2}, {0.35, 0.2}});
    ASSERT_NE(s.ctx, nullptr);
    ExpectStitched(s, 2, 2, 4, 3);
}

// A closed ring of sixteen views round the full circle: one overlap and one
// seam per pair, the closing pair included. (The scene repeats every 60
// degrees of longitude: views 30 degrees apart let the coarse search take a
// neighbour one period off, a join the stitch rightly refuses.)
TEST(Stitch, RingEndToEnd)
{
    std::vector<View> views;
    for (int i = 0; i < 16; ++i) {
        views.push_back({2.0 * 3.14159265358979323846 * i / 16.0, 0.0});
    }
    Stitcher s(STITCH_360, views);
    ASSERT_NE(s.ctx, nullptr);
    StitchCall call(16, 1);
    ASSERT_EQ(call.run(s, StitchCall::Lists | StitchCall::Crop), STITCH_OK);
    EXPECT_EQ(call.rectCount, 16);
    EXPECT_EQ(call.seamCount, 16);
    // The crop spans the whole circle.
    EXPECT_EQ(call.crop.left, 0);
    EXPECT_EQ(call.crop.right, enginetest::dibWidth(call.result));
}

// The engine writes every byte of the blocks it hands out or saves: a
// stitch whose new host blocks come full of garbage gives the same result,
// byte for byte (row padding included), crop and seams as one on zeroed
// blocks. Row: canvas, warped frames, seams with their band blends; grid:
// also the overlap copies of the top/bottom seam.
TEST(Stitch, ResultDoesNotDependOnWhatNewBlocksHeld)
{
    struct Case {
        const char *name;
        int layout;
        int cols, rows;
        std::vector<View> views;
    };
    const Case cases[] = {
        {"row", STITCH_HORIZONTAL, 3, 1, RowViews(3)},
        {"grid", STITCH_TILE, 2, 2, {{0.0, -0.2}, {0.35, -0.2}, {0.0, 0.2}, {0.35, 0.2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct Outcome {
            std::vector<uint8_t> block;
            RECT crop = {0, 0, 0, 0};
            std::vector<std::vector<uint16_t>> seams;
        };
        std::vector<Outcome> outcomes;
        for (const int fill : {0x00, 0xA5, 0xFF}) {
            Stitcher s(c.layout, c.views);
            ASSERT_NE(s.ctx, nullptr);
            s.host.allocFill = fill;
            StitchCall call(c.cols, c.rows);
            ASSERT_EQ(call.run(s, StitchCall::Lists | StitchCall::Crop), STITCH_OK);
            Outcome o;
            o.crop = call.crop;
            const size_t bytes =
                40 + size_t(enginetest::dibStride(call.result)) * size_t(enginetest::dibHeight(call.result));
            const auto *p = static_cast<const uint8_t *>(call.result);
            o.block.assign(p, p + bytes);
            for (int i = 0; i < call.seamCount; ++i) {
                o.seams.emplace_back(call.seams[i], call.seams[i] + call.seams[i][0]);
            }
            outcomes.push_back(std::move(o));
        }
        ASSERT_GT(outcomes[0].seams.size(), 0u);
        for (size_t i = 1; i < outcomes.size(); ++i) {
            EXPECT_TRUE(outcomes[i].block == outcomes[0].block) << "fill " << i;
            EXPECT_TRUE(EqualRect(&outcomes[i].crop, &outcomes[0].crop)) << "fill " << i;
            EXPECT_EQ(outcomes[i].seams, outcomes[0].seams) << "fill " << i;
        }
    }
}

// A cancelled stitch returns -1, ends the host's progress at 100 and
// leaves the shape as it was.
TEST(Stitch, CancelEndsProgress)
{
    Stitcher s(STITCH_HORIZONTAL, RowViews(3));
    ASSERT_NE(s.ctx, nullptr);
    s.host.cancelAtReport = 3;
    StitchCall call(3, 1);
    EXPECT_EQ(call.run(s, StitchCall::Kept), STITCH_CANCELLED);
    call.expectShapeKept(3, 1);
    ASSERT_FALSE(s.host.progress.empty());
    EXPECT_EQ(s.host.progress.back(), 100);
}

// A row whose third view nearly repeats the second (turned by 5 % of the
// field of view): the registration takes it out, and a stitch that is
// cancelled after that puts the records back in the order it started from.
TEST(Stitch, CancelAfterADroppedPhotoRestoresTheStartingOrder)
{
    const std::vector<View> views = {{0.0, 0.0}, {0.35, 0.0}, {0.39, 0.0}, {0.7, 0.0}};
    const auto recordOrder = [](const Stitcher &s) {
        QStringList order;
        for (int i = 0; i < s.ctx->m_grid.m_nCapacity; ++i) {
            order.append(s.ctx->m_grid.m_pRecords[i].m_photo.strPath);
        }
        return order;
    };
    std::vector<int> sweep;
    {
        Stitcher s(STITCH_HORIZONTAL, views);
        ASSERT_NE(s.ctx, nullptr);
        StitchCall call(4, 1);
        ASSERT_EQ(call.run(s, StitchCall::Kept), STITCH_OK);
        ASSERT_EQ(call.cols, 3) << "one of the near-duplicates is dropped";
        EXPECT_EQ(call.kept.size(), 3);
        EXPECT_TRUE(call.kept.contains(QStringLiteral("view0")) && call.kept.contains(QStringLiteral("view3")));
        sweep = s.host.progress;
    }
    // The colour balance runs after every level, so after the drop: cancel
    // at its first report.
    const auto balance = std::find_if(sweep.begin(), sweep.end(), [](int p) { return p >= 80; });
    ASSERT_NE(balance, sweep.end());

    Stitcher s(STITCH_HORIZONTAL, views);
    ASSERT_NE(s.ctx, nullptr);
    const QStringList start = recordOrder(s);
    s.host.cancelAtReport = int(balance - sweep.begin());
    StitchCall cancelled(4, 1);
    EXPECT_EQ(cancelled.run(s, StitchCall::Kept), STITCH_CANCELLED);
    cancelled.expectShapeKept(4, 1);
    EXPECT_EQ(s.ctx->m_grid.m_nCols, 4);
    EXPECT_EQ(s.ctx->m_grid.m_nRows, 1);
    EXPECT_EQ(s.ctx->m_grid.m_nCount, 4);
    EXPECT_EQ(recordOrder(s), start);
    ASSERT_FALSE(s.host.progress.empty());
    EXPECT_EQ(s.host.progress.back(), 100);

    // The context stitches again from there, dropping the same photo.
    s.host.cancelAtReport = -1;
    StitchCall again(cancelled.cols, cancelled.rows);
    ASSERT_EQ(again.run(s, StitchCall::Kept), STITCH_OK);
    EXPECT_EQ(again.cols, 3);
    EXPECT_EQ(again.kept.size(), 3);
}

// Null outputs are left alone and the stitch still hands out its result.
TEST(Stitch, NullOutputsNotWritten)
{
    Stitcher s(STITCH_HORIZONTAL, RowViews(2));
    ASSERT_NE(s.ctx, nullptr);
    StitchCall call(2, 1);
    call.rectCount = -7;
    call.seamCount = -9;
    ASSERT_EQ(call.run(s, StitchCall::Counts), STITCH_OK);
    EXPECT_NE(call.result, nullptr);
    EXPECT_EQ(call.rectCount, -7);
    EXPECT_EQ(call.seamCount, -9);
}

namespace {

// Watches, at the first block the engine asks for that is larger than a
// photo (the composition's canvas or a warped photo), how many levels
// between the working level and the coarsest the records still hold.
struct LevelWatch {
    const CStitchContext *ctx = nullptr;
    uint32_t photoBytes = 0;
    int heldAtFirstLargeBlock = -1;
    StitchAllocProc alloc = nullptr;
};
LevelWatch g_levelWatch;

int IntermediateLevelsHeld(const CStitchContext &ctx)
{
    int held = 0;
    for (int i = 0; i < ctx.m_grid.m_nCount; ++i) {
        const CStitchImage &record = ctx.m_grid.m_pRecords[i];
        for (int L = ctx.m_nFinestLevel + 1; L < ctx.m_nCoarsestLevel && record.m_photo.phLevels; ++L) {
            held += record.m_photo.phLevels[L] != nullptr ? 1 : 0;
        }
    }
    return held;
}

STITCH_HANDLE AllocWatchingLevels(uint32_t size)
{
    if (g_levelWatch.ctx && size > g_levelWatch.photoBytes && g_levelWatch.heldAtFirstLargeBlock < 0) {
        g_levelWatch.heldAtFirstLargeBlock = IntermediateLevelsHeld(*g_levelWatch.ctx);
    }
    return g_levelWatch.alloc(size);
}

} // namespace

// The levels between the working level and the coarsest go before the
// composition asks for its large blocks; a later stitch on the context,
// which registers anew, makes them again and composes the same panorama to
// the bit.
TEST(Stitch, IntermediateLevelsGoBeforeTheCanvasAndComeBackForTheNextStitch)
{
    Stitcher s(STITCH_HORIZONTAL, RowViews(3));
    ASSERT_NE(s.ctx, nullptr);
    ASSERT_GE(s.ctx->m_nCoarsestLevel, s.ctx->m_nFinestLevel + 2) << "no level between to watch";
    const int heldBefore = IntermediateLevelsHeld(*s.ctx);
    ASSERT_GT(heldBefore, 0);

    StitchCallbacks callbacks = s.host.callbacks();
    g_levelWatch = LevelWatch{s.ctx, uint32_t(40 + ((3 * kViewWidth + 3) & ~3) * kViewHeight), -1, callbacks.pfnAlloc};
    callbacks.pfnAlloc = &AllocWatchingLevels;
    InstallHostCallbacks(callbacks);
    auto stitchOnce = [&](fixtures::Bgr24 *picture, RECT *crop) {
        StitchCall call(3, 1);
        ASSERT_EQ(call.run(s, StitchCall::Crop), STITCH_OK);
        *picture = enginetest::fromDib(call.result);
        *crop = call.crop;
    };
    fixtures::Bgr24 first;
    RECT firstCrop = {0, 0, 0, 0};
    stitchOnce(&first, &firstCrop);
    EXPECT_EQ(g_levelWatch.heldAtFirstLargeBlock, 0);
    EXPECT_EQ(IntermediateLevelsHeld(*s.ctx), 0);

    fixtures::Bgr24 second;
    RECT secondCrop = {0, 0, 0, 0};
    stitchOnce(&second, &secondCrop);
    EXPECT_TRUE(fixtures::sameBgr(second, first));
    EXPECT_TRUE(EqualRect(&secondCrop, &firstCrop));
    EXPECT_TRUE(s.host.liveLoaded.empty());
    g_levelWatch = LevelWatch();
    InstallHostCallbacks(s.host.callbacks());
}

// Destroy hands every block back to the host.
TEST(Stitch, DestroyLeavesNoHostHandle)
{
    {
        Stitcher s(STITCH_HORIZONTAL, RowViews(2));
        ASSERT_NE(s.ctx, nullptr);
        StitchCall call(2, 1);
        ASSERT_EQ(call.run(s, 0), STITCH_OK);
        EXPECT_FALSE(s.host.liveAlloc.empty());
        StitchEngine_Destroy(s.ctx);
        s.ctx = nullptr;
        EXPECT_TRUE(s.host.liveAlloc.empty());
        EXPECT_TRUE(s.host.liveLoaded.empty());
    }
}

TEST(GridCompositor, ProgressWindows)
{
    struct Window {
        int row, col, rowLo, rowHi, lo, hi;
    };
    // 2 x 2: rows [0, 33] and [33, 100]; row 1's cells [33, 53], [53, 73],
    // leaving [73, 100] to the strip's seam.
    for (const Window &w : {Window{0, 0, 0, 33, 0, 16}, Window{0, 1, 0, 33, 16, 33}, Window{1, 0, 33, 100, 33, 53},
                            Window{1, 1, 33, 100, 53, 73}}) {
        int rowLo = -1, rowHi = -1, lo = -1, hi = -1;
        CGridCompositor::GridProgressWindows(2, 2, w.row, w.col, &rowLo, &rowHi, &lo, &hi);
        EXPECT_EQ(rowLo, w.rowLo) << w.row << "," << w.col;
        EXPECT_EQ(rowHi, w.rowHi) << w.row << "," << w.col;
        EXPECT_EQ(lo, w.lo) << w.row << "," << w.col;
        EXPECT_EQ(hi, w.hi) << w.row << "," << w.col;
    }
}

} // namespace
