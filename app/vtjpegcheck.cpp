#include "vtjpegcheck.h"

#include <csetjmp>
#include <cstdio>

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

} // namespace

QString VtJpegCheck::damage(const QByteArray &jpeg)
{
    if (jpeg.isEmpty()) {
        return QStringLiteral("no JPEG data");
    }
    jpeg_decompress_struct decoder{};
    CheckErrors errors;
    decoder.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = &onError;
    errors.base.emit_message = &onMessage;
    errors.base.output_message = &silent;
    // Everything the decoder allocates, the row included, comes from its
    // own pools, so a jump back here leaks nothing.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&decoder);
        return QString::fromLatin1(errors.message);
    }
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&decoder, TRUE);
    errors.headerRead = true;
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
    if (!errors.damaged) {
        // Reads on to the end marker: data left over or cut short shows here.
        jpeg_finish_decompress(&decoder);
    }
    jpeg_destroy_decompress(&decoder);
    return errors.damaged ? QString::fromLatin1(errors.message) : QString();
}
