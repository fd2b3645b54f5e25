#include "vtphotoreader.h"

#include "imagefilelimits.h"
#include "rawiohandler.h"
#include "vtdib.h"
#include "vtjpegcheck.h"
#include "vtpngcheck.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QSize>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

using Error = VtPhotoReader::Error;

// The most decoding one photo may hold, unless the caller gives less.
constexpr qint64 DecodeBudget = qint64(VtPhotoReader::AllocationLimitMiB) << 20;

int scaleShift(int scaleOption)
{
    return scaleOption == 1 ? 1 : scaleOption == 2 ? 2 : 0;
}

VtPhotoReader::Result refused(Error error, const QString &detail)
{
    VtPhotoReader::Result result;
    result.error = error;
    result.reason = detail.isEmpty() ? VtPhotoReader::errorText(error)
                                     : QStringLiteral("%1: %2").arg(VtPhotoReader::errorText(error), detail);
    return result;
}

// Whether a decoded photo of this size would pass the allocation limit at
// four bytes per pixel, the widest form a decoder hands out for photos.
bool fitsLimit(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width * height * 4 <= qint64(VtPhotoReader::AllocationLimitMiB) << 20;
}

QString sizeText(QSize size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

uint32_t get16(const uchar *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t be16(const uchar *p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

uint32_t get32(const uchar *p)
{
    return get16(p) | get16(p + 2) << 16;
}

// Metadata beyond what the program uses is not shown to the toolkit's
// reader past a few MiB. Its JPEG reader keeps every comment, EXIF and ICC
// segment (the decoder's saved copy and its own, grown as appended), its
// PNG reader every text chunk (libpng's copy, inflated where compressed,
// and its own as UTF-16): up to six times their bytes, so a small photo
// carrying hundreds of MiB of them held gigabytes. Nor is it shown more
// than a thousand pieces: the decoder appends each saved JPEG segment by
// walking its whole list, so a megabyte of four-byte comments took minutes.
// Below the limits (every real photo) the reader sees the file as it is;
// past them the further segments and chunks are left out of what it reads.
// What is left out changes no pixel: the EXIF orientation, the one piece
// the program uses, sits in a JPEG's first APP1 segment, which is always
// shown.
using ByteRange = VtJpegCheck::Range;

// The most metadata shown to the toolkit's reader, beyond a JPEG's first
// APP1 segment, counted by what the reader holds of each piece: its bytes,
// and for compressed text what it inflates to.
constexpr qint64 MetadataShownBytes = qint64(4) << 20;
// The most pieces of metadata shown to it, a JPEG's first APP1 segment
// included.
constexpr int MetadataShownPieces = 1024;
// What the toolkit's reader holds per byte of metadata it is shown, at
// most (measured: a PNG's text about five and a half times, a JPEG's ICC
// about two and a half).
constexpr qint64 MetadataHeldPerByte = 6;
// The most separate runs of metadata left out (the ranges the view keeps):
// a run of hidden pieces, one after the other, is one run; a file with
// more is refused rather than have its view grow with its segments.
constexpr size_t MetadataHiddenRuns = size_t(1) << 16;
// The most compressed text a walk inflates in all to tell what each piece
// inflates to; compressed text past it is left out unread.
constexpr qint64 MetadataInflatedBytes = 4 * MetadataShownBytes;

struct Metadata {
    std::vector<ByteRange> hidden; // in file order, each run of pieces one range
    qint64 shown = 0;              // what the reader holds of the metadata it sees, as counted
    int shownPieces = 0;
    // More than MetadataHiddenRuns separate runs were left out: the file is
    // refused, and `hidden` is incomplete.
    bool scattered = false;
    qint64 inflateLeft = MetadataInflatedBytes;
    // What more a piece may count and still be shown; negative when no
    // piece may be.
    qint64 room() const { return shownPieces < MetadataShownPieces ? MetadataShownBytes - shown : -1; }
    // Shows the piece from `begin` to `end`, counted at `counted` bytes,
    // when it is always shown or still fits the limits; else hides it.
    void take(qint64 begin, qint64 end, qint64 counted, bool always);
    void take(qint64 begin, qint64 end, bool always) { take(begin, end, end - begin, always); }
};

void Metadata::take(qint64 begin, qint64 end, qint64 counted, bool always)
{
    if (always || counted <= room()) {
        shown += counted;
        ++shownPieces;
        return;
    }
    if (!hidden.empty() && hidden.back().end == begin) {
        hidden.back().end = end;
    } else if (hidden.size() < MetadataHiddenRuns) {
        hidden.push_back({begin, end});
    } else {
        scattered = true;
    }
}

QString scatteredRefusal()
{
    return QStringLiteral("metadata in more than %1 separate runs past the first %2 MiB")
        .arg(MetadataHiddenRuns)
        .arg(MetadataShownBytes >> 20);
}

// The JPEG segments the toolkit's reader keeps: comments and application
// segments, but not APP0 (JFIF) and APP14 (Adobe), which tell the decoder
// the colour transform and which it does not keep.
bool isJpegMetadata(uchar marker)
{
    return marker == 0xFE || (marker >= 0xE1 && marker <= 0xEF && marker != 0xEE);
}

// What a check finds wrong with a photo's data before it is decoded:
// damage, or a photo of a kind the program does not read
// (Error::Unsupported). No error when there is nothing.
struct Problem {
    Error error = Error::None;
    QString reason;
};

Problem damaged(const QString &reason)
{
    return {Error::Damaged, reason};
}

// The most times the scans of a JPEG may go over its blocks, all scans
// together: each scan's blocks (those of its components) summed, over the
// blocks of the whole picture. Every block a scan visits costs the decoder
// work even where the scan codes nothing for it (a band of coefficients
// all zero, a refinement bringing no new bit), on top of decoding the
// coded data and making the pixels. The JPEG library's own progression
// goes over them 4.7 (4:4:4) to 6 (grey) times, a sequential JPEG once.
// Measured on one-colour 8000 x 8000 pictures (the cheapest picture to
// decode, so the one where visits weigh most) at quarter size, where
// reading is cheapest: the costliest scans per block visited (refinements
// of all 63 coefficients, DC scans of all components) add 40 to 80 ns per
// visit to a read (which decodes a JPEG twice: its check and its
// picture), while the library's progression takes 2 to 2.6 us per block
// in all; so about 30 passes beyond its own double a read's time. 24 in
// all keeps every JPEG within the bound at most 1.6 times as long as the
// same picture in the library's progression; photos take 1 (sequential)
// to 6.
constexpr qint64 MaxJpegScanPasses = 24;

// A JPEG component's sampling as its frame header declares it.
struct JpegComponent {
    int id;
    int h;
    int v;
};

// Nothing when the JPEG data is whole and within what the program reads,
// else what is wrong: data that ends before the end-of-image marker,
// Huffman-coded data too short to hold even one bit per block of the size
// the frame header declares (the decoder fills what is missing with grey
// and only warns): damage; more scans than VtPhotoReader::MaxJpegScans, or
// scans going over the picture's blocks more than MaxJpegScanPasses times:
// a JPEG the program does not read. Segments are skipped by their lengths,
// so an embedded thumbnail's end marker does not count, and entropy-coded
// data is searched for the next marker as the decoder does. The walk runs
// before the decoder sees the data: each scan of a progressive JPEG makes
// the decoder go over its components' coefficients again, so a JPEG of
// thousands of (each legal) scans would hold it for minutes, and one of 256
// scans of the whole picture for three times as long as its picture takes.
//
// The same walk tells `metadata`, when given, which segments to keep from
// the toolkit's reader.
Problem jpegProblem(const uchar *data, qint64 size, Metadata *metadata = nullptr)
{
    bool firstApp1 = true;
    qint64 p = 2;
    qint64 blocks = 0; // of the component with the most, as declared
    bool huffman = false;
    qint64 codedBytes = 0;
    int scans = 0;
    // The frame's size, sampling and components, and the blocks the scans
    // so far have visited.
    qint64 frameWidth = 0;
    qint64 frameHeight = 0;
    int maxH = 1;
    int maxV = 1;
    std::vector<JpegComponent> components;
    qint64 scanBlocks = 0;
    const auto ceilDiv = [](qint64 a, qint64 b) { return (a + b - 1) / b; };
    // The blocks of a component coded alone, as the decoder goes over them.
    const auto componentBlocks = [&](const JpegComponent &c) {
        return ceilDiv(ceilDiv(frameWidth * c.h, maxH), 8) * ceilDiv(ceilDiv(frameHeight * c.v, maxV), 8);
    };
    while (p < size) {
        if (data[p] != 0xFF) {
            // Stray bytes between segments: the decoder skips to the next
            // marker with a warning, and so does this walk.
            ++p;
            continue;
        }
        const qint64 markerStart = p; // fill bytes before a marker go with it
        while (p < size && data[p] == 0xFF) {
            ++p;
        }
        if (p >= size) {
            break;
        }
        const uchar marker = data[p++];
        if (marker == 0xD9) {
            if (huffman && codedBytes * 8 < blocks) {
                return damaged(QStringLiteral("%1 bytes of coded data cannot hold the %2 blocks the JPEG declares")
                                   .arg(codedBytes)
                                   .arg(blocks));
            }
            return {};
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            continue;
        }
        if (p + 2 > size) {
            break;
        }
        const qint64 segment = be16(data + p); // counts its own two bytes
        if (segment < 2 || p + segment > size) {
            break;
        }
        if (metadata && isJpegMetadata(marker)) {
            metadata->take(markerStart, p + segment, marker == 0xE1 && firstApp1);
            firstApp1 = firstApp1 && marker != 0xE1;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && segment >= 8) {
            // A frame header: height, width, then each component's id and
            // sampling factors.
            const qint64 height = be16(data + p + 3);
            const qint64 width = be16(data + p + 5);
            const int count = data[p + 7];
            maxH = 1;
            maxV = 1;
            components.clear();
            for (int c = 0; c < count && 8 + 3 * c + 2 < segment; ++c) {
                const uchar factors = data[p + 8 + 3 * c + 1];
                components.push_back({data[p + 8 + 3 * c], std::max(1, factors >> 4), std::max(1, factors & 15)});
                maxH = std::max(maxH, factors >> 4);
                maxV = std::max(maxV, factors & 15);
            }
            frameWidth = width;
            frameHeight = height;
            // Baseline, extended or progressive Huffman coding; lossless or
            // arithmetic coding has no such bound on its coded bytes.
            huffman = marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
            blocks = 0;
            for (int c = 0; huffman && c < count && 8 + 3 * c + 2 < segment; ++c) {
                const uchar factors = data[p + 8 + 3 * c + 1];
                const qint64 h = factors >> 4;
                const qint64 v = factors & 15;
                blocks = std::max(blocks, (width * h / maxH / 8) * (height * v / maxV / 8));
            }
        }
        if (marker == 0xDA && segment >= 3 && !components.empty()) {
            // The scan's components: one alone is gone over block by
            // block, several together MCU by MCU.
            const int inScan = data[p + 2];
            qint64 visited = 0;
            qint64 mcuBlocks = 0;
            for (int i = 0; i < inScan && 3 + 2 * i < segment; ++i) {
                for (const JpegComponent &c : components) {
                    if (c.id == data[p + 3 + 2 * i]) {
                        visited += componentBlocks(c);
                        mcuBlocks += qint64(c.h) * c.v;
                    }
                }
            }
            if (inScan > 1) {
                visited = ceilDiv(frameWidth, 8 * maxH) * ceilDiv(frameHeight, 8 * maxV) * mcuBlocks;
            }
            scanBlocks += visited;
            qint64 pictureBlocks = 0;
            for (const JpegComponent &c : components) {
                pictureBlocks += componentBlocks(c);
            }
            if (scanBlocks > MaxJpegScanPasses * pictureBlocks) {
                return {Error::Unsupported,
                        QStringLiteral("the JPEG's scans go over its picture more than the %1 times a photo may take")
                            .arg(MaxJpegScanPasses)};
            }
        }
        p += segment;
        if (marker != 0xDA) {
            continue;
        }
        if (++scans > VtPhotoReader::MaxJpegScans) {
            return {Error::Unsupported, QStringLiteral("scan %1 of a JPEG: more than the %2 scans a photo may have")
                                            .arg(scans)
                                            .arg(VtPhotoReader::MaxJpegScans)};
        }
        // Entropy-coded data runs to the first 0xFF that is neither a
        // stuffed zero nor a restart marker.
        const qint64 start = p;
        for (;;) {
            const auto *ff = static_cast<const uchar *>(std::memchr(data + p, 0xFF, size_t(size - p)));
            if (!ff) {
                return damaged(QStringLiteral("the JPEG data ends before its end-of-image marker"));
            }
            p = ff - data;
            if (p + 1 >= size) {
                return damaged(QStringLiteral("the JPEG data ends before its end-of-image marker"));
            }
            const uchar next = data[p + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                p += 2;
                continue;
            }
            break;
        }
        codedBytes += p - start;
    }
    return damaged(QStringLiteral("the JPEG data ends before its end-of-image marker"));
}

// Empty when the BMP's header fits the file, else what is wrong. The
// toolkit's BMP reader accepts a file cut short and leaves the missing
// pixels as the allocator handed them out. `head` holds the first bytes of
// the file (at least BmpHeadBytes when the file has them), `size` is the
// file's size.
constexpr qint64 BmpHeadBytes = 14 + 40;

QString bmpProblem(const QByteArray &head, qint64 size)
{
    const auto *data = reinterpret_cast<const uchar *>(head.constData());
    if (head.size() < 26) {
        return QStringLiteral("the BMP header is cut short");
    }
    const qint64 pixelOffset = get32(data + 10);
    const qint64 headerSize = get32(data + 14);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitCount = 0;
    uint32_t compression = 0;
    qint64 sizeImage = 0;
    if (headerSize == 12) {
        width = get16(data + 18);
        height = get16(data + 20);
        bitCount = get16(data + 24);
    } else if (headerSize >= 40) {
        if (head.size() < BmpHeadBytes) {
            return QStringLiteral("the BMP header is cut short");
        }
        width = int32_t(get32(data + 18));
        height = int32_t(get32(data + 22));
        bitCount = get16(data + 28);
        compression = get32(data + 30);
        sizeImage = get32(data + 34);
    } else {
        return QStringLiteral("unknown BMP header size %1").arg(headerSize);
    }
    height = height < 0 ? -height : height;
    const qint64 dataStart = std::max(pixelOffset, 14 + headerSize);
    if (width <= 0 || height <= 0 || bitCount <= 0) {
        return QStringLiteral("BMP size %1 x %2 at %3 bits").arg(width).arg(height).arg(bitCount);
    }
    qint64 needed = 0;
    switch (compression) {
    case 0: // uncompressed
    case 3: // bit fields
    case 6: // bit fields with alpha
        needed = ((bitCount * width + 31) / 32) * 4 * height;
        break;
    case 1: // run-length, 8 bits
    case 2: // run-length, 4 bits
        if (sizeImage <= 0) {
            return QStringLiteral("run-length BMP without its data size");
        }
        needed = sizeImage;
        break;
    default:
        return QString(); // the reader refuses what it cannot decode
    }
    if (dataStart + needed > size) {
        return QStringLiteral("the BMP file ends after %1 bytes, its pixels need %2").arg(size).arg(dataStart + needed);
    }
    return QString();
}

// Reads a file's bytes by offset, a block at a time, from memory or from
// its descriptor (so that walking a file's segments reads little of it).
class ByteSource {
public:
    explicit ByteSource(const QByteArray &bytes)
        : m_data(bytes), m_size(bytes.size()), m_window(reinterpret_cast<const uchar *>(m_data.constData())),
          m_windowBytes(m_size)
    {
    }
    ByteSource(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    ByteSource(const ByteSource &) = delete;
    ByteSource &operator=(const ByteSource &) = delete;
    qint64 size() const { return m_size; }
    // The byte at `p`, or -1 past the end or on a read error.
    int at(qint64 p)
    {
        if (quint64(p - m_windowStart) < quint64(m_windowBytes)) {
            return m_window[p - m_windowStart];
        }
        if (p < 0 || p >= m_size || m_fd < 0) {
            return -1;
        }
        m_block.resize(BlockBytes);
        const ssize_t got = ::pread(m_fd, m_block.data(), m_block.size(), p);
        m_window = m_block.data();
        m_windowStart = p;
        m_windowBytes = got > 0 ? qint64(got) : 0;
        return got > 0 ? m_block[0] : -1;
    }
    qint64 be(qint64 p, int bytes)
    {
        qint64 value = 0;
        for (int i = 0; i < bytes; ++i) {
            const int b = at(p + i);
            if (b < 0) {
                return -1;
            }
            value = value << 8 | b;
        }
        return value;
    }
    // Copies up to `n` bytes from `p` on into `out`: how many, 0 past the
    // end or on a read error.
    qint64 read(qint64 p, uchar *out, qint64 n)
    {
        n = std::min(n, m_size - p);
        if (p < 0 || n <= 0) {
            return 0;
        }
        if (m_fd < 0) {
            std::memcpy(out, m_data.constData() + p, size_t(n));
            return n;
        }
        const ssize_t got = ::pread(m_fd, out, size_t(n), p);
        return got > 0 ? qint64(got) : 0;
    }

private:
    static constexpr size_t BlockBytes = 64 * 1024;
    QByteArray m_data;
    int m_fd = -1;
    qint64 m_size = 0;
    std::vector<uchar> m_block;
    // The bytes at hand: all of them in memory, else the last block read.
    const uchar *m_window = nullptr;
    qint64 m_windowStart = 0;
    qint64 m_windowBytes = 0;
};

// The metadata of a JPEG's header, up to its first scan's header (all the
// toolkit's reader reads to tell the size), as the full walk tells it.
// `headerEnd` gets where the first scan's header ends (0 when the walk
// stops before it).
Metadata jpegHeaderMetadata(ByteSource &source, qint64 *headerEnd)
{
    Metadata metadata;
    *headerEnd = 0;
    bool firstApp1 = true;
    qint64 p = 2;
    while (p < source.size()) {
        int b = source.at(p);
        if (b != 0xFF) {
            if (b < 0) {
                break;
            }
            ++p;
            continue;
        }
        const qint64 markerStart = p;
        while ((b = source.at(p)) == 0xFF) {
            ++p;
        }
        if (b < 0) {
            break;
        }
        const uchar marker = uchar(b);
        ++p;
        if (marker == 0xD9) {
            break;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            continue;
        }
        const qint64 segment = source.be(p, 2);
        if (segment < 2 || p + segment > source.size()) {
            break;
        }
        if (isJpegMetadata(marker)) {
            metadata.take(markerStart, p + segment, marker == 0xE1 && firstApp1);
            firstApp1 = firstApp1 && marker != 0xE1;
            if (metadata.scattered) {
                break;
            }
        }
        p += segment;
        if (marker == 0xDA) {
            *headerEnd = p;
            break;
        }
    }
    return metadata;
}

// What the zlib stream from `begin` to `end` inflates to, counted up to
// `most` + 1 bytes: the stream is inflated a block at a time and nothing
// of it is kept. A stream that breaks off counts what it gave until then.
qint64 inflatedBytes(ByteSource &source, qint64 begin, qint64 end, qint64 most)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return most + 1;
    }
    constexpr qint64 BlockBytes = 64 * 1024;
    std::vector<uchar> in(BlockBytes);
    std::vector<uchar> out(BlockBytes);
    qint64 at = begin;
    qint64 total = 0;
    while (total <= most) {
        if (stream.avail_in == 0) {
            const qint64 got = source.read(at, in.data(), std::min(BlockBytes, end - at));
            if (got <= 0) {
                break;
            }
            at += got;
            stream.next_in = in.data();
            stream.avail_in = uInt(got);
        }
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        total += qint64(out.size()) - stream.avail_out;
        if (status != Z_OK && !(status == Z_BUF_ERROR && stream.avail_in == 0)) {
            break; // the stream's end, or a fault in it
        }
    }
    inflateEnd(&stream);
    return total;
}

// Where the compressed text of a zTXt chunk, or of an iTXt chunk with its
// compression flag set, begins; -1 for any other text chunk. `data` is
// where the chunk's data begins, `end` where it ends. zTXt: keyword, a
// zero, the method, the text; iTXt: keyword, a zero, the flag, the method,
// the language, a zero, the translated keyword, a zero, the text.
qint64 compressedTextStart(ByteSource &source, bool international, qint64 data, qint64 end)
{
    const auto afterZero = [&source, end](qint64 p) {
        for (; p < end; ++p) {
            const int b = source.at(p);
            if (b <= 0) {
                return b == 0 ? p + 1 : qint64(-1);
            }
        }
        return qint64(-1);
    };
    qint64 p = afterZero(data);
    if (p < 0 || !international) {
        return p < 0 ? -1 : p + 1;
    }
    if (source.at(p) != 1) {
        return -1;
    }
    p = afterZero(p + 2);
    p = p < 0 ? -1 : afterZero(p);
    return p;
}

// The metadata of a PNG: text chunks and suggested palettes (which libpng
// keeps and the toolkit's reader copies), wherever they stand, each counted
// at its bytes and, for compressed text, what it inflates to as well. The
// walk follows the chunks' lengths to the end chunk.
Metadata pngMetadata(ByteSource &source)
{
    Metadata metadata;
    qint64 p = 8;
    while (p + 12 <= source.size()) {
        const qint64 length = source.be(p, 4);
        const qint64 type = source.be(p + 4, 4);
        if (length < 0 || type < 0 || length > 0x7FFFFFFF || p + 12 + length > source.size()) {
            break;
        }
        const auto is = [type](const char *name) {
            return type == (qint64(uchar(name[0])) << 24 | uchar(name[1]) << 16 | uchar(name[2]) << 8 | uchar(name[3]));
        };
        if (is("tEXt") || is("zTXt") || is("iTXt") || is("sPLT")) {
            const qint64 end = p + 8 + length;
            const qint64 compressed =
                is("zTXt") || is("iTXt") ? compressedTextStart(source, is("iTXt"), p + 8, end) : -1;
            qint64 counted = 12 + length;
            if (compressed >= 0) {
                // Inflated only as far as it may still be shown; text that
                // may not be, or that would pass what the walk inflates in
                // all, is left out.
                const qint64 most = std::min(metadata.room() - counted, metadata.inflateLeft);
                const qint64 inflated = most < 0 ? 0 : inflatedBytes(source, compressed, end, most);
                metadata.inflateLeft -= inflated;
                counted = most < 0 || inflated > most ? MetadataShownBytes + 1 : counted + inflated;
            }
            metadata.take(p, p + 12 + length, counted, false);
            if (metadata.scattered) {
                break;
            }
        }
        if (is("IEND")) {
            break;
        }
        p += 12 + length;
    }
    return metadata;
}

// A read-only view of another device with some of its byte ranges left
// out; reads go to the other device, which holds the bytes. Once the read's
// stop is stopped, every read fails: the toolkit's JPEG reader then ends
// its data with an end-of-image marker and its remaining rows come out
// without data; its PNG and BMP readers give up.
class HidingDevice : public QIODevice {
public:
    HidingDevice(QIODevice *inner, qint64 innerSize, const std::vector<ByteRange> &hidden,
                 const imageplugins::ReadStop &stop = imageplugins::ReadStop())
        : m_inner(inner), m_stop(stop)
    {
        qint64 from = 0;
        for (const ByteRange &range : hidden) {
            if (range.begin > from) {
                m_shown.push_back({from, range.begin});
            }
            from = std::max(from, range.end);
        }
        if (innerSize > from) {
            m_shown.push_back({from, innerSize});
        }
        for (const ByteRange &range : m_shown) {
            m_starts.push_back(m_size);
            m_size += range.end - range.begin;
        }
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_stop.step(imageplugins::ReadStop::Step::BlockRead)) {
            return -1;
        }
        qint64 done = 0;
        qint64 at = pos();
        while (done < maxSize && at < m_size) {
            const size_t i = size_t(std::upper_bound(m_starts.begin(), m_starts.end(), at) - m_starts.begin()) - 1;
            const qint64 offset = at - m_starts[i];
            const qint64 n = std::min(maxSize - done, m_shown[i].end - m_shown[i].begin - offset);
            if (!m_inner->seek(m_shown[i].begin + offset)) {
                return done > 0 ? done : -1;
            }
            const qint64 got = m_inner->read(data + done, n);
            if (got <= 0) {
                return done > 0 ? done : -1;
            }
            done += got;
            at += got;
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *m_inner;
    imageplugins::ReadStop m_stop;
    std::vector<ByteRange> m_shown;
    std::vector<qint64> m_starts; // of each shown range in the view
    qint64 m_size = 0;
};

// Opens `path` only when it names a regular file: a FIFO or a device would
// block the reader or never end. The file is looked at before it is opened,
// and opened without waiting so that a swap in between cannot block either.
VtPhotoReader::Result openRegularFile(const QString &path, QFile &file, struct stat *opened)
{
    if (path.isEmpty()) {
        return refused(Error::Missing, QStringLiteral("no path"));
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0) {
        const int error = errno;
        struct stat link;
        if (::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            return refused(Error::Missing, QStringLiteral("the link points to nothing"));
        }
        if (error == EACCES) {
            return refused(Error::Unreadable, QString::fromLocal8Bit(std::strerror(error)));
        }
        return refused(Error::Missing, QString::fromLocal8Bit(std::strerror(error)));
    }
    if (S_ISDIR(st.st_mode)) {
        return refused(Error::NotRegularFile, QStringLiteral("a folder"));
    }
    if (!S_ISREG(st.st_mode)) {
        return refused(Error::NotRegularFile, QStringLiteral("a pipe, socket or device"));
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return refused(error == ENOENT ? Error::Missing : Error::Unreadable,
                       QString::fromLocal8Bit(std::strerror(error)));
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refused(Error::NotRegularFile, QStringLiteral("no longer a regular file"));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refused(Error::Unreadable, file.errorString());
    }
    *opened = st;
    return {};
}

// Whether the open file is still the one `opened` describes: same size and
// not written or truncated since (a rewrite in place changes its times).
bool unchanged(const QFile &file, const struct stat &opened)
{
    struct stat now;
    if (::fstat(file.handle(), &now) != 0) {
        return false;
    }
    return now.st_size == opened.st_size && now.st_mtim.tv_sec == opened.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == opened.st_mtim.tv_nsec && now.st_ctim.tv_sec == opened.st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == opened.st_ctim.tv_nsec;
}

VtPhotoReader::Result changedWhileRead()
{
    return refused(Error::Damaged, QStringLiteral("the file changed while it was read"));
}

VtPhotoReader::Result stoppedRead()
{
    return refused(Error::Stopped, QString());
}

// The one decision on sizes: a photo declaring (or, when nothing was
// declared, decoded at) this stored size may be decoded or kept. Empty
// when it may, else the reason.
QString sizeRefusal(QSize size)
{
    if (size.width() > VtPhotoReader::MaxSide || size.height() > VtPhotoReader::MaxSide) {
        return QStringLiteral("%1 pixels: a side above %2").arg(sizeText(size)).arg(VtPhotoReader::MaxSide);
    }
    if (!fitsLimit(size.width(), size.height())) {
        return QStringLiteral("%1 pixels exceed the %2 MiB limit")
            .arg(sizeText(size))
            .arg(VtPhotoReader::AllocationLimitMiB);
    }
    return QString();
}

// A JPEG's start-of-image marker. The toolkit's reader takes any data that
// begins with it for a JPEG, so the checks take it too: two bytes of it
// alone are a JPEG cut short, not a file of no format.
bool isJpegHead(const QByteArray &head)
{
    return head.size() >= 2 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8;
}

bool isPngHead(const QByteArray &head)
{
    return head.startsWith("\x89PNG\r\n\x1a\n");
}

// Whether the toolkit's PNG reader makes a reduced picture row by row,
// holding only the reduced picture and a few rows of the whole one: 8-bit
// colour with or without alpha and 8-bit grey with alpha (widened to colour
// row by row), not interlaced. It reads every other PNG whole first, in the
// format it decodes it to, and reduces it afterwards.
// The header's first chunk is IHDR: width, height, bit depth, colour type,
// compression, filter and interlace method from byte 16 on.
bool pngReducedRowByRow(const QByteArray &head)
{
    if (!isPngHead(head) || head.size() < 29 || head.mid(12, 4) != "IHDR") {
        return false;
    }
    const int bitDepth = uchar(head[24]);
    const int colourType = uchar(head[25]);
    const int interlace = uchar(head[28]);
    return bitDepth == 8 && (colourType == 2 || colourType == 4 || colourType == 6) && interlace == 0;
}

// The rows the toolkit's row-by-row PNG reduction works in beside the
// reduced picture, per pixel of the photo's width: a sum row of four 32-bit
// channels, an input and an output row of four bytes, and the PNG
// decoder's own current and previous rows.
constexpr qint64 PngReductionRowBytesPerPixel = 16 + 4 + 4 + 2 * 4;

// A camera RAW file is a TIFF container too: little-endian "II*\0" or
// big-endian "MM\0*", or their BigTIFF forms.
bool isTiffHead(const QByteArray &head)
{
    if (head.size() < 4) {
        return false;
    }
    const auto *b = reinterpret_cast<const uchar *>(head.constData());
    return (b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
           (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43));
}

bool isBmpHead(const QByteArray &head)
{
    return head.size() >= 2 && head[0] == 'B' && head[1] == 'M';
}

// A run-length BMP (8 or 4 bits per pixel) may leave pixels out: a skip, an
// end of line before the line is full, an end of the bitmap before the
// last line. Those pixels are palette index 0. `head` holds the file's
// first BmpHeadBytes.
bool isRunLengthBmp(const QByteArray &head)
{
    if (!isBmpHead(head) || head.size() < BmpHeadBytes) {
        return false;
    }
    const auto *data = reinterpret_cast<const uchar *>(head.constData());
    const uint32_t compression = get32(data + 30);
    return get32(data + 14) >= 40 && (compression == 1 || compression == 2);
}

QSize upright(QSize stored, QImageIOHandler::Transformations transformation)
{
    return transformation.testFlag(QImageIOHandler::TransformationRotate90) ? stored.transposed() : stored;
}

QSize reduced(QSize size, int shift)
{
    return QSize(std::max(1, size.width() >> shift), std::max(1, size.height() >> shift));
}

// A reader for the photo `device` holds, automatic orientation on. The
// suffix's format is tried first; when its reader cannot read the data (a
// PNG saved as .jpg, a JPEG named .png), the format is told by the data's
// own header, so a photo is read by its content whatever its name.
//
// A DNG or another camera RAW file in a TIFF container would be taken by
// the TIFF reader, by its content or by a .tif name, which reads only the
// small preview at the container's start: data in a TIFF container is
// offered to the RAW reader first, and goes on to the others only when
// that reader finds no camera RAW in it (a plain TIFF).
std::unique_ptr<QImageReader> contentReader(QIODevice *device, const QByteArray &suffix)
{
    const qint64 start = device->pos();
    const auto readerFor = [&](const QByteArray &format) {
        if (!device->isSequential() && device->pos() != start) {
            device->seek(start);
        }
        auto reader = std::make_unique<QImageReader>(device, format);
        reader->setAutoTransform(true);
        return reader;
    };
    if (isTiffHead(device->peek(4))) {
        auto raw = readerFor(QByteArrayLiteral("raw"));
        if (raw->canRead()) {
            return raw;
        }
    }
    auto reader = readerFor(suffix);
    if (suffix.isEmpty() || reader->canRead()) {
        return reader;
    }
    reader.reset();
    return readerFor(QByteArray());
}

QByteArray suffixOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower().toLatin1();
}

qint64 pictureBytes(QSize size, int bitsPerPixel)
{
    return (qint64(std::max(size.width(), 0)) * std::max(size.height(), 0) * bitsPerPixel + 7) / 8;
}

// The bits a pixel of a decoded picture takes; a format the reader cannot
// tell from the header counts as 32 bits.
int formatBits(QImage::Format format)
{
    return format == QImage::Format_Invalid ? 32 : int(QImage::toPixelFormat(format).bitsPerPixel());
}

// The bits a pixel takes in the copy the toolkit's smooth reduction widens
// a picture of this format to before reducing it, and so in the reduced
// picture; 0 for the formats it reduces as they are.
int smoothReductionBits(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Invalid:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied:
        return 0;
    case QImage::Format_RGBA64:
    case QImage::Format_Grayscale16:
        return 64;
    default:
        return 32;
    }
}

bool isGrey(QImage::Format format)
{
    return format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16;
}

// What reducing a decoded picture of `size` and `format` by the shift
// holds on top of it: through the toolkit (the widened copy, the reduced
// picture and room for one more copy of the picture), or block by block (the reduced picture alone, grey
// kept grey, anything else at 32 bits).
qint64 toolkitReductionBytes(QSize size, QImage::Format format, int shift)
{
    // The reader may hold the picture once more while its handler reduces.
    const int wide = smoothReductionBits(format);
    return pictureBytes(size, formatBits(format)) + (wide > 0 ? pictureBytes(size, wide) : 0) +
           pictureBytes(reduced(size, shift), wide > 0 ? wide : formatBits(format));
}

qint64 blockReductionBytes(QSize size, QImage::Format format, int shift)
{
    return pictureBytes(reduced(size, shift), isGrey(format) ? 8 : 32);
}

// The picture reduced to (width >> shift, height >> shift), at least one
// pixel each way, every pixel the rounded mean of its block. Worked band by
// band: besides the picture and the reduced one it holds one band of
// blocks. Grey pictures stay grey; any other comes out as RGB32, or ARGB32
// when it has alpha.
QImage blockReduced(const QImage &image, int shift)
{
    const QSize out = reduced(image.size(), shift);
    const int block = 1 << shift;
    const QImage::Format format = isGrey(image.format())    ? QImage::Format_Grayscale8
                                  : image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                            : QImage::Format_RGB32;
    const int channels = format == QImage::Format_Grayscale8 ? 1 : 4;
    QImage result(out, format);
    if (result.isNull()) {
        return result;
    }
    std::vector<uint32_t> sums(size_t(out.width()) * size_t(channels));
    for (int y = 0; y < out.height(); ++y) {
        const int top = y * block;
        const int rows = std::min(block, image.height() - top);
        const QImage band =
            image.format() == format ? QImage() : image.copy(0, top, image.width(), rows).convertToFormat(format);
        if (image.format() != format && band.isNull()) {
            return QImage();
        }
        std::fill(sums.begin(), sums.end(), 0u);
        for (int r = 0; r < rows; ++r) {
            const uchar *line = band.isNull() ? image.constScanLine(top + r) : band.constScanLine(r);
            for (int x = 0; x < out.width(); ++x) {
                const int left = x * block;
                const int cols = std::min(block, image.width() - left);
                uint32_t *sum = sums.data() + size_t(x) * size_t(channels);
                for (int c = 0; c < cols; ++c) {
                    const uchar *pixel = line + size_t(left + c) * size_t(channels);
                    for (int k = 0; k < channels; ++k) {
                        sum[k] += pixel[k];
                    }
                }
            }
        }
        uchar *dst = result.scanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            const uint32_t count = uint32_t(rows) * uint32_t(std::min(block, image.width() - x * block));
            for (int k = 0; k < channels; ++k) {
                const size_t at = size_t(x) * size_t(channels) + size_t(k);
                dst[at] = uchar((sums[at] + count / 2) / count);
            }
        }
    }
    return result;
}

