// The seam of one pair at a working-level size: the path search alone, and
// a whole run (cost map, search, the map's scratch file and the band blend).

#include "composition/BandFilters.h"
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
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 400;   // across the seam
constexpr int kHeight = 1200; // along it

// Times only the path search, over a cost map of random values, so no image work enters the time;
// the returned path is held in a unique_ptr array, freed with delete[] at the end of each run.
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

// Copies width × 3 bytes per row, so the image must be locked and at least as large as the pixels.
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
    // Scratch files go under the temporary folder; the map's scratch file is removed by
    // RemoveAllScratch after the loop.
    ctx.m_scratch.SetFolder(dir.path());
    ctx.m_nFinestLevel = 0;
    // The grid holds the pair's two records; if the shape does not fit them, the benchmark is
    // skipped before any image is made.
    ctx.m_grid.Allocate(2);
    if (!ctx.m_grid.SetShape(2, 1, 2)) {
        state.SkipWithError("the grid does not fit its records");
        return;
    }

    const fixtures::Bgr24 a = fixtures::scene(kWidth, kHeight, 1);
    const fixtures::Bgr24 b = fixtures::scene(kWidth, kHeight, 2);
    CImage imageA(kWidth, kHeight, 24);
    CImage imageB(kWidth, kHeight, 24);
    // Rows are written only after Lock; photo A is filled once, photo B again in every run.
    imageA.Lock();
    imageB.Lock();
    fill(imageA, a);
    CMask maskA(kWidth, kHeight);
    CMask maskB(kWidth, kHeight);
    // Every mask byte is set, so the whole of both photos counts as covered.
    for (int y = 0; y < kHeight; ++y) {
        std::memset(maskA.Row(y), 0xFF, maskA.Stride());
        std::memset(maskB.Row(y), 0xFF, maskB.Stride());
    }
    // The overlap spans both images entirely, and both places are the empty rectangle at the
    // origin.
    const RECT overlap = {0, 0, kWidth, kHeight};
    const RECT place = {0, 0, 0, 0};
    for (auto _ : state) {
        state.PauseTiming();
        // B is refilled outside the timing, so every run starts from the same pixels.
        fill(imageB, b);
        state.ResumeTiming();
        CSeamFinder finder(&ctx, &imageA, &maskA, &imageB, &maskB);
        benchmark::DoNotOptimize(finder.Run(&overlap, &place, &place, ctx.m_grid.GetAt(0, 0), PairSide::Right, 0, 100));
    }
    ctx.RemoveAllScratch();
}
BENCHMARK(BM_SeamRun)->Unit(benchmark::kMillisecond);

// The band blend's filters on one channel of a band 257 cells wide and
// 2000 seam rows long, as BlendBand runs them: Gaussian levels of both
// images, Laplacian levels, the merge at every level and the collapse.
// Argument 0 takes the plain filters, 1 the vector ones.
void BM_BandFilters(benchmark::State &state)
{
    const kernels::Form form = state.range(0) == 0 ? kernels::Form::Plain : kernels::Form::Vector;
    constexpr int kBand = 257;
    constexpr int kRows = 2000;
    // The filter taps of one reduce and one expand, passed as they stand to every call.
    const int reduce[5] = {8, 5, 1, 0, 0};
    const int expand[5] = {8, 8, 5, 2, 1};
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<int16_t> a[3];
    std::vector<int16_t> b[3];
    std::vector<int32_t> w[3];
    std::vector<int32_t> r[3];
    for (int l = 0; l < 3; ++l) {
        // Each level halves both sides: 257 × 2000, then 128 × 1000, then 64 × 500.
        const size_t n = size_t(kBand >> l) * size_t(kRows >> l);
        a[l].resize(n);
        b[l].resize(n);
        w[l].resize(n);
        r[l].resize(n);
    }
    for (size_t i = 0; i < a[0].size(); ++i) {
        // The weight is 4096 in the left 128 columns of each row and 0 in the rest.
        w[0][i] = int32_t(i % kBand) < kBand / 2 ? 4096 : 0;
    }
    bandfilters::Scratch scratch;
    // The weight pyramid is built once, before the timing, with the default form.
    for (int l = 0; l < 2; ++l) {
        bandfilters::Reduce(w[l].data(), kBand >> l, kRows >> l, w[l + 1].data(), reduce, scratch);
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < a[0].size(); ++i) {
            a[0][i] = int16_t(byte(rng));
            b[0][i] = int16_t(byte(rng));
        }
        state.ResumeTiming();
        for (int l = 0; l < 2; ++l) {
            bandfilters::Reduce(a[l].data(), kBand >> l, kRows >> l, a[l + 1].data(), reduce, scratch, form);
            bandfilters::Reduce(b[l].data(), kBand >> l, kRows >> l, b[l + 1].data(), reduce, scratch, form);
        }
        // Subtracting (−1) each coarser level expanded turns levels 0 and 1 into Laplacian levels
        // in place; level 2 stays Gaussian.
        for (int l = 0; l < 2; ++l) {
            bandfilters::ExpandInto(a[l + 1].data(), kBand >> (l + 1), kRows >> (l + 1), a[l].data(), kBand >> l, -1,
                                    expand, scratch, form);
            bandfilters::ExpandInto(b[l + 1].data(), kBand >> (l + 1), kRows >> (l + 1), b[l].data(), kBand >> l, -1,
                                    expand, scratch, form);
        }
        // The merge runs at all three levels, weighting a against b into r.
        for (int l = 0; l < 3; ++l) {
            bandfilters::Merge(a[l].data(), b[l].data(), w[l].data(), r[l].data(), a[l].size(), form);
        }
        // Coarse to fine: r[2] is added (+1) into r[1], then r[1] into r[0], so r[0] holds the
        // collapsed band.
        for (int l = 1; l >= 0; --l) {
            bandfilters::ExpandInto(r[l + 1].data(), kBand >> (l + 1), kRows >> (l + 1), r[l].data(), kBand >> l, +1,
                                    expand, scratch, form);
        }
        benchmark::DoNotOptimize(r[0].data());
    }
}
BENCHMARK(BM_BandFilters)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
