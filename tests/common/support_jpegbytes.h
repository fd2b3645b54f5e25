#pragma once
// JPEG files changed byte by byte, for tests that need a header its data
// cannot bear out.

#include <QByteArray>

#include <gtest/gtest.h>

namespace jpegbytes {

// The JPEG with its frame header (baseline or progressive) claiming
// `width` × `height`; the coded data stays as it was.
inline QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    for (qsizetype p = 2; p + 9 < jpeg.size();) {
        const uchar marker = uchar(jpeg[p + 1]);
        const int length = uchar(jpeg[p + 2]) << 8 | uchar(jpeg[p + 3]);
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[p + 5] = char(height >> 8);
            jpeg[p + 6] = char(height);
            jpeg[p + 7] = char(width >> 8);
            jpeg[p + 8] = char(width);
            return jpeg;
        }
        p += 2 + length;
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

} // namespace jpegbytes
