#pragma once
// Colour looks on 8-bit gamma-encoded blue-green-red pixels, in place: a
// fixed look through a 3-D lookup table, monochrome, and colour toning.
//
// Each returns 1 on success and 0, changing nothing, when the buffer is
// unusable (null pixels, width or height not positive, stride shorter than
// a row).

#include <cstdint>

// The look table: three planes (output blue, green, red) of 17 × 17 × 17
// entries; the entry for grid point (r, g, b) of a plane lies at
// r × 289 + g × 17 + b, and grid point k stands for input level 16 × k.
constexpr int kLookGridPoints = 17;
constexpr int kLookPlaneSize = kLookGridPoints * kLookGridPoints * kLookGridPoints;
extern const uint8_t *const lookTable;

// The fixed look, interpolated trilinearly between the grid points.
int32_t ApplyLookLut3D(uint8_t *pixels, int32_t width, int32_t height, int32_t stride);

// Y = (306 × red + 601 × green + 117 × blue) >> 10 into all three channels.
int32_t ConvertToMonochrome(uint8_t *pixels, int32_t width, int32_t height, int32_t stride);

// Tints the image towards the colour (red, green, blue) in a luma-chroma
// space. `strength` is in percent, held to 0..100; 0 changes nothing. With
// `protectHighlights` the luma stays and bright pixels keep more of their
// own chroma; without it the luma is drawn towards that of the colour too.
int32_t ApplyColorToning(uint8_t *pixels, int32_t width, int32_t height, int32_t stride, uint8_t red, uint8_t green,
                         uint8_t blue, int32_t strength, bool protectHighlights);
