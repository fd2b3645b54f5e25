#pragma once
// The pixel buffers the tone and white-balance operations take: a whole
// image or an area of a larger one, in one of four formats.

#include <cstdint>

// Pixel formats of an ImageDescriptor.
enum ImageFormat : int32_t {
    kImageFormatBgr24 = 1,  // 3 bytes a pixel: blue, green, red
    kImageFormatGray8 = 2,  // 1 byte a pixel
    kImageFormatBgr48 = 3,  // three unsigned 16-bit channels a pixel: blue, green, red
    kImageFormatGray16 = 4, // one unsigned 16-bit sample a pixel
};

// Bytes per pixel of a format, or 0 for an unknown format.
int32_t ImageFormatBytesPerPixel(int32_t format);

struct ImageDescriptor {
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t stride;  // bytes from one row to the next
    uint8_t *pixels; // first byte of the first row
};

// An area of a larger image: the operations process areaWidth × areaHeight
// pixels starting at `pixels`, rows `stride` bytes apart.
struct ImageAreaDescriptor {
    int32_t fullWidth;
    int32_t fullHeight;
    int32_t format;
    int32_t areaWidth;
    int32_t areaHeight;
    int32_t areaLeft; // where the area lies in the full image; informational
    int32_t areaTop;
    int32_t stride;
    uint8_t *pixels; // first pixel of the area
};
