#pragma once
// The tone object: the sRGB tables at 8, 12 and 16 bits, and the histograms,
// curves and tables the tone operations (histogram, automatic gain and
// levels, brightness, contrast) fill in it.
//
// Every tone operation returns kAdjustOk (0), kAdjustBadArgument (-2: no
// tone object, no or an unusable image, or a format the operation does not
// take) or kAdjustOutOfMemory (-201). A refused call changes nothing.
//
// Linear light is 12-bit (0..4095) for the 8-bit formats and 16-bit for the
// 16-bit formats. Curves are rebuilt on every call from the value passed;
// the pixel loops only read tables.
//
// Not thread-safe: one tone object serves one caller at a time.

#include "AdjustCommon.h"
#include "ImageDescriptor.h"

#include <cstdint>

struct CToneAdjust {
    uint8_t *encodeTable8;       // 4096: 12-bit linear -> 8-bit sRGB
    uint16_t *linearTable8;      // 256: 8-bit sRGB -> 12-bit linear
    uint16_t *encodeTable16;     // 65536: 16-bit linear -> 16-bit sRGB
    uint16_t *linearTable16;     // 65536: 16-bit sRGB -> 16-bit linear
    uint16_t *autoGainCurve;     // 4096
    uint16_t *brightnessCurve12; // 4096
    uint8_t *contrastTable8;     // 256
    uint16_t *brightnessCurve16; // 65536
    uint16_t *contrastTable16;   // 65536
    int32_t *histogramB;         // 256 bins each
    int32_t *histogramG;
    int32_t *histogramR;
    int32_t *histogramLuma;
    double autoGain;
    int32_t width; // size recorded by the last analysis
    int32_t height;
};

int32_t ToneAdjustCreate(CToneAdjust **out);
int32_t ToneAdjustFree(CToneAdjust *tone);
