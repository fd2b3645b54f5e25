#include "SharpenLuma.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <smmintrin.h>
#define SHARPEN_VECTOR 1
#endif

namespace {

// A luma difference must exceed this to give a step: 4 below amount 25,
// down to 0 at 100.
inline int sharpenThreshold(int32_t amount)
{
    return 4 - amount / 25;
}

// The five horizontally blurred rows around row y and its luma.
struct SharpenRowsAt {
    const uint8_t *blur[5]; // rows y - 2 .. y + 2
    const uint8_t *luma;    // row y
};

SharpenRowsAt sharpenRowsAt(const SharpenRows *rows, int32_t y)
{
    const size_t w = static_cast<size_t>(rows->width);
    SharpenRowsAt at;
    for (int i = 0; i < 5; ++i) {
        at.blur[i] = rows->blur + static_cast<size_t>((y - 2 + i) % 5) * w;
    }
    at.luma = rows->luma + static_cast<size_t>(y % 5) * w;
    return at;
}

void sharpenLumaPlain(const uint8_t *row, uint8_t *luma, size_t from, size_t w)
{
    for (size_t x = from; x < w; ++x) {
        luma[x] = static_cast<uint8_t>((117 * row[3 * x] + 601 * row[3 * x + 1] + 306 * row[3 * x + 2]) >> 10);
    }
}

// The 1-4-6-4-1 horizontal blur; only the columns two or more pixels from
// the edges are needed.
void sharpenBlurPlain(const uint8_t *l, uint8_t *out, size_t from, size_t w)
{
    for (size_t x = from; x + 2 < w; ++x) {
        out[x] = static_cast<uint8_t>((l[x - 2] + 4 * l[x - 1] + 6 * l[x] + 4 * l[x + 1] + l[x + 2]) >> 4);
    }
}

void sharpenApplyPlain(const SharpenRowsAt &at, const int *step, uint8_t *row, size_t from, size_t w)
{
    const uint8_t *r0 = at.blur[0];
    const uint8_t *r1 = at.blur[1];
    const uint8_t *r2 = at.blur[2];
    const uint8_t *r3 = at.blur[3];
    const uint8_t *r4 = at.blur[4];
    const uint8_t *l = at.luma;
    for (size_t x = from; x + 2 < w; ++x) {
        const int blurred = (r0[x] + 4 * r1[x] + 6 * r2[x] + 4 * r3[x] + r4[x]) >> 4;
        const int s = step[l[x] - blurred];
        if (s != 0) {
            uint8_t *px = row + 3 * x;
            for (int c = 0; c < 3; ++c) {
                px[c] = static_cast<uint8_t>(std::clamp(px[c] + s, 0, 255));
            }
        }
    }
}

#if defined(SHARPEN_VECTOR)

// Byte `lane` of the mask that picks, from part `part` (bytes 16 × part
// onwards) of 16 interleaved pixels, the bytes of one channel; -128 picks
// nothing.
constexpr char pickChannel(int channel, int part, int lane)
{
    const int i = 3 * lane + channel - 16 * part;
    return i >= 0 && i < 16 ? static_cast<char>(i) : static_cast<char>(-128);
}

// Byte `lane` of the mask that spreads 16 per-pixel bytes over part `part`
// of the pixels' 48 channel bytes.
constexpr char spreadPixel(int part, int lane)
{
    return static_cast<char>((16 * part + lane) / 3);
}

template <int Channel>
__attribute__((target("sse4.1"))) inline __m128i channelOf16(__m128i v0, __m128i v1, __m128i v2)
{
    const auto mask = [](int part) {
        return _mm_setr_epi8(
            pickChannel(Channel, part, 0), pickChannel(Channel, part, 1), pickChannel(Channel, part, 2),
            pickChannel(Channel, part, 3), pickChannel(Channel, part, 4), pickChannel(Channel, part, 5),
            pickChannel(Channel, part, 6), pickChannel(Channel, part, 7), pickChannel(Channel, part, 8),
            pickChannel(Channel, part, 9), pickChannel(Channel, part, 10), pickChannel(Channel, part, 11),
            pickChannel(Channel, part, 12), pickChannel(Channel, part, 13), pickChannel(Channel, part, 14),
            pickChannel(Channel, part, 15));
    };
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, mask(0)), _mm_shuffle_epi8(v1, mask(1))),
                        _mm_shuffle_epi8(v2, mask(2)));
}

