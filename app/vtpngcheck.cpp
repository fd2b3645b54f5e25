#include "vtpngcheck.h"

#include <QIODevice>
#include <QStringList>

#include <csetjmp>
#include <vector>

#include <png.h>

namespace {

struct CheckState {
    QIODevice *device = nullptr;
    qint64 bytesRead = 0;
    bool endedEarly = false;
    QString message;
    // The decoder reports what is wrong with a header as warnings, then
    // fails with a general error ("Invalid IHDR data").
    QStringList warnings;
};

void onError(png_structp png, png_const_charp message)
{
    auto *state = static_cast<CheckState *>(png_get_error_ptr(png));
    if (state->message.isEmpty()) {
        state->message = QString::fromLatin1(message);
    }
    png_longjmp(png, 1);
}

void onWarning(png_structp png, png_const_charp message)
{
    auto *state = static_cast<CheckState *>(png_get_error_ptr(png));
    if (state->message.isEmpty()) {
        state->warnings.append(QString::fromLatin1(message));
    }
}

void onRead(png_structp png, png_bytep data, size_t length)
{
    auto *state = static_cast<CheckState *>(png_get_io_ptr(png));
    size_t done = 0;
    while (done < length) {
        const qint64 n = state->device->read(reinterpret_cast<char *>(data) + done, qint64(length - done));
        if (n <= 0) {
            state->endedEarly = true;
            png_error(png, "the data ends early");
        }
        done += size_t(n);
        state->bytesRead += n;
    }
}

// The decoder's words for a picture it knows to be valid PNG of a kind it
// has no way to decode, rather than data it finds broken.
bool namesUnsupportedKind(const QString &message)
{
    static const char *const kinds[] = {
        "Unknown compression method", "Unknown filter method",    "Unknown interlace method", "Invalid bit depth",
        "Invalid color type",         "unhandled critical chunk", "unknown critical chunk",
    };
    for (const char *kind : kinds) {
        if (message.contains(QLatin1String(kind), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// The decoder's words for picture data that stops before the picture does.
bool namesMissingData(const QString &message)
{
    return message.contains(QLatin1String("Not enough image data"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("Not enough compressed data"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("Truncated compressed data"), Qt::CaseInsensitive);
}

} // namespace

VtPngCheck::Problem VtPngCheck::diagnose(QIODevice *device)
{
    Problem problem;
    if (!device || !device->isOpen() || device->isSequential() || !device->seek(0)) {
        return problem;
    }
    CheckState state;
    state.device = device;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, &onError, &onWarning);
    if (!png) {
        return problem;
    }
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = png_create_info_struct(png);
    // Declared before the jump point, so that a jump back leaves it whole.
    std::vector<png_byte> row;
    if (!info || !endInfo) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return problem;
    }
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &state, &onRead);
        // No limit on the sides here: the toolkit's reader has passed them.
        png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
        png_read_info(png, info);
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        row.resize(png_get_rowbytes(png, info));
        const png_uint_32 height = png_get_image_height(png, info);
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < height; ++y) {
                png_read_row(png, row.data(), nullptr);
            }
        }
        png_read_end(png, endInfo);
    }
    png_destroy_read_struct(&png, &info, &endInfo);

    if (state.endedEarly) {
        problem.kind = Problem::Kind::CutShort;
        problem.reason = QStringLiteral("the PNG data ends after %1 bytes").arg(state.bytesRead);
    } else if (!state.message.isEmpty()) {
        const QString words =
            state.warnings.isEmpty()
                ? state.message
                : QStringLiteral("%1 (%2)").arg(state.message, state.warnings.join(QStringLiteral("; ")));
        problem.kind = namesMissingData(state.message) ? Problem::Kind::CutShort
                       : namesUnsupportedKind(words)   ? Problem::Kind::Unsupported
                                                       : Problem::Kind::Damaged;
        problem.reason = words;
    }
    return problem;
}
