/*
 * Applies the automatic gain held in autoGain and autoGainCurve, which ToneAdjustAutoGain sets, to
 * 8-bit images in place. Both entry points turn their descriptor into a plane and share one
 * routine. For a gain of at least 1, the curve is folded into a byte table. Below 1, each pixel is
 * linearized, scaled by a gain looked up from its linear luma, and re-encoded.
 */
#include "ToneAutoLevels.h"

#include "TonePlane.h"

#include <algorithm>

using namespace toneplane;

namespace {

int32_t autoLevels(CToneAdjust *tone, const Plane &p)
{
    if (!tone || !isEightBit(p.format) || !planeFits(p)) {
        return kAdjustBadArgument;
    }
    const uint16_t *linear = tone->linearTable8;
    const uint8_t *encode = tone->encodeTable8;
    const uint16_t *curve = tone->autoGainCurve;
    // For a gain of at least 1, the curve holds output levels, so it can be composed once into a
    // 256-entry table.
    if (tone->autoGain >= 1) {
        uint8_t lut[256];
        composeEightBit(*tone, curve, lut);
        mapBytes(p, lut);
        return kAdjustOk;
    }
    // The gain is in 4095ths, so the shift by 12 scales l by it. The product is clamped to the
    // last linear level before encoding.
    const auto encodeScaled = [encode](int l, int gain) { return encode[std::min((l * gain) >> 12, kLinear12 - 1)]; };
    for (int32_t y = 0; y < p.height; ++y) {
        uint8_t *row = p.row(y);
        if (p.format == kImageFormatBgr24) {
            for (int32_t x = 0; x < p.width; ++x) {
                uint8_t *px = row + 3 * x;
                const int lB = linear[px[0]];
                const int lG = linear[px[1]];
                const int lR = linear[px[2]];
                // The weights sum to 1024, so the index is a weighted linear luma within the
                // curve. For example, three channels at 2048 give index 2048.
                const int gain = curve[(117 * lB + 601 * lG + 306 * lR) >> 10];
                px[0] = encodeScaled(lB, gain);
                px[1] = encodeScaled(lG, gain);
                px[2] = encodeScaled(lR, gain);
            }
        } else {
            for (int32_t x = 0; x < p.width; ++x) {
                const int l = linear[row[x]];
                // A gray pixel uses its own linear level as the curve index.
                row[x] = encodeScaled(l, curve[l]);
            }
        }
    }
    return kAdjustOk;
}

} // namespace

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
    return autoLevels(tone, planeOf(*image));
}
