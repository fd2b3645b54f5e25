// The pyramid build of one 6000 x 4000 photo (from the loaded DIB to every
// level), next to a memcpy of the level-0 bytes.

#include "image/EngineGlobals.h"
#include "model/StitchContext.h"
#include "support_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// One packed 24-bit DIB of a textured photo, made once.
std::vector<uint8_t> &Photo()
{
    static std::vector<uint8_t> block = [] {
        // 3 * 6000 bytes is already a multiple of four, so the stride stays 18000.
        const int stride = (3 * kWidth + 3) & ~3;
        std::vector<uint8_t> b(40 + size_t(stride) * kHeight);
        // A 40-byte header holds size, width and height in its first 12 bytes, then planes = 1 and
        // bit count = 24 at byte 12. The rest of the header stays zero.
        const int32_t header[] = {40, kWidth, kHeight};
        std::memcpy(b.data(), header, sizeof header);
        const uint16_t planesBits[] = {1, 24};
        std::memcpy(b.data() + 12, planesBits, sizeof planesBits);
        fixtures::Rng rng(7);
        // Only the pixel bytes after the header get noise, from the top byte of each random
        // number.
        for (size_t i = 40; i < b.size(); ++i) {
            b[i] = uint8_t(rng.next() >> 24);
        }
        return b;
    }();
    return block;
}

// The host hands out the same decoded block every time and keeps it.
int32_t LoadPhoto(const QString *, STITCH_HANDLE *out, void *)
{
    *out = Photo().data();
    return 0;
}
void GiveBack(STITCH_HANDLE *slot, void *)
{
    *slot = nullptr;
}

void BM_BuildLevels(benchmark::State &state)
{
    // Calling Photo once here keeps the one-time fill out of the timed loop.
    Photo();
    StitchCallbacks cb = {};
    cb.pfnLoadImage = LoadPhoto;
    cb.pfnFreeImage = GiveBack;
    InstallHostCallbacks(cb);
    CStitchContext ctx;
    const StitchImageSize size = {kWidth, kHeight};
    // Level range for one photo of the benchmark's size; the resulting coarsest level is reported
    // as a counter.
    ctx.CalcLevelRange(1, &size);
    for (auto _ : state) {
        CStitchImage record;
        record.m_photo.strPath = QStringLiteral("photo");
        record.m_photo.nReloadable = 1;
        if (record.BuildLevels(&ctx, 0, 100) != 0) {
            state.SkipWithError("level build failed");
            // On failure the loop stops so the record is not rebuilt.
            break;
        }
        benchmark::DoNotOptimize(record.m_photo.phLevels[1]);
        // Releasing the levels is kept out of the timing, so only the build is measured.
        state.PauseTiming();
        record.FreeAllLevels();
        state.ResumeTiming();
    }
    state.counters["levels"] = ctx.m_nCoarsestLevel;
    // Bytes counted are the pixel bytes alone, the same amount BM_CopyLevel0 copies, so the two
    // rates compare.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Photo().size() - 40));
}
BENCHMARK(BM_BuildLevels)->Unit(benchmark::kMillisecond);

void BM_CopyLevel0(benchmark::State &state)
{
    const std::vector<uint8_t> &src = Photo();
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        // Header bytes are skipped; only the level-0 pixel bytes are copied.
        std::memcpy(dst.data() + 40, src.data() + 40, src.size() - 40);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size() - 40));
}
BENCHMARK(BM_CopyLevel0)->Unit(benchmark::kMillisecond);

} // namespace
