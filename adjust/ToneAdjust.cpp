/*
 * Adjusts brightness, contrast and levels of 8- and 16-bit BGR or gray images in place, on whole
 * images or on areas through one Plane view, and sharpens 24-bit buffers by luma. ToneAdjustCreate
 * allocates the tone object's tables and fills its sRGB decode and encode tables, which the
 * brightness and level paths use to work in linear light. Automatic levels go in order: Analyse or
 * AnalyseArea counts four 256-bin histograms and records the full size, AutoGain turns them into
 * autoGain and autoGainCurve, and AutoLevels then maps pixels with those. Brightness and contrast
 * rebuild their tables inside the tone object on every call, so one object must not serve two
 * calls at once. Sharpening needs no tone object: it keeps a five-row ring of luma and its
 * horizontal blur, and sharpens each row once the rows around it are fed.
 */
#include "ToneAdjust.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <smmintrin.h>
#define SHARPEN_VECTOR 1
#endif

namespace {

// Entry counts of the 12-bit linear tables (levels 0..4095) and of the 16-bit ones (levels
// 0..65535).
constexpr int kLinear12 = 4096;
constexpr int kLinear16 = 65536;

// The region an operation works on, whichever descriptor it came from.
struct Plane {
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t stride;
    uint8_t *pixels;

