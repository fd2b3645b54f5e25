#pragma once
// What the tone operations share: the region an operation works on,
// whichever descriptor it came from, and the table walks over it.

#include "ImageDescriptor.h"
#include "ToneObject.h"

#include <cstdint>

namespace toneplane {

constexpr int kLinear12 = 4096;
constexpr int kLinear16 = 65536;

// The region an operation works on, whichever descriptor it came from.
struct Plane {
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t stride;
    uint8_t *pixels;

    uint8_t *row(int32_t y) const { return pixels + static_cast<int64_t>(y) * stride; }
};

bool planeFits(const Plane &p);
Plane planeOf(const ImageDescriptor &d);
Plane planeOf(const ImageAreaDescriptor &d);
bool isEightBit(int32_t format);
bool isKnownFormat(int32_t format);

// Maps every byte of an 8-bit plane (all three channels of format 1) through
// a 256-entry table.
void mapBytes(const Plane &p, const uint8_t *lut);
// Maps every 16-bit sample of a 16-bit plane through up to three tables in
// turn (null tables are skipped).
void mapWords(const Plane &p, const uint16_t *first, const uint16_t *second, const uint16_t *third);
// encode[curve[linear[v]]] for every byte v, as one table.
void composeEightBit(const CToneAdjust &tone, const uint16_t *curve, uint8_t *lut);

} // namespace toneplane
