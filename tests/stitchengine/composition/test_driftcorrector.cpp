#include "composition/DriftCorrector.h"
#include "image/EngineGlobals.h"
#include "model/StitchContext.h"
#include "support_composition.h"
#include "support_enginehost.h"
#include "support_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace compositiontest;

namespace {

// The scene toned down so that brightening it by 12 never clips: halving
// then keeps the difference exact on every level.
fixtures::Bgr24 sceneView(int x, int y, int w, int h, int add)
{
    static const fixtures::Bgr24 scene = fixtures::scene(480, 300, 7);
    fixtures::Bgr24 view = fixtures::crop(scene, x, y, w, h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w * 3; ++i) {
            uint8_t &v = view.row(j)[i];
            v = uint8_t(v * 4 / 5 + add);
        }
    }
    return view;
}

// Pairs whose points differ by (dx, dy) at level 0.
void setOffset(PairPointSet &set, int dx, int dy)
{
    set.nCount = 5;
    for (int i = 0; i < 5; ++i) {
        set.pairs[i].ptImage = POINT{100 + 7 * i + dx, 40 + 5 * i + dy};
        set.pairs[i].ptNeighbour = POINT{100 + 7 * i, 40 + 5 * i};
    }
}

class DriftCorrection : public ::testing::Test {
protected:
    void SetUp() override { InstallHostCallbacks(m_host.callbacks()); }
    void TearDown() override { InstallHostCallbacks(StitchCallbacks{}); }

    // A context over the host's photos "0", "1", ... with levels 0 .. 2.
    void buildLevels(GridContext &g)
    {
        for (int i = 0; i < g.ctx.m_grid.m_nCount; ++i) {
            g.ctx.m_grid.m_pRecords[i].m_strSource = QString::number(i);
        }
        g.ctx.m_nCoarsestLevel = 2;
        g.ctx.m_nFinestLevel = 0;
        ASSERT_EQ(STITCH_OK, g.ctx.m_grid.BuildLevels(1, &g.ctx));
    }

    enginetest::EngineHost m_host;
};

void setDiffs(GridContext &g, int layout, const std::vector<int> &diffs)
{
    for (size_t i = 0; i < diffs.size(); ++i) {
        CStitchImage &r = layout == 1 ? g.at(0, int(i)) : g.at(int(i), 0);
        (layout == 1 ? r.m_nDiffBelow : r.m_nDiffRight) = diffs[i];
    }
}

} // namespace

TEST_F(DriftCorrection, MeasuresTheMeanDifferenceOverTheOverlap)
{
    struct Case {
        const char *name;
        fixtures::Bgr24 a, b;
        bool right;
        int dx, dy; // B's position in A at level 0
        int expected;
    } cases[] = {
        {"brighter right neighbour", sceneView(0, 0, 240, 100, 0), sceneView(160, 0, 240, 100, 12), true, 160, 0, 12},
        {"darker right neighbour", sceneView(0, 0, 240, 100, 12), sceneView(160, 0, 240, 100, 0), true, 160, 0, -12},
        {"same exposure", sceneView(0, 0, 240, 100, 5), sceneView(160, 0, 240, 100, 5), true, 160, 0, 0},
        // Rows are stored bottom-up: the photo below starts lower in the
        // scene, so it sits at a negative stored row offset.
        {"brighter photo below", sceneView(0, 0, 240, 160, 0), sceneView(0, 100, 240, 160, 12), false, 0, -100, 12},
        {"overlap too dark to count", fixtures::solid(240, 100, 10, 10, 10), fixtures::solid(240, 100, 90, 90, 90),
         true, 160, 0, 0},
        {"no overlap at all", sceneView(0, 0, 240, 100, 0), sceneView(160, 0, 240, 100, 12), true, 400, 0, 0},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_host.photos.clear();
        m_host.add("0", c.a);
        m_host.add("1", c.b);
        GridContext g(c.right ? 0 : 1, c.right ? 2 : 1, c.right ? 1 : 2, MODEL_ROTATION, 700.0, 0, 0);
        buildLevels(g);
        CStitchImage &a = g.at(0, 0);
        setOffset(c.right ? a.m_ptsRight : a.m_ptsBelow, c.dx, c.dy);
        a.m_nDiffRight = a.m_nDiffBelow = 999;
        if (c.right) {
            CDriftCorrector(&g.ctx).MeasurePair(0, 0, 1, 0);
            EXPECT_EQ(c.expected, a.m_nDiffRight);
            EXPECT_EQ(999, a.m_nDiffBelow);
        } else {
            CDriftCorrector(&g.ctx).MeasurePair(0, 0, 0, 1);
            EXPECT_EQ(c.expected, a.m_nDiffBelow);
            EXPECT_EQ(999, a.m_nDiffRight);
        }
    }
}

