// Pixel operations: resampling, grey to colour and colour planes.

#include "image/Image.h"
#include "image/ImageInternal.h"

#include <algorithm>
#include <vector>

int CImage::Resize(CImage *pSource, CImage *pDest, int nNewWidth, int nNewHeight)
{
    // The source and destination must differ, because the destination is released and recreated
    // before the source is read.
    if (!pSource || !pDest || pSource == pDest) {
        return STITCH_E_INVALIDARG;
    }
    // The destination is emptied first, so every later failure leaves it empty.
    pDest->Release();
    LockGuard lockSource(pSource);
    if (!lockSource.ok()) {
        return lockSource.code();
    }
    const int w = pSource->Width();
    const int h = pSource->Height();
    const WORD bits = pSource->BitCount();
    // Whole bytes per pixel only; a one-bit source has none.
    if (bits == 1 || w <= 0 || h <= 0) {
        return STITCH_E_FORMAT;
    }
    // Bytes per pixel: 1, 3 or 4 for the 8, 24 and 32-bit counts that remain.
    const int c = bits / 8;
    if (pDest->Create(nNewWidth, nNewHeight, bits) != STITCH_OK) {
        return STITCH_E_MEMORY;
    }
    LockGuard lockDest(pDest);
    if (!lockDest.ok()) {
        return lockDest.code();
    }

    // Sample positions are not centred: destination pixel i takes source
    // position i x w / W'. Weights are 8-bit fixed point; the result is
    // truncated.
    std::vector<int32_t> first(static_cast<size_t>(nNewWidth));
    std::vector<int32_t> second(static_cast<size_t>(nNewWidth));
    std::vector<uint32_t> weight(static_cast<size_t>(nNewWidth));
    // Example: w = 4 and nNewWidth = 3 give sx = 1.333. For i = 2, x = 2.667 and x0 = 2, so source
    // columns 2 and 3 are blended, column 2 getting 0.333 x 256 truncated to 85 and column 3
    // getting 171. At the right edge, the second column is clamped to w - 1.
    const double sx = static_cast<double>(w) / nNewWidth;
    for (int i = 0; i < nNewWidth; ++i) {
        const double x = i * sx;
        const int x0 = static_cast<int>(x);
        first[i] = std::min(x0, w - 1) * c;
        second[i] = std::min(x0 + 1, w - 1) * c;
        weight[i] = static_cast<uint32_t>((x0 + 1 - x) * 256);
    }
    // Holds one source row after the vertical blend. The largest sum is 255 x 256 = 65280, which
    // fits in 16 bits.
    std::vector<uint16_t> sums(static_cast<size_t>(w) * c);
    const double sy = static_cast<double>(h) / nNewHeight;
    const size_t rowBytes = static_cast<size_t>(w) * c;
    for (int j = 0; j < nNewHeight; ++j) {
        const double y = j * sy;
        const int y0 = static_cast<int>(y);
        const BYTE *r0 = pSource->Row(std::min(y0, h - 1));
        const BYTE *r1 = pSource->Row(std::min(y0 + 1, h - 1));
        // wy weights the upper row r0. When y is a whole number it is 256, and r1 gets nothing.
        const uint32_t wy = static_cast<uint32_t>((y0 + 1 - y) * 256);
        const uint32_t wy1 = 256 - wy;
        uint16_t *t = sums.data();
        for (size_t k = 0; k < rowBytes; ++k) {
            t[k] = static_cast<uint16_t>(r0[k] * wy + r1[k] * wy1);
        }
        BYTE *d = pDest->Row(j);
        // The 24-bit case is unrolled; the general loop handles 1 and 4 bytes per pixel.
        if (c == 3) {
            for (int i = 0; i < nNewWidth; ++i) {
                const uint16_t *a = t + first[i];
                const uint16_t *b = t + second[i];
                const uint32_t wx = weight[i];
                const uint32_t wx1 = 256 - wx;
                // Both weights are 8-bit fixed point, so the product is scaled by 65536 and
                // shifted back by 16. The largest value, 256 x 65280, comes out as 255.
                d[0] = static_cast<BYTE>((wx * a[0] + wx1 * b[0]) >> 16);
                d[1] = static_cast<BYTE>((wx * a[1] + wx1 * b[1]) >> 16);
                d[2] = static_cast<BYTE>((wx * a[2] + wx1 * b[2]) >> 16);
                d += 3;
            }
        } else {
            for (int i = 0; i < nNewWidth; ++i) {
                const uint16_t *a = t + first[i];
                const uint16_t *b = t + second[i];
                const uint32_t wx = weight[i];
                const uint32_t wx1 = 256 - wx;
                for (int l = 0; l < c; ++l) {
                    d[l] = static_cast<BYTE>((wx * a[l] + wx1 * b[l]) >> 16);
                }
                d += c;
            }
        }
    }
    return STITCH_OK;
}

