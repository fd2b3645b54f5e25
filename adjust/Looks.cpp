#include "Looks.h"

#include "AdjustCommon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct Bgr {
    int b;
    int g;
    int r;
};

// The look along the grey axis (k, k, k), k = 0..16: it darkens the
// shadows and mid-tones and lifts green above red above blue in between.
constexpr Bgr kGreyAxis[kLookGridPoints] = {
    {0, 0, 0},       {5, 8, 12},      {11, 17, 22},    {15, 26, 34},    {20, 42, 40},    {32, 66, 59},
    {51, 98, 82},    {65, 127, 97},   {100, 150, 126}, {144, 178, 154}, {181, 200, 183}, {211, 221, 205},
    {230, 236, 217}, {242, 247, 232}, {249, 252, 236}, {252, 255, 246}, {255, 255, 255},
};

// The look at the primary and secondary corners of the cube, indexed by a
// mask of the channels at full level: 4 red, 2 green, 1 blue.
constexpr Bgr kCorners[8] = {
    {0, 0, 0},       // black
    {223, 37, 0},    // blue
    {1, 217, 69},    // green
    {230, 242, 16},  // cyan
    {21, 70, 246},   // red
    {239, 129, 241}, // magenta
    {9, 227, 255},   // yellow
    {255, 255, 255}, // white
};

// The grid points between the grey axis and the corners: a point splits
// into its lowest level lo (a grey), the step from lo to its middle level
// (towards the secondary corner of its two largest channels) and the step
// from the middle to the highest level (towards the primary corner of its
// largest channel). The colour of the steps fades as lo approaches white.
// This is exact on the grey axis and at every corner, and continuous
// across the faces where two levels meet.
constexpr std::array<uint8_t, 3 * kLookPlaneSize> buildLookTable()
{
    std::array<uint8_t, 3 * kLookPlaneSize> table{};
    for (int r = 0; r < kLookGridPoints; ++r) {
        for (int g = 0; g < kLookGridPoints; ++g) {
            for (int b = 0; b < kLookGridPoints; ++b) {
                const int levels[3] = {r, g, b};
                const int bits[3] = {4, 2, 1};
                int hiIdx = 0;
                for (int c = 1; c < 3; ++c) {
                    if (levels[c] > levels[hiIdx]) {
                        hiIdx = c;
                    }
                }
                int midIdx = hiIdx == 0 ? 1 : 0;
                for (int c = 0; c < 3; ++c) {
                    if (c != hiIdx && levels[c] > levels[midIdx]) {
                        midIdx = c;
                    }
                }
                const int loIdx = 3 - hiIdx - midIdx;
                const int hi = levels[hiIdx];
                const int mid = levels[midIdx];
                const int lo = levels[loIdx];
                const Bgr &grey = kGreyAxis[lo];
                const Bgr &primary = kCorners[bits[hiIdx]];
                const Bgr &secondary = kCorners[bits[hiIdx] | bits[midIdx]];
                const int fade = kLookGridPoints - 1 - lo;
                const int out[3] = {
                    grey.b + ((hi - mid) * primary.b + (mid - lo) * secondary.b) * fade / 256,
                    grey.g + ((hi - mid) * primary.g + (mid - lo) * secondary.g) * fade / 256,
                    grey.r + ((hi - mid) * primary.r + (mid - lo) * secondary.r) * fade / 256,
                };
                const int index = r * 289 + g * 17 + b;
                for (int plane = 0; plane < 3; ++plane) {
                    const int v = out[plane];
                    table[plane * kLookPlaneSize + index] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
                }
            }
        }
    }
    return table;
}

constexpr std::array<uint8_t, 3 *kLookPlaneSize> kLookTable = buildLookTable();

// The three planes of each grid point packed into one word, 21 bits a
// channel (blue lowest): an entry times a corner weight is below 2^20, and
// so is the weighted sum of eight corners, so one multiplication weighs all
// three channels of a corner without the lanes running into each other.
constexpr int kLaneBits = 21;
constexpr std::array<uint64_t, kLookPlaneSize> packLookTable()
{
    std::array<uint64_t, kLookPlaneSize> packed{};
    for (int i = 0; i < kLookPlaneSize; ++i) {
        packed[i] = static_cast<uint64_t>(kLookTable[i]) |
                    (static_cast<uint64_t>(kLookTable[kLookPlaneSize + i]) << kLaneBits) |
                    (static_cast<uint64_t>(kLookTable[2 * kLookPlaneSize + i]) << (2 * kLaneBits));
    }
    return packed;
}

constexpr std::array<uint64_t, kLookPlaneSize> kPackedLook = packLookTable();

struct LumaChroma {
    int y;
    int cb;
    int cr;
};

