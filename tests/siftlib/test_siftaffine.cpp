/*
 * Tests the affine matching of SIFT keypoints: RansacAffine's fit, residual and run, the Hough
 * vote's bin split, the plausibility test for affine models, and SIFT_Match. Most SIFT_Match tests
 * use hand-made keypoints whose descriptors encode a pair id, so each test controls which pairs
 * are candidates and varies only positions, orientations, scales and borders. PairSet builds both
 * objects pair by pair, and expectPair compares the results against rounded input points. The last
 * tests render views of a generated scene, compute real features with SIFT_Create and
 * SIFT_Compute, and check the recovered pairs against the known view change.
 */
#include "SIFTAffine.h"

#include "base/Platform.h"

#include "support_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// SIFT_Destroy takes a pointer to a pointer; the deleter passes the address of its own copy, so
// nothing it writes there reaches the unique_ptr.
struct ObjectDeleter {
    void operator()(SIFTObject *p) const { SIFT_Destroy(&p); }
};
using ObjectPtr = std::unique_ptr<SIFTObject, ObjectDeleter>;

// ---------------------------------------------------------------------------
// Hand-made keypoints: every descriptor has one byte of 200 at its own
// index, so a pair of equal ids has distance 0 and any other pair 80000.
// ---------------------------------------------------------------------------

struct Pt {
    float x, y;
};

// Ids are taken modulo 128, so ids 128 apart get the same descriptor; the defaults give every
// keypoint orientation 1.0 and scale 2.0.
Keypoint *makeKeypoint(Pt p, int id, float theta = 1.0f, float sigma = 2.0f)
{
    Keypoint *k = new Keypoint();
    k->x = p.x;
    k->y = p.y;
    k->theta = theta;
    k->sigma = sigma;
    k->itsOriFV.assign(128, 0);
    k->itsOriFV[id % 128] = 200;
    return k;
}

ObjectPtr emptyObject(int w, int h)
{
    // No keypoints; tests push them in. The size matters because the border rows below depend on
    // it.
    ObjectPtr o(new SIFTObject());
    o->width = w;
    o->height = h;
    return o;
}

// Two hand-made objects, filled pair by pair.
struct PairSet {
    ObjectPtr a = emptyObject(200, 200);
    ObjectPtr b = emptyObject(200, 200);
    int nextId = 0;

    // Both sides get the same id, so this pair's two descriptors match each other and no other
    // pair's.
    void add(Pt pa, Pt pb, float thetaA = 1.0f, float thetaB = 1.0f, float sigmaA = 2.0f, float sigmaB = 2.0f)
    {
        a->keypoints.push_back(makeKeypoint(pa, nextId, thetaA, sigmaA));
        b->keypoints.push_back(makeKeypoint(pb, nextId, thetaB, sigmaB));
        ++nextId;
    }
    // Returns SIFT_Match's count and fills out with the pairs that survive.
    int match(std::vector<ControlPointPair> &out) { return SIFT_Match(a.get(), b.get(), &out); }
};

// Well-separated points inside a 200 x 200 image.
Pt gridPoint(int i)
{
    // A 7-column grid 25 pixels apart, for example i = 8 gives (45.3, 45.6); the fractions test
    // rounding, and i up to 48 stays below (170.3, 170.6).
    return Pt{20.3f + 25.0f * (i % 7), 20.6f + 25.0f * (i / 7)};
}

// Grid points of which no three are on a line (for i < 6).
Pt spreadPoint(int i)
{
    // For i = 0 to 5, (i × 17) mod 49 gives 0, 17, 34, 2, 19, 36.
    return gridPoint((i * 17) % 49);
}

POINT rounded(Pt p)
{
    // Adding 0.5 before truncation rounds the non-negative coordinates used here to nearest: 20.3
    // becomes 20 and 20.6 becomes 21.
    return POINT{static_cast<int32_t>(p.x + 0.5f), static_cast<int32_t>(p.y + 0.5f)};
}

void expectPair(const ControlPointPair &pair, Pt a, Pt b, const std::string &what)
{
    EXPECT_EQ(pair.ptImage.x, rounded(a).x) << what;
    EXPECT_EQ(pair.ptImage.y, rounded(a).y) << what;
    EXPECT_EQ(pair.ptNeighbour.x, rounded(b).x) << what;
    EXPECT_EQ(pair.ptNeighbour.y, rounded(b).y) << what;
}

// ---------------------------------------------------------------------------
// RansacAffine
// ---------------------------------------------------------------------------

