#include "base/Matrix.h"
#include "model/StitchContext.h"
#include "registration/ModelFitter.h"
#include "support_fixtures.h"
#include "support_grid.h"
#include "support_rotation.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using fixtures::turnYawTowardsPlusX;

double det(const CMatrix3 &R)
{
    const double *m = R.m;
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

CVector3 ray(double x, double y, double focal)
{
    CVector3 v(x, y, -focal);
    v.Normalize();
    return v;
}

using fixtures::maxDiff;

// Rays b spread over a photo and their images a = R b.
void raysThrough(const CMatrix3 &R, int n, std::vector<CVector3> &a, std::vector<CVector3> &b)
{
    a.resize(n);
    b.resize(n);
    for (int i = 0; i < n; ++i) {
        b[i] = ray(-400.0 + 97.0 * (i % 9), -300.0 + 71.0 * ((i * 5) % 9), 1500.0);
        R.Transform(b[i], a[i]);
    }
}

} // namespace

TEST(TransferPoint, IdentityAndKnownRotations)
{
    CMatrix3 identity;
    identity.SetIdentity();
    for (POINT p : {POINT{10, 20}, POINT{0, 0}, POINT{35, 799}}) {
        POINT out{-1, -1};
        ASSERT_TRUE(identity.TransferPoint(1234.0, 0, p, 300.5, 200.5, 300.5, 200.5, &out));
        EXPECT_EQ(out.x, p.x);
        EXPECT_EQ(out.y, p.y);
    }
    // Centres differ: the point moves with them.
    POINT out{};
    ASSERT_TRUE(identity.TransferPoint(1000.0, 2, POINT{10, 20}, 50.0, 40.0, 30.0, 25.0, &out));
    EXPECT_EQ(out.x, 30);
    EXPECT_EQ(out.y, 35);

    // A yaw of atan(100 / 1000) that looks towards the right neighbour
    // brings the neighbour's centre 100 pixels right of this photo's centre
    // at focal 1000; at level 1 the focal is halved, so 50.
    const CMatrix3 yaw = turnYawTowardsPlusX<CMatrix3>(std::atan(0.1), 0, 0);
    for (int level : {0, 1}) {
        ASSERT_TRUE(yaw.TransferPoint(1000.0, level, POINT{0, 0}, 0.0, 0.0, 0.0, 0.0, &out));
        EXPECT_EQ(out.x, level == 0 ? 100 : 50);
        EXPECT_EQ(out.y, 0);
    }
}

TEST(TransferPoint, RoundsHalfUpTowardZeroTruncation)
{
    CMatrix3 identity;
    identity.SetIdentity();
    struct Row {
        double centreShift;
        int expected;
    };
    // trunc(x + 0.5) cuts toward zero: 2.5 -> 3, 2.49 -> 2, but -2.5 -> -2,
    // -2.6 -> -2 and -3.6 -> -3.
    const Row rows[] = {{2.5, 3}, {2.49, 2}, {-2.5, -2}, {-2.6, -2}, {-3.6, -3}};
    for (const Row &row : rows) {
        POINT out{};
        ASSERT_TRUE(identity.TransferPoint(500.0, 0, POINT{0, 0}, row.centreShift, 0.0, 0.0, 0.0, &out));
        EXPECT_EQ(out.x, row.expected) << row.centreShift;
    }
}

TEST(TransferPoint, RaysOffThePlaneAreInvalid)
{
    // A quarter turn puts the centre ray into the image plane (w.z = 0);
    // a ray turned nearly so lands beyond the 32-bit range.
    const CMatrix3 quarter = turnYawTowardsPlusX<CMatrix3>(M_PI / 2, 0, 0);
    const CMatrix3 almost = turnYawTowardsPlusX<CMatrix3>(M_PI / 2 - 1e-12, 0, 0);
    CMatrix3 nan;
    nan.SetIdentity();
    nan.m[8] = std::nan("");
    for (const CMatrix3 *m : {&quarter, &almost, static_cast<const CMatrix3 *>(&nan)}) {
        POINT out{7, 7};
        EXPECT_FALSE(m->TransferPoint(1500.0, 0, POINT{0, 0}, 0.0, 0.0, 0.0, 0.0, &out));
        EXPECT_EQ(out.x, 7);
        EXPECT_EQ(out.y, 7);
    }
}

