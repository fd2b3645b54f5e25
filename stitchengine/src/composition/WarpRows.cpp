// The warps' inner loops over a run of one row, plain and AVX2. The AVX2
// loops compute four lanes at a time with the plain loops' operations in
// the plain loops' order; the sampler computes the indices and fractions of
// four lanes at a time and weights each pixel's neighbours with exact
// integer products (horizontal pairs by a multiply-add, then the two rows),
// which sum to the plain path's four products.

#include "composition/WarpRows.h"
#include "base/CpuFeatures.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define WARPROWS_AVX2 1
#endif

namespace warprows {

namespace {

// lrint for a value known to fit an int: round to nearest, ties to even,
// as the default floating-point environment rounds. The SSE2 conversion
// rounds by that same mode, without a library call per sample.
inline long RoundNearest(double v)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    return std::lrint(v);
#endif
}

inline BYTE Clamp255(int v)
{
    return BYTE(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline bool InSpan(const ColumnTerms &cols, int k, int y)
{
    return y >= cols.nMin[k] && y <= cols.nMax[k];
}

inline void Outside(double *u, double *w, int k)
{
    u[k] = -1.0;
    w[k] = -1.0;
}

uint64_t SampleRunPlain(const Photo &photo, const double *u, const double *w, int nFrom, int n, BYTE *pOut)
{
    uint64_t bits = 0;
    for (int k = nFrom; k < n; ++k) {
        if (SampleAt(photo, u[k], w[k], pOut + 3 * k)) {
            bits |= uint64_t(1) << k;
        }
    }
    return bits;
}

void MapCylinderRowPlain(const ColumnTerms &cols, int nFrom, int n, int y, const CylinderRow &row, double *u, double *w)
{
    for (int k = nFrom; k < n; ++k) {
        if (!InSpan(cols, k, y)) {
            Outside(u, w, k);
            continue;
        }
        const double px = cols.t[0][k] + row.m3y + cols.t[1][k];
        const double py = cols.t[2][k] + row.m4y + cols.t[3][k];
        const double pz = cols.t[4][k] + row.m5y + cols.t[5][k];
        u[k] = -row.f * px / pz + row.cx;
        w[k] = -row.f * py / pz + row.cy;
    }
}

void MapCylinderColumnPlain(int x0, int nFrom, int n, const CylinderColumn &row, double *u, double *w)
{
    for (int k = nFrom; k < n; ++k) {
        const int x = x0 + k;
        const double px = row.m0 * x + row.bx + row.cxz;
        const double py = row.m1 * x + row.by + row.cyz;
        const double pz = row.m2 * x + row.bz + row.czz;
        u[k] = -row.f * px / pz + row.cx;
        w[k] = -row.f * py / pz + row.cy;
    }
}

void MapSphereRowPlain(const ColumnTerms &cols, int nFrom, int n, int y, const SphereRow &row, double *u, double *w)
{
    const double *m = row.m;
    for (int k = nFrom; k < n; ++k) {
        if (!InSpan(cols, k, y)) {
            Outside(u, w, k);
            continue;
        }
        const double Px = row.lat0 * cols.t[0][k];
        const double Py = row.lat1;
        const double Pz = row.lat2 * cols.t[1][k];
        const double qx = m[0] * Px + m[3] * Py + m[6] * Pz;
        const double qy = m[1] * Px + m[4] * Py + m[7] * Pz;
        const double qz = m[2] * Px + m[5] * Py + m[8] * Pz;
        u[k] = -qx / qz * row.f + row.cx;
        w[k] = -qy / qz * row.f + row.cy;
    }
}

void MapTurnedRowPlain(const ColumnTerms &cols, int nFrom, int n, int y, const TurnedRow &row, double *u, double *w)
{
    const double *m = row.m;
    const double vy = double(y);
    for (int k = nFrom; k < n; ++k) {
        if (!InSpan(cols, k, y)) {
            Outside(u, w, k);
            continue;
        }
        const double vx = cols.t[0][k];
        const double vz = cols.t[1][k];
        const double tx = cols.t[2][k] * vx + cols.t[3][k] * vy + cols.t[4][k] * vz;
        const double ty = cols.t[5][k] * vx + cols.t[6][k] * vy + cols.t[7][k] * vz;
        const double tz = cols.t[8][k] * vx + cols.t[9][k] * vy + cols.t[10][k] * vz;
        const double qx = m[0] * tx + m[3] * ty + m[6] * tz;
        const double qy = m[1] * tx + m[4] * ty + m[7] * tz;
        const double qz = m[2] * tx + m[5] * ty + m[8] * tz;
        u[k] = -qx / qz * row.f + row.cx;
        w[k] = -qy / qz * row.f + row.cy;
    }
}

#if defined(WARPROWS_AVX2)

bool HasAvx2()
{
    return TheCpu().bAvx2;
}

// Up to the matching pop everything is compiled for AVX2, the lambdas and
// template bodies within included, and runs only where HasAvx2() says so.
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

// A projection's -f and centre in every lane, taken before a loop: the
// stores of u and w may not make the compiler read them again.
struct Lens {
    __m256d minusF;
    __m256d cx;
    __m256d cy;
};

inline Lens LensOf(double f, double cx, double cy)
{
    return {_mm256_set1_pd(-f), _mm256_set1_pd(cx), _mm256_set1_pd(cy)};
}

// The cylinder maps' u = -f px / pz + cx and w likewise.
inline void CylinderLanes(__m256d px, __m256d py, __m256d pz, const Lens &lens, __m256d &U, __m256d &W)
{
    U = _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(lens.minusF, px), pz), lens.cx);
    W = _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(lens.minusF, py), pz), lens.cy);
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

