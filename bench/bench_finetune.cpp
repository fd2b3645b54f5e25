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

#include "support_bench.h"
#include "support_scratch.h"
#include "support_stitch.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

using benchsupport::Clock;
using benchsupport::secondsSince;

// One set stitched as the probe's stitch does (decoded at original size,
// arranged, then stitched).
struct Stitched {
    // Declared before run, so it is destroyed after run.
    fixtures::ScopedCacheHome cache;
    probe::HostedStitch run;
    // Covers arrangement and stitch only; decoding, context creation and hand-over come before the
    // clock starts.
    double stitchSeconds = 0.0;

    // Stops at the first failing step; an empty or missing set also gives false.
    bool open(const QString &set, int layout)
    {
        const QStringList paths = benchsupport::setFiles(set);
        if (paths.isEmpty() || run.decode(paths, 0) != probe::StitchFailure::None ||
            run.create(layout, 0) != probe::StitchFailure::None || run.handOver() != probe::StitchFailure::None) {
            return false;
        }
        const auto start = Clock::now();
        const bool ok = run.arrange() == probe::StitchFailure::None && run.stitch() == probe::StitchFailure::None;
        stitchSeconds = secondsSince(start);
        return ok;
    }
};

// Each set is stitched once and shared by both benchmarks.
Stitched *stitchedSet(const QString &set, int layout)
{
    // Keyed by set name alone, so the layout of the first call wins. A failed stitch stores a null
    // pointer, so later calls return null without trying again. Entries live until the program
    // exits.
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
    // The row goes in the high 32 bits and the column in the low 32. The cast to uint32_t stops a
    // negative column from sign-extending into the row bits. Column 3, row 0 gives 3.
    return (int64_t(row) << 32) | uint32_t(col);
}

// The pair in the middle of the row.
int middlePair(const Stitched &s)
{
    // Pair index col joins records col and col + 1. Eight columns give pair 3 (photos 3 and 4);
    // fourteen give pair 6.
    return s.run.cols / 2 - 1;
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
    // The preview receives the address of the seam entry, so it can replace the path there.
    uint16_t **slot = &s->run.seams[col];
    const uint16_t *path = *slot;
    const int width = s->run.overlaps[col].right - s->run.overlaps[col].left;
    const int last = path[1];
    // The row and column are computed from the path's two leading values. With path[0] = 203 and
    // path[1] = 150, row = 150 - 100 = 50 and the column is read from path[102].
    const int row = last - (path[0] - 3) / 2;
    const int seamCol = path[2 + last - row];

    // A covered point off the seam: the check-only preview says whether
    // the edit would be routed.
    BlendPointEdit drag = {{-1, -1}, {-1, -1}, {-1, -1}};
    bool found = false;
    // Tries an eighth of the overlap width to either side of the seam, then 6 pixels to either
    // side. The first point for which the check-only preview reports a change is kept.
    for (int offset : {width / 8, -width / 8, 6, -6}) {
        drag.ptDragged = POINT{seamCol + offset, row};
        bool changed = true;
        if (StitchEngine_FinetunePreview(s->run.ctx, cell, true, &drag, true, &changed, slot, nullptr) == STITCH_OK &&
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
    CStitchImage &a = s->run.ctx->m_grid.m_pRecords[col];
    CStitchImage &b = s->run.ctx->m_grid.m_pRecords[col + 1];
    for (auto _ : state) {
        // Alternately drag and restore, so that every preview re-blends.
        const BlendPointEdit &edit = (runs % 2 == 0) ? drag : restore;
        bool changed = true;
        STITCH_HANDLE painted = nullptr;
        auto start = Clock::now();
        const int code = StitchEngine_FinetunePreview(s->run.ctx, cell, true, &edit, false, &changed, slot, &painted);
        previewSeconds += secondsSince(start);
        if (code != STITCH_OK || !changed) {
            state.SkipWithError("the preview did not re-blend");
            return;
        }
        // The paused region times a check-only preview and a read-back of both images and masks,
        // using the wall clock, only for the split counters. The library's reported time excludes
        // all of it.
        state.PauseTiming();
        changed = true;
        start = Clock::now();
        StitchEngine_FinetunePreview(s->run.ctx, cell, true, &drag, true, &changed, slot, nullptr);
        checkSeconds += secondsSince(start);
        start = Clock::now();
        {
            CImage imageA, imageB;
            CMask maskA, maskB;
            if (!s->run.ctx->m_scratch.LoadImage(a.m_slots[ComposeSlot::Image], imageA) ||
                !s->run.ctx->m_scratch.LoadMask(a.m_slots[ComposeSlot::Mask], maskA) ||
                !s->run.ctx->m_scratch.LoadImage(b.m_slots[ComposeSlot::Image], imageB) ||
                !s->run.ctx->m_scratch.LoadMask(b.m_slots[ComposeSlot::Mask], maskB)) {
                state.SkipWithError("the scratch store did not give the images back");
                return;
            }
            if (imageA.Lock() != 0 || imageB.Lock() != 0) {
                state.SkipWithError("the images read back cannot be locked");
                return;
            }
            // Megapixels of both images read back; only the last run's value is kept.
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
    // The check-only preview includes its own reads, so routing is the check time minus the
    // read-back time. The full preview minus the check is the blend and paste. Preview 120 ms,
    // check 80 ms and read-back 30 ms give route 50 ms and blend_paste 40 ms.
    state.counters["route_ms"] = 1000.0 * (checkSeconds - loadSeconds) / runs;
    state.counters["blend_paste_ms"] = 1000.0 * (previewSeconds - checkSeconds) / runs;
    state.counters["read_back_mpx"] = readBackMpx;
    state.counters["overlap_w"] = width;
    state.counters["overlap_h"] = s->run.overlaps[col].bottom - s->run.overlaps[col].top;
    state.counters["stitch_s"] = s->stitchSeconds;
    state.counters["peak_rss_mb"] = probe::peakRssMb();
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
    // Reads the pair's three control points once, before the loop.
    if (StitchEngine_GetControlPoints(s->run.ctx, cell, true, read) != STITCH_OK) {
        state.SkipWithError("the pair has no control points");
        return;
    }
    double seconds = 0.0;
    int runs = 0;
    for (auto _ : state) {
        // A fresh copy for each run, so every re-fit starts from the points as first read.
        ControlPointPair pairs[3] = {read[0], read[1], read[2]};
        const auto start = Clock::now();
        // Passes run's own result, overlap, seam and crop fields as the outputs. The preview
        // benchmark reads the same fields through the shared cache.
        const int code =
            StitchEngine_SetControlPoints(s->run.ctx, pairs, cell, true, &s->run.result, &s->run.overlaps,
                                          &s->run.overlapCount, &s->run.seams, &s->run.seamCount, &s->run.crop);
        seconds += secondsSince(start);
        ++runs;
        if (code != STITCH_OK) {
            state.SkipWithError("the re-fit failed");
            return;
        }
    }
    state.counters["set_ms"] = 1000.0 * seconds / runs;
    state.counters["stitch_s"] = s->stitchSeconds;
    state.counters["peak_rss_mb"] = probe::peakRssMb();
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
