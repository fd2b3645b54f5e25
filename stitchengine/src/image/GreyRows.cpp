/*
 * Chooses, per call, between plain and AVX2 row kernels for the grey conversion and the 1-2-1
 * smoothing that build the smoothed grey window. The vector kernels are compiled only on x86, with
 * a per-function target attribute, and are used only when the form asks for Vector and the
 * processor reports AVX2. Elsewhere the plain functions stand in under the same names. Each vector
 * kernel works on whole blocks of 8 or 16 pixels and finishes the tail with plain code.
 */
#include "image/GreyRows.h"

#include "image/Image.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define GREYROWS_AVX2 1
#include <immintrin.h>
#endif

namespace {

void SmoothColumns121Plain(const uint8_t *above, const uint8_t *here, const uint8_t *below, uint8_t *pOut, int n)
{
    for (int c = 0; c < n; ++c) {
        // The sum is at most 4 * 255 = 1020 in int, so >> 2 fits a byte.
        pOut[c] = static_cast<uint8_t>((above[c] + 2 * here[c] + below[c]) >> 2);
    }
}

#if defined(GREYROWS_AVX2)

__attribute__((target("avx2"))) inline __m256i load16x16(const uint8_t *p)
{
    // Sixteen bytes are widened to 16-bit lanes so that a + 2b + c, at most 1020, cannot overflow.
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

// (a + 2 b + c) >> 2 of sixteen 16-bit lanes, stored as sixteen bytes.
__attribute__((target("avx2"))) inline void store121(__m256i a, __m256i b, __m256i c, uint8_t *pOut)
{
    const __m256i sum = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(a, c), _mm256_add_epi16(b, b)), 2);
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut), bytes);
}

__attribute__((target("avx2"))) void BGRToGreyRowAvx2(const uint8_t *pIn, uint8_t *pOut, int n)
{
    // Eight pixels (24 bytes) at a time: the low lane holds bytes 0 … 15
    // (pixels 0 … 3 in its first twelve), the high lane bytes 8 … 23
    // (pixels 4 … 7 from its fifth byte). Blue and green become word pairs
    // for one multiply-add with (117, 601), red a pair with (306, 0); the
    // sum of a pixel is at most 1024 * 255.
    const __m256i pickBlueGreen = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1, //
                                                   4, -1, 5, -1, 7, -1, 8, -1, 10, -1, 11, -1, 13, -1, 14, -1);
    const __m256i pickRed = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, //
                                             6, -1, -1, -1, 9, -1, -1, -1, 12, -1, -1, -1, 15, -1, -1, -1);
    const __m256i weightsBlueGreen = _mm256_set1_epi32((601 << 16) | 117);
    const __m256i weightRed = _mm256_set1_epi32(306);
    int c = 0;
    // Each step reads 24 bytes through two overlapping 16-byte loads at p and p + 8, so 8 whole
    // pixels must remain. For example, n = 21 runs c = 0 and 8, and the plain function finishes
    // pixels 16 … 20.
    for (; c + 8 <= n; c += 8) {
        const uint8_t *p = pIn + 3 * c;
        const __m256i bytes = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8)),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
        const __m256i blueGreen = _mm256_madd_epi16(_mm256_shuffle_epi8(bytes, pickBlueGreen), weightsBlueGreen);
        const __m256i red = _mm256_madd_epi16(_mm256_shuffle_epi8(bytes, pickRed), weightRed);
        // 32-bit lanes hold (306 R + 601 G + 117 B) >> 10, the same weights as the plain grey.
        const __m256i grey = _mm256_srli_epi32(_mm256_add_epi32(red, blueGreen), 10);
        // The low half of grey holds pixels 0 … 3 and the high half 4 … 7, so the two packs keep
        // pixel order, and the low eight bytes are stored.
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(grey), _mm256_extracti128_si256(grey, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(pOut + c), _mm_packus_epi16(words, words));
    }
    CImage::BGRToGreyRow(pIn + 3 * c, pOut + c, n - c);
}

__attribute__((target("avx2"))) void SmoothRow121Avx2(const uint8_t *pIn, uint8_t *pOut, int n)
{
    // From c = 1 the vector loop needs c + 17 <= n, so below 18 bytes it would not run once, and
    // the plain row does it all.
    if (n < 18) {
        CImage::SmoothRow121(pIn, pOut, n);
        return;
    }
    // An end column has one neighbour only; the edge value stands in for the missing one, giving
    // weights 3-1.
    pOut[0] = static_cast<uint8_t>((3 * pIn[0] + pIn[1]) >> 2);
    int c = 1;
    // Columns c … c + 15 read c - 1 … c + 16, all before the last column.
    for (; c + 17 <= n; c += 16) {
        store121(load16x16(pIn + c - 1), load16x16(pIn + c), load16x16(pIn + c + 1), pOut + c);
    }
    // The remaining inner columns, stopping before the last, which has its own 1-3 formula below.
    for (; c < n - 1; ++c) {
        pOut[c] = static_cast<uint8_t>((pIn[c - 1] + 2 * pIn[c] + pIn[c + 1]) >> 2);
    }
    pOut[n - 1] = static_cast<uint8_t>((pIn[n - 2] + 3 * pIn[n - 1]) >> 2);
}

__attribute__((target("avx2"))) void SmoothColumns121Avx2(const uint8_t *above, const uint8_t *here,
                                                          const uint8_t *below, uint8_t *pOut, int n)
{
    int c = 0;
    for (; c + 16 <= n; c += 16) {
        store121(load16x16(above + c), load16x16(here + c), load16x16(below + c), pOut + c);
    }
    SmoothColumns121Plain(above + c, here + c, below + c, pOut + c, n - c);
}

// The form asks for the vector forms and the processor runs them.
inline bool TakesAvx2(kernels::Form form)
{
    // Vector alone is not enough: on a processor without AVX2 the vector code could not run, so
    // the plain form is taken there.
    return form == kernels::Form::Vector && TheCpu().bAvx2;
}

#else

// No vector forms: the plain ones stand in.
constexpr auto BGRToGreyRowAvx2 = CImage::BGRToGreyRow;
constexpr auto SmoothRow121Avx2 = CImage::SmoothRow121;
constexpr auto SmoothColumns121Avx2 = SmoothColumns121Plain;

inline bool TakesAvx2(kernels::Form)
{
    return false;
}

#endif

} // namespace

void ToGreyRow(const uint8_t *pIn, uint8_t *pOut, int n, kernels::Form form)
{
    if (TakesAvx2(form)) {
        BGRToGreyRowAvx2(pIn, pOut, n);
    } else {
        CImage::BGRToGreyRow(pIn, pOut, n);
    }
}

void SmoothAlongRow121(const uint8_t *pIn, uint8_t *pOut, int n, kernels::Form form)
{
    if (TakesAvx2(form)) {
        SmoothRow121Avx2(pIn, pOut, n);
    } else {
        CImage::SmoothRow121(pIn, pOut, n);
    }
}

void SmoothColumns121(const uint8_t *above, const uint8_t *here, const uint8_t *below, uint8_t *pOut, int n,
                      kernels::Form form)
{
    if (TakesAvx2(form)) {
        SmoothColumns121Avx2(above, here, below, pOut, n);
    } else {
        SmoothColumns121Plain(above, here, below, pOut, n);
    }
}