TEST(ModelFitter, RotationFitRecoversExactRotations)
{
    const double angles[][3] = {{0.05, -0.03, 0.02}, {-0.12, 0.08, -0.04}, {0.3, 0.0, 0.0}};
    for (const auto &angle : angles) {
        const CMatrix3 truth = turnYawTowardsPlusX<CMatrix3>(angle[0], angle[1], angle[2]);
        for (int n : {3, 4, 5, 6, 12}) {
            std::vector<CVector3> a, b;
            raysThrough(truth, n, a, b);
            CMatrix3 R;
            ASSERT_TRUE(CModelFitter::FitRotation(a.data(), b.data(), n, R));
            EXPECT_LT(maxDiff(R, truth), 1e-12) << "n=" << n;
            EXPECT_NEAR(det(R), 1.0, 1e-12);
        }
    }
}

TEST(ModelFitter, RotationFitDropsOutliersByLeavingPairsOut)
{
    const CMatrix3 truth = turnYawTowardsPlusX<CMatrix3>(0.07, -0.02, 0.01);
    struct Row {
        int n;
        std::vector<int> outliers;
        bool recovered;
    };
    const Row rows[] = {
        {4, {2}, false},    // four pairs: only the fit on all of them
        {5, {2}, true},     // leave one out
        {5, {1, 3}, false}, // two outliers need the leave-two-out pass, which starts at six
        {6, {0, 4}, true},  // leave two out
        {9, {3, 8}, true},
    };
    for (const Row &row : rows) {
        std::vector<CVector3> a, b;
        raysThrough(truth, row.n, a, b);
        for (int i : row.outliers) {
            a[i] = ray(600.0 - 50 * i, -500.0 + 30 * i, 1500.0);
        }
        CMatrix3 R;
        ASSERT_TRUE(CModelFitter::FitRotation(a.data(), b.data(), row.n, R));
        if (row.recovered) {
            EXPECT_LT(maxDiff(R, truth), 1e-12) << "n=" << row.n;
        } else {
            EXPECT_GT(maxDiff(R, truth), 1e-4) << "n=" << row.n;
        }
        EXPECT_NEAR(det(R), 1.0, 1e-12);
    }
}

TEST(ModelFitter, RotationFitNeverMirrors)
{
    // Rays of collinear points lie in one plane: the cross-covariance has a
    // zero singular value and U Vt may come out as a reflection.
    const CMatrix3 truth = turnYawTowardsPlusX<CMatrix3>(0.04, 0.02, -0.03);
    struct Row {
        double x0, y0, dx, dy;
        int n;
    };
    const Row rows[] = {
        {-300, 0, 300, 0, 3},    {-300, -200, 250, 170, 3}, {0, -400, 0, 400, 3},
        {-500, 100, 200, 10, 4}, {-200, 300, 100, -150, 5}, {100, 100, 50, 50, 6},
    };
    for (const Row &row : rows) {
        for (double focal : {800.0, 1500.0}) {
            std::vector<CVector3> a(row.n), b(row.n);
            for (int i = 0; i < row.n; ++i) {
                b[i] = ray(row.x0 + row.dx * i, row.y0 + row.dy * i, focal);
                truth.Transform(b[i], a[i]);
            }
            CMatrix3 R;
            ASSERT_TRUE(CModelFitter::FitRotationSVD(a.data(), b.data(), row.n, R));
            EXPECT_NEAR(det(R), 1.0, 1e-12) << row.x0 << "," << row.y0 << " n=" << row.n;
            ASSERT_TRUE(CModelFitter::FitRotation(a.data(), b.data(), row.n, R));
            EXPECT_NEAR(det(R), 1.0, 1e-12);
            // The rays themselves are still mapped exactly.
            for (int i = 0; i < row.n; ++i) {
                CVector3 rb;
                R.Transform(b[i], rb);
                EXPECT_NEAR(rb.x, a[i].x, 1e-12);
                EXPECT_NEAR(rb.y, a[i].y, 1e-12);
                EXPECT_NEAR(rb.z, a[i].z, 1e-12);
            }
        }
    }
    // No pairs at all: the zero matrix decomposes to the identity.
    CMatrix3 R;
    ASSERT_TRUE(CModelFitter::FitRotationSVD(nullptr, nullptr, 0, R));
    CMatrix3 identity;
    identity.SetIdentity();
    EXPECT_EQ(maxDiff(R, identity), 0.0);
}

