#pragma once
// Rows of pixels turned from one byte layout into another: the plain loops
// are the reference; on processors with SSSE3 the same bytes come from byte
// shuffles, chosen at run time. Each function reads exactly `count` pixels
// of `src` and writes exactly `count` pixels of `dst`, nothing beyond.
//
// Thread contract: reentrant.

#include <cstdint>

namespace VtPixelRows {

// Blue, green, red to red, green, blue (and back: the swap is its own
// inverse). `src` and `dst` may not overlap.
void swapRedBlue(const uint8_t *src, uint8_t *dst, int count);
// Blue, green, red to 32-bit pixels of opaque alpha as `qRgba(r, g, b,
// 255)` stores them (bytes blue, green, red, 255 on this platform).
void bgrToArgb(const uint8_t *src, uint32_t *dst, int count);
// 32-bit pixels as the toolkit's RGB32 and ARGB32 hold them to blue, green,
// red, the fourth byte dropped.
void argbToBgr(const uint32_t *src, uint8_t *dst, int count);

// The two ways each row is done, for the tests that hold them to each
// other. `vectorRows` says whether this processor has the vector way.
bool vectorRows();
namespace plain {
void swapRedBlue(const uint8_t *src, uint8_t *dst, int count);
void bgrToArgb(const uint8_t *src, uint32_t *dst, int count);
void argbToBgr(const uint32_t *src, uint8_t *dst, int count);
} // namespace plain
namespace vector {
void swapRedBlue(const uint8_t *src, uint8_t *dst, int count);
void bgrToArgb(const uint8_t *src, uint32_t *dst, int count);
void argbToBgr(const uint32_t *src, uint8_t *dst, int count);
} // namespace vector

} // namespace VtPixelRows
