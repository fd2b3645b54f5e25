// Focal-length estimation: the focal length of photos related by known
// camera rotations is recovered from their point pairs; the ring's
// circumference gives it directly; the clamp to [0.5, 5] times the largest
// side; searches without pairs or stuck at the lower bound; no NaN from
// degenerate points.

#include "image/EngineGlobals.h"
#include "model/StitchContext.h"
#include "registration/FocalEstimator.h"
#include "support_grid.h"
#include "support_rotation.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kDeg = 3.141592653589793 / 180.0;

struct Rotation {
    double m[9];
    void apply(const double in[3], double out[3]) const
    {
        for (int r = 0; r < 3; ++r) {
            out[r] = m[3 * r] * in[0] + m[3 * r + 1] * in[1] + m[3 * r + 2] * in[2];
        }
    }
};

// Turn about the vertical axis (yaw), then the horizontal one (pitch), then
// the optical axis (roll), in degrees; yaw turns -z towards -x.
Rotation rotation(double yawDeg, double pitchDeg, double rollDeg)
{
    return fixtures::turnYawTowardsMinusX<Rotation>(yawDeg * kDeg, pitchDeg * kDeg, rollDeg * kDeg);
}

// Point pairs of a pinhole camera pair: points on a lattice over the
// neighbour B (level pixels), seen through B's rotation R relative to A,
// kept where they land inside A. Coordinates are whole level pixels.
void fillPairs(PairPointSet &set, const Rotation &R, double focalLevel0, int level, int width, int height)
{
    const double lf = double(1 << level);
    const double f = focalLevel0 / lf;
    const int w = int(width / lf), h = int(height / lf);
    const double cx = (width - 1) * 0.5 / lf, cy = (height - 1) * 0.5 / lf;
    set.nCount = 0;
    for (int gy = 0; gy < 8 && set.nCount < kMaxPairPoints; ++gy) {
        for (int gx = 0; gx < 8 && set.nCount < kMaxPairPoints; ++gx) {
            const int bx = int(w * (0.05 + 0.9 * gx / 7.0));
            const int by = int(h * (0.05 + 0.9 * gy / 7.0));
            const double ray[3] = {bx - cx, by - cy, f};
            double inA[3];
            R.apply(ray, inA);
            if (inA[2] <= 0) {
                continue;
            }
            const double ax = cx + f * inA[0] / inA[2];
            const double ay = cy + f * inA[1] / inA[2];
            if (ax < 0 || ay < 0 || ax > w - 1 || ay > h - 1) {
                continue;
            }
            ControlPointPair &p = set.pairs[set.nCount++];
            p.ptImage = {LONG(std::lround(ax)), LONG(std::lround(ay))};
            p.ptNeighbour = {bx, by};
        }
    }
}

class FocalGrid {
public:
    FocalGrid(int layout, int cols, int rows, int width = 1200, int height = 800)
    {
        ctx.m_nModel = MODEL_ROTATION;
        enginetest::shapeGrid(ctx, layout, cols, rows);
        for (int i = 0; i < cols * rows; ++i) {
            ctx.m_grid.m_pRecords[i].m_photo.nWidth = width;
            ctx.m_grid.m_pRecords[i].m_photo.nHeight = height;
        }
        g_nMaxWidth = width;
        g_nMaxHeight = height;
    }
    CStitchImage &at(int c, int r) { return *ctx.m_grid.GetAt(c, r); }

    fixtures::ScopedCacheHome cacheHome;
    CStitchContext ctx;
};

} // namespace

