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
// `bytes`, when given, receives the block's size.
void *pack(const QImage &image, size_t *bytes = nullptr);

// A block for a packed 24-bit DIB of `width` x `height` pixels (both
// positive) with its header written as `pack` writes it; the rows are left
// to the caller, padding included. Null when the rows would not fit a
// 32-bit size or the block cannot be allocated. `bytes`, when given,
// receives the block's size.
void *allocate(int width, int height, size_t *bytes = nullptr);

// A picture-sized block from malloc (`size` bytes) whose whole pages the
// system is asked to back with large pages where it offers them: the warps
// walk photos and canvases down their columns, so with small pages nearly
// every sample misses the address cache, and a block touched for the first
// time faults once per large page. `allocate` and `pack` take theirs here.
// The contents are as malloc leaves them; null when malloc fails.
void *allocateLarge(size_t size);

// The bytes per row of a packed 24-bit DIB `width` pixels wide.
inline size_t stride(int width)
{
    return (size_t(width) * 3 + 3) & ~size_t(3);
}

} // namespace VtDib