    // Multiplies in 64 bits, so a large row index times the stride cannot overflow int32.
    uint8_t *row(int32_t y) const { return pixels + static_cast<int64_t>(y) * stride; }
};

bool planeFits(const Plane &p)
{
    // The format sets the bytes per pixel, 0 for a value ImageFormatBytesPerPixel does not list.
    return AdjustBufferFits(p.pixels, p.width, p.height, p.stride, ImageFormatBytesPerPixel(p.format));
}

Plane planeOf(const ImageDescriptor &d)
{
    return Plane{d.width, d.height, d.format, d.stride, d.pixels};
}

Plane planeOf(const ImageAreaDescriptor &d)
{
    // An area is worked on at its own size; its full size matters only to the histogram limit (see
    // ToneAdjustAnalyseArea).
    return Plane{d.areaWidth, d.areaHeight, d.format, d.stride, d.pixels};
}

bool isEightBit(int32_t format)
{
    // Formats with one byte per sample; only these can be analysed or auto-levelled.
    return format == kImageFormatBgr24 || format == kImageFormatGray8;
}

bool isKnownFormat(int32_t format)
{
    return format >= kImageFormatBgr24 && format <= kImageFormatGray16;
}

// 16-bit samples may sit at any byte address, so they are moved bytewise.
inline uint16_t load16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store16(uint8_t *p, uint16_t v)
{
    std::memcpy(p, &v, sizeof v);
}

// Maps every byte of an 8-bit plane (all three channels of format 1) through
// a 256-entry table.
void mapBytes(const Plane &p, const uint8_t *lut)
{
    // Bgr24 gives 3 samples a pixel and Gray8 1; every channel goes through the same table.
    const int64_t samples = static_cast<int64_t>(p.width) * ImageFormatBytesPerPixel(p.format);
    for (int32_t y = 0; y < p.height; ++y) {
        uint8_t *row = p.row(y);
        for (int64_t i = 0; i < samples; ++i) {
            row[i] = lut[row[i]];
        }
    }
}

// Maps every 16-bit sample of a 16-bit plane through up to three tables in
// turn (null tables are skipped).
void mapWords(const Plane &p, const uint16_t *first, const uint16_t *second, const uint16_t *third)
{
    // Half the byte count: 3 words a pixel for Bgr48, 1 for Gray16. `first` must not be null, and
    // every table needs 65536 entries, since any 16-bit value can index it.
    const int64_t samples = static_cast<int64_t>(p.width) * (ImageFormatBytesPerPixel(p.format) / 2);
    for (int32_t y = 0; y < p.height; ++y) {
        uint8_t *row = p.row(y);
        for (int64_t i = 0; i < samples; ++i) {
            // Read and written back in the machine's own byte order.
            uint16_t v = load16(row + 2 * i);
            v = first[v];
            if (second) {
                v = second[v];
            }
            if (third) {
                v = third[v];
            }
            store16(row + 2 * i, v);
        }
    }
}

// encode[curve[linear[v]]] for every byte v, as one table.
void composeEightBit(const CToneAdjust &tone, const uint16_t *curve, uint8_t *lut)
{
    for (int v = 0; v < 256; ++v) {
        const int linear = tone.linearTable8[v];
        // Byte 255 decodes to linear 4095, the curve maps that level, and the encode table turns
        // the result back into a byte; curve values above 4095 (the gain table can hold up to
        // 65535) are held to the last entry.
        lut[v] = tone.encodeTable8[std::min<int>(curve[linear], kLinear12 - 1)];
    }
}

void buildBrightnessCurve(uint16_t *curve, int32_t brightness, int top)
{
    const double b = brightness;
    // Brightness 50 gives g = 1.7 and −50 gives 1 / 1.7 ≈ 0.59, so opposite amounts give
    // reciprocal exponents; amount 0 gives g = 1, a toe slope of 1 and the identity.
    const double g = brightness >= 0 ? 1.0 + 0.014 * b : 1.0 / (1.0 - 0.014 * b);
    // Below 0.018 the power law is replaced by its chord, so the curve has
    // no infinite slope at the end that stays fixed.
    const double toeSlope = std::pow(0.018, g) / 0.018;
    const double scale = top;
    // The power law is applied mirrored, curve(x) = 1 − f(1 − x), so for g above 1 the midtones
    // rise while 0 and top stay where they are. With top 4095 and g = 1.7, i = 2048 gives f ≈
    // 0.308, a level of about 1261 and curve[2047] ≈ 2834.
    for (int i = 0; i <= top; ++i) {
        const double x = i / scale;
        const double e = x <= 0.018 ? x * toeSlope : std::pow(x, g);
        // Rounded to nearest and held to 0..top before the subtraction, so every entry lies in
        // 0..top.
        const auto level = static_cast<int64_t>(e * scale + 0.5);
        curve[top - i] = static_cast<uint16_t>(top - std::clamp<int64_t>(level, 0, top));
    }
}

// The contrast table of `size` entries: the lower half is pulled towards 0
// around its centre (a quarter of the range), the upper half pushed towards
// the top around three quarters; the ends and the middle stay put.
template <typename T>
void buildContrastTable(T *table, int size, int32_t contrast)
{
    const double k = contrast / 200.0;
    const int half = size / 2;
    const int quarter = size / 4;
    // The shift is a tent, zero at 0, at half and at the top, largest (quarter × k) at the quarter
    // points; the cast truncates toward zero. Size 256 with contrast 100: k = 0.5, entry 64
    // becomes 32, 192 becomes 224 and 128 stays. A negative contrast moves both halves towards the
    // middle instead.
    for (int i = 0; i < size; ++i) {
        const int64_t v = i < half ? i - static_cast<int64_t>((quarter - std::abs(i - quarter)) * k)
                                   : i + static_cast<int64_t>((quarter - std::abs(i - 3 * quarter)) * k);
        // Contrast beyond ±200 makes the tent larger than a quarter; the clamp keeps every entry
        // in 0..size − 1.
        table[i] = static_cast<T>(std::clamp<int64_t>(v, 0, size - 1));
    }
}

// The automatic-gain curve for a gain of at least 1: a linear toe up to a
// quarter of the range, then a quadratic shoulder built with the constants
// of `shapeGain`, then stretched horizontally by `gain`.
void buildShoulderCurve(uint16_t *curve, double shapeGain, double gain)
{
    // o is where the quadratic reaches 1 (t = 1), about 4095 × shapeGain; the identity toe runs to
    // n = o / 4.
    const double o = 0.5 + 4095 * shapeGain;
    const auto n = static_cast<int>(0.25 * o);
    // m, l and h make the quadratic meet the toe at t = 0.25 with the same value (shapeGain / 4)
    // and the same slope, and reach 1 at t = 1. Shape 1 gives 0, 1, 0, so the curve is about the
    // identity; shape 2 gives −1/9, 26/9, −16/9, and j = 4095 then falls at t ≈ 0.5 with y ≈ 8/9,
    // about 3640.
    const double m = (1 - shapeGain) / 9;
    const double l = (17 * shapeGain - 8) / 9;
    const double h = 1 - l - m;
    for (int j = 0; j < kLinear12; ++j) {
        if (j < n) {
            curve[j] = static_cast<uint16_t>(j);
            continue;
        }
        const double t = j / o;
        const double y = (h * t + l) * t + m;
        if (y > 1) {
            curve[j] = 4095;
        } else {
            curve[j] = static_cast<uint16_t>(std::max<int64_t>(0, static_cast<int64_t>(y * 4095 + 0.5)));
        }
    }
    // After the stretch, curve[k] holds the shape's value at k × gain. With gain 1.8, level 1000
    // takes the shape's value at 1800, and every level from 4095 / 1.8 ≈ 2275 up is 4095.
    const auto stretched = static_cast<int>(4095 / gain);
    for (int k = 0; k < stretched; ++k) {
        // k × gain + 0.5 ≥ k, so every entry read still holds its unstretched value.
        const auto from = static_cast<int>(k * gain + 0.5);
        curve[k] = curve[std::min(from, kLinear12 - 1)];
    }
    for (int k = std::max(stretched, 0); k < kLinear12; ++k) {
        curve[k] = 4095;
    }
}

// The automatic-gain table for a gain below 1: a gain per linear level in
// 4095ths.
void buildGainTable(uint16_t *curve, double g)
{
    // f makes the quadratic on 1024..4095 meet the line j × g at t = 0.25 with the same value (g /
    // 4) and slope (g), and reach 1 at t = 1, so the top level keeps its value while the lower
    // levels are scaled by about g.
    const double f = (1 - g) * 16 / 9;
    for (int j = 0; j < 1024; ++j) {
        curve[j] = static_cast<uint16_t>(j * g + 0.5);
    }
    for (int j = 1024; j < kLinear12; ++j) {
        const double t = j / 4095.0;
        const double y = ((f * t + (g - f / 2)) * t + (1 - f - (g - f / 2))) * 4095 + 0.5;
        curve[j] = static_cast<uint16_t>(std::clamp<int64_t>(static_cast<int64_t>(y), 0, 65535));
    }
    // Output levels become gains in 4095ths, output × 4095 / input; entry 0 keeps 0. With g = 0.5,
    // level 1000 maps to 500 and its gain is 500 × 4095 / 1000 = 2047; autoLevels then gives (1000
    // × 2047) >> 12 = 499.
    for (int k = 1; k < kLinear12; ++k) {
        curve[k] = static_cast<uint16_t>(std::min<int64_t>(static_cast<int64_t>(curve[k]) * 4095 / k, 65535));
    }
}

// The highest bin from which, counting down from the top, the histogram
// holds no more than `limit` samples.
int clipBin(const int32_t *histogram, int64_t limit)
{
    if (histogram[255] > limit) {
        return 254;
    }
    // Example: limit 100 with 40, 30 and 50 samples in bins 255, 254 and 253; the sum first passes
    // 100 at 253, so 252 is returned. A histogram whose total never passes the limit gives 0.
    int64_t sum = 0;
    for (int b = 255; b >= 0; --b) {
        sum += histogram[b];
        if (sum > limit) {
            return b >= 1 ? b - 1 : 0;
        }
    }
    return 0;
}

void countHistograms(CToneAdjust &tone, const Plane &p)
{
    // Bins are 12-bit linear levels >> 4, so 0..255; counts are added to what is there, so a fresh
    // count needs clearHistograms first.
    const uint16_t *linear = tone.linearTable8;
    for (int32_t y = 0; y < p.height; ++y) {
        const uint8_t *row = p.row(y);
        if (p.format == kImageFormatBgr24) {
            for (int32_t x = 0; x < p.width; ++x) {
                const int lB = linear[row[3 * x]];
                const int lG = linear[row[3 * x + 1]];
                const int lR = linear[row[3 * x + 2]];
                ++tone.histogramB[lB >> 4];
                ++tone.histogramG[lG >> 4];
                ++tone.histogramR[lR >> 4];
                // The weights sum to 1024, so >> 10 would give linear luma 0..4095 and the further
                // >> 4 its bin: white, 4095 in each channel, gives 4095 × 1024 >> 14 = 255.
                ++tone.histogramLuma[(117 * lB + 601 * lG + 306 * lR) >> 14];
            }
        } else {
            for (int32_t x = 0; x < p.width; ++x) {
                // A gray level counts in all four histograms alike, so AutoGain sees the same bin
                // in each.
                const int bin = linear[row[x]] >> 4;
                ++tone.histogramB[bin];
                ++tone.histogramG[bin];
                ++tone.histogramR[bin];
                ++tone.histogramLuma[bin];
            }
        }
    }
}

void clearHistograms(CToneAdjust &tone)
{
    for (int32_t *h : {tone.histogramB, tone.histogramG, tone.histogramR, tone.histogramLuma}) {
        std::memset(h, 0, 256 * sizeof(int32_t));
    }
}

int32_t autoLevels(CToneAdjust *tone, const Plane &p)
{
    if (!tone || !isEightBit(p.format) || !planeFits(p)) {
        return kAdjustBadArgument;
    }
    const uint16_t *linear = tone->linearTable8;
    const uint8_t *encode = tone->encodeTable8;
    const uint16_t *curve = tone->autoGainCurve;
    // ToneAdjustAutoGain must have run first. A gain of at least 1 means autoGainCurve is a tone
    // curve, applied to each channel through one composed 256-entry table; below 1 it holds a gain
    // per luma level in 4095ths.
    if (tone->autoGain >= 1) {
        uint8_t lut[256];
        composeEightBit(*tone, curve, lut);
        mapBytes(p, lut);
        return kAdjustOk;
    }
    // Scales a linear level by a gain in 4095ths, shifting by 12 (that is, dividing by 4096), and
    // encodes the result, held to the last entry of the 12-bit table.
    const auto encodeScaled = [encode](int l, int gain) { return encode[std::min((l * gain) >> 12, kLinear12 - 1)]; };
    for (int32_t y = 0; y < p.height; ++y) {
        uint8_t *row = p.row(y);
        if (p.format == kImageFormatBgr24) {
            for (int32_t x = 0; x < p.width; ++x) {
                uint8_t *px = row + 3 * x;
                const int lB = linear[px[0]];
                const int lG = linear[px[1]];
                const int lR = linear[px[2]];
                // One gain, chosen by the pixel's linear luma 0..4095, scales all three channels,
                // so their linear ratios are kept, up to rounding and the 4095 limit.
                const int gain = curve[(117 * lB + 601 * lG + 306 * lR) >> 10];
                px[0] = encodeScaled(lB, gain);
                px[1] = encodeScaled(lG, gain);
                px[2] = encodeScaled(lR, gain);
            }
        } else {
            for (int32_t x = 0; x < p.width; ++x) {
                const int l = linear[row[x]];
                // A gray pixel's luma is its own linear level.
                row[x] = encodeScaled(l, curve[l]);
            }
        }
    }
    return kAdjustOk;
}

int32_t brightness(CToneAdjust *tone, int32_t amount, const Plane &p)
{
    if (!isKnownFormat(p.format) || !tone || !planeFits(p)) {
        return kAdjustBadArgument;
    }
    // Amount 0 leaves the pixels as they are and builds no table.
    if (amount == 0) {
        return kAdjustOk;
    }
    if (isEightBit(p.format)) {
        uint8_t lut[256];
        // Rebuilds the tone's 12-bit brightness curve; it fails only on null arguments, which are
        // ruled out above.
        ToneAdjustBrightnessTable8(tone, amount, lut);
        mapBytes(p, lut);
    } else {
        // 16-bit samples go through the full-range decode table, the 65536-entry curve and the
        // encode table in turn, so this path also works in linear light.
        BuildBrightnessCurve16(tone->brightnessCurve16, amount);
        mapWords(p, tone->linearTable16, tone->brightnessCurve16, tone->encodeTable16);
    }
    return kAdjustOk;
}

int32_t contrast(CToneAdjust *tone, int32_t amount, const Plane &p)
{
    if (!isKnownFormat(p.format) || !tone || !planeFits(p)) {
        return kAdjustBadArgument;
    }
    if (amount == 0) {
        return kAdjustOk;
    }
    // Contrast maps the stored, encoded values directly, with no decode or encode step; its table
    // is rebuilt in the tone object on each call.
    if (isEightBit(p.format)) {
        BuildContrastTable8(tone->contrastTable8, amount);
        mapBytes(p, tone->contrastTable8);
    } else {
        BuildContrastTable16(tone->contrastTable16, amount);
        mapWords(p, tone->contrastTable16, nullptr, nullptr);
    }
    return kAdjustOk;
}

// ---- Sharpening rows -----------------------------------------------------

// A luma difference must exceed this to give a step: 4 below amount 25,
// down to 0 at 100.
inline int sharpenThreshold(int32_t amount)
{
    // Integer division: amounts 0..24 give 4, 25..49 give 3 and 100 gives 0, while −25 already
    // gives 5.
    return 4 - amount / 25;
}

// The five horizontally blurred rows around row y and its luma.
struct SharpenRowsAt {
    const uint8_t *blur[5]; // rows y - 2 .. y + 2
    const uint8_t *luma;    // row y
};

// Row y sits in slot y % 5, and rows y − 2..y + 2 fill all five slots; y must be at least 2 so
// that y − 2 + i is not negative.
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
        // The weights sum to 1024, so white gives exactly 255 and the result always fits a byte.
        luma[x] = static_cast<uint8_t>((117 * row[3 * x] + 601 * row[3 * x + 1] + 306 * row[3 * x + 2]) >> 10);
    }
}

