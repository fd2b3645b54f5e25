// The confirmation of a stitch's links against the stitch itself: the
// shared sets "field-row8" (full size), "makerspace-ring14-9mp" (half
// size), "parrington-ring18" as a ring and "budapest-map-grid6" as a grid
// (full size) are arranged and stitched once, timed, and then the confirmation
// of every link of the registered arrangement is run on its own. Counters:
// the arrangement's and the stitch's times, the confirmation's time, its
// share of the stitch, the share of arrangement and confirmation together
// in arrangement and stitch, and the weakest link's score. Beside them, the
// arrangement's detail-shot test and link score of single pairs, each with
// what it keeps from call to call and without.

#include "base/CpuFeatures.h"
#include "model/StitchContext.h"
#include "registration/LinkConfirm.h"
#include "registration/LinkScore.h"
#include "registration/PairAligner.h"

#include "support_bench.h"
#include "support_enginesession.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// A session holding a shared set read at 1 / divisor of its size, as the
// layout; none (the benchmark skipped) where that cannot be had.
std::unique_ptr<enginetest::EngineSession> openSet(benchmark::State &state, const char *set, int layout, size_t count,
                                                   int divisor)
{
    auto session = std::make_unique<enginetest::EngineSession>();
    std::vector<fixtures::Bgr24> photos = benchsupport::readSet(QString::fromLatin1(set), divisor);
    if (photos.size() != count) {
        state.SkipWithError("the photo set is not there");
        return nullptr;
    }
    if (session->open(layout, std::move(photos)) != STITCH_OK) {
        state.SkipWithError("could not set the photos");
        return nullptr;
    }
    return session;
}

void confirmSharedSet(benchmark::State &state, const char *set, int layout, size_t count, int divisor)
{
    auto session = openSet(state, set, layout, count, divisor);
    if (!session) {
        return;
    }
    enginetest::StitchOutputs out;
    const auto arrangeStart = Clock::now();
    if (out.arrange(session->ctx, session->paths) != STITCH_OK) {
        state.SkipWithError("could not arrange the photos");
        return;
    }
    const double arrangeSeconds = std::chrono::duration<double>(Clock::now() - arrangeStart).count();
    const auto start = Clock::now();
    if (out.stitch(session->ctx) != STITCH_OK) {
        state.SkipWithError("the stitch failed");
        return;
    }
    const double stitchSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        const LinkVerdict verdict = ConfirmLinks(session->ctx);
        total += std::chrono::duration<double>(Clock::now() - begin).count();
        ++runs;
        if (verdict != LinkVerdict::Confirmed) {
            state.SkipWithError("a link of the stitch is not confirmed");
            return;
        }
    }
    double weakest = 1.0;
    session->ctx->m_grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [&](const NeighbourPair &pair) {
        if (pair.pA != nullptr && pair.pB != nullptr) {
            weakest = std::min(weakest, pair.pA->Side(pair.side).dConfirm);
        }
    });
    const double confirmSeconds = total / runs;
    state.counters["stitch_ms"] = 1000.0 * stitchSeconds;
    state.counters["confirm_ms"] = 1000.0 * confirmSeconds;
    state.counters["arrange_ms"] = 1000.0 * arrangeSeconds;
    state.counters["share_pct"] = 100.0 * confirmSeconds / stitchSeconds;
    state.counters["arrange_confirm_pct"] =
        100.0 * (arrangeSeconds + confirmSeconds) / (arrangeSeconds + stitchSeconds);
    state.counters["weakest"] = weakest;
}

void BM_ConfirmFieldRow8(benchmark::State &state)
{
    confirmSharedSet(state, "field-row8", STITCH_HORIZONTAL, 8, 1);
}
BENCHMARK(BM_ConfirmFieldRow8)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ConfirmMakerspaceRing14HalfSize(benchmark::State &state)
{
    confirmSharedSet(state, "makerspace-ring14-9mp", STITCH_360, 14, 2);
}
BENCHMARK(BM_ConfirmMakerspaceRing14HalfSize)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConfirmParringtonRing18(benchmark::State &state)
{
    confirmSharedSet(state, "parrington-ring18", STITCH_360, 18, 1);
}
BENCHMARK(BM_ConfirmParringtonRing18)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ConfirmBudapestGrid6(benchmark::State &state)
{
    confirmSharedSet(state, "budapest-map-grid6", STITCH_TILE, 6, 1);
}
BENCHMARK(BM_ConfirmBudapestGrid6)->Unit(benchmark::kMillisecond)->Iterations(5);

