// The seam of one pair at a working-level size: the path search alone, and
// a whole run (cost map, search, the map's scratch file and the band blend).

#include "composition/SeamFinder.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"
#include "support_fixtures.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 400;   // across the seam
constexpr int kHeight = 1200; // along it

void BM_SeamPathSearch(benchmark::State &state)
{
    fixtures::Rng rng(5);
    std::vector<uint16_t> map(size_t(kWidth) * kHeight);
    for (uint16_t &v : map) {
        v = uint16_t(rng.uniform(0, 765));
    }
    for (auto _ : state) {
        std::unique_ptr<uint16_t[]> path(CSeamFinder::FindPath(map.data(), kWidth, kHeight));
        benchmark::DoNotOptimize(path.get());
    }
}
BENCHMARK(BM_SeamPathSearch)->Unit(benchmark::kMillisecond);

void fill(CImage &image, const fixtures::Bgr24 &pixels)
{
    for (int y = 0; y < pixels.height; ++y) {
        std::memcpy(image.Row(y), pixels.row(y), size_t(pixels.width) * 3);
    }
}

void BM_SeamRun(benchmark::State &state)
{
    InstallHostCallbacks(StitchCallbacks{});
    QTemporaryDir dir;
    CStitchContext ctx;
    ctx.m_scratch.SetFolder(dir.path());
    ctx.m_nFinestLevel = 0;
    ctx.m_grid.Allocate(2);
    ctx.m_grid.m_nCols = 2;
    ctx.m_grid.m_nRows = 1;
    ctx.m_grid.m_nCount = 2;

    const fixtures::Bgr24 a = fixtures::scene(kWidth, kHeight, 1);
    const fixtures::Bgr24 b = fixtures::scene(kWidth, kHeight, 2);
    CImage imageA(kWidth, kHeight, 24);
    CImage imageB(kWidth, kHeight, 24);
    imageA.Lock();
    imageB.Lock();
    fill(imageA, a);
    CMask maskA(kWidth, kHeight);
    CMask maskB(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        std::memset(maskA.Row(y), 0xFF, maskA.Stride());
        std::memset(maskB.Row(y), 0xFF, maskB.Stride());
    }
    const RECT overlap = {0, 0, kWidth, kHeight};
    const RECT place = {0, 0, 0, 0};
    for (auto _ : state) {
        state.PauseTiming();
        fill(imageB, b);
        state.ResumeTiming();
        CSeamFinder finder(&ctx, &imageA, &maskA, &imageB, &maskB);
        benchmark::DoNotOptimize(finder.Run(&overlap, &place, &place, ctx.m_grid.GetAt(0, 0), true, 0, 100));
    }
    ctx.RemoveAllScratch();
}
BENCHMARK(BM_SeamRun)->Unit(benchmark::kMillisecond);

} // namespace
