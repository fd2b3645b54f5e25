#include "ContrastSaturation.h"

#include "AdjustCommon.h"

#include <algorithm>
#include <cstdlib>

void BuildContrastCurve(uint8_t *table256, int32_t contrast)
{
    // The strength is quantised through single precision: adding and
    // removing 1 rounds it to a multiple of 2^-23, which moves some entries
    // by one level (contrast 10 keeps 20 at 20).
    const float k = (static_cast<float>(contrast) / 200.0f + 1.0f) - 1.0f;
    for (int i = 0; i < 256; ++i) {
        // The lower half bends towards 0 around 64, the upper half towards
        // 255 around 192; 0, 127, 128 and 255 stay put.
        const float bump = static_cast<float>(i < 128 ? 64 - std::abs(i - 64) : 64 - std::abs(i - 192));
        const auto shift = static_cast<int64_t>(bump * k);
        const int64_t v = i < 128 ? i - shift : i + shift;
        // |contrast| < 200 keeps every entry in range; larger values saturate.
        table256[i] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
    }
}

int32_t AdjustContrastSaturation(uint8_t *bgr, int32_t width, int32_t height, int32_t stride, int32_t contrast,
                                 int32_t saturation)
{
    if (!AdjustBgr24Fits(bgr, width, height, stride)) {
        return 0;
    }
    const int64_t rowBytes = static_cast<int64_t>(width) * 3;
    if (contrast != 0) {
        uint8_t table[256];
        BuildContrastCurve(table, contrast);
        for (int32_t y = 0; y < height; ++y) {
            uint8_t *row = bgr + static_cast<int64_t>(y) * stride;
            for (int64_t i = 0; i < rowBytes; ++i) {
                row[i] = table[row[i]];
            }
        }
    }
    if (saturation == 0) {
        return 1;
    }
    if (saturation < -100 || saturation > 100) {
        return 0;
    }
    // T[v] - T[max] is about -1.28 × s × (v - max), so a channel becomes
    // about v + s × (v - max) / 100, and the largest channel keeps its
    // value exactly, since U[max] + T[max] = 128 × max.
    int t[256];
    int u[256];
    for (int i = 0; i < 256; ++i) {
        t[i] = (50 - 128 * saturation * i) / 100;
        u[i] = 128 * i - t[i];
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *px = bgr + static_cast<int64_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x, px += 3) {
            const int hi = std::max({px[0], px[1], px[2]});
            const int lo = std::min({px[0], px[1], px[2]});
            if (hi == lo) {
                continue;
            }
            const int base = t[hi];
            for (int c = 0; c < 3; ++c) {
                // Arithmetic shift: rounds toward minus infinity.
                px[c] = static_cast<uint8_t>(std::clamp((u[px[c]] + base) >> 7, 0, 255));
            }
        }
    }
    return 1;
}
