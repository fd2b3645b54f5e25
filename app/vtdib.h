#pragma once
// The packed 24-bit DIB, the form in which photos reach the stitch engine.

#include <QImage>

namespace VtDib {

// The packed 24-bit DIB of an image in one block from malloc: a 40-byte
// bitmap information header (72 pixels per metre, no palette), then the rows
// bottom-up as blue, green, red, each padded to 4 bytes with zeros. Packs
// straight from the image's own format, one row at a time, without a
// full-size converted copy. Null for a null image, for an image whose rows
// would not fit a 32-bit size, or when the block cannot be allocated.
void *pack(const QImage &image);

} // namespace VtDib