std::vector<KeypointMatch> matchesOf(const std::vector<std::unique_ptr<Keypoint>> &a,
                                     const std::vector<std::unique_ptr<Keypoint>> &b)
{
    // Pairs a[i] with b[i]; both lists must be the same length.
    std::vector<KeypointMatch> m(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        m[i].first = a[i].get();
        m[i].second = b[i].get();
    }
    return m;
}

TEST(RansacAffine, SeedsTheGeneratorAndStartsFromTheIdentity)
{
    // The first draw after seeding 2008 is recorded, then a different seed disturbs the generator;
    // constructing RansacAffine must reseed with 2008 for the next draw to match.
    StitchSeedRandom(2008);
    const int expected = StitchRandom();
    StitchSeedRandom(99);
    StitchRandom();
    RansacAffine ransac;
    EXPECT_EQ(StitchRandom(), expected);
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    // The model's order is the linear part row by row, then the translation: x' = m0 x + m1 y +
    // m4, y' = m2 x + m3 y + m5.
    EXPECT_TRUE(std::equal(identity, identity + 6, ransac.m_fModel));
    EXPECT_EQ(ransac.m_pData, nullptr);
    EXPECT_EQ(ransac.m_pInlierFlags, nullptr);
}

TEST(RansacAffine, FitsResidualsAndRefusesSingularSets)
{
    // x' = 2x - y + 3, y' = 0.5x + y - 4 on three points.
    std::vector<std::unique_ptr<Keypoint>> a, b;
    // Three points are fitted; the fourth checks the residual away from the fit.
    const Pt pts[] = {{10, 20}, {50, 25}, {30, 80}, {70, 70}};
    for (const Pt &p : pts) {
        a.emplace_back(makeKeypoint(p, 0));
        // For example, (10, 20) maps to (2·10 − 20 + 3, 0.5·10 + 20 − 4) = (3, 21).
        b.emplace_back(makeKeypoint(Pt{2 * p.x - p.y + 3, 0.5f * p.x + p.y - 4}, 0));
    }
    std::vector<KeypointMatch> m = matchesOf(a, b);
    RansacAffine ransac;
    ASSERT_TRUE(ransac.Fit(3, m.data()));
    const float expected[6] = {2, -1, 0.5f, 1, 3, -4};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(ransac.m_fModel[i], expected[i], 1e-3) << i;
    }
    EXPECT_LT(ransac.Residual(m[3]), 1e-3);
    KeypointMatch off = m[3];
    Keypoint moved(*b[3]);
    moved.x += 3;
    moved.y -= 4;
    off.second = &moved;
    // Moving the B point by (3, −4) puts it 5 pixels off the model, and the residual is 25, the
    // squared distance.
    EXPECT_NEAR(ransac.Residual(off), 25.0, 1e-2);

    // Two or fewer matches: the identity, and success.
    ASSERT_TRUE(ransac.Fit(2, m.data()));
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    EXPECT_TRUE(std::equal(identity, identity + 6, ransac.m_fModel));

    // Three collinear points leave the linear part singular.
    std::vector<std::unique_ptr<Keypoint>> ca, cb;
    for (int i = 0; i < 3; ++i) {
        ca.emplace_back(makeKeypoint(Pt{10.0f * i, 10.0f * i}, 0));
        cb.emplace_back(makeKeypoint(Pt{10.0f * i + 1, 10.0f * i}, 0));
    }
    std::vector<KeypointMatch> cm = matchesOf(ca, cb);
    // Points on the line y = x give a singular system, so Fit reports failure.
    EXPECT_FALSE(ransac.Fit(3, cm.data()));
}

