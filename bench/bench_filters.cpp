// Throughput of the photo filters on a 6000 × 4000 24-bit buffer, in
// megapixels per second. Each iteration starts from the same scene; the copy
// that restores it is outside the timed region.

#include "ContrastSaturation.h"
#include "Looks.h"
#include "RadialEffects.h"
#include "ToneAdjust.h"
#include "WhiteBalance.h"

#include "support_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>

namespace {

// The scene size shared by every filter and by the MP/s counter: 24 megapixels of 24-bit pixels.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A function-local static, so the scene (seed 2024) is generated once, on the first call from
// runFilter before any timed loop, and then shared read-only by every benchmark.
const fixtures::Bgr24 &sceneImage()
{
    static const fixtures::Bgr24 image = fixtures::scene(kWidth, kHeight, 2024);
    return image;
}

void runFilter(benchmark::State &state, const std::function<void(fixtures::Bgr24 &)> &filter)
{
    const fixtures::Bgr24 &source = sceneImage();
    // A full copy of the scene, so filters that write in place never alter the shared scene
    // itself.
    fixtures::Bgr24 work = source;
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the whole buffer, any row padding included, so every iteration filters
        // identical input; timing is paused so the copy is not counted.
        std::memcpy(work.pixels.data(), source.pixels.data(), source.pixels.size());
        state.ResumeTiming();
        filter(work);
        // Makes the filter's writes count as observed, so they cannot be optimised away.
        benchmark::ClobberMemory();
    }
    // kIsIterationInvariantRate multiplies the value by the iteration count and divides by the
    // elapsed time: at 24 MP per run and 100 ms per run this reports 240 MP/s.
    state.counters["MP/s"] =
        benchmark::Counter(kWidth * static_cast<double>(kHeight) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Owns one tone-adjust object for a whole benchmark, so creating and freeing it stay outside the
// timed loop.
struct ToneHolder {
    CToneAdjust *tone = nullptr;
    ToneHolder() { ToneAdjustCreate(&tone); }
    ~ToneHolder() { ToneAdjustFree(tone); }
};

void BM_ContrastSaturation(benchmark::State &state)
{
    runFilter(state, [](fixtures::Bgr24 &img) {
        AdjustContrastSaturation(img.pixels.data(), img.width, img.height, img.stride, 30, 40);
    });
}

void BM_Brightness(benchmark::State &state)
{
    ToneHolder holder;
    runFilter(state, [&](fixtures::Bgr24 &img) {
        // The descriptor only wraps the work buffer; it is built inside the lambda because it must
        // point at the buffer just restored.
        ImageDescriptor d{img.width, img.height, kImageFormatBgr24, img.stride, img.pixels.data()};
        ToneAdjustBrightness(holder.tone, 40, &d);
    });
}

void BM_Sharpen(benchmark::State &state)
{
    ToneHolder holder;
    runFilter(state, [&](fixtures::Bgr24 &img) {
        ImageDescriptor d{img.width, img.height, kImageFormatBgr24, img.stride, img.pixels.data()};
        ToneAdjustSharpen(holder.tone, 60, &d);
    });
}

void BM_LookLut3D(benchmark::State &state)
{
    runFilter(state,
              [](fixtures::Bgr24 &img) { ApplyLookLut3D(img.pixels.data(), img.width, img.height, img.stride); });
}

void BM_Monochrome(benchmark::State &state)
{
    runFilter(state,
              [](fixtures::Bgr24 &img) { ConvertToMonochrome(img.pixels.data(), img.width, img.height, img.stride); });
}

void BM_ColorToning(benchmark::State &state)
{
    // Arg(1) and Arg(0) run the same toning with the protect flag on and then off.
    const bool protect = state.range(0) != 0;
    runFilter(state, [protect](fixtures::Bgr24 &img) {
        ApplyColorToning(img.pixels.data(), img.width, img.height, img.stride, 200, 150, 100, 60, protect);
    });
}

void BM_WhiteBalance(benchmark::State &state)
{
    CWhiteBalance *wb = nullptr;
    WhiteBalanceCreate(&wb);
    // The object is created before and freed after runFilter, so all iterations reuse one instance
    // and neither call is timed.
    runFilter(state, [wb](fixtures::Bgr24 &img) {
        ImageDescriptor d{img.width, img.height, kImageFormatBgr24, img.stride, img.pixels.data()};
        const WhiteBalanceParams params{kWhiteBalanceCustom, 6500, -15};
        WhiteBalanceApply(wb, &params, &d);
    });
    WhiteBalanceFree(wb);
}

// The blur and the warp read the scene and write a second buffer.
void BM_RadialGaussianBlur(benchmark::State &state)
{
    // The benchmark argument, 2 or 10, is the blur sigma.
    const auto sigma = static_cast<double>(state.range(0));
    // A copy of the scene, so the destination has the same width, height and stride as the source.
    fixtures::Bgr24 out = sceneImage();
    runFilter(state, [&](fixtures::Bgr24 &img) {
        BlendRadialGaussianBlur(img.pixels.data(), img.width, img.height, img.stride, out.pixels.data(), sigma, 50);
    });
}

void BM_WarpRadial(benchmark::State &state)
{
    fixtures::Bgr24 out = sceneImage();
    runFilter(state, [&](fixtures::Bgr24 &img) {
        WarpRadial(img.pixels.data(), img.width, img.height, img.stride, out.pixels.data(), 40);
    });
}

void BM_Vignette(benchmark::State &state)
{
    runFilter(state,
              [](fixtures::Bgr24 &img) { ApplyVignette(img.pixels.data(), img.width, img.height, img.stride, 60); });
}

} // namespace

// UseRealTime makes both the reported time and the MP/s rate wall-clock time rather than the main
// thread's CPU time.
BENCHMARK(BM_ContrastSaturation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Brightness)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sharpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LookLut3D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Monochrome)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorToning)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WhiteBalance)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadialGaussianBlur)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WarpRadial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Vignette)->Unit(benchmark::kMillisecond)->UseRealTime();
