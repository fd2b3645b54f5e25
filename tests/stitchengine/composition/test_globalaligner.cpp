#include "composition/GlobalAligner.h"
#include "model/StitchContext.h"
#include "registration/ModelFitter.h"
#include "support_composition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace compositiontest;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr double kFocal = 700.0;

const CVector3 kTopLeft(-(kWidth - 1) * 0.5, (kHeight - 1) * 0.5, -kFocal);
const CVector3 kBottomLeft(-(kWidth - 1) * 0.5, -(kHeight - 1) * 0.5, -kFocal);

bool isOrthonormal(const CMatrix3 &M, double tolerance)
{
    return maxDiff(product(transposed(M), M), fromRows({1, 0, 0, 0, 1, 0, 0, 0, 1})) < tolerance;
}

double elevationSine(const CVector3 &v)
{
    return v.y / std::sqrt(v.y * v.y + v.z * v.z);
}

// A row whose camera, tilted by `tilt`, pans about the vertical by `steps`.
void setRow(GridContext &g, const std::vector<double> &steps, const CMatrix3 &tilt)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        g.at(int(i), 0).m_mRight = product(product(transposed(tilt), yawTowardsMinusX<CMatrix3>(-steps[i])), tilt);
    }
}

} // namespace

TEST(GlobalAlignment, AxisAngleFromMatrix)
{
    const CVector3 tilted = [] {
        CVector3 v(0.3, 0.9, -0.2);
        v.Normalize();
        return v;
    }();
    struct Case {
        const char *name;
        CVector3 axis;
        double angle;
        CVector3 expectAxis;
        double expectAngle;
    } cases[] = {
        {"identity", {0, 1, 0}, 0.0, {1, 0, 0}, 0.0},
        {"small turn", tilted, 0.5, tilted, 0.5},
        {"negative turn flips the axis", tilted, -0.5, {-tilted.x, -tilted.y, -tilted.z}, 0.5},
        {"beyond a quarter turn reports angle 0", tilted, 1.2, tilted, 0.0},
        {"half turn", {0, 0, 1}, 3.141592653589793, {1, 0, 0}, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CMatrix3 M;
        M.SetAxisAngle(c.axis, c.angle);
        CVector3 axis;
        double angle = -1.0;
        ASSERT_TRUE(AxisAngleFromMatrix(M, axis, angle));
        EXPECT_NEAR(angle, c.expectAngle, 1e-12);
        EXPECT_NEAR(axis.x, c.expectAxis.x, 1e-9);
        EXPECT_NEAR(axis.y, c.expectAxis.y, 1e-9);
        EXPECT_NEAR(axis.z, c.expectAxis.z, 1e-9);
    }
    CMatrix3 scaled = fromRows({2, 0, 0, 0, 2, 0, 0, 0, 2});
    CVector3 axis;
    double angle = 0;
    EXPECT_FALSE(AxisAngleFromMatrix(scaled, axis, angle));
}

TEST(GlobalAlignment, AxisAngleMatrixIsTheRotationAboutTheAxis)
{
    CMatrix3 M;
    M.SetAxisAngle(CVector3(0, 1, 0), 0.4);
    EXPECT_LT(maxDiff(M, yawTowardsMinusX<CMatrix3>(0.4)), 1e-15);
    M.SetAxisAngle(CVector3(1, 0, 0), -0.25);
    EXPECT_LT(maxDiff(M, pitchTowardsPlusY<CMatrix3>(-0.25)), 1e-15);
    CVector3 axis(1, -2, 0.5);
    axis.Normalize();
    M.SetAxisAngle(axis, 2.0);
    const CVector3 fixed = apply(M, axis);
    EXPECT_NEAR(fixed.x, axis.x, 1e-15);
    EXPECT_NEAR(fixed.y, axis.y, 1e-15);
    EXPECT_NEAR(fixed.z, axis.z, 1e-15);
    EXPECT_TRUE(isOrthonormal(M, 1e-15));
}

TEST(GlobalAlignment, ClampTransformKeepsTheAffineShift)
{
    const CMatrix3 wild = fromRows({1.5, -2, 30, 4, -1.25, -7, 2, -3, 1.0000001});
    CMatrix3 affine = wild;
    ClampTransform(affine, MODEL_AFFINE);
    EXPECT_EQ(0.0, maxDiff(affine, fromRows({1, -1, 30, 1, -1, -7, 2, -3, 1.0000001})));
    CMatrix3 rotation = wild;
    ClampTransform(rotation, MODEL_ROTATION);
    EXPECT_EQ(0.0, maxDiff(rotation, fromRows({1, -1, 1, 1, -1, -1, 1, -1, 1})));
}

// The affine model only chains the pair transforms: no clamping and no
// straightening, in every layout. The chain multiplies in walking order.
TEST(GlobalAlignment, AffineModelOnlyChains)
{
    const CMatrix3 steps[] = {fromRows({0.9, -0.2, 35, 0.2, 0.9, -4, 0, 0, 1}),
                              fromRows({1.1, 0.1, 41, -0.1, 1.1, 3, 0, 0, 1}),
                              fromRows({1, 0.05, 38.5, -0.05, 1, 1.5, 0, 0, 1})};
    for (int layout : {0, 1}) {
        SCOPED_TRACE(layout);
        GridContext g(layout, layout == 0 ? 4 : 1, layout == 0 ? 1 : 4, MODEL_AFFINE, kFocal, kWidth, kHeight);
        for (int i = 0; i < 3; ++i) {
            CStitchImage &r = layout == 0 ? g.at(i, 0) : g.at(0, i);
            (layout == 0 ? r.m_mRight : r.m_mBelow) = steps[i];
        }
        ASSERT_EQ(0, CGlobalAligner(&g.ctx).Align());
        CMatrix3 expected;
        expected.SetIdentity();
        for (int i = 0; i < 4; ++i) {
            const CStitchImage &r = layout == 0 ? g.at(i, 0) : g.at(0, i);
            EXPECT_LT(maxDiff(r.m_mGlobal, expected), 1e-12) << i;
            if (i < 3) {
                expected = product(expected, steps[i]);
            }
        }
    }
    // The grid propagates from the left neighbour, else from above.
    GridContext g(3, 2, 2, MODEL_AFFINE, kFocal, kWidth, kHeight);
    g.at(0, 0).m_mRight = steps[0];
    g.at(0, 0).m_mBelow = steps[1];
    g.at(0, 1).m_mRight = steps[2];
    g.at(1, 0).m_mBelow = steps[1]; // not used: (1, 1) has a left neighbour
    ASSERT_EQ(0, CGlobalAligner(&g.ctx).Align());
    EXPECT_LT(maxDiff(g.at(1, 0).m_mGlobal, steps[0]), 1e-12);
    EXPECT_LT(maxDiff(g.at(0, 1).m_mGlobal, steps[1]), 1e-12);
    EXPECT_LT(maxDiff(g.at(1, 1).m_mGlobal, product(steps[1], steps[2])), 1e-12);
}

// A level row that pans by known steps: every transform stays a turn about
// the vertical, the steps come back between neighbours, and photo 0's left
// edge lies on the panorama's start plane.
TEST(GlobalAlignment, RowOfYawStepsIsRecoveredAndStartsAtTheFirstEdge)
{
    const std::vector<double> steps = {0.4, 0.35, 0.5, 0.45};
    GridContext g(0, 5, 1, MODEL_ROTATION, kFocal, kWidth, kHeight);
    CMatrix3 level;
    level.SetIdentity();
    setRow(g, steps, level);
    ASSERT_EQ(0, CGlobalAligner(&g.ctx).Align());

    const CMatrix3 &first = g.at(0, 0).m_mGlobal;
    // Photo 0 is turned so that its left edge is straight ahead.
    const double start = std::atan((kWidth - 1) * 0.5 / kFocal);
    EXPECT_LT(maxDiff(first, yawTowardsMinusX<CMatrix3>(-start)), 1e-12);
    const CVector3 tl = apply(first, kTopLeft);
    EXPECT_NEAR(tl.x, 0.0, 1e-9);
    EXPECT_LT(tl.z, 0.0);
    EXPECT_GT(apply(first, kBottomLeft).x, -1e-9);

    double sum = 0.0;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(maxDiff(g.at(i, 0).m_mGlobal, yawTowardsMinusX<CMatrix3>(-start - sum)), 1e-12);
        if (i < 4) {
            sum += steps[size_t(i)];
        }
    }
}

