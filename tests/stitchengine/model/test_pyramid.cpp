// Pyramid levels: bit-exact halving, the build through the host's loader,
// its progress windows, which levels stay held, reloading level 0, loader
// failures, cancelling, and that nothing is left held afterwards.

#include "image/Image.h"
#include "model/Pyramid.h"
#include "model/StitchContext.h"
#include "support_enginehost.h"
#include "support_fixtures.h"
#include "support_grid.h"
#include "support_imagecompare.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using enginetest::EngineHost;

namespace {

// The reference reduction, written per pixel over a top-down buffer: output
// row i of the bottom-up level is made of stored rows 2i and 2i + 1.
fixtures::Bgr24 HalvedReference(const fixtures::Bgr24 &src)
{
    fixtures::Bgr24 out(src.width / 2, src.height / 2);
    for (int i = 0; i < out.height; ++i) {
        // Bottom-up row i of the output holds top-down row out.height - 1 - i.
        const int top = src.height - 1 - 2 * i;
        for (int j = 0; j < out.width; ++j) {
            for (int k = 0; k < 3; ++k) {
                const int sum = src.at(2 * j, top)[k] + src.at(2 * j + 1, top)[k] + src.at(2 * j, top - 1)[k] +
                                src.at(2 * j + 1, top - 1)[k];
                out.at(j, out.height - 1 - i)[k] = uint8_t((sum + 2) >> 2);
            }
        }
    }
    return out;
}

class Pyramid : public ::testing::Test {
protected:
    void SetUp() override { InstallHostCallbacks(m_host.callbacks()); }

    // Builds `record` as a reloadable record of the host's photo "a", down to
    // level `coarsest`, over the progress window 0 .. `end`.
    static int BuildPhotoA(CStitchContext &ctx, CStitchImage &record, int coarsest, int end)
    {
        ctx.m_nCoarsestLevel = coarsest;
        record.m_photo.strPath = "a";
        record.m_photo.nReloadable = 1;
        return record.BuildLevels(&ctx, 0, end);
    }

    fixtures::ScopedCacheHome m_cache;
    EngineHost m_host;
};

TEST_F(Pyramid, HalvingRoundsEachBlockAndDropsTheOddRowAndColumn)
{
    // 5 x 3: the last column and the last stored row must not count.
    fixtures::Bgr24 src(5, 3);
    src.fill(255, 255, 255);
    // Stored rows 0 and 1 are the bottom two rows of the top-down buffer.
    const uint8_t block0[4] = {0, 1, 2, 3}; // (0+1+2+3+2)>>2 = 2
    const uint8_t block1[4] = {1, 1, 1, 2}; // (5+2)>>2 = 1
    const int xs[4] = {0, 1, 0, 1};
    const int ys[4] = {2, 2, 1, 1};
    for (int n = 0; n < 4; ++n) {
        src.set(xs[n], ys[n], block0[n], block0[n], block0[n]);
        src.set(2 + xs[n], ys[n], block1[n], 254, 0);
    }
    CImage source;
    ASSERT_EQ(source.Attach(EngineHost::makeDib(src)), 0);
    CImage dest;
    ASSERT_EQ(CStitchImage::HalveLevel(source, dest, 0, 10), STITCH_OK);
    ASSERT_EQ(dest.Lock(), 0);
    EXPECT_EQ(dest.Width(), 2);
    EXPECT_EQ(dest.Height(), 1);
    const uint8_t expected[6] = {2, 2, 2, 1, 254, 0};
    EXPECT_EQ(std::vector<uint8_t>(dest.Bits(), dest.Bits() + 6), std::vector<uint8_t>(expected, expected + 6));
    dest.Unlock();
    std::free(source.Detach());
}

TEST_F(Pyramid, HalvingMatchesTheReferenceOnNoise)
{
    for (const auto &size : {std::pair{37, 23}, std::pair{64, 2}, std::pair{2, 9}}) {
        const fixtures::Bgr24 src = fixtures::noise(size.first, size.second, 11);
        CImage source;
        ASSERT_EQ(source.Attach(EngineHost::makeDib(src)), 0);
        CImage dest;
        ASSERT_EQ(CStitchImage::HalveLevel(source, dest, 0, 0), STITCH_OK);
        EXPECT_TRUE(fixtures::sameBgr(enginetest::fromDib(dest.Handle()), HalvedReference(src)))
            << size.first << "x" << size.second;
        std::free(source.Detach());
    }
}

TEST_F(Pyramid, HalvingStopsWhenCancelled)
{
    const fixtures::Bgr24 src = fixtures::noise(8, 40, 1);
    CImage source;
    ASSERT_EQ(source.Attach(EngineHost::makeDib(src)), 0);
    CImage dest;
    m_host.cancelAtReport = 3;
    EXPECT_EQ(CStitchImage::HalveLevel(source, dest, 10, 30), STITCH_CANCELLED);
    EXPECT_EQ(m_host.progress.size(), 4u);
    std::free(source.Detach());
}

TEST_F(Pyramid, BuildHoldsTheReducedLevelsAndGivesLevel0Back)
{
    const fixtures::Bgr24 photo = fixtures::noise(400, 300, 5);
    m_host.add("a", photo);
    CStitchContext ctx;
    CStitchImage record;
    ASSERT_EQ(BuildPhotoA(ctx, record, 3, 50), STITCH_OK);

    EXPECT_EQ(record.m_photo.nWidth, 400);
    EXPECT_EQ(record.m_photo.nHeight, 300);
    EXPECT_EQ(record.m_photo.nLevelsHeld, 4);
    EXPECT_EQ(record.m_photo.phLevels[0], nullptr);
    EXPECT_TRUE(m_host.liveLoaded.empty());
    const int sizes[4][2] = {{400, 300}, {200, 150}, {100, 75}, {50, 37}};
    fixtures::Bgr24 expected = photo;
    for (int L = 1; L <= 3; ++L) {
        ASSERT_NE(record.m_photo.phLevels[L], nullptr);
        EXPECT_EQ(enginetest::dibWidth(record.m_photo.phLevels[L]), sizes[L][0]);
        EXPECT_EQ(enginetest::dibHeight(record.m_photo.phLevels[L]), sizes[L][1]);
        expected = HalvedReference(expected);
        EXPECT_TRUE(fixtures::sameBgr(enginetest::fromDib(record.m_photo.phLevels[L]), expected)) << "level " << L;
    }

    // Progress: the photo's window 0..50, two points for loading, then each
    // level takes half of what is left.
    const std::vector<int> &p = m_host.progress;
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    EXPECT_EQ(p.front(), 0);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p.back(), 50);
    for (int mark : {26, 38, 44}) {
        EXPECT_NE(std::find(p.begin(), p.end(), mark), p.end()) << mark;
    }

