#include "support_pngbytes.h"

namespace pngbytes {

namespace {

void appendBe32(QByteArray &out, uint32_t v)
{
    for (int i = 3; i >= 0; --i) {
        out.append(char(v >> (8 * i)));
    }
}

} // namespace

uint32_t crc32(const QByteArray &bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uint8_t(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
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