// A camera pitched or rolled by a common amount while it pans about the
// vertical. A row that turns less than a third of a turn is levelled from
// its photos' x axes: every photo ends up as a turn about the vertical
// times the common pitch, the pan axis upright. A wider row takes its up
// from the pan axis with the part along the middle photo's x axis removed,
// so a common roll leaves the middle photo level.
TEST(GlobalAlignment, RowStraighteningRemovesACommonTilt)
{
    struct Case {
        const char *name;
        std::vector<double> steps;
        CMatrix3 tilt;
        // How far the middle photo's x axis may end off level; below zero:
        // every photo must come out a pan times the tilt.
        double middleLevel;
    };
    const std::vector<double> shortSteps = {0.3, 0.42, 0.38, 0.33}; // 1.43 radians in all
    const std::vector<double> wideSteps = {0.6, 0.62, 0.58, 0.55};  // 2.35 radians
    const Case cases[] = {
        {"short row, pitched", shortSteps, pitchTowardsPlusY<CMatrix3>(0.2), -1.0},
        // Rolled x axes lie on a cone, not in a plane: the roll mostly stays
        // with the photos (sin 1.5 degrees; the pan axis upright would leave
        // the middle photo rolled by sin 0.15 = 0.149).
        {"short row, rolled", shortSteps, rollTowardsPlusY<CMatrix3>(0.15), 0.026},
        {"wide row, pitched", wideSteps, pitchTowardsPlusY<CMatrix3>(0.2), -1.0},
        {"wide row, rolled", wideSteps, rollTowardsPlusY<CMatrix3>(0.15), 1e-9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GridContext g(0, 5, 1, MODEL_ROTATION, kFocal, kWidth, kHeight);
        setRow(g, c.steps, c.tilt);
        ASSERT_EQ(0, CGlobalAligner(&g.ctx).Align());
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(isOrthonormal(g.at(i, 0).m_mGlobal, 1e-12)) << i;
        }
        if (c.middleLevel >= 0.0) {
            EXPECT_NEAR(g.at(2, 0).m_mGlobal.m[3], 0.0, c.middleLevel); // its x axis is horizontal
            continue;
        }
        for (int i = 0; i < 5; ++i) {
            const CMatrix3 level = product(g.at(i, 0).m_mGlobal, transposed(c.tilt));
            EXPECT_NEAR(level.m[4], 1.0, 1e-9) << i;
            EXPECT_NEAR(level.m[1], 0.0, 1e-9) << i;
            EXPECT_NEAR(level.m[5], 0.0, 1e-9) << i;
        }
    }
}

