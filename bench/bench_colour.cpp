// Colour and focal-length stages at their usual sizes: one tone-curve table
// from a full histogram pair, the overlap colour match of a 1000 x 800
// photo, and one focal-length estimate over a row of five photos with 40
// point pairs per neighbour pair.

#include "image/ColorCorrection.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"
#include "registration/FocalEstimator.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>

namespace {

// A broad histogram and a darker copy of it (gain 0.7).
void histogramPair(std::array<uint32_t, 256> &target, std::array<uint32_t, 256> &source)
{
    target.fill(0);
    source.fill(0);
    for (int v = 0; v < 256; ++v) {
        const uint32_t n = 200 + uint32_t(150 * std::sin(v * 0.05) + 150);
        target[size_t(v)] += n;
        source[size_t(std::lround(v * 0.7))] += n;
    }
}

void BM_FitLut(benchmark::State &state)
{
    std::array<uint32_t, 256> target, source;
    histogramPair(target, source);
    CToneCurveFit fit;
    uint8_t lut[256];
    for (auto _ : state) {
        fit.FitLut(target.data(), source.data(), lut);
        benchmark::DoNotOptimize(lut);
    }
}
BENCHMARK(BM_FitLut)->Unit(benchmark::kMillisecond);

void fillImage(CImage &image, int w, int h, double gain)
{
    image.Create(w, h, 24);
    image.Lock();
    for (int y = 0; y < h; ++y) {
        BYTE *row = image.Row(y);
        for (int x = 0; x < w; ++x) {
            for (int k = 0; k < 3; ++k) {
                row[3 * x + k] = BYTE(std::lround(((x * 7 + y * 3 + k * 50) % 240) * gain));
            }
        }
    }
}

// Histograms over a 500 x 800 overlap, three fits and the whole photo through
// the tables; the photo is restored outside the timed region.
void BM_OverlapMatch(benchmark::State &state)
{
    const int w = 1000, h = 800;
    CImage canvas, photo, pristine;
    fillImage(canvas, w, h, 1.0);
    fillImage(photo, w, h, 0.7);
    fillImage(pristine, w, h, 0.7);
    CMask canvasMask(w, h), photoMask(w, h);
    std::memset(canvasMask.Bits(), 0xFF, canvasMask.Size());
    std::memset(photoMask.Bits(), 0xFF, photoMask.Size());
    COverlapMatch match;
    match.m_pNewImage = &photo;
    match.m_pNewMask = &photoMask;
    match.m_pCanvasImage = &canvas;
    match.m_pCanvasMask = &canvasMask;
    const RECT place = {0, 0, w, h};
    const RECT overlap = {500, 0, w, h};
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(photo.Bits(), pristine.Bits(), size_t(photo.Stride()) * h);
        state.ResumeTiming();
        benchmark::DoNotOptimize(match.Match(&overlap, &place, &place));
    }
    photo.Unlock();
    canvas.Unlock();
    pristine.Unlock();
}
BENCHMARK(BM_OverlapMatch)->Unit(benchmark::kMillisecond);

void BM_FocalEstimate(benchmark::State &state)
{
    CStitchContext ctx;
    const int n = 5;
    ctx.m_grid.Allocate(n);
    ctx.m_grid.m_nLayout = 0;
    if (!ctx.m_grid.SetShape(n, 1, n)) {
        state.SkipWithError("the grid does not fit its records");
        return;
    }
    g_nMaxWidth = 2000;
    g_nMaxHeight = 1500;
    // Pairs of a 20-degree turn at focal 1800, level 1.
    const double f = 900.0, cx = 499.5, cy = 374.75, a = 20.0 * 3.141592653589793 / 180.0;
    for (int i = 0; i < n; ++i) {
        CStitchImage &r = ctx.m_grid.m_pRecords[i];
        r.m_photo.nWidth = 2000;
        r.m_photo.nHeight = 1500;
        int k = 0;
        for (int j = 0; j < 80 && k < kMaxPairPoints; ++j) {
            const double u = 20 + (j * 37) % 500 - cx, v = 20 + (j * 53) % 700 - cy;
            const double x = u * std::cos(a) + f * std::sin(a), z = -u * std::sin(a) + f * std::cos(a);
            const double ax = cx + f * x / z, ay = cy + f * v / z;
            if (ax < 0 || ax > 999 || ay < 0 || ay > 749) {
                continue;
            }
            r.m_right.points.pairs[k++] = {{LONG(ax), LONG(ay)}, {LONG(u + cx), LONG(v + cy)}};
        }
        r.m_right.points.nCount = k;
    }
    CFocalEstimator estimator(&ctx);
    FocalEstimate result;
    for (auto _ : state) {
        estimator.Estimate(1, &result);
        benchmark::DoNotOptimize(result);
    }
    state.counters["focal"] = result.dFocal;
}
BENCHMARK(BM_FocalEstimate)->Unit(benchmark::kMillisecond);

} // namespace