// Every >> below is an arithmetic shift.
inline LumaChroma toLumaChroma(int r, int g, int b)
{
    return {(306 * r + 601 * g + 117 * b) >> 10, (513 * b - 340 * g - 173 * r) >> 10,
            (512 * r - 429 * g - 83 * b) >> 10};
}

inline uint8_t clampByte(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

template <bool Protect>
void toneRows(uint8_t *pixels, int32_t width, int32_t height, int32_t stride, LumaChroma tone, int s)
{
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *px = pixels + static_cast<int64_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x, px += 3) {
            const LumaChroma in = toLumaChroma(px[2], px[1], px[0]);
            const int cbTarget = (tone.cb * in.y + tone.y * in.cb) >> 8;
            const int crTarget = (tone.cr * in.y + tone.y * in.cr) >> 8;
            const int cbMix = (in.cb * (1024 - s) + cbTarget * s) >> 10;
            const int crMix = (in.cr * (1024 - s) + crTarget * s) >> 10;
            int luma;
            int cb;
            int cr;
            if (Protect) {
                // How much of its own chroma the pixel keeps: none up to
                // luma 85, rising to 254/256 at 255.
                const int p = std::max(0, ((3 * in.y) >> 1) - 128);
                cb = (in.cb * p + cbMix * (256 - p)) >> 8;
                cr = (in.cr * p + crMix * (256 - p)) >> 8;
                luma = in.y * 1024;
            } else {
                // The luma is drawn towards Y × Ytone / 256.
                luma = (in.y * (1024 - s) + ((tone.y * in.y) >> 8) * s) & ~1023;
                cb = cbMix;
                cr = crMix;
            }
            px[2] = clampByte((luma + 1437 * cr) >> 10);
            px[1] = clampByte((luma - 352 * cb - 731 * cr) >> 10);
            px[0] = clampByte((luma + 1812 * cb) >> 10);
        }
    }
}

} // namespace

const uint8_t *const lookTable = kLookTable.data();

int32_t ApplyLookLut3D(uint8_t *pixels, int32_t width, int32_t height, int32_t stride)
{
    if (!AdjustBgr24Fits(pixels, width, height, stride)) {
        return 0;
    }
    const uint64_t *packed = kPackedLook.data();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *px = pixels + static_cast<int64_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x, px += 3) {
            const int bIn = px[0];
            const int gIn = px[1];
            const int rIn = px[2];
            const uint64_t *cell = packed + (rIn >> 4) * 289 + (gIn >> 4) * 17 + (bIn >> 4);
            const uint32_t fr = rIn & 15;
            const uint32_t fg = gIn & 15;
            const uint32_t fb = bIn & 15;
            // Corner weights out of 16 per axis, 4096 in all.
            const uint32_t r0 = 16 - fr;
            const uint32_t g0 = 16 - fg;
            const uint32_t b0 = 16 - fb;
            const uint64_t sum =
                (r0 * g0) * (b0 * cell[0] + fb * cell[1]) + (r0 * fg) * (b0 * cell[17] + fb * cell[18]) +
                (fr * g0) * (b0 * cell[289] + fb * cell[290]) + (fr * fg) * (b0 * cell[306] + fb * cell[307]);
            // Each lane's sum is below 256 × 4096, so its top byte is the result.
            px[0] = static_cast<uint8_t>(sum >> 12);
            px[1] = static_cast<uint8_t>(sum >> (kLaneBits + 12));
            px[2] = static_cast<uint8_t>(sum >> (2 * kLaneBits + 12));
        }
    }
    return 1;
}

int32_t ConvertToMonochrome(uint8_t *pixels, int32_t width, int32_t height, int32_t stride)
{
    if (!AdjustBgr24Fits(pixels, width, height, stride)) {
        return 0;
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *px = pixels + static_cast<int64_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x, px += 3) {
            const auto luma = static_cast<uint8_t>((306 * px[2] + 601 * px[1] + 117 * px[0]) >> 10);
            px[0] = luma;
            px[1] = luma;
            px[2] = luma;
        }
    }
    return 1;
}

int32_t ApplyColorToning(uint8_t *pixels, int32_t width, int32_t height, int32_t stride, uint8_t red, uint8_t green,
                         uint8_t blue, int32_t strength, bool protectHighlights)
{
    if (!AdjustBgr24Fits(pixels, width, height, stride)) {
        return 0;
    }
    strength = std::clamp(strength, 0, 100);
    if (strength == 0) {
        return 1;
    }
    const LumaChroma tone = toLumaChroma(red, green, blue);
    const int s = static_cast<int>(strength * 10.24 + 0.5); // 1024 at 100 %
    if (protectHighlights) {
        toneRows<true>(pixels, width, height, stride, tone, s);
    } else {
        toneRows<false>(pixels, width, height, stride, tone, s);
    }
    return 1;
}