// The arrangement's detail-shot test of one pair of a shared set at the
// coarsest level, asked at three offsets a pass of the arrangement asks it
// at (the pair's own offset and one pixel either side), as a stitch asks it:
// with the correlations of the pair kept from one offset for the next
// (first argument 1) or worked out afresh at each (0); in the plain loops
// (second argument 0: the processor's AVX2 kept from the dispatch) or the
// vector form where the processor runs it (1). The set is read at
// 1 / divisor of its size.
void enlargedTest(benchmark::State &state, const char *set, size_t count, int divisor = 2)
{
    auto session = openSet(state, set, STITCH_HORIZONTAL, count, divisor);
    if (!session) {
        return;
    }
    const int level = session->ctx->m_nCoarsestLevel;
    const bool keep = state.range(0) != 0;
    std::unique_ptr<CpuWithoutAvx2> plain;
    if (state.range(1) == 0) {
        plain = std::make_unique<CpuWithoutAvx2>();
    }
    int enlarged = 0;
    for (auto _ : state) {
        EnlargedScores kept;
        for (const int dx : {-1, 0, 1}) {
            enlarged += ShowsPartEnlarged(level, session->at(0), session->at(1), dx, 0, keep ? &kept : nullptr);
        }
    }
    state.counters["enlarged"] = enlarged;
}

void BM_EnlargedTestSunRow5(benchmark::State &state)
{
    enlargedTest(state, "sun-row5", 5);
}
BENCHMARK(BM_EnlargedTestSunRow5)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_EnlargedTestParringtonRing18(benchmark::State &state)
{
    enlargedTest(state, "parrington-ring18", 18);
}
BENCHMARK(BM_EnlargedTestParringtonRing18)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// helens-row6 at a quarter of its size, as `stitch --auto --scale 2` asks
// the test at every link the arrangement could take.
void BM_EnlargedTestHelensRow6Quarter(benchmark::State &state)
{
    enlargedTest(state, "helens-row6", 6, 4);
}
BENCHMARK(BM_EnlargedTestHelensRow6Quarter)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// The quick sign of a detail shot (B shrunk anywhere in A) of two
// neighbours of helens-row6 at half size, in the plain loops (argument 0)
// or the vector form where the processor runs it (1).
void BM_PartShrunkAnywhereHelensRow6(benchmark::State &state)
{
    auto session = openSet(state, "helens-row6", STITCH_HORIZONTAL, 6, 2);
    if (!session) {
        return;
    }
    const int level = session->ctx->m_nCoarsestLevel;
    std::unique_ptr<CpuWithoutAvx2> plain;
    if (state.range(0) == 0) {
        plain = std::make_unique<CpuWithoutAvx2>();
    }
    double total = 0;
    for (auto _ : state) {
        total += PartShrunkAnywhere(level, session->at(2), session->at(3));
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_PartShrunkAnywhereHelensRow6)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The arrangement's link score of a pair at the coarsest level, each from a
// new aligner (argument 0) or from one aligner reloaded pair after pair (1).
void BM_CoarseLinkScoreHelensRow6(benchmark::State &state)
{
    auto session = openSet(state, "helens-row6", STITCH_HORIZONTAL, 6, 1);
    if (!session) {
        return;
    }
    const int level = session->ctx->m_nCoarsestLevel;
    std::unique_ptr<CPairAligner> aligner;
    if (state.range(0) != 0) {
        aligner = std::make_unique<CPairAligner>(nullptr, nullptr);
    }
    double total = 0;
    for (auto _ : state) {
        for (int k = 0; k + 1 < 6; ++k) {
            total += CoarseLinkScore(level, session->at(k), session->at(k + 1), 20, 0, aligner.get());
        }
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_CoarseLinkScoreHelensRow6)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