TEST(ModelFitter, RotationScoreIsTheThirdSmallestResidual)
{
    CMatrix3 identity;
    identity.SetIdentity();
    struct Row {
        std::vector<double> offsets; // a_i = b_i + (offset, 0, 0)
        double expected;
    };
    const Row rows[] = {
        {{3, 1, 2}, 9},
        {{5, 4, 0.5, 3, 0.25}, 9},
        {{2, 2, 2, 1}, 4},
        {{-1, 0, 0, 0, 7}, 0},
        // A NaN first stays in front of the selection: the next two
        // smallest follow it.
        {{std::nan(""), 1, 2, 3}, 4},
        {{3, std::nan(""), 1, 0.5, 2}, 1},
    };
    for (const Row &row : rows) {
        const int n = static_cast<int>(row.offsets.size());
        std::vector<CVector3> a(n), b(n);
        for (int i = 0; i < n; ++i) {
            b[i] = CVector3(0.1 * i, 0.2, 1);
            a[i] = CVector3(b[i].x + row.offsets[i], b[i].y, b[i].z);
        }
        EXPECT_DOUBLE_EQ(CModelFitter::RotationScore(a.data(), b.data(), n, identity), row.expected);
    }
}

namespace {

// The fit with every subset copied out and fitted from scratch, as the
// robust fit is defined.
bool fitRotationBySubsets(const CVector3 *a, const CVector3 *b, int n, CMatrix3 &out)
{
    CMatrix3 best;
    if (!CModelFitter::FitRotationSVD(a, b, n, best)) {
        return false;
    }
    if (n > 4) {
        double bestScore = CModelFitter::RotationScore(a, b, n, best);
        auto tryWithout = [&](int i, int j) {
            std::vector<CVector3> subA, subB;
            for (int k = 0; k < n; ++k) {
                if (k != i && k != j) {
                    subA.push_back(a[k]);
                    subB.push_back(b[k]);
                }
            }
            CMatrix3 R;
            if (CModelFitter::FitRotationSVD(subA.data(), subB.data(), int(subA.size()), R)) {
                const double score = CModelFitter::RotationScore(subA.data(), subB.data(), int(subA.size()), R);
                if (score < bestScore) {
                    bestScore = score;
                    best = R;
                }
            }
        };
        for (int i = 0; i < n; ++i) {
            tryWithout(i, -1);
        }
        if (n >= 6) {
            for (int i = 0; i < n; ++i) {
                for (int j = i + 1; j < n; ++j) {
                    tryWithout(i, j);
                }
            }
        }
    }
    out = best;
    return true;
}

} // namespace

TEST(ModelFitter, RobustFitIsBitForBitTheFitOfEverySubset)
{
    // Rays turned by a rotation, jittered, with a few gross outliers: the
    // shared partial sums must give exactly the subsets' own fits.
    fixtures::Rng rng(17);
    const CMatrix3 R = turnYawTowardsPlusX<CMatrix3>(0.31, 0.05, 0.02);
    for (int n : {3, 4, 5, 6, 7, 12, 25, 40, 43}) {
        for (int round = 0; round < 3; ++round) {
            std::vector<CVector3> a(n), b(n);
            for (int i = 0; i < n; ++i) {
                b[i] = ray(rng.uniform(-500, 500) + rng.unit(), rng.uniform(-400, 400) + rng.unit(), 900.0);
                R.Transform(b[i], a[i]);
                a[i].x += (rng.unit() - 0.5) * (i % 7 == 3 ? 0.2 : 1e-3);
                a[i].y += (rng.unit() - 0.5) * 1e-3;
            }
            CMatrix3 fast, plain;
            const bool okFast = CModelFitter::FitRotation(a.data(), b.data(), n, fast);
            const bool okPlain = fitRotationBySubsets(a.data(), b.data(), n, plain);
            ASSERT_EQ(okPlain, okFast) << n;
            for (int k = 0; k < 9; ++k) {
                ASSERT_EQ(plain.m[k], fast.m[k]) << n << " round " << round << " element " << k;
            }
        }
    }
}

