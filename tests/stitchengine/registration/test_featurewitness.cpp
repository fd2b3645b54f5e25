// The feature witness of a link: corners of one photo matched one by one
// in small windows of the other prove a link where they agree with it,
// refute it where the photos show features and too few agree, and keep
// silent where the overlap shows no features.

#include "image/EngineGlobals.h"
#include "model/StitchContext.h"
#include "registration/FeatureWitness.h"
#include "registration/LinkConfirm.h"
#include "support_enginehost.h"
#include "support_enginesession.h"
#include "support_fixtures.h"
#include "support_grid.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using fixtures::Bgr24;

// Two views of one scene, B's top-left corner at (dx, dy) of A's in the
// scene, handed over as a row. The engine counts level rows as stored,
// from the bottom: B lies at (dx, -dy) of A there.
struct PairSession : enginetest::EngineSession {
    int open(const Bgr24 &scene, int w, int h, int dx, int dy)
    {
        return EngineSession::open(STITCH_HORIZONTAL,
                                   {fixtures::crop(scene, 0, 0, w, h), fixtures::crop(scene, dx, dy, w, h)});
    }
    CStitchImage &a() { return ctx->m_grid.m_pRecords[0]; }
    CStitchImage &b() { return ctx->m_grid.m_pRecords[1]; }
};

TEST(FeatureWitness, ProvesTheTrueOffsetAndRefutesAWrongOne)
{
    PairSession s;
    ASSERT_EQ(s.open(fixtures::scene(1000, 520, 7u), 640, 480, 300, 20), 0);
    WitnessTally tally;
    // At level 0 and given at a coarser level (known to within one of its
    // pixels), the offset is proven.
    EXPECT_EQ(WitnessLink(*s.ctx, s.a(), s.b(), 0, 300, -20, &tally), WitnessVerdict::Proven);
    EXPECT_GE(tally.nAgreeing, kWitnessProveCount);
    const int L = s.ctx->m_nCoarsestLevel;
    EXPECT_EQ(WitnessLink(*s.ctx, s.a(), s.b(), L, 300 >> L, -20 >> L, &tally), WitnessVerdict::Proven);
    // 60 pixels off, the same features disagree.
    EXPECT_EQ(WitnessLink(*s.ctx, s.a(), s.b(), 0, 240, -20, &tally), WitnessVerdict::Refuted);
    EXPECT_GE(tally.nFeatures, kWitnessRefuteCount);
    EXPECT_LT(tally.nAgreeing, kWitnessProveCount);
}

TEST(FeatureWitness, IsSilentOverAnOverlapWithoutFeatures)
{
    PairSession s;
    ASSERT_EQ(s.open(fixtures::ramp(1000, 520), 640, 480, 300, 20), 0);
    WitnessTally tally;
    EXPECT_EQ(WitnessLink(*s.ctx, s.a(), s.b(), 0, 300, -20, &tally), WitnessVerdict::Silent);
    EXPECT_EQ(tally.nFeatures, 0);
}

// An offset given at the coarsest level is known to within one of its
// pixels, and each feature's window is widened by as much each way: over a
// narrow overlap (32 pixels at the witness level) most of B's features lie
// too near A's edge for it, and those left are too few to prove the link.
// Tested where the shift the others agree on puts them, over the window a
// registered link's features are tested in, the features near the edge
// prove it. They prove no place further off than the offset's slack and the
// features' tolerance, nor a photo of another scene, and where they do not
// prove, they change nothing: there they refute nothing either.
TEST(FeatureWitness, FeaturesNearTheEdgeProveANarrowOverlap)
{
    struct Case {
        const char *name;
        uint32_t seedB; // the scene B is cut from (A's: 7)
        int offBy;      // level-0 pixels B lies off the offset asked
        bool edgeProves;
    };
    const Case cases[] = {
        {"a narrow overlap", 7u, 0, true},
        {"B 40 pixels further on than asked", 7u, 40, false},
        // Beyond the offset's slack and the tolerance: those near the edge
        // match distinctly a few pixels off where the link puts them.
        {"B 28 pixels back from where asked", 7u, -28, false},
        {"a photo of another scene", 9u, 0, false},
    };
    constexpr int kW = 640;
    constexpr int kH = 480;
    constexpr int kDx = kW - 128;
    const Bgr24 sceneA = fixtures::scene(1300, 620, 7u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bgr24 sceneB = c.seedB == 7u ? sceneA : fixtures::scene(1300, 620, c.seedB);
        enginetest::EngineSession s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL,
                         {fixtures::crop(sceneA, 0, 60, kW, kH), fixtures::crop(sceneB, kDx + c.offBy, 60, kW, kH)}),
                  0);
        CStitchImage &a = s.ctx->m_grid.m_pRecords[0];
        CStitchImage &b = s.ctx->m_grid.m_pRecords[1];
        const int L = s.ctx->m_nCoarsestLevel;
        ASSERT_GT(L, WitnessLevel(*s.ctx));
        WitnessTally plain;
        WitnessTally edge;
        const WitnessVerdict plainVerdict = WitnessLink(*s.ctx, a, b, L, kDx >> L, 0, &plain);
        EXPECT_NE(plainVerdict, WitnessVerdict::Proven)
            << plain.nFeatures << " " << plain.nDistinct << " " << plain.nAgreeing;
        const WitnessVerdict verdict = WitnessLinkToEdge(*s.ctx, a, b, L, kDx >> L, 0, &edge);
        EXPECT_EQ(verdict == WitnessVerdict::Proven, c.edgeProves)
            << edge.nFeatures << " " << edge.nDistinct << " " << edge.nAgreeing;
        // Where those near the edge do not prove, they change nothing.
        if (!c.edgeProves) {
            EXPECT_EQ(verdict, plainVerdict);
        }
    }
}

