/*
 * Builds a small DNG file in memory from a test recipe. rawIfd turns the scene into a 16-bit RGGB
 * mosaic of linear 12-bit samples. previewIfd makes an optional 8-bit or JPEG preview that points
 * to the mosaic as its sub-image. writeDng picks one of two layouts, and layOut then writes the
 * bytes in either order. All values are built little-endian and swapped only at lay-out. Strip and
 * IFD offsets stay placeholders until layOut has placed every strip and sized every IFD.
 */
#include "support_dngwriter.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace dngfixture {
namespace {

// Type codes follow TIFF. unitOf uses them to decide how many bytes a big-endian file swaps per
// value.
enum TiffType : uint16_t { Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, SRational = 10 };

void putU16(QByteArray &out, uint16_t v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void putU32(QByteArray &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.append(char((v >> (8 * i)) & 0xff));
    }
}

// Turns little-endian values of `unit` bytes each into big-endian ones.
QByteArray swapped(const QByteArray &little, int unit)
{
    QByteArray big = little;
    // The loop stops at the last whole unit, so a trailing partial unit is left as is. A unit of 1
    // returns the bytes unchanged.
    for (int at = 0; at + unit <= big.size(); at += unit) {
        std::reverse(big.begin() + at, big.begin() + at + unit);
    }
    return big;
}

// The bytes each value of a TIFF type takes, as the byte order turns them.
int unitOf(uint16_t type)
{
    // Rationals swap as two 4-byte halves, numerator and denominator, not as one 8-byte value.
    switch (type) {
    case Short:
        return 2;
    case Long:
    case Rational:
    case SRational:
        return 4;
    default:
        return 1;
    }
}

struct Entry {
    // StripOffset and IfdOffset entries carry placeholder data. layOut replaces it with the final
    // offset once it is known.
    enum Kind { Plain, StripOffset, IfdOffset };
    uint16_t tag = 0;
    uint16_t type = Long;
    uint32_t count = 1;
    QByteArray data; // little-endian value bytes, turned at lay-out
    Kind kind = Plain;
    int ifdRef = -1; // for IfdOffset
};

struct Ifd {
    std::vector<Entry> entries; // sorted by tag when laid out
    QByteArray strip;
    bool sixteenBitStrip = false; // turned at lay-out in a big-endian file
    int next = -1;                // next IFD in the chain
    // stripOffset and offset are written only by layOut. Before lay-out they are zero.
    uint32_t stripOffset = 0;
    uint32_t offset = 0;

    void add(uint16_t tag, uint16_t type, uint32_t count, QByteArray data, Entry::Kind kind = Entry::Plain,
             int ref = -1)
    {
        // Only add attaches a kind or a reference. Every typed helper below adds a Plain entry.
        entries.push_back(Entry{tag, type, count, std::move(data), kind, ref});
    }
    void shortValue(uint16_t tag, std::initializer_list<uint16_t> values)
    {
        QByteArray d;
        for (uint16_t v : values) {
            putU16(d, v);
        }
        add(tag, Short, uint32_t(values.size()), d);
    }
    void longValue(uint16_t tag, uint32_t v)
    {
        QByteArray d;
        putU32(d, v);
        add(tag, Long, 1, d);
    }
    void bytes(uint16_t tag, std::initializer_list<uint8_t> values)
    {
        QByteArray d;
        for (uint8_t v : values) {
            d.append(char(v));
        }
        add(tag, Byte, uint32_t(values.size()), d);
    }
    void ascii(uint16_t tag, const char *text)
    {
        QByteArray d(text);
        d.append('\0');
        // The count includes the terminating NUL, as TIFF ASCII requires. For example, "Test
        // Mosaic" gives 12 bytes, which go out of line.
        add(tag, Ascii, uint32_t(d.size()), d);
    }
    void rationals(uint16_t tag, uint16_t type, std::initializer_list<double> values)
    {
        QByteArray d;
        for (double v : values) {
            // Each value becomes a fixed denominator of 10000, rounded half away from zero. For
            // example, 3.2404542 becomes 32405/10000 and -1.5371385 becomes -15371/10000. Casting
            // through int32_t keeps the two's-complement bits for SRational.
            putU32(d, uint32_t(int32_t(v * 10000.0 + (v < 0 ? -0.5 : 0.5))));
            putU32(d, 10000);
        }
        add(tag, type, uint32_t(values.size()), d);
    }

