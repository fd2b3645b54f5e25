// The band blend's filters in AVX2: reduce and expand on eight 32-bit lanes,
// the SSE2 forms' operations (BandFilterLanes.h) with the same sums and the
// same divisions (single precision for 16-bit levels, double precision for
// 32-bit ones), so the same integers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Everything below is compiled for AVX2, the shared bodies included (the
// standard headers above are not: what they define is shared with plain
// code); only kAvx2Forms leaves this file, and the dispatch takes it only
// where the processor runs AVX2.
#pragma GCC push_options
#pragma GCC target("avx2")

#include "composition/BandFilterLanes.h"

namespace bandfilters {

namespace {

// Eight 32-bit lanes.
struct Avx2Lanes {
    using V = __m256i;
    static constexpr int kLanes = 8;

    static V Set1(int32_t v) { return _mm256_set1_epi32(v); }
    static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
    static V ShiftLeft(V v, int n) { return _mm256_slli_epi32(v, n); }

    static V Div400Small(V s)
    {
        return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(s), _mm256_set1_ps(400.0f)));
    }

    static V Div400(V s)
    {
        const __m256d d400 = _mm256_set1_pd(400.0);
        const __m128i lo = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(s)), d400));
        const __m128i hi = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(s, 1)), d400));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    }

    static V Load(const int16_t *p)
    {
        return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    }

    static V Load(const int32_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }

    // Eight 32-bit lanes to 16-bit samples at p, each wrapped as a cast wraps.
    static void Store(int16_t *p, V v)
    {
        v = _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p),
                         _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
    }

    static void Store(int32_t *p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }

    static V MaddPairs(const int16_t *p, V c)
    {
        return _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), c);
    }

    // The unpacks work within each 128-bit half: (e0 o0 e1 o1), (e2 o2 e3 o3)
    // and so on; the halves are put back in order.
    static void StoreInterleaved(int32_t *p, V even, V odd)
    {
        const __m256i lo = _mm256_unpacklo_epi32(even, odd);
        const __m256i hi = _mm256_unpackhi_epi32(even, odd);
        Store(p, _mm256_permute2x128_si256(lo, hi, 0x20));
        Store(p + 8, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
};

} // namespace

const VectorForms kAvx2Forms = FormsOf<Avx2Lanes>();

} // namespace bandfilters

#pragma GCC pop_options

#endif
