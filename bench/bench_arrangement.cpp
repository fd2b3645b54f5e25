// The arrangement of photos already reduced to their coarsest level (64 x 48,
// the size real photos have there): a closed ring and a row, from matching
// every ordered pair to the reordered records; long rows of a repetitive
// scene, whole and their ordering search alone; and one strip match alone.

#include "arrangement/Arrangement.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "model/StitchContext.h"
#include "support_fixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kStep = 40;

void *MakeDib(const fixtures::Bgr24 &photo)
{
    const int stride = (3 * photo.width + 3) & ~3;
    auto *block = static_cast<uint8_t *>(std::calloc(1, 40 + size_t(stride) * photo.height));
    const int32_t header[] = {40, photo.width, photo.height};
    std::memcpy(block, header, sizeof header);
    const uint16_t planesBits[] = {1, 24};
    std::memcpy(block + 12, planesBits, sizeof planesBits);
    for (int i = 0; i < photo.height; ++i) {
        std::memcpy(block + 40 + size_t(i) * stride, photo.row(photo.height - 1 - i), size_t(3) * photo.width);
    }
    return block;
}

void FreeBlock(STITCH_HANDLE *slot, void *)
{
    std::free(*slot);
    *slot = nullptr;
}

// A scene of `width` whose content repeats every `period` pixels, with a
// seeded grain of -3 .. 3 on top so that no two views are exactly alike: a
// fence, a facade of equal windows.
fixtures::Bgr24 RepetitiveScene(int width, int height, int period)
{
    const fixtures::Bgr24 tile = fixtures::scene(period, height, 29);
    fixtures::Rng rng(31);
    fixtures::Bgr24 scene(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t *p = tile.at(x % period, y);
            auto grain = [&](uint8_t v) { return uint8_t(std::clamp(int(v) + rng.uniform(-3, 3), 0, 255)); };
            scene.set(x, y, grain(p[0]), grain(p[1]), grain(p[2]));
        }
    }
    return scene;
}

// A context whose n records hold views of one scene as their only level,
// handed over in a scrambled order; false when its row cannot be shaped.
bool FillContext(CStitchContext &ctx, int layout, int n, int period = 0)
{
    StitchCallbacks cb = {};
    cb.pfnFreeImage = FreeBlock;
    InstallHostCallbacks(cb);
    const int sceneWidth = layout == STITCH_360 ? kStep * n : kStep * (n - 1) + kWidth;
    const fixtures::Bgr24 scene =
        period > 0 ? RepetitiveScene(sceneWidth, kHeight + 8, period) : fixtures::scene(sceneWidth, kHeight + 8, 17);
    ctx.m_grid.Allocate(n);
    ctx.m_grid.m_nLayout = layout;
    if (!ctx.m_grid.SetShape(n, 1, n)) {
        return false;
    }
    ctx.m_nCoarsestLevel = 0;
    ctx.m_nFinestLevel = 0;
    for (int i = 0; i < n; ++i) {
        const int k = (i * 11) % n; // 11 is prime to every count used here
        fixtures::Bgr24 view(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t *p = scene.at((kStep * k + x) % sceneWidth, y + 4);
                view.set(x, y, p[0], p[1], p[2]);
            }
        }
        CStitchImage &record = ctx.m_grid.m_pRecords[i];
        record.m_photo.phLevels = new STITCH_HANDLE[1];
        record.m_photo.phLevels[0] = MakeDib(view);
        record.m_photo.nLevelsHeld = 1;
        record.m_photo.nReloadable = 0; // never released between iterations
        record.m_photo.nWidth = kWidth;
        record.m_photo.nHeight = kHeight;
        record.m_photo.strPath = QString::number(k);
    }
    return true;
}

void BM_Arrange(benchmark::State &state, int layout)
{
    CStitchContext ctx;
    if (!FillContext(ctx, layout, int(state.range(0)))) {
        state.SkipWithError("the row does not fit its records");
        return;
    }
    for (auto _ : state) {
        CArrangement arrangement(&ctx, 0);
        benchmark::DoNotOptimize(arrangement.Run(4, 4, ArrangeMode::Plain));
    }
}

void BM_ArrangeRing(benchmark::State &state)
{
    BM_Arrange(state, STITCH_360);
}
void BM_ArrangeRow(benchmark::State &state)
{
    BM_Arrange(state, STITCH_HORIZONTAL);
}

// A row of n views of a scene repeating every 24 pixels: the whole run.
void BM_ArrangeRepetitiveRow(benchmark::State &state)
{
    CStitchContext ctx;
    if (!FillContext(ctx, STITCH_HORIZONTAL, int(state.range(0)), 24)) {
        state.SkipWithError("the row does not fit its records");
        return;
    }
    for (auto _ : state) {
        CArrangement arrangement(&ctx, 0);
        benchmark::DoNotOptimize(arrangement.Run(4, 4, ArrangeMode::Plain));
    }
}

// The same row's ordering search alone, from the candidate lists matched
// once: pruning, the incoming lists and the chain search.
void BM_OrderRepetitiveRow(benchmark::State &state)
{
    CStitchContext ctx;
    const int n = int(state.range(0));
    if (!FillContext(ctx, STITCH_HORIZONTAL, n, 24)) {
        state.SkipWithError("the row does not fit its records");
        return;
    }
    std::vector<std::vector<NeighbourCandidate>> lists{size_t(n)};
    {
        CArrangement arrangement(&ctx, 0);
        arrangement.BuildCandidates();
        for (int i = 0; i < n; ++i) {
            const CStitchImage &record = ctx.m_grid.m_pRecords[i];
            lists[size_t(i)].assign(record.m_arrange.pCandRight, record.m_arrange.pCandRight + (n - 1));
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i) {
            CStitchImage &record = ctx.m_grid.m_pRecords[i];
            record.m_arrange.Free();
            record.m_arrange.pCandRight = new NeighbourCandidate[size_t(n - 1)];
            std::copy(lists[size_t(i)].begin(), lists[size_t(i)].end(), record.m_arrange.pCandRight);
            record.m_arrange.nCandRight = n - 1;
        }
        state.ResumeTiming();
        CArrangement arrangement(&ctx, 0);
        arrangement.PruneCandidates();
        if (arrangement.BuildIncoming() == 0) {
            benchmark::DoNotOptimize(arrangement.OrderChain());
        }
        state.counters["steps"] = double(arrangement.SearchSteps());
        state.counters["bounded"] = arrangement.SearchBudgetSpent() ? 1 : 0;
    }
}

void BM_MatchStrip(benchmark::State &state)
{
    const fixtures::Bgr24 scene = fixtures::scene(kStep + kWidth, kHeight, 23);
    void *blockA = MakeDib(fixtures::crop(scene, 0, 0, kWidth, kHeight));
    void *blockB = MakeDib(fixtures::crop(scene, kStep, 0, kWidth, kHeight));
    InstallHostCallbacks(StitchCallbacks{});
    CImage a;
    CImage b;
    a.Attach(blockA);
    b.Attach(blockB);
    a.Lock();
    b.Lock();
    const OffsetWindow window = CArrangement::SearchWindow(kWidth, kHeight, WindowKind::Horizontal);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CArrangement::MatchStrip(a, b, window));
    }
    a.Unlock();
    b.Unlock();
    a.Release();
    b.Release();
    std::free(blockA);
    std::free(blockB);
}

} // namespace

BENCHMARK(BM_ArrangeRing)->Arg(18)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrangeRow)->Arg(8)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrangeRepetitiveRow)->Arg(35)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OrderRepetitiveRow)->Arg(35)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MatchStrip)->Unit(benchmark::kMicrosecond);
