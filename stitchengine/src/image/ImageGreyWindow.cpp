// The smoothed grey window that the corner detector reads.

#include "image/Image.h"

#include "image/GreyRows.h"

#include <vector>

void CImage::SmoothRow121(const uint8_t *pIn, uint8_t *pOut, int n)
{
    if (n <= 0) {
        return;
    }
    if (n == 1) {
        pOut[0] = pIn[0];
        return;
    }
    pOut[0] = static_cast<uint8_t>((3 * pIn[0] + pIn[1]) >> 2);
    for (int c = 1; c < n - 1; ++c) {
        pOut[c] = static_cast<uint8_t>((pIn[c - 1] + 2 * pIn[c] + pIn[c + 1]) >> 2);
    }
    pOut[n - 1] = static_cast<uint8_t>((pIn[n - 2] + 3 * pIn[n - 1]) >> 2);
}

void CImage::BGRToGreyRow(const uint8_t *pIn, uint8_t *pOut, int n)
{
    for (int c = 0; c < n; ++c) {
        const uint8_t *p = pIn + 3 * c;
        pOut[c] = static_cast<uint8_t>((306 * p[2] + 601 * p[1] + 117 * p[0]) >> 10);
    }
}

void CImage::GetSmoothedGreyWindow(int left, int top, int width, int height, uint8_t *pOut) const
{
    if (width <= 0 || height <= 0) {
        return;
    }
    const uint8_t *bits = Bits();
    const int stride = Stride();
    // Grey and smoothed along the row, one row at a time, into a ring of
    // three rows; then down the columns, the rows beyond the window
    // repeating its edge rows.
    const size_t w = static_cast<size_t>(width);
    std::vector<uint8_t> buffer(4 * w);
    uint8_t *grey = buffer.data() + 3 * w;
    const auto smoothedRow = [&](int r) {
        uint8_t *out = buffer.data() + static_cast<size_t>(r % 3) * w;
        const uint8_t *in = bits + static_cast<ptrdiff_t>(top + r) * stride + 3 * left;
        ToGreyRow(in, grey, width);
        SmoothAlongRow121(grey, out, width);
    };
    const auto ringRow = [&](int r) { return buffer.data() + static_cast<size_t>(r % 3) * w; };
    smoothedRow(0);
    for (int r = 0; r < height; ++r) {
        if (r + 1 < height) {
            smoothedRow(r + 1);
        }
        const uint8_t *above = ringRow(r > 0 ? r - 1 : 0);
        const uint8_t *here = ringRow(r);
        const uint8_t *below = ringRow(r + 1 < height ? r + 1 : r);
        uint8_t *out = pOut + static_cast<size_t>(r) * w;
        SmoothColumns121(above, here, below, out, width);
    }
}
