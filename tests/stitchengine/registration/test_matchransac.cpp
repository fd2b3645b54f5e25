/*
 * Tests CMatchRansac under both motion models: exact and truncated residuals, transfers out of
 * range scored as infinity, refusal to fit collinear or too few points, and recovery of a known
 * rotation or planar motion with exactly the planted outliers flagged. AffineFlag switches the
 * global g_bAffineModel for one scope, and every CMatchRansac built inside that scope is used
 * under that model. runOn reseeds the engine's generator with 2003 right before each Run, so the
 * same pairs always give the same draws, flags and model.
 */
#include "base/Platform.h"
#include "image/EngineGlobals.h"
#include "registration/MatchRansac.h"
#include "registration/ModelFitter.h"
#include "support_rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using fixtures::turnYawTowardsPlusX;

// Sets the engine's model flag for one test and restores it.
class AffineFlag {
public:
    // Saves the current flag before overwriting it, and the destructor writes it back when the
    // enclosing block or loop iteration ends, so no test leaks its model choice into the next.
    explicit AffineFlag(bool value) : m_saved(g_bAffineModel) { g_bAffineModel = value; }
    ~AffineFlag() { g_bAffineModel = m_saved; }

private:
    bool m_saved;
};

// The neighbour's points spread over a 1200 x 800 photo.
std::vector<POINT> neighbourPoints(int n)
{
    std::vector<POINT> pts;
    for (int i = 0; i < n; ++i) {
        // The strides wrap modulo 1080 and 700, so x stays in 60..1139 and y in 50..749; for
        // example i = 0 gives (60, 50), i = 1 gives (457, 261) and i = 3 gives (171, 683).
        pts.push_back(POINT{60 + (i * 397) % 1080, 50 + (i * 211) % 700});
    }
    return pts;
}

struct Outcome {
    std::vector<uint8_t> flags;
    CMatrix3 model;
    bool ok = false;
};

// The pairs are taken by value and the vector is never resized afterwards, so the pointers
// collected in samples stay valid for the whole Run.
Outcome runOn(std::vector<ControlPointPair> pairs, double cAX, double cAY, double cBX, double cBY, double focal)
{
    std::vector<ControlPointPair *> samples;
    for (ControlPointPair &p : pairs) {
        samples.push_back(&p);
    }
    CMatchRansac ransac(cAX, cAY, cBX, cBY, focal);
    // Reseeding here makes the random draws depend only on the data, which the bit-for-bit repeat
    // check and the no-draw check rely on.
    StitchSeedRandom(2003);
    Outcome run;
    // 16.0 is the squared-error threshold the residual tests compare against.
    run.ok = ransac.Run(static_cast<int>(samples.size()), samples.data(), 16.0, 0.99, 500);
    for (int i = 0; i < static_cast<int>(samples.size()); ++i) {
        run.flags.push_back(ransac.IsInlier(i) ? 1 : 0);
    }
    run.model = ransac.m_model;
    return run;
}

using fixtures::maxDiff;

} // namespace

TEST(MatchRansac, ResidualsOfKnownModels)
{
    ControlPointPair same{{10, 20}, {10, 20}};
    for (bool affine : {false, true}) {
        AffineFlag flag(affine);
        // The rotation model gets a real focal and the affine model 1.0; under either, an identity
        // model must score an unmoved pair as exactly zero.
        CMatchRansac r(300.0, 200.0, 300.0, 200.0, affine ? 1.0 : 900.0);
        r.m_model.SetIdentity();
        EXPECT_EQ(r.Residual(&same), 0.0) << affine;
    }

    // The planar transfer truncates: 5.9 -> 5 and 4.1 -> 4.
    {
        AffineFlag flag(true);
        CMatchRansac r(0, 0, 0, 0, 1.0);
        r.m_model.SetIdentity();
        // x stays at 5 while y moves to 4.1 and truncates to 4, so the squared error is 0 + 1.
        r.m_model.m[2] = 0.9;
        r.m_model.m[5] = -0.9;
        ControlPointPair p{{5, 5}, {5, 5}};
        EXPECT_EQ(r.Residual(&p), 1.0);
    }

    // The rotation model's error is the worse of both directions: forward
    // 202 against 203 (1 pixel), backward trunc(205.03 + 0.5) against 200
    // (5 pixels), so 25 and an outlier at the threshold 16.
    {
        AffineFlag flag(false);
        CMatchRansac r(0, 0, 0, 0, 1000.0);
        r.m_model.SetIdentity();
        r.m_model.m[0] = 1.01;
        r.m_model.m[4] = 1.01;
        ControlPointPair p{{203, 0}, {200, 0}};
        EXPECT_EQ(r.Residual(&p), 25.0);
    }
}

