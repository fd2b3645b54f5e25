// The pair fits at their largest: 40 point pairs per neighbour pair.

#include "base/LinearSolver.h"
#include "base/Matrix.h"
#include "registration/ModelFitter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Fills b with unit rays toward points on a plane at z = -1500, and a with the same rays turned by
// 0.2 rad about the y axis (the only entries changed from identity are 0, 2, 6 and 8). For
// example, i = 1 gives b before normalising as (-111, -193, -1500).
void makeRays(int n, std::vector<CVector3> &a, std::vector<CVector3> &b)
{
    CMatrix3 R;
    R.SetIdentity();
    const double yaw = 0.2;
    R.m[0] = std::cos(yaw);
    R.m[2] = -std::sin(yaw);
    R.m[6] = std::sin(yaw);
    R.m[8] = std::cos(yaw);
    a.resize(n);
    b.resize(n);
    for (int i = 0; i < n; ++i) {
        // Because 389 and 157 share no factor with 1000 and 700, the x offsets never repeat for i
        // below 1000, and the y offsets never repeat for i below 700, so the 40 points spread out.
        b[i] = CVector3(-500.0 + (i * 389) % 1000, -350.0 + (i * 157) % 700, -1500.0);
        b[i].Normalize();
        R.Transform(b[i], a[i]);
        // A little noise so that no subset fits exactly.
        a[i].x += 1e-4 * ((i * 7) % 5 - 2);
        a[i].Normalize();
    }
}

// 1 + 40 + 780 three-by-three decompositions.
void BM_FitRotation40(benchmark::State &state)
{
    std::vector<CVector3> a, b;
    makeRays(40, a, b);
    CMatrix3 out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CModelFitter::FitRotation(a.data(), b.data(), 40, out));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FitRotation40);

// 51 Gauss-Newton steps.
void BM_FitPlanar40(benchmark::State &state)
{
    // Planar pairs in homogeneous form: each a is b turned by 0.1 rad in the plane and shifted by
    // (5, -3), with z kept at 1.
    std::vector<CVector3> a(40), b(40);
    for (int i = 0; i < 40; ++i) {
        const double u = (i * 389) % 1000, v = (i * 157) % 700;
        b[i] = CVector3(u, v, 1);
        a[i] = CVector3(u * std::cos(0.1) - v * std::sin(0.1) + 5, u * std::sin(0.1) + v * std::cos(0.1) - 3, 1);
    }
    CMatrix3 out;
    double residual = 0;
    for (auto _ : state) {
        // The fit's residual is written to residual on every run.
        benchmark::DoNotOptimize(CModelFitter::FitPlanar(a.data(), b.data(), 40, out, &residual));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FitPlanar40);

} // namespace
