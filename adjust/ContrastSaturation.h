#pragma once
// Contrast and saturation on 8-bit gamma-encoded blue-green-red pixels.

#include <cstdint>

// Applies a contrast S-curve to every channel byte (contrast -100..100;
// negative values flatten), then moves the channels of every pixel away
// from (saturation > 0) or towards (saturation < 0) its largest channel
// (saturation -100..100; -100 makes each pixel grey at the level of its
// largest channel). Works in place on `width` pixels of each of `height`
// rows, `stride` bytes apart; uses no heap memory.
//
// Returns 1 on success. Returns 0, changing nothing, when the buffer is
// unusable (null pixels, width or height not positive, stride shorter than
// a row), and 0 when saturation lies outside -100..100, in which case the
// contrast has already been applied.
int32_t AdjustContrastSaturation(uint8_t *bgr, int32_t width, int32_t height, int32_t stride, int32_t contrast,
                                 int32_t saturation);

// The contrast table the filter uses, for its callers' checks: 256 entries.
void BuildContrastCurve(uint8_t *table256, int32_t contrast);
