#pragma once
// Contrast and saturation on 8-bit gamma-encoded blue-green-red pixels.

#include "RowForm.h"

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
// contrast has already been applied. Both row forms give the same bytes.
int32_t AdjustContrastSaturation(uint8_t *bgr, int32_t width, int32_t height, int32_t stride, int32_t contrast,
                                 int32_t saturation, rowform::Form form = rowform::Best());

// The tables of one contrast and saturation setting, built once so that
// the row function only reads them. `after`, when set, is a 256-entry map
// every output byte goes through (the processor folds its brightness curve
// in here, so that both run in one walk over the pixels).
//
// The vector form adds one table of every output byte by the pixel's largest
// input byte and the channel's input byte: the contrast curve never falls
// (checked when the tables are built), so the largest channel after the
// curve is the curve of the largest before it, and a pixel needs three
// look-ups instead of ten. A grey pixel needs no branch: a channel equal to
// the largest keeps its level (U[max] + T[max] = 128 × max).
struct ContrastSaturationTables {
    static constexpr int kShiftedOffset = 1024;
    static constexpr int kShiftedRange = 2048;
    uint8_t curve[256];  // the contrast curve
    uint8_t direct[256]; // `after` of the curve: a channel left unsaturated
    int32_t t[256];      // the saturation terms (see the .cpp)
    int32_t u[256];
    uint8_t shifted[kShiftedRange]; // clamp to 0..255 then `after`, from -1024
    bool saturate;                  // saturation within -100..100 and not 0
    bool changes;                   // false when the row function changes nothing
    bool paired;                    // the row function reads `pair`
    // pair[h][c], for c <= h: the output byte of an input channel c in a
    // pixel whose largest input channel is h (entries c > h are not set).
    uint8_t pair[256][256];
};

// Fills `tables` for the row form given; returns false when saturation
// lies outside -100..100, in which case the tables hold the contrast (and
// `after`) alone.
bool BuildContrastSaturationTables(ContrastSaturationTables *tables, int32_t contrast, int32_t saturation,
                                   const uint8_t *after, rowform::Form form = rowform::Best());
// Applies the tables to `width` pixels of one row in place, in the form
// they were built for; the same bytes as AdjustContrastSaturation followed
// by `after`.
void ContrastSaturationRow(const ContrastSaturationTables &tables, uint8_t *row, int32_t width);

// The contrast table the filter uses, for its callers' checks: 256 entries.
void BuildContrastCurve(uint8_t *table256, int32_t contrast);
