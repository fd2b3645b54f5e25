// The fine-tune operations on a stitched panorama of field-row8 and
// makerspace-ring14-9mp at original size (the stitch itself runs once per
// set, before the timed loops): a seam preview (the program runs it on its
// GUI thread when a seam point is dragged) and a re-fit from three control
// points with its recomposition. The preview's counters split its time:
// reading the two warped images and masks back from the scratch store,
// routing (the check-only preview: reads, cost map and route) and the rest
// (band blend and paste).

#include "StitchEngine.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"

#include "support_enginehost.h"
#include "support_enginesession.h"
#include "support_fixtures.h"
#include "support_qimage.h"
#include "support_scratch.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QImageReader>

#include <sys/resource.h>

#include <chrono>
#include <map>
#include <memory>

using fixtures::Bgr24;

namespace {

using Clock = std::chrono::steady_clock;

double peakRssMb()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One set stitched as the program does (arranged, then stitched), and the
// lists the stitch handed out.
struct Stitched : enginetest::StitchOutputs {
    fixtures::ScopedCacheHome cache;
    enginetest::EngineHost host;
    CStitchContext *ctx = nullptr;
    double stitchSeconds = 0.0;

    ~Stitched() { StitchEngine_Destroy(ctx); }

    bool open(const QString &set, int layout)
    {
        const QString folder = fixtures::panoramaSet(set);
        if (folder.isEmpty()) {
            return false;
        }
        QStringList paths;
        std::vector<StitchImageSize> sizes;
        for (const QString &name : QDir(folder).entryList({"*.jpg", "*.JPG"}, QDir::Files, QDir::Name)) {
            QImageReader reader(folder + QLatin1Char('/') + name);
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            if (image.isNull()) {
                return false;
            }
            sizes.push_back(StitchImageSize{image.width(), image.height()});
            host.add(name, fixtures::fromImage(image));
            paths << name;
        }
        const StitchCallbacks callbacks = host.callbacks();
        ctx = StitchEngine_Create(layout, 0, 0, &callbacks);
        if (ctx == nullptr || StitchEngine_SetImages(ctx, int32_t(paths.size()), paths, sizes.data()) != STITCH_OK) {
            return false;
        }
        const auto start = Clock::now();
        if (StitchEngine_Arrange(ctx, &paths, &cols, &rows, true, 4, 4) != STITCH_OK) {
            return false;
        }
        QStringList kept;
        const int code = stitch(ctx, &kept);
        stitchSeconds = secondsSince(start);
        return code == STITCH_OK;
    }
};

// Each set is stitched once and shared by both benchmarks.
Stitched *stitchedSet(const QString &set, int layout)
{
    static std::map<QString, std::unique_ptr<Stitched>> cache;
    auto it = cache.find(set);
    if (it == cache.end()) {
        auto stitched = std::make_unique<Stitched>();
        if (!stitched->open(set, layout)) {
            stitched.reset();
        }
        it = cache.emplace(set, std::move(stitched)).first;
    }
    return it->second.get();
}

StitchCell cellOf(int col, int row)
{
    return (int64_t(row) << 32) | uint32_t(col);
}

// The pair in the middle of the row.
int middlePair(const Stitched &s)
{
    return s.cols / 2 - 1;
}

void runPreview(benchmark::State &state, const QString &set, int layout)
{
    Stitched *s = stitchedSet(set, layout);
    if (s == nullptr) {
        state.SkipWithError("could not stitch the set");
        return;
    }
    const int col = middlePair(*s);
    const StitchCell cell = cellOf(col, 0);
    uint16_t **slot = &s->seams[col];
    const uint16_t *path = *slot;
    const int width = s->rects[col].right - s->rects[col].left;
    const int last = path[1];
    const int row = last - (path[0] - 3) / 2;
    const int seamCol = path[2 + last - row];

    // A covered point off the seam: the check-only preview says whether
    // the edit would be routed.
    BlendPointEdit drag = {{-1, -1}, {-1, -1}, {-1, -1}};
    bool found = false;
    for (int offset : {width / 8, -width / 8, 6, -6}) {
        drag.ptDragged = POINT{seamCol + offset, row};
        bool changed = true;
        if (StitchEngine_FinetunePreview(s->ctx, cell, true, &drag, true, &changed, slot, nullptr) == STITCH_OK &&
            changed) {
            found = true;
            break;
        }
    }
    if (!found) {
        state.SkipWithError("no point of the overlap can be dragged");
        return;
    }
    const BlendPointEdit restore = {{-1, -1}, {-1, -1}, {-1, -1}};

    double previewSeconds = 0.0;
    double checkSeconds = 0.0;
    double loadSeconds = 0.0;
    double readBackMpx = 0.0;
    int runs = 0;
    CStitchImage &a = s->ctx->m_grid.m_pRecords[col];
    CStitchImage &b = s->ctx->m_grid.m_pRecords[col + 1];
    for (auto _ : state) {
        // Alternately drag and restore, so that every preview re-blends.
        const BlendPointEdit &edit = (runs % 2 == 0) ? drag : restore;
        bool changed = true;
        STITCH_HANDLE painted = nullptr;
        auto start = Clock::now();
        const int code = StitchEngine_FinetunePreview(s->ctx, cell, true, &edit, false, &changed, slot, &painted);
        previewSeconds += secondsSince(start);
        if (code != STITCH_OK || !changed) {
            state.SkipWithError("the preview did not re-blend");
            return;
        }
        state.PauseTiming();
        changed = true;
        start = Clock::now();
        StitchEngine_FinetunePreview(s->ctx, cell, true, &drag, true, &changed, slot, nullptr);
        checkSeconds += secondsSince(start);
        start = Clock::now();
        {
            CImage imageA, imageB;
            CMask maskA, maskB;
            if (!s->ctx->m_scratch.LoadImage(a.m_nSlotImage, imageA) ||
                !s->ctx->m_scratch.LoadMask(a.m_nSlotMask, maskA) ||
                !s->ctx->m_scratch.LoadImage(b.m_nSlotImage, imageB) ||
                !s->ctx->m_scratch.LoadMask(b.m_nSlotMask, maskB)) {
                state.SkipWithError("the scratch store did not give the images back");
                return;
            }
            if (imageA.Lock() != 0 || imageB.Lock() != 0) {
                state.SkipWithError("the images read back cannot be locked");
                return;
            }
            readBackMpx = (double(imageA.Width()) * imageA.Height() + double(imageB.Width()) * imageB.Height()) / 1e6;
            imageA.Unlock();
            imageB.Unlock();
        }
        loadSeconds += secondsSince(start);
        state.ResumeTiming();
        ++runs;
    }
    state.counters["preview_ms"] = 1000.0 * previewSeconds / runs;
    state.counters["read_back_ms"] = 1000.0 * loadSeconds / runs;
    state.counters["route_ms"] = 1000.0 * (checkSeconds - loadSeconds) / runs;
    state.counters["blend_paste_ms"] = 1000.0 * (previewSeconds - checkSeconds) / runs;
    state.counters["read_back_mpx"] = readBackMpx;
    state.counters["overlap_w"] = width;
    state.counters["overlap_h"] = s->rects[col].bottom - s->rects[col].top;
    state.counters["stitch_s"] = s->stitchSeconds;
    state.counters["peak_rss_mb"] = peakRssMb();
}

void runSetControlPoints(benchmark::State &state, const QString &set, int layout)
{
    Stitched *s = stitchedSet(set, layout);
    if (s == nullptr) {
        state.SkipWithError("could not stitch the set");
        return;
    }
    const StitchCell cell = cellOf(middlePair(*s), 0);
    ControlPointPair read[3];
    if (StitchEngine_GetControlPoints(s->ctx, cell, true, read) != STITCH_OK) {
        state.SkipWithError("the pair has no control points");
        return;
    }
    double seconds = 0.0;
    int runs = 0;
    for (auto _ : state) {
        ControlPointPair pairs[3] = {read[0], read[1], read[2]};
        const auto start = Clock::now();
        const int code = StitchEngine_SetControlPoints(s->ctx, pairs, cell, true, &s->result, &s->rects, &s->rectCount,
                                                       &s->seams, &s->seamCount, &s->crop);
        seconds += secondsSince(start);
        ++runs;
        if (code != STITCH_OK) {
            state.SkipWithError("the re-fit failed");
            return;
        }
    }
    state.counters["set_ms"] = 1000.0 * seconds / runs;
    state.counters["stitch_s"] = s->stitchSeconds;
    state.counters["peak_rss_mb"] = peakRssMb();
}

void BM_PreviewFieldRow8(benchmark::State &state)
{
    runPreview(state, QStringLiteral("field-row8"), STITCH_HORIZONTAL);
}
BENCHMARK(BM_PreviewFieldRow8)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SetControlPointsFieldRow8(benchmark::State &state)
{
    runSetControlPoints(state, QStringLiteral("field-row8"), STITCH_HORIZONTAL);
}
BENCHMARK(BM_SetControlPointsFieldRow8)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PreviewMakerspaceRing14(benchmark::State &state)
{
    runPreview(state, QStringLiteral("makerspace-ring14-9mp"), STITCH_360);
}
BENCHMARK(BM_PreviewMakerspaceRing14)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SetControlPointsMakerspaceRing14(benchmark::State &state)
{
    runSetControlPoints(state, QStringLiteral("makerspace-ring14-9mp"), STITCH_360);
}
BENCHMARK(BM_SetControlPointsMakerspaceRing14)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
