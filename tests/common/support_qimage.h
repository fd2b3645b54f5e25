#pragma once
// Qt images in tests and benchmarks: decoded photos as fixture buffers, and
// JPEG files that carry an EXIF orientation. Needs Qt Gui.

#include "support_fixtures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cstdint>

namespace fixtures {

// The image as a 24-bit blue-green-red buffer.
inline Bgr24 fromImage(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    Bgr24 out(image.width(), image.height());
    for (int y = 0; y < out.height; ++y) {
        const uchar *src = image.constScanLine(y);
        uint8_t *dst = out.row(y);
        for (int x = 0; x < out.width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return out;
}

// The buffer as an image of its own.
inline QImage toImage(const Bgr24 &buffer)
{
    return QImage(buffer.pixels.data(), buffer.width, buffer.height, buffer.stride, QImage::Format_BGR888).copy();
}

// A detail shot of `photo` (see the buffer's): a part enlarged back to its size.
inline QImage detailShot(const QImage &photo, double factor, double cx = 0.5, double cy = 0.5)
{
    return toImage(detailShot(fromImage(photo), factor, cx, cy));
}

// A JPEG of `image` (quality 95) carrying an EXIF orientation tag.
inline QByteArray jpegWithOrientation(const QImage &image, uint16_t orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    EXPECT_TRUE(writer.write(image));
    // APP1 "Exif": a little-endian TIFF with one IFD entry, tag 0x0112 SHORT.
    // clang-format off
    const unsigned char tiff[26] = {'I', 'I', 0x2A, 0, 8, 0, 0, 0,          // header, IFD at 8
                                    1,   0,                                 // one entry
                                    0x12, 0x01, 3, 0, 1, 0, 0, 0,           // orientation, SHORT, count 1
                                    static_cast<unsigned char>(orientation), 0, 0, 0,
                                    0,   0,   0,    0};                     // no next IFD
    // clang-format on
    QByteArray app1("\xFF\xE1", 2);
    const int length = 2 + 6 + 26;
    app1.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
    app1.append("Exif\0\0", 6);
    app1.append(reinterpret_cast<const char *>(tiff), 26);
    jpeg.insert(2, app1); // right after the start-of-image marker
    return jpeg;
}

} // namespace fixtures