// The 1-4-6-4-1 horizontal blur; only the columns two or more pixels from
// the edges are needed.
void sharpenBlurPlain(const uint8_t *l, uint8_t *out, size_t from, size_t w)
{
    // `from` must be at least 2, since x − 2 is read; columns 0, 1, w − 2 and w − 1 of `out` are
    // never written, and nothing reads them.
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
        // The vertical 1-4-6-4-1 over the horizontally blurred rows completes a separable 5 × 5
        // binomial blur of the luma. `step` points at the middle of the table, so the signed
        // difference −255..255 indexes it directly.
        const int blurred = (r0[x] + 4 * r1[x] + 6 * r2[x] + 4 * r3[x] + r4[x]) >> 4;
        const int s = step[l[x] - blurred];
        // The same step goes onto all three channels, so the channels' differences from one
        // another are kept, except where clamping cuts them.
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
    // Example: green (channel 1), lane 6 is byte 19, which is byte 3 of part 1; in parts 0 and 2
    // that lane gets −128, whose set high bit makes the shuffle write 0.
    const int i = 3 * lane + channel - 16 * part;
    return i >= 0 && i < 16 ? static_cast<char>(i) : static_cast<char>(-128);
}

// Byte `lane` of the mask that spreads 16 per-pixel bytes over part `part`
// of the pixels' 48 channel bytes.
constexpr char spreadPixel(int part, int lane)
{
    // Output byte `lane` of part `part` is channel byte 16 × part + lane, which belongs to pixel
    // (16 × part + lane) / 3: part 1, lane 0 is byte 16, a channel of pixel 5.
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
    // Each part's shuffle yields the channel bytes that part holds and zeros elsewhere, so OR-ing
    // the three gives all 16 values in pixel order.
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, mask(0)), _mm_shuffle_epi8(v1, mask(1))),
                        _mm_shuffle_epi8(v2, mask(2)));
}

