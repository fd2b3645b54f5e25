// The window correlation's dot products: the plain loops and their AVX2
// form, chosen at run time.

#include "registration/PatchDots.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define PATCHDOTS_AVX2 1
#include <immintrin.h>
#endif

namespace {

template <int L>
void PatchDotsPlainOf(const uint16_t *corner, size_t stride, const double *patch, double *sp)
{
    double acc[L] = {};
    for (int j = 0; j < kPatchDotsSide; ++j) {
        const uint16_t *row = corner + size_t(j) * stride;
        const double *pp = patch + j * kPatchDotsSide;
        for (int i = 0; i < kPatchDotsSide; ++i) {
            const double p = pp[i];
            for (int k = 0; k < L; ++k) {
                acc[k] += double(row[i + k]) * p;
            }
        }
    }
    for (int k = 0; k < L; ++k) {
        sp[k] = acc[k];
    }
}

void PatchDotsPlain(int lanes, const uint16_t *corner, size_t stride, const double *patch, double *sp)
{
    switch (lanes) {
    case 1:
        return PatchDotsPlainOf<1>(corner, stride, patch, sp);
    case 2:
        return PatchDotsPlainOf<2>(corner, stride, patch, sp);
    case 3:
        return PatchDotsPlainOf<3>(corner, stride, patch, sp);
    case 4:
        return PatchDotsPlainOf<4>(corner, stride, patch, sp);
    case 5:
        return PatchDotsPlainOf<5>(corner, stride, patch, sp);
    case 6:
        return PatchDotsPlainOf<6>(corner, stride, patch, sp);
    case 7:
        return PatchDotsPlainOf<7>(corner, stride, patch, sp);
    default:
        return PatchDotsPlainOf<8>(corner, stride, patch, sp);
    }
}

#if defined(PATCHDOTS_AVX2)

// The N (1 … 4) values at p as four doubles, the lanes past N zero; reads
// only those N.
template <int N>
__attribute__((target("avx2"))) inline __m256d load4(const uint16_t *p)
{
    __m128i v;
    if constexpr (N == 4) {
        v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
    } else {
        uint16_t part[4] = {};
        std::memcpy(part, p, sizeof(uint16_t) * N);
        v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(part));
    }
    return _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(v));
}

// Four places a register, each lane its own chain of additions in the
// plain loops' order: the pixel times the patch's value, then the sum, two
// roundings as there (no fused multiply-add). Places 0 … 3 take the first
// register; places 4 … L - 1 the last lanes of the second, which starts at
// place L - 4 (its first lanes repeat places of the first and are dropped).
template <int L>
__attribute__((target("avx2"))) void PatchDotsAvx2Of(const uint16_t *corner, size_t stride, const double *patch,
                                                     double *sp)
{
    constexpr int kFirst = L < 4 ? L : 4;
    constexpr int kSecond = L > 4 ? L - 4 : 0;
    __m256d lo = _mm256_setzero_pd();
    __m256d hi = _mm256_setzero_pd();
    for (int j = 0; j < kPatchDotsSide; ++j) {
        const uint16_t *row = corner + size_t(j) * stride;
        const double *pp = patch + j * kPatchDotsSide;
        for (int i = 0; i < kPatchDotsSide; ++i) {
            const __m256d p = _mm256_broadcast_sd(pp + i);
            lo = _mm256_add_pd(lo, _mm256_mul_pd(load4<kFirst>(row + i), p));
            if constexpr (kSecond > 0) {
                hi = _mm256_add_pd(hi, _mm256_mul_pd(load4<4>(row + i + (L - 4)), p));
            }
        }
    }
    alignas(32) double lanes[8];
    _mm256_store_pd(lanes, lo);
    _mm256_store_pd(lanes + 4, hi);
    std::memcpy(sp, lanes, sizeof(double) * kFirst);
    if constexpr (kSecond > 0) {
        std::memcpy(sp + 4, lanes + 4 + (4 - kSecond), sizeof(double) * kSecond);
    }
}

__attribute__((target("avx2"))) void PatchDotsAvx2(int lanes, const uint16_t *corner, size_t stride,
                                                   const double *patch, double *sp)
{
    switch (lanes) {
    case 1:
        return PatchDotsAvx2Of<1>(corner, stride, patch, sp);
    case 2:
        return PatchDotsAvx2Of<2>(corner, stride, patch, sp);
    case 3:
        return PatchDotsAvx2Of<3>(corner, stride, patch, sp);
    case 4:
        return PatchDotsAvx2Of<4>(corner, stride, patch, sp);
    case 5:
        return PatchDotsAvx2Of<5>(corner, stride, patch, sp);
    case 6:
        return PatchDotsAvx2Of<6>(corner, stride, patch, sp);
    case 7:
        return PatchDotsAvx2Of<7>(corner, stride, patch, sp);
    default:
        return PatchDotsAvx2Of<8>(corner, stride, patch, sp);
    }
}

// The form asks for the vector form and the processor runs it.
inline bool TakesAvx2(kernels::Form form)
{
    return form == kernels::Form::Vector && TheCpu().bAvx2;
}

#else

// No vector form: the plain one stands in.
constexpr auto PatchDotsAvx2 = PatchDotsPlain;

inline bool TakesAvx2(kernels::Form)
{
    return false;
}

#endif

} // namespace

void PatchDots(int lanes, const uint16_t *corner, size_t stride, const double *patch, double *sp, kernels::Form form)
{
    return TakesAvx2(form) ? PatchDotsAvx2(lanes, corner, stride, patch, sp)
                           : PatchDotsPlain(lanes, corner, stride, patch, sp);
}