// The picture reduced by the shift: by the toolkit's smooth reduction, as
// always, unless what that holds with the picture would pass the budget;
// then block by block.
QImage reducedWithin(const QImage &image, int shift, qint64 budget)
{
    const qint64 held = pictureBytes(image.size(), formatBits(image.format()));
    if (held + toolkitReductionBytes(image.size(), image.format(), shift) <= budget) {
        return image.scaled(reduced(image.size(), shift), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return blockReduced(image, shift);
}

QString heldRefusal(QSize size, qint64 held, qint64 budget)
{
    return QStringLiteral("%1 pixels would hold %2 MiB while decoded, above the %3 MiB limit")
        .arg(sizeText(size))
        .arg((held + (qint64(1) << 20) - 1) >> 20)
        .arg(budget >> 20);
}

} // namespace

void VtPhotoReader::installAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(AllocationLimitMiB); });
}

QString VtPhotoReader::errorText(Error error)
{
    switch (error) {
    case Error::None:
        return QString();
    case Error::Missing:
        return QStringLiteral("missing");
    case Error::NotRegularFile:
        return QStringLiteral("not a regular file");
    case Error::Unreadable:
        return QStringLiteral("unreadable");
    case Error::TooLarge:
        return QStringLiteral("too large");
    case Error::Damaged:
        return QStringLiteral("damaged");
    case Error::CutShort:
        return QStringLiteral("cut short");
    case Error::Unsupported:
        return QStringLiteral("unsupported");
    case Error::Stopped:
        return QStringLiteral("stopped");
    }
    return QString();
}