TEST(ModelFitter, PlausibleRotations)
{
    struct Row {
        const char *name;
        CMatrix3 R;
        bool horizontal;
        bool plausible;
    };
    const Row rows[] = {
        {"yaw towards the right neighbour", turnYawTowardsPlusX<CMatrix3>(0.3, 0, 0), true, true},
        {"yaw backwards", turnYawTowardsPlusX<CMatrix3>(-0.3, 0, 0), true, false},
        {"pitch towards the neighbour below", turnYawTowardsPlusX<CMatrix3>(0, 0.3, 0), false, true},
        {"pitch backwards", turnYawTowardsPlusX<CMatrix3>(0, -0.3, 0), false, false},
        {"vertical pair ignores yaw", turnYawTowardsPlusX<CMatrix3>(-0.3, 0.1, 0), false, true},
        {"more than a quarter turn", turnYawTowardsPlusX<CMatrix3>(0.1, 0, 2.0), true, false},
        {"identity", turnYawTowardsPlusX<CMatrix3>(0, 0, 0), true, true},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(CModelFitter::IsPlausibleRotation(row.R, SideOf(row.horizontal)), row.plausible) << row.name;
    }
}

TEST(ModelFitter, PlanarFitRecoversRotationAndShift)
{
    const double theta = 0.1, tx = 5.0, ty = -3.0;
    for (int n : {2, 3, 17}) {
        std::vector<CVector3> a(n), b(n);
        for (int i = 0; i < n; ++i) {
            const double u = 13.0 * i + 4, v = 40.0 - 7.0 * i * i;
            b[i] = CVector3(u, v, 1);
            a[i] = CVector3(u * std::cos(theta) - v * std::sin(theta) + tx,
                            u * std::sin(theta) + v * std::cos(theta) + ty, 1);
        }
        CMatrix3 out;
        double residual = -1.0;
        EXPECT_EQ(CModelFitter::FitPlanar(a.data(), b.data(), n, out, &residual), 1) << n;
        EXPECT_NEAR(out.m[0], std::cos(theta), 1e-9);
        EXPECT_NEAR(out.m[1], -std::sin(theta), 1e-9);
        EXPECT_NEAR(out.m[2], tx, 1e-9);
        EXPECT_NEAR(out.m[3], std::sin(theta), 1e-9);
        EXPECT_NEAR(out.m[4], std::cos(theta), 1e-9);
        EXPECT_NEAR(out.m[5], ty, 1e-9);
        EXPECT_EQ(out.m[6], 0.0);
        EXPECT_EQ(out.m[7], 0.0);
        EXPECT_EQ(out.m[8], 1.0);
        EXPECT_NEAR(residual, 0.0, 1e-15);
    }
}

TEST(ModelFitter, PlanarFitOfNoPointsIsTheIdentityWithZeroResidual)
{
    CMatrix3 out;
    double residual = -1.0;
    EXPECT_EQ(CModelFitter::FitPlanar(nullptr, nullptr, 0, out, &residual), 0);
    CMatrix3 identity;
    identity.SetIdentity();
    EXPECT_EQ(maxDiff(out, identity), 0.0);
    EXPECT_EQ(residual, 0.0);

    // The same point twice: no rotation can be told, so no step is solved.
    const CVector3 p(3, 4, 1), q(5, 9, 1);
    const CVector3 a[2] = {p, p}, b[2] = {q, q};
    EXPECT_EQ(CModelFitter::FitPlanar(a, b, 2, out, &residual), 0);
    EXPECT_EQ(maxDiff(out, identity), 0.0);
    EXPECT_EQ(residual, 4.0 + 25.0);
}

