// One photo warped onto its place in the panorama, for each warp: a noise
// photo at level 0 (1620 x 1080, focal length 1400 pixels, or 2268 x 4032,
// 2886 pixels), turned a little, its place and spans made by the canvas
// layout. The row warp runs
// with colour tables that change every value and with identity tables (the
// sampler skips them); the closed row has identity tables and a drift angle
// that changes along each column, as the ring's layout makes it.

#include "composition/CanvasLayout.h"
#include "composition/CompositionState.h"
#include "composition/PhotoWarp.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

enum WarpCase { kRowTables, kRowIdentity, kColumn, kRing, kGrid };

// The photo: field-row8's size or makerspace-ring14-9mp's upright size
// (its focal length as the ring's fit finds it).
struct PhotoSize {
    int nWidth;
    int nHeight;
    double dFocal;
};
constexpr PhotoSize kSizes[] = {{1620, 1080, 1400.0}, {2268, 4032, 2886.0}};

CMatrix3 turned(double yaw, double pitch, double roll)
{
    CMatrix3 a, b, c, ab, out;
    a.SetAxisAngle(CVector3(0.0, 1.0, 0.0), yaw);
    b.SetAxisAngle(CVector3(1.0, 0.0, 0.0), pitch);
    c.SetAxisAngle(CVector3(0.0, 0.0, 1.0), roll);
    CMatrix3::Multiply(ab, a, b);
    CMatrix3::Multiply(out, ab, c);
    return out;
}

void BM_Warp(benchmark::State &state)
{
    const int kind = int(state.range(0));
    const PhotoSize size = kSizes[state.range(1)];
    const int kWidth = size.nWidth;
    const int kHeight = size.nHeight;
    const double kFocal = size.dFocal;
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    InstallHostCallbacks(StitchCallbacks{});

    CImage photo;
    if (photo.Create(kWidth, kHeight, 24) != 0 || photo.Lock() != 0) {
        state.SkipWithError("no photo");
        return;
    }
    std::mt19937 rng(5);
    for (int y = 0; y < kHeight; ++y) {
        BYTE *row = photo.Row(y);
        for (int x = 0; x < 3 * kWidth; ++x) {
            row[x] = BYTE(rng() >> 24);
        }
    }

    const int layout = kind == kColumn ? STITCH_VERTICAL
                       : kind == kRing ? STITCH_360
                       : kind == kGrid ? STITCH_TILE
                                       : STITCH_HORIZONTAL;
    CStitchContext ctx;
    ctx.m_dFocal = kFocal;
    ctx.m_nCompositor = layout == STITCH_TILE ? COMPOSITOR_GRID : COMPOSITOR_STRIP;
    ctx.m_grid.Allocate(1);
    ctx.m_grid.m_nLayout = layout;
    if (!ctx.m_grid.SetShape(1, 1, 1)) {
        state.SkipWithError("the grid does not fit its records");
        return;
    }
    CStitchImage &record = ctx.m_grid.m_pRecords[0];
    record.m_photo.nWidth = kWidth;
    record.m_photo.nHeight = kHeight;
    record.m_place.mGlobal = turned(0.35, 0.04, 0.02);
    record.m_place.nBrightness = 3;
    for (int v = 0; v < 256; ++v) {
        const bool identity = kind != kRowTables && kind != kGrid;
        record.m_place.lutBlue[v] = BYTE(identity ? v : std::min(255, v + v / 9));
        record.m_place.lutGreen[v] = BYTE(identity ? v : v * 250 / 255);
        record.m_place.lutRed[v] = BYTE(identity ? v : std::min(255, v + 4));
    }

    CCompositionState composition(&ctx, 0u);
    composition.SetPerimeter();
    composition.m_pBlendRecords = new CBlendRecord[1];
    composition.m_nBlendRecords = 1;
    CCanvasLayout canvasLayout(&composition.m_rcCanvas, composition.m_pBlendRecords, &ctx, 0);
    int rc = 0;
    if (kind == kRing) {
        composition.m_pAxis = new CVector3(0.02, 0.9996, 0.02);
        rc = canvasLayout.LayoutRing(*composition.m_pAxis, 0.05);
    } else {
        rc = canvasLayout.Layout();
    }
    if (rc != 0) {
        state.SkipWithError("no layout");
        return;
    }
    composition.m_dRadius = canvasLayout.Radius();

    int64_t pixels = 0;
    for (auto _ : state) {
        CImage *pOut = nullptr;
        CMask *pMask = nullptr;
        bool locked = false;
        CPhotoWarp warps(composition);
        const int result = kind == kColumn ? warps.WarpColumn(&photo, &record, 0, &pOut, &pMask, &locked, 0, 100)
                           : kind == kGrid ? warps.WarpGrid(&photo, &record, 0, &pOut, &pMask, &locked, 0, 100)
                                           : warps.WarpRow(&photo, &record, 0, &pOut, &pMask, &locked, 0, 100);
        std::unique_ptr<CImage> out(pOut);
        std::unique_ptr<CMask> mask(pMask);
        if (result != 0) {
            state.SkipWithError("warp failed");
            return;
        }
        pixels = int64_t(out->Width()) * out->Height();
    }
    state.counters["place_mpx"] = double(pixels) / 1e6;
    state.SetItemsProcessed(state.iterations() * pixels);
}
BENCHMARK(BM_Warp)
    ->ArgNames({"case", "size"})
    ->Args({kRowTables, 0})
    ->Args({kRowIdentity, 0})
    ->Args({kColumn, 0})
    ->Args({kRing, 0})
    ->Args({kGrid, 0})
    ->Args({kRowTables, 1})
    ->Args({kRing, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
