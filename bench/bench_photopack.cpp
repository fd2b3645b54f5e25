// Packing one decoded 1620 x 1080 photo into the engine's 24-bit DIB:
// straight from the decoder's format, next to converting the whole photo to
// RGB888 first and packing that. And reading one 1620 x 1080 JPEG for the
// engine: decoded straight into the DIB, next to the toolkit's picture
// packed afterwards.

#include "vtdib.h"
#include "vtphotoreader.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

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

// A JPEG of a photo-like picture (smooth gradients with some grain) in a
// folder that lives as long as the process.
QString jpegPhoto()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QImage image(1620, 1080, QImage::Format_RGB888);
        uint32_t state = 11;
        for (int y = 0; y < image.height(); ++y) {
            uchar *line = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                state = state * 1103515245u + 12345u;
                const int grain = int(state >> 29);
                line[3 * x] = uchar((x / 7 + grain) & 255);
                line[3 * x + 1] = uchar((y / 5 + grain) & 255);
                line[3 * x + 2] = uchar(((x + y) / 11) & 255);
            }
        }
        const QString file = dir.filePath(QStringLiteral("photo.jpg"));
        image.save(file, "jpg", 90);
        return file;
    }();
    return path;
}

void BM_ReadJpegPacked(benchmark::State &state)
{
    const QString path = jpegPhoto();
    for (auto _ : state) {
        const VtPhotoReader::Packed packed = VtPhotoReader::readPacked(path, int(state.range(0)));
        benchmark::DoNotOptimize(packed.dib.get());
    }
}

void BM_ReadJpegThenPack(benchmark::State &state)
{
    const QString path = jpegPhoto();
    for (auto _ : state) {
        const VtPhotoReader::Result read = VtPhotoReader::read(path, int(state.range(0)));
        void *dib = VtDib::pack(read.image);
        benchmark::DoNotOptimize(dib);
        std::free(dib);
    }
}

} // namespace

// Full and half size.
BENCHMARK(BM_ReadJpegPacked)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJpegThenPack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// RGB32 is what the JPEG and PNG decoders hand out for colour photos,
// ARGB32 what PNG gives with an alpha channel.
BENCHMARK(BM_PackDirect)->Arg(QImage::Format_RGB32)->Arg(QImage::Format_ARGB32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackAfterConversion)->Arg(QImage::Format_RGB32)->Arg(QImage::Format_ARGB32)->Unit(benchmark::kMillisecond);