// ---------------------------------------------------------------------------
// Fits over a context's grid
// ---------------------------------------------------------------------------

namespace {

// A grid context whose pair transforms and residuals hold sentinels, so
// that pairs the fit leaves alone show.
struct SentinelGridContext : enginetest::GridContext {
    SentinelGridContext(int layout, int cols, int rows, int model, double focal, int width = 1200, int height = 800)
        : GridContext(layout, cols, rows, model, focal, width, height)
    {
        for (int i = 0; i < cols * rows; ++i) {
            CStitchImage &r = ctx.m_grid.m_pRecords[i];
            r.m_right.transform = sentinel();
            r.m_below.transform = sentinel();
            r.m_right.dResidual = -1.0;
            r.m_below.dResidual = -1.0;
        }
    }
    static CMatrix3 sentinel()
    {
        CMatrix3 m;
        for (double &d : m.m) {
            d = 42.0;
        }
        return m;
    }
};

bool isSentinel(const CMatrix3 &m)
{
    return maxDiff(m, SentinelGridContext::sentinel()) == 0.0;
}

// Pairs of a pair seen through a rotation: neighbour points on a lattice,
// their transfers into this photo.
void fillRotationPairs(PairPointSet &set, const CMatrix3 &R, double focal, double cx, double cy, int n)
{
    set.nCount = 0;
    for (int i = 0; i < n; ++i) {
        const POINT b{100 + (i * 389) % 1000, 80 + (i * 157) % 640};
        POINT a;
        ASSERT_TRUE(R.TransferPoint(focal, 0, b, cx, cy, cx, cy, &a));
        set.pairs[set.nCount++] = ControlPointPair{a, b};
    }
}

} // namespace

TEST(ModelFitterGrid, RowPairsGetTheirRotationsAndResiduals)
{
    SentinelGridContext g(0, 3, 1, MODEL_ROTATION, 1500.0);
    const CMatrix3 first = turnYawTowardsPlusX<CMatrix3>(0.25, 0.01, -0.005);
    const CMatrix3 second = turnYawTowardsPlusX<CMatrix3>(0.3, -0.02, 0.01);
    fillRotationPairs(g.at(0, 0).m_right.points, first, 1500.0, 599.5, 399.5, 20);
    fillRotationPairs(g.at(1, 0).m_right.points, second, 1500.0, 599.5, 399.5, 12);
    g.at(1, 0).m_right.bSynthetic = 1;

    EXPECT_EQ(CModelFitter(&g.ctx).Fit(0, g.ctx.m_dFocal), 0);
    EXPECT_LT(maxDiff(g.at(0, 0).m_right.transform, first), 5e-4);
    EXPECT_LT(maxDiff(g.at(1, 0).m_right.transform, second), 5e-4);
    EXPECT_GT(g.at(0, 0).m_right.dResidual, 0.0);
    EXPECT_LT(g.at(0, 0).m_right.dResidual, 1e-6);         // rounding only
    EXPECT_EQ(g.at(1, 0).m_right.dResidual, 10.0);         // synthetic points
    EXPECT_TRUE(isSentinel(g.at(2, 0).m_right.transform)); // the last photo has no right pair
    EXPECT_TRUE(isSentinel(g.at(0, 0).m_below.transform));

    // The same points at level 1 are half the pixels with half the focal.
    SentinelGridContext h(0, 2, 1, MODEL_ROTATION, 1500.0);
    PairPointSet &set = h.at(0, 0).m_right.points;
    fillRotationPairs(set, first, 750.0, 599.5 / 2, 399.5 / 2, 20);
    EXPECT_EQ(CModelFitter(&h.ctx).Fit(1, h.ctx.m_dFocal), 0);
    EXPECT_LT(maxDiff(h.at(0, 0).m_right.transform, first), 1e-3);
}