TEST(RansacAffine, FlagsTheOutliersOfAnAffineSet)
{
    // 30 points under a rotation with scale and shift, 8 of them moved far.
    const double angle = 0.3;
    const double scale = 1.2;
    std::vector<std::unique_ptr<Keypoint>> a, b;
    std::vector<uint8_t> expectedFlags;
    fixtures::Rng rng(7);
    for (int i = 0; i < 38; ++i) {
        const Pt p{static_cast<float>(rng.uniform(0, 400)), static_cast<float>(rng.uniform(0, 300))};
        Pt q{static_cast<float>(scale * (std::cos(angle) * p.x - std::sin(angle) * p.y) + 40),
             static_cast<float>(scale * (std::sin(angle) * p.x + std::cos(angle) * p.y) - 25)};
        // i % 5 == 2 over 0 to 37 picks 2, 7, …, 37, so 8 outliers and 30 inliers; i < 40 holds
        // for every i here.
        const bool outlier = i % 5 == 2 && i < 40;
        if (outlier) {
            // Each outlier moves at least 30 pixels on both axes, so at least 42 pixels, far
            // beyond the 10-pixel threshold.
            q.x += static_cast<float>(rng.uniform(30, 90));
            q.y -= static_cast<float>(rng.uniform(30, 90));
        }
        expectedFlags.push_back(outlier ? 0 : 1);
        a.emplace_back(makeKeypoint(p, 0));
        b.emplace_back(makeKeypoint(q, 0));
    }
    std::vector<KeypointMatch> m = matchesOf(a, b);
    RansacAffine ransac;
    // Run works on the data set through these members, so they are filled by hand; the trailing ()
    // zeroes the flag buffer.
    ransac.m_nData = static_cast<int32_t>(m.size());
    ransac.m_nSampleSize = 3;
    ransac.m_pData = m.data();
    ransac.m_pInlierFlags = new uint8_t[m.size()]();
    // The first argument is a squared residual: 100 means 10 pixels, matching Residual's squared
    // distance.
    ASSERT_TRUE(ransac.Run(100.0, 0.95, 500));
    EXPECT_EQ(std::vector<uint8_t>(ransac.m_pInlierFlags, ransac.m_pInlierFlags + m.size()), expectedFlags);
    const double expected[6] = {
        scale * std::cos(angle), -scale * std::sin(angle), scale * std::sin(angle), scale * std::cos(angle), 40, -25};
    for (int i = 0; i < 6; ++i) {
        // The linear part is held to 1e-3; the translation only to 0.2, since coordinates of a few
        // hundred pixels are floats.
        EXPECT_NEAR(ransac.m_fModel[i], expected[i], i < 4 ? 1e-3 : 0.2) << i;
    }
}

// ---------------------------------------------------------------------------
// The Hough vote's bins
// ---------------------------------------------------------------------------

TEST(HistogramBinPair, SplitsBetweenNeighbouringCentres)
{
    // c is in bin units, with bin i centred at i + 0.5 over 8 bins. For 3.75, the centres 3.5 and
    // 4.5 give weight 0.75 to bin 3 and 0.25 to bin 4. On the linear axis, values below 0.5 or
    // above 7.5 split evenly into the end bin. On the cyclic axis, 0.2 lies between bin 7's centre
    // at −0.5 and bin 0's at 0.5, so bin 0 gets 0.7.
    struct Row {
        float c;
        bool cyclic;
        HistogramBins expected;
    };
    const Row rows[] = {
        {3.75f, false, {3, 0.75f, 4, 0.25f}},
        {3.75f, true, {3, 0.75f, 4, 0.25f}},
        {4.0f, true, {3, 0.5f, 4, 0.5f}},
        {0.2f, false, {0, 0.5f, 0, 0.5f}},
        {0.5f, false, {0, 0.5f, 0, 0.5f}},
        {7.5f, false, {7, 0.5f, 7, 0.5f}},
        {8.0f, false, {7, 0.5f, 7, 0.5f}},
        // The orientation axis wraps between the last and the first bin.
        {0.2f, true, {0, 0.7f, 7, 0.3f}},
        {0.0f, true, {0, 0.5f, 7, 0.5f}},
        {7.8f, true, {7, 0.7f, 0, 0.3f}},
        {8.0f, true, {7, 0.5f, 0, 0.5f}},
    };
    for (const Row &r : rows) {
        const HistogramBins got = HistogramBinPair(r.c, r.cyclic);
        const std::string what = std::to_string(r.c) + (r.cyclic ? " cyclic" : " linear");
        EXPECT_EQ(got.lower, r.expected.lower) << what;
        EXPECT_EQ(got.upper, r.expected.upper) << what;
        EXPECT_NEAR(got.lowerWeight, r.expected.lowerWeight, 1e-6) << what;
        EXPECT_NEAR(got.upperWeight, r.expected.upperWeight, 1e-6) << what;
    }
}

// ---------------------------------------------------------------------------
// SIFT_Match on hand-made keypoints
// ---------------------------------------------------------------------------

TEST(SIFTMatch, TranslatedPointsComeBackRoundedInOrder)
{
    // Five pairs shifted by (12.4, −7.2), which rounding turns into shifts of 12 or 13 and −7 or
    // −8.
    PairSet set;
    std::vector<Pt> a, b;
    for (int i = 0; i < 5; ++i) {
        a.push_back(spreadPoint(i));
        b.push_back(Pt{a.back().x + 12.4f, a.back().y - 7.2f});
        set.add(a.back(), b.back());
    }
    // A stale entry shows that SIFT_Match replaces the list rather than appending to it.
    std::vector<ControlPointPair> out = {ControlPointPair{{1, 2}, {3, 4}}};
    ASSERT_EQ(set.match(out), 5);
    ASSERT_EQ(out.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        expectPair(out[i], a[i], b[i], "pair " + std::to_string(i));
    }
}

