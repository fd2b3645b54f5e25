#pragma once
// Writes a picture held as blue, green, red rows (such as the stitch
// engine's packed result) to a JPEG file one row at a time, without a
// converted copy of the whole picture. The file is byte for byte the one
// the toolkit's image writer makes of the same picture held as an RGB888
// image at its default settings (quality 75, baseline, the default
// resolution, no text, no colour profile).
//
// Thread contract: reentrant; each call has its own encoder and file.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace VtJpegWriter {

// Whether the toolkit's image writer writes `path` as JPEG: its suffix is
// jpg or jpeg in any case.
bool isJpegPath(const QString &path);

// Writes `height` rows of `width` pixels to `path` (created or replaced).
// Picture row i (from the top) starts at `top + i * stride`; `stride` may
// be negative for rows stored bottom-up. False, with the reason in `error`
// when given, if the file cannot be written or the size is not one a JPEG
// can hold.
bool writeBgr(const QString &path, const uint8_t *top, ptrdiff_t stride, int width, int height,
              QString *error = nullptr);

} // namespace VtJpegWriter
