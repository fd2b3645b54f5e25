// Packing one decoded 1620 x 1080 photo into the engine's 24-bit DIB, as the
// photo loader does at every level-0 load: straight from the decoder's
// format, next to converting the whole photo to RGB888 first and packing
// that.

#include "vtdib.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

QImage photo(QImage::Format format)
{
    QImage image(1620, 1080, QImage::Format_ARGB32);
    uint32_t state = 7;
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1103515245u + 12345u;
            row[x] = 0xFF000000u | (state >> 8);
        }
    }
    return image.convertToFormat(format);
}

// The whole-photo conversion, then rows bottom-up with red and blue swapped.
void *packAfterConversion(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const size_t stride = (size_t(image.width()) * 3 + 3) & ~size_t(3);
    auto *block = static_cast<uint8_t *>(std::calloc(1, 40 + stride * size_t(image.height())));
    for (int i = 0; i < image.height(); ++i) {
        const uchar *src = image.constScanLine(image.height() - 1 - i);
        uint8_t *dst = block + 40 + stride * size_t(i);
        for (int x = 0; x < image.width(); ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    return block;
}

void BM_PackDirect(benchmark::State &state)
{
    const QImage image = photo(QImage::Format(state.range(0)));
    for (auto _ : state) {
        void *dib = VtDib::pack(image);
        benchmark::DoNotOptimize(dib);
        std::free(dib);
    }
}

void BM_PackAfterConversion(benchmark::State &state)
{
    const QImage image = photo(QImage::Format(state.range(0)));
    for (auto _ : state) {
        void *dib = packAfterConversion(image);
        benchmark::DoNotOptimize(dib);
        std::free(dib);
    }
}

} // namespace

// RGB32 is what the JPEG and PNG decoders hand out for colour photos,
// ARGB32 what PNG gives with an alpha channel.
BENCHMARK(BM_PackDirect)->Arg(QImage::Format_RGB32)->Arg(QImage::Format_ARGB32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackAfterConversion)->Arg(QImage::Format_RGB32)->Arg(QImage::Format_ARGB32)->Unit(benchmark::kMillisecond);
