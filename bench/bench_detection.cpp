// What choosing the layout costs on the shared sets (field-row8, a row;
// parrington-ring18, a closed row; budapest-map-grid6, a tile grid): the
// one plain arrangement run of StitchEngine_Arrange in the right mode, the
// three auto runs of the detection alone, the whole detection (the runs
// and the SIFT checks of doubtful links), and, once each, the automatic
// stitch against the plain one. Counters give milliseconds per run; the
// extra of the detection is detect_ms - arrange_ms, of which sift_ms is the
// share of the link checks.

#include "StitchEngine.h"
#include "arrangement/Arrangement.h"
#include "arrangement/LayoutDetection.h"
#include "model/StitchContext.h"
#include "support_bench.h"
#include "support_enginesession.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A context with the photos of one shared set handed over (levels built),
// made afresh for every measured run.
struct SetRun : enginetest::EngineSession {
    bool load(const char *set)
    {
        hold(benchsupport::readSet(QString::fromLatin1(set)));
        return !paths.isEmpty();
    }

    // A new context of the layout holding the photos.
    bool renew(int layout) { return create(layout) && handOver() == STITCH_OK; }
};

double Ms(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// The three auto runs of the detection, nothing else; false when a shape
// does not fit the photos.
bool ThreeRuns(CStitchContext *ctx, int n)
{
    CImageGrid &grid = ctx->m_grid;
    auto run = [&](int layout, int cols, int rows) {
        grid.m_nLayout = layout;
        if (!grid.SetShape(cols, rows)) {
            return false;
        }
        CArrangement arrangement(ctx, 0);
        arrangement.Run(n, n, ArrangeMode::Auto);
        return true;
    };
    if (!IsPrime(n) && !run(STITCH_TILE, n, 1)) {
        return false;
    }
    return run(STITCH_HORIZONTAL, n, 1) && run(STITCH_VERTICAL, 1, n);
}

void Detection(benchmark::State &state, const char *set, int layout)
{
    auto r = std::make_unique<SetRun>();
    if (!r->load(set)) {
        state.SkipWithError("the photo set is not there");
        return;
    }
    const int n = int(r->paths.size());
    double arrangeMs = 0.0;
    double runsMs = 0.0;
    double detectMs = 0.0;
    int found = -1;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r->renew(layout);
        enginetest::StitchOutputs arranged;
        Clock::time_point start = Clock::now();
        arranged.arrange(r->ctx, r->paths);
        arrangeMs += Ms(start);

        r->renew(STITCH_HORIZONTAL);
        start = Clock::now();
        if (!ThreeRuns(r->ctx, n)) {
            state.ResumeTiming();
            state.SkipWithError("a shape does not fit the photos");
            break;
        }
        runsMs += Ms(start);

        r->renew(STITCH_HORIZONTAL);
        state.ResumeTiming();
        start = Clock::now();
        DetectLayout(r->ctx, n, n);
        detectMs += Ms(start);
        found = r->ctx->m_grid.m_nLayout;
        ++runs;
    }
    state.counters["arrange_ms"] = arrangeMs / runs;
    state.counters["three_runs_ms"] = runsMs / runs;
    state.counters["detect_ms"] = detectMs / runs;
    state.counters["sift_ms"] = (detectMs - runsMs) / runs;
    state.counters["extra_ms"] = (detectMs - arrangeMs) / runs;
    state.counters["layout"] = found;
}

// One automatic stitch against the plain one (arrangement and stitch).
void WholeStitch(benchmark::State &state, const char *set, int layout)
{
    auto r = std::make_unique<SetRun>();
    if (!r->load(set)) {
        state.SkipWithError("the photo set is not there");
        return;
    }
    double plainMs = 0.0;
    double autoMs = 0.0;
    int runs = 0;
    for (auto _ : state) {
        r->renew(layout);
        enginetest::StitchOutputs plain;
        Clock::time_point start = Clock::now();
        plain.arrange(r->ctx, r->paths);
        plain.stitch(r->ctx);
        plainMs += Ms(start);

        StitchEngine_Destroy(r->ctx);
        const StitchCallbacks cb = r->host.callbacks();
        r->ctx = StitchEngine_Create(STITCH_HORIZONTAL, 0, 0, &cb);
        QStringList paths = r->paths;
        int32_t cols = int32_t(paths.size());
        int32_t rows = 1;
        STITCH_HANDLE result = nullptr;
        // The automatic stitch also builds the levels; the plain one's level
        // build happened in open().
        start = Clock::now();
        StitchEngine_StitchAuto(r->ctx, 0, r->sizes.data(), &cols, &rows, &paths, nullptr, &result, nullptr, nullptr,
                                nullptr, nullptr, nullptr);
        autoMs += Ms(start);
        ++runs;
    }
    state.counters["plain_ms"] = plainMs / runs;
    state.counters["auto_ms"] = autoMs / runs;
}

void BM_DetectFieldRow8(benchmark::State &state)
{
    Detection(state, "field-row8", STITCH_HORIZONTAL);
}
BENCHMARK(BM_DetectFieldRow8)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DetectParringtonRing18(benchmark::State &state)
{
    Detection(state, "parrington-ring18", STITCH_360);
}
BENCHMARK(BM_DetectParringtonRing18)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DetectBudapestGrid6(benchmark::State &state)
{
    Detection(state, "budapest-map-grid6", STITCH_TILE);
}
BENCHMARK(BM_DetectBudapestGrid6)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StitchAutoFieldRow8(benchmark::State &state)
{
    WholeStitch(state, "field-row8", STITCH_HORIZONTAL);
}
BENCHMARK(BM_StitchAutoFieldRow8)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StitchAutoParringtonRing18(benchmark::State &state)
{
    WholeStitch(state, "parrington-ring18", STITCH_360);
}
BENCHMARK(BM_StitchAutoParringtonRing18)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