// Grain as fine as the pixels: specks of a picture 1024 pixels square,
// each 2 x 2 block averaged into one pixel of a w x h
// photo whose top-left pixel is the block at (x2, y2). A photo cut at an
// odd place of the fine picture samples the grain half a pixel off one cut
// at an even place.
Bgr24 grainPhoto(int w, int h, int x2, int y2)
{
    constexpr int kFine = 1024;
    static const std::vector<uint8_t> fine = [] {
        // Grey ground strewn with dark and light specks of one fine pixel,
        // softened over its neighbours as a lens softens them.
        fixtures::Rng rng(11u);
        std::vector<int> specks(size_t(kFine) * size_t(kFine));
        for (int &v : specks) {
            const double u = rng.unit();
            v = u < 0.015 ? 0 : u < 0.03 ? 255 : 128;
        }
        std::vector<uint8_t> values(specks.size(), 128);
        for (int y = 1; y + 1 < kFine; ++y) {
            for (int x = 1; x + 1 < kFine; ++x) {
                int sum = 0;
                for (int j = -1; j <= 1; ++j) {
                    for (int i = -1; i <= 1; ++i) {
                        sum += specks[size_t(y + j) * size_t(kFine) + size_t(x + i)] * (2 - std::abs(i)) *
                               (2 - std::abs(j));
                    }
                }
                values[size_t(y) * size_t(kFine) + size_t(x)] = uint8_t((sum + 8) / 16);
            }
        }
        return values;
    }();
    Bgr24 out(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(2 * y + y2) * size_t(kFine) + size_t(2 * x + x2);
            const int sum = fine[at] + fine[at + 1] + fine[at + kFine] + fine[at + kFine + 1];
            const auto v = uint8_t((sum + 2) / 4);
            out.set(x, y, v, v, v);
        }
    }
    return out;
}

// Two photos of one grain as fine as their pixels, B where the link puts it
// or half a pixel further across and down: there most corners of the grain
// become other patches and match nowhere, which says nothing against the
// link; the photo resampled half a pixel off shows them where the link puts
// them. A photo of the grain 100 pixels further on is refuted at every
// phase.
TEST(FeatureWitness, GrainSampledHalfAPixelOffIsFoundHalfAPixelOff)
{
    constexpr int kW = 240;
    constexpr int kH = 180;
    constexpr int kDx = 120;
    constexpr int kDy = 6;
    struct Case {
        const char *name;
        int x2; // B's place in the fine picture
        int y2;
        WitnessVerdict verdict;
    };
    const Case cases[] = {
        {"in step", 2 * kDx, 2 * kDy, WitnessVerdict::Proven},
        {"half a pixel off", 2 * kDx + 1, 2 * kDy + 1, WitnessVerdict::Proven},
        {"100 pixels further on", 2 * kDx + 201, 2 * kDy + 1, WitnessVerdict::Refuted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::EngineSession s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, {grainPhoto(kW, kH, 0, 0), grainPhoto(kW, kH, c.x2, c.y2)}), 0);
        CStitchImage &a = s.ctx->m_grid.m_pRecords[0];
        CStitchImage &b = s.ctx->m_grid.m_pRecords[1];
        ASSERT_EQ(WitnessLevel(*s.ctx), 0);
        WitnessTally tally;
        EXPECT_EQ(WitnessLink(*s.ctx, a, b, 0, kDx, -kDy, &tally), c.verdict)
            << tally.nFeatures << " " << tally.nDistinct << " " << tally.nAgreeing;
        EXPECT_GE(tally.nFeatures, kWitnessRefuteCount);
    }
}