template <int Part>
__attribute__((target("sse4.1"))) inline __m128i spreadOver(__m128i perPixel)
{
    return _mm_shuffle_epi8(perPixel, _mm_setr_epi8(spreadPixel(Part, 0), spreadPixel(Part, 1), spreadPixel(Part, 2),
                                                    spreadPixel(Part, 3), spreadPixel(Part, 4), spreadPixel(Part, 5),
                                                    spreadPixel(Part, 6), spreadPixel(Part, 7), spreadPixel(Part, 8),
                                                    spreadPixel(Part, 9), spreadPixel(Part, 10), spreadPixel(Part, 11),
                                                    spreadPixel(Part, 12), spreadPixel(Part, 13), spreadPixel(Part, 14),
                                                    spreadPixel(Part, 15)));
}

// (117 b + 601 g + 306 r) >> 10 of 4 pixels whose channels stand in the
// 16-bit lanes given: pairs (b, g) and (r, 0) multiplied and summed in 32
// bits, as the plain loop's int arithmetic.
__attribute__((target("sse4.1"))) inline __m128i luma4(__m128i bg, __m128i r0)
{
    const __m128i kBG = _mm_set1_epi32(117 | (601 << 16));
    const __m128i kR = _mm_set1_epi32(306);
    return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(bg, kBG), _mm_madd_epi16(r0, kR)), 10);
}

__attribute__((target("sse4.1"))) inline __m128i luma8(__m128i b16, __m128i g16, __m128i r16)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = luma4(_mm_unpacklo_epi16(b16, g16), _mm_unpacklo_epi16(r16, zero));
    const __m128i hi = luma4(_mm_unpackhi_epi16(b16, g16), _mm_unpackhi_epi16(r16, zero));
    return _mm_packs_epi32(lo, hi);
}

// Luma of 16 pixels at a time; returns the pixels done.
__attribute__((target("sse4.1"))) size_t sharpenLumaVector(const uint8_t *row, uint8_t *luma, size_t w)
{
    const __m128i zero = _mm_setzero_si128();
    size_t x = 0;
    for (; x + 16 <= w; x += 16) {
        const uint8_t *p = row + 3 * x;
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32));
        const __m128i b = channelOf16<0>(v0, v1, v2);
        const __m128i g = channelOf16<1>(v0, v1, v2);
        const __m128i r = channelOf16<2>(v0, v1, v2);
        const __m128i lo = luma8(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(g, zero), _mm_unpacklo_epi8(r, zero));
        const __m128i hi = luma8(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(g, zero), _mm_unpackhi_epi8(r, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(luma + x), _mm_packus_epi16(lo, hi));
    }
    return x;
}

// The five-tap sum a + 4 b + 6 c + 4 d + e >> 4 of 8 16-bit lanes (at
// most 16 × 255: no lane overflows).
__attribute__((target("sse4.1"))) inline __m128i binomial5(__m128i a, __m128i b, __m128i c, __m128i d, __m128i e)
{
    const __m128i outer = _mm_add_epi16(a, e);
    const __m128i inner = _mm_slli_epi16(_mm_add_epi16(b, d), 2);
    const __m128i middle = _mm_add_epi16(_mm_slli_epi16(c, 2), _mm_slli_epi16(c, 1));
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(outer, inner), middle), 4);
}

// The horizontal blur of 16 columns at a time from column 2; returns the
// first column not done.
__attribute__((target("sse4.1"))) size_t sharpenBlurVector(const uint8_t *l, uint8_t *out, size_t w)
{
    const __m128i zero = _mm_setzero_si128();
    size_t x = 2;
    for (; x + 18 <= w; x += 16) {
        __m128i lo[5];
        __m128i hi[5];
        for (int i = 0; i < 5; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(l + x - 2 + i));
            lo[i] = _mm_unpacklo_epi8(v, zero);
            hi[i] = _mm_unpackhi_epi8(v, zero);
        }
        const __m128i a = binomial5(lo[0], lo[1], lo[2], lo[3], lo[4]);
        const __m128i b = binomial5(hi[0], hi[1], hi[2], hi[3], hi[4]);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_packus_epi16(a, b));
    }
    return x;
}

