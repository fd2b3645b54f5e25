#include "vtjpegcheck.h"

#include "vtdib.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

struct CheckErrors {
    jpeg_error_mgr base; // first, so the decoder's pointer is ours
    std::jmp_buf jump;
    bool headerRead = false;
    bool damaged = false;
    char message[JMSG_LENGTH_MAX] = {};
};

bool harmless(int code, bool headerRead)
{
    switch (code) {
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
    case JWRN_NOT_SEQUENTIAL:
        return true;
    case JWRN_EXTRANEOUS_DATA:
        // Padding between header segments; after a scan has started, bytes
        // the decoder did not expect mean it lost its place in the data.
        return !headerRead;
    default:
        return false;
    }
}

void onError(j_common_ptr decoder)
{
    auto *errors = reinterpret_cast<CheckErrors *>(decoder->err);
    (*decoder->err->format_message)(decoder, errors->message);
    std::longjmp(errors->jump, 1);
}

void onMessage(j_common_ptr decoder, int level)
{
    if (level >= 0) {
        return; // trace output
    }
    auto *errors = reinterpret_cast<CheckErrors *>(decoder->err);
    ++decoder->err->num_warnings;
    if (errors->damaged || harmless(decoder->err->msg_code, errors->headerRead)) {
        return;
    }
    errors->damaged = true;
    (*decoder->err->format_message)(decoder, errors->message);
}

void silent(j_common_ptr) {}

// The decoder's progress reports, checked against a read's stop: a stopped
// check jumps back as an error does.
struct StopMonitor {
    jpeg_progress_mgr base; // first, so the decoder's pointer is ours
    const imageplugins::ReadStop *stop;
    CheckErrors *errors;
};

void onProgress(j_common_ptr decoder)
{
    auto *monitor = reinterpret_cast<StopMonitor *>(decoder->progress);
    if (monitor->stop->step(imageplugins::ReadStop::Step::DecoderReport)) {
        std::snprintf(monitor->errors->message, sizeof monitor->errors->message, "stopped");
        std::longjmp(monitor->errors->jump, 1);
    }
}

// Routes the decoder's errors and warnings to errors: an error jumps back
// to errors.jump with its message.
void watchErrors(jpeg_decompress_struct &decoder, CheckErrors &errors)
{
    decoder.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = &onError;
    errors.base.emit_message = &onMessage;
    errors.base.output_message = &silent;
}

// The data with ranges left out, handed to the decoder a shown piece at a
// time; past the end, as the decoder's own memory source does, a warning
// and an end marker. Plain data, so that it lives in the decoder's pool.
struct ShownSource {
    jpeg_source_mgr base; // first, so the decoder's pointer is ours
    const JOCTET *data;
    qint64 size;
    const VtJpegCheck::Range *leftOut;
    size_t leftOutCount;
    size_t next; // the first range left out at or after `at`
    qint64 at;
};

void startShown(j_decompress_ptr) {}

boolean fillShown(j_decompress_ptr decoder)
{
    static const JOCTET endMarker[2] = {0xFF, JPEG_EOI};
    auto *source = reinterpret_cast<ShownSource *>(decoder->src);
    while (source->next < source->leftOutCount && source->leftOut[source->next].begin <= source->at) {
        source->at = std::max(source->at, source->leftOut[source->next].end);
        ++source->next;
    }
    if (source->at >= source->size) {
        WARNMS(decoder, JWRN_JPEG_EOF);
        source->base.next_input_byte = endMarker;
        source->base.bytes_in_buffer = 2;
        return TRUE;
    }
    const qint64 end = source->next < source->leftOutCount ? std::min(source->size, source->leftOut[source->next].begin)
                                                           : source->size;
    source->base.next_input_byte = source->data + source->at;
    source->base.bytes_in_buffer = size_t(end - source->at);
    source->at = end;
    return TRUE;
}

void skipShown(j_decompress_ptr decoder, long count)
{
    jpeg_source_mgr *source = decoder->src;
    if (count <= 0) {
        return;
    }
    while (size_t(count) > source->bytes_in_buffer) {
        count -= long(source->bytes_in_buffer);
        (*source->fill_input_buffer)(decoder);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

void endShown(j_decompress_ptr) {}

// Sets the decoder up on the data less `leftOut` and reads the header; from
// then on a warning about extraneous data counts as damage.
void readHeader(jpeg_decompress_struct &decoder, CheckErrors &errors, const QByteArray &jpeg,
                const VtJpegCheck::LeftOut &leftOut)
{
    jpeg_create_decompress(&decoder);
    if (leftOut.empty()) {
        jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                     static_cast<unsigned long>(jpeg.size()));
    } else {
        auto *source = static_cast<ShownSource *>((*decoder.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&decoder),
                                                                              JPOOL_PERMANENT, sizeof(ShownSource)));
        source->base.init_source = &startShown;
        source->base.fill_input_buffer = &fillShown;
        source->base.skip_input_data = &skipShown;
        source->base.resync_to_restart = &jpeg_resync_to_restart;
        source->base.term_source = &endShown;
        source->base.next_input_byte = nullptr;
        source->base.bytes_in_buffer = 0;
        source->data = reinterpret_cast<const JOCTET *>(jpeg.constData());
        source->size = jpeg.size();
        source->leftOut = leftOut.data();
        source->leftOutCount = leftOut.size();
        source->next = 0;
        source->at = 0;
        decoder.src = &source->base;
    }
    jpeg_read_header(&decoder, TRUE);
    errors.headerRead = true;
}

