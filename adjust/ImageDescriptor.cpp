/*
 * Maps each of the four pixel formats to its size in bytes, and any other value to 0.
 */
#include "ImageDescriptor.h"

int32_t ImageFormatBytesPerPixel(int32_t format)
{
    switch (format) {
    case kImageFormatBgr24:
        return 3;
    case kImageFormatGray8:
        return 1;
    case kImageFormatBgr48:
        return 6;
    case kImageFormatGray16:
        return 2;
    default:
        return 0;
    }
}
