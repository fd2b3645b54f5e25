/*
 * Keeps a one-bit-per-pixel mask in a zero-filled heap buffer whose rows are padded to whole
 * 32-bit words; bit x of a row sits in byte x / 8. Masks are combined bytewise with OR or AND NOT,
 * drawn on with straight lines, and measured by a cached inclusive bounding box. That box is set
 * by ComputeBounds, by copying and from a loaded header. On disk a mask is a 28-byte little-endian
 * header of width, height, stride and that box, followed by the raw rows. WriteFile and ReadFile
 * hold this layout and are shared by the QFile and FILE entry points through byte-moving lambdas.
 */
#include "image/Mask.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#define STITCH_UNIT "Mask"

namespace {

constexpr size_t kMaskHeaderSize = 28;
constexpr uint64_t kMaxU32 = std::numeric_limits<uint32_t>::max();

// Indexed by x & 7, so the lowest bit of a byte holds the leftmost of its eight pixels.
const BYTE kBitMasks[8] = {1, 2, 4, 8, 16, 32, 64, 128};

uint64_t StrideFor(uint64_t width)
{
    // Rows are padded to whole 32-bit words: width 33 gives ((33 + 31) >> 5) << 2 = 8 bytes.
    return ((width + 31) >> 5) << 2;
}

struct MaskHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    RECT bounds = {0, 0, 0, 0};
};

void EncodeHeader(uint8_t *p, const MaskHeader &h)
{
    WriteLE32(p + 0, h.width);
    WriteLE32(p + 4, h.height);
    WriteLE32(p + 8, h.stride);
    WriteLE32(p + 12, static_cast<uint32_t>(h.bounds.left));
    WriteLE32(p + 16, static_cast<uint32_t>(h.bounds.top));
    WriteLE32(p + 20, static_cast<uint32_t>(h.bounds.right));
    WriteLE32(p + 24, static_cast<uint32_t>(h.bounds.bottom));
}

MaskHeader DecodeHeader(const uint8_t *p)
{
    MaskHeader h;
    h.width = ReadLE32(p + 0);
    h.height = ReadLE32(p + 4);
    h.stride = ReadLE32(p + 8);
    h.bounds.left = static_cast<int32_t>(ReadLE32(p + 12));
    h.bounds.top = static_cast<int32_t>(ReadLE32(p + 16));
    h.bounds.right = static_cast<int32_t>(ReadLE32(p + 20));
    h.bounds.bottom = static_cast<int32_t>(ReadLE32(p + 24));
    return h;
}

// A stored header is used only when its stride is the one its width implies
// and its bits fit what is left of the file (when that is known), so that a
// damaged file never makes the mask address bytes it does not hold nor
// allocate more than the file can fill.
bool Plausible(const MaskHeader &h, int64_t remaining)
{
    if (h.width > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        h.height > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        return false;
    }
    if (h.stride != StrideFor(h.width)) {
        return false;
    }
    // Computed in 64 bits so that a large stride times height cannot wrap before the 32-bit limit
    // is tested.
    const uint64_t size = static_cast<uint64_t>(h.stride) * h.height;
    if (size > kMaxU32) {
        return false;
    }
    // A negative remaining count means the source cannot tell, and then only the size limit
    // applies.
    return remaining < 0 || size <= static_cast<uint64_t>(remaining);
}

// Bits of row bytes [0, n) that lie inside the width: all of each byte but
// the last, whose valid bits are given by tailMask.
struct RowSpan {
    size_t bytes;
    BYTE tailMask;
};

RowSpan SpanOf(uint32_t width)
{
    // Example: width 10 gives 2 bytes and rest 2, so tailMask 0x03 keeps bits 0 and 1 of the
    // second byte. A width that is a multiple of 8 keeps the whole last byte.
    const size_t bytes = (static_cast<size_t>(width) + 7) >> 3;
    const uint32_t rest = width & 7;
    return RowSpan{bytes, static_cast<BYTE>(rest ? (1u << rest) - 1 : 0xFF)};
}

int LowestBit(BYTE b)
{
    // Only called with a nonzero byte, since __builtin_ctz has no defined result for zero.
    return __builtin_ctz(b);
}

int HighestBit(BYTE b)
{
    // The byte is widened to a 32-bit int, hence 31 minus the leading zeros: 0x40 gives 31 - 25 =
    // 6.
    return 31 - __builtin_clz(b);
}

} // namespace

CMask::CMask() = default;

CMask::CMask(int32_t lWidth, int32_t lHeight)
{
    Allocate(lWidth, lHeight);
}