bool VtPhotoReader::admits(QSize size)
{
    return size.width() > 0 && size.height() > 0 && sizeRefusal(size).isEmpty();
}

namespace {

// A refusal as what a header declares: no sizes, the error and reason.
VtPhotoReader::Declared refuse(const VtPhotoReader::Result &result)
{
    VtPhotoReader::Declared declared;
    declared.error = result.error;
    declared.reason = result.reason;
    return declared;
}

} // namespace

VtPhotoReader::Declared VtPhotoReader::declared(const QString &path, int scaleOption)
{
    installAllocationLimit();
    const int shift = scaleOption == 1 ? 1 : scaleOption == 2 ? 2 : 0;
    Declared declared;
    QFile file(path);
    struct stat opened;
    const Result open = openRegularFile(path, file, &opened);
    if (open.error != Error::None) {
        return refuse(open);
    }
    if (opened.st_size == 0) {
        return refuse(refused(Error::Damaged, QStringLiteral("the file is empty")));
    }
    // The toolkit's reader reads a JPEG's header up to its first scan's, a
    // PNG's up to its pixels: what it would keep of their metadata is left
    // out past the limit.
    const QByteArray head = file.peek(8);
    ByteSource bytes(file.handle(), opened.st_size);
    Metadata metadata;
    qint64 jpegHeaderEnd = 0;
    if (isJpegHead(head)) {
        metadata = jpegHeaderMetadata(bytes, &jpegHeaderEnd);
    } else if (isPngHead(head)) {
        metadata = pngMetadata(bytes);
    }
    if (metadata.scattered) {
        return refuse(refused(Error::TooLarge, scatteredRefusal()));
    }
    HidingDevice shown(&file, opened.st_size, metadata.hidden);
    QIODevice *device = metadata.hidden.empty() ? static_cast<QIODevice *>(&file) : &shown;
    // A JPEG's header runs to the end of its first scan's header, as the
    // walk found it, less the metadata left out; where the walk did not get
    // there, it is looked for in the first MiB.
    constexpr qint64 JpegHeaderBytes = qint64(1) << 20;
    if (isJpegHead(head)) {
        qint64 headerBytes = JpegHeaderBytes;
        if (jpegHeaderEnd > 0) {
            headerBytes = jpegHeaderEnd;
            for (const ByteRange &range : metadata.hidden) {
                headerBytes -= range.end - range.begin;
            }
        }
        declared.decoderBytes = VtJpegCheck::wholeImageCoefficientBytes(device->peek(headerBytes));
    }
    const std::unique_ptr<QImageReader> reader = contentReader(device, suffixOf(path));
    if (!reader->canRead()) {
        return refuse(refused(Error::Damaged, QStringLiteral("not a photo format that can be read")));
    }
    const QSize stored = reader->size();
    if (!stored.isValid() || stored.isEmpty()) {
        return declared; // told only by decoding
    }
    const QString refusal = sizeRefusal(stored);
    if (!refusal.isEmpty()) {
        return refuse(refused(Error::TooLarge, refusal));
    }
    declared.full = upright(stored, reader->transformation());
    declared.scaled = shift > 0 ? reduced(declared.full, shift) : declared.full;
    if (reader->format() == "raw") {
        declared.heldBytes = RawIOHandler::plan(&file, shift > 0 ? declared.scaled : QSize(), DecodeBudget).bytes;
    }
    return declared;
}

