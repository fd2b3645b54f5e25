#include "support_pngbytes.h"

#include <array>

namespace pngbytes {

namespace {

void appendBe32(QByteArray &out, uint32_t v)
{
    for (int i = 3; i >= 0; --i) {
        out.append(char(v >> (8 * i)));
    }
}

// Bits into a deflate stream: values least significant bit first, Huffman
// codes most significant bit first.
class BitWriter {
public:
    void bits(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i) {
            put((value >> i) & 1u);
        }
    }
    void code(uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i) {
            put((code >> i) & 1u);
        }
    }
    QByteArray finish()
    {
        if (m_count > 0) {
            m_out.append(char(m_byte));
        }
        return m_out;
    }

private:
    void put(uint32_t bit)
    {
        m_byte |= bit << m_count;
        if (++m_count == 8) {
            m_out.append(char(m_byte));
            m_byte = 0;
            m_count = 0;
        }
    }
    QByteArray m_out;
    uint32_t m_byte = 0;
    int m_count = 0;
};

// A zlib stream of `count` zero bytes in one block of fixed Huffman codes:
// a literal zero, then copies of 258 bytes at distance 1.
QByteArray zeroStream(qint64 count)
{
    BitWriter w;
    w.bits(1, 1); // final block
    w.bits(1, 2); // fixed codes
    const auto literalZero = [&w] { w.code(0x30, 8); };
    literalZero();
    qint64 left = count - 1;
    for (; left >= 258; left -= 258) {
        w.code(0xC5, 8); // length 258
        w.code(0, 5);    // distance 1
    }
    for (; left > 0; --left) {
        literalZero();
    }
    w.code(0, 7); // end of block
    QByteArray out = QByteArray::fromHex("7801") + w.finish();
    // Adler-32 of zeros: the first sum stays 1, the second counts them.
    appendBe32(out, uint32_t(count % 65521) << 16 | 1u);
    return out;
}

} // namespace

QByteArray flatPng(int width, int height, int colourType, int bitDepth, uint32_t paletteColour, bool interlaced)
{
    const int channels = colourType == 2 ? 3 : colourType == 6 ? 4 : colourType == 4 ? 2 : 1;
    const auto rowBytes = [&](qint64 pixels) { return 1 + (pixels * channels * bitDepth + 7) / 8; };
    qint64 dataBytes = rowBytes(width) * height;
    if (interlaced) {
        // Seven passes over every eighth, fourth and second pixel, each row
        // of a pass with its own filter byte; an empty pass has no rows.
        struct Pass {
            int x0, y0, dx, dy;
        };
        constexpr Pass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        dataBytes = 0;
        for (const Pass &pass : passes) {
            const qint64 columns = (qint64(width) - pass.x0 + pass.dx - 1) / pass.dx;
            const qint64 rows = (qint64(height) - pass.y0 + pass.dy - 1) / pass.dy;
            if (columns > 0 && rows > 0) {
                dataBytes += rowBytes(columns) * rows;
            }
        }
    }
    QByteArray header;
    appendBe32(header, uint32_t(width));
    appendBe32(header, uint32_t(height));
    header.append(char(bitDepth)).append(char(colourType)).append(2, '\0').append(char(interlaced ? 1 : 0));
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", header);
    if (colourType == 3) {
        QByteArray entry;
        entry.append(char(paletteColour >> 16)).append(char(paletteColour >> 8)).append(char(paletteColour));
        png += chunk("PLTE", entry);
    }
    return png + chunk("IDAT", zeroStream(dataBytes)) + chunk("IEND", QByteArray());
}

uint32_t crc32(const QByteArray &bytes)
{
    // A byte at a time from a table, so that chunks of tens of MiB take
    // milliseconds.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            }
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc = table[(crc ^ uint8_t(c)) & 0xFFu] ^ (crc >> 8);
    }
    return ~crc;
}

QByteArray chunk(const char *type, const QByteArray &data)
{
    QByteArray out;
    appendBe32(out, uint32_t(data.size()));
    const QByteArray body = QByteArray(type) + data;
    out += body;
    appendBe32(out, crc32(body));
    return out;
}

} // namespace pngbytes
