/*
 * Brightens or darkens a picture by bending a power curve over linear light. The 8-bit formats go
 * through one composed 256-entry table: byte to 12-bit linear, through the 12-bit curve, and back
 * to a byte. The 16-bit formats take each sample through the tone object's 16-bit linear table,
 * the 16-bit curve and the encode table in turn.
 */
#include "ToneBrightness.h"

#include "TonePlane.h"

#include <algorithm>
#include <cmath>

using namespace toneplane;

namespace {

void buildBrightnessCurve(uint16_t *curve, int32_t brightness, int top)
{
    const double b = brightness;
    // The power is applied to the distance from the top, written at index top - i, so the top maps
    // to itself. Amount 0 gives g = 1 and the identity. Amount 100 gives g = 2.4, and with top
    // 4095 input 2048 comes out as 3319, brighter.
    const double g = brightness >= 0 ? 1.0 + 0.014 * b : 1.0 / (1.0 - 0.014 * b);
    // Below 0.018 the power law is replaced by its chord, so the curve has
    // no infinite slope at the end that stays fixed.
    const double toeSlope = std::pow(0.018, g) / 0.018;
    const double scale = top;
    for (int i = 0; i <= top; ++i) {
        const double x = i / scale;
        const double e = x <= 0.018 ? x * toeSlope : std::pow(x, g);
        const auto level = static_cast<int64_t>(e * scale + 0.5);
        curve[top - i] = static_cast<uint16_t>(top - std::clamp<int64_t>(level, 0, top));
    }
}

int32_t brightness(CToneAdjust *tone, int32_t amount, const Plane &p)
{
    // Arguments are checked before the zero test, so a zero amount still refuses a bad image.
    if (!isKnownFormat(p.format) || !tone || !planeFits(p)) {
        return kAdjustBadArgument;
    }
    if (amount == 0) {
        return kAdjustOk;
    }
    if (isEightBit(p.format)) {
        uint8_t lut[256];
        ToneAdjustBrightnessTable8(tone, amount, lut);
        mapBytes(p, lut);
    } else {
        // The 65536-entry curve is rebuilt into the tone object on every 16-bit call.
        BuildBrightnessCurve16(tone->brightnessCurve16, amount);
        mapWords(p, tone->linearTable16, tone->brightnessCurve16, tone->encodeTable16);
    }
    return kAdjustOk;
}

} // namespace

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

int32_t ToneAdjustBrightnessTable8(CToneAdjust *tone, int32_t brightness, uint8_t *table256)
{
    if (!tone || !table256) {
        return kAdjustBadArgument;
    }
    BuildBrightnessCurve12(tone->brightnessCurve12, brightness);
    composeEightBit(*tone, tone->brightnessCurve12, table256);
    return kAdjustOk;
}

int32_t BuildBrightnessCurve12(uint16_t *curve4096, int32_t brightness)
{
    buildBrightnessCurve(curve4096, brightness, kLinear12 - 1);
    return kAdjustOk;
}

int32_t BuildBrightnessCurve16(uint16_t *curve65536, int32_t brightness)
{
    buildBrightnessCurve(curve65536, brightness, kLinear16 - 1);
    return kAdjustOk;
}