qint64 VtPhotoReader::heldBytes(const QByteArray &bytes, int scaleOption)
{
    const QByteArray head = bytes.left(int(BmpHeadBytes));
    if (bytes.isEmpty() || isJpegHead(head) || isPngHead(head) || isBmpHead(head)) {
        return 0;
    }
    QByteArray data = bytes;
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    const std::unique_ptr<QImageReader> reader = contentReader(&device, QByteArray());
    if (!reader->canRead() || reader->format() != "raw") {
        return 0;
    }
    const QSize stored = reader->size();
    if (!stored.isValid() || stored.isEmpty()) {
        return 0;
    }
    const int shift = scaleShift(scaleOption);
    return RawIOHandler::plan(&device, shift > 0 ? reduced(stored, shift) : QSize(), DecodeBudget).bytes;
}

VtPhotoReader::Declared VtPhotoReader::verified(const QString &path, int scaleOption)
{
    Declared declared = VtPhotoReader::declared(path, scaleOption);
    if (declared.error != Error::None) {
        return declared;
    }
    QFile file(path);
    struct stat opened;
    const Result open = openRegularFile(path, file, &opened);
    if (open.error != Error::None) {
        return refuse(open);
    }
    const QByteArray head = file.peek(BmpHeadBytes);
    QString problem;
    if (isJpegHead(head)) {
        if (opened.st_size > MaxJpegFileBytes) {
            return refuse(refused(Error::TooLarge, QStringLiteral("a JPEG file of %1 bytes").arg(opened.st_size)));
        }
        const QByteArray whole = file.readAll();
        if (whole.size() != opened.st_size || !unchanged(file, opened)) {
            return refuse(changedWhileRead());
        }
        // The check decodes every coefficient: one that would hold more
        // than a decode may (with the file's bytes) is refused as reading
        // it would be.
        const qint64 held = VtJpegCheck::wholeImageCoefficientBytes(whole) + whole.size();
        const qint64 budget = qint64(AllocationLimitMiB) << 20;
        if (held > budget) {
            return refuse(refused(Error::TooLarge, heldRefusal(declared.full, held, budget)));
        }
        const Problem walk = jpegProblem(reinterpret_cast<const uchar *>(whole.constData()), whole.size());
        if (walk.error != Error::None) {
            return refuse(refused(walk.error, walk.reason));
        }
        problem = VtJpegCheck::damage(whole);
    } else if (isBmpHead(head)) {
        problem = bmpProblem(head, opened.st_size);
    }
    if (!problem.isEmpty()) {
        return refuse(refused(Error::Damaged, problem));
    }
    return declared;
}

