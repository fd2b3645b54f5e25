// The band blend's filters in SSE2: reduce and expand on four 32-bit lanes
// (their bodies are BandFilterLanes.h's), and the merge.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Everything below is compiled for SSE2, the shared bodies included.
#pragma GCC push_options
#pragma GCC target("sse2")

#include "composition/BandFilterLanes.h"

namespace bandfilters {

namespace {

// Four 32-bit lanes.
struct Sse2Lanes {
    using V = __m128i;
    static constexpr int kLanes = 4;

    static V Set1(int32_t v) { return _mm_set1_epi32(v); }
    static V Add(V a, V b) { return _mm_add_epi32(a, b); }
    static V Sub(V a, V b) { return _mm_sub_epi32(a, b); }
    static V ShiftLeft(V v, int n) { return _mm_slli_epi32(v, n); }

    // s / 400, truncating, for |s| < 2^24 (exact in single precision).
    static V Div400Small(V s) { return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(s), _mm_set1_ps(400.0f))); }

    // s / 400, truncating, for any 32-bit s (exact in double precision).
    static V Div400(V s)
    {
        const __m128d d400 = _mm_set1_pd(400.0);
        const __m128i lo = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(s), d400));
        const __m128i hi = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_srli_si128(s, 8)), d400));
        return _mm_unpacklo_epi64(lo, hi);
    }

    // Four 16-bit samples from p, widened to 32-bit lanes.
    static V Load(const int16_t *p)
    {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
        return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
    }

    static V Load(const int32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

    // Four 32-bit lanes to 16-bit samples at p, each wrapped as a cast wraps.
    static void Store(int16_t *p, V v)
    {
        v = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packs_epi32(v, v));
    }

    static void Store(int32_t *p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

    // Eight 16-bit samples from p, each neighbouring pair multiplied by the
    // pair of 16-bit factors in c and summed into one lane.
    static V MaddPairs(const int16_t *p, V c)
    {
        return _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), c);
    }

    // even[0] odd[0] even[1] odd[1] ... at p (eight lanes).
    static void StoreInterleaved(int32_t *p, V even, V odd)
    {
        Store(p, _mm_unpacklo_epi32(even, odd));
        Store(p + 4, _mm_unpackhi_epi32(even, odd));
    }
};

} // namespace

const VectorForms kSse2Forms = FormsOf<Sse2Lanes>();

size_t MergeSse2(const int16_t *pA, const int16_t *pB, const int32_t *pWeight, int32_t *pResult, size_t n)
{
    const __m128i one = _mm_set1_epi16(4096);
    const __m128i upper = _mm_set1_epi32(4096);
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i w0 = Sse2Lanes::Load(pWeight + i);
        const __m128i w1 = Sse2Lanes::Load(pWeight + i + 4);
        const __m128i outside = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(w0, upper), _mm_cmpgt_epi32(w1, upper)),
                                             _mm_or_si128(_mm_cmplt_epi32(w0, zero), _mm_cmplt_epi32(w1, zero)));
        if (_mm_movemask_epi8(outside) != 0) {
            break; // the plain loop takes it from here
        }
        const __m128i w = _mm_packs_epi32(w0, w1);
        const __m128i rest = _mm_sub_epi16(one, w);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pA + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pB + i));
        // (B, A) . (4096 - w, w) per 32-bit lane.
        Sse2Lanes::Store(pResult + i, _mm_madd_epi16(_mm_unpacklo_epi16(b, a), _mm_unpacklo_epi16(rest, w)));
        Sse2Lanes::Store(pResult + i + 4, _mm_madd_epi16(_mm_unpackhi_epi16(b, a), _mm_unpackhi_epi16(rest, w)));
    }
    return i;
}

} // namespace bandfilters

#pragma GCC pop_options

#endif
