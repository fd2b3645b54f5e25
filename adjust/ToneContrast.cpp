#include "ToneContrast.h"

#include "TonePlane.h"

#include <algorithm>
#include <cstdlib>

using namespace toneplane;

namespace {

// The contrast table of `size` entries: the lower half is pulled towards 0
// around its centre (a quarter of the range), the upper half pushed towards
// the top around three quarters; the ends and the middle stay put.
template <typename T>
void buildContrastTable(T *table, int size, int32_t contrast)
{
    const double k = contrast / 200.0;
    const int half = size / 2;
    const int quarter = size / 4;
    for (int i = 0; i < size; ++i) {
        const int64_t v = i < half ? i - static_cast<int64_t>((quarter - std::abs(i - quarter)) * k)
                                   : i + static_cast<int64_t>((quarter - std::abs(i - 3 * quarter)) * k);
        table[i] = static_cast<T>(std::clamp<int64_t>(v, 0, size - 1));
    }
}

int32_t contrast(CToneAdjust *tone, int32_t amount, const Plane &p)
{
    if (!isKnownFormat(p.format) || !tone || !planeFits(p)) {
        return kAdjustBadArgument;
    }
    if (amount == 0) {
        return kAdjustOk;
    }
    if (isEightBit(p.format)) {
        BuildContrastTable8(tone->contrastTable8, amount);
        mapBytes(p, tone->contrastTable8);
    } else {
        BuildContrastTable16(tone->contrastTable16, amount);
        mapWords(p, tone->contrastTable16, nullptr, nullptr);
    }
    return kAdjustOk;
}

} // namespace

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