namespace {

// Decodes the photo `device` holds, after its data is checked against its
// own header. `head` holds the first bytes, `whole` every byte when the
// data was read into memory (always so for a JPEG), `size` the number of
// bytes; `suffix` goes in as the format to try first. `stillSame` tells
// after decoding whether the data may have changed under the decoder. What
// decoding holds stays within `budget` bytes. With `packed` the photo read
// is left there as a packed DIB instead of in the result's image. Once
// `stop` is stopped, the decoder's reads of the device fail and the JPEG
// check ends: the read goes no further than it must.
VtPhotoReader::Result decodeDevice(QIODevice *device, const QByteArray &head, const QByteArray &whole, qint64 size,
                                   const QByteArray &suffix, int shift, qint64 budget,
                                   const std::function<bool()> &stillSame, VtPhotoReader::Packed *packed = nullptr,
                                   const imageplugins::ReadStop &stop = imageplugins::ReadStop())
{
    if (stop.stopped()) {
        return stoppedRead();
    }
    // One walk over a JPEG's segments and coded data checks it against its
    // header, counts its scans and tells which metadata to leave out; the
    // verdict stands until it is due, after the size refusals.
    Metadata metadata;
    Problem jpegWalk;
    if (isJpegHead(head)) {
        jpegWalk = jpegProblem(reinterpret_cast<const uchar *>(whole.constData()), whole.size(), &metadata);
    } else if (isPngHead(head)) {
        auto *file = qobject_cast<QFile *>(device);
        ByteSource bytes = whole.isEmpty() && file ? ByteSource(file->handle(), size) : ByteSource(whole);
        metadata = pngMetadata(bytes);
    }
    if (metadata.scattered) {
        return refused(Error::TooLarge, scatteredRefusal());
    }
    // The view also carries the read's stop, to every reader: the RAW
    // reader checks it at LibRaw's progress reports.
    HidingDevice shown(device, size, metadata.hidden, stop);
    if (!metadata.hidden.empty() || !stop.isNull()) {
        device = &shown;
        imageplugins::setReadStop(device, stop);
    }
    const std::unique_ptr<QImageReader> readerOwner = contentReader(device, suffix);
    QImageReader &reader = *readerOwner;
    if (!reader.canRead()) {
        return refused(Error::Damaged, QStringLiteral("not a photo format that can be read"));
    }
    const QByteArray format = reader.format();
    const QSize declared = reader.size();
    QSize expected;
    const bool gapsFilled = isRunLengthBmp(head);
    // Reduced here block by block rather than by the toolkit, whose smooth
    // reduction first widens a grey, palette or 16-bit picture whole.
    bool blockReduction = false;
    if (declared.isValid() && !declared.isEmpty()) {
        const QString refusal = sizeRefusal(declared);
        if (!refusal.isEmpty()) {
            return refused(Error::TooLarge, refusal);
        }
        // What decoding will hold, counted before a pixel is allocated: the
        // picture in the format the decoder hands out, and what reducing it
        // adds (a decoder that reduces by itself holds about the reduced
        // picture twice, at least at 32 bits; the toolkit's PNG reader,
        // where it reduces row by row, the reduced picture and its rows).
        const QImage::Format decodedFormat = reader.imageFormat();
        qint64 held = pictureBytes(declared, formatBits(decodedFormat));
        // The toolkit's PNG reader takes a scaled size too, but reduces
        // row by row only some kinds of PNG; any other it decodes whole and
        // reduces afterwards.
        const bool png = isPngHead(head);
        const bool decoderReduces =
            reader.supportsOption(QImageIOHandler::ScaledSize) && (!png || pngReducedRowByRow(head));
        if (format == "raw") {
            // The RAW reader counts what LibRaw holds (the file's bytes, its
            // planes, its output and the picture handed on with a copy of
            // it) from the sizes LibRaw reports, and keeps its road within
            // the same budget. A buffer's bytes it takes without a copy.
            imageplugins::setDecodeBudget(device, budget);
            const RawReadPlan plan = RawIOHandler::plan(device, shift > 0 ? reduced(declared, shift) : QSize(), budget);
            if (plan.road == RawReadPlan::Road::TooLarge) {
                return refused(Error::TooLarge, heldRefusal(declared, plan.bytes, budget));
            }
            held = plan.bytes;
        } else if (shift > 0 && decoderReduces && png) {
            held = pictureBytes(reduced(declared, shift), 32) + PngReductionRowBytesPerPixel * declared.width();
        } else if (shift > 0 && decoderReduces) {
            held = 2 * pictureBytes(reduced(declared, shift), std::max(32, formatBits(decodedFormat)));
        } else if (shift > 0) {
            const qint64 toolkit = held + toolkitReductionBytes(declared, decodedFormat, shift);
            blockReduction = toolkit > budget;
            held += blockReduction ? blockReductionBytes(declared, decodedFormat, shift)
                                   : toolkitReductionBytes(declared, decodedFormat, shift);
        }
        // A JPEG of more than one scan keeps the whole picture's
        // coefficients while it is decoded, whatever the output's size.
        if (isJpegHead(head)) {
            held += VtJpegCheck::wholeImageCoefficientBytes(whole, metadata.hidden);
        }
        // The file's bytes, when they are held whole, and what the reader
        // keeps of the metadata it is shown.
        held += whole.size() + MetadataHeldPerByte * metadata.shown;
        if (held > budget) {
            return refused(Error::TooLarge, heldRefusal(declared, held, budget));
        }
        // Within these sides the toolkit's smooth reduction is safe; it
        // fails on sides from about 2^19 pixels up.
        expected = upright(declared, reader.transformation());
        if (shift > 0) {
            if (!blockReduction && !gapsFilled) {
                reader.setScaledSize(reduced(declared, shift));
            }
            expected = reduced(expected, shift);
        }
    }

    // The data is checked against its own header before anything is
    // decoded, so that the decoder never fills in what is missing.
    QString problem;
    if (isJpegHead(head)) {
        if (jpegWalk.error != Error::None) {
            return refused(jpegWalk.error, jpegWalk.reason);
        }
        if (packed && expected.isValid()) {
            // Decoded once, straight into the engine's layout; the damage
            // check runs on the way.
            VtJpegCheck::Dib dib = VtJpegCheck::decodeDib(whole, shift > 0 ? reduced(declared, shift) : QSize(),
                                                          reader.transformation(), metadata.hidden);
            if (dib.outcome == VtJpegCheck::Dib::Outcome::Decoded) {
                std::shared_ptr<void> block(dib.block, &std::free);
                if (!stillSame()) {
                    return changedWhileRead();
                }
                if (dib.size != expected) {
                    return refused(Error::Damaged, QStringLiteral("decoded as %1, the file declares %2")
                                                       .arg(sizeText(dib.size), sizeText(expected)));
                }
                packed->dib = std::move(block);
                packed->bytes = dib.bytes;
                packed->size = dib.size;
                VtPhotoReader::Result result;
                result.format = format;
                return result;
            }
            if (dib.outcome == VtJpegCheck::Dib::Outcome::Damaged) {
                problem = dib.reason;
            }
        }
        if (problem.isEmpty()) {
            problem = VtJpegCheck::damage(whole, metadata.hidden, stop);
        }
    } else if (isBmpHead(head)) {
        problem = bmpProblem(head, size);
    }
    if (stop.stopped()) {
        return stoppedRead();
    }
    if (!problem.isEmpty()) {
        return refused(Error::Damaged, problem);
    }

    QImage image;
    if (gapsFilled && expected.isValid()) {
        // The toolkit's BMP reader leaves the pixels a run-length BMP leaves
        // out as the allocator handed them out (a different picture on
        // every read). It decodes into a picture of the right size and
        // format when it is given one, so it is given one of index 0
        // throughout; a picture it did not decode in place is refused
        // rather than shown with what the heap held. It is reduced here,
        // as the reader would reduce it.
        image = QImage(declared, reader.imageFormat());
        if (image.isNull()) {
            return refused(Error::TooLarge, QString());
        }
        image.fill(0);
        const uchar *const filled = image.constBits();
        if (!reader.read(&image)) {
            image = QImage();
        } else if (image.constBits() != filled) {
            return refused(Error::Unsupported, QStringLiteral("a run-length BMP the reader does not decode in place"));
        } else if (shift > 0 && !blockReduction) {
            image = image.scaled(reduced(declared, shift), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    } else {
        image = reader.read();
    }
    // What a stopped decoder gives (a JPEG's rows past the stop without
    // data, a PNG's failure) says nothing of the photo.
    if (stop.stopped()) {
        return stoppedRead();
    }
    if (!stillSame()) {
        return changedWhileRead();
    }
    if (image.isNull()) {
        if (reader.error() == QImageReader::DeviceError) {
            return refused(Error::Unreadable, reader.errorString());
        }
        if (isPngHead(head)) {
            const VtPngCheck::Problem problem = VtPngCheck::diagnose(device);
            if (!stillSame()) {
                return changedWhileRead();
            }
            switch (problem.kind) {
            case VtPngCheck::Problem::Kind::CutShort:
                return refused(Error::CutShort, problem.reason);
            case VtPngCheck::Problem::Kind::Unsupported:
                return refused(Error::Unsupported, problem.reason);
            case VtPngCheck::Problem::Kind::Damaged:
                return refused(Error::Damaged, problem.reason);
            case VtPngCheck::Problem::Kind::None:
                break;
            }
        }
        return refused(Error::Damaged, reader.errorString());
    }
    if (!expected.isValid()) {
        // Nothing was declared: the decoded photo passes the same gate
        // before it is reduced or kept.
        const QString refusal = sizeRefusal(image.size());
        if (!refusal.isEmpty()) {
            return refused(Error::TooLarge, refusal);
        }
        const qint64 held = pictureBytes(image.size(), formatBits(image.format()));
        if (held > budget) {
            return refused(Error::TooLarge, heldRefusal(image.size(), held, budget));
        }
    }
    if (blockReduction) {
        image = blockReduced(image, shift);
        if (image.isNull()) {
            return refused(Error::TooLarge, QString());
        }
    }
    if (expected.isValid() && image.size() != expected) {
        return refused(
            Error::Damaged,
            QStringLiteral("decoded as %1, the file declares %2").arg(sizeText(image.size()), sizeText(expected)));
    }
    if (shift > 0 && !expected.isValid()) {
        // The reader could not tell the size beforehand: the whole photo
        // was read, and is reduced now.
        image = reducedWithin(image, shift, budget);
        if (image.isNull()) {
            return refused(Error::TooLarge, QString());
        }
    }
    VtPhotoReader::Result result;
    result.format = format;
    if (packed) {
        packed->size = image.size();
        packed->dib.reset(VtDib::pack(image, &packed->bytes), &std::free);
        image = QImage();
        if (!packed->dib) {
            return refused(Error::TooLarge, QString());
        }
        return result;
    }
    result.image = std::move(image);
    return result;
}

} // namespace

namespace {

VtPhotoReader::Result readFile(const QString &path, int scaleOption, QByteArray *source, VtPhotoReader::Packed *packed,
                               qint64 budget = DecodeBudget,
                               const imageplugins::ReadStop &stop = imageplugins::ReadStop())
{
    constexpr qint64 MaxJpegFileBytes = VtPhotoReader::MaxJpegFileBytes;
    VtPhotoReader::installAllocationLimit();
    if (source) {
        source->clear();
    }

    QFile file(path);
    struct stat opened;
    VtPhotoReader::Result open = openRegularFile(path, file, &opened);
    if (open.error != Error::None) {
        return open;
    }
    const qint64 fileSize = opened.st_size;
    if (fileSize == 0) {
        return refused(Error::Damaged, QStringLiteral("the file is empty"));
    }
    // The file is read with plain reads, never mapped: a file cut short
    // under a mapping would end the process with a bus error. A JPEG is read
    // whole first, so that its checks and its decoder see the same bytes;
    // so is any photo whose bytes the caller keeps, so that what it keeps
    // is what was decoded.
    const QByteArray head = file.peek(BmpHeadBytes);
    const bool jpeg = isJpegHead(head);
    if (jpeg && fileSize > MaxJpegFileBytes) {
        return refused(Error::TooLarge, QStringLiteral("a JPEG file of %1 bytes").arg(fileSize));
    }
    // The bytes held count in the budget: a JPEG that passes it with its
    // bytes alone is refused before they are read; the bytes of any other
    // photo are kept only while they fit.
    if (jpeg && fileSize > budget) {
        return refused(
            Error::TooLarge,
            QStringLiteral("a JPEG file of %1 bytes, above the %2 MiB limit").arg(fileSize).arg(budget >> 20));
    }
    QByteArray whole;
    QBuffer wholeDevice(&whole);
    QIODevice *device = &file;
    if (jpeg || (source && fileSize <= std::min(MaxJpegFileBytes, budget))) {
        whole = file.readAll();
        if (whole.size() != fileSize || !unchanged(file, opened)) {
            return changedWhileRead();
        }
        wholeDevice.open(QIODevice::ReadOnly);
        device = &wholeDevice;
    }
    // The file was opened by its descriptor, so the reader cannot see its
    // name: the suffix goes in as the format to try first, as it would.
    VtPhotoReader::Result result = decodeDevice(
        device, head, whole, fileSize, suffixOf(path), scaleShift(scaleOption), budget,
        [&] { return unchanged(file, opened); }, packed, stop);
    // However far a stopped read came, and whatever it ended with.
    if (stop.stopped()) {
        return stoppedRead();
    }
    if (source && result.error == Error::None) {
        *source = whole;
    }
    return result;
}

VtPhotoReader::Result decodeBytes(const QByteArray &bytes, const QString &path, int scaleOption,
                                  VtPhotoReader::Packed *packed)
{
    VtPhotoReader::installAllocationLimit();
    if (bytes.isEmpty()) {
        return refused(Error::Damaged, QStringLiteral("the file is empty"));
    }
    QByteArray data = bytes;
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    return decodeDevice(
        &device, data.left(int(BmpHeadBytes)), data, data.size(), suffixOf(path), scaleShift(scaleOption), DecodeBudget,
        [] { return true; }, packed);
}

VtPhotoReader::Packed packedResult(VtPhotoReader::Packed packed, const VtPhotoReader::Result &result)
{
    if (result.error != Error::None) {
        packed = VtPhotoReader::Packed();
        packed.error = result.error;
        packed.reason = result.reason;
    }
    return packed;
}

} // namespace

VtPhotoReader::Result VtPhotoReader::read(const QString &path, int scaleOption, QByteArray *source)
{
    return readFile(path, scaleOption, source, nullptr);
}

VtPhotoReader::Result VtPhotoReader::readWithin(const QString &path, int scaleOption, qint64 budgetBytes,
                                                const imageplugins::ReadStop &stop)
{
    return readFile(path, scaleOption, nullptr, nullptr, budgetBytes, stop);
}

VtPhotoReader::Result VtPhotoReader::decode(const QByteArray &bytes, const QString &path, int scaleOption)
{
    return decodeBytes(bytes, path, scaleOption, nullptr);
}

VtPhotoReader::Packed VtPhotoReader::readPacked(const QString &path, int scaleOption, QByteArray *source)
{
    Packed packed;
    const Result result = readFile(path, scaleOption, source, &packed);
    return packedResult(std::move(packed), result);
}

VtPhotoReader::Packed VtPhotoReader::decodePacked(const QByteArray &bytes, const QString &path, int scaleOption)
{
    Packed packed;
    const Result result = decodeBytes(bytes, path, scaleOption, &packed);
    return packedResult(std::move(packed), result);
}