CMask::CMask(const CMask &other)
{
    // The source's bounds are recomputed before copying, so the copy carries a box that matches
    // its bits.
    other.ComputeBounds();
    m_nWidth = other.m_nWidth;
    m_nHeight = other.m_nHeight;
    m_nStride = other.m_nStride;
    m_nSize = other.m_nSize;
    m_rcBounds = other.m_rcBounds;
    if (other.m_pBits && m_nSize) {
        m_pBits = new BYTE[m_nSize];
        std::memcpy(m_pBits, other.m_pBits, m_nSize);
    }
}

CMask &CMask::operator=(const CMask &other)
{
    if (this != &other) {
        // Copy and swap: the temporary takes the old bits and frees them when it leaves scope. If
        // the copy's allocation throws, this mask is left unchanged.
        CMask copy(other);
        std::swap(m_nWidth, copy.m_nWidth);
        std::swap(m_nHeight, copy.m_nHeight);
        std::swap(m_nStride, copy.m_nStride);
        std::swap(m_nSize, copy.m_nSize);
        std::swap(m_rcBounds, copy.m_rcBounds);
        std::swap(m_pBits, copy.m_pBits);
    }
    return *this;
}

CMask::~CMask()
{
    delete[] m_pBits;
}

void CMask::FreeBits()
{
    delete[] m_pBits;
    m_pBits = nullptr;
    m_nWidth = m_nHeight = m_nStride = m_nSize = 0;
}

void CMask::Allocate(int32_t lWidth, int32_t lHeight)
{
    STITCH_ASSERT(lWidth > 0 && lHeight > 0);
    // A non-positive size is clamped to 0, which gives size 0 and no buffer.
    const uint64_t width = static_cast<uint64_t>(std::max<int32_t>(lWidth, 0));
    const uint64_t height = static_cast<uint64_t>(std::max<int32_t>(lHeight, 0));
    const uint64_t stride = StrideFor(width);
    const uint64_t size = stride * height;
    // Sizes past the 32-bit limit of m_nSize throw std::bad_alloc instead of being truncated.
    if (size > kMaxU32) {
        throw std::bad_alloc();
    }
    m_pBits = size ? new BYTE[size]() : nullptr;
    m_nWidth = static_cast<uint32_t>(width);
    m_nHeight = static_cast<uint32_t>(height);
    m_nStride = static_cast<uint32_t>(stride);
    m_nSize = static_cast<uint32_t>(size);
}

bool CMask::Create(int32_t lWidth, int32_t lHeight)
{
    // Always returns true. An oversized request throws from Allocate after the old bits are
    // already freed.
    FreeBits();
    Allocate(lWidth, lHeight);
    return true;
}

bool CMask::TestBit(uint32_t y, uint32_t x) const
{
    // No range check: y must be below the height and x below the width.
    return (m_pBits[y * size_t(m_nStride) + (x >> 3)] & kBitMasks[x & 7]) != 0;
}

void CMask::Clear()
{
    if (m_pBits) {
        std::memset(m_pBits, 0, m_nSize);
    }
}

void CMask::CopyBitsTo(CMask *pOther) const
{
    STITCH_ASSERT(pOther && pOther->m_nWidth == m_nWidth && pOther->m_nHeight == m_nHeight);
    // Copies only when the byte counts agree and are nonzero; otherwise the target is left as it
    // was.
    if (pOther && pOther->m_nSize == m_nSize && m_nSize) {
        std::memcpy(pOther->m_pBits, m_pBits, m_nSize);
    }
}

void CMask::ComputeBounds() const
{
    // Starts inverted, with left at the width, top at the height and right and bottom at 0. A mask
    // with no set bits therefore keeps left > right and top > bottom.
    RECT r = {static_cast<int32_t>(m_nWidth), static_cast<int32_t>(m_nHeight), 0, 0};
    if (m_pBits) {
        const RowSpan span = SpanOf(m_nWidth);
        for (uint32_t y = 0; y < m_nHeight; ++y) {
            const BYTE *row = Row(y);
            size_t first = span.bytes;
            for (size_t i = 0; i < span.bytes; ++i) {
                // Padding bits past the width in the last byte are masked off, so stray padding
                // never widens the box.
                const BYTE b = i + 1 == span.bytes ? BYTE(row[i] & span.tailMask) : row[i];
                if (b) {
                    first = i;
                    break;
                }
            }
            if (first == span.bytes) {
                continue;
            }
            size_t last = first;
            for (size_t i = span.bytes; i-- > first;) {
                const BYTE b = i + 1 == span.bytes ? BYTE(row[i] & span.tailMask) : row[i];
                if (b) {
                    last = i;
                    break;
                }
            }
            const BYTE firstByte = first + 1 == span.bytes ? BYTE(row[first] & span.tailMask) : row[first];
            const BYTE lastByte = last + 1 == span.bytes ? BYTE(row[last] & span.tailMask) : row[last];
            // Example: byte 1 holding 0x0C gives minX = 8 + 2 = 10, and byte 3 holding 0x81 gives
            // maxX = 24 + 7 = 31.
            const int32_t minX = static_cast<int32_t>(first * 8) + LowestBit(firstByte);
            const int32_t maxX = static_cast<int32_t>(last * 8) + HighestBit(lastByte);
            const int32_t yy = static_cast<int32_t>(y);
            r.left = std::min(r.left, minX);
            r.right = std::max(r.right, maxX);
            r.top = std::min(r.top, yy);
            r.bottom = std::max(r.bottom, yy);
        }
    }
    m_rcBounds = r;
}