int CImage::GreyTo24()
{
    CImage grey;
    // A second image is attached to this image's own block so its rows can be read under the usual
    // lock. It is detached on every path, so it never frees the block.
    if (IsNull() || grey.Attach(m_hDib) != STITCH_OK) {
        return STITCH_E_MEMORY;
    }
    int width = 0;
    int height = 0;
    {
        // This lock only reads the format and size. It ends with the scope, before the 24-bit
        // image is made.
        LockGuard lock(&grey);
        if (!lock.ok()) {
            grey.Detach();
            return lock.code();
        }
        if (grey.BitCount() != 8) {
            grey.Detach();
            return STITCH_E_FORMAT;
        }
        width = grey.Width();
        height = grey.Height();
    }
    CImage colour;
    if (colour.Create(width, height, 24) != STITCH_OK) {
        grey.Detach();
        return STITCH_E_MEMORY;
    }
    {
        LockGuard lockGrey(&grey);
        LockGuard lockColour(&colour);
        if (!lockGrey.ok() || !lockColour.ok()) {
            grey.Detach();
            return STITCH_E_MEMORY;
        }
        for (int y = 0; y < height; ++y) {
            const BYTE *s = grey.Row(y);
            BYTE *d = colour.Row(y);
            for (int x = 0; x < width; ++x) {
                // Each grey byte is copied to blue, green and red alike.
                d[0] = d[1] = d[2] = s[x];
                d += 3;
            }
        }
    }
    // grey lets go of the block first, so only TakeOwned decides what becomes of it.
    grey.Detach();
    // The 8-bit block goes the way its ownership says.
    TakeOwned(colour.Detach(), StrideOf(width, 24));
    return STITCH_OK;
}

int CImage::FromPlanes(const BYTE *pPlane1, const BYTE *pPlane2, const BYTE *pPlane3, int nWidth, int nHeight)
{
    if (!pPlane1 || !pPlane2 || !pPlane3) {
        return STITCH_E_INVALIDARG;
    }
    // Create replaces whatever the image held. The planes are read as tightly packed rows of
    // nWidth bytes each.
    if (Create(nWidth, nHeight, 24) != STITCH_OK) {
        return STITCH_E_MEMORY;
    }
    LockGuard lock(this);
    if (!lock.ok()) {
        return lock.code();
    }
    for (int r = 0; r < nHeight; ++r) {
        const size_t planeRow = static_cast<size_t>(r) * nWidth;
        // Plane row r fills image row nHeight - 1 - r, so the row order is reversed. Plane 1 lands
        // in byte 2 and plane 3 in byte 0.
        BYTE *d = Row(nHeight - 1 - r);
        for (int x = 0; x < nWidth; ++x) {
            d[0] = pPlane3[planeRow + x];
            d[1] = pPlane2[planeRow + x];
            d[2] = pPlane1[planeRow + x];
            d += 3;
        }
    }
    return STITCH_OK;
}

namespace {

// The three plane images exist as 8-bit images of the given size.
bool PlanesFit(CImage *const planes[3], int width, int height)
{
    for (int i = 0; i < 3; ++i) {
        CImage *plane = planes[i];
        if (!plane || plane->IsNull()) {
            return false;
        }
        // Each plane is locked only while its format and size are read, and the lock ends with the
        // loop iteration.
        LockGuard lock(plane);
        if (!lock.ok() || plane->BitCount() != 8 || plane->Width() != width || plane->Height() != height) {
            return false;
        }
    }
    return true;
}

// Locks an image of an accepted bit count and its three plane images, then
// calls rowOp(image row, plane 1 row, plane 2 row, plane 3 row, width, bytes
// per pixel) for every row; everything is unlocked afterwards.
// STITCH_E_FORMAT for another bit count or planes that are not 8-bit images
// of the image's size; the lock's failure when the image cannot be locked,
// STITCH_E_MEMORY when a plane cannot.
template <typename RowOp>
int ForEachPlaneRow(CImage *image, CImage *const planes[3], bool accept32, RowOp rowOp)
{
    LockGuard lock(image);
    if (!lock.ok()) {
        return lock.code();
    }
    const WORD bits = image->BitCount();
    if (bits != 24 && !(accept32 && bits == 32)) {
        return STITCH_E_FORMAT;
    }
    const int width = image->Width();
    const int height = image->Height();
    if (!PlanesFit(planes, width, height)) {
        return STITCH_E_FORMAT;
    }
    // Each guard unlocks only what it locked, so when one plane fails to lock, the others that did
    // lock are still released.
    LockGuard l1(planes[0]);
    LockGuard l2(planes[1]);
    LockGuard l3(planes[2]);
    if (!l1.ok() || !l2.ok() || !l3.ok()) {
        return STITCH_E_MEMORY;
    }
    for (int y = 0; y < height; ++y) {
        rowOp(image->Row(y), planes[0]->Row(y), planes[1]->Row(y), planes[2]->Row(y), width, bits / 8);
    }
    return STITCH_OK;
}

} // namespace

int CImage::SplitPlanes(CImage *pPlane1, CImage *pPlane2, CImage *pPlane3)
{
    CImage *const planes[3] = {pPlane1, pPlane2, pPlane3};
    // For 32-bit images c is 4, and the fourth byte of each pixel is skipped. Plane 1 takes byte 2
    // and plane 3 takes byte 0.
    return ForEachPlaneRow(this, planes, true, [](const BYTE *s, BYTE *red, BYTE *green, BYTE *blue, int width, int c) {
        for (int x = 0; x < width; ++x) {
            blue[x] = s[0];
            green[x] = s[1];
            red[x] = s[2];
            s += c;
        }
    });
}

int CImage::MergePlanes(CImage *pPlane1, CImage *pPlane2, CImage *pPlane3)
{
    CImage *const planes[3] = {pPlane1, pPlane2, pPlane3};
    // Only 24-bit images are accepted here, which matches the fixed 3-byte step in the loop.
    return ForEachPlaneRow(this, planes, false,
                           [](BYTE *d, const BYTE *red, const BYTE *green, const BYTE *blue, int width, int) {
                               for (int x = 0; x < width; ++x) {
                                   d[0] = blue[x];
                                   d[1] = green[x];
                                   d[2] = red[x];
                                   d += 3;
                               }
                           });
}
