// The adjusting processor on a 24-megapixel image with the six settings the
// adjusting frame writes all away from their defaults. The frame re-runs it
// on every slider change, on one pool thread.

#include "VtAdjustingProcessor.h"

#include "support_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

void BM_ProcessFrameSettings(benchmark::State &state)
{
    const int width = 6000;
    const int height = 4000;
    const fixtures::Bgr24 source = fixtures::scene(width, height, 24);
    fixtures::Bgr24 work = source;

    VtAdjustingSettings settings;
    settings.contrast = 25;
    settings.saturation = 30;
    settings.brightness = 20;
    settings.sharpness = 50;
    settings.temperature = 6500;
    settings.tint = -15;
    VtAdjustingProcessor processor(width, height);
    processor.setSettings(settings);

    for (auto _ : state) {
        // The frame processes a fresh copy of the loaded image every time.
        state.PauseTiming();
        std::memcpy(work.pixels.data(), source.pixels.data(), source.pixels.size());
        state.ResumeTiming();
        processor.process(work.pixels.data(), width, height, work.stride);
        benchmark::DoNotOptimize(work.pixels.data());
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(width) * height * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_ProcessFrameSettings)->Unit(benchmark::kMillisecond)->UseRealTime();