TEST(ModelFitterGrid, EmptyPairsGetTheIdentityAndAZeroResidual)
{
    SentinelGridContext g(0, 2, 1, MODEL_ROTATION, 1000.0);
    EXPECT_EQ(CModelFitter(&g.ctx).Fit(0, g.ctx.m_dFocal), 0);
    CMatrix3 identity;
    identity.SetIdentity();
    EXPECT_EQ(maxDiff(g.at(0, 0).m_right.transform, identity), 0.0);
    EXPECT_EQ(g.at(0, 0).m_right.dResidual, 0.0);

    SentinelGridContext p(0, 2, 1, MODEL_AFFINE, 1000.0);
    EXPECT_EQ(CModelFitter(&p.ctx).Fit(0, p.ctx.m_dFocal), 0);
    EXPECT_EQ(maxDiff(p.at(0, 0).m_right.transform, identity), 0.0);
    EXPECT_EQ(p.at(0, 0).m_right.dResidual, 0.0);
}

TEST(ModelFitterGrid, ImplausibleRotationsFallBackToTheDefault)
{
    struct Row {
        int width;
        double cosPhi, sinPhi;
    };
    // phi = width / 2 / f: 0.6 is capped at 30 degrees, 0.5 is used as is.
    const Row rows[] = {{1200, 0.8660254037844387, 0.49999999999999994}, {1000, std::cos(0.5), std::sin(0.5)}};
    for (const Row &row : rows) {
        // Points that say the right neighbour lies to the left.
        SentinelGridContext g(0, 2, 1, MODEL_ROTATION, 1000.0, row.width, 800);
        fillRotationPairs(g.at(0, 0).m_right.points, turnYawTowardsPlusX<CMatrix3>(-0.2, 0, 0), 1000.0,
                          (row.width - 1) / 2.0, 399.5, 10);
        EXPECT_EQ(CModelFitter(&g.ctx).Fit(0, g.ctx.m_dFocal), 0);
        const CMatrix3 &R = g.at(0, 0).m_right.transform;
        const double expected[9] = {row.cosPhi, 0, -row.sinPhi, 0, 1, 0, row.sinPhi, 0, row.cosPhi};
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(R.m[i], expected[i]) << row.width << " element " << i;
        }
        // The residual is measured against the stored default.
        EXPECT_GT(g.at(0, 0).m_right.dResidual, 0.01);

        // The vertical default turns about the x axis, from the heights.
        SentinelGridContext v(1, 1, 2, MODEL_ROTATION, 1000.0, 800, row.width);
        fillRotationPairs(v.at(0, 0).m_below.points, turnYawTowardsPlusX<CMatrix3>(0, -0.2, 0), 1000.0, 399.5,
                          (row.width - 1) / 2.0, 10);
        EXPECT_EQ(CModelFitter(&v.ctx).Fit(0, v.ctx.m_dFocal), 0);
        const double expectedBelow[9] = {1, 0, 0, 0, row.cosPhi, -row.sinPhi, 0, row.sinPhi, row.cosPhi};
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(v.at(0, 0).m_below.transform.m[i], expectedBelow[i]) << row.width << " element " << i;
        }
    }
}

// A neighbour that nearly coincides with its photo (a second shot of the
// same view) may lie a little before it: its measured rotation stands, for
// the pair refiner to take the photo out, where the default would place it
// half a photo on. Made-up points, a neighbour further back than a tenth of
// the photo, or one of two photos (no photo is taken out of two) still get
// the default.
TEST(ModelFitterGrid, ANeighbourNearlyCoincidingKeepsItsFit)
{
    struct Row {
        const char *name;
        double yaw; // towards +x; negative: the neighbour lies before the photo
        bool synthetic;
        int photos; // in the row
        bool kept;
    };
    // f = 1000, width 1200: a tenth of the width is 0.12 rad.
    const Row rows[] = {
        {"a pixel back", -0.001, false, 3, true},
        {"just short of a tenth back", -0.11, false, 3, true},
        {"past a tenth back", -0.13, false, 3, false},
        {"a pixel back, made-up points", -0.001, true, 3, false},
        {"a pixel back, two photos", -0.001, false, 2, false},
    };
    for (const Row &row : rows) {
        SentinelGridContext g(0, row.photos, 1, MODEL_ROTATION, 1000.0, 1200, 800);
        const CMatrix3 turn = turnYawTowardsPlusX<CMatrix3>(row.yaw, 0, 0);
        fillRotationPairs(g.at(0, 0).m_right.points, turn, 1000.0, 599.5, 399.5, 12);
        g.at(0, 0).m_right.bSynthetic = row.synthetic ? 1 : 0;
        EXPECT_EQ(CModelFitter(&g.ctx).Fit(0, g.ctx.m_dFocal), 0);
        const CMatrix3 &R = g.at(0, 0).m_right.transform;
        if (row.kept) {
            EXPECT_LT(maxDiff(R, turn), 5e-4) << row.name;
        } else {
            EXPECT_EQ(R.m[0], 0.8660254037844387) << row.name; // half of 1200 px at f = 1000, capped at 30 degrees
            EXPECT_GT(R.m[6], 0.4) << row.name;
        }
    }
}

