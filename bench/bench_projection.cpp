// The per-pixel projection the warps run, the canvas layout of a row and
// the closed row's global alignment with its focal-length bisection.

#include "composition/CanvasLayout.h"
#include "composition/GlobalAligner.h"
#include "composition/Projection.h"
#include "model/StitchContext.h"
#include "registration/ModelFitter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr double kPi = 3.141592653589793;

// Builds a yaw rotation about y and a pitch rotation about x, then returns their product, with the
// yaw matrix passed to Multiply first.
CMatrix3 yawPitch(double yaw, double pitch)
{
    CMatrix3 y, p, out;
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    const double yv[9] = {cy, 0, sy, 0, 1, 0, -sy, 0, cy};
    const double pv[9] = {1, 0, 0, 0, cp, -sp, 0, sp, cp};
    for (int i = 0; i < 9; ++i) {
        y.m[i] = yv[i];
        p.m[i] = pv[i];
    }
    CMatrix3::Multiply(out, y, p);
    return out;
}

// One photo's worth of panorama pixels (1500 x 1000) mapped back into it.
void BM_PanoramaToImage(benchmark::State &state)
{
    const ProjectionKind kind = ProjectionKind(state.range(0));
    // The first constructor argument is 3 for Sphere and 0 for every other kind.
    const CProjection projection(kind == ProjectionKind::Sphere ? 3 : 0, kind);
    const CMatrix3 M = yawPitch(0.3, 0.1);
    const double radius = 1800.0;
    const double focal = 1800.0;
    for (auto _ : state) {
        double sum = 0.0;
        // Covers 1000 rows centred on zero by 1500 columns, each taken as a point at distance
        // radius along z.
        for (int y = -500; y < 500; ++y) {
            for (int x = 0; x < 1500; ++x) {
                // img is reset for each pixel so that every call starts from the same z = focal.
                CVector3 img(0, 0, focal);
                projection.PanoramaToImage(CVector3(x, y, radius), img, M);
                // Summing the results keeps the calls from being optimised away.
                sum += img.x + img.y;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    // Counts 1.5 million mapped pixels per iteration.
    state.SetItemsProcessed(state.iterations() * 1500 * 1000);
}
BENCHMARK(BM_PanoramaToImage)
    ->Arg(int(ProjectionKind::Cylinder))
    ->Arg(int(ProjectionKind::Sphere))
    ->Unit(benchmark::kMillisecond);

// A row of six 4000 x 3000 photos at level 1 (7000 outline points each).
void BM_CanvasLayoutRow(benchmark::State &state)
{
    CStitchContext ctx;
    const int n = 6;
    ctx.m_dFocal = 3500.0;
    ctx.m_grid.Allocate(n);
    ctx.m_grid.m_nLayout = 0;
    // A single row of six records; if the grid rejects that shape, the benchmark is skipped.
    if (!ctx.m_grid.SetShape(n, 1, n)) {
        state.SkipWithError("the grid does not fit its records");
        return;
    }
    for (int i = 0; i < n; ++i) {
        CStitchImage &r = ctx.m_grid.m_pRecords[i];
        r.m_photo.nWidth = 4000;
        r.m_photo.nHeight = 3000;
        // Yaws step by -0.45 rad from -0.52, so photo 5 sits at -2.77 rad.
        r.m_place.mGlobal = yawPitch(-0.52 - 0.45 * i, 0.0);
    }
    std::unique_ptr<CBlendRecord[]> records(new CBlendRecord[n]);
    RECT canvas;
    for (auto _ : state) {
        // The layout is made afresh on each run over the same context, records and canvas
        // rectangle at level 1.
        CCanvasLayout layout(&canvas, records.get(), &ctx, 1);
        benchmark::DoNotOptimize(layout.Layout());
    }
}
BENCHMARK(BM_CanvasLayoutRow)->Unit(benchmark::kMillisecond);

// Eight photos around a full turn, 12 point pairs each: 20 refits of the
// ring while the focal length is bisected.
void BM_AlignRing(benchmark::State &state)
{
    const int n = 8;
    const double focal = 600.0;
    const double cx = 399.5, cy = 299.5;
    CStitchContext ctx;
    ctx.m_grid.Allocate(n);
    ctx.m_grid.m_nLayout = 2;
    if (!ctx.m_grid.SetShape(n, 1, n)) {
        state.SkipWithError("the grid does not fit its records");
        return;
    }
    // One step is -45 degrees for eight photos. Its transpose, which undoes the step, carries a
    // photo's rays into the next photo's frame.
    const CMatrix3 step = yawPitch(-2 * kPi / n, 0.0);
    CMatrix3 back;
    step.TransposeTo(back);
    for (int k = 0; k < n; ++k) {
        CStitchImage &r = ctx.m_grid.m_pRecords[k];
        r.m_photo.nWidth = 800;
        r.m_photo.nHeight = 600;
        // Resetting the count keeps exactly 12 pairs on each record's right side.
        r.m_right.points.nCount = 0;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 3; ++j) {
                // Four columns at 550, 630, 710 and 790 (549.5 rounds up) and three rows at 40,
                // 300 and 560 place the 12 points in the right-hand half of the 800 x 600 photo.
                const double x = std::round(cx + 150 + 80 * i);
                const double y = std::round(40 + 260 * j);
                CVector3 b;
                // Each pixel becomes a ray at depth -focal, is turned back by one step, and is
                // projected into the neighbour through the same focal length and centre.
                back.Transform(CVector3(x - cx, y - cy, -focal), b);
                ControlPointPair &pair = r.m_right.points.pairs[r.m_right.points.nCount++];
                pair.ptImage = POINT{int32_t(x), int32_t(y)};
                pair.ptNeighbour =
                    POINT{int32_t(std::lround(cx - focal * b.x / b.z)), int32_t(std::lround(cy - focal * b.y / b.z))};
            }
        }
    }
    for (auto _ : state) {
        // Untimed, each run puts the focal length back 5% above the true 600 and refits, so every
        // timed alignment starts from the same state.
        state.PauseTiming();
        ctx.m_dFocal = focal * 1.05;
        CModelFitter(&ctx).Fit(0, ctx.m_dFocal);
        state.ResumeTiming();
        CVector3 axis;
        double angle = 0.0;
        benchmark::DoNotOptimize(CGlobalAligner(&ctx).AlignRing(&axis, &angle, 0));
    }
}
BENCHMARK(BM_AlignRing)->Unit(benchmark::kMillisecond);

} // namespace
