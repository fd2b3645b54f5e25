// The adjusting processor on a 24-megapixel image with the six settings the
// adjusting frame writes all away from their defaults. The frame re-runs it
// on every slider change, on one pool thread.
//
// Every benchmark takes the row path as its argument (0 plain, 1 vector), so
// one run shows both; on a loaded machine run them interleaved:
//   bench_processor --benchmark_repetitions=6 --benchmark_enable_random_interleaving=true
// The single filters beside the whole chain show where its time goes.

#include "ContrastSaturation.h"
#include "ToneAdjust.h"
#include "VtAdjustingProcessor.h"
#include "WhiteBalance.h"

#include "support_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

rowform::Form formOf(const benchmark::State &state)
{
    return state.range(0) == 0 ? rowform::Form::Plain : rowform::Form::Vector;
}

// Runs `work` on a fresh copy of the test image per iteration (the frame
// processes a fresh copy of the loaded image every time); only `work` is
// timed.
void onFreshCopies(benchmark::State &state, const std::function<void(fixtures::Bgr24 &)> &work)
{
    static const fixtures::Bgr24 source = fixtures::scene(kWidth, kHeight, 24);
    fixtures::Bgr24 image = source;
    state.SetLabel(formOf(state) == rowform::Form::Plain ? "plain" : "vector");
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(image.pixels.data(), source.pixels.data(), source.pixels.size());
        state.ResumeTiming();
        work(image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_ProcessFrameSettings(benchmark::State &state)
{
    VtAdjustingSettings settings;
    settings.contrast = 25;
    settings.saturation = 30;
    settings.brightness = 20;
    settings.sharpness = 50;
    settings.temperature = 6500;
    settings.tint = -15;
    VtAdjustingProcessor processor(kWidth, kHeight);
    processor.setSettings(settings);
    processor.setForm(formOf(state));
    onFreshCopies(state, [&processor](fixtures::Bgr24 &image) {
        processor.process(image.pixels.data(), image.width, image.height, image.stride);
    });
}

void BM_ContrastSaturation(benchmark::State &state)
{
    const rowform::Form form = formOf(state);
    onFreshCopies(state, [form](fixtures::Bgr24 &image) {
        AdjustContrastSaturation(image.pixels.data(), image.width, image.height, image.stride, 25, 30, form);
    });
}

void BM_Sharpen(benchmark::State &state)
{
    const rowform::Form form = formOf(state);
    onFreshCopies(state, [form](fixtures::Bgr24 &image) {
        SharpenLuma(image.pixels.data(), image.width, image.height, image.stride, 50, form);
    });
}

void BM_WhiteBalance(benchmark::State &state)
{
    const rowform::Form form = formOf(state);
    CWhiteBalance *wb = nullptr;
    WhiteBalanceCreate(&wb);
    const WhiteBalanceParams params{kWhiteBalanceCustom, 6500, -15};
    onFreshCopies(state, [form, wb, &params](fixtures::Bgr24 &image) {
        ImageDescriptor d{image.width, image.height, kImageFormatBgr24, image.stride, image.pixels.data()};
        WhiteBalanceTable table;
        WhiteBalancePrepare(wb, &params, &d, &table);
        for (int y = 0; y < image.height; ++y) {
            WhiteBalanceRow(table, image.row(y), image.width, form);
        }
    });
    WhiteBalanceFree(wb);
}

} // namespace

BENCHMARK(BM_ProcessFrameSettings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ContrastSaturation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sharpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WhiteBalance)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
