/*
 * Builds HEIF test files with libheif. Each recipe image becomes an interleaved 8-bit RGB or RGBA
 * libheif image and is HEVC-encoded into one context with the recipe's orientation and quality.
 * The image at the primary index is marked, and the context is streamed into a QByteArray by a
 * writer callback. Every libheif status goes through check(), which records a non-fatal failure,
 * so encodeHeif can still free what it allocated and return an empty array. withDeclaredSize
 * patches an already encoded file rather than encoding one.
 */
#include "support_heifwriter.h"

#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <cstring>

namespace heiffixture {
namespace {

// Writer callback: userdata is the QByteArray given to heif_context_write, and libheif's chunks
// are appended to it in order.
heif_error appendTo(heif_context *, const void *data, size_t size, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// ADD_FAILURE is non-fatal, so after a false the caller still runs its own cleanup.
bool check(const heif_error &err, const char *what)
{
    if (err.code != heif_error_Ok) {
        ADD_FAILURE() << what << ": " << err.message;
        return false;
    }
    return true;
}

// A libheif image with the pixels of `source`, RGB or RGBA.
heif_image *toHeifImage(const QImage &source)
{
    const bool alpha = source.hasAlphaChannel();
    const QImage pixels = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    heif_image *image = nullptr;
    if (!check(heif_image_create(pixels.width(), pixels.height(), heif_colorspace_RGB,
                                 alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image),
               "heif_image_create")) {
        return nullptr;
    }
    if (!check(heif_image_add_plane(image, heif_channel_interleaved, pixels.width(), pixels.height(), alpha ? 32 : 24),
               "heif_image_add_plane")) {
        heif_image_release(image);
        return nullptr;
    }
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Rows are copied one by one because the strides differ: a 5-pixel RGB888 QImage row of 15
    // bytes is padded to 16, and libheif's stride may be wider still.
    const size_t rowBytes = size_t(pixels.width()) * (alpha ? 4 : 3);
    for (int y = 0; y < pixels.height(); ++y) {
        std::memcpy(plane + size_t(y) * size_t(stride), pixels.constScanLine(y), rowBytes);
    }
    return image;
}

} // namespace

QByteArray encodeHeif(const HeifRecipe &recipe)
{
    QByteArray out;
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_encoding_options *options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation(recipe.orientation);
    bool ok = check(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder), "no HEVC encoder");
    if (ok) {
        ok = check(heif_encoder_set_lossy_quality(encoder, recipe.quality), "quality");
    }
    // The loop stops at the first failure, and each pass releases its own image and handle either
    // way.
    for (size_t i = 0; ok && i < recipe.images.size(); ++i) {
        heif_image *image = toHeifImage(recipe.images[i]);
        heif_image_handle *handle = nullptr;
        ok = image && check(heif_context_encode_image(context, image, encoder, options, &handle), "encode");
        if (ok && int(i) == recipe.primary) {
            ok = check(heif_context_set_primary_image(context, handle), "primary");
        }
        if (handle) {
            heif_image_handle_release(handle);
        }
        if (image) {
            heif_image_release(image);
        }
    }
    if (ok) {
        heif_writer writer;
        writer.writer_api_version = 1;
        writer.write = appendTo;
        ok = check(heif_context_write(context, &writer, &out), "write");
    }
    heif_encoding_options_free(options);
    if (encoder) {
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    return ok ? out : QByteArray();
}

QByteArray withDeclaredSize(const QByteArray &file, quint32 width, quint32 height)
{
    QByteArray copy = file;
    auto putBigEndian = [&copy](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i) {
            copy[at + i] = char((v >> (24 - 8 * i)) & 0xff);
        }
    };
    // 'ispe' box: size, type, version and flags, width, height.
    qsizetype at = 0;
    bool found = false;
    // A match is the box type, so width and height sit 8 and 12 bytes on. Stepping 4 past the
    // match goes on searching, so every 'ispe' in the file is patched, one per image in a
    // multi-image file.
    while ((at = copy.indexOf("ispe", at)) >= 0) {
        putBigEndian(at + 8, width);
        putBigEndian(at + 12, height);
        at += 4;
        found = true;
    }
    EXPECT_TRUE(found) << "no ispe box";
    return copy;
}

} // namespace heiffixture

// The HEVC encoder keeps a few allocations of its own past the release of
// every encoder; they are the library's, not leaks of the code under test.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}
