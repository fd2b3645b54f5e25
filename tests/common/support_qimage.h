#pragma once
// Decoded photos as fixture buffers, for the benchmarks that read the
// shared photo sets. Needs Qt Gui.

#include "support_fixtures.h"

#include <QImage>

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

} // namespace fixtures