TEST(SIFTMatch, FourOrFewerPairsAreNoMatch)
{
    PairSet set;
    for (int i = 0; i < 4; ++i) {
        // Four consistent pairs are too few, and the stale entry must still be cleared.
        set.add(spreadPoint(i), Pt{spreadPoint(i).x + 3, spreadPoint(i).y + 1});
    }
    std::vector<ControlPointPair> out = {ControlPointPair{{1, 2}, {3, 4}}};
    EXPECT_EQ(set.match(out), 0);
    EXPECT_TRUE(out.empty());
}

// Four good pairs and one extra; the extra decides whether five come back.
TEST(SIFTMatch, CandidateRulesDecideTheFifthPair)
{
    // Each row starts from the same four good pairs; 5 means the fifth pair survived, 0 means the
    // rules left too few for a match. The orientation rows show that 0.15 passes and 0.3 does not,
    // and that 0.05 against 2π − 0.05 is taken as far apart, not 0.1. In the border rows, 0.2,
    // 0.4, 199.2 and 199.4 are rejected in a 200-pixel object, while 1.4 and 198.4 are kept.
    struct Row {
        const char *name;
        int expected;
        void (*addFifth)(PairSet &set, Pt a, Pt b);
    };
    const Row rows[] = {
        {"plain fifth pair", 5, [](PairSet &s, Pt a, Pt b) { s.add(a, b); }},
        {"orientations 0.15 apart are compared", 5, [](PairSet &s, Pt a, Pt b) { s.add(a, b, 1.0f, 1.15f); }},
        {"orientations 0.3 apart are not", 0, [](PairSet &s, Pt a, Pt b) { s.add(a, b, 1.0f, 1.3f); }},
        {"no wrap-around at two pi", 0,
         [](PairSet &s, Pt a, Pt b) { s.add(a, b, 0.05f, static_cast<float>(2 * kPi) - 0.05f); }},
        {"equal best and second best", 0,
         [](PairSet &s, Pt a, Pt b) {
             s.add(a, b);
             // A second keypoint of A with the same descriptor, elsewhere.
             s.a->keypoints.push_back(makeKeypoint(Pt{a.x + 40, a.y + 3}, s.nextId - 1));
         }},
        {"A point on the left border", 0,
         [](PairSet &s, Pt, Pt) {
             s.add(Pt{0.2f, 100}, Pt{3.2f, 101});
         }},
        {"A point on the top border", 0,
         [](PairSet &s, Pt, Pt) {
             s.add(Pt{100, 0.4f}, Pt{103, 1.4f});
         }},
        {"B point on the right border", 0,
         [](PairSet &s, Pt, Pt) {
             s.add(Pt{196.2f, 100}, Pt{199.2f, 101});
         }},
        {"B point on the bottom border", 0,
         [](PairSet &s, Pt, Pt) {
             s.add(Pt{150, 196.1f}, Pt{153, 199.4f});
         }},
        {"one pixel inside every border", 5,
         [](PairSet &s, Pt, Pt) {
             s.add(Pt{1.4f, 197.6f}, Pt{4.4f, 198.4f});
         }},
        // Near an earlier pair's A point (B point 3 pixels away) or its B
        // point (A point 2 pixels away); both still fit the translation.
        {"A point one pixel from an earlier one", 0,
         [](PairSet &s, Pt, Pt) {
             s.add(Pt{21.3f, 19.6f}, Pt{26.3f, 20.6f});
         }},
        {"B point one pixel from an earlier one", 0,
         [](PairSet &s, Pt, Pt) {
             s.add(Pt{22.3f, 20.6f}, Pt{24.3f, 21.6f});
         }},
        {"two pixels from an earlier one", 5,
         [](PairSet &s, Pt, Pt) {
             s.add(Pt{22.3f, 20.6f}, Pt{25.3f, 21.6f});
         }},
    };
    for (const Row &r : rows) {
        PairSet set;
        for (int i = 0; i < 4; ++i) {
            // The indices 0, 11, 21 and 31 give A points (20.3, 20.6), (120.3, 45.6), (20.3, 95.6)
            // and (95.3, 120.6); gridPoint(45) is (95.3, 170.6).
            const Pt p = gridPoint(i * 10 + 1 - (i == 0));
            set.add(p, Pt{p.x + 3, p.y + 1});
        }
        const Pt fifth = gridPoint(45);
        r.addFifth(set, fifth, Pt{fifth.x + 3, fifth.y + 1});
        std::vector<ControlPointPair> out;
        // Each row builds a fresh PairSet, so rows cannot affect one another.
        EXPECT_EQ(set.match(out), r.expected) << r.name;
        EXPECT_EQ(out.size(), static_cast<size_t>(r.expected)) << r.name;
    }
}

