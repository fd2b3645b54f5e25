// Composition only (registration and colour balance run before the timed
// loop): eight generated 6000 x 4000 views in a row, composed with the
// rotations they were made with, and the photo sets field-row8 and
// makerspace-ring14-9mp at original and half size, registered first. The
// counters split one composition into its stages (warp, colour match, trim,
// scratch writes, seam with its band blend, crop), give the scratch bytes
// written and the process's peak resident memory.

#include "composition/CompositionDriver.h"
#include "image/Image.h"
#include "model/StitchContext.h"
#include "registration/ColorBalance.h"
#include "registration/Registration.h"

#include "support_bench.h"
#include "support_enginesession.h"
#include "support_memory.h"
#include "support_qimage.h"
#include "support_spherescene.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

using fixtures::Bgr24;

namespace {

using Clock = std::chrono::steady_clock;

// One engine context over photos held by a test host.
struct Project : enginetest::EngineSession {
    bool open(int layout, std::vector<Bgr24> photos)
    {
        return EngineSession::open(layout, std::move(photos)) == STITCH_OK;
    }

    // The whole registration (focal estimate and colour balance).
    bool registerPhotos() { return CRegistration(ctx).Run() == 0; }
};

void runComposition(benchmark::State &state, Project &project)
{
    ComposeTimings sum;
    double total = 0.0;
    int runs = 0;
    const double rssBefore = probe::peakRssMb();
    for (auto _ : state) {
        ComposeTimings timings;
        const auto start = Clock::now();
        CCompositionDriver composition(project.ctx, unsigned(project.ctx->m_nFinestLevel));
        composition.State().m_pTimings = &timings;
        const int rc = composition.Compose(false);
        total += std::chrono::duration<double>(Clock::now() - start).count();
        ++runs;
        if (rc != 0) {
            state.SkipWithError("composition failed");
            return;
        }
        sum.dWarp += timings.dWarp;
        sum.dColourMatch += timings.dColourMatch;
        sum.dTrim += timings.dTrim;
        sum.dScratchWrites += timings.dScratchWrites;
        sum.dSeam += timings.dSeam;
        sum.dCrop += timings.dCrop;
        sum.nScratchBytes = timings.nScratchBytes;
        const RECT &canvas = project.ctx->m_rcCanvas;
        state.counters["canvas_mpx"] = double(canvas.right - canvas.left) * (canvas.bottom - canvas.top) / 1e6;
    }
    state.counters["total_ms"] = 1000.0 * total / runs;
    state.counters["warp_ms"] = 1000.0 * sum.dWarp / runs;
    state.counters["colour_ms"] = 1000.0 * sum.dColourMatch / runs;
    state.counters["trim_ms"] = 1000.0 * sum.dTrim / runs;
    state.counters["scratch_ms"] = 1000.0 * sum.dScratchWrites / runs;
    state.counters["seam_blend_ms"] = 1000.0 * sum.dSeam / runs;
    state.counters["crop_ms"] = 1000.0 * sum.dCrop / runs;
    state.counters["scratch_mb"] = double(sum.nScratchBytes) / (1024.0 * 1024.0);
    state.counters["peak_rss_mb"] = probe::peakRssMb();
    state.counters["rss_before_mb"] = rssBefore;
}

// Eight views of the sphere scene, 40 degrees apart, 6000 x 4000 with a
// focal length of 5000 pixels. Rendered at a quarter of the size (in
// parallel: set-up only) and enlarged, which keeps the geometry.
void BM_ComposeGeneratedRow8(benchmark::State &state)
{
    auto project = std::make_unique<Project>();
    {
        constexpr int kWidth = 6000;
        constexpr int kHeight = 4000;
        constexpr double kFocal = 5000.0;
        std::vector<fixtures::Rotation> rotations;
        for (int i = 0; i < 8; ++i) {
            rotations.push_back(fixtures::viewRotation(i * 40.0 * 3.141592653589793 / 180.0, 0.01 * (i % 3), 0.0));
        }
        std::vector<Bgr24> photos(8);
        std::vector<std::thread> workers;
        for (int i = 0; i < 8; ++i) {
            workers.emplace_back([&, i] {
                const Bgr24 small = fixtures::sphereView(kWidth / 4, kHeight / 4, kFocal / 4, rotations[size_t(i)]);
                QImage image(small.width, small.height, QImage::Format_RGB888);
                for (int y = 0; y < small.height; ++y) {
                    uchar *dst = image.scanLine(y);
                    for (int x = 0; x < small.width; ++x) {
                        dst[3 * x] = small.at(x, y)[2];
                        dst[3 * x + 1] = small.at(x, y)[1];
                        dst[3 * x + 2] = small.at(x, y)[0];
                    }
                }
                photos[size_t(i)] =
                    fixtures::fromImage(image.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            });
        }
        for (std::thread &t : workers) {
            t.join();
        }
        if (!project->open(STITCH_HORIZONTAL, std::move(photos))) {
            state.SkipWithError("could not set the photos");
            return;
        }
        CStitchContext *ctx = project->ctx;
        ctx->m_dFocal = kFocal;
        for (int i = 0; i < 8; ++i) {
            CStitchImage &r = ctx->m_grid.m_pRecords[i];
            SetIdentityTables(r);
            const fixtures::Rotation pair =
                fixtures::relativeRotation(rotations[size_t(i)], rotations[size_t((i + 1) % 8)]);
            std::memcpy(r.m_mRight.m, pair.m, sizeof pair.m);
        }
    }
    runComposition(state, *project);
}
BENCHMARK(BM_ComposeGeneratedRow8)->Unit(benchmark::kMillisecond)->Iterations(2);

// A photo set decoded at full size (scale 0) or half size (1), in name
// order (or reversed), registered before the timed loop.
void composeSet(benchmark::State &state, const QString &set, int layout)
{
    const int scale = int(state.range(0));
    auto project = std::make_unique<Project>();
    std::vector<Bgr24> photos = benchsupport::readSet(set, 1 << scale);
    if (photos.empty()) {
        state.SkipWithError("the photo set is not there");
        return;
    }
    if (photos.size() < 2 || !project->open(layout, std::move(photos)) || !project->registerPhotos()) {
        state.SkipWithError("could not register the photos");
        return;
    }
    runComposition(state, *project);
}

void BM_ComposeFieldRow8(benchmark::State &state)
{
    composeSet(state, QStringLiteral("field-row8"), STITCH_HORIZONTAL);
}
BENCHMARK(BM_ComposeFieldRow8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ComposeMakerspaceRing14(benchmark::State &state)
{
    composeSet(state, QStringLiteral("makerspace-ring14-9mp"), STITCH_360);
}
BENCHMARK(BM_ComposeMakerspaceRing14)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