// A pan axis tilted beyond the limit: up falls back to the y axis, and the
// straightening only turns about it.
TEST(GlobalAlignment, SteepRowAxisFallsBackToTheVertical)
{
    GridContext g(0, 4, 1, MODEL_ROTATION, kFocal, kWidth, kHeight);
    const CMatrix3 pitch = pitchTowardsPlusY<CMatrix3>(1.0); // the axis keeps y = cos 1 < 0.7
    setRow(g, {0.3, 0.3, 0.3}, pitch);
    const CMatrix3 chainedLast = product(product(g.at(0, 0).m_mRight, g.at(1, 0).m_mRight), g.at(2, 0).m_mRight);
    ASSERT_EQ(0, CGlobalAligner(&g.ctx).Align());
    const CMatrix3 &S = g.at(0, 0).m_mGlobal; // photo 0 started as the identity
    EXPECT_EQ(S.m[4], 1.0);
    EXPECT_EQ(S.m[1], 0.0);
    EXPECT_EQ(S.m[3], 0.0);
    EXPECT_NEAR(apply(S, kTopLeft).x, 0.0, 1e-9);
    EXPECT_LT(maxDiff(g.at(3, 0).m_mGlobal, product(S, chainedLast)), 1e-12);
}

TEST(GlobalAlignment, SinglePhotoRowIsDefined)
{
    GridContext g(0, 1, 1, MODEL_ROTATION, kFocal, kWidth, kHeight);
    ASSERT_EQ(0, CGlobalAligner(&g.ctx).Align());
    const CMatrix3 &G = g.at(0, 0).m_mGlobal;
    for (double d : G.m) {
        ASSERT_TRUE(std::isfinite(d));
    }
    EXPECT_LT(maxDiff(G, yawTowardsMinusX<CMatrix3>(-std::atan((kWidth - 1) * 0.5 / kFocal))), 1e-12);
}