// Reads on to the end marker unless damage has shown already (data left
// over or cut short shows there), then frees the decoder.
void finish(jpeg_decompress_struct &decoder, const CheckErrors &errors)
{
    if (!errors.damaged) {
        jpeg_finish_decompress(&decoder);
    }
    jpeg_destroy_decompress(&decoder);
}

} // namespace

QString VtJpegCheck::damage(const QByteArray &jpeg, const LeftOut &leftOut, const imageplugins::ReadStop &stop)
{
    if (jpeg.isEmpty()) {
        return QStringLiteral("no JPEG data");
    }
    jpeg_decompress_struct decoder{};
    CheckErrors errors;
    watchErrors(decoder, errors);
    StopMonitor monitor{{}, &stop, &errors};
    monitor.base.progress_monitor = &onProgress;
    // Everything the decoder allocates, the row included, comes from its
    // own pools, so a jump back here leaks nothing.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&decoder);
        return QString::fromLatin1(errors.message);
    }
    readHeader(decoder, errors, jpeg, leftOut);
    // Reported once per row of blocks, also while a JPEG of several scans
    // is taken in before its first row comes out (the decoder was set up
    // afresh by the header's read).
    if (!stop.isNull()) {
        decoder.progress = &monitor.base;
    }
    // Every coefficient is still entropy-decoded at an eighth of the size;
    // only the transforms and the colour work shrink.
    decoder.scale_num = 1;
    decoder.scale_denom = 8;
    decoder.dct_method = JDCT_IFAST;
    decoder.do_fancy_upsampling = FALSE;
    decoder.do_block_smoothing = FALSE;
    jpeg_calc_output_dimensions(&decoder);
    jpeg_start_decompress(&decoder);
    JSAMPARRAY rows = (*decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
                                                   decoder.output_width * decoder.output_components, 1);
    while (decoder.output_scanline < decoder.output_height && !errors.damaged) {
        jpeg_read_scanlines(&decoder, rows, 1);
    }
    finish(decoder, errors);
    return errors.damaged ? QString::fromLatin1(errors.message) : QString();
}

qint64 VtJpegCheck::wholeImageCoefficientBytes(const QByteArray &jpeg, const LeftOut &leftOut)
{
    if (jpeg.size() < 3 || uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8 || uchar(jpeg[2]) != 0xFF) {
        return 0;
    }
    jpeg_decompress_struct decoder{};
    CheckErrors errors;
    watchErrors(decoder, errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&decoder);
        return 0;
    }
    // The header runs to the first scan's own header, which names the
    // components it codes; nothing is allocated for the picture yet.
    readHeader(decoder, errors, jpeg, leftOut);
    qint64 bytes = 0;
    if (decoder.progressive_mode || decoder.comps_in_scan < decoder.num_components) {
        // One block of 64 coefficients for every block of every component,
        // rows and columns rounded up to whole sampling units, as the
        // decoder allocates them.
        for (int c = 0; c < decoder.num_components; ++c) {
            const jpeg_component_info &component = decoder.comp_info[c];
            const auto roundedUp = [](qint64 blocks, qint64 unit) { return (blocks + unit - 1) / unit * unit; };
            bytes += roundedUp(component.width_in_blocks, component.h_samp_factor) *
                     roundedUp(component.height_in_blocks, component.v_samp_factor) * qint64(sizeof(JBLOCK));
        }
    }
    jpeg_destroy_decompress(&decoder);
    return bytes;
}

