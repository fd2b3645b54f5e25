/*
 * Runs the corner detector's two per-row passes: a corner response for each column from the 3×3
 * neighbourhood of grey bytes, then the selection of strict local maxima over three rows of those
 * responses. Each pass has a plain loop and an AVX2 form. The AVX2 forms handle 8 (response) or 16
 * (maxima) columns per step and pass the remaining columns to the plain loop, so both forms give
 * the same output. The two exported functions choose between the forms from the requested form and
 * the processor.
 */
#include "registration/CornerRows.h"

#include <algorithm>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#define CORNERROWS_AVX2 1
#include <immintrin.h>
#endif

namespace {

inline int responseAt(const uint8_t *up, const uint8_t *mid, const uint8_t *down, int c)
{
    // Ix and Iy are central differences, Ixx and Iyy second differences and Ixy the mixed
    // difference. The +1 in the denominator makes a flat patch divide by 1. Example: up row all 0,
    // down row all 100, mid row 0,0,100 gives Ix = Iy = Ixx = Iyy = 100 and Ixy = 0, so the
    // response is 2,000,000 / 20001 = 99 (integer division truncates toward zero).
    const int centre = mid[c];
    const int l = mid[c - 1], rt = mid[c + 1], u = up[c], d = down[c];
    const int ix = rt - l;
    const int iy = d - u;
    const int ixx = rt + l - 2 * centre;
    const int iyy = d + u - 2 * centre;
    const int ixy = (down[c + 1] - down[c - 1]) - (up[c + 1] - up[c - 1]);
    return (std::abs(ixx) * iy * iy + std::abs(iyy) * ix * ix - 2 * std::abs(ixy) * std::abs(ix) * std::abs(iy)) /
           (ix * ix + iy * iy + 1);
}

inline bool isMaximumAt(const int16_t *up, const int16_t *mid, const int16_t *down, int c, int threshold)
{
    const int v = mid[c];
    // The threshold is inclusive, but each neighbour must be strictly smaller, so a plateau of
    // equal values yields no maximum.
    return v >= threshold && v > mid[c - 1] && v > mid[c + 1] && v > up[c] && v > down[c];
}

int CornerResponseRowPlain(const uint8_t *up, const uint8_t *mid, const uint8_t *down, int16_t *out, int w)
{
    // Starting at 0 means the result is never negative, even when every response is.
    int strongest = 0;
    for (int c = 1; c <= w - 1; ++c) {
        const int value = responseAt(up, mid, down, c);
        out[c] = static_cast<int16_t>(value);
        strongest = std::max(strongest, value);
    }
    return strongest;
}

int CornerMaximaRowPlain(const int16_t *up, const int16_t *mid, const int16_t *down, int from, int to, int threshold,
                         int32_t *pCols)
{
    int n = 0;
    for (int c = from; c <= to; ++c) {
        if (isMaximumAt(up, mid, down, c, threshold)) {
            pCols[n++] = c;
        }
    }
    return n;
}

#if defined(CORNERROWS_AVX2)

// Reads 8 bytes at p and zero-extends each byte into one 32-bit lane.
__attribute__((target("avx2"))) inline __m256i load8x32(const uint8_t *p)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
}

// trunc(num / den) for den > 0 and |num| < 2^31: the quotient of two exact
// doubles, correctly rounded, never reaches the next whole number (the
// numbers here are far below 2^26), so its truncation is the integer one.
__attribute__((target("avx2"))) inline __m128i divide4(__m128i num, __m128i den)
{
    return _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(num), _mm256_cvtepi32_pd(den)));
}