TEST(SIFTMatch, ImplausibleModelsAreNoMatch)
{
    struct Row {
        const char *name;
        double m[6];
        bool accepted;
    };
    const double c = std::cos(0.5), s = std::sin(0.5);
    const Row rows[] = {
        {"rotation with scale 1.5", {1.5 * c, -1.5 * s, 1.5 * s, 1.5 * c, 1500, 100}, true},
        {"scale 9", {9, 0, 0, 9, 10, 10}, true},
        {"scale 12", {12, 0, 0, 12, 10, 10}, false},
        {"scale 0.08", {0.08, 0, 0, 0.08, 10, 10}, false},
        {"stretched in x only", {11, 0, 0, 1, 10, 10}, false},
        {"moderate shear", {1, 0.5, 0, 1, 10, 10}, true},
        {"shear 3", {1, 3, 0, 1, 10, 10}, true},
        {"mirror with a skew", {2.0, 0.3, 0.9, -1.9, 10, 3000}, false},
        // An exact mirror leaves no rotation to take apart: its model must
        // not pass on undefined numbers.
        {"mirror", {-1, 0, 0, 1, 3000, 10}, false},
        {"mirror with rotation", {-c, s, s, c, 3000, 500}, false},
    };
    for (const Row &r : rows) {
        PairSet set;
        // A large B keeps every mapped point inside it: for example, scale 12 maps the farthest A
        // point (1219, 1077) to x = 14638. The translations of 3000 keep mirrored coordinates
        // positive.
        set.a = emptyObject(3000, 3000);
        set.b = emptyObject(40000, 40000);
        for (int i = 0; i < 8; ++i) {
            // Eight points from (200, 300) to (1219, 1077), spread over two rows with offsets so
            // that they do not form a regular grid.
            const Pt p{200.0f + 300.0f * (i % 4) + 17 * i, 300.0f + 700.0f * (i / 4) + 11 * i};
            const Pt q{static_cast<float>(r.m[0] * p.x + r.m[1] * p.y + r.m[4]),
                       static_cast<float>(r.m[2] * p.x + r.m[3] * p.y + r.m[5])};
            set.add(p, q);
        }
        std::vector<ControlPointPair> out;
        // All eight pairs fit the one model, so the result is either all of them or none.
        EXPECT_EQ(set.match(out), r.accepted ? 8 : 0) << r.name;
    }
}

TEST(IsPlausibleAffineModel, JudgesScaleShearAndMirrors)
{
    struct Row {
        const char *name;
        float m[6];
        bool plausible;
    };
    const Row rows[] = {
        {"identity", {1, 0, 0, 1, 0, 0}, true},
        {"scale 10", {10, 0, 0, 10, 0, 0}, true},
        {"scale 10.5", {10.5f, 0, 0, 10.5f, 0, 0}, false},
        {"scale 0.1", {0.1f, 0, 0, 0.1f, 0, 0}, true},
        {"scale 0.09", {0.09f, 0, 0, 0.09f, 0, 0}, false},
        {"singular", {1, 2, 2, 4, 5, 5}, false},
        {"mirror with a skew", {2.0f, 0.3f, 0.9f, -1.9f, 0, 0}, false},
        {"rotation by 90 degrees", {0, -1, 1, 0, 0, 0}, true},
        {"shear 1", {1, 1, 0, 1, 0, 0}, true},
        // Exact mirrors leave v = u = 0: the decomposition would divide by
        // zero and its NaNs pass every comparison.
        {"exact mirror", {-1, 0, 0, 1, 0, 0}, false},
        {"exact mirror with rotation", {0.6f, 0.8f, 0.8f, -0.6f, 0, 0}, false},
    };
    for (const Row &r : rows) {
        // The comparisons show accepted scales run from 0.1 to 10, and every mirror is rejected,
        // whether or not it is skewed.
        EXPECT_EQ(IsPlausibleAffineModel(r.m), r.plausible) << r.name;
    }
}

