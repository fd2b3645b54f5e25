/*
 * Adapts both image descriptors to one Plane, checks a plane against its buffer, and walks it
 * applying lookup tables in place. The walks take one byte or one 16-bit sample at a time.
 * composeEightBit folds an sRGB round trip around a 12-bit curve into a single 8-bit table.
 */
#include "TonePlane.h"

#include <QtEndian>

#include <algorithm>

namespace toneplane {

bool planeFits(const Plane &p)
{
    return AdjustBufferFits(p.pixels, p.width, p.height, p.stride, ImageFormatBytesPerPixel(p.format));
}

Plane planeOf(const ImageDescriptor &d)
{
    return Plane{d.width, d.height, d.format, d.stride, d.pixels};
}

Plane planeOf(const ImageAreaDescriptor &d)
{
    return Plane{d.areaWidth, d.areaHeight, d.format, d.stride, d.pixels};
}

bool isEightBit(int32_t format)
{
    return format == kImageFormatBgr24 || format == kImageFormatGray8;
}

bool isKnownFormat(int32_t format)
{
    // Formats are taken as one contiguous range of enum values from Bgr24 to Gray16.
    return format >= kImageFormatBgr24 && format <= kImageFormatGray16;
}

void mapBytes(const Plane &p, const uint8_t *lut)
{
    // Samples per row count every channel; any padding bytes past them in a row are left alone.
    const int64_t samples = static_cast<int64_t>(p.width) * ImageFormatBytesPerPixel(p.format);
    for (int32_t y = 0; y < p.height; ++y) {
        uint8_t *row = p.row(y);
        for (int64_t i = 0; i < samples; ++i) {
            row[i] = lut[row[i]];
        }
    }
}

void mapWords(const Plane &p, const uint16_t *first, const uint16_t *second, const uint16_t *third)
{
    // Half the bytes per pixel is the number of 16-bit samples per pixel.
    const int64_t samples = static_cast<int64_t>(p.width) * (ImageFormatBytesPerPixel(p.format) / 2);
    for (int32_t y = 0; y < p.height; ++y) {
        uint8_t *row = p.row(y);
        for (int64_t i = 0; i < samples; ++i) {
            // 16-bit samples may sit at any byte address.
            uint16_t v = qFromUnaligned<uint16_t>(row + 2 * i);
            v = first[v];
            if (second) {
                v = second[v];
            }
            if (third) {
                v = third[v];
            }
            qToUnaligned(v, row + 2 * i);
        }
    }
}

void composeEightBit(const CToneAdjust &tone, const uint16_t *curve, uint8_t *lut)
{
    for (int v = 0; v < 256; ++v) {
        const int linear = tone.linearTable8[v];
        // The clamp keeps the index inside encodeTable8's 4096 entries whatever the curve holds.
        lut[v] = tone.encodeTable8[std::min<int>(curve[linear], kLinear12 - 1)];
    }
}

} // namespace toneplane