template <int Part>
__attribute__((target("sse4.1"))) inline __m128i spreadOver(__m128i perPixel)
{
    // Copies each pixel's byte onto its three channel bytes, so one step reaches blue, green and
    // red alike.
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
    // madd adds b × 117 and g × 601 in each 32-bit lane, and the (r, 0) pair against (306, 0)
    // gives r × 306; the total is at most 255 × 1024, so the shift matches the plain int code.
    const __m128i kBG = _mm_set1_epi32(117 | (601 << 16));
    const __m128i kR = _mm_set1_epi32(306);
    return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(bg, kBG), _mm_madd_epi16(r0, kR)), 10);
}

__attribute__((target("sse4.1"))) inline __m128i luma8(__m128i b16, __m128i g16, __m128i r16)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = luma4(_mm_unpacklo_epi16(b16, g16), _mm_unpacklo_epi16(r16, zero));
    const __m128i hi = luma4(_mm_unpackhi_epi16(b16, g16), _mm_unpackhi_epi16(r16, zero));
    // Each luma is at most 255, so neither this signed pack nor the later unsigned pack to bytes
    // saturates.
    return _mm_packs_epi32(lo, hi);
}

// Luma of 16 pixels at a time; returns the pixels done.
__attribute__((target("sse4.1"))) size_t sharpenLumaVector(const uint8_t *row, uint8_t *luma, size_t w)
{
    const __m128i zero = _mm_setzero_si128();
    size_t x = 0;
    // Three 16-byte loads cover exactly the 48 bytes of 16 pixels, so nothing past pixel w − 1 is
    // read; the plain loop does the remainder.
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
    // Shifts form 4 (b + d) and 4c + 2c = 6c; every sum is non-negative, so the logical shift by 4
    // equals the plain >> 4.
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(outer, inner), middle), 4);
}

