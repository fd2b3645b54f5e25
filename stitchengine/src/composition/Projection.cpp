// The projection of a context, and the batch forms of the maps from the
// panorama into a photo, plain and AVX2. The AVX2 loops compute four lanes
// at a time with the lane functions' operations in their order.

#include "composition/Projection.h"

#include "model/StitchContext.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PROJECTION_AVX2 1
#endif

ProjectionKind ProjectionKindOf(int nCompositor)
{
    // Every compositor mode is named here, so a new one does not compile
    // (-Wswitch) until it says which surface it draws on.
    switch (CompositorMode(nCompositor)) {
    case COMPOSITOR_STRIP:
        return ProjectionKind::Cylinder;
    case COMPOSITOR_GRID:
        return ProjectionKind::Sphere;
    case COMPOSITOR_AFFINE:
        return ProjectionKind::None;
    }
    return ProjectionKind::None;
}

CProjection CProjection::Of(const CStitchContext &ctx)
{
    return CProjection(ctx.m_grid.m_nLayout, ProjectionKindOf(ctx.m_nCompositor));
}

namespace projectionbatch {

namespace {

inline bool InSpan(const ColumnTerms &cols, int k, int y)
{
    return y >= cols.nMin[k] && y <= cols.nMax[k];
}

inline void Outside(double *u, double *w, int k)
{
    u[k] = -1.0;
    w[k] = -1.0;
}

// The lane's image-plane point moved to the photo's pixels.
inline void Store(const Lens &lens, double dU, double dV, double *u, double *w, int k)
{
    u[k] = dU + lens.cx;
    w[k] = dV + lens.cy;
}

void MapVerticalPlain(const ColumnTerms &cols, int nFrom, int n, int y, const Lens &lens, double *u, double *w)
{
    double b[3];
    projectionlane::VerticalRow(y, lens.m, b);
    for (int k = nFrom; k < n; ++k) {
        if (!InSpan(cols, k, y)) {
            Outside(u, w, k);
            continue;
        }
        const double a[6] = {cols.t[0][k], cols.t[1][k], cols.t[2][k], cols.t[3][k], cols.t[4][k], cols.t[5][k]};
        double dU, dV;
        projectionlane::VerticalLane(a, b, lens.f, dU, dV);
        Store(lens, dU, dV, u, w, k);
    }
}

void MapHorizontalPlain(int x0, int nFrom, int n, const double b[6], const Lens &lens, double *u, double *w)
{
    for (int k = nFrom; k < n; ++k) {
        double dU, dV;
        projectionlane::HorizontalLane(x0 + k, lens.m, b, lens.f, dU, dV);
        Store(lens, dU, dV, u, w, k);
    }
}

void MapSpherePlain(const ColumnTerms &cols, int nFrom, int n, int y, const double lat[3], const Lens &lens, double *u,
                    double *w)
{
    for (int k = nFrom; k < n; ++k) {
        if (!InSpan(cols, k, y)) {
            Outside(u, w, k);
            continue;
        }
        const double lon[2] = {cols.t[0][k], cols.t[1][k]};
        double dU, dV;
        projectionlane::SphereLane(lon, lat, lens.m, lens.f, dU, dV);
        Store(lens, dU, dV, u, w, k);
    }
}

void MapTurnedPlain(const ColumnTerms &cols, int nFrom, int n, int y, const Lens &lens, double *u, double *w)
{
    for (int k = nFrom; k < n; ++k) {
        if (!InSpan(cols, k, y)) {
            Outside(u, w, k);
            continue;
        }
        double qt[9];
        for (int e = 0; e < 9; ++e) {
            qt[e] = cols.t[2 + e][k];
        }
        double dU, dV;
        projectionlane::TurnedLane(cols.t[0][k], y, cols.t[1][k], qt, lens.m, lens.f, dU, dV);
        Store(lens, dU, dV, u, w, k);
    }
}

#if defined(PROJECTION_AVX2)

// Up to the matching pop everything is compiled for AVX2, the lambdas and
// template bodies within included, and runs only where the processor has it
// (UseVector).
#pragma GCC push_options
#pragma GCC target("avx2")

// Lanes of four whose row lies outside their column's span, as a mask of
// whole doubles.
inline __m256d OutsideLanes(const ColumnTerms &cols, int k, __m128i y)
{
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cols.nMin + k));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cols.nMax + k));
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(lo, y), _mm_cmpgt_epi32(y, hi));
    return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(outside));
}

inline void StoreLanes(double *u, double *w, int k, __m256d U, __m256d W, __m256d outside)
{
    const __m256d minusOne = _mm256_set1_pd(-1.0);
    _mm256_storeu_pd(u + k, _mm256_blendv_pd(U, minusOne, outside));
    _mm256_storeu_pd(w + k, _mm256_blendv_pd(W, minusOne, outside));
}

