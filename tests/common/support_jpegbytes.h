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

// The JPEG with a segment of the marker (0xE1 for APP1 ...) holding
// `payload` (at most 65533 bytes) right after its start marker.
inline QByteArray withSegment(const QByteArray &jpeg, uchar marker, const QByteArray &payload)
{
    const int length = int(payload.size()) + 2;
    QByteArray segment;
    segment.append(char(0xFF)).append(char(marker)).append(char(length >> 8)).append(char(length));
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

// An ICC profile of `bytes` (zeros after its header's size field), cut into
// the APP2 segments of at most 65519 bytes of profile that carry it.
inline QByteArray withIccProfile(QByteArray jpeg, qsizetype bytes)
{
    constexpr qsizetype PerSegment = 65519;
    QByteArray profile(bytes, '\0');
    for (int i = 0; i < 4; ++i) {
        profile[i] = char(bytes >> (24 - 8 * i));
    }
    const int count = int((bytes + PerSegment - 1) / PerSegment);
    QByteArray segments;
    segments.reserve(bytes + count * 18);
    for (int n = 1; n <= count; ++n) {
        const QByteArray part = profile.mid((n - 1) * PerSegment, PerSegment);
        segments += withSegment(QByteArray(), 0xE2, QByteArrayLiteral("ICC_PROFILE\0") + char(n) + char(count) + part);
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// The JPEG with its last scan (its header and coded data) written `times`
// more times before the end-of-image marker. Each repeat is legal to the
// decoder; in coded data 0xFF is followed only by 0x00 or a restart
// marker, so the last 0xFF 0xDA is the last scan's header.
inline QByteArray withLastScanRepeated(const QByteArray &jpeg, int times)
{
    const qsizetype last = jpeg.lastIndexOf(QByteArray::fromHex("ffda"));
    const qsizetype end = jpeg.size() - 2;
    if (last < 0 || !jpeg.endsWith(QByteArray::fromHex("ffd9"))) {
        ADD_FAILURE() << "no scan or no end marker";
        return jpeg;
    }
    const QByteArray scan = jpeg.mid(last, end - last);
    QByteArray out = jpeg.left(end);
    out.reserve(end + scan.size() * times + 2);
    for (int i = 0; i < times; ++i) {
        out += scan;
    }
    return out + jpeg.right(2);
}

} // namespace jpegbytes