TEST(ModelFitterGrid, LayoutsVisitTheirPairs)
{
    CMatrix3 identity;
    identity.SetIdentity();
    {
        // The closed row also fits the last photo against the first.
        SentinelGridContext g(2, 3, 1, MODEL_ROTATION, 1500.0);
        EXPECT_EQ(CModelFitter(&g.ctx).Fit(0, g.ctx.m_dFocal), 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(maxDiff(g.at(i, 0).m_right.transform, identity), 0.0) << i;
        }
        // ... but has no planar model.
        SentinelGridContext p(2, 3, 1, MODEL_AFFINE, 1500.0);
        EXPECT_EQ(CModelFitter(&p.ctx).Fit(0, p.ctx.m_dFocal), 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(isSentinel(p.at(i, 0).m_right.transform)) << i;
        }
    }
    for (int model : {MODEL_ROTATION, MODEL_AFFINE}) {
        SentinelGridContext g(1, 1, 3, model, 1500.0);
        EXPECT_EQ(CModelFitter(&g.ctx).Fit(0, g.ctx.m_dFocal), 0);
        EXPECT_EQ(maxDiff(g.at(0, 0).m_below.transform, identity), 0.0);
        EXPECT_EQ(maxDiff(g.at(0, 1).m_below.transform, identity), 0.0);
        EXPECT_TRUE(isSentinel(g.at(0, 2).m_below.transform));
        EXPECT_TRUE(isSentinel(g.at(0, 0).m_right.transform));
    }
    {
        // The grid under the rotation model skips pairs without points;
        // under the affine model it fits them (to the identity).
        SentinelGridContext r(3, 2, 2, MODEL_ROTATION, 1500.0);
        SentinelGridContext a(3, 2, 2, MODEL_AFFINE, 1500.0);
        for (SentinelGridContext *g : {&r, &a}) {
            fillRotationPairs(g->at(0, 1).m_right.points, turnYawTowardsPlusX<CMatrix3>(0.2, 0, 0), 1500.0, 599.5,
                              399.5, 8);
            fillRotationPairs(g->at(1, 0).m_below.points, turnYawTowardsPlusX<CMatrix3>(0, 0.15, 0), 1500.0, 599.5,
                              399.5, 8);
            EXPECT_EQ(CModelFitter(&g->ctx).Fit(0, g->ctx.m_dFocal), 0);
            EXPECT_FALSE(isSentinel(g->at(0, 1).m_right.transform));
            EXPECT_FALSE(isSentinel(g->at(1, 0).m_below.transform));
        }
        EXPECT_TRUE(isSentinel(r.at(0, 0).m_right.transform));
        EXPECT_TRUE(isSentinel(r.at(0, 0).m_below.transform));
        EXPECT_EQ(maxDiff(a.at(0, 0).m_right.transform, identity), 0.0);
        EXPECT_EQ(maxDiff(a.at(0, 0).m_below.transform, identity), 0.0);
        EXPECT_TRUE(isSentinel(a.at(1, 1).m_right.transform));
        EXPECT_TRUE(isSentinel(a.at(1, 1).m_below.transform));
    }
    {
        // A cell not in use ends no pair fit and is skipped in the grid.
        SentinelGridContext g(3, 2, 2, MODEL_AFFINE, 1500.0);
        g.ctx.m_grid.m_pRecords[3].m_bInUse = 0;
        EXPECT_EQ(CModelFitter(&g.ctx).Fit(0, g.ctx.m_dFocal), 0);
        EXPECT_TRUE(isSentinel(g.at(0, 1).m_right.transform));
        EXPECT_TRUE(isSentinel(g.at(1, 0).m_below.transform));
        EXPECT_FALSE(isSentinel(g.at(0, 0).m_right.transform));
    }
    {
        SentinelGridContext g(7, 2, 1, MODEL_ROTATION, 1500.0);
        EXPECT_EQ(CModelFitter(&g.ctx).Fit(0, g.ctx.m_dFocal), 0);
        EXPECT_TRUE(isSentinel(g.at(0, 0).m_right.transform));
    }
}