int MapCylinderRowAvx2(const ColumnTerms &cols, int n, int y, const CylinderRow &row, double *u, double *w)
{
    const __m256d m3y = _mm256_set1_pd(row.m3y);
    const __m256d m4y = _mm256_set1_pd(row.m4y);
    const __m256d m5y = _mm256_set1_pd(row.m5y);
    const Lens lens = LensOf(row.f, row.cx, row.cy);
    return MapRowLanes(cols, n, y, u, w, [&](int k, __m256d &U, __m256d &W) {
        const __m256d px = _mm256_add_pd(_mm256_add_pd(Load(cols.t[0] + k), m3y), Load(cols.t[1] + k));
        const __m256d py = _mm256_add_pd(_mm256_add_pd(Load(cols.t[2] + k), m4y), Load(cols.t[3] + k));
        const __m256d pz = _mm256_add_pd(_mm256_add_pd(Load(cols.t[4] + k), m5y), Load(cols.t[5] + k));
        CylinderLanes(px, py, pz, lens, U, W);
    });
}

int MapCylinderColumnAvx2(int x0, int n, const CylinderColumn &row, double *u, double *w)
{
    const __m256d m0 = _mm256_set1_pd(row.m0);
    const __m256d m1 = _mm256_set1_pd(row.m1);
    const __m256d m2 = _mm256_set1_pd(row.m2);
    const __m256d bx = _mm256_set1_pd(row.bx);
    const __m256d by = _mm256_set1_pd(row.by);
    const __m256d bz = _mm256_set1_pd(row.bz);
    const __m256d cxz = _mm256_set1_pd(row.cxz);
    const __m256d cyz = _mm256_set1_pd(row.cyz);
    const __m256d czz = _mm256_set1_pd(row.czz);
    const Lens lens = LensOf(row.f, row.cx, row.cy);
    const __m128i steps = _mm_setr_epi32(0, 1, 2, 3);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d x = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(x0 + k), steps));
        const __m256d px = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m0, x), bx), cxz);
        const __m256d py = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m1, x), by), cyz);
        const __m256d pz = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m2, x), bz), czz);
        __m256d U, W;
        CylinderLanes(px, py, pz, lens, U, W);
        _mm256_storeu_pd(u + k, U);
        _mm256_storeu_pd(w + k, W);
    }
    return k;
}

