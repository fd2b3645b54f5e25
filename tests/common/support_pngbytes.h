#pragma once
// PNG files built byte by byte, for tests that need a file no encoder
// writes (headers that claim huge pictures, damaged chunks).

#include <QByteArray>

#include <cstdint>

namespace pngbytes {

// The CRC-32 a PNG chunk carries over its type and data.
uint32_t crc32(const QByteArray &bytes);

// One chunk: length, type, data and CRC.
QByteArray chunk(const char *type, const QByteArray &data);

} // namespace pngbytes