const RECT *CMask::UpdateBounds()
{
    ComputeBounds();
    return &m_rcBounds;
}

template <typename Combine> void CMask::CombineBits(const CMask &other, Combine combine)
{
    // Differing sizes or an empty mask leave the bits untouched without any error. Width is
    // nonzero whenever m_pBits is set, so span.bytes is at least 1 below.
    if (other.m_nWidth != m_nWidth || other.m_nHeight != m_nHeight || !m_pBits) {
        return;
    }
    // Only the other mask's bits inside the width take part: the padding
    // of its last byte in a row is masked off.
    const RowSpan span = SpanOf(m_nWidth);
    for (uint32_t y = 0; y < m_nHeight; ++y) {
        BYTE *d = Row(y);
        const BYTE *s = other.Row(y);
        for (size_t i = 0; i + 1 < span.bytes; ++i) {
            d[i] = combine(d[i], s[i]);
        }
        // The destination's own padding bits are kept, since OR with 0 and AND with ~0 leave them
        // as they were. Bytes past span.bytes are never touched.
        d[span.bytes - 1] = combine(d[span.bytes - 1], static_cast<BYTE>(s[span.bytes - 1] & span.tailMask));
    }
}

void CMask::Or(const CMask *mask)
{
    STITCH_ASSERT(this->Width()==mask->Width()&&this->Height()==mask->Height());
    if (mask) {
        CombineBits(*mask, [](BYTE d, BYTE s) { return static_cast<BYTE>(d | s); });
    }
}

void CMask::AndNot(const CMask *mask)
{
    STITCH_ASSERT(this->Width()==mask->Width()&&this->Height()==mask->Height());
    if (mask) {
        CombineBits(*mask, [](BYTE d, BYTE s) { return static_cast<BYTE>(d & ~s); });
    }
}