    uint32_t byteSize() const
    {
        // The 2-byte entry count, 12 bytes per entry and the 4-byte next-IFD offset come first.
        // Any value over 4 bytes then goes out of line, padded to even. The result is always even,
        // so consecutive IFDs stay word-aligned.
        uint32_t size = 2 + 12 * uint32_t(entries.size()) + 4;
        for (const Entry &e : entries) {
            if (e.data.size() > 4) {
                size += uint32_t(e.data.size() + (e.data.size() & 1));
            }
        }
        return size;
    }
};

QByteArray layOut(std::vector<Ifd> &ifds, bool bigEndian)
{
    const auto ordered = [bigEndian](const QByteArray &little, int unit) {
        return bigEndian ? swapped(little, unit) : little;
    };
    const auto put16 = [&](QByteArray &out, uint16_t v) {
        QByteArray d;
        putU16(d, v);
        out.append(ordered(d, 2));
    };
    const auto put32 = [&](QByteArray &out, uint32_t v) {
        QByteArray d;
        putU32(d, v);
        out.append(ordered(d, 4));
    };
    QByteArray out(bigEndian ? "MM" : "II", 2);
    put16(out, 42);
    put32(out, 0); // first IFD, filled below
    // All strips come first, each at an even offset, so that every strip offset is fixed before
    // any IFD is written.
    for (Ifd &ifd : ifds) {
        if (out.size() & 1) {
            out.append('\0');
        }
        ifd.stripOffset = uint32_t(out.size());
        out.append(ifd.sixteenBitStrip ? ordered(ifd.strip, 2) : ifd.strip);
    }
    // IFD offsets are planned from byteSize before any IFD bytes exist. The writing loop below
    // must produce exactly those sizes, or every later offset would be wrong.
    uint32_t at = uint32_t(out.size() + (out.size() & 1));
    for (Ifd &ifd : ifds) {
        ifd.offset = at;
        at += ifd.byteSize();
    }
    if (out.size() & 1) {
        out.append('\0');
    }
    QByteArray first;
    put32(first, ifds.front().offset);
    out.replace(4, 4, first);
    for (Ifd &ifd : ifds) {
        // TIFF wants tags in ascending order. Sorting happens here, after sizing, which is
        // harmless because the order does not change the size. The sort is stable, so duplicate
        // tags keep their insertion order.
        std::stable_sort(ifd.entries.begin(), ifd.entries.end(),
                         [](const Entry &a, const Entry &b) { return a.tag < b.tag; });
        QByteArray outOfLine;
        const uint32_t outOfLineStart = ifd.offset + 2 + 12 * uint32_t(ifd.entries.size()) + 4;
        put16(out, uint16_t(ifd.entries.size()));
        for (Entry &e : ifd.entries) {
            if (e.kind == Entry::StripOffset) {
                e.data.clear();
                putU32(e.data, ifd.stripOffset);
            } else if (e.kind == Entry::IfdOffset) {
                e.data.clear();
                putU32(e.data, ifds[size_t(e.ifdRef)].offset);
            }
            put16(out, e.tag);
            put16(out, e.type);
            put32(out, e.count);
            const QByteArray data = ordered(e.data, unitOf(e.type));
            // Values of up to 4 bytes sit inline, left-justified and zero-padded. Longer ones get
            // an offset into the block that follows this IFD's next-offset field.
            if (data.size() <= 4) {
                QByteArray inl = data;
                inl.append(QByteArray(4 - inl.size(), '\0'));
                out.append(inl);
            } else {
                put32(out, outOfLineStart + uint32_t(outOfLine.size()));
                outOfLine.append(data);
                // This padding matches the rounding in byteSize, which keeps the planned offsets
                // true.
                if (outOfLine.size() & 1) {
                    outOfLine.append('\0');
                }
            }
        }
        // No IFD sets next, so the chain ends after the first IFD. The raw IFD in the preview
        // layout is reached only through SubIFDs.
        put32(out, ifd.next >= 0 ? ifds[size_t(ifd.next)].offset : 0);
        out.append(outOfLine);
    }
    return out;
}

void addDngTags(Ifd &ifd)
{
    // DNG version and backward version, then the unique camera model string.
    ifd.bytes(50706, {1, 4, 0, 0});
    ifd.bytes(50707, {1, 1, 0, 0});
    ifd.ascii(50708, "Skylace Test Mosaic");
    // XYZ (D65) → linear sRGB: the camera space is linear sRGB.
    ifd.rationals(
        50721, SRational,
        {3.2404542, -1.5371385, -0.4985314, -0.9692660, 1.8760108, 0.0415560, 0.0556434, -0.2040259, 1.0572252});
    // A neutral of 1,1,1 means the mosaic needs no white-balance gains.
    ifd.rationals(50728, Rational, {1.0, 1.0, 1.0});
    ifd.shortValue(50778, {21}); // D65
}

constexpr uint16_t kWhite = 4095;

uint16_t linearSample(int v8)
{
    // sRGB-encoded 8-bit value → linear 12-bit sample.
    const double c = v8 / 255.0;
    // This is the standard sRGB decoding curve. For example, 255 gives 4095, 10 gives 12 (0.00304
    // × 4095) and 0 gives 0.
    const double lin = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    return uint16_t(lin * kWhite + 0.5);
}

Ifd rawIfd(const DngRecipe &recipe, bool isMain)
{
    const QImage scene = recipe.scene.convertToFormat(QImage::Format_RGB888);
    const int w = scene.width();
    const int h = scene.height();
    Ifd ifd;
    ifd.sixteenBitStrip = true;
    // The strip holds two bytes per pixel and one sample per pixel, sized from the real scene
    // dimensions.
    ifd.strip.reserve(w * h * 2);
    for (int y = 0; y < h; ++y) {
        const uchar *row = scene.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            // RGGB: red on even rows and columns, blue on odd ones.
            const int channel = (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 2);
            putU16(ifd.strip, linearSample(row[3 * x + channel]));
        }
    }
    // The declared dimensions override only the header. The strip keeps the scene's real size, so
    // the two can disagree on purpose.
    const uint32_t dw = recipe.declaredWidth > 0 ? uint32_t(recipe.declaredWidth) : uint32_t(w);
    const uint32_t dh = recipe.declaredHeight > 0 ? uint32_t(recipe.declaredHeight) : uint32_t(h);
    ifd.longValue(254, 0);
    ifd.longValue(256, dw);
    ifd.longValue(257, dh);
    ifd.shortValue(258, {16});
    ifd.shortValue(259, {1});
    // Make, model, orientation and the DNG colour tags go only into the main IFD. A sub-image
    // mosaic carries its geometry alone.
    ifd.shortValue(262, {32803}); // colour filter array
    if (isMain) {
        ifd.ascii(271, "Skylace");
        ifd.ascii(272, "Test Mosaic");
    }
    ifd.add(273, Long, 1, QByteArray(4, '\0'), Entry::StripOffset);
    if (isMain) {
        ifd.shortValue(274, {uint16_t(recipe.orientation)});
    }
    ifd.shortValue(277, {1});
    ifd.longValue(278, dh);
    ifd.longValue(279, uint32_t(ifd.strip.size()));
    ifd.shortValue(284, {1});
    ifd.shortValue(33421, {2, 2});
    // The pattern lists colours as 0 red, 1 green and 2 blue, matching the channel choice in the
    // loop above.
    ifd.bytes(33422, {0, 1, 1, 2});
    if (isMain) {
        addDngTags(ifd);
    }
    ifd.bytes(50710, {0, 1, 2});
    ifd.shortValue(50711, {1});
    ifd.shortValue(50714, {0});
    // The white level matches the top of linearSample's 12-bit range.
    ifd.shortValue(50717, {kWhite});
    return ifd;
}