// u = -qx / qz f + cx and w likewise, from q = M^T P.
inline void ProjectLanes(const double *m, __m256d Px, __m256d Py, __m256d Pz, double f, double cx, double cy,
                         __m256d &U, __m256d &W)
{
    const __m256d qx = Dot3(_mm256_set1_pd(m[0]), Px, _mm256_set1_pd(m[3]), Py, _mm256_set1_pd(m[6]), Pz);
    const __m256d qy = Dot3(_mm256_set1_pd(m[1]), Px, _mm256_set1_pd(m[4]), Py, _mm256_set1_pd(m[7]), Pz);
    const __m256d qz = Dot3(_mm256_set1_pd(m[2]), Px, _mm256_set1_pd(m[5]), Py, _mm256_set1_pd(m[8]), Pz);
    const __m256d F = _mm256_set1_pd(f);
    U = _mm256_add_pd(_mm256_mul_pd(_mm256_div_pd(Negate(qx), qz), F), _mm256_set1_pd(cx));
    W = _mm256_add_pd(_mm256_mul_pd(_mm256_div_pd(Negate(qy), qz), F), _mm256_set1_pd(cy));
}

int MapSphereRowAvx2(const ColumnTerms &cols, int n, int y, const SphereRow &row, double *u, double *w)
{
    const __m256d lat0 = _mm256_set1_pd(row.lat0);
    const __m256d Py = _mm256_set1_pd(row.lat1);
    const __m256d lat2 = _mm256_set1_pd(row.lat2);
    return MapRowLanes(cols, n, y, u, w, [&](int k, __m256d &U, __m256d &W) {
        const __m256d Px = _mm256_mul_pd(lat0, Load(cols.t[0] + k));
        const __m256d Pz = _mm256_mul_pd(lat2, Load(cols.t[1] + k));
        ProjectLanes(row.m, Px, Py, Pz, row.f, row.cx, row.cy, U, W);
    });
}

int MapTurnedRowAvx2(const ColumnTerms &cols, int n, int y, const TurnedRow &row, double *u, double *w)
{
    const __m256d vy = _mm256_set1_pd(double(y));
    return MapRowLanes(cols, n, y, u, w, [&](int k, __m256d &U, __m256d &W) {
        const __m256d vx = Load(cols.t[0] + k);
        const __m256d vz = Load(cols.t[1] + k);
        const __m256d tx = Dot3(Load(cols.t[2] + k), vx, Load(cols.t[3] + k), vy, Load(cols.t[4] + k), vz);
        const __m256d ty = Dot3(Load(cols.t[5] + k), vx, Load(cols.t[6] + k), vy, Load(cols.t[7] + k), vz);
        const __m256d tz = Dot3(Load(cols.t[8] + k), vx, Load(cols.t[9] + k), vy, Load(cols.t[10] + k), vz);
        ProjectLanes(row.m, tx, ty, tz, row.f, row.cx, row.cy, U, W);
    });
}

// The six bytes of two neighbouring pixels, and nothing past them.
inline __m128i LoadPair(const BYTE *p)
{
    uint32_t lo;
    uint16_t hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 2);
    return _mm_insert_epi16(_mm_cvtsi32_si128(int(lo)), hi, 2);
}

// The two neighbours of each channel side by side as 16-bit values: blue
// of the left and right pixel, green, red, then zeros.
inline __m128i ChannelPairs(const BYTE *p)
{
    const __m128i order = _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
    return _mm_shuffle_epi8(LoadPair(p), order);
}

// The same, each byte through its channel's table.
inline __m128i TabledChannelPairs(const uint8_t *blue, const uint8_t *green, const uint8_t *red, const BYTE *p)
{
    const uint64_t lo =
        uint64_t(blue[p[0]]) | uint64_t(blue[p[3]]) << 16 | uint64_t(green[p[1]]) << 32 | uint64_t(green[p[4]]) << 48;
    const uint64_t hi = uint64_t(red[p[2]]) | uint64_t(red[p[5]]) << 16;
    return _mm_set_epi64x(int64_t(hi), int64_t(lo));
}

