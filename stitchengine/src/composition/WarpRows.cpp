// The warps' sampler over a run of one row, plain and AVX2. The AVX2
// sampler computes the indices and fractions of four lanes at a time and
// weights each pixel's neighbours with exact integer products (horizontal
// pairs by a multiply-add, then the two rows), which sum to the plain form's
// four products.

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

#if defined(WARPROWS_AVX2)

// Up to the matching pop everything is compiled for AVX2, the lambdas and
// template bodies within included, and runs only where kernels::HasAvx2() says
// so.
#pragma GCC push_options
#pragma GCC target("avx2")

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
// is the plain form's w00 a + w10 b + w01 c + w11 d exactly (at most 255 x
// 65536). wx holds 256 - fx and fx as 16-bit pairs, wy the 256 - fy and fy.
inline void WeighPixel(__m128i top, __m128i bottom, __m128i wx, __m128i wyTop, __m128i wyBottom, __m128i brightness,
                       BYTE *out)
{
    const __m128i sum = _mm_add_epi32(_mm_mullo_epi32(_mm_madd_epi16(top, wx), wyTop),
                                      _mm_mullo_epi32(_mm_madd_epi16(bottom, wx), wyBottom));
    const __m128i v = _mm_add_epi32(_mm_srai_epi32(sum, 16), brightness);
    // Saturation to 16 bits, then to 0 .. 255: the plain form's clamp.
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
        // Ordered comparisons: false for NaN, as in the plain form.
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
constexpr auto SampleRunAvx2 = NoLanes;

#endif

inline bool UseVector(kernels::Form form)
{
#if defined(WARPROWS_AVX2)
    return form == kernels::Form::Vector && kernels::HasAvx2();
#else
    (void)form;
    return false;
#endif
}

} // namespace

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

uint64_t SampleRun(const Photo &photo, const double *u, const double *w, int n, BYTE *pOut, kernels::Form form)
{
    uint64_t bits = 0;
    const int nDone = UseVector(form) ? SampleRunAvx2(photo, u, w, n, pOut, bits) : 0;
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

} // namespace warprows
