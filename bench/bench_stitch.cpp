// The whole stitch as the test host runs it (the probe's stitch steps),
// from the photo files to the written panorama: decode (the program's
// engine host, several photos at once, orientation applied, at 1/2 for half
// size), hand over, arrange (automatic grid, at most 4 x 4), register,
// compose and write the cropped result as JPEG. One benchmark per shared
// photo set at original (0) and half (1) size.
//
// The counters split one run into its stages: decode, hand-over (pyramid
// levels), arrangement, the registration's coarse pass, levels and colour
// balance (told apart by its progress reports), the composition's warp,
// colour match, trim, scratch writes, seam with its band blend and crop,
// and the write. Each set also prints them as a table, with the share of
// every stage in the whole run. After the timed runs one `skylace-probe stitch` process
// stitches the same set, and its own wall time and peak resident memory
// are reported too (probe_ms, probe_peak_rss_mb): the memory of one stitch,
// without the benchmark's earlier runs.

#include "StitchEngineStitch.h"
#include "composition/CompositionState.h"

#include "support_bench.h"
#include "support_scratch.h"
#include "support_stitch.h"
#include "vtphotoreader.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using benchsupport::Clock;
using benchsupport::secondsSince;

// When the registration's progress passes its stage marks: the coarse pass
// ends at 20, the levels at 80, the colour balance with the first 100.
struct ProgressMarks {
    Clock::time_point start;
    double dCoarseEnd = -1.0;
    double dLevelsEnd = -1.0;
    double dRegistrationEnd = -1.0;

    static ProgressMarks *&current()
    {
        static ProgressMarks *marks = nullptr;
        return marks;
    }

    static void onProgress(uint32_t percent, char *cancel, void *user)
    {
        if (ProgressMarks *self = current()) {
            const double t = secondsSince(self->start);
            if (percent >= 20 && self->dCoarseEnd < 0.0) {
                self->dCoarseEnd = t;
            }
            if (percent >= 80 && self->dLevelsEnd < 0.0) {
                self->dLevelsEnd = t;
            }
            if (percent >= 100 && self->dRegistrationEnd < 0.0) {
                self->dRegistrationEnd = t;
            }
        }
        VtEngineHost::progress(percent, cancel, user);
    }
};

struct Stages {
    double dDecode = 0.0;
    double dHandOver = 0.0;
    double dArrange = 0.0;
    double dCoarse = 0.0;
    double dLevels = 0.0;
    double dBalance = 0.0;
    double dCompose = 0.0;
    double dWrite = 0.0;
    double dTotal = 0.0;
    ComposeTimings compose;
};

// One stitch from the files to the written panorama, through the steps of
// the probe's stitch; false on any failure.
bool stitchOnce(const QStringList &paths, int mode, int scale, const QString &outPath, Stages &stages)
{
    fixtures::ScopedCacheHome cache;
    const Clock::time_point start = Clock::now();
    probe::HostedStitch run;
    bool ok = run.decode(paths, scale) == probe::StitchFailure::None;
    stages.dDecode += secondsSince(start);

    Clock::time_point t = Clock::now();
    StitchCallbacks callbacks = run.host.callbacks();
    callbacks.pfnProgress = &ProgressMarks::onProgress;
    ok = ok && run.create(mode, 0, &callbacks) == probe::StitchFailure::None &&
         run.handOver() == probe::StitchFailure::None;
    stages.dHandOver += secondsSince(t);

    t = Clock::now();
    ok = ok && run.arrange() == probe::StitchFailure::None;
    stages.dArrange += secondsSince(t);

    if (ok) {
        ComposeTimings timings;
        ProgressMarks marks;
        marks.start = Clock::now();
        ProgressMarks::current() = &marks;
        ok = run.stitch(&timings) == probe::StitchFailure::None;
        const double dStitch = secondsSince(marks.start);
        ProgressMarks::current() = nullptr;
        stages.dCoarse += std::max(marks.dCoarseEnd, 0.0);
        stages.dLevels += std::max(marks.dLevelsEnd - marks.dCoarseEnd, 0.0);
        stages.dBalance += std::max(marks.dRegistrationEnd - marks.dLevelsEnd, 0.0);
        stages.dCompose += std::max(dStitch - marks.dRegistrationEnd, 0.0);
        stages.compose.dWarp += timings.dWarp;
        stages.compose.dColourMatch += timings.dColourMatch;
        stages.compose.dTrim += timings.dTrim;
        stages.compose.dScratchWrites += timings.dScratchWrites;
        stages.compose.dSeam += timings.dSeam;
        stages.compose.dBandBlend += timings.dBandBlend;
        stages.compose.dCrop += timings.dCrop;
        stages.compose.nScratchBytes = timings.nScratchBytes;
    }
    if (ok) {
        t = Clock::now();
        ok = probe::writeCroppedResult(run.result, run.crop, outPath);
        stages.dWrite += secondsSince(t);
    }
    stages.dTotal += secondsSince(start);
    return ok;
}