// Fewer than a tenth of the overlap's pixels inside the brightness limits:
// no difference is trusted.
TEST_F(DriftCorrection, TooFewValidPixelsGiveNoDifference)
{
    for (int validColumns : {1, 3}) {
        SCOPED_TRACE(validColumns);
        // The overlap is A's right 80 columns (20 at level 2); only the
        // leftmost `validColumns` level-2 columns of it are mid-grey.
        fixtures::Bgr24 a = fixtures::solid(240, 100, 5, 5, 5);
        fixtures::Bgr24 b = fixtures::solid(240, 100, 100, 100, 100);
        for (int y = 0; y < 100; ++y) {
            for (int x = 160; x < 160 + 4 * validColumns; ++x) {
                a.set(x, y, 60, 60, 60);
            }
        }
        m_host.photos.clear();
        m_host.add("0", a);
        m_host.add("1", b);
        GridContext g(0, 2, 1, MODEL_ROTATION, 700.0, 0, 0);
        buildLevels(g);
        setOffset(g.at(0, 0).m_ptsRight, 160, 0);
        CDriftCorrector(&g.ctx).MeasurePair(0, 0, 1, 0);
        // 1 of 20 columns is under a tenth; 3 of 20 is not.
        EXPECT_EQ(validColumns == 1 ? 0 : 40, g.at(0, 0).m_nDiffRight);
    }
}

TEST(DriftSpread, RingSharesItsClosingError)
{
    struct Case {
        std::vector<int> diffs;
        std::vector<int> offsets;
    } cases[] = {
        {{10, 10, -20}, {10, 0, -10}},
        {{10, 10, 10}, {0, 0, 0}}, // a uniform drift cannot be resolved
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{7}, {0}},
    };
    for (const Case &c : cases) {
        GridContext g(2, int(c.diffs.size()), 1, MODEL_ROTATION, 700.0, 100, 100);
        setDiffs(g, 2, c.diffs);
        CDriftCorrector(&g.ctx).SpreadRing();
        for (size_t i = 0; i < c.diffs.size(); ++i) {
            EXPECT_EQ(c.offsets[i], g.at(int(i), 0).m_nBrightness) << i;
        }
    }
}

TEST(DriftSpread, RelaxationMovesHalfwayAndSettles)
{
    GridContext g(0, 2, 1, MODEL_ROTATION, 700.0, 100, 100);
    setDiffs(g, 0, {12});
    CGridCellList cells;
    g.ctx.m_grid.CollectCells(cells);
    CDriftCorrector corrector(&g.ctx);
    corrector.RelaxSweep(cells);
    EXPECT_EQ(5, g.at(0, 0).m_nBrightness);
    EXPECT_EQ(-4, g.at(1, 0).m_nBrightness);
    corrector.RelaxSweep(cells);
    EXPECT_EQ(6, g.at(0, 0).m_nBrightness);
    EXPECT_EQ(-5, g.at(1, 0).m_nBrightness);
    corrector.Relax(cells);
    EXPECT_EQ(6, g.at(0, 0).m_nBrightness);
    EXPECT_EQ(-5, g.at(1, 0).m_nBrightness);
}

// Differences that agree with one brightness per photo: the offsets undo
// those brightnesses up to the integer steps, which stop moving a photo once
// its neighbours pull it by less than one unit each, so every link keeps a
// residual of a few units at most.
TEST(DriftSpread, ConsistentDifferencesAreUndone)
{
    {
        // Offsets that already agree stay as they are.
        GridContext g(3, 2, 2, MODEL_ROTATION, 700.0, 100, 100);
        CGridCellList cells;
        g.ctx.m_grid.CollectCells(cells);
        CDriftCorrector(&g.ctx).Relax(cells);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(0, g.ctx.m_grid.m_pRecords[k].m_nBrightness) << k;
        }
    }
    {
        GridContext g(1, 1, 4, MODEL_ROTATION, 700.0, 100, 100);
        const int level[] = {0, 20, 8, -16};
        setDiffs(g, 1, {20, -12, -24});
        CGridCellList cells;
        g.ctx.m_grid.CollectCells(cells);
        CDriftCorrector(&g.ctx).Relax(cells);
        std::vector<int> corrected;
        for (int j = 0; j < 4; ++j) {
            corrected.push_back(level[j] + g.at(0, j).m_nBrightness);
        }
        for (int j = 0; j < 3; ++j) {
            EXPECT_LE(std::abs(corrected[size_t(j + 1)] - corrected[size_t(j)]), 4) << j;
        }
        const auto [lo, hi] = std::minmax_element(corrected.begin(), corrected.end());
        EXPECT_LE(*hi - *lo, 6); // from 36
    }
    {
        GridContext g(3, 3, 2, MODEL_ROTATION, 700.0, 100, 100);
        const int level[2][3] = {{0, 15, -9}, {30, 6, 12}};
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) {
                if (c < 2) {
                    g.at(c, r).m_nDiffRight = level[r][c + 1] - level[r][c];
                }
                if (r < 1) {
                    g.at(c, r).m_nDiffBelow = level[r + 1][c] - level[r][c];
                }
            }
        }
        CGridCellList cells;
        g.ctx.m_grid.CollectCells(cells);
        CDriftCorrector(&g.ctx).Relax(cells);
        int lo = 1000, hi = -1000, sum = 0;
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) {
                const int corrected = level[r][c] + g.at(c, r).m_nBrightness;
                lo = std::min(lo, corrected);
                hi = std::max(hi, corrected);
                sum += g.at(c, r).m_nBrightness;
            }
        }
        EXPECT_LE(hi - lo, 6);       // from 39
        EXPECT_LE(std::abs(sum), 6); // the offsets stay centred
    }
}