VtJpegCheck::Dib VtJpegCheck::decodeDib(const QByteArray &jpeg, QSize scaledSize,
                                        QImageIOHandler::Transformations transformation, const LeftOut &leftOut)
{
    Dib result;
    if (jpeg.isEmpty()) {
        result.outcome = Dib::Outcome::Damaged;
        result.reason = QStringLiteral("no JPEG data");
        return result;
    }
    jpeg_decompress_struct decoder{};
    CheckErrors errors;
    watchErrors(decoder, errors);
    // The block is the one allocation outside the decoder's pools: a jump
    // back here frees it.
    uint8_t *volatile block = nullptr;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&decoder);
        std::free(block);
        result.outcome = Dib::Outcome::Damaged;
        result.reason = QString::fromLatin1(errors.message);
        return result;
    }
    readHeader(decoder, errors, jpeg, leftOut);
    const bool colour = decoder.jpeg_color_space == JCS_YCbCr && decoder.num_components == 3;
    const bool grey = decoder.jpeg_color_space == JCS_GRAYSCALE && decoder.num_components == 1;
    if (!colour && !grey) {
        jpeg_destroy_decompress(&decoder);
        return result;
    }
    // The toolkit's reader leaves the decoder's defaults at its default
    // quality and asks it for the smallest reduction in eighths that still
    // covers the scaled size; a size that reduction misses it scales on its
    // own, and that is left to it.
    if (scaledSize.isValid() && !scaledSize.isEmpty() && decoder.image_width && decoder.image_height) {
        const double factor = std::min(double(decoder.image_width) / scaledSize.width(),
                                       double(decoder.image_height) / scaledSize.height());
        decoder.scale_num = unsigned(std::clamp(int(std::ceil(8 / factor)), 1, 8));
        decoder.scale_denom = 8;
    }
    // Blue, green, red: a grey photo comes out with the three equal, as
    // the toolkit's grey picture packs.
    decoder.out_color_space = JCS_EXT_BGR;
    jpeg_calc_output_dimensions(&decoder);
    const int width = int(decoder.output_width);
    const int height = int(decoder.output_height);
    if (decoder.output_components != 3 || width <= 0 || height <= 0 ||
        (scaledSize.isValid() && QSize(width, height) != scaledSize)) {
        jpeg_destroy_decompress(&decoder);
        return result;
    }
    const bool mirror = transformation.testFlag(QImageIOHandler::TransformationMirror);
    const bool flip = transformation.testFlag(QImageIOHandler::TransformationFlip);
    const bool turn = transformation.testFlag(QImageIOHandler::TransformationRotate90);
    const QSize upright = turn ? QSize(height, width) : QSize(width, height);
    size_t bytes = 0;
    block = static_cast<uint8_t *>(VtDib::allocate(upright.width(), upright.height(), &bytes));
    if (!block) {
        jpeg_destroy_decompress(&decoder);
        return result;
    }
    uint8_t *const rows = block + 40;
    const size_t stride = VtDib::stride(upright.width());
    const size_t rowBytes = size_t(upright.width()) * 3;
    for (int r = 0; r < upright.height(); ++r) {
        std::memset(rows + stride * size_t(r) + rowBytes, 0, stride - rowBytes);
    }

    // The orientation is applied as the toolkit applies it: mirrored
    // and flipped first, then turned a quarter clockwise. Stored pixel
    // (x, y) lands, mirrored and flipped, at (mx, my); turned, at upright
    // column height - 1 - my of upright row mx. DIB rows run bottom-up.
    // Turned photos are decoded a band of rows at a time, so that each DIB
    // row receives a run of pixels per band rather than one.
    const int band = turn ? 16 : 1;
    JSAMPARRAY scratch = nullptr;
    if (turn || mirror) {
        scratch = (*decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
                                               JDIMENSION(width) * 3, JDIMENSION(band));
    }
    jpeg_start_decompress(&decoder);
    while (decoder.output_scanline < decoder.output_height && !errors.damaged) {
        const int first = int(decoder.output_scanline);
        if (!turn) {
            const int my = flip ? height - 1 - first : first;
            uint8_t *dst = rows + stride * size_t(height - 1 - my);
            if (!mirror) {
                JSAMPROW row = dst;
                jpeg_read_scanlines(&decoder, &row, 1);
                continue;
            }
            if (jpeg_read_scanlines(&decoder, scratch, 1) != 1) {
                continue;
            }
            const uint8_t *src = scratch[0] + size_t(width - 1) * 3;
            for (int x = 0; x < width; ++x, src -= 3, dst += 3) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
            }
            continue;
        }
        int count = 0;
        while (count < band && decoder.output_scanline < decoder.output_height && !errors.damaged) {
            const JDIMENSION got = jpeg_read_scanlines(&decoder, scratch + count, JDIMENSION(band - count));
            if (got == 0) {
                break;
            }
            count += int(got);
        }
        for (int x = 0; x < width; ++x) {
            const int mx = mirror ? width - 1 - x : x;
            uint8_t *dstRow = rows + stride * size_t(width - 1 - mx);
            for (int j = 0; j < count; ++j) {
                const int my = flip ? height - 1 - (first + j) : first + j;
                uint8_t *dst = dstRow + size_t(height - 1 - my) * 3;
                const uint8_t *src = scratch[j] + size_t(x) * 3;
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
            }
        }
    }
    finish(decoder, errors);
    if (errors.damaged) {
        std::free(block);
        result.outcome = Dib::Outcome::Damaged;
        result.reason = QString::fromLatin1(errors.message);
        return result;
    }
    result.outcome = Dib::Outcome::Decoded;
    result.block = block;
    result.bytes = bytes;
    result.size = upright;
    return result;
}