// A w x h cut of `scene` bent as a wide lens turning bends a neighbour's
// view: its pixel (x, y) shows the scene at (ox + x + shear (y - h / 2),
// oy + h / 2 + stretch (y - h / 2)), so that its centre lies at (ox, oy) of
// the scene's top-left corner and its rows lean and spread away from it.
Bgr24 bentCut(const Bgr24 &scene, int ox, int oy, int w, int h, double shear, double stretch)
{
    Bgr24 out(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int sx = int(std::lround(ox + x + shear * (y - h / 2)));
            const int sy = int(std::lround(oy + h / 2 + stretch * (y - h / 2)));
            const uint8_t *p = scene.at(std::clamp(sx, 0, scene.width - 1), std::clamp(sy, 0, scene.height - 1));
            out.set(x, y, p[0], p[1], p[2]);
        }
    }
    return out;
}

// At a coarse offset, the witness judged by the map most of B's distinct
// matches agree on (within what a turning camera gives) ties a bent
// neighbour to the scene, which the offset's own witness cannot prove:
// its features lie further off the offset's place the further they lie
// from the overlap's middle. It ties no neighbour bent further than a
// turning camera bends one, none at an offset far from the true one, and
// no photo of another scene.
TEST(FeatureWitness, AFittedMapTiesABentNeighbourTheOffsetCannotProve)
{
    struct Case {
        const char *name;
        uint32_t seedB; // the scene B is cut from (A's: 7)
        double shear;
        double stretch;
        int offBy; // level-0 pixels the offset asked lies off B's place
        bool offsetProves;
        bool fittedTies;
    };
    const Case cases[] = {
        {"an unbent neighbour", 7u, 0.0, 1.0, 0, true, true},
        {"a bent neighbour", 7u, 0.15, 1.1, 0, false, true},
        {"a neighbour bent too far", 7u, 0.45, 1.0, 0, false, false},
        {"a bent neighbour 60 pixels off", 7u, 0.15, 1.1, 60, false, false},
        {"a photo of another scene", 8u, 0.15, 1.1, 0, false, false},
    };
    constexpr int kW = 640;
    constexpr int kH = 480;
    constexpr int kDx = 320;
    const Bgr24 sceneA = fixtures::scene(1100, 620, 7u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bgr24 sceneB = c.seedB == 7u ? sceneA : fixtures::scene(1100, 620, c.seedB);
        enginetest::EngineSession s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL,
                         {fixtures::crop(sceneA, 0, 60, kW, kH), bentCut(sceneB, kDx, 60, kW, kH, c.shear, c.stretch)}),
                  0);
        CStitchImage &a = s.ctx->m_grid.m_pRecords[0];
        CStitchImage &b = s.ctx->m_grid.m_pRecords[1];
        const int L = s.ctx->m_nCoarsestLevel;
        const int dx = (kDx + c.offBy) >> L;
        WitnessTally plain;
        WitnessTally fitted;
        const WitnessVerdict verdict = WitnessLink(*s.ctx, a, b, L, dx, 0, &plain);
        WitnessLinkFitted(*s.ctx, a, b, L, dx, 0, &fitted);
        EXPECT_EQ(verdict == WitnessVerdict::Proven, c.offsetProves)
            << plain.nFeatures << " " << plain.nDistinct << " " << plain.nAgreeing;
        EXPECT_EQ(WitnessTiesScene(fitted), c.fittedTies)
            << fitted.nFeatures << " " << fitted.nDistinct << " " << fitted.nAgreeing;
    }
}

// The w x h view of `scene` (a flat picture) from a camera at its centre,
// whose lens of focal length `f` pixels (its axis through the view's
// middle) is turned `yaw` degrees to the right: at yaw 0 the view is the
// scene's middle as it is.
Bgr24 turnedView(const Bgr24 &scene, int w, int h, double yaw, double f)
{
    const double turn = yaw * M_PI / 180.0;
    const double c = std::cos(turn);
    const double s = std::sin(turn);
    Bgr24 out(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double rx = x - 0.5 * (w - 1);
            const double ry = y - 0.5 * (h - 1);
            const double tx = rx * c + f * s;
            const double tz = f * c - rx * s;
            const int sx = int(std::lround(0.5 * scene.width + f * tx / tz));
            const int sy = int(std::lround(0.5 * scene.height + f * ry / tz));
            const uint8_t *p = scene.at(std::clamp(sx, 0, scene.width - 1), std::clamp(sy, 0, scene.height - 1));
            out.set(x, y, p[0], p[1], p[2]);
        }
    }
    return out;
}