// The vector steps hold amount × 10 and (d × amount × 10) >> 8 in 16 bits.
inline bool sharpenAmountFitsVector(int32_t amount)
{
    return amount >= -3276 && amount <= 3276;
}

// The steps of 8 pixels: (d × a10) >> 8 is formed from the high and low
// halves of the 32-bit products (it fits 16 bits for |a10| <= 32760), then
// clamped to -255..255 and kept where |d| exceeds the threshold, as the
// plain loop's table.
__attribute__((target("sse4.1"))) inline __m128i sharpenSteps8(__m128i luma, __m128i blurred, __m128i a10,
                                                               __m128i threshold)
{
    const __m128i d = _mm_sub_epi16(luma, blurred);
    const __m128i high = _mm_mulhi_epi16(d, a10);
    const __m128i low = _mm_mullo_epi16(d, a10);
    __m128i s = _mm_or_si128(_mm_slli_epi16(high, 8), _mm_srli_epi16(low, 8));
    s = _mm_min_epi16(_mm_max_epi16(s, _mm_set1_epi16(-255)), _mm_set1_epi16(255));
    return _mm_and_si128(s, _mm_cmpgt_epi16(_mm_abs_epi16(d), threshold));
}

// Sharpens 16 pixels at a time from column 2; returns the first column not
// done. A step s goes onto each channel as a saturating add of max(s, 0)
// and a saturating subtraction of max(-s, 0): clamp(v + s, 0, 255).
__attribute__((target("sse4.1"))) size_t sharpenApplyVector(const SharpenRowsAt &at, int32_t amount, uint8_t *row,
                                                            size_t w)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i a10 = _mm_set1_epi16(static_cast<int16_t>(amount * 10));
    const __m128i threshold = _mm_set1_epi16(static_cast<int16_t>(sharpenThreshold(amount)));
    size_t x = 2;
    for (; x + 18 <= w; x += 16) {
        __m128i lo[5];
        __m128i hi[5];
        for (int i = 0; i < 5; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at.blur[i] + x));
            lo[i] = _mm_unpacklo_epi8(v, zero);
            hi[i] = _mm_unpackhi_epi8(v, zero);
        }
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at.luma + x));
        const __m128i stepLo =
            sharpenSteps8(_mm_unpacklo_epi8(l, zero), binomial5(lo[0], lo[1], lo[2], lo[3], lo[4]), a10, threshold);
        const __m128i stepHi =
            sharpenSteps8(_mm_unpackhi_epi8(l, zero), binomial5(hi[0], hi[1], hi[2], hi[3], hi[4]), a10, threshold);
        // Negative steps pack to 0 in `up`, positive ones in `down`.
        const __m128i up = _mm_packus_epi16(stepLo, stepHi);
        const __m128i down = _mm_packus_epi16(_mm_sub_epi16(zero, stepLo), _mm_sub_epi16(zero, stepHi));
        uint8_t *p = row + 3 * x;
        __m128i *part0 = reinterpret_cast<__m128i *>(p);
        __m128i *part1 = reinterpret_cast<__m128i *>(p + 16);
        __m128i *part2 = reinterpret_cast<__m128i *>(p + 32);
        _mm_storeu_si128(part0,
                         _mm_subs_epu8(_mm_adds_epu8(_mm_loadu_si128(part0), spreadOver<0>(up)), spreadOver<0>(down)));
        _mm_storeu_si128(part1,
                         _mm_subs_epu8(_mm_adds_epu8(_mm_loadu_si128(part1), spreadOver<1>(up)), spreadOver<1>(down)));
        _mm_storeu_si128(part2,
                         _mm_subs_epu8(_mm_adds_epu8(_mm_loadu_si128(part2), spreadOver<2>(up)), spreadOver<2>(down)));
    }
    return x;
}

#endif

} // namespace

int32_t ToneAdjustSharpen(CToneAdjust * /*tone*/, int32_t amount, const ImageDescriptor *image)
{
    if (!image || !AdjustBgr24Fits(image->pixels, image->width, image->height, image->stride)) {
        return kAdjustBadArgument;
    }
    SharpenLuma(image->pixels, image->width, image->height, image->stride, amount);
    return kAdjustOk;
}

