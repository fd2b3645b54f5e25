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