// Two views of a lens about 70 degrees wide turned 30 degrees apart: the
// overlap is bent further from any affine map than the features'
// tolerance (its far end spread about 1.5 times against its near end), so
// the affine map most of B's distinct matches agree on leaves too few of
// them for a tie; the camera's turn they agree on ties them. It ties no
// view of another scene, none at an offset far from the true one, and a
// plain shift of one scene as well as the affine map does.
TEST(FeatureWitness, ACameraTurnTiesAWideLensNeighbourNoAffineMapTies)
{
    constexpr int kW = 640;
    constexpr int kH = 480;
    constexpr double kFocal = 450.0;
    constexpr double kYaw = 30.0;
    // B's middle lies at f tan(30 degrees) of A's.
    const int kDx = int(std::lround(kFocal * std::tan(kYaw * M_PI / 180.0)));
    struct Case {
        const char *name;
        uint32_t seedB; // the scene B is seen in (A's: 7)
        double yaw;     // 0: B is a plain cut of the scene kDx to the right
        int offBy;      // level-0 pixels the offset asked lies off B's place
        bool affineTies;
        bool turnTies;
    };
    const Case cases[] = {
        {"a wide lens turned", 7u, kYaw, 0, false, true},
        {"a wide lens turned, 60 pixels off", 7u, kYaw, 60, false, false},
        {"another scene turned", 8u, kYaw, 0, false, false},
        {"a plain shift", 7u, 0.0, 0, true, true},
    };
    const Bgr24 sceneA = fixtures::scene(2400, 1300, 7u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bgr24 sceneB = c.seedB == 7u ? sceneA : fixtures::scene(2400, 1300, c.seedB);
        const Bgr24 b = c.yaw != 0.0
                            ? turnedView(sceneB, kW, kH, c.yaw, kFocal)
                            : fixtures::crop(sceneB, (sceneB.width - kW) / 2 + kDx, (sceneB.height - kH) / 2, kW, kH);
        enginetest::EngineSession s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, {turnedView(sceneA, kW, kH, 0.0, kFocal), b}), 0);
        CStitchImage &rA = s.ctx->m_grid.m_pRecords[0];
        CStitchImage &rB = s.ctx->m_grid.m_pRecords[1];
        const int L = s.ctx->m_nCoarsestLevel;
        // One level finer than the witness level, where the views show
        // enough features to tell a share apart.
        const int nFiner = WitnessLevel(*s.ctx) - 1;
        ASSERT_GE(nFiner, s.ctx->m_nFinestLevel);
        const int dx = (kDx + c.offBy) >> L;
        WitnessTally affine;
        WitnessTally turned;
        WitnessLinkLookedAt(*s.ctx, rA, rB, L, dx, 0, nFiner, true, &affine);
        WitnessLinkTurned(*s.ctx, rA, rB, L, dx, 0, nFiner, &turned);
        EXPECT_EQ(WitnessTiesScene(affine), c.affineTies)
            << affine.nFeatures << " " << affine.nDistinct << " " << affine.nAgreeing;
        EXPECT_EQ(WitnessTiesScene(turned), c.turnTies)
            << turned.nFeatures << " " << turned.nDistinct << " " << turned.nAgreeing;
    }
}

// A smooth sunset sky graded down the rows over a ridge, with dark marks
// strewn over the sky (birds, say), 8 pixels square, at places of their own
// (seeded by `marks`): the sky correlates at any offset along the row, and
// only the marks tell where one cut lies against another.
Bgr24 markedSky(int w, int h, uint32_t marks)
{
    fixtures::SkyScene recipe;
    recipe.width = w;
    recipe.height = h;
    recipe.sky = fixtures::SkyScene::Sky::Graded;
    recipe.horizon = 0.7;
    recipe.ridgeSines = 6;
    recipe.seed = 5;
    Bgr24 scene = fixtures::skyScene(recipe);
    uint32_t state = marks;
    auto next = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % uint32_t(n));
    };
    constexpr int kMark = 8;
    for (int k = 0; k < w / 15; ++k) {
        const int x0 = next(w - kMark);
        const int y0 = next(int(h * 0.55) - kMark);
        for (int y = y0; y < y0 + kMark; ++y) {
            for (int x = x0; x < x0 + kMark; ++x) {
                // A mark darker at its heart: a blob, not a plain square.
                const int d = std::max(std::abs(2 * (x - x0) - kMark + 1), std::abs(2 * (y - y0) - kMark + 1));
                uint8_t *p = scene.at(x, y);
                const double keep = 0.2 + 0.6 * d / kMark;
                for (int c = 0; c < 3; ++c) {
                    p[c] = uint8_t(p[c] * keep);
                }
            }
        }
    }
    return scene;
}