int32_t SharpenRowsInit(SharpenRows *rows, int32_t width, int32_t height, int32_t amount)
{
    rows->width = width;
    rows->height = height;
    rows->amount = amount;
    rows->luma = nullptr;
    rows->blur = nullptr;
    if (amount == 0 || width <= 4 || height <= 4) {
        return kAdjustOk;
    }
    const size_t w = static_cast<size_t>(width);
    rows->luma = static_cast<uint8_t *>(std::malloc(5 * w));
    rows->blur = static_cast<uint8_t *>(std::malloc(5 * w));
    if (!rows->luma || !rows->blur) {
        SharpenRowsFree(rows);
        return kAdjustOutOfMemory;
    }
    // Every step a difference can give, so the pixel loop only looks it up.
    // A difference must exceed the threshold to count; the step is
    // (d × amount × 10) >> 8, rounding toward minus infinity.
    const int threshold = sharpenThreshold(amount);
    for (int d = -255; d <= 255; ++d) {
        const int64_t s = (static_cast<int64_t>(d) * amount * 10) >> 8;
        rows->step[d + 255] = std::abs(d) > threshold ? static_cast<int>(std::clamp<int64_t>(s, -255, 255)) : 0;
    }
    return kAdjustOk;
}

void SharpenRowsFree(SharpenRows *rows)
{
    std::free(rows->luma);
    std::free(rows->blur);
    rows->luma = nullptr;
    rows->blur = nullptr;
}

void SharpenRowsFeed(SharpenRows *rows, const uint8_t *row, int32_t y, rowform::Form form)
{
    const size_t w = static_cast<size_t>(rows->width);
    uint8_t *l = rows->luma + static_cast<size_t>(y % 5) * w;
    uint8_t *out = rows->blur + static_cast<size_t>(y % 5) * w;
    size_t lumaDone = 0;
    size_t blurDone = 2;
#if defined(SHARPEN_VECTOR)
    if (form == rowform::Form::Vector && rowform::HasSse41()) {
        lumaDone = sharpenLumaVector(row, l, w);
        // The blur reads the luma of the whole row.
        sharpenLumaPlain(row, l, lumaDone, w);
        lumaDone = w;
        blurDone = sharpenBlurVector(l, out, w);
    }
#else
    (void)form;
#endif
    sharpenLumaPlain(row, l, lumaDone, w);
    sharpenBlurPlain(l, out, blurDone, w);
}

void SharpenRowsApply(const SharpenRows *rows, uint8_t *row, int32_t y, rowform::Form form)
{
    const size_t w = static_cast<size_t>(rows->width);
    const SharpenRowsAt at = sharpenRowsAt(rows, y);
    size_t done = 2;
#if defined(SHARPEN_VECTOR)
    if (form == rowform::Form::Vector && rowform::HasSse41() && sharpenAmountFitsVector(rows->amount)) {
        done = sharpenApplyVector(at, rows->amount, row, w);
    }
#else
    (void)form;
#endif
    sharpenApplyPlain(at, rows->step + 255, row, done, w);
}

int32_t SharpenLuma(uint8_t *bgr, int32_t width, int32_t height, int32_t stride, int32_t amount, rowform::Form form)
{
    if (!AdjustBgr24Fits(bgr, width, height, stride)) {
        return kAdjustBadArgument;
    }
    SharpenRows rows;
    const int32_t made = SharpenRowsInit(&rows, width, height, amount);
    if (made != kAdjustOk || !SharpenRowsActive(rows)) {
        return made;
    }
    // Row y is sharpened once rows up to y + 2 are fed; it is fed before any
    // row at or below it is written, so every luma is of the unchanged image.
    for (int32_t y = 0; y < height; ++y) {
        SharpenRowsFeed(&rows, bgr + static_cast<int64_t>(y) * stride, y, form);
        if (y >= 4) {
            SharpenRowsApply(&rows, bgr + static_cast<int64_t>(y - 2) * stride, y - 2, form);
        }
    }
    SharpenRowsFree(&rows);
    return kAdjustOk;
}