    // Level 0 comes back from the photo's path.
    const int loads = m_host.loads;
    ASSERT_NE(record.GetLevel(0), nullptr);
    EXPECT_EQ(m_host.loads, loads + 1);
    EXPECT_EQ(record.GetLevel(0), record.m_photo.phLevels[0]);
    record.ReleaseLevel(0);
    EXPECT_EQ(record.m_photo.phLevels[0], nullptr);
    EXPECT_TRUE(m_host.liveLoaded.empty());
    record.ReleaseLevel(1); // not reloadable: kept
    EXPECT_NE(record.m_photo.phLevels[1], nullptr);
    EXPECT_EQ(record.GetLevel(4), nullptr);
}

// Reduced levels freed after the build (composition frees those between
// its working level and the coarsest) are made again on demand from the
// level below, to the bit, without a progress report, and level 0 loaded
// for that goes back to the host.
TEST_F(Pyramid, FreedReducedLevelsAreMadeAgainToTheBit)
{
    m_host.add("a", fixtures::noise(403, 301, 9));
    CStitchContext ctx;
    CStitchImage record;
    ASSERT_EQ(BuildPhotoA(ctx, record, 4, 100), STITCH_OK);
    std::vector<fixtures::Bgr24> built;
    for (int L = 1; L <= 4; ++L) {
        built.push_back(enginetest::fromDib(record.m_photo.phLevels[L]));
    }
    for (int L = 1; L <= 3; ++L) {
        record.FreeLevel(L);
        ASSERT_EQ(record.m_photo.phLevels[L], nullptr);
    }
    m_host.progress.clear();
    const int loads = m_host.loads;

    // Level 3 needs 2, 2 needs 1, 1 needs level 0 from the host.
    ASSERT_NE(record.GetLevel(3), nullptr);
    EXPECT_EQ(m_host.loads, loads + 1);
    EXPECT_EQ(record.m_photo.phLevels[0], nullptr);
    EXPECT_TRUE(m_host.liveLoaded.empty());
    EXPECT_TRUE(m_host.progress.empty());
    for (int L = 1; L <= 4; ++L) {
        ASSERT_NE(record.m_photo.phLevels[L], nullptr) << "level " << L;
        EXPECT_TRUE(fixtures::sameBgr(enginetest::fromDib(record.m_photo.phLevels[L]), built[size_t(L - 1)]))
            << "level " << L;
    }
    // A held level is handed out as it is.
    EXPECT_EQ(record.GetLevel(2), record.m_photo.phLevels[2]);
    EXPECT_EQ(m_host.loads, loads + 1);

    // A photo the host can no longer supply gives no level.
    record.FreeLevel(1);
    m_host.photos.clear();
    EXPECT_EQ(record.GetLevel(1), nullptr);
    EXPECT_TRUE(m_host.liveLoaded.empty());
}