TEST(FocalEstimator, RecoversTheFocalLengthOfKnownRotations)
{
    struct Case {
        const char *name;
        int layout, cols, rows, level;
        double focal;
        double yaw, pitch, roll; // of every right (or lower) neighbour
    } cases[] = {
        {"row at level 0", STITCH_HORIZONTAL, 3, 1, 0, 1000.0, 22.0, 1.0, 1.5},
        {"row at level 1", STITCH_HORIZONTAL, 3, 1, 1, 1000.0, 22.0, 1.0, 1.5},
        {"long lens, level 2", STITCH_HORIZONTAL, 2, 1, 2, 2600.0, 10.0, 0.0, -1.0},
        {"wide lens", STITCH_HORIZONTAL, 2, 1, 0, 700.0, 35.0, -2.0, 0.0},
        {"column", STITCH_VERTICAL, 1, 3, 1, 1400.0, 1.0, 18.0, 0.5},
    };
    for (const Case &c : cases) {
        FocalGrid g(c.layout, c.cols, c.rows);
        const Rotation R = rotation(c.yaw, c.pitch, c.roll);
        for (int i = 0; i + 1 < std::max(c.cols, c.rows); ++i) {
            CStitchImage &a = c.layout == STITCH_VERTICAL ? g.at(0, i) : g.at(i, 0);
            fillPairs(c.layout == STITCH_VERTICAL ? a.m_below.points : a.m_right.points, R, c.focal, c.level, 1200,
                      800);
            ASSERT_GE((c.layout == STITCH_VERTICAL ? a.m_below.points : a.m_right.points).nCount, 12) << c.name;
        }
        CFocalEstimator estimator(&g.ctx);
        FocalEstimate result;
        result.nModel = -1;
        EXPECT_EQ(estimator.Estimate(c.level, &result), 0);
        EXPECT_EQ(result.nModel, MODEL_ROTATION);
        // Whole-pixel points at the level: a few per cent.
        EXPECT_NEAR(result.dFocal, c.focal, 0.04 * c.focal) << c.name;
    }
}

TEST(FocalEstimator, TileGridUsesRowAndColumnPairsAndSkipsEmptyCells)
{
    FocalGrid g(STITCH_TILE, 2, 2);
    const Rotation right = rotation(20.0, 0.0, 0.0);
    const Rotation below = rotation(0.0, 15.0, 0.0);
    for (int r = 0; r < 2; ++r) {
        fillPairs(g.at(0, r).m_right.points, right, 1100.0, 1, 1200, 800);
    }
    fillPairs(g.at(0, 0).m_below.points, below, 1100.0, 1, 1200, 800);
    // A cell not in use takes no part, whatever its points say.
    g.at(1, 1).m_bInUse = 0;
    fillPairs(g.at(1, 0).m_below.points, rotation(0.0, 15.0, 0.0), 4000.0, 1, 1200, 800);
    CFocalEstimator estimator(&g.ctx);
    FocalEstimate result;
    estimator.Estimate(1, &result);
    EXPECT_NEAR(result.dFocal, 1100.0, 0.04 * 1100.0);
}

TEST(FocalEstimator, SearchesWithoutPairsOrStuckBelowGiveTheLongestFocalLength)
{
    const double maxSide = 1200.0;
    {
        // A flat objective keeps the upper part every time: close to 5 M.
        FocalGrid g(STITCH_HORIZONTAL, 3, 1);
        CFocalEstimator estimator(&g.ctx);
        FocalEstimate result;
        estimator.Estimate(1, &result);
        EXPECT_LE(result.dFocal, 5.0 * maxSide);
        EXPECT_GT(result.dFocal, 0.99 * 5.0 * maxSide);
        EXPECT_EQ(estimator.Objective(1, 1000.0), 0.0);
    }
    {
        // Photos far wider than the bounds allow (focal 250 < 0.5 M): the
        // error rises over the whole interval, the search ends at its lower
        // bound, and that answers the longest focal length, not the shortest.
        FocalGrid g(STITCH_HORIZONTAL, 2, 1);
        fillPairs(g.at(0, 0).m_right.points, rotation(45.0, 0.0, 0.0), 250.0, 1, 1200, 800);
        ASSERT_GE(g.at(0, 0).m_right.points.nCount, 6);
        CFocalEstimator estimator(&g.ctx);
        EXPECT_LT(estimator.Objective(1, 300.0), estimator.Objective(1, 600.0));
        EXPECT_EQ(estimator.GoldenSearch(1, maxSide), 2.0 * 5.0 * maxSide);
        FocalEstimate result;
        estimator.Estimate(1, &result);
        EXPECT_EQ(result.dFocal, 5.0 * maxSide);
    }
}

