#pragma once
// Brightness through a curve in linear light, and the curves and 8-bit
// table it is made of.

#include "ImageDescriptor.h"
#include "ToneObject.h"

#include <cstdint>

// Brightness -100..100 through a curve in linear light (formats 1 to 4);
// 0 leaves the image as it is.
int32_t ToneAdjustBrightness(CToneAdjust *tone, int32_t brightness, const ImageDescriptor *image);
int32_t ToneAdjustBrightnessArea(CToneAdjust *tone, int32_t brightness, const ImageAreaDescriptor *image);

// The 8-bit table of a brightness -100..100: every byte through linear
// light, the brightness curve (rebuilt into the tone object) and back.
// kAdjustBadArgument for a null object or table.
int32_t ToneAdjustBrightnessTable8(CToneAdjust *tone, int32_t brightness, uint8_t *table256);

// Curve builders; each returns 0.
int32_t BuildBrightnessCurve12(uint16_t *curve4096, int32_t brightness);
int32_t BuildBrightnessCurve16(uint16_t *curve65536, int32_t brightness);