// One `skylace-probe stitch` process on the set: its JSON, or an empty
// object when it failed.
QJsonObject probeRun(const QStringList &paths, int mode, int scale, const QString &outPath)
{
    QProcess probe;
    QStringList args{QStringLiteral("stitch"),
                     QStringLiteral("--mode"),
                     QString::number(mode),
                     QStringLiteral("--scale"),
                     QString::number(scale),
                     QStringLiteral("--out"),
                     outPath};
    args << paths;
    probe.start(QStringLiteral(SKYLACE_PROBE_PATH), args);
    if (!probe.waitForFinished(-1) || probe.exitCode() != 0) {
        return QJsonObject();
    }
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

// The stage table of one set: milliseconds per run of every stage, and the
// share of the whole run. Seam is the seam search alone; band blend its
// blending; scratch the writes of the warped photos; encode the crop and
// the JPEG write.
void printStageTable(const char *set, int scale, const Stages &stages, int runs)
{
    const double other = stages.dTotal - stages.dDecode - stages.dHandOver - stages.dArrange - stages.dCoarse -
                         stages.dLevels - stages.dBalance - stages.compose.dWarp - stages.compose.dColourMatch -
                         stages.compose.dSeam - stages.compose.dScratchWrites - stages.dWrite;
    const struct {
        const char *name;
        double seconds;
    } rows[] = {
        {"decode", stages.dDecode},
        {"hand-over", stages.dHandOver},
        {"arrange", stages.dArrange},
        {"coarse", stages.dCoarse},
        {"levels", stages.dLevels},
        {"balance", stages.dBalance},
        {"warp", stages.compose.dWarp},
        {"colour match", stages.compose.dColourMatch},
        {"seam", stages.compose.dSeam - stages.compose.dBandBlend},
        {"band blend", stages.compose.dBandBlend},
        {"scratch", stages.compose.dScratchWrites},
        {"encode", stages.dWrite},
        {"other", other},
    };
    std::printf("\n%s, %s size: stages in ms per run (%d runs)\n", set, scale == 0 ? "full" : "half", runs);
    for (const auto &row : rows) {
        std::printf("  %-13s %9.1f %5.1f %%\n", row.name, 1000.0 * row.seconds / runs,
                    stages.dTotal > 0.0 ? 100.0 * row.seconds / stages.dTotal : 0.0);
    }
    std::printf("  %-13s %9.1f\n", "total", 1000.0 * stages.dTotal / runs);
    std::fflush(stdout);
}

void stitchSet(benchmark::State &state, const char *set, int mode)
{
    VtPhotoReader::installAllocationLimit();
    const int scale = int(state.range(0));
    const QStringList paths = benchsupport::setFiles(QString::fromLatin1(set));
    if (paths.size() < 2) {
        state.SkipWithError("the photo set is not there");
        return;
    }
    QTemporaryDir out;
    const QString outPath = out.filePath(QStringLiteral("panorama.jpg"));
    Stages stages;
    int runs = 0;
    for (auto _ : state) {
        if (!stitchOnce(paths, mode, scale, outPath, stages)) {
            state.SkipWithError("the stitch failed");
            return;
        }
        ++runs;
    }
    printStageTable(set, scale, stages, runs);
    const auto ms = [runs](double seconds) { return 1000.0 * seconds / runs; };
    state.counters["total_ms"] = ms(stages.dTotal);
    state.counters["decode_ms"] = ms(stages.dDecode);
    state.counters["handover_ms"] = ms(stages.dHandOver);
    state.counters["arrange_ms"] = ms(stages.dArrange);
    state.counters["coarse_ms"] = ms(stages.dCoarse);
    state.counters["levels_ms"] = ms(stages.dLevels);
    state.counters["balance_ms"] = ms(stages.dBalance);
    state.counters["compose_ms"] = ms(stages.dCompose);
    state.counters["warp_ms"] = ms(stages.compose.dWarp);
    state.counters["colour_ms"] = ms(stages.compose.dColourMatch);
    state.counters["trim_ms"] = ms(stages.compose.dTrim);
    state.counters["scratch_ms"] = ms(stages.compose.dScratchWrites);
    state.counters["seam_blend_ms"] = ms(stages.compose.dSeam);
    state.counters["band_blend_ms"] = ms(stages.compose.dBandBlend);
    state.counters["crop_ms"] = ms(stages.compose.dCrop);
    state.counters["write_ms"] = ms(stages.dWrite);
    state.counters["scratch_mb"] = double(stages.compose.nScratchBytes) / (1024.0 * 1024.0);

    const QJsonObject probe = probeRun(paths, mode, scale, out.filePath(QStringLiteral("probe.jpg")));
    if (probe.isEmpty()) {
        state.SkipWithError("the probe's stitch failed");
        return;
    }
    state.counters["probe_ms"] = probe.value(QStringLiteral("ms")).toDouble();
    state.counters["probe_peak_rss_mb"] = probe.value(QStringLiteral("peak_rss_mb")).toDouble();
}

void BM_StitchFieldRow8(benchmark::State &state)
{
    stitchSet(state, "field-row8", STITCH_HORIZONTAL);
}
BENCHMARK(BM_StitchFieldRow8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StitchParringtonRing18(benchmark::State &state)
{
    stitchSet(state, "parrington-ring18", STITCH_360);
}
BENCHMARK(BM_StitchParringtonRing18)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StitchMakerspaceRing14(benchmark::State &state)
{
    stitchSet(state, "makerspace-ring14-9mp", STITCH_360);
}
BENCHMARK(BM_StitchMakerspaceRing14)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StitchWeirRow3(benchmark::State &state)
{
    stitchSet(state, "weir-row3", STITCH_HORIZONTAL);
}
BENCHMARK(BM_StitchWeirRow3)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StitchCathedralRow3(benchmark::State &state)
{
    stitchSet(state, "cathedral-row3", STITCH_HORIZONTAL);
}
BENCHMARK(BM_StitchCathedralRow3)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StitchWeirColumn3(benchmark::State &state)
{
    stitchSet(state, "weir-column3", STITCH_VERTICAL);
}
BENCHMARK(BM_StitchWeirColumn3)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StitchBudapestGrid6(benchmark::State &state)
{
    stitchSet(state, "budapest-map-grid6", STITCH_TILE);
}
BENCHMARK(BM_StitchBudapestGrid6)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