TEST(FocalEstimator, RingCircumferenceGivesTheFocalLengthWithinTheBounds)
{
    // Six photos whose advances add up to 2000 pixels at level 1: every
    // right set's own points lie at x = 350 and 352 (mean 351), the
    // neighbour's matches at means whose sum over the ring is 6 x 351 - 2000.
    const double secondMeans[6] = {10.0, 1.0, 0.0, 30.5, 50.5, 14.0};
    struct Case {
        int maxSide;
        double expected;
    } cases[] = {
        {1000, 2.0 * 2000.0 / 6.283185307179586},
        {2000, 1000.0}, // 636.6 < 0.5 M
        {100, 500.0},   // 636.6 > 5 M
    };
    for (const Case &c : cases) {
        FocalGrid g(STITCH_360, 6, 1, c.maxSide, c.maxSide / 2);
        for (int q = 0; q < 6; ++q) {
            PairPointSet &set = g.at(q, 0).m_right.points;
            set.nCount = 2;
            const LONG m2 = LONG(std::floor(secondMeans[q]));
            set.pairs[0] = {{350, 10}, {m2, 10}};
            set.pairs[1] = {{352, 30}, {LONG(2 * secondMeans[q]) - m2, 30}};
        }
        CFocalEstimator estimator(&g.ctx);
        bool measured = false;
        EXPECT_NEAR(estimator.LoopFocal(1, &measured), 2.0 * 2000.0 / 6.283185307179586, 1e-9);
        EXPECT_TRUE(measured);
        FocalEstimate result;
        estimator.Estimate(1, &result);
        EXPECT_NEAR(result.dFocal, c.expected, 1e-9) << c.maxSide;
    }
}

TEST(FocalEstimator, ARingWithoutPairsSomewhereFallsBackToTheSearch)
{
    FocalGrid g(STITCH_360, 6, 1);
    const Rotation R = rotation(30.0, 0.0, 0.0);
    for (int q = 0; q < 6; ++q) {
        fillPairs(g.at(q, 0).m_right.points, R, 1100.0, 1, 1200, 800);
    }
    g.at(3, 0).m_right.points.nCount = 0;
    CFocalEstimator estimator(&g.ctx);
    bool measured = true;
    EXPECT_EQ(estimator.LoopFocal(1, &measured), 0.0);
    EXPECT_FALSE(measured);
    FocalEstimate result;
    estimator.Estimate(1, &result);
    EXPECT_FALSE(std::isnan(result.dFocal));
    EXPECT_NEAR(result.dFocal, 1100.0, 0.04 * 1100.0);
}

TEST(FocalEstimator, DegeneratePointsGiveNumbers)
{
    struct Row {
        const char *name;
        double p[8];
        double focal;
    } rows[] = {
        {"the same point twice, far out", {1e6, -3e5, 1e6, -3e5, 7e5, 2e5, 7e5, 2e5}, 1e-3},
        {"everything at the centre, zero focal", {0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
        {"nearly equal points", {400.1, 300.0, 400.1, 300.0000001, -12.0, 5.0, -12.0, 5.0}, 900.0},
    };
    for (const Row &r : rows) {
        const double e =
            CFocalEstimator::AngleError(r.p[0], r.p[1], r.p[2], r.p[3], r.p[4], r.p[5], r.p[6], r.p[7], r.focal);
        EXPECT_TRUE(std::isfinite(e)) << r.name;
        EXPECT_GE(e, 0.0) << r.name;
    }
    // Counts beyond the set's room are read only as far as the room goes.
    FocalGrid g(STITCH_HORIZONTAL, 2, 1);
    fillPairs(g.at(0, 0).m_right.points, rotation(20.0, 0, 0), 1000.0, 0, 1200, 800);
    const double full = CFocalEstimator::PairError(&g.at(0, 0), &g.at(1, 0), 0, PairSide::Right, 1000.0);
    g.at(0, 0).m_right.points.nCount = 1000;
    EXPECT_EQ(CFocalEstimator::PairError(&g.at(0, 0), &g.at(1, 0), 0, PairSide::Right, 1000.0), full);
    g.at(0, 0).m_right.points.nCount = -3;
    EXPECT_EQ(CFocalEstimator::PairError(&g.at(0, 0), &g.at(1, 0), 0, PairSide::Right, 1000.0), 0.0);
}