// Two cuts of one picture, 240 x 180 (the witness looks at them as they
// are), handed over as a row and linked by hand with the affine model: B's
// origin at (dx, 0) of A, as the registration leaves a link.
class HandPair {
public:
    static constexpr int kW = 240;
    static constexpr int kH = 180;

    HandPair(const Bgr24 &sceneA, const Bgr24 &sceneB, int dx)
    {
        InstallHostCallbacks(m_host.callbacks());
        enginetest::shapeGrid(ctx, STITCH_HORIZONTAL, 2, 1);
        ctx.m_nModel = MODEL_AFFINE;
        ctx.m_dFocal = 0.0;
        ctx.m_nFinestLevel = 0;
        ctx.m_nCoarsestLevel = 1;
        m_host.add(QStringLiteral("a"), fixtures::crop(sceneA, 0, 0, kW, kH));
        m_host.add(QStringLiteral("b"), fixtures::crop(sceneB, dx, 0, kW, kH));
        ctx.m_grid.GetAt(0, 0)->m_photo.strPath = QStringLiteral("a");
        ctx.m_grid.GetAt(1, 0)->m_photo.strPath = QStringLiteral("b");
        EXPECT_EQ(ctx.m_grid.BuildLevels(1, &ctx), STITCH_OK);
        PairLink &link = ctx.m_grid.GetAt(0, 0)->Side(PairSide::Right);
        SetRect(&link.rcOverlap, dx, 0, kW, kH);
        link.rcOverlapNb = link.rcOverlap;
        OffsetRect(&link.rcOverlapNb, -dx, 0);
        const POINT at[3] = {{10, 10}, {50, 12}, {14, 60}};
        link.points.nCount = 3;
        for (int i = 0; i < 3; ++i) {
            link.points.pairs[i].ptNeighbour = at[i];
            link.points.pairs[i].ptImage = POINT{at[i].x + dx, at[i].y};
        }
    }
    ~HandPair() { ctx.Reset(); }
    CStitchImage &a() { return ctx.m_grid.m_pRecords[0]; }
    CStitchImage &b() { return ctx.m_grid.m_pRecords[1]; }

    enginetest::EngineHost m_host;
    fixtures::ScopedCacheHome cacheHome;
    CStitchContext ctx;
};

// A link over a smooth sky, which the correlation confirms wherever it puts
// the photos, stands only where the photos' own marks agree with it: two
// cuts of one picture, linked where they overlap, are proven and kept; the
// same sky with other marks (another evening's birds: the sky alone says
// alone says nothing of where a photo lies) is refuted and the link refused,
// though the correlation confirms it.
TEST(FeatureWitness, ConfirmLinksRefusesASmoothSkyLinkTheMarksRefute)
{
    struct Case {
        const char *name;
        uint32_t marksB; // B's marks; A's are those of seed 1
        WitnessVerdict witness;
        LinkVerdict verdict;
    };
    const Case cases[] = {
        {"the same marks", 1u, WitnessVerdict::Proven, LinkVerdict::Confirmed},
        {"other marks", 2u, WitnessVerdict::Refuted, LinkVerdict::Unconfirmed},
    };
    constexpr int kDx = 100;
    constexpr int kSceneWidth = HandPair::kW + kDx;
    const Bgr24 sceneA = markedSky(kSceneWidth, HandPair::kH, 1u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HandPair pair(sceneA, markedSky(kSceneWidth, HandPair::kH, c.marksB), kDx);
        double dAlong = 0.0;
        const double dScore = LinkConfirmation(pair.ctx, pair.a(), pair.b(), PairSide::Right, nullptr, &dAlong);
        // The correlation alone confirms both.
        EXPECT_TRUE(LinkScoresConfirm(dScore, dAlong)) << dScore << " " << dAlong;
        WitnessTally tally;
        EXPECT_EQ(WitnessLink(pair.ctx, pair.a(), pair.b(), PairSide::Right, &tally), c.witness)
            << tally.nFeatures << " " << tally.nDistinct << " " << tally.nAgreeing;
        EXPECT_EQ(ConfirmLinks(&pair.ctx), c.verdict);
    }
}

} // namespace