Ifd previewIfd(const DngRecipe &recipe, int subIfd)
{
    const bool jpeg = recipe.preview == Preview::Jpeg;
    // Only an uncompressed Grayscale8 image stays single-sample. Everything else is converted to
    // RGB888.
    const bool grey = !jpeg && recipe.previewImage.format() == QImage::Format_Grayscale8;
    const QImage preview = grey ? recipe.previewImage : recipe.previewImage.convertToFormat(QImage::Format_RGB888);
    const int samples = grey ? 1 : 3;
    Ifd ifd;
    // Supplied previewBytes are stored verbatim. The width, height and sample tags still come from
    // previewImage, so the two need not match.
    if (!recipe.previewBytes.isEmpty()) {
        ifd.strip = recipe.previewBytes;
    } else if (jpeg) {
        QBuffer buffer(&ifd.strip);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(95);
        writer.write(preview);
    } else {
        for (int y = 0; y < preview.height(); ++y) {
            // Rows are copied at width × samples bytes each, which drops the 4-byte scanline
            // padding that QImage may add.
            ifd.strip.append(reinterpret_cast<const char *>(preview.constScanLine(y)), preview.width() * samples);
        }
    }
    ifd.longValue(254, 1); // reduced-resolution copy
    ifd.longValue(256, uint32_t(preview.width()));
    ifd.longValue(257, uint32_t(preview.height()));
    if (grey) {
        ifd.shortValue(258, {8});
    } else {
        ifd.shortValue(258, {8, 8, 8});
    }
    ifd.shortValue(259, {uint16_t(jpeg ? 7 : 1)});
    // Compression 7 with photometric 6 marks a JPEG in YCbCr. Otherwise photometric is 1 for grey
    // or 2 for RGB.
    ifd.shortValue(262, {uint16_t(jpeg ? 6 : grey ? 1 : 2)});
    ifd.ascii(271, "Skylace");
    ifd.ascii(272, "Test Mosaic");
    ifd.add(273, Long, 1, QByteArray(4, '\0'), Entry::StripOffset);
    ifd.shortValue(274, {uint16_t(recipe.orientation)});
    ifd.shortValue(277, {uint16_t(samples)});
    ifd.longValue(278, uint32_t(preview.height()));
    ifd.longValue(279, uint32_t(ifd.strip.size()));
    ifd.shortValue(284, {1});
    // The SubIFDs entry holds an index into the IFD vector, which layOut turns into that IFD's
    // file offset.
    ifd.add(330, Long, 1, QByteArray(4, '\0'), Entry::IfdOffset, subIfd);
    addDngTags(ifd);
    return ifd;
}

} // namespace

QByteArray writeDng(const DngRecipe &recipe)
{
    std::vector<Ifd> ifds;
    if (recipe.preview == Preview::None) {
        // With no preview, the mosaic itself is the main image and carries make, model and the DNG
        // tags.
        ifds.push_back(rawIfd(recipe, true));
    } else {
        // The usual layout: the preview is the main image, the mosaic its
        // sub-image.
        ifds.push_back(previewIfd(recipe, 1));
        ifds.push_back(rawIfd(recipe, false));
    }
    return layOut(ifds, recipe.bigEndian);
}

} // namespace dngfixture
