#pragma once
// Rows of pixels turned from one byte layout into another, in the form
// given (the filters' rowform::Form): the plain loops are the reference; the
// vector form takes the same bytes from byte shuffles where the processor has
// SSSE3 (asked at run time), from the plain loops elsewhere. Each function
// reads exactly `count` pixels of `src` and writes exactly `count` pixels
// of `dst`, nothing beyond.
//
// Thread contract: reentrant.

#include "RowForm.h"

#include <cstdint>

namespace VtPixelRows {

// Blue, green, red to red, green, blue (and back: the swap is its own
// inverse). `src` and `dst` may not overlap.
void swapRedBlue(const uint8_t *src, uint8_t *dst, int count, rowform::Form form = rowform::Best());
// Blue, green, red to 32-bit pixels of opaque alpha as `qRgba(r, g, b,
// 255)` stores them (bytes blue, green, red, 255 on this platform).
void bgrToArgb(const uint8_t *src, uint32_t *dst, int count, rowform::Form form = rowform::Best());
// 32-bit pixels as the toolkit's RGB32 and ARGB32 hold them to blue, green,
// red, the fourth byte dropped.
void argbToBgr(const uint32_t *src, uint8_t *dst, int count, rowform::Form form = rowform::Best());

} // namespace VtPixelRows