TEST(ModelFitterGrid, PlanarPairsUnderTheAffineModel)
{
    SentinelGridContext g(0, 2, 1, MODEL_AFFINE, 1500.0);
    const double theta = 0.1, tx = 5.0, ty = -3.0;
    PairPointSet &set = g.at(0, 0).m_right.points;
    set.nCount = 0;
    for (int i = 0; i < 15; ++i) {
        const POINT b{30 + (i * 389) % 1000, 20 + (i * 157) % 640};
        const double x = b.x * std::cos(theta) - b.y * std::sin(theta) + tx;
        const double y = b.x * std::sin(theta) + b.y * std::cos(theta) + ty;
        set.pairs[set.nCount++] = ControlPointPair{POINT{int32_t(std::lround(x)), int32_t(std::lround(y))}, b};
    }
    EXPECT_EQ(CModelFitter(&g.ctx).Fit(3, g.ctx.m_dFocal), 0); // the level plays no part
    const CMatrix3 &m = g.at(0, 0).m_right.transform;
    EXPECT_NEAR(std::atan2(m.m[3], m.m[0]), theta, 1e-3);
    EXPECT_NEAR(m.m[2], tx, 0.5);
    EXPECT_NEAR(m.m[5], ty, 0.5);
    // Rounding to whole pixels leaves a mean squared residual of about 1/6.
    EXPECT_GT(g.at(0, 0).m_right.dResidual, 0.0);
    EXPECT_LT(g.at(0, 0).m_right.dResidual, 0.5);

    g.at(0, 0).m_right.bSynthetic = 1;
    EXPECT_EQ(CModelFitter(&g.ctx).Fit(0, g.ctx.m_dFocal), 0);
    EXPECT_EQ(g.at(0, 0).m_right.dResidual, 10.0);
}

TEST(ModelFitterGrid, CollinearControlPointsNeverMirrorThePhoto)
{
    // Three user control points along a line: their rays span a plane only.
    struct Row {
        POINT b0, step;
    };
    const Row rows[] = {
        {{200, 400}, {300, 0}},
        {{300, 100}, {200, 250}},
        {{700, 50}, {0, 300}},
        {{150, 700}, {350, -290}},
    };
    const CMatrix3 truth = turnYawTowardsPlusX<CMatrix3>(0.2, 0.01, -0.01);
    for (const Row &row : rows) {
        SentinelGridContext g(0, 2, 1, MODEL_ROTATION, 1500.0);
        PairPointSet &set = g.at(0, 0).m_right.points;
        set.nCount = 3;
        for (int i = 0; i < 3; ++i) {
            const POINT b{row.b0.x + i * row.step.x, row.b0.y + i * row.step.y};
            POINT a;
            ASSERT_TRUE(truth.TransferPoint(1500.0, 0, b, 599.5, 399.5, 599.5, 399.5, &a));
            set.pairs[i] = ControlPointPair{a, b};
        }
        EXPECT_EQ(CModelFitter(&g.ctx).Fit(0, g.ctx.m_dFocal), 0);
        EXPECT_NEAR(det(g.at(0, 0).m_right.transform), 1.0, 1e-12) << row.b0.x << "," << row.b0.y;
        EXPECT_LT(maxDiff(g.at(0, 0).m_right.transform, truth), 0.05);
    }
}