TEST_F(DriftCorrection, CorrectMeasuresAndRelaxesARow)
{
    m_host.add("0", sceneView(0, 0, 240, 100, 0));
    m_host.add("1", sceneView(160, 0, 240, 100, 12));
    GridContext g(0, 2, 1, MODEL_ROTATION, 700.0, 0, 0);
    buildLevels(g);
    setOffset(g.at(0, 0).m_ptsRight, 160, 0);
    g.at(0, 0).m_nBrightness = 77;
    CDriftCorrector(&g.ctx).Correct();
    EXPECT_EQ(12, g.at(0, 0).m_nDiffRight);
    EXPECT_EQ(6, g.at(0, 0).m_nBrightness); // the darker photo is brightened
    EXPECT_EQ(-5, g.at(1, 0).m_nBrightness);

    // Photos of one exposure are left alone.
    m_host.photos.clear();
    m_host.add("0", sceneView(0, 0, 240, 100, 3));
    m_host.add("1", sceneView(160, 0, 240, 100, 3));
    GridContext same(0, 2, 1, MODEL_ROTATION, 700.0, 0, 0);
    buildLevels(same);
    setOffset(same.at(0, 0).m_ptsRight, 160, 0);
    CDriftCorrector(&same.ctx).Correct();
    EXPECT_EQ(0, same.at(0, 0).m_nBrightness);
    EXPECT_EQ(0, same.at(1, 0).m_nBrightness);
}

TEST_F(DriftCorrection, RingMeasuresEveryPairIncludingTheClosingOne)
{
    // Three views around a scene that wraps: each next one is 12 brighter,
    // so the closing pair is 24 darker and the ring closes (S = 0).
    m_host.add("0", sceneView(0, 0, 240, 100, 0));
    m_host.add("1", sceneView(160, 0, 240, 100, 12));
    m_host.add("2", sceneView(0, 0, 240, 100, 24));
    GridContext g(2, 3, 1, MODEL_ROTATION, 700.0, 0, 0);
    buildLevels(g);
    setOffset(g.at(0, 0).m_ptsRight, 160, 0);
    // Photo 2 shows the start of the scene again, left of photo 1's view of it.
    setOffset(g.at(1, 0).m_ptsRight, -160, 0);
    setOffset(g.at(2, 0).m_ptsRight, 0, 0);
    CDriftCorrector(&g.ctx).CorrectRing();
    EXPECT_EQ(12, g.at(0, 0).m_nDiffRight);
    EXPECT_EQ(12, g.at(1, 0).m_nDiffRight);
    EXPECT_EQ(-24, g.at(2, 0).m_nDiffRight);
    EXPECT_EQ(12, g.at(0, 0).m_nBrightness);
    EXPECT_EQ(0, g.at(1, 0).m_nBrightness);
    EXPECT_EQ(-12, g.at(2, 0).m_nBrightness);
}

// With the correction switched off nothing is measured and every offset
// is 0; a single photo has nothing to agree with and keeps offset 0.
TEST_F(DriftCorrection, SwitchedOffOrAlone)
{
    m_host.add("0", sceneView(0, 0, 240, 100, 0));
    m_host.add("1", sceneView(160, 0, 240, 100, 12));
    for (int layout : {0, 2}) {
        GridContext g(layout, 2, 1, MODEL_ROTATION, 700.0, 0, 0);
        buildLevels(g);
        setOffset(g.at(0, 0).m_ptsRight, 160, 0);
        g.ctx.m_bDriftCorrection = 0;
        g.at(0, 0).m_nDiffRight = 999;
        g.at(0, 0).m_nBrightness = 5;
        g.at(1, 0).m_nBrightness = -5;
        CDriftCorrector corrector(&g.ctx);
        layout == 2 ? corrector.CorrectRing() : corrector.Correct();
        EXPECT_EQ(999, g.at(0, 0).m_nDiffRight) << layout;
        EXPECT_EQ(0, g.at(0, 0).m_nBrightness) << layout;
        EXPECT_EQ(0, g.at(1, 0).m_nBrightness) << layout;
    }
    GridContext alone(0, 1, 1, MODEL_ROTATION, 700.0, 0, 0);
    buildLevels(alone);
    alone.at(0, 0).m_nBrightness = 9;
    CDriftCorrector(&alone.ctx).Correct();
    EXPECT_EQ(0, alone.at(0, 0).m_nBrightness);
}
