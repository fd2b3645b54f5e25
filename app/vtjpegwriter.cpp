/*
 * Encodes blue, green, red rows into a JPEG file with libjpeg, sending its output through one
 * fixed buffer into a QFile. writeBgr installs the error manager and destination, then sets the
 * encoder's defaults, density and quality, and hands it the caller's rows one at a time. Any
 * encoder error formats its message and jumps back to writeBgr's setjmp, which destroys the
 * encoder and returns the message. The destination callbacks only ever write from the start of the
 * buffer.
 */
#include "vtjpegwriter.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cmath>
#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// The file is written in pieces of at most this many bytes, and the buffer lives inside
// FileDestination on writeBgr's stack.
constexpr size_t BufferBytes = 64 * 1024;

struct WriteErrors {
    jpeg_error_mgr base; // first, so the encoder's pointer is ours
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

// The encoder's output goes to the file through one buffer.
struct FileDestination {
    jpeg_destination_mgr base; // first, so the encoder's pointer is ours
    QFile *file = nullptr;
    JOCTET buffer[BufferBytes];
};

// libjpeg requires error_exit not to return, so after formatting the message this jumps back to
// writeBgr's setjmp.
void onError(j_common_ptr encoder)
{
    auto *errors = reinterpret_cast<WriteErrors *>(encoder->err);
    (*encoder->err->format_message)(encoder, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings and traces are not printed anywhere.
void silent(j_common_ptr) {}

void startOutput(j_compress_ptr encoder)
{
    auto *destination = reinterpret_cast<FileDestination *>(encoder->dest);
    destination->base.next_output_byte = destination->buffer;
    destination->base.free_in_buffer = BufferBytes;
}

// A short write raises JERR_FILE_WRITE, which reaches onError and ends the whole write; a count of
// 0 writes nothing.
void writeOut(j_compress_ptr encoder, size_t bytes)
{
    auto *destination = reinterpret_cast<FileDestination *>(encoder->dest);
    if (bytes > 0 &&
        destination->file->write(reinterpret_cast<const char *>(destination->buffer), qint64(bytes)) != qint64(bytes)) {
        ERREXIT(encoder, JERR_FILE_WRITE);
    }
}

// Called only when the buffer is full, so all BufferBytes are written, whatever free_in_buffer
// says; TRUE means the encoder never suspends.
boolean emptyOutput(j_compress_ptr encoder)
{
    writeOut(encoder, BufferBytes);
    startOutput(encoder);
    return TRUE;
}

// Writes only the filled part: with 1000 bytes free, 65536 - 1000 = 64536 bytes. A failed flush is
// an error too.
void termOutput(j_compress_ptr encoder)
{
    writeOut(encoder, BufferBytes - encoder->dest->free_in_buffer);
    if (!reinterpret_cast<FileDestination *>(encoder->dest)->file->flush()) {
        ERREXIT(encoder, JERR_FILE_WRITE);
    }
}

} // namespace

bool VtJpegWriter::isJpegPath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
}

bool VtJpegWriter::writeBgr(const QString &path, const uint8_t *top, ptrdiff_t stride, int width, int height,
                            QString *error)
{
    // Stores the reason only when `error` is given, and always yields false so callers can return
    // it directly.
    auto fail = [error](const QString &why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (!top || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) {
        return fail(QStringLiteral("a JPEG cannot hold %1 x %2 pixels").arg(width).arg(height));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return fail(file.errorString());
    }
    // The resolution the toolkit's writer records is that of a new image.
    const QImage fresh(1, 1, QImage::Format_RGB888);
    // Dots per metre to dots per inch, rounded: 3780 gives 96.012, so 96.
    const auto dpi = [](int dotsPerMeter) { return UINT16(std::lround(dotsPerMeter * 2.54 / 100.)); };

    jpeg_compress_struct encoder{};
    WriteErrors errors;
    encoder.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = &onError;
    errors.base.output_message = &silent;
    FileDestination destination;
    destination.file = &file;
    destination.base.init_destination = &startOutput;
    destination.base.empty_output_buffer = &emptyOutput;
    destination.base.term_destination = &termOutput;
    // Every ERREXIT after this point returns here; the QFile closes itself when it goes out of
    // scope.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&encoder);
        return fail(QString::fromLatin1(errors.message));
    }
    jpeg_create_compress(&encoder);
    encoder.dest = &destination.base;
    encoder.image_width = JDIMENSION(width);
    encoder.image_height = JDIMENSION(height);
    encoder.input_components = 3;
    encoder.in_color_space = JCS_EXT_BGR;
    // The defaults depend on in_color_space, so it is set first, and the defaults reset the
    // density, so the density is set after them.
    jpeg_set_defaults(&encoder);
    encoder.density_unit = 1; // dots per inch
    encoder.X_density = dpi(fresh.dotsPerMeterX());
    encoder.Y_density = dpi(fresh.dotsPerMeterY());
    // TRUE limits the quantization tables to baseline values.
    jpeg_set_quality(&encoder, 75, TRUE);
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height) {
        // The encoder only reads the row it is given.
        JSAMPROW row = const_cast<JSAMPROW>(top + stride * ptrdiff_t(encoder.next_scanline));
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    // Closing and checking the error catches write failures that flush did not report.
    file.close();
    if (file.error() != QFileDevice::NoError) {
        return fail(file.errorString());
    }
    return true;
}
