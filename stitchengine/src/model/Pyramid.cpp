// The halving of one pyramid level into the next. The records build their
// levels with it (CStitchImage::BuildLevels in StitchContext.cpp).

#include "model/Pyramid.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <cstring>

void HalveBgr24RowScalar(const uint8_t *pTop, const uint8_t *pBottom, uint8_t *pDest, int nDestWidth)
{
    for (int k = 0; k < 3 * nDestWidth; ++k) {
        // Output byte k (pixel k / 3, channel k % 3) reads source bytes i and i + 3.
        const int i = k + 3 * (k / 3);
        pDest[k] = uint8_t((pTop[i] + pTop[i + 3] + pBottom[i] + pBottom[i + 3] + 2) >> 2);
    }
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Four output pixels (12 bytes) per step from 24 bytes of each row. A byte
// shuffle puts the two source bytes of every output byte side by side, and a
// multiply-add with ones sums each pair into a 16-bit lane.
__attribute__((target("ssse3"))) int HalveBgr24RowSsse3(const uint8_t *pTop, const uint8_t *pBottom, uint8_t *pDest,
                                                        int nDestWidth)
{
    // Output bytes 0..7 pair source bytes (0,3) (1,4) (2,5) (6,9) (7,10)
    // (8,11) (12,15) (13,16): 0..15 come from the first load, 16 from the
    // second (which starts at byte 8). Output bytes 8..11 pair (14,17)
    // (18,21) (19,22) (20,23), all in the second load. -1 selects zero.
    const __m128i mLow0 = _mm_setr_epi8(0, 3, 1, 4, 2, 5, 6, 9, 7, 10, 8, 11, 12, 15, 13, -1);
    const __m128i mLow1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8);
    const __m128i mHigh = _mm_setr_epi8(6, 9, 10, 13, 11, 14, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i round = _mm_set1_epi16(2);
    int j = 0;
    for (; j + 4 <= nDestWidth; j += 4) {
        const uint8_t *t = pTop + 6 * j;
        const uint8_t *b = pBottom + 6 * j;
        const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t));
        const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + 8));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 8));
        const __m128i tLow = _mm_or_si128(_mm_shuffle_epi8(t0, mLow0), _mm_shuffle_epi8(t1, mLow1));
        const __m128i bLow = _mm_or_si128(_mm_shuffle_epi8(b0, mLow0), _mm_shuffle_epi8(b1, mLow1));
        const __m128i tHigh = _mm_shuffle_epi8(t1, mHigh);
        const __m128i bHigh = _mm_shuffle_epi8(b1, mHigh);
        __m128i low = _mm_add_epi16(_mm_maddubs_epi16(tLow, ones), _mm_maddubs_epi16(bLow, ones));
        __m128i high = _mm_add_epi16(_mm_maddubs_epi16(tHigh, ones), _mm_maddubs_epi16(bHigh, ones));
        low = _mm_srli_epi16(_mm_add_epi16(low, round), 2);
        high = _mm_srli_epi16(_mm_add_epi16(high, round), 2);
        const __m128i packed = _mm_packus_epi16(low, high);
        uint8_t *d = pDest + 3 * j;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d), packed);
        const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
        std::memcpy(d + 8, &last, 4);
    }
    return j;
}

bool HasSsse3()
{
    static const bool bHas = __builtin_cpu_supports("ssse3");
    return bHas;
}

} // namespace

#endif

void HalveBgr24Row(const uint8_t *pTop, const uint8_t *pBottom, uint8_t *pDest, int nDestWidth)
{
    int j = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (HasSsse3()) {
        j = HalveBgr24RowSsse3(pTop, pBottom, pDest, nDestWidth);
    }
#endif
    HalveBgr24RowScalar(pTop + 6 * j, pBottom + 6 * j, pDest + 3 * j, nDestWidth - j);
}