// One pixel from the channel pairs of its two rows and its weights: per
// channel (256 - fy) ((256 - fx) a + fx b) + fy ((256 - fx) c + fx d), which
// is the plain path's w00 a + w10 b + w01 c + w11 d exactly (at most 255 x
// 65536). wx holds 256 - fx and fx as 16-bit pairs, wy the 256 - fy and fy.
inline void WeighPixel(__m128i top, __m128i bottom, __m128i wx, __m128i wyTop, __m128i wyBottom, __m128i brightness,
                       BYTE *out)
{
    const __m128i sum = _mm_add_epi32(_mm_mullo_epi32(_mm_madd_epi16(top, wx), wyTop),
                                      _mm_mullo_epi32(_mm_madd_epi16(bottom, wx), wyBottom));
    const __m128i v = _mm_add_epi32(_mm_srai_epi32(sum, 16), brightness);
    // Saturation to 16 bits, then to 0 .. 255: the plain path's clamp.
    const __m128i v16 = _mm_packs_epi32(v, v);
    const uint32_t bgr = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v16, v16)));
    out[0] = BYTE(bgr);
    out[1] = BYTE(bgr >> 8);
    out[2] = BYTE(bgr >> 16);
}

// Samples the whole groups of four from the run's start; returns how many
// lanes it took, their sampled bits in sampled.
int SampleRunAvx2(const Photo &photo, const double *u, const double *w, int n, BYTE *pOut, uint64_t &sampled)
{
    // The photo's fields in locals: the pixel stores may not make the
    // compiler read them again.
    const BYTE *const pBits = photo.pBits;
    const ptrdiff_t nStride = photo.nStride;
    const bool bIdentity = photo.bIdentity;
    const uint8_t *const blue = photo.pLut[0];
    const uint8_t *const green = photo.pLut[1];
    const uint8_t *const red = photo.pLut[2];
    const __m128i brightness = _mm_set1_epi32(photo.nBrightness);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d width = _mm256_set1_pd(double(photo.nWidth));
    const __m256d height = _mm256_set1_pd(double(photo.nHeight));
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d steps = _mm256_set1_pd(256.0);
    const __m128i zeroInt = _mm_setzero_si128();
    const __m128i whole = _mm_set1_epi32(256);
    const __m128i iMax = _mm_set1_epi32(photo.nWidth - 2);
    const __m128i jMax = _mm_set1_epi32(photo.nHeight - 2);
    uint64_t bits = 0;
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d U = _mm256_loadu_pd(u + k);
        const __m256d W = _mm256_loadu_pd(w + k);
        // Ordered comparisons: false for NaN, as in the plain path.
        const __m256d inside =
            _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(U, zero, _CMP_GE_OQ), _mm256_cmp_pd(W, zero, _CMP_GE_OQ)),
                          _mm256_and_pd(_mm256_cmp_pd(U, width, _CMP_LT_OQ), _mm256_cmp_pd(W, height, _CMP_LT_OQ)));
        int lanes = _mm256_movemask_pd(inside);
        if (lanes == 0) {
            continue;
        }
        const __m128i I = _mm256_cvtpd_epi32(_mm256_sub_pd(U, half));
        const __m128i J = _mm256_cvtpd_epi32(_mm256_sub_pd(W, half));
        const __m128i beyond = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(I, zeroInt), _mm_cmpgt_epi32(I, iMax)),
                                            _mm_or_si128(_mm_cmplt_epi32(J, zeroInt), _mm_cmpgt_epi32(J, jMax)));
        lanes &= ~_mm_movemask_ps(_mm_castsi128_ps(beyond));
        if (lanes == 0) {
            continue;
        }
        const __m128i FX =
            _mm256_cvtpd_epi32(_mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(U, _mm256_cvtepi32_pd(I)), steps), half));
        const __m128i FY =
            _mm256_cvtpd_epi32(_mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(W, _mm256_cvtepi32_pd(J)), steps), half));
        // Per lane: the row, the byte offset in it, the horizontal weight
        // pair and the two vertical weights.
        alignas(16) int32_t rows[4];
        alignas(16) int32_t columns[4];
        alignas(16) int32_t wxs[4];
        alignas(16) int32_t wyTops[4];
        alignas(16) int32_t wyBottoms[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(rows), J);
        _mm_store_si128(reinterpret_cast<__m128i *>(columns), _mm_add_epi32(_mm_add_epi32(I, I), I));
        _mm_store_si128(reinterpret_cast<__m128i *>(wxs),
                        _mm_or_si128(_mm_sub_epi32(whole, FX), _mm_slli_epi32(FX, 16)));
        _mm_store_si128(reinterpret_cast<__m128i *>(wyTops), _mm_sub_epi32(whole, FY));
        _mm_store_si128(reinterpret_cast<__m128i *>(wyBottoms), FY);
        bits |= uint64_t(lanes) << k;
        BYTE *pGroup = pOut + 3 * k;
        while (lanes != 0) {
            const int l = __builtin_ctz(unsigned(lanes));
            lanes &= lanes - 1;
            const BYTE *p0 = pBits + ptrdiff_t(rows[l]) * nStride + columns[l];
            const BYTE *p1 = p0 + nStride;
            const __m128i top = bIdentity ? ChannelPairs(p0) : TabledChannelPairs(blue, green, red, p0);
            const __m128i bottom = bIdentity ? ChannelPairs(p1) : TabledChannelPairs(blue, green, red, p1);
            WeighPixel(top, bottom, _mm_set1_epi32(wxs[l]), _mm_set1_epi32(wyTops[l]), _mm_set1_epi32(wyBottoms[l]),
                       brightness, pGroup + 3 * l);
        }
    }
    sampled = bits;
    return k;
}