inline __m256d Load(const double *p)
{
    return _mm256_loadu_pd(p);
}

inline __m256d Negate(__m256d v)
{
    return _mm256_xor_pd(v, _mm256_set1_pd(-0.0));
}

// a0 * b0 + a1 * b1 + a2 * b2, summed left to right.
inline __m256d Dot3(__m256d a0, __m256d b0, __m256d a1, __m256d b1, __m256d a2, __m256d b2)
{
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a0, b0), _mm256_mul_pd(a1, b1)), _mm256_mul_pd(a2, b2));
}

// The lens in every lane, taken before a loop: the stores of u and w may
// not make the compiler read it again.
struct LensLanes {
    __m256d m[9];
    __m256d minusF;
    __m256d f;
    __m256d cx;
    __m256d cy;
};

inline LensLanes LanesOf(const Lens &lens)
{
    LensLanes out;
    for (int e = 0; e < 9; ++e) {
        out.m[e] = _mm256_set1_pd(lens.m[e]);
    }
    out.minusF = _mm256_set1_pd(-lens.f);
    out.f = _mm256_set1_pd(lens.f);
    out.cx = _mm256_set1_pd(lens.cx);
    out.cy = _mm256_set1_pd(lens.cy);
    return out;
}

// projectionlane::CylinderImage, then the centre.
inline void CylinderLanes(__m256d px, __m256d py, __m256d pz, const LensLanes &lens, __m256d &U, __m256d &W)
{
    U = _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(lens.minusF, px), pz), lens.cx);
    W = _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(lens.minusF, py), pz), lens.cy);
}

// projectionlane::RayImage, then the centre.
inline void RayLanes(__m256d Px, __m256d Py, __m256d Pz, const LensLanes &lens, __m256d &U, __m256d &W)
{
    const __m256d qx = Dot3(lens.m[0], Px, lens.m[3], Py, lens.m[6], Pz);
    const __m256d qy = Dot3(lens.m[1], Px, lens.m[4], Py, lens.m[7], Pz);
    const __m256d qz = Dot3(lens.m[2], Px, lens.m[5], Py, lens.m[8], Pz);
    U = _mm256_add_pd(_mm256_mul_pd(_mm256_div_pd(Negate(qx), qz), lens.f), lens.cx);
    W = _mm256_add_pd(_mm256_mul_pd(_mm256_div_pd(Negate(qy), qz), lens.f), lens.cy);
}

// The row maps' loop over whole groups of four: lanes(k, U, W) maps the
// four from lane k on; a lane whose row lies outside its column's span is
// stored as -1.
template <typename Lanes>
inline int MapRowLanes(const ColumnTerms &cols, int n, int y, double *u, double *w, Lanes lanes)
{
    const __m128i Y = _mm_set1_epi32(y);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        __m256d U, W;
        lanes(k, U, W);
        StoreLanes(u, w, k, U, W, OutsideLanes(cols, k, Y));
    }
    return k;
}

int MapVerticalAvx2(const ColumnTerms &cols, int n, int y, const Lens &lens, double *u, double *w)
{
    double b[3];
    projectionlane::VerticalRow(y, lens.m, b);
    const __m256d b0 = _mm256_set1_pd(b[0]);
    const __m256d b1 = _mm256_set1_pd(b[1]);
    const __m256d b2 = _mm256_set1_pd(b[2]);
    const LensLanes lanes = LanesOf(lens);
    return MapRowLanes(cols, n, y, u, w, [&](int k, __m256d &U, __m256d &W) {
        const __m256d px = _mm256_add_pd(_mm256_add_pd(Load(cols.t[0] + k), b0), Load(cols.t[1] + k));
        const __m256d py = _mm256_add_pd(_mm256_add_pd(Load(cols.t[2] + k), b1), Load(cols.t[3] + k));
        const __m256d pz = _mm256_add_pd(_mm256_add_pd(Load(cols.t[4] + k), b2), Load(cols.t[5] + k));
        CylinderLanes(px, py, pz, lanes, U, W);
    });
}

int MapHorizontalAvx2(int x0, int n, const double b[6], const Lens &lens, double *u, double *w)
{
    const LensLanes lanes = LanesOf(lens);
    __m256d B[6];
    for (int e = 0; e < 6; ++e) {
        B[e] = _mm256_set1_pd(b[e]);
    }
    const __m128i steps = _mm_setr_epi32(0, 1, 2, 3);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d x = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(x0 + k), steps));
        const __m256d px = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(lanes.m[0], x), B[0]), B[1]);
        const __m256d py = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(lanes.m[1], x), B[2]), B[3]);
        const __m256d pz = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(lanes.m[2], x), B[4]), B[5]);
        __m256d U, W;
        CylinderLanes(px, py, pz, lanes, U, W);
        _mm256_storeu_pd(u + k, U);
        _mm256_storeu_pd(w + k, W);
    }
    return k;
}

