// The brightness-compensated row difference sums of the strip matching:
// the plain reference and its SSE2 and AVX2 forms, chosen at run time.

#include "arrangement/Arrangement.h"

#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

int RowAbsDiffSumPlain(const uint8_t *pA, const uint8_t *pB, int nBytes, int d)
{
    int nSum = 0;
    for (int i = 0; i < nBytes; ++i) {
        nSum += std::abs(int(pA[i]) + d - int(pB[i]));
    }
    return nSum;
}

#if defined(__SSE2__)
// |a + d - b| of 16 bytes in 16-bit lanes (a + d - b lies in -510 .. 510,
// its absolute value is max(x, -x)), pairs of lanes added into 32 bits.
inline __m128i AbsDiff16(__m128i a, __m128i b, __m128i lift)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_sub_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), lift), _mm_unpacklo_epi8(b, zero));
    const __m128i hi = _mm_sub_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), lift), _mm_unpackhi_epi8(b, zero));
    const __m128i absLo = _mm_max_epi16(lo, _mm_sub_epi16(zero, lo));
    const __m128i absHi = _mm_max_epi16(hi, _mm_sub_epi16(zero, hi));
    return _mm_madd_epi16(_mm_add_epi16(absLo, absHi), _mm_set1_epi16(1));
}

// The same of the 8 bytes at p / q, a 16-bit lane each; `keep` clears the
// lanes that are not to count.
inline __m128i AbsDiff8(const uint8_t *p, const uint8_t *q, __m128i lift, __m128i keep)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(q));
    const __m128i x = _mm_sub_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), lift), _mm_unpacklo_epi8(b, zero));
    return _mm_madd_epi16(_mm_and_si128(_mm_max_epi16(x, _mm_sub_epi16(zero, x)), keep), _mm_set1_epi16(1));
}

// Lanes r … r + 7 keep the last r of eight 16-bit lanes.
alignas(16) const int16_t kTailKeep[16] = {0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1};

// The bytes from i to the end, fewer than 16: one step of 8 if there are
// that many, and the last 1 … 7 bytes as the final 8 bytes of the row with
// the lanes counted already cleared. Rows under 8 bytes go the plain way.
inline int RowTailSum(const uint8_t *pA, const uint8_t *pB, int i, int nBytes, int d, __m128i sums)
{
    const __m128i lift = _mm_set1_epi16(int16_t(d));
    if (i + 8 <= nBytes) {
        sums = _mm_add_epi32(sums, AbsDiff8(pA + i, pB + i, lift, _mm_set1_epi16(-1)));
        i += 8;
    }
    int nRest = 0;
    const int r = nBytes - i;
    if (r > 0 && nBytes >= 8) {
        const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kTailKeep + r));
        sums = _mm_add_epi32(sums, AbsDiff8(pA + nBytes - 8, pB + nBytes - 8, lift, keep));
    } else if (r > 0) {
        nRest = RowAbsDiffSumPlain(pA + i, pB + i, r, d);
    }
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), sums);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3] + nRest;
}
#endif

int RowAbsDiffSumSse2(const uint8_t *pA, const uint8_t *pB, int nBytes, int d)
{
#if defined(__SSE2__)
    const __m128i lift = _mm_set1_epi16(int16_t(d));
    __m128i sums = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= nBytes; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pA + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pB + i));
        sums = _mm_add_epi32(sums, AbsDiff16(a, b, lift));
    }
    return RowTailSum(pA, pB, i, nBytes, d, sums);
#else
    return RowAbsDiffSumPlain(pA, pB, nBytes, d);
#endif
}

#if defined(__x86_64__) || defined(__i386__)
// 32 bytes a step in 16-bit lanes as the SSE2 path, its tail the same.
__attribute__((target("avx2"))) int RowAbsDiffSumAvx2(const uint8_t *pA, const uint8_t *pB, int nBytes, int d)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i lift = _mm256_set1_epi16(int16_t(d));
    __m256i sums = zero;
    int i = 0;
    for (; i + 32 <= nBytes; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pA + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pB + i));
        const __m256i lo =
            _mm256_sub_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(a, zero), lift), _mm256_unpacklo_epi8(b, zero));
        const __m256i hi =
            _mm256_sub_epi16(_mm256_add_epi16(_mm256_unpackhi_epi8(a, zero), lift), _mm256_unpackhi_epi8(b, zero));
        sums = _mm256_add_epi32(sums,
                                _mm256_madd_epi16(_mm256_add_epi16(_mm256_abs_epi16(lo), _mm256_abs_epi16(hi)), ones));
    }
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    if (i + 16 <= nBytes) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pA + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pB + i));
        half = _mm_add_epi32(half, AbsDiff16(a, b, _mm_set1_epi16(int16_t(d))));
        i += 16;
    }
    return RowTailSum(pA, pB, i, nBytes, d, half);
}

#endif

} // namespace

int RowAbsDiffSum(const uint8_t *pA, const uint8_t *pB, int nBytes, int d, kernels::Form form)
{
    if (form == kernels::Form::Plain) {
        return RowAbsDiffSumPlain(pA, pB, nBytes, d);
    }
#if defined(__x86_64__) || defined(__i386__)
    if (TheCpu().bAvx2) {
        return RowAbsDiffSumAvx2(pA, pB, nBytes, d);
    }
#endif
    return RowAbsDiffSumSse2(pA, pB, nBytes, d);
}
