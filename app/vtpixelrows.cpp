#include "vtpixelrows.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VT_PIXELROWS_X86 1
#endif

namespace VtPixelRows {

namespace {

void swapRedBluePlain(const uint8_t *src, uint8_t *dst, int count)
{
    for (int x = 0; x < count; ++x, src += 3, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
    }
}

void bgrToArgbPlain(const uint8_t *src, uint32_t *dst, int count)
{
    for (int x = 0; x < count; ++x, src += 3) {
        dst[x] = 0xFF000000u | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
    }
}

void argbToBgrPlain(const uint32_t *src, uint8_t *dst, int count)
{
    for (int x = 0; x < count; ++x, dst += 3) {
        dst[0] = uint8_t(src[x]);
        dst[1] = uint8_t(src[x] >> 8);
        dst[2] = uint8_t(src[x] >> 16);
    }
}

#ifdef VT_PIXELROWS_X86

// Each step loads and stores 16 bytes but keeps only whole pixels of them:
// 4 pixels of 3 bytes or 4 of 4. A step runs only while both its load and
// its store stay inside the row; the plain loop does the rest.

__attribute__((target("ssse3"))) int swapRedBlueSsse3(const uint8_t *src, uint8_t *dst, int count)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
    int x = 0;
    // 16 bytes from pixel x: pixels x .. x + 5 must exist.
    for (; x + 6 <= count; x += 4) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 3 * x));
        const __m128i out = _mm_shuffle_epi8(in, order);
        // Bytes 12 to 15 are pixel x + 4's first bytes, not yet swapped:
        // written now, they are written again by the next step.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 3 * x), out);
    }
    return x;
}

__attribute__((target("ssse3"))) int bgrToArgbSsse3(const uint8_t *src, uint32_t *dst, int count)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 6 <= count; x += 4) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x), _mm_or_si128(_mm_shuffle_epi8(in, spread), alpha));
    }
    return x;
}

__attribute__((target("ssse3"))) int argbToBgrSsse3(const uint32_t *src, uint8_t *dst, int count)
{
    const __m128i gather = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    // The store covers 16 bytes from pixel x: pixels x .. x + 5 of `dst`.
    for (; x + 6 <= count; x += 4) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 3 * x), _mm_shuffle_epi8(in, gather));
    }
    return x;
}

// The form asks for the byte shuffles and the processor has them.
bool takesShuffles(rowform::Form form)
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return form == rowform::Form::Vector && has;
}

#else

// No byte shuffles: the plain loops take every pixel.
constexpr auto noPixels = [](auto &&...) { return 0; };
constexpr auto swapRedBlueSsse3 = noPixels;
constexpr auto bgrToArgbSsse3 = noPixels;
constexpr auto argbToBgrSsse3 = noPixels;

bool takesShuffles(rowform::Form)
{
    return false;
}

#endif

} // namespace

void swapRedBlue(const uint8_t *src, uint8_t *dst, int count, rowform::Form form)
{
    const int x = takesShuffles(form) ? swapRedBlueSsse3(src, dst, count) : 0;
    swapRedBluePlain(src + 3 * x, dst + 3 * x, count - x);
}

void bgrToArgb(const uint8_t *src, uint32_t *dst, int count, rowform::Form form)
{
    const int x = takesShuffles(form) ? bgrToArgbSsse3(src, dst, count) : 0;
    bgrToArgbPlain(src + 3 * x, dst + x, count - x);
}

void argbToBgr(const uint32_t *src, uint8_t *dst, int count, rowform::Form form)
{
    const int x = takesShuffles(form) ? argbToBgrSsse3(src, dst, count) : 0;
    argbToBgrPlain(src + x, dst + 3 * x, count - x);
}

} // namespace VtPixelRows
