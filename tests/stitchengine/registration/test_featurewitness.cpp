// The feature witness of a link: corners of one photo matched one by one
// in small windows of the other prove a link where they agree with it,
// refute it where the photos show features and too few agree, and keep
// silent where the overlap shows no features.

#include "model/StitchContext.h"
#include "registration/FeatureWitness.h"
#include "support_enginesession.h"
#include "support_fixtures.h"

#include <gtest/gtest.h>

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

} // namespace
