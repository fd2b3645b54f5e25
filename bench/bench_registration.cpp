// The registration driver: one pair of 6000 x 4000 photos at full size
// (every pyramid level) with a fixed focal length, and the shared sets
// "field-row8" and "parrington-ring18" at full size and
// "makerspace-ring14-9mp" at half size, each in the order the arrangement
// gives, with the focal length estimated. The counters split one run into
// the coarse pass, the refinement and model fit of the levels, the focal
// estimates and the colour balance.

#include "image/Image.h"
#include "model/StitchContext.h"
#include "registration/PatchDots.h"
#include "registration/Registration.h"
#include "registration/RosenfeldCorner.h"

#include "support_bench.h"
#include "support_enginesession.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

using fixtures::Bgr24;

namespace {

using Clock = std::chrono::steady_clock;

// A large textured scene made quickly: smooth value noise over several
// octaves plus a seeded fine grain, so that every pyramid level has corners.
Bgr24 largeScene(int w, int h, uint32_t seed)
{
    fixtures::Rng rng(seed);
    constexpr int kLattice = 64;
    std::vector<float> lattice(static_cast<size_t>(kLattice) * kLattice * 3);
    for (float &v : lattice) {
        v = static_cast<float>(rng.unit());
    }
    auto noise = [&](double x, double y, int ch) {
        const int x0 = static_cast<int>(std::floor(x));
        const int y0 = static_cast<int>(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        auto at = [&](int i, int j) {
            return lattice[(static_cast<size_t>(((j % kLattice) + kLattice) % kLattice) * kLattice +
                            ((i % kLattice) + kLattice) % kLattice) *
                               3 +
                           ch];
        };
        const double top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
        const double bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
        return top * (1 - fy) + bottom * fy;
    };
    Bgr24 img(w, h);
    const double scales[4] = {1.0 / 900, 1.0 / 210, 1.0 / 47, 1.0 / 11};
    const double weights[4] = {90, 60, 40, 25};
    for (int y = 0; y < h; ++y) {
        uint8_t *row = img.row(y);
        for (int x = 0; x < w; ++x) {
            for (int ch = 0; ch < 3; ++ch) {
                double v = 20;
                for (int o = 0; o < 4; ++o) {
                    v += weights[o] * noise(x * scales[o] + 7 * o, y * scales[o] + 13 * o, ch);
                }
                v += static_cast<double>(rng.next() & 15);
                row[3 * x + ch] = static_cast<uint8_t>(std::min(255.0, v));
            }
        }
    }
    return img;
}

// One context with its photos, kept across benchmark iterations.
struct Project : enginetest::EngineSession {
    int32_t model = MODEL_ROTATION;
    double focal = 0;

    // A focal length of 0 is estimated (rotation model), any other is held.
    // The photos are arranged first when `arrange` is set.
    bool open(int layout, std::vector<Bgr24> photos, double f, bool arrange = false)
    {
        if (EngineSession::open(layout, std::move(photos), {}, 0, f > 0 ? 2 : 0) != STITCH_OK) {
            return false;
        }
        if (arrange) {
            enginetest::StitchOutputs arranged;
            if (arranged.arrange(ctx, paths) != STITCH_OK) {
                return false;
            }
        }
        model = ctx->m_nModel;
        focal = f;
        return true;
    }
};

void runRegistration(benchmark::State &state, Project &project)
{
    std::map<std::string, double> stepSeconds;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        // Every run starts from the same model and focal length.
        project.ctx->m_nModel = project.model;
        project.ctx->m_dFocal = project.focal;
        const auto start = Clock::now();
        auto last = start;
        CRegistration registration(project.ctx);
        registration.SetObserver([&](RegistrationStep step, int) {
            const auto now = Clock::now();
            const double seconds = std::chrono::duration<double>(now - last).count();
            last = now;
            switch (step) {
            case RegistrationStep::CoarsePass:
                stepSeconds["coarse"] += seconds;
                break;
            case RegistrationStep::Refine:
            case RegistrationStep::Fit:
                stepSeconds["levels"] += seconds;
                break;
            case RegistrationStep::FocalEstimate:
                stepSeconds["focal"] += seconds;
                break;
            case RegistrationStep::ColourBalance:
                stepSeconds["balance"] += seconds;
                break;
            }
        });
        const int rc = registration.Run();
        total += std::chrono::duration<double>(Clock::now() - start).count();
        ++runs;
        if (rc != 0) {
            state.SkipWithError("registration failed");
            return;
        }
    }
    for (const auto &[name, seconds] : stepSeconds) {
        state.counters[name + "_ms"] = 1000.0 * seconds / runs;
    }
    state.counters["total_ms"] = 1000.0 * total / runs;
    state.counters["focal_px"] = project.ctx->m_dFocal;
}

void registerSharedSet(benchmark::State &state, const char *set, int layout, size_t count, int divisor)
{
    auto project = std::make_unique<Project>();
    std::vector<Bgr24> photos = benchsupport::readSet(QString::fromLatin1(set), divisor);
    if (photos.size() != count) {
        state.SkipWithError("the photo set is not there");
        return;
    }
    if (!project->open(layout, std::move(photos), 0.0, true)) {
        state.SkipWithError("could not set and arrange the photos");
        return;
    }
    runRegistration(state, *project);
}

void BM_RegisterPair6000x4000(benchmark::State &state)
{
    // One context at a time: the project lives for this benchmark only.
    auto project = std::make_unique<Project>();
    {
        const Bgr24 scene = largeScene(10000, 4100, 5);
        std::vector<Bgr24> photos = {fixtures::crop(scene, 0, 60, 6000, 4000),
                                     fixtures::crop(scene, 3900, 20, 6000, 4000)};
        if (!project->open(STITCH_HORIZONTAL, std::move(photos), 9000.0)) {
            state.SkipWithError("could not set the photos");
            return;
        }
    }
    runRegistration(state, *project);
}
BENCHMARK(BM_RegisterPair6000x4000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RegisterFieldRow8(benchmark::State &state)
{
    registerSharedSet(state, "field-row8", STITCH_HORIZONTAL, 8, 1);
}
BENCHMARK(BM_RegisterFieldRow8)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RegisterParringtonRing18(benchmark::State &state)
{
    registerSharedSet(state, "parrington-ring18", STITCH_360, 18, 1);
}
BENCHMARK(BM_RegisterParringtonRing18)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RegisterMakerspaceRing14HalfSize(benchmark::State &state)
{
    registerSharedSet(state, "makerspace-ring14-9mp", STITCH_360, 14, 2);
}
BENCHMARK(BM_RegisterMakerspaceRing14HalfSize)->Unit(benchmark::kMillisecond)->Iterations(2);

// Where level 0 of the large pair goes: the host's photo loader (a DIB of
// 6000 x 4000 made from the decoded photo), and the corner detector over
// the overlap of the neighbour (about 2100 x 3600 pixels).
void BM_HostLoadLevel0(benchmark::State &state)
{
    enginetest::EngineHost host;
    host.add(QStringLiteral("p"), largeScene(6000, 4000, 7));
    for (auto _ : state) {
        void *dib = enginetest::EngineHost::makeDib(host.photos.begin()->second);
        benchmark::DoNotOptimize(dib);
        std::free(dib);
    }
}
BENCHMARK(BM_HostLoadLevel0)->Unit(benchmark::kMillisecond);

void BM_CornersOfLargeOverlap(benchmark::State &state)
{
    const Bgr24 photo = largeScene(2400, 4000, 9);
    CImage image;
    image.Create(photo.width, photo.height, 24);
    image.Lock();
    for (int y = 0; y < photo.height; ++y) {
        std::memcpy(image.Row(y), photo.row(y), static_cast<size_t>(photo.width) * 3);
    }
    POINT out[40];
    for (auto _ : state) {
        CRosenfeldCorner detector(&image, 4, 2100, 200, 3800, CornerParams(4, 1));
        benchmark::DoNotOptimize(detector.GetCorners(40, out));
        detector.Release();
    }
    image.Unlock();
}
BENCHMARK(BM_CornersOfLargeOverlap)->Unit(benchmark::kMillisecond);

} // namespace

// The feature witness's window correlation at its core: one patch's dot
// products over every place of a window of the given side (11: a corner's
// own window; 21: a link's, with slack), the places taken as the witness
// takes them, in the form given (0 plain, 1 vector).
void BM_PatchDotsWindow(benchmark::State &state)
{
    const kernels::Form form = state.range(0) == 0 ? kernels::Form::Plain : kernels::Form::Vector;
    const int side = int(state.range(1));
    const int span = side + kPatchDotsSide - 1;
    std::mt19937 random(5);
    std::vector<uint16_t> grey(size_t(span) * size_t(span));
    for (uint16_t &v : grey) {
        v = uint16_t(random() % 1021);
    }
    std::vector<double> patch(kPatchDotsSide * kPatchDotsSide);
    for (double &v : patch) {
        v = double(random() % 2001) / 7.0 - 140.0;
    }
    double sp[kPatchDotsRows][kPatchDotsLanes];
    for (auto _ : state) {
        for (int wy = 0; wy < side; wy += kPatchDotsRows) {
            const int rows = std::min(kPatchDotsRows, side - wy);
            for (int wx = 0; wx < side; wx += kPatchDotsLanes) {
                const int lanes = std::min(kPatchDotsLanes, side - wx);
                PatchDots(lanes, rows, grey.data() + size_t(wy) * size_t(span) + size_t(wx), size_t(span), patch.data(),
                          &sp[0][0], kPatchDotsLanes, form);
                benchmark::DoNotOptimize(sp);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_PatchDotsWindow)->ArgsProduct({{0, 1}, {11, 21}})->Unit(benchmark::kMicrosecond);