// The horizontal blur of 16 columns at a time from column 2; returns the
// first column not done.
__attribute__((target("sse4.1"))) size_t sharpenBlurVector(const uint8_t *l, uint8_t *out, size_t w)
{
    const __m128i zero = _mm_setzero_si128();
    size_t x = 2;
    // Loads reach l[x + 17], so x + 18 <= w keeps them inside the row, and the stores to out[x..x
    // + 15] stay within columns 2..w − 3; the plain loop goes on from the column returned.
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
    // amount × 10 then lies within ±32760 and fits a signed 16-bit lane; larger amounts use the
    // plain table lookup for the whole row.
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
    // Shifting the 32-bit product right by 8 keeps the top 8 bits of the low half and the low 8 of
    // the high half. Example: d = −10, a10 = 500 gives the product −5000, high half 0xFFFF and low
    // half 0xEC78, so 0xFFEC = −20, as (−5000) >> 8 in the table.
    __m128i s = _mm_or_si128(_mm_slli_epi16(high, 8), _mm_srli_epi16(low, 8));
    s = _mm_min_epi16(_mm_max_epi16(s, _mm_set1_epi16(-255)), _mm_set1_epi16(255));
    // The signed compare gives all ones where |d| exceeds the threshold; a threshold below 0 keeps
    // every step, as the table does.
    return _mm_and_si128(s, _mm_cmpgt_epi16(_mm_abs_epi16(d), threshold));
}

