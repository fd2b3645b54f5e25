#pragma once
// Contrast on the encoded values, and its tables.

#include "ImageDescriptor.h"
#include "ToneObject.h"

#include <cstdint>

// Contrast -100..100 on the encoded values (formats 1 to 4); 0 leaves the
// image as it is.
int32_t ToneAdjustContrast(CToneAdjust *tone, int32_t contrast, const ImageDescriptor *image);
int32_t ToneAdjustContrastArea(CToneAdjust *tone, int32_t contrast, const ImageAreaDescriptor *image);

// Table builders; each returns 0.
int32_t BuildContrastTable8(uint8_t *table256, int32_t contrast);
int32_t BuildContrastTable16(uint16_t *table65536, int32_t contrast);