__attribute__((target("avx2"))) int CornerResponseRowAvx2(const uint8_t *up, const uint8_t *mid, const uint8_t *down,
                                                          int16_t *out, int w)
{
    // Eight columns at a time in 32-bit lanes: every product and sum stays
    // within +-2^27 (|Ixx|, |Iyy|, |Ixy| <= 510, |Ix|, |Iy| <= 255).
    const __m256i one = _mm256_set1_epi32(1);
    __m256i best = _mm256_setzero_si256();
    int c = 1;
    // Each step covers columns c … c+7, all at most w-1. The right-hand loads reach byte c+8 ≤ w,
    // which stays inside the w+1 bytes of each row.
    for (; c + 8 <= w; c += 8) {
        const __m256i ul = load8x32(up + c - 1), u = load8x32(up + c), ur = load8x32(up + c + 1);
        const __m256i l = load8x32(mid + c - 1), centre = load8x32(mid + c), rt = load8x32(mid + c + 1);
        const __m256i dl = load8x32(down + c - 1), d = load8x32(down + c), dr = load8x32(down + c + 1);
        const __m256i twice = _mm256_add_epi32(centre, centre);
        const __m256i ix = _mm256_sub_epi32(rt, l);
        const __m256i iy = _mm256_sub_epi32(d, u);
        const __m256i ixx = _mm256_sub_epi32(_mm256_add_epi32(rt, l), twice);
        const __m256i iyy = _mm256_sub_epi32(_mm256_add_epi32(d, u), twice);
        const __m256i ixy = _mm256_sub_epi32(_mm256_sub_epi32(dr, dl), _mm256_sub_epi32(ur, ul));
        const __m256i ix2 = _mm256_mullo_epi32(ix, ix);
        const __m256i iy2 = _mm256_mullo_epi32(iy, iy);
        const __m256i cross =
            _mm256_mullo_epi32(_mm256_mullo_epi32(_mm256_abs_epi32(ixy), _mm256_abs_epi32(ix)), _mm256_abs_epi32(iy));
        const __m256i num = _mm256_sub_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_abs_epi32(ixx), iy2),
                                                              _mm256_mullo_epi32(_mm256_abs_epi32(iyy), ix2)),
                                             _mm256_add_epi32(cross, cross));
        const __m256i den = _mm256_add_epi32(_mm256_add_epi32(ix2, iy2), one);
        // The division goes through doubles, and one 256-bit register holds only four doubles, so
        // the eight lanes are divided as two halves.
        const __m128i low = divide4(_mm256_castsi256_si128(num), _mm256_castsi256_si128(den));
        const __m128i high = divide4(_mm256_extracti128_si256(num, 1), _mm256_extracti128_si256(den, 1));
        // _mm256_set_m128i puts low in the lower lanes, so lanes stay in column order for both the
        // maximum and the packed store.
        best = _mm256_max_epi32(best, _mm256_set_m128i(high, low));
        // The responses lie within +-510: packing to 16 bits is exact.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + c), _mm_packs_epi32(low, high));
    }
    // Folds the eight lane maxima into one: 8 to 4, then 4 to 2, then 2 to 1. best started at
    // zero, which matches the plain loop's floor of 0.
    const __m128i half = _mm_max_epi32(_mm256_castsi256_si128(best), _mm256_extracti128_si256(best, 1));
    const __m128i quarter = _mm_max_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128i all = _mm_max_epi32(quarter, _mm_shuffle_epi32(quarter, _MM_SHUFFLE(2, 3, 0, 1)));
    // The last columns c … w - 1 are columns 1 … w - c of the rows taken
    // from column c - 1.
    const int strongest = _mm_cvtsi128_si32(all);
    // Example: with w = 20 the vector steps cover columns 1 … 16 and stop at c = 17. The plain
    // call then gets width 4 and fills columns 17 … 19. When c reaches w, the plain loop does
    // nothing.
    return std::max(strongest, CornerResponseRowPlain(up + c - 1, mid + c - 1, down + c - 1, out + c - 1, w - c + 1));
}

__attribute__((target("avx2"))) int CornerMaximaRowAvx2(const int16_t *up, const int16_t *mid, const int16_t *down,
                                                        int from, int to, int threshold, int32_t *pCols)
{
    // Responses lie within +-510, so a threshold below that passes every
    // value, as its clamped 16-bit form does.
    const __m256i below = _mm256_set1_epi16(static_cast<int16_t>(std::clamp(threshold - 1, -1024, 1024)));
    int n = 0;
    int c = from;
    // Each step covers columns c … c+15, all at most to. The load at c+1 reads up to index to+1,
    // which is inside the to+2 values.
    for (; c + 16 <= to + 1; c += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mid + c));
        // Testing v > threshold - 1 on 16-bit integers is the same as v ≥ threshold.
        __m256i pass = _mm256_cmpgt_epi16(v, below);
        pass = _mm256_and_si256(
            pass, _mm256_cmpgt_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mid + c - 1))));
        pass = _mm256_and_si256(
            pass, _mm256_cmpgt_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mid + c + 1))));
        pass = _mm256_and_si256(pass,
                                _mm256_cmpgt_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(up + c))));
        pass = _mm256_and_si256(pass,
                                _mm256_cmpgt_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(down + c))));
        // Two mask bits per column.
        unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(pass)) & 0x55555555u;
        while (bits != 0) {
            // Taking the lowest set bit, then clearing it with bits & (bits - 1), lists the
            // columns in ascending order. The bit index halved is the column offset.
            pCols[n++] = c + (__builtin_ctz(bits) >> 1);
            bits &= bits - 1u;
        }
    }
    // The plain loop writes the remaining columns after the n already found, so the whole list
    // stays ascending.
    return n + CornerMaximaRowPlain(up, mid, down, c, to, threshold, pCols + n);
}

// The form asks for the vector forms and the processor runs them.
inline bool TakesAvx2(kernels::Form form)
{
    return form == kernels::Form::Vector && TheCpu().bAvx2;
}

#else

// No vector forms: the plain ones stand in.
constexpr auto CornerResponseRowAvx2 = CornerResponseRowPlain;
constexpr auto CornerMaximaRowAvx2 = CornerMaximaRowPlain;

inline bool TakesAvx2(kernels::Form)
{
    return false;
}

#endif

} // namespace

int CornerResponseRow(const uint8_t *up, const uint8_t *mid, const uint8_t *down, int16_t *out, int w,
                      kernels::Form form)
{
    // Both forms write the same outputs, so callers can pass any form without changing their
    // results.
    return TakesAvx2(form) ? CornerResponseRowAvx2(up, mid, down, out, w)
                           : CornerResponseRowPlain(up, mid, down, out, w);
}

int CornerMaximaRow(const int16_t *up, const int16_t *mid, const int16_t *down, int from, int to, int threshold,
                    int32_t *pCols, kernels::Form form)
{
    return TakesAvx2(form) ? CornerMaximaRowAvx2(up, mid, down, from, to, threshold, pCols)
                           : CornerMaximaRowPlain(up, mid, down, from, to, threshold, pCols);
}
