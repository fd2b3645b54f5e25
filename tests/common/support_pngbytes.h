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

// A PNG of `width` × `height` pixels that are all zero (black, or palette
// entry 0, painted `paletteColour` 0xRRGGBB), of the colour type (0 grey, 2
// colour, 3 palette, 4 grey and alpha, 6 colour and alpha) and bit depth
// given, interlaced or not, with no zlib in between: the pixel data is one
// run, a few bytes for every 258 bytes of picture, so a 20000 × 20000 grey
// picture fits in a 2.5 MB file.
QByteArray flatPng(int width, int height, int colourType, int bitDepth, uint32_t paletteColour = 0,
                   bool interlaced = false);

} // namespace pngbytes