TEST_F(Pyramid, QuarterSizeDropsLevel1AndCoarsestZeroKeepsLevel0)
{
    m_host.add("a", fixtures::noise(64, 64, 2));
    CStitchContext ctx;
    ctx.m_nScaleOption = 2;
    ctx.m_nCoarsestLevel = 3;
    CStitchImage record;
    record.m_photo.strPath = "a";
    ASSERT_EQ(record.BuildLevels(&ctx, 0, 100), STITCH_OK);
    EXPECT_EQ(record.m_photo.phLevels[0], nullptr);
    EXPECT_EQ(record.m_photo.phLevels[1], nullptr);
    EXPECT_NE(record.m_photo.phLevels[2], nullptr);
    EXPECT_NE(record.m_photo.phLevels[3], nullptr);

    ctx.m_nScaleOption = 0;
    ctx.m_nCoarsestLevel = 0;
    CStitchImage small;
    small.m_photo.strPath = "a";
    ASSERT_EQ(small.BuildLevels(&ctx, 0, 100), STITCH_OK);
    EXPECT_EQ(small.m_photo.nLevelsHeld, 1);
    EXPECT_NE(small.m_photo.phLevels[0], nullptr);
}

TEST_F(Pyramid, GridBuildSharesProgressAndRaisesTheLargestSize)
{
    for (int i = 0; i < 4; ++i) {
        m_host.add(QString::number(i), fixtures::noise(40 + 10 * i, 60 - 10 * i, uint32_t(i)));
    }
    CStitchContext ctx;
    enginetest::shapeGrid(ctx, STITCH_HORIZONTAL, 4, 1);
    ctx.m_nCoarsestLevel = 1;
    for (int i = 0; i < 4; ++i) {
        ctx.m_grid.m_pRecords[i].m_photo.strPath = QString::number(i);
    }
    g_nMaxWidth = 9999;
    ASSERT_EQ(ctx.m_grid.BuildLevels(1, &ctx), STITCH_OK);
    EXPECT_EQ(g_nMaxWidth, 70);
    EXPECT_EQ(g_nMaxHeight, 60);
    const std::vector<int> &p = m_host.progress;
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    for (int mark : {0, 2, 25, 27, 50, 52, 75, 77, 100}) {
        EXPECT_NE(std::find(p.begin(), p.end(), mark), p.end()) << mark;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ctx.m_grid.m_pRecords[i].m_photo.nReloadable, 1);
    }
    // Releasing a level grid-wide skips records not in use.
    ctx.m_grid.m_pRecords[2].m_bInUse = 0;
    ctx.m_grid.ReleaseLevel(1);
    EXPECT_EQ(ctx.m_grid.m_pRecords[0].m_photo.phLevels[1], nullptr);
    EXPECT_NE(ctx.m_grid.m_pRecords[2].m_photo.phLevels[1], nullptr);
}

TEST_F(Pyramid, LoaderFailuresAndEmptyPhotosAreBadInput)
{
    m_host.add("empty", fixtures::Bgr24(0, 0));
    m_host.add("flat", fixtures::Bgr24(16, 0));
    CStitchContext ctx;
    ctx.m_nCoarsestLevel = 1;
    for (const char *path : {"missing", "empty", "flat", ""}) {
        CStitchImage record;
        record.m_photo.strPath = path;
        EXPECT_EQ(record.BuildLevels(&ctx, 0, 100), STITCH_E_BADINPUT) << path;
        EXPECT_EQ(record.m_photo.phLevels, nullptr) << path;
    }
    EXPECT_TRUE(m_host.liveLoaded.empty());
}

TEST_F(Pyramid, CancelledBuildsLeaveNothingBehindOnceDestroyed)
{
    m_host.add("a", fixtures::noise(200, 100, 3));
    CStitchContext ctx;
    // Cancel at several points: before loading, after loading, in level 1
    // (level 0 still held) and in level 2.
    for (int at : {0, 1, 3, 60}) {
        m_host.progress.clear();
        m_host.cancelAtReport = at;
        {
            CStitchImage record;
            EXPECT_EQ(BuildPhotoA(ctx, record, 3, 100), STITCH_CANCELLED) << at;
        }
        EXPECT_TRUE(m_host.liveLoaded.empty()) << at;
        EXPECT_TRUE(m_host.liveAlloc.empty()) << at;
    }
}