int MapSphereAvx2(const ColumnTerms &cols, int n, int y, const double lat[3], const Lens &lens, double *u, double *w)
{
    const __m256d lat0 = _mm256_set1_pd(lat[0]);
    const __m256d Py = _mm256_set1_pd(lat[1]);
    const __m256d lat2 = _mm256_set1_pd(lat[2]);
    const LensLanes lanes = LanesOf(lens);
    return MapRowLanes(cols, n, y, u, w, [&](int k, __m256d &U, __m256d &W) {
        const __m256d Px = _mm256_mul_pd(lat0, Load(cols.t[0] + k));
        const __m256d Pz = _mm256_mul_pd(lat2, Load(cols.t[1] + k));
        RayLanes(Px, Py, Pz, lanes, U, W);
    });
}

int MapTurnedAvx2(const ColumnTerms &cols, int n, int y, const Lens &lens, double *u, double *w)
{
    const __m256d vy = _mm256_set1_pd(double(y));
    const LensLanes lanes = LanesOf(lens);
    return MapRowLanes(cols, n, y, u, w, [&](int k, __m256d &U, __m256d &W) {
        const __m256d vx = Load(cols.t[0] + k);
        const __m256d vz = Load(cols.t[1] + k);
        const __m256d tx = Dot3(Load(cols.t[2] + k), vx, Load(cols.t[3] + k), vy, Load(cols.t[4] + k), vz);
        const __m256d ty = Dot3(Load(cols.t[5] + k), vx, Load(cols.t[6] + k), vy, Load(cols.t[7] + k), vz);
        const __m256d tz = Dot3(Load(cols.t[8] + k), vx, Load(cols.t[9] + k), vy, Load(cols.t[10] + k), vz);
        RayLanes(tx, ty, tz, lanes, U, W);
    });
}

#pragma GCC pop_options

#else

// Without AVX2 the vector loops take no lanes: the plain loops take all.
constexpr auto NoLanes = [](auto &&...) { return 0; };
constexpr auto MapVerticalAvx2 = NoLanes;
constexpr auto MapHorizontalAvx2 = NoLanes;
constexpr auto MapSphereAvx2 = NoLanes;
constexpr auto MapTurnedAvx2 = NoLanes;

#endif

inline bool UseVector(kernels::Form form)
{
    return form == kernels::Form::Vector && TheCpu().bAvx2;
}

} // namespace

void SetVerticalColumn(ColumnTerms &cols, int c, double X, double R, const double *m)
{
    double a[6];
    projectionlane::VerticalColumn(X, R, m, a);
    for (int e = 0; e < 6; ++e) {
        cols.t[e][c] = a[e];
    }
}

void SetSphereColumn(ColumnTerms &cols, int c, double X, double R)
{
    double lon[2];
    projectionlane::SphereColumn(X, R, lon);
    cols.t[0][c] = lon[0];
    cols.t[1][c] = lon[1];
}

void SetTurnedColumn(ColumnTerms &cols, int c, double X, double R)
{
    projectionlane::Around(X / R, R, cols.t[0][c], cols.t[1][c]);
}

void SetTurn(ColumnTerms &cols, int c, const CVector3 &axis, double dAngle)
{
    double qt[9];
    projectionlane::Turn(axis, dAngle, qt);
    for (int e = 0; e < 9; ++e) {
        cols.t[2 + e][c] = qt[e];
    }
}

// Each map: the vector loop over the whole groups of four from the start
// when the form asks for it and the processor has it, the plain loop over
// the lanes it leaves.

void MapVertical(const ColumnTerms &cols, int n, int y, const Lens &lens, double *u, double *w, kernels::Form form)
{
    const int nDone = UseVector(form) ? MapVerticalAvx2(cols, n, y, lens, u, w) : 0;
    MapVerticalPlain(cols, nDone, n, y, lens, u, w);
}

void MapHorizontal(int x0, int n, const double b[6], const Lens &lens, double *u, double *w, kernels::Form form)
{
    const int nDone = UseVector(form) ? MapHorizontalAvx2(x0, n, b, lens, u, w) : 0;
    MapHorizontalPlain(x0, nDone, n, b, lens, u, w);
}

void MapSphere(const ColumnTerms &cols, int n, int y, const double lat[3], const Lens &lens, double *u, double *w,
               kernels::Form form)
{
    const int nDone = UseVector(form) ? MapSphereAvx2(cols, n, y, lat, lens, u, w) : 0;
    MapSpherePlain(cols, nDone, n, y, lat, lens, u, w);
}

void MapTurned(const ColumnTerms &cols, int n, int y, const Lens &lens, double *u, double *w, kernels::Form form)
{
    const int nDone = UseVector(form) ? MapTurnedAvx2(cols, n, y, lens, u, w) : 0;
    MapTurnedPlain(cols, nDone, n, y, lens, u, w);
}

} // namespace projectionbatch