TEST(MatchRansac, TransfersOutOfRangeAreOutliers)
{
    const double inf = std::numeric_limits<double>::infinity();
    ControlPointPair p{{100, 100}, {100, 100}};
    {
        // A quarter turn sends the neighbour's centre ray into the image plane.
        AffineFlag flag(false);
        CMatchRansac r(100.0, 100.0, 100.0, 100.0, 1500.0);
        r.m_model = turnYawTowardsPlusX<CMatrix3>(M_PI / 2, 0, 0);
        EXPECT_EQ(r.Residual(&p), inf);
        // Just short of a quarter turn, the projection is finite but far beyond the 32-bit range,
        // and is still scored as infinity.
        r.m_model = turnYawTowardsPlusX<CMatrix3>(M_PI / 2 - 1e-13, 0, 0);
        EXPECT_EQ(r.Residual(&p), inf);
        // Far but in range: a large finite squared error, never a wrapped int.
        r.m_model = turnYawTowardsPlusX<CMatrix3>(1.5, 0, 0);
        const double d = r.Residual(&p);
        EXPECT_TRUE(std::isfinite(d));
        EXPECT_GT(d, 1e8);
    }
    {
        AffineFlag flag(true);
        CMatchRansac r(0, 0, 0, 0, 1.0);
        r.m_model.SetIdentity();
        // A shift of 1e12 pixels cannot be held in a POINT, and a NaN shift cannot be placed at
        // all, so both are scored as infinity.
        r.m_model.m[2] = 1e12;
        EXPECT_EQ(r.Residual(&p), inf);
        r.m_model.m[2] = std::nan("");
        EXPECT_EQ(r.Residual(&p), inf);
        // 100000 pixels off: 1e10, beyond a 32-bit square.
        r.m_model.m[2] = 100000.0;
        EXPECT_EQ(r.Residual(&p), 1e10);
    }
}

TEST(MatchRansac, CollinearPointsCannotBeFitted)
{
    struct Row {
        POINT third;
        bool collinear;
    };
    // The two shorter sides must exceed the longest by a pixel: (20, 6)
    // leaves 0.78, (20, 7) leaves 1.02.
    const Row rows[] = {{{20, 0}, true}, {{20, 6}, true}, {{20, 7}, false}, {{20, -7}, false}, {{0, 0}, true}};
    for (const Row &row : rows) {
        const POINT pts[3] = {{0, 0}, {10, 0}, row.third};
        EXPECT_EQ(ArePointsCollinear(3, pts), row.collinear) << row.third.x << "," << row.third.y;
        EXPECT_EQ(IsDegeneratePointSet(3, pts), row.collinear);

        // Fit refuses collinear A points and collinear B points alike.
        AffineFlag flag(true);
        CMatchRansac r(0, 0, 0, 0, 1.0);
        ControlPointPair pairs[3];
        ControlPointPair *samples[3];
        for (int i = 0; i < 3; ++i) {
            // Each B point is its A point moved by (3, -2), so the B set is collinear exactly when
            // the A set is.
            pairs[i] = ControlPointPair{pts[i], POINT{pts[i].x + 3, pts[i].y - 2}};
            samples[i] = &pairs[i];
        }
        EXPECT_EQ(r.Fit(3, samples), !row.collinear);
        for (int i = 0; i < 3; ++i) {
            // Swapping moves the collinear set to the other side, and samples still points at the
            // same pairs, so the second Fit checks the B side.
            std::swap(pairs[i].ptImage, pairs[i].ptNeighbour);
        }
        EXPECT_EQ(r.Fit(3, samples), !row.collinear);
    }
    const POINT two[2] = {{0, 0}, {5, 9}};
    EXPECT_TRUE(ArePointsCollinear(2, two));
    EXPECT_TRUE(IsDegeneratePointSet(2, two));
    // An empty point set also counts as degenerate.
    EXPECT_TRUE(IsDegeneratePointSet(0, nullptr));

    // Two pairs are never enough.
    AffineFlag flag(false);
    CMatchRansac r(0, 0, 0, 0, 1000.0);
    ControlPointPair pairs[2] = {{{0, 0}, {1, 1}}, {{50, 9}, {51, 10}}};
    ControlPointPair *samples[2] = {&pairs[0], &pairs[1]};
    EXPECT_FALSE(r.Fit(2, samples));
}