TEST_F(Pyramid, ResetFreesEveryLevelAlsoOfDroppedPhotos)
{
    CStitchContext ctx;
    enginetest::shapeGrid(ctx, STITCH_HORIZONTAL, 3, 1);
    ctx.m_nCoarsestLevel = 2;
    ctx.m_nFinestLevel = 1;
    for (int i = 0; i < 3; ++i) {
        m_host.add(QString::number(i), fixtures::noise(64, 48, uint32_t(i)));
        ctx.m_grid.m_pRecords[i].m_photo.strPath = QString::number(i);
    }
    ASSERT_EQ(ctx.m_grid.BuildLevels(1, &ctx), STITCH_OK);
    // Level 0 loaded again for two photos; one photo dropped from the grid;
    // candidate lists made by an arrangement.
    ASSERT_NE(ctx.m_grid.m_pRecords[0].GetLevel(0), nullptr);
    ASSERT_NE(ctx.m_grid.m_pRecords[2].GetLevel(0), nullptr);
    ctx.m_grid.m_pRecords[2].m_bInUse = 0;
    enginetest::reshapeGrid(ctx, 2, 1);
    ctx.m_grid.m_pRecords[1].m_arrange.pCandRight = new NeighbourCandidate[2];
    ctx.m_grid.m_pRecords[1].m_arrange.nCandRight = 2;
    EXPECT_FALSE(m_host.liveLoaded.empty());
    EXPECT_FALSE(m_host.liveAlloc.empty());

    ctx.Reset();
    EXPECT_TRUE(m_host.liveLoaded.empty());
    EXPECT_TRUE(m_host.liveAlloc.empty());
    EXPECT_EQ(ctx.m_nCoarsestLevel, 2); // the range stays
}

TEST_F(Pyramid, DroppedRecordsBeyondTheGridAreReleased)
{
    // The registration dropped photos: a row's or column's last one, a
    // grid's top row. What lies beyond the new shape is released.
    struct Case {
        const char *name;
        int layout;
        int cols, rows;         // before
        int keptCols, keptRows; // after
    };
    const Case cases[] = {
        {"row", STITCH_HORIZONTAL, 3, 1, 2, 1},
        {"column", STITCH_VERTICAL, 1, 3, 1, 2},
        {"grid of one row", STITCH_TILE, 3, 1, 2, 1},
        {"grid without its top row", STITCH_TILE, 2, 3, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CStitchContext ctx;
        const int n = c.cols * c.rows;
        enginetest::shapeGrid(ctx, c.layout, c.cols, c.rows);
        ctx.m_nCoarsestLevel = 1;
        for (int i = 0; i < n; ++i) {
            m_host.add(QString::number(i), fixtures::noise(64, 48, uint32_t(i)));
            ctx.m_grid.m_pRecords[i].m_photo.strPath = QString::number(i);
        }
        ASSERT_EQ(ctx.m_grid.BuildLevels(1, &ctx), STITCH_OK);
        enginetest::reshapeGrid(ctx, c.keptCols, c.keptRows);
        ctx.ReleaseDroppedRecords(c.cols, c.rows);
        const int kept = c.keptCols * c.keptRows;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(ctx.m_grid.m_pRecords[i].m_photo.phLevels != nullptr, i < kept) << i;
        }
    }
}

TEST(HalveRow, AveragesWithRounding)
{
    const uint8_t top[12] = {255, 0, 10, 255, 0, 11, 1, 2, 3, 4, 5, 6};
    const uint8_t bottom[12] = {255, 0, 10, 254, 1, 11, 0, 0, 0, 0, 0, 0};
    const uint8_t expected[6] = {255, 0, 11, 1, 2, 2};
    uint8_t out[6] = {};
    HalveBgr24Row(top, bottom, out, 2, kernels::Form::Vector);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(expected, expected + 6));
    HalveBgr24Row(top, bottom, out, 2, kernels::Form::Plain);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(expected, expected + 6));
}

TEST(HalveRow, VectorAndPlainAgreeAtEveryWidth)
{
    // Rows of extreme and random bytes; widths around the 4-pixel steps.
    fixtures::Rng rng(3);
    for (int width = 0; width <= 21; ++width) {
        std::vector<uint8_t> top(size_t(6 * width)), bottom(size_t(6 * width));
        for (size_t i = 0; i < top.size(); ++i) {
            top[i] = i % 5 == 0 ? 255 : uint8_t(rng.next() >> 24);
            bottom[i] = i % 7 == 0 ? 255 : uint8_t(rng.next() >> 24);
        }
        // One guard byte after the output must stay untouched.
        std::vector<uint8_t> vector(size_t(3 * width) + 1, 0xA5), plain(size_t(3 * width) + 1, 0xA5);
        HalveBgr24Row(top.data(), bottom.data(), vector.data(), width, kernels::Form::Vector);
        HalveBgr24Row(top.data(), bottom.data(), plain.data(), width, kernels::Form::Plain);
        EXPECT_EQ(vector, plain) << "width " << width;
        EXPECT_EQ(vector.back(), 0xA5) << "width " << width;
    }
}

} // namespace
