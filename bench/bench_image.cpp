// CImage copy and resize of a 6000 x 4000 24-bit photo, beside a plain memcpy
// of the same pixel bytes so the ratio to memory speed shows. The resize
// includes making the destination block (a fresh, zeroed host block, as the
// engine makes it); at full size that block is large enough to come from
// fresh pages on every run.

#include "image/Image.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

void fillNoise(CImage &image)
{
    image.Lock();
    uint32_t state = 12345;
    const size_t bytes = image.Header()->biSizeImage;
    BYTE *p = image.Bits();
    for (size_t i = 0; i < bytes; ++i) {
        state = state * 1664525u + 1013904223u;
        p[i] = static_cast<BYTE>(state >> 24);
    }
    image.Unlock();
}

size_t pixelBytes(int width, int height)
{
    return static_cast<size_t>(CImage::StrideOf(width, 24)) * static_cast<size_t>(height);
}

void BM_ImageCopy(benchmark::State &state)
{
    CImage source(kWidth, kHeight, 24);
    CImage dest(kWidth, kHeight, 24);
    fillNoise(source);
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.CopyTo(&dest));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * pixelBytes(kWidth, kHeight));
}

void BM_MemcpyCopy(benchmark::State &state)
{
    const size_t bytes = pixelBytes(kWidth, kHeight);
    std::vector<uint8_t> source(bytes, 7);
    std::vector<uint8_t> dest(bytes, 0);
    for (auto _ : state) {
        std::memcpy(dest.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

// Resize to the size given by the arguments (per mille of the original).
void BM_ImageResize(benchmark::State &state)
{
    const int w = static_cast<int>(kWidth * state.range(0) / 1000);
    const int h = static_cast<int>(kHeight * state.range(0) / 1000);
    CImage source(kWidth, kHeight, 24);
    fillNoise(source);
    CImage dest;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CImage::Resize(&source, &dest, w, h));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * pixelBytes(kWidth, kHeight));
    state.counters["out_w"] = w;
}

} // namespace

BENCHMARK(BM_ImageCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageResize)->Arg(500)->Arg(1000)->Arg(250)->Unit(benchmark::kMillisecond);
