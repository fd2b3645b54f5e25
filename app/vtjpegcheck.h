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

#include "readstop.h"

#include <QByteArray>
#include <QImageIOHandler>
#include <QSize>
#include <QString>

#include <cstddef>
#include <vector>

namespace VtJpegCheck {

// Byte ranges of a JPEG the decoder is not shown (metadata segments the
// photo reader leaves out), in file order and apart. Each function below
// reads the data with them left out, as the toolkit's reader sees it.
struct Range {
    qint64 begin;
    qint64 end;
};
using LeftOut = std::vector<Range>;

// Empty when the data decodes without a damage warning, else the decoder's
// own words for the first problem. A check told to stop by `stop` ends at
// the decoder's next progress report (then what it gives means nothing).
QString damage(const QByteArray &jpeg, const LeftOut &leftOut = {},
               const imageplugins::ReadStop &stop = imageplugins::ReadStop());

// What the decoder holds besides its output while it decodes, told from the
// header alone: a JPEG of more than one scan (progressive, or with a
// component coded in a scan of its own) keeps the coefficients of the whole
// picture, every component at its sampling, until its last scan is in, at
// every output size (a reduced output does not shrink them), and so does
// `damage`. 0 for a single-scan JPEG, for data that is no JPEG, and for
// data whose header the decoder refuses or that ends before the first
// scan's header.
qint64 wholeImageCoefficientBytes(const QByteArray &jpeg, const LeftOut &leftOut = {});

// A JPEG decoded once, straight into the packed 24-bit DIB the stitch
// engine takes (VtDib's layout): the same bytes as the toolkit's reader
// decoding it (default quality, `scaledSize` as its scaled size when
// valid, `transformation` applied afterwards) followed by VtDib::pack, and
// the same verdict as `damage` on the way. Photos this path does not cover
// are left to the toolkit: colour spaces other than YCbCr and grey, and a
// scaled size the decoder's own reduction does not reach exactly.
struct Dib {
    enum class Outcome { Decoded, NotHandled, Damaged };
    Outcome outcome = Outcome::NotHandled;
    void *block = nullptr; // from malloc, the caller's when Decoded
    size_t bytes = 0;
    QSize size;     // upright, as decoded
    QString reason; // the decoder's own words when Damaged
};
Dib decodeDib(const QByteArray &jpeg, QSize scaledSize, QImageIOHandler::Transformations transformation,
              const LeftOut &leftOut = {});

} // namespace VtJpegCheck
