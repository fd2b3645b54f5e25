/*
 * Copies a 24-bit image through a 256-entry table built once, on the first call, mapping each of a
 * row's 3 x w bytes independently.
 */
#include "image/LogScale.h"

#include "image/Image.h"

#include <array>
#include <cmath>
#include <cstddef>

int LogScaleCopy(const CImage &source, CImage &dest)
{
    // The offset of 16 keeps the noise of the darkest values from weighing
    // like structure.
    static const std::array<BYTE, 256> kTable = [] {
        std::array<BYTE, 256> table{};
        // dScale sends the top value to 255: v = 255 gives log(271/16) x dScale = 255, while v = 0
        // gives log(1) = 0.
        const double dScale = 255.0 / std::log(271.0 / 16.0);
        for (int v = 0; v < 256; ++v) {
            table[size_t(v)] = BYTE(std::lround(dScale * std::log((double(v) + 16.0) / 16.0)));
        }
        return table;
    }();
    const int w = source.Width();
    const int h = source.Height();
    if (source.BitCount() != 24) {
        return STITCH_E_FORMAT;
    }
    int rc = dest.Create(w, h, 24);
    if (rc == 0) {
        rc = dest.Lock();
    }
    if (rc != 0) {
        return rc;
    }
    for (int y = 0; y < h; ++y) {
        const BYTE *pIn = source.Row(y);
        BYTE *pOut = dest.Row(y);
        for (int i = 0; i < 3 * w; ++i) {
            pOut[i] = kTable[pIn[i]];
        }
    }
    return 0;
}