// A column that tilts up by known steps: everything stays a turn about the
// x axis, the steps come back between neighbours, the last photo's top
// edge ends level and photo 0's bottom edge lies the column's whole height
// below it.
TEST(GlobalAlignment, ColumnOfPitchStepsIsStraightened)
{
    const std::vector<double> steps = {0.45, 0.5, 0.4};
    GridContext g(1, 1, 4, MODEL_ROTATION, kFocal, kWidth, kHeight);
    for (size_t i = 0; i < steps.size(); ++i) {
        g.at(0, int(i)).m_mBelow = pitchTowardsPlusY<CMatrix3>(steps[i]);
    }
    ASSERT_EQ(0, CGlobalAligner(&g.ctx).Align());
    for (int i = 0; i < 4; ++i) {
        const CMatrix3 &G = g.at(0, i).m_mGlobal;
        EXPECT_NEAR(G.m[0], 1.0, 1e-12) << i;
        EXPECT_TRUE(isOrthonormal(G, 1e-12)) << i;
        if (i < 3) {
            EXPECT_LT(maxDiff(product(transposed(G), g.at(0, i + 1).m_mGlobal),
                              pitchTowardsPlusY<CMatrix3>(steps[size_t(i)])),
                      1e-12);
        }
    }
    const CVector3 lastTop = apply(g.at(0, 3).m_mGlobal, kTopLeft);
    EXPECT_NEAR(elevationSine(lastTop), 0.0, 1e-12);
    EXPECT_LT(lastTop.z, 0.0);
    const double height = std::atan((kHeight - 1) * 0.5 / kFocal) * 2 + 0.45 + 0.5 + 0.4;
    const CVector3 firstBottom = apply(g.at(0, 0).m_mGlobal, kBottomLeft);
    EXPECT_NEAR(std::atan2(firstBottom.y, -firstBottom.z), -height, 1e-9);
}

// A 3 x 2 grid of yaw columns and pitch rows, its pair transforms slightly
// inconsistent: the relaxation gives orthonormal transforms that keep the
// pair steps to within the noise, and straightening leaves every left
// corner of column 0 on or right of the start plane, one of them on it.
TEST(GlobalAlignment, GridIsRelaxedAndStartsAtColumnZero)
{
    GridContext g(3, 3, 2, MODEL_ROTATION, kFocal, kWidth, kHeight);
    auto camera = [](int c, int r) {
        return product(yawTowardsMinusX<CMatrix3>(-0.5 * c), pitchTowardsPlusY<CMatrix3>(0.4 * r));
    };
    const double noise[] = {0.004, -0.003, 0.002, -0.004, 0.003, 0.001, -0.002};
    int k = 0;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (c < 2) {
                g.at(c, r).m_mRight = product(product(transposed(camera(c, r)), camera(c + 1, r)),
                                              rollTowardsPlusY<CMatrix3>(noise[k++]));
            }
            if (r < 1) {
                g.at(c, r).m_mBelow = product(product(transposed(camera(c, r)), camera(c, r + 1)),
                                              rollTowardsPlusY<CMatrix3>(noise[k++]));
            }
        }
    }
    ASSERT_EQ(0, CGlobalAligner(&g.ctx).Align());
    double minX = 1e9;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            const CStitchImage &img = g.at(c, r);
            EXPECT_TRUE(isOrthonormal(img.m_mGlobal, 1e-9)) << c << "," << r;
            if (c < 2) {
                const CMatrix3 step = product(transposed(img.m_mGlobal), g.at(c + 1, r).m_mGlobal);
                EXPECT_LT(maxDiff(step, img.m_mRight), 0.02) << c << "," << r;
            }
            if (c == 0) {
                for (const CVector3 &corner : {kTopLeft, kBottomLeft}) {
                    const double x = apply(img.m_mGlobal, corner).x;
                    EXPECT_GT(x, -1e-9) << r;
                    minX = std::min(minX, x);
                }
            }
        }
    }
    EXPECT_NEAR(minX, 0.0, 1e-9);
    // Up stays up: the photos of the middle column look about level.
    EXPECT_GT(g.at(1, 0).m_mGlobal.m[4], 0.9);
}

