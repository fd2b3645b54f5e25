#pragma once
// What every photo filter shares: the result codes of the inner tone and
// white-balance operations and the check that a pixel buffer is usable.
//
// The filters themselves return 1 on success and 0 on failure; the tone and
// white-balance operations return one of the codes below.

#include <cstdint>

enum AdjustResult : int32_t {
    kAdjustOk = 0,
    kAdjustBadArgument = -2,
    kAdjustOutOfMemory = -201,
};

// True when `pixels` is set, the image has at least one row and one column,
// and a row of `stride` bytes holds `width` pixels of `bytesPerPixel` bytes.
// The product is formed in 64 bits, so a huge width cannot wrap around and
// pass. A buffer that passes is taken to hold `height` rows of `stride`
// bytes; the filters never touch a byte beyond the last pixel of a row.
inline bool AdjustBufferFits(const void *pixels, int32_t width, int32_t height, int32_t stride, int32_t bytesPerPixel)
{
    return pixels != nullptr && width > 0 && height > 0 && bytesPerPixel > 0 &&
           static_cast<int64_t>(stride) >= static_cast<int64_t>(width) * bytesPerPixel;
}

// The same for 24-bit blue-green-red buffers.
inline bool AdjustBgr24Fits(const void *pixels, int32_t width, int32_t height, int32_t stride)
{
    return AdjustBufferFits(pixels, width, height, stride, 3);
}