// Sharpens 16 pixels at a time from column 2; returns the first column not
// done. A step s goes onto each channel as a saturating add of max(s, 0)
// and a saturating subtraction of max(-s, 0): clamp(v + s, 0, 255).
__attribute__((target("sse4.1"))) size_t sharpenApplyVector(const SharpenRowsAt &at, int32_t amount, uint8_t *row,
                                                            size_t w)
{
    const __m128i zero = _mm_setzero_si128();
    // amount × 10 fits 16 bits because SharpenRowsApply checks sharpenAmountFitsVector before
    // calling this.
    const __m128i a10 = _mm_set1_epi16(static_cast<int16_t>(amount * 10));
    const __m128i threshold = _mm_set1_epi16(static_cast<int16_t>(sharpenThreshold(amount)));
    size_t x = 2;
    // Blur and luma reads end at x + 15 <= w − 3, and the 48 pixel bytes written end at 3x + 47,
    // below 3w.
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
        // Negating the steps before the unsigned pack gives the size of each negative step; for
        // any pixel at most one of up and down is non-zero.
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

int32_t ImageFormatBytesPerPixel(int32_t format)
{
    switch (format) {
    case kImageFormatBgr24:
        return 3;
    case kImageFormatGray8:
        return 1;
    case kImageFormatBgr48:
        return 6;
    case kImageFormatGray16:
        return 2;
    default:
        return 0;
    }
}

double SrgbDecode(double x)
{
    // Linear below 0.03928 on the encoded side and a 2.4 power above it; SrgbEncode's break,
    // 0.00304, is the same point on the linear side (0.03928 / 12.92).
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

double SrgbEncode(double x)
{
    return x <= 0.00304 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

void BuildSrgbLinearTable8(uint16_t *table256)
{
    const double step = 1.0 / 255;
    for (int i = 0; i < 256; ++i) {
        // Byte 255 decodes to 1.0 and so to 4095, the top of the 12-bit linear scale; values are
        // rounded to nearest.
        table256[i] = static_cast<uint16_t>(4095 * SrgbDecode(i * step) + 0.5);
    }
}

void BuildSrgbEncodeTable8(uint8_t *table4096)
{
    const double step = 1.0 / 4095;
    for (int i = 0; i < kLinear12; ++i) {
        // Level 4095 encodes back to 255, so white keeps its value through decode and encode.
        table4096[i] = static_cast<uint8_t>(255 * SrgbEncode(i * step) + 0.5);
    }
}

int32_t ToneAdjustCreate(CToneAdjust **out)
{
    if (!out) {
        return kAdjustBadArgument;
    }
    // calloc leaves every table pointer null and autoGain at 0, so a failure part-way can pass the
    // struct to ToneAdjustFree, which frees whatever was made.
    auto *tone = static_cast<CToneAdjust *>(std::calloc(1, sizeof(CToneAdjust)));
    if (!tone) {
        return kAdjustOutOfMemory;
    }
    // Zeroed, so that tables nothing has filled yet read as zeros.
    bool ok = (tone->encodeTable8 = static_cast<uint8_t *>(std::calloc(kLinear12, 1))) &&
              (tone->linearTable8 = static_cast<uint16_t *>(std::calloc(256, 2))) &&
              (tone->encodeTable16 = static_cast<uint16_t *>(std::calloc(kLinear16, 2))) &&
              (tone->linearTable16 = static_cast<uint16_t *>(std::calloc(kLinear16, 2))) &&
              (tone->autoGainCurve = static_cast<uint16_t *>(std::calloc(kLinear12, 2))) &&
              (tone->brightnessCurve12 = static_cast<uint16_t *>(std::calloc(kLinear12, 2))) &&
              (tone->contrastTable8 = static_cast<uint8_t *>(std::calloc(256, 1))) &&
              (tone->brightnessCurve16 = static_cast<uint16_t *>(std::calloc(kLinear16, 2))) &&
              (tone->contrastTable16 = static_cast<uint16_t *>(std::calloc(kLinear16, 2))) &&
              (tone->histogramB = static_cast<int32_t *>(std::calloc(256, 4))) &&
              (tone->histogramG = static_cast<int32_t *>(std::calloc(256, 4))) &&
              (tone->histogramR = static_cast<int32_t *>(std::calloc(256, 4))) &&
              (tone->histogramLuma = static_cast<int32_t *>(std::calloc(256, 4)));
    // The && chain stops at the first failed allocation; the later pointers stay null, and *out is
    // not written.
    if (!ok) {
        ToneAdjustFree(tone);
        return kAdjustOutOfMemory;
    }
    BuildSrgbLinearTable8(tone->linearTable8);
    BuildSrgbEncodeTable8(tone->encodeTable8);
    // 16-bit images get full-range decode and encode tables of 65536 entries each, built in one
    // pass.
    const double step16 = 1.0 / 65535;
    for (int i = 0; i < kLinear16; ++i) {
        tone->linearTable16[i] = static_cast<uint16_t>(65535 * SrgbDecode(i * step16) + 0.5);
        tone->encodeTable16[i] = static_cast<uint16_t>(65535 * SrgbEncode(i * step16) + 0.5);
    }
    *out = tone;
    return kAdjustOk;
}

int32_t ToneAdjustFree(CToneAdjust *tone)
{
    // A null tone is accepted and does nothing.
    if (!tone) {
        return kAdjustOk;
    }
    std::free(tone->encodeTable8);
    std::free(tone->linearTable8);
    std::free(tone->encodeTable16);
    std::free(tone->linearTable16);
    std::free(tone->autoGainCurve);
    std::free(tone->brightnessCurve12);
    std::free(tone->contrastTable8);
    std::free(tone->brightnessCurve16);
    std::free(tone->contrastTable16);
    std::free(tone->histogramB);
    std::free(tone->histogramG);
    std::free(tone->histogramR);
    std::free(tone->histogramLuma);
    std::free(tone);
    return kAdjustOk;
}

int32_t ToneAdjustAnalyse(CToneAdjust *tone, const ImageDescriptor *image)
{
    // Only 8-bit images are counted; width and height are kept for the 2 % limit of
    // ToneAdjustAutoGain.
    if (!tone || !image || !isEightBit(image->format) || !planeFits(planeOf(*image))) {
        return kAdjustBadArgument;
    }
    tone->width = image->width;
    tone->height = image->height;
    // The histograms start again from zero on each call.
    clearHistograms(*tone);
    countHistograms(*tone, planeOf(*image));
    return kAdjustOk;
}

int32_t ToneAdjustAnalyseArea(CToneAdjust *tone, const ImageAreaDescriptor *image, bool clear)
{
    if (!tone || !image || !isEightBit(image->format) || !planeFits(planeOf(*image))) {
        return kAdjustBadArgument;
    }
    // The full image size, not the area's, sets the limit, so the areas of one image can be
    // counted call by call: clear on the first, accumulate on the rest.
    tone->width = image->fullWidth;
    tone->height = image->fullHeight;
    if (clear) {
        clearHistograms(*tone);
    }
    countHistograms(*tone, planeOf(*image));
    return kAdjustOk;
}

int32_t ToneAdjustAutoGain(CToneAdjust *tone)
{
    if (!tone) {
        return kAdjustBadArgument;
    }
    // Two per cent of the pixels may lie above the clip level.
    const int64_t limit = static_cast<int64_t>(tone->width) * tone->height / 50;
    // c is the highest clip bin of the four histograms, so the channel with the brightest 2 %
    // decides the gain.
    int c = 0;
    for (const int32_t *h : {tone->histogramB, tone->histogramG, tone->histogramR, tone->histogramLuma}) {
        c = std::max(c, clipBin(h, limit));
    }
    uint16_t *curve = tone->autoGainCurve;
    // c is 0 when no histogram's total passes the limit, as before any analysis, or when it passes
    // only at bin 0 or 1; the curve is then the near-identity shape 1 at gain 1.
    if (c == 0) {
        tone->autoGain = 1;
        buildShoulderCurve(curve, 1, 1);
        return kAdjustOk;
    }
    // 255 / c is an integer quotient, so g0 is 0.9 times a whole number: c = 100 gives 1.8, c =
    // 200 gives 0.9, and c = 10 gives 22.5, capped at 16.
    const double g0 = (255 / c) * 0.9;
    if (g0 > 16) {
        tone->autoGain = 16;
        // Large gains keep the shoulder shape of gain 2 and only stretch further.
        buildShoulderCurve(curve, 2, 16);
    } else if (g0 < 1) {
        // Below 1 only the square root is used: 0.9 becomes about 0.95, applied per pixel by luma
        // in autoLevels.
        const double g = std::sqrt(g0);
        tone->autoGain = g;
        buildGainTable(curve, g);
    } else {
        tone->autoGain = g0;
        // Up to 2 the shoulder's shape equals the gain, so the stretched curve reaches 4095 at
        // about the top level; above 2 it keeps the shape of 2.
        buildShoulderCurve(curve, g0 <= 2 ? g0 : 2, g0);
    }
    return kAdjustOk;
}

int32_t ToneAdjustAutoLevels(CToneAdjust *tone, const ImageDescriptor *image)
{
    if (!image) {
        return kAdjustBadArgument;
    }
    return autoLevels(tone, planeOf(*image));
}

int32_t ToneAdjustAutoLevelsArea(CToneAdjust *tone, const ImageAreaDescriptor *image)
{
    if (!image) {
        return kAdjustBadArgument;
    }
    // An area is levelled with whatever the histograms last described, which may be the whole
    // image.
    return autoLevels(tone, planeOf(*image));
}

int32_t ToneAdjustBrightness(CToneAdjust *tone, int32_t amount, const ImageDescriptor *image)
{
    if (!image) {
        return kAdjustBadArgument;
    }
    return brightness(tone, amount, planeOf(*image));
}

int32_t ToneAdjustBrightnessArea(CToneAdjust *tone, int32_t amount, const ImageAreaDescriptor *image)
{
    if (!image) {
        return kAdjustBadArgument;
    }
    return brightness(tone, amount, planeOf(*image));
}

int32_t ToneAdjustContrast(CToneAdjust *tone, int32_t amount, const ImageDescriptor *image)
{
    if (!image) {
        return kAdjustBadArgument;
    }
    return contrast(tone, amount, planeOf(*image));
}

int32_t ToneAdjustContrastArea(CToneAdjust *tone, int32_t amount, const ImageAreaDescriptor *image)
{
    if (!image) {
        return kAdjustBadArgument;
    }
    return contrast(tone, amount, planeOf(*image));
}

int32_t ToneAdjustBrightnessTable8(CToneAdjust *tone, int32_t brightness, uint8_t *table256)
{
    if (!tone || !table256) {
        return kAdjustBadArgument;
    }
    // Each call overwrites the tone's 12-bit curve; the table then takes each byte through decode,
    // curve and encode.
    BuildBrightnessCurve12(tone->brightnessCurve12, brightness);
    composeEightBit(*tone, tone->brightnessCurve12, table256);
    return kAdjustOk;
}

int32_t BuildBrightnessCurve12(uint16_t *curve4096, int32_t brightness)
{
    // A 12-bit curve has 4096 entries with top level 4095; the 16-bit one below has 65536.
    buildBrightnessCurve(curve4096, brightness, kLinear12 - 1);
    return kAdjustOk;
}

int32_t BuildBrightnessCurve16(uint16_t *curve65536, int32_t brightness)
{
    buildBrightnessCurve(curve65536, brightness, kLinear16 - 1);
    return kAdjustOk;
}

int32_t BuildContrastTable8(uint8_t *table256, int32_t contrast)
{
    buildContrastTable(table256, 256, contrast);
    return kAdjustOk;
}

int32_t BuildContrastTable16(uint16_t *table65536, int32_t contrast)
{
    buildContrastTable(table65536, kLinear16, contrast);
    return kAdjustOk;
}

int32_t ToneAdjustSharpen(CToneAdjust * /*tone*/, int32_t amount, const ImageDescriptor *image)
{
    if (!image || !AdjustBgr24Fits(image->pixels, image->width, image->height, image->stride)) {
        return kAdjustBadArgument;
    }
    // SharpenLuma's result is not passed on: running out of memory still returns kAdjustOk, as
    // does amount 0.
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
    // A 5 × 5 window needs at least 5 rows and columns; width 5 gives the single sharpened column
    // 2. The fields are set first, so an inactive object can still be tested and freed.
    if (amount == 0 || width <= 4 || height <= 4) {
        return kAdjustOk;
    }
    const size_t w = static_cast<size_t>(width);
    // Five rows of w bytes each; the contents start undefined, and only the slots and columns
    // later read are written.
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
        // Example: amount 50, d = 10 gives 5000 >> 8 = 19, and d = −10 gives −20. Working in int64
        // keeps d × amount × 10 from overflowing for large amounts.
        const int64_t s = (static_cast<int64_t>(d) * amount * 10) >> 8;
        rows->step[d + 255] = std::abs(d) > threshold ? static_cast<int>(std::clamp<int64_t>(s, -255, 255)) : 0;
    }
    return kAdjustOk;
}

void SharpenRowsFree(SharpenRows *rows)
{
    // free of a null pointer does nothing and the pointers are nulled, so freeing twice, or
    // freeing an inactive object, has no effect.
    std::free(rows->luma);
    std::free(rows->blur);
    rows->luma = nullptr;
    rows->blur = nullptr;
}

void SharpenRowsFeed(SharpenRows *rows, const uint8_t *row, int32_t y, Path path)
{
    const size_t w = static_cast<size_t>(rows->width);
    // Slot y % 5 last held row y − 5, which only rows up to y − 3 need, and SharpenLuma applies
    // those before it feeds row y.
    uint8_t *l = rows->luma + static_cast<size_t>(y % 5) * w;
    uint8_t *out = rows->blur + static_cast<size_t>(y % 5) * w;
    size_t lumaDone = 0;
    size_t blurDone = 2;
#if defined(SHARPEN_VECTOR)
    // The vector code runs only when asked for and when the processor reports the instructions.
    if (path == Path::Vector && HasVectorRows()) {
        lumaDone = sharpenLumaVector(row, l, w);
        // The blur reads the luma of the whole row.
        sharpenLumaPlain(row, l, lumaDone, w);
        // With lumaDone at w, the shared plain luma call below does nothing on this path.
        lumaDone = w;
        blurDone = sharpenBlurVector(l, out, w);
    }
#else
    (void)path;
#endif
    sharpenLumaPlain(row, l, lumaDone, w);
    // Finishes the blur from wherever the vector loop stopped, or from column 2.
    sharpenBlurPlain(l, out, blurDone, w);
}

void SharpenRowsApply(const SharpenRows *rows, uint8_t *row, int32_t y, Path path)
{
    const size_t w = static_cast<size_t>(rows->width);
    const SharpenRowsAt at = sharpenRowsAt(rows, y);
    // Columns 0, 1, w − 2 and w − 1 are never changed.
    size_t done = 2;
#if defined(SHARPEN_VECTOR)
    if (path == Path::Vector && HasVectorRows() && sharpenAmountFitsVector(rows->amount)) {
        done = sharpenApplyVector(at, rows->amount, row, w);
    }
#else
    (void)path;
#endif
    // The plain loop finishes the columns the vector loop left, or does all of them; step + 255
    // lets it index by the signed difference.
    sharpenApplyPlain(at, rows->step + 255, row, done, w);
}

int32_t SharpenLuma(uint8_t *bgr, int32_t width, int32_t height, int32_t stride, int32_t amount, Path path)
{
    if (!AdjustBgr24Fits(bgr, width, height, stride)) {
        return kAdjustBadArgument;
    }
    SharpenRows rows;
    const int32_t made = SharpenRowsInit(&rows, width, height, amount);
    // Amount 0 or a small image gives kAdjustOk, and out of memory kAdjustOutOfMemory; in both
    // cases the image is unchanged.
    if (made != kAdjustOk || !SharpenRowsActive(rows)) {
        return made;
    }
    // Row y is sharpened once rows up to y + 2 are fed; it is fed before any
    // row at or below it is written, so every luma is of the unchanged image.
    for (int32_t y = 0; y < height; ++y) {
        SharpenRowsFeed(&rows, bgr + static_cast<int64_t>(y) * stride, y, path);
        // The first apply comes at y = 4, for row 2, and the last for row height − 3, so two rows
        // at top and bottom stay as they were.
        if (y >= 4) {
            SharpenRowsApply(&rows, bgr + static_cast<int64_t>(y - 2) * stride, y - 2, path);
        }
    }
    SharpenRowsFree(&rows);
    return kAdjustOk;
}