#pragma GCC pop_options

#else

// Without AVX2 the vector loops take no lanes: the plain loops take all.
constexpr auto NoLanes = [](auto &&...) { return 0; };
constexpr auto MapCylinderRowAvx2 = NoLanes;
constexpr auto MapCylinderColumnAvx2 = NoLanes;
constexpr auto MapSphereRowAvx2 = NoLanes;
constexpr auto MapTurnedRowAvx2 = NoLanes;
constexpr auto SampleRunAvx2 = NoLanes;

#endif

inline bool UseVector(Path path)
{
#if defined(WARPROWS_AVX2)
    return path == Path::Vector && HasAvx2();
#else
    (void)path;
    return false;
#endif
}

} // namespace

bool HasVector()
{
    return UseVector(Path::Vector);
}

Path Best()
{
    return HasVector() ? Path::Vector : Path::Plain;
}

bool SampleAt(const Photo &photo, double u, double w, BYTE *out)
{
    // The comparisons are false for NaN; the upper bounds keep lrint in
    // range (any position past them has no neighbourhood anyway).
    if (!(u >= 0.0 && w >= 0.0 && u < double(photo.nWidth) && w < double(photo.nHeight))) {
        return false;
    }
    const long i = RoundNearest(u - 0.5);
    const long j = RoundNearest(w - 0.5);
    if (i < 0 || i > photo.nWidth - 2 || j < 0 || j > photo.nHeight - 2) {
        return false;
    }
    const int fx = int(RoundNearest((u - double(i)) * 256.0 - 0.5));
    const int fy = int(RoundNearest((w - double(j)) * 256.0 - 0.5));
    const int w00 = (256 - fx) * (256 - fy);
    const int w10 = fx * (256 - fy);
    const int w01 = (256 - fx) * fy;
    const int w11 = fx * fy;
    const BYTE *p0 = photo.pBits + ptrdiff_t(j) * photo.nStride + 3 * i;
    const BYTE *p1 = p0 + photo.nStride;
    if (photo.bIdentity) {
        for (int k = 0; k < 3; ++k) {
            const int v = (w00 * p0[k] + w10 * p0[k + 3] + w01 * p1[k] + w11 * p1[k + 3]) >> 16;
            out[k] = Clamp255(v + photo.nBrightness);
        }
        return true;
    }
    for (int k = 0; k < 3; ++k) {
        const uint8_t *lut = photo.pLut[k];
        const int v = (w00 * lut[p0[k]] + w10 * lut[p0[k + 3]] + w01 * lut[p1[k]] + w11 * lut[p1[k + 3]]) >> 16;
        out[k] = Clamp255(v + photo.nBrightness);
    }
    return true;
}

