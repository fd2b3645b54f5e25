// The scale space's row kernels in AVX2: eight outputs side by side, each
// summed tap by tap as the plain loops sum it (no fused multiply-add), so
// the same bits.

#include "SIFTKernels.h"

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

namespace siftblur {

namespace {

// Up to five leading samples go through BlurSample, which repeats row[0] for taps left of the row;
// from x = 5 on, every tap of a vector step lies inside the row.
void BlurRowAvx2(float *out, const float *row, int width, const float kernel[11])
{
    int x = 0;
    for (; x < 5 && x < width; ++x) {
        out[x] = BlurSample(row, x, width, kernel);
    }
    __m256 k[11];
    for (int t = 0; t < 11; ++t) {
        k[t] = _mm256_set1_ps(kernel[t]);
    }
    // A step writes outputs x … x + 7 and loads row[x - 5] … row[x + 12], so the condition keeps
    // every load inside the row; the last outputs fall to BlurSample.
    for (; x + 8 + 5 <= width; x += 8) {
        const float *p = row + x - 5;
        __m256 acc = _mm256_setzero_ps();
        for (int t = 0; t < 11; ++t) {
            // A separate multiply and add, taps 0 … 10 from a zero start, give each lane the same
            // rounding as the plain loop's acc += kernel[t] * p[t].
            acc = _mm256_add_ps(acc, _mm256_mul_ps(k[t], _mm256_loadu_ps(p + t)));
        }
        _mm256_storeu_ps(out + x, acc);
    }
    for (; x < width; ++x) {
        out[x] = BlurSample(row, x, width, kernel);
    }
}

void BlurColumnsAvx2(float *out, const float *const rows[11], int width, const float kernel[11])
{
    __m256 k[11];
    for (int t = 0; t < 11; ++t) {
        k[t] = _mm256_set1_ps(kernel[t]);
    }
    int x = 0;
    // Two vectors cover sixteen columns per step; the scalar tail sums the taps in the same order.
    for (; x + 16 <= width; x += 16) {
        __m256 a0 = _mm256_setzero_ps();
        __m256 a1 = _mm256_setzero_ps();
        for (int t = 0; t < 11; ++t) {
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(k[t], _mm256_loadu_ps(rows[t] + x)));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(k[t], _mm256_loadu_ps(rows[t] + x + 8)));
        }
        _mm256_storeu_ps(out + x, a0);
        _mm256_storeu_ps(out + x + 8, a1);
    }
    for (; x < width; ++x) {
        float acc = 0.0f;
        for (int t = 0; t < 11; ++t) {
            acc += kernel[t] * rows[t][x];
        }
        out[x] = acc;
    }
}

const Forms kForms = {BlurRowAvx2, BlurColumnsAvx2};

} // namespace

// The table FormsFor returns when the vector form is asked for and the processor reports AVX2.
const Forms *const kAvx2Forms = &kForms;

} // namespace siftblur

#pragma GCC pop_options

#else

namespace siftblur {
// With this null pointer, FormsFor returns the plain forms for every request.
const Forms *const kAvx2Forms = nullptr;
}

#endif
