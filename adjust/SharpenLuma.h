#pragma once
// Luma unsharp masking of 24-bit pictures, whole or row by row.

#include "AdjustCommon.h"
#include "ImageDescriptor.h"
#include "RowForm.h"
#include "ToneObject.h"

#include <cstdint>

// Sharpens the image as a 24-bit buffer whatever its format field says;
// needs no tone object. Returns 0 (also when sharpening ran out of memory),
// or -2 for an unusable image.
int32_t ToneAdjustSharpen(CToneAdjust *tone, int32_t amount, const ImageDescriptor *image);
// Luma unsharp masking of a 24-bit buffer, amount 0..100. Leaves a border
// of two pixels, and images of 4 pixels or less either way, unchanged.
// Both row forms give the same bytes.
int32_t SharpenLuma(uint8_t *bgr, int32_t width, int32_t height, int32_t stride, int32_t amount,
                    rowform::Form form = rowform::Best());

// Luma sharpening row by row, for a caller that finishes the rows of an
// image in order and wants to sharpen each while it is still in cache.
// Feed row y once its pixels are final up to the sharpening; once rows up
// to y + 2 are fed, apply sharpens row y (2 <= y < height - 2; the border
// of two pixels stays as it is). Feeding goes strictly in row order, and a
// row must be fed before it is sharpened. SharpenLuma is these steps over
// a whole buffer. Both row forms give the same bytes.
struct SharpenRows {
    int32_t width;
    int32_t height;
    int32_t amount;
    uint8_t *luma; // five rows, row y in slot y % 5; null when inactive
    uint8_t *blur; // their horizontal blurs, in the same slots
    int step[511]; // the step of every luma difference -255..255
};
// Prepares the rows; inactive (nothing to do) for amount 0 or an image of
// 4 pixels or less either way. kAdjustOutOfMemory leaves it inactive.
int32_t SharpenRowsInit(SharpenRows *rows, int32_t width, int32_t height, int32_t amount);
inline bool SharpenRowsActive(const SharpenRows &rows)
{
    return rows.luma != nullptr;
}
void SharpenRowsFree(SharpenRows *rows);
void SharpenRowsFeed(SharpenRows *rows, const uint8_t *row, int32_t y, rowform::Form form = rowform::Best());
void SharpenRowsApply(const SharpenRows *rows, uint8_t *row, int32_t y, rowform::Form form = rowform::Best());