uint64_t SampleRun(const Photo &photo, const double *u, const double *w, int n, BYTE *pOut, Path path)
{
    uint64_t bits = 0;
    const int nDone = UseVector(path) ? SampleRunAvx2(photo, u, w, n, pOut, bits) : 0;
    return bits | SampleRunPlain(photo, u, w, nDone, n, pOut);
}

void ApplyTables(const Photo &photo, BYTE *pOut)
{
    const uint8_t *blue = photo.pLut[0];
    const uint8_t *green = photo.pLut[1];
    const uint8_t *red = photo.pLut[2];
    for (int y = 0; y < photo.nHeight; ++y) {
        const BYTE *in = photo.pBits + ptrdiff_t(y) * photo.nStride;
        BYTE *out = pOut + ptrdiff_t(y) * photo.nStride;
        for (int x = 0; x < photo.nWidth; ++x) {
            out[3 * x] = blue[in[3 * x]];
            out[3 * x + 1] = green[in[3 * x + 1]];
            out[3 * x + 2] = red[in[3 * x + 2]];
        }
    }
}

void SetRunBits(BYTE *pMaskRow, uint32_t nBit, uint64_t bits, int n)
{
    if (bits == 0) {
        return;
    }
    BYTE *p = pMaskRow + (nBit >> 3);
    const unsigned shift = nBit & 7;
    const int nBytes = int((shift + unsigned(n) + 7) >> 3);
    for (int b = 0; b < nBytes && b < 8; ++b) {
        p[b] = BYTE(p[b] | BYTE((bits << shift) >> (8 * b)));
    }
    if (nBytes > 8) {
        p[8] = BYTE(p[8] | BYTE(bits >> (64 - shift)));
    }
}

// Each map: the vector loop over the whole groups of four from the start
// when the path asks for it and the processor has it, the plain loop over
// the lanes it leaves.

void MapCylinderRow(const ColumnTerms &cols, int n, int y, const CylinderRow &row, double *u, double *w, Path path)
{
    const int nDone = UseVector(path) ? MapCylinderRowAvx2(cols, n, y, row, u, w) : 0;
    MapCylinderRowPlain(cols, nDone, n, y, row, u, w);
}

void MapCylinderColumn(int x0, int n, const CylinderColumn &row, double *u, double *w, Path path)
{
    const int nDone = UseVector(path) ? MapCylinderColumnAvx2(x0, n, row, u, w) : 0;
    MapCylinderColumnPlain(x0, nDone, n, row, u, w);
}

void MapSphereRow(const ColumnTerms &cols, int n, int y, const SphereRow &row, double *u, double *w, Path path)
{
    const int nDone = UseVector(path) ? MapSphereRowAvx2(cols, n, y, row, u, w) : 0;
    MapSphereRowPlain(cols, nDone, n, y, row, u, w);
}

void MapTurnedRow(const ColumnTerms &cols, int n, int y, const TurnedRow &row, double *u, double *w, Path path)
{
    const int nDone = UseVector(path) ? MapTurnedRowAvx2(cols, n, y, row, u, w) : 0;
    MapTurnedRowPlain(cols, nDone, n, y, row, u, w);
}

} // namespace warprows