TEST(SIFTMatch, HoughVoteRunsAboveFortyOneCandidates)
{
    // One translation throughout; the first 30 pairs keep their scale, the
    // rest grow by one. Only the scale vote can tell them apart (the affine
    // RANSAC keeps all), and it erases no more than brings the list to 41.
    for (int total : {41, 42, 45}) {
        // With 41 candidates nothing is erased; with 42 and 45, one and four scaled pairs go.
        PairSet set;
        std::vector<Pt> a;
        for (int i = 0; i < total; ++i) {
            a.push_back(gridPoint(i));
            set.add(a.back(), Pt{a.back().x + 5, a.back().y + 3}, 1.0f, 1.0f, 2.0f, i < 30 ? 2.0f : 3.0f);
        }
        std::vector<ControlPointPair> out;
        ASSERT_EQ(set.match(out), 41) << total;
        // The scaled pairs that went are the first ones after the 30.
        const int dropped = total - 41;
        for (int i = 0; i < 41; ++i) {
            // For example, with total 45 four are dropped, so out[30] comes from pair 34.
            const int source = i < 30 ? i : i + dropped;
            expectPair(out[i], a[source], Pt{a[source].x + 5, a[source].y + 3}, std::to_string(total));
        }
    }
}

TEST(SIFTMatch, OutliersAreRemovedAndRunsRepeat)
{
    PairSet set;
    fixtures::Rng rng(3);
    std::vector<bool> outlier;
    for (int i = 0; i < 30; ++i) {
        const Pt p = gridPoint(i);
        // The map x' = 0.9x + 0.1y + 4, y' = −0.1x + 0.9y + 30 keeps every grid point inside the
        // 200-pixel B.
        Pt q{p.x * 0.9f + p.y * 0.1f + 4, -p.x * 0.1f + p.y * 0.9f + 30};
        // i % 4 == 1 marks 8 of the 30 pairs: 1, 5, …, 29.
        outlier.push_back(i % 4 == 1);
        // Outliers land anywhere in B but more than 15 pixels from the model.
        const Pt model = q;
        // Inliers never enter the loop; outliers are redrawn until they land at least 15 pixels
        // from the model.
        while (outlier.back() && std::hypot(q.x - model.x, q.y - model.y) < 15) {
            q.x = static_cast<float>(rng.uniform(5, 190));
            q.y = static_cast<float>(rng.uniform(5, 190));
        }
        set.add(p, q);
    }
    std::vector<ControlPointPair> first, second;
    const int n = set.match(first);
    ASSERT_GT(n, 4);
    for (const ControlPointPair &pair : first) {
        const double x = pair.ptImage.x, y = pair.ptImage.y;
        // 1.5 pixels allows for both points being rounded to integers.
        EXPECT_NEAR(pair.ptNeighbour.x, x * 0.9 + y * 0.1 + 4, 1.5);
        EXPECT_NEAR(pair.ptNeighbour.y, -x * 0.1 + y * 0.9 + 30, 1.5);
    }
    // Exactly the 22 inliers come back.
    EXPECT_EQ(first.size(), static_cast<size_t>(std::count(outlier.begin(), outlier.end(), false)));

    // The generator is reseeded for every call, whatever drew from it.
    StitchSeedRandom(12345);
    for (int i = 0; i < 17; ++i) {
        StitchRandom();
    }
    ASSERT_EQ(set.match(second), n);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].ptImage.x, second[i].ptImage.x);
        EXPECT_EQ(first[i].ptImage.y, second[i].ptImage.y);
        EXPECT_EQ(first[i].ptNeighbour.x, second[i].ptNeighbour.x);
        EXPECT_EQ(first[i].ptNeighbour.y, second[i].ptNeighbour.y);
    }
}

TEST(SIFTMatch, NullAndEmptyObjects)
{
    ObjectPtr empty = emptyObject(100, 100);
    PairSet set;
    for (int i = 0; i < 6; ++i) {
        set.add(spreadPoint(i), spreadPoint(i));
    }
    std::vector<ControlPointPair> out = {ControlPointPair{{1, 2}, {3, 4}}};
    // A null for any argument gives −2.
    EXPECT_EQ(SIFT_Match(nullptr, set.b.get(), &out), -2);
    EXPECT_EQ(SIFT_Match(set.a.get(), nullptr, &out), -2);
    EXPECT_EQ(SIFT_Match(set.a.get(), set.b.get(), nullptr), -2);
    // An object with no keypoints gives 0 and an empty list.
    EXPECT_EQ(SIFT_Match(empty.get(), set.b.get(), &out), 0);
    EXPECT_TRUE(out.empty());
    out.push_back(ControlPointPair{{1, 2}, {3, 4}});
    EXPECT_EQ(SIFT_Match(set.a.get(), empty.get(), &out), 0);
    EXPECT_TRUE(out.empty());
    // Six pairs at the same positions in both objects fit the identity, and all six come back.
    EXPECT_EQ(SIFT_Match(set.a.get(), set.b.get(), &out), 6);
}