// A ring whose transforms already close: the focal length stays, the ring
// angle is 0 and the reported axis is the straightened x axis.
TEST(GlobalAlignment, ClosedRingKeepsItsFocalLength)
{
    GridContext g(2, 6, 1, MODEL_ROTATION, kFocal, kWidth, kHeight);
    CVector3 axis;
    double angle = -1.0;
    ASSERT_EQ(0, CGlobalAligner(&g.ctx).AlignRing(&axis, &angle, 0));
    EXPECT_EQ(g.ctx.m_dFocal, kFocal);
    EXPECT_EQ(angle, 0.0);
    const CVector3 expected = apply(g.at(0, 0).m_mGlobal, CVector3(1, 0, 0));
    EXPECT_NEAR(axis.x, expected.x, 1e-15);
    EXPECT_NEAR(axis.y, expected.y, 1e-15);
    EXPECT_NEAR(axis.z, expected.z, 1e-15);
    EXPECT_NEAR(apply(g.at(0, 0).m_mGlobal, kTopLeft).x, 0.0, 1e-9);
}

// Eight photos a turn of 45 degrees apart, registered with a focal length
// 5 % too long: the ring does not close until the bisection finds the
// focal length the points were made with.
TEST(GlobalAlignment, RingFindsTheFocalLengthThatClosesIt)
{
    const int n = 8;
    const double trueFocal = 600.0;
    GridContext g(2, n, 1, MODEL_ROTATION, trueFocal * 1.05, kWidth, kHeight);
    const double cx = (kWidth - 1) * 0.5;
    const double cy = (kHeight - 1) * 0.5;
    for (int i = 0; i < n; ++i) {
        fillPairPoints(g.at(i, 0).m_ptsRight, yawTowardsMinusX<CMatrix3>(-2 * kPi / n), trueFocal, cx, cy, cx + 150,
                       cx + 390, 40, 560);
    }
    ASSERT_EQ(0, CModelFitter(&g.ctx).Fit(0, g.ctx.m_dFocal));
    ASSERT_GT(CGlobalAligner(&g.ctx).RingTilt(), 0.05); // the ring falls short of a turn

    CVector3 axis;
    double angle = -1.0;
    ASSERT_EQ(0, CGlobalAligner(&g.ctx).AlignRing(&axis, &angle, 0));
    EXPECT_NEAR(g.ctx.m_dFocal, trueFocal, 1.0);
    EXPECT_LT(std::fabs(angle), 0.01);
    EXPECT_LT(std::fabs(CGlobalAligner(&g.ctx).RingTilt()), 0.01);
    EXPECT_NEAR(std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z), 1.0, 1e-12);
    for (int i = 0; i < n; ++i) {
        const CMatrix3 &G = g.at(i, 0).m_mGlobal;
        EXPECT_GT(G.m[4], 0.999) << i; // level
        EXPECT_TRUE(isOrthonormal(G, 1e-6)) << i;
    }
    // Photo 0's left edge starts the panorama: one corner on the start plane,
    // the other right of it.
    const double tlX = apply(g.at(0, 0).m_mGlobal, CVector3(kTopLeft.x, kTopLeft.y, -g.ctx.m_dFocal)).x;
    const double blX = apply(g.at(0, 0).m_mGlobal, CVector3(kBottomLeft.x, kBottomLeft.y, -g.ctx.m_dFocal)).x;
    EXPECT_NEAR(std::min(tlX, blX), 0.0, 1e-9);
    EXPECT_GE(std::max(tlX, blX), 0.0);
}