void CMask::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool set)
{
    if (x0 == x1 && y0 == y1) {
        return;
    }
    // 64-bit differences cannot overflow even when the endpoints lie at opposite ends of the int32
    // range.
    const int64_t dx = static_cast<int64_t>(x1) - x0;
    const int64_t dy = static_cast<int64_t>(y1) - y0;
    // Truncation towards zero: a coordinate in (-1, 0) becomes 0 and is drawn.
    auto plot = [&](double x, double y) {
        if (x >= 0 && y >= 0 && x < m_nWidth && y < m_nHeight) {
            SetBit(static_cast<uint32_t>(y), static_cast<uint32_t>(x), set);
        }
    };
    // The line's steps run from the start towards the end, the end excluded;
    // only those inside the mask along the major axis can draw, and the
    // order does not matter, so the walk covers just that range.
    auto range = [](int64_t from, int64_t to, int64_t limit, int64_t *lo, int64_t *hi) {
        // Example: from 2 to 5 in a width of 10 gives 2..4, and from 5 to 2 gives 3..5. Either way
        // the start is drawn and the end is left out.
        if (to > from) {
            *lo = std::max<int64_t>(from, 0);
            *hi = std::min<int64_t>(to - 1, limit - 1);
        } else {
            *lo = std::max<int64_t>(to + 1, 0);
            *hi = std::min<int64_t>(from, limit - 1);
        }
    };
    int64_t lo = 0;
    int64_t hi = -1;
    // Steps along the longer axis so each step plots one pixel without gaps. When |dx| equals
    // |dy|, the walk runs along y.
    if (std::llabs(dx) > std::llabs(dy)) {
        const double slope = static_cast<double>(dy) / static_cast<double>(dx);
        range(x0, x1, m_nWidth, &lo, &hi);
        for (int64_t x = lo; x <= hi; ++x) {
            // trunc(v + 0.5) rounds halves up for positive v, so a point 2.5 rows along lands on
            // row 3.
            plot(static_cast<double>(x), std::trunc(static_cast<double>(x - x0) * slope + y0 + 0.5));
        }
    } else {
        const double slope = static_cast<double>(dx) / static_cast<double>(dy);
        range(y0, y1, m_nHeight, &lo, &hi);
        for (int64_t y = lo; y <= hi; ++y) {
            plot(std::trunc(static_cast<double>(y - y0) * slope + x0 + 0.5), static_cast<double>(y));
        }
    }
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

// The file layout, through any byte sink: write(bytes, n) returns whether
// all n bytes went out.
template <typename WriteFn> bool CMask::WriteFile(WriteFn write) const
{
    uint8_t header[kMaskHeaderSize];
    // The bounds written are the cached ones, as last computed or loaded; UpdateBounds first gives
    // a box that matches the current bits.
    EncodeHeader(header, MaskHeader{m_nWidth, m_nHeight, m_nStride, m_rcBounds});
    if (!write(header, kMaskHeaderSize)) {
        return false;
    }
    return m_nSize == 0 || (m_pBits && write(m_pBits, m_nSize));
}

// The file layout, through any byte source: read(bytes, n) returns whether
// all n bytes came in; remaining(&n) gives the bytes left after the header
// (-1 when unknown) or false when the source cannot tell.
template <typename ReadFn, typename RemainingFn> bool CMask::ReadFile(ReadFn read, RemainingFn remaining)
{
    // The mask is emptied first, so a header that is refused or cannot be read leaves it with no
    // bits.
    FreeBits();
    uint8_t bytes[kMaskHeaderSize];
    if (!read(bytes, kMaskHeaderSize)) {
        return false;
    }
    int64_t nRemaining = -1;
    if (!remaining(&nRemaining)) {
        return false;
    }
    const MaskHeader h = DecodeHeader(bytes);
    if (!Plausible(h, nRemaining)) {
        return false;
    }
    // Cannot wrap: Plausible has already kept stride x height within 32 bits.
    const uint32_t size = h.stride * h.height;
    m_pBits = size ? new BYTE[size]() : nullptr;
    m_nWidth = h.width;
    m_nHeight = h.height;
    m_nStride = h.stride;
    m_nSize = size;
    m_rcBounds = h.bounds;
    // If the bits come up short, false is returned while the mask keeps the header's size and
    // bounds with zero-filled or partly read bits.
    return size == 0 || read(m_pBits, size);
}

bool CMask::Save(const QString &strPath) const
{
    // Opened for reading and writing: an existing file is written over from
    // its start, not truncated.
    QFile file(strPath);
    if (!file.open(QIODevice::ReadWrite)) {
        return false;
    }
    bool ok = WriteFile([&file](const uint8_t *p, size_t n) {
        return file.write(reinterpret_cast<const char *>(p), static_cast<qint64>(n)) == static_cast<qint64>(n);
    });
    // flush is evaluated before ok, so it runs even after a failed write.
    ok = file.flush() && ok;
    file.close();
    return ok;
}

bool CMask::Load(const QString &strPath)
{
    FreeBits();
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return ReadFile(
        [&file](uint8_t *p, size_t n) {
            return file.read(reinterpret_cast<char *>(p), static_cast<qint64>(n)) == static_cast<qint64>(n);
        },
        [&file](int64_t *pRemaining) {
            *pRemaining = file.size() - static_cast<int64_t>(kMaskHeaderSize);
            // A file shorter than the header has already failed the header read, so the value here
            // is never negative for a file that got this far.
            return true;
        });
}

bool CMask::Write(FILE *stream) const
{
    if (!stream) {
        return false;
    }
    return WriteFile([stream](const uint8_t *p, size_t n) { return std::fwrite(p, 1, n, stream) == n; });
}

bool CMask::Read(FILE *stream)
{
    FreeBits();
    if (!stream) {
        return false;
    }
    return ReadFile([stream](uint8_t *p, size_t n) { return std::fread(p, 1, n, stream) == n; },
                    [stream](int64_t *pRemaining) {
                        // What is left of a seekable stream bounds the bits; a
                        // pipe is read as it comes.
                        const long here = std::ftell(stream);
                        if (here >= 0 && std::fseek(stream, 0, SEEK_END) == 0) {
                            const long end = std::ftell(stream);
                            // If the stream cannot return to where the header ended, the bits
                            // would be read from the wrong place, so the load fails.
                            if (std::fseek(stream, here, SEEK_SET) != 0) {
                                return false;
                            }
                            *pRemaining = end - here;
                        }
                        return true;
                    });
}
