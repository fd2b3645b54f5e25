#pragma once
// Whether the coded data of a JPEG is whole. The JPEG decoder only warns
// when its entropy-coded data is damaged (a bad Huffman code, a segment that
// ends early, a missing restart marker) and fills the rest of the picture
// with grey; the toolkit's reader passes such a picture on as a success.
// This check runs the decoder over the data once, at an eighth of the size
// and into one row, counting those warnings.
//
// Warnings kept as harmless, because cameras and editors write them into
// photos whose pixels are whole: an unknown JFIF revision, an unknown Adobe
// colour transform code, a damaged ICC profile segment, bytes between header
// segments before the first scan (padding), and scan parameters a
// sequential JPEG ignores. Every other warning is damage.
//
// Thread contract: reentrant; each call has its own decoder.

#include <QByteArray>
#include <QString>

namespace VtJpegCheck {

// Empty when the data decodes without a damage warning, else the decoder's
// own words for the first problem.
QString damage(const QByteArray &jpeg);

} // namespace VtJpegCheck