// ---------------------------------------------------------------------------
// Features of generated views
// ---------------------------------------------------------------------------

// The w x h view whose pixel q shows scene point centre + scale R(angle)
// (q - view centre), bilinear, grey outside the scene.
fixtures::Bgr24 affineView(const fixtures::Bgr24 &src, double cx, double cy, int w, int h, double degrees, double scale)
{
    // The angle and scale are folded into c and s, so the source point is the centre plus [c −s; s
    // c] times the offset from the view's centre.
    const double a = degrees * kPi / 180.0;
    const double c = scale * std::cos(a), s = scale * std::sin(a);
    fixtures::Bgr24 out(w, h);
    out.fill(128, 128, 128);
    for (int v = 0; v < h; ++v) {
        for (int u = 0; u < w; ++u) {
            const double qx = u - w / 2.0, qy = v - h / 2.0;
            const double sx = cx + c * qx - s * qy;
            const double sy = cy + s * qx + c * qy;
            const int x0 = static_cast<int>(std::floor(sx));
            const int y0 = static_cast<int>(std::floor(sy));
            // Pixels whose 2 × 2 source neighbourhood is not wholly inside the scene keep the grey
            // fill.
            if (x0 < 0 || y0 < 0 || x0 + 1 >= src.width || y0 + 1 >= src.height) {
                continue;
            }
            const double fx = sx - x0, fy = sy - y0;
            for (int ch = 0; ch < 3; ++ch) {
                const double val = (1 - fx) * (1 - fy) * src.at(x0, y0)[ch] + fx * (1 - fy) * src.at(x0 + 1, y0)[ch] +
                                   (1 - fx) * fy * src.at(x0, y0 + 1)[ch] + fx * fy * src.at(x0 + 1, y0 + 1)[ch];
                // Rounded and clamped to [0, 255] before the narrowing cast.
                out.at(u, v)[ch] = static_cast<uint8_t>(std::lround(std::clamp(val, 0.0, 255.0)));
            }
        }
    }
    return out;
}

// Least-squares affine map of the pairs' A points onto their B points.
struct AffineFit {
    double x[3] = {}, y[3] = {};
    std::pair<double, double> map(double u, double v) const
    {
        return {x[0] * u + x[1] * v + x[2], y[0] * u + y[1] * v + y[2]};
    }
};

// Builds the normal equations with n = Σ r rᵀ over r = (x, y, 1), and the right-hand sides bx and
// by from the B points. Cramer's rule then solves for the x row and the y row separately. d is
// nonzero only when the A points are not all on one line.
AffineFit fitAffine(const std::vector<ControlPointPair> &pairs)
{
    double n[3][3] = {}, bx[3] = {}, by[3] = {};
    for (const ControlPointPair &p : pairs) {
        const double r[3] = {static_cast<double>(p.ptImage.x), static_cast<double>(p.ptImage.y), 1.0};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                n[i][j] += r[i] * r[j];
            }
            bx[i] += r[i] * p.ptNeighbour.x;
            by[i] += r[i] * p.ptNeighbour.y;
        }
    }
    auto det3 = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det3(n);
    AffineFit fit;
    for (int k = 0; k < 3; ++k) {
        double mx[3][3], my[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                mx[i][j] = j == k ? bx[i] : n[i][j];
                my[i][j] = j == k ? by[i] : n[i][j];
            }
        }
        // Column k of n is replaced by the right-hand side, which gives coefficient k.
        fit.x[k] = det3(mx) / d;
        fit.y[k] = det3(my) / d;
    }
    return fit;
}

ObjectPtr computed(const fixtures::Bgr24 &img)
{
    const SIFTImage si{0, img.width, img.height, img.stride, img.pixels.data()};
    ObjectPtr obj(SIFT_Create(&si));
    // The test expects SIFT_Compute to return 0 for every generated image.
    EXPECT_EQ(SIFT_Compute(obj.get(), 0, 0, nullptr, nullptr), 0);
    return obj;
}