TEST(MatchRansac, RecoversARotationAndFlagsExactlyTheOutliers)
{
    AffineFlag flag(false);
    const double focal = 1500.0;
    const double cx = 599.5, cy = 399.5;
    const CMatrix3 truth = turnYawTowardsPlusX<CMatrix3>(0.06, -0.02, 0.015);
    const std::vector<POINT> b = neighbourPoints(40);
    std::vector<ControlPointPair> pairs;
    std::vector<uint8_t> expected;
    for (int i = 0; i < 40; ++i) {
        POINT a;
        ASSERT_TRUE(truth.TransferPoint(focal, 0, b[i], cx, cy, cx, cy, &a));
        // i % 4 == 1 picks i = 1, 5, ..., 37; the first of these moves by (+43, -26), far beyond
        // the threshold.
        const bool outlier = i % 4 == 1; // 10 gross outliers among 30 exact pairs
        if (outlier) {
            a.x += 40 + 3 * i;
            a.y -= 25 + i;
        }
        pairs.push_back(ControlPointPair{a, b[i]});
        expected.push_back(outlier ? 0 : 1);
    }
    const Outcome run = runOn(pairs, cx, cy, cx, cy, focal);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.flags, expected);
    // Rounded pixel positions at focal 1500 leave well under a milliradian.
    EXPECT_LT(maxDiff(run.model, truth), 5e-4);

    // The same data give the same draws, flags and model to the last bit.
    const Outcome again = runOn(pairs, cx, cy, cx, cy, focal);
    EXPECT_EQ(again.flags, run.flags);
    // memcmp compares the raw doubles, so even a last-bit difference between the two runs fails.
    EXPECT_EQ(std::memcmp(again.model.m, run.model.m, sizeof run.model.m), 0);
}

TEST(MatchRansac, RecoversAPlanarMotionUnderTheAffineModel)
{
    AffineFlag flag(true);
    const double theta = 0.1, tx = 5.0, ty = -3.0;
    const std::vector<POINT> b = neighbourPoints(24);
    std::vector<ControlPointPair> pairs;
    std::vector<uint8_t> expected;
    for (int i = 0; i < 24; ++i) {
        const double x = b[i].x * std::cos(theta) - b[i].y * std::sin(theta) + tx;
        const double y = b[i].x * std::sin(theta) + b[i].y * std::cos(theta) + ty;
        POINT a{static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
        // This picks i = 3, 8, 13, 18 and 23: five outliers among 24 pairs, each moved 33 or more
        // pixels left.
        const bool outlier = i % 5 == 3;
        if (outlier) {
            a.x -= 30 + i;
        }
        pairs.push_back(ControlPointPair{a, b[i]});
        expected.push_back(outlier ? 0 : 1);
    }
    const Outcome run = runOn(pairs, 0, 0, 0, 0, 1.0);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.flags, expected);
    // For a rotation-plus-shift model, m[0] is cos and m[3] is sin, so atan2 recovers the angle.
    EXPECT_NEAR(std::atan2(run.model.m[3], run.model.m[0]), theta, 1e-3);
    EXPECT_NEAR(run.model.m[2], tx, 0.5);
    EXPECT_NEAR(run.model.m[5], ty, 0.5);
}

TEST(MatchRansac, TooFewPairsAreRefusedWithoutDrawing)
{
    AffineFlag flag(false);
    // Two pairs are fewer than the three a fit needs.
    std::vector<ControlPointPair> pairs = {{{10, 10}, {5, 5}}, {{80, 20}, {75, 15}}};
    const Outcome run = runOn(pairs, 0, 0, 0, 0, 1000.0);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.flags, (std::vector<uint8_t>{0, 0}));
    // This reseeds with the same 2003 that runOn uses and takes the first draw. If the empty run
    // drew nothing after its own reseed, the next draw repeats that first value.
    StitchSeedRandom(2003);
    const int first = StitchRandom();
    const Outcome none = runOn({}, 0, 0, 0, 0, 1000.0);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(StitchRandom(), first) << "the refused run drew no number";
}
