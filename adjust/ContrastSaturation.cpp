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
    uint8_t curve[256];
    if (contrast != 0) {
        BuildContrastCurve(curve, contrast);
    } else {
        for (int i = 0; i < 256; ++i) {
            curve[i] = static_cast<uint8_t>(i);
        }
    }
    const bool saturationInRange = saturation >= -100 && saturation <= 100;
    if (saturation == 0 || !saturationInRange) {
        // Contrast alone; a saturation out of range is refused after it.
        if (contrast != 0) {
            const int64_t rowBytes = static_cast<int64_t>(width) * 3;
            for (int32_t y = 0; y < height; ++y) {
                uint8_t *row = bgr + static_cast<int64_t>(y) * stride;
                for (int64_t i = 0; i < rowBytes; ++i) {
                    row[i] = curve[row[i]];
                }
            }
        }
        return saturationInRange ? 1 : 0;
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
    // One pass: each pixel goes through the contrast curve, then has its
    // saturation changed.
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *px = bgr + static_cast<int64_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x, px += 3) {
            const uint8_t b = curve[px[0]];
            const uint8_t g = curve[px[1]];
            const uint8_t r = curve[px[2]];
            const uint8_t hi = std::max(b, std::max(g, r));
            const uint8_t lo = std::min(b, std::min(g, r));
            if (hi == lo) {
                px[0] = b;
                px[1] = g;
                px[2] = r;
                continue;
            }
            const int base = t[hi];
            // Arithmetic shift: rounds toward minus infinity.
            px[0] = static_cast<uint8_t>(std::clamp((u[b] + base) >> 7, 0, 255));
            px[1] = static_cast<uint8_t>(std::clamp((u[g] + base) >> 7, 0, 255));
            px[2] = static_cast<uint8_t>(std::clamp((u[r] + base) >> 7, 0, 255));
        }
    }
    return 1;
}
