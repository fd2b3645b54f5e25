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

void PatchDotsPlainRow(int lanes, const uint16_t *corner, size_t stride, const double *patch, double *sp)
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

void PatchDotsPlain(int lanes, int rows, const uint16_t *corner, size_t stride, const double *patch, double *sp,
                    size_t spStride)
{
    for (int r = 0; r < rows; ++r) {
        PatchDotsPlainRow(lanes, corner + size_t(r) * stride, stride, patch, sp + size_t(r) * spStride);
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
    } else if constexpr (N == 1) {
        v = _mm_cvtsi32_si128(p[0]);
    } else {
        // Two values in one 32-bit load, the third put beside them: in
        // registers, no store to memory read back.
        uint32_t two = 0;
        std::memcpy(&two, p, sizeof(two));
        v = _mm_cvtsi32_si128(int(two));
        if constexpr (N == 3) {
            v = _mm_insert_epi16(v, p[2], 2);
        }
    }
    return _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(v));
}

// Four places a register, each lane its own chain of additions in the
// plain loops' order: the pixel times the patch's value, then the sum, two
// roundings as there (no fused multiply-add). Places 0 … 3 take the first
// register of their row; places 4 … L - 1 the last lanes of the second,
// which starts at place L - 4 (its first lanes repeat places of the first
// and are dropped). The R rows' chains run side by side: one chain alone
// waits on its last addition at every step.
template <int L, int R>
__attribute__((target("avx2"))) void PatchDotsAvx2Of(const uint16_t *corner, size_t stride, const double *patch,
                                                     double *sp, size_t spStride)
{
    constexpr int kFirst = L < 4 ? L : 4;
    constexpr int kSecond = L > 4 ? L - 4 : 0;
    __m256d lo[R];
    __m256d hi[R];
    for (int r = 0; r < R; ++r) {
        lo[r] = _mm256_setzero_pd();
        hi[r] = _mm256_setzero_pd();
    }
    for (int j = 0; j < kPatchDotsSide; ++j) {
        const double *pp = patch + j * kPatchDotsSide;
#pragma GCC unroll 9
        for (int i = 0; i < kPatchDotsSide; ++i) {
            const __m256d p = _mm256_broadcast_sd(pp + i);
            for (int r = 0; r < R; ++r) {
                const uint16_t *row = corner + size_t(j + r) * stride + i;
                lo[r] = _mm256_add_pd(lo[r], _mm256_mul_pd(load4<kFirst>(row), p));
                if constexpr (kSecond > 0) {
                    hi[r] = _mm256_add_pd(hi[r], _mm256_mul_pd(load4<4>(row + (L - 4)), p));
                }
            }
        }
    }
    for (int r = 0; r < R; ++r) {
        double *out = sp + size_t(r) * spStride;
        if constexpr (L == 8) {
            _mm256_storeu_pd(out, lo[r]);
            _mm256_storeu_pd(out + 4, hi[r]);
        } else {
            alignas(32) double lanes[8];
            _mm256_store_pd(lanes, lo[r]);
            _mm256_store_pd(lanes + 4, hi[r]);
            std::memcpy(out, lanes, sizeof(double) * kFirst);
            if constexpr (kSecond > 0) {
                std::memcpy(out + 4, lanes + 4 + (4 - kSecond), sizeof(double) * kSecond);
            }
        }
    }
}

template <int R>
__attribute__((target("avx2"))) void PatchDotsAvx2Rows(int lanes, const uint16_t *corner, size_t stride,
                                                       const double *patch, double *sp, size_t spStride)
{
    switch (lanes) {
    case 1:
        return PatchDotsAvx2Of<1, R>(corner, stride, patch, sp, spStride);
    case 2:
        return PatchDotsAvx2Of<2, R>(corner, stride, patch, sp, spStride);
    case 3:
        return PatchDotsAvx2Of<3, R>(corner, stride, patch, sp, spStride);
    case 4:
        return PatchDotsAvx2Of<4, R>(corner, stride, patch, sp, spStride);
    case 5:
        return PatchDotsAvx2Of<5, R>(corner, stride, patch, sp, spStride);
    case 6:
        return PatchDotsAvx2Of<6, R>(corner, stride, patch, sp, spStride);
    case 7:
        return PatchDotsAvx2Of<7, R>(corner, stride, patch, sp, spStride);
    default:
        return PatchDotsAvx2Of<8, R>(corner, stride, patch, sp, spStride);
    }
}

void PatchDotsAvx2(int lanes, int rows, const uint16_t *corner, size_t stride, const double *patch, double *sp,
                   size_t spStride)
{
    switch (rows) {
    case 1:
        return PatchDotsAvx2Rows<1>(lanes, corner, stride, patch, sp, spStride);
    case 2:
        return PatchDotsAvx2Rows<2>(lanes, corner, stride, patch, sp, spStride);
    case 3:
        return PatchDotsAvx2Rows<3>(lanes, corner, stride, patch, sp, spStride);
    default:
        return PatchDotsAvx2Rows<4>(lanes, corner, stride, patch, sp, spStride);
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

void PatchDots(int lanes, int rows, const uint16_t *corner, size_t stride, const double *patch, double *sp,
               size_t spStride, kernels::Form form)
{
    return TakesAvx2(form) ? PatchDotsAvx2(lanes, rows, corner, stride, patch, sp, spStride)
                           : PatchDotsPlain(lanes, rows, corner, stride, patch, sp, spStride);
}