TEST(SIFTMatch, RecoversTheViewChangeBetweenTwoGeneratedViews)
{
    struct Row {
        const char *name;
        double dx, dy, degrees, scale;
    };
    const Row rows[] = {
        {"shift", 37, -21, 0, 1},
        {"rotation", 10, 5, 12, 1},
        {"scale", -15, 8, 0, 1.25},
        {"rotation and scale", 20, 12, -8, 0.85},
    };
    // View A lies wholly inside the 520 × 440 scene, so it has no grey border.
    const fixtures::Bgr24 scene = fixtures::scene(520, 440, 77);
    // View A: the upright 300 x 260 window centred on the scene's centre.
    const double cx = 260, cy = 220;
    const int w = 300, h = 260;
    const fixtures::Bgr24 viewA = affineView(scene, cx, cy, w, h, 0, 1);
    ObjectPtr a = computed(viewA);
    for (const Row &r : rows) {
        // View B is centred at the shifted point and turned and scaled about it.
        const fixtures::Bgr24 viewB = affineView(scene, cx + r.dx, cy + r.dy, w, h, r.degrees, r.scale);
        ObjectPtr b = computed(viewB);
        std::vector<ControlPointPair> out;
        const int n = SIFT_Match(a.get(), b.get(), &out);
        ASSERT_GE(n, 8) << r.name;
        ASSERT_EQ(out.size(), static_cast<size_t>(n));
        // Ground truth: the scene point of A's pixel p, seen in B.
        const double t = r.degrees * kPi / 180.0;
        // The truth inverts B's map: q = Rᵀ(p − centre − d) / scale + centre. With the shift row,
        // A's pixel (150, 130) gives px = −37 and py = 21, and so q = (113, 151).
        const double c = std::cos(t) / r.scale, s = std::sin(t) / r.scale;
        auto truth = [&](double x, double y) {
            const double px = x - w / 2.0 - r.dx;
            const double py = y - h / 2.0 - r.dy;
            return std::make_pair(c * px + s * py + w / 2.0, -s * px + c * py + h / 2.0);
        };
        int close = 0;
        for (const ControlPointPair &pair : out) {
            const auto q = truth(pair.ptImage.x, pair.ptImage.y);
            const double err = std::hypot(pair.ptNeighbour.x - q.first, pair.ptNeighbour.y - q.second);
            // Every pair lies well inside the RANSAC threshold of 10 pixels;
            // most are as close as integer points of sub-pixel features get.
            EXPECT_LT(err, 5.0) << r.name;
            // Counts the pairs within 1.5 pixels; with n = 10, n × 3 / 4 requires 7.
            close += err < 1.5;
        }
        EXPECT_GE(close, n * 3 / 4) << r.name;
        // The affine map the pairs imply agrees with the truth at the view's
        // corners.
        const AffineFit fit = fitAffine(out);
        // The corners are where a poor fit of the pairs would stray furthest from the truth.
        for (const auto &corner : {std::make_pair(0.0, 0.0), std::make_pair(w - 1.0, 0.0), std::make_pair(0.0, h - 1.0),
                                   std::make_pair(w - 1.0, h - 1.0)}) {
            const auto q = truth(corner.first, corner.second);
            const auto f = fit.map(corner.first, corner.second);
            EXPECT_LT(std::hypot(f.first - q.first, f.second - q.second), 1.5)
                << r.name << " at corner " << corner.first << ", " << corner.second;
        }
    }
}

TEST(SIFTMatch, UnrelatedAndDegenerateImagesDoNotMatch)
{
    const fixtures::Bgr24 sceneA = fixtures::scene(200, 160, 5);
    ObjectPtr a = computed(sceneA);
    // A needs keypoints, or every row would give 0 for that reason alone.
    ASSERT_FALSE(a->keypoints.empty());
    struct Row {
        const char *name;
        fixtures::Bgr24 image;
    };
    const Row rows[] = {
        {"another scene", fixtures::scene(200, 160, 6)},
        {"noise", fixtures::noise(200, 160, 9)},
        {"flat", fixtures::solid(200, 160, 30, 60, 90)},
        {"strip of 3 rows", fixtures::crop(sceneA, 0, 50, 200, 3)},
        {"strip of 2 columns", fixtures::crop(sceneA, 80, 0, 2, 160)},
    };
    for (const Row &r : rows) {
        ObjectPtr b = computed(r.image);
        std::vector<ControlPointPair> out;
        EXPECT_EQ(SIFT_Match(a.get(), b.get(), &out), 0) << r.name;
        EXPECT_TRUE(out.empty()) << r.name;
        // The reverse direction is checked too, since the candidates are chosen from A's side
        // first.
        EXPECT_EQ(SIFT_Match(b.get(), a.get(), &out), 0) << r.name;
    }
}

} // namespace
