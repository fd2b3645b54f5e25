/*
 * Runs a plain stitch step by step on a HostedStitch and turns its result into images, files and
 * JSON. Each step stores the engine's code in the run and, on failure, a message, and returns a
 * StitchFailure so that stitchPhotos stops at the first failing step. The order decode, create,
 * handOver, arrange, stitch matters: each step reads what the previous one left in the run. The
 * result is a DIB block read through the host's lock: width and height at int32 positions 1 and 2,
 * pixel rows from byte 40, stored bottom-up, three bytes per pixel in blue, green, red order.
 */
#include "support_stitch.h"

#include "StitchEngineStitch.h"
#include "vtdib.h"
#include "vtjpegwriter.h"
#include "vtpixelrows.h"
#include "vtstitchsteps.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace probe {

StitchFailure HostedStitch::decode(const QStringList &photos, int scale)
{
    int failed = 0;
    QString error;
    // `failed` receives the index of the unreadable photo, used to name it in the message.
    if (!VtStitchSteps::decode(host, photos, scale, &sizes, &failed, &error)) {
        message = QStringLiteral("cannot read %1: %2").arg(photos.at(failed), error);
        return StitchFailure::Usage;
    }
    // paths is set only once every photo was read, so handOver gets the list the sizes were made
    // for.
    paths = photos;
    return StitchFailure::None;
}

StitchFailure HostedStitch::engineStep(int32_t result, const char *what)
{
    // The code is kept on success too, so after a run it holds the last step's result.
    code = result;
    if (result != STITCH_OK) {
        message = QString::fromLatin1(what);
        return StitchFailure::Engine;
    }
    return StitchFailure::None;
}

StitchFailure HostedStitch::create(int mode, int creation, const StitchCallbacks *callbacks)
{
    // Given callbacks replace the host's table entirely.
    ctx = StitchEngine_Create(mode, 0, creation, callbacks ? callbacks : &host.callbacks());
    // A null context is recorded as STITCH_E_GEOMETRY, with the temporary-folder message.
    return engineStep(ctx ? STITCH_OK : STITCH_E_GEOMETRY, "the engine could not make its temporary folder");
}

StitchFailure HostedStitch::handOver()
{
    return engineStep(VtStitchSteps::handOver(ctx, paths, sizes.data()), "handing over the photos failed");
}

StitchFailure HostedStitch::arrange()
{
    return engineStep(VtStitchSteps::arrange(ctx, paths, &order, &cols, &rows), "the arrangement failed");
}

StitchFailure HostedStitch::stitch(ComposeTimings *timings)
{
    // Without a record the public entry point runs: it is this very call.
    const int32_t stitched = timings ? RunStitch(ctx, 0, &cols, &rows, &kept, &result, &overlaps, &overlapCount, &seams,
                                                 &seamCount, &crop, timings)
                                     : VtStitchSteps::stitch(ctx, &cols, &rows, &kept, &result, &overlaps,
                                                             &overlapCount, &seams, &seamCount, &crop);
    // Either branch leaves result, overlaps, seams and crop in the run, for stitchJson and the
    // crop writers.
    return engineStep(stitched, "the stitch failed");
}

StitchFailure stitchPhotos(int mode, int scale, const QStringList &paths, HostedStitch &run)
{
    StitchFailure failure = run.decode(paths, scale);
    if (failure == StitchFailure::None) {
        // Creation mode 0 over the host's own callbacks.
        failure = run.create(mode, 0);
    }
    if (failure == StitchFailure::None) {
        failure = run.handOver();
    }
    if (failure == StitchFailure::None) {
        failure = run.arrange();
    }
    if (failure == StitchFailure::None) {
        failure = run.stitch();
    }
    return failure;
}

void resultSize(STITCH_HANDLE hResult, int *pnWidth, int *pnHeight)
{
    *pnWidth = 0;
    *pnHeight = 0;
    // Both sizes stay 0 when lock gives nothing; unlock is called only after a lock that
    // succeeded.
    const auto *block = static_cast<const int32_t *>(EngineHost::lock(hResult));
    if (block == nullptr) {
        return;
    }
    *pnWidth = block[1];
    *pnHeight = block[2];
    EngineHost::unlock(hResult);
}

namespace {

// The result locked and cut to `crop`, clipped to it: gives what
// `use(top, step, width, height)` makes of the cut, `top` its top picture
// row and `step` the way to the next row down (negative: DIB rows run
// bottom-up); `none` when nothing of the crop lies inside.
template <typename Made, typename Use>
Made useCroppedRows(STITCH_HANDLE hResult, const RECT &crop, Made none, Use use)
{
    const auto *block = static_cast<const uint8_t *>(EngineHost::lock(hResult));
    if (block == nullptr) {
        return none;
    }
    const int32_t width = reinterpret_cast<const int32_t *>(block)[1];
    const int32_t height = reinterpret_cast<const int32_t *>(block)[2];
    // Clipping example: crop {-10, 5, 500, 300} on a 400 x 200 result gives {0, 5, 400, 200}.
    const RECT rc = {std::max(crop.left, 0), std::max(crop.top, 0), std::min(crop.right, width),
                     std::min(crop.bottom, height)};
    Made made = std::move(none);
    // A crop that is empty after clipping, such as one lying wholly right of the result, leaves
    // `none`.
    if (rc.right > rc.left && rc.bottom > rc.top) {
        const ptrdiff_t stride = ptrdiff_t(VtDib::stride(width));
        // With rows stored bottom-up, the picture's top row is stored row rc.bottom - 1; for crop
        // rows 5 to 200, picture row y reads stored row 199 - y, down to stored row 5 for y = 194.
        const uint8_t *top = block + 40 + ptrdiff_t(rc.bottom - 1) * stride + 3 * ptrdiff_t(rc.left);
        made = use(top, -stride, rc.right - rc.left, rc.bottom - rc.top);
    }
    // Unlocking only after `use` has returned means the rows are read only while the block is
    // locked.
    EngineHost::unlock(hResult);
    return made;
}

} // namespace

QImage croppedResult(STITCH_HANDLE hResult, const RECT &crop)
{
    return useCroppedRows(hResult, crop, QImage(), [](const uint8_t *top, ptrdiff_t step, int width, int height) {
        // Each row from blue, green, red to red, green, blue on its way in:
        // one picture-sized buffer, the one written.
        QImage image(width, height, QImage::Format_RGB888);
        // An image that could not be allocated stops the copy and is returned null.
        for (int y = 0; !image.isNull() && y < height; ++y) {
            VtPixelRows::swapRedBlue(top + ptrdiff_t(y) * step, image.scanLine(y), width);
        }
        return image;
    });
}

bool writeCroppedResult(STITCH_HANDLE hResult, const RECT &crop, const QString &path)
{
    // Any other format goes through a QImage and QImage::save; only a JPEG path is encoded from
    // the locked rows directly.
    if (!VtJpegWriter::isJpegPath(path)) {
        const QImage image = croppedResult(hResult, crop);
        return !image.isNull() && image.save(path);
    }
    return useCroppedRows(hResult, crop, false, [&path](const uint8_t *top, ptrdiff_t step, int width, int height) {
        return VtJpegWriter::writeBgr(path, top, step, width, height);
    });
}

QJsonArray rectArray(const RECT &rc)
{
    return QJsonArray{rc.left, rc.top, rc.right, rc.bottom};
}

QJsonObject stitchJson(const HostedStitch &run)
{
    int width = 0;
    int height = 0;
    // An unreadable result is printed as 0 x 0.
    resultSize(run.result, &width, &height);
    QJsonArray overlaps;
    for (int i = 0; i < run.overlapCount; ++i) {
        overlaps.append(rectArray(run.overlaps[i]));
    }
    QJsonArray seams;
    for (int i = 0; i < run.seamCount; ++i) {
        const uint16_t *seam = run.seams[i];
        // A null seam, or one whose first value is 2 or less, prints as null; otherwise that value
        // minus 2 is printed, so 130 gives 128.
        seams.append(seam == nullptr || seam[0] <= 2 ? QJsonValue() : QJsonValue(int(seam[0]) - 2));
    }
    QJsonObject json;
    // Always 0: only runs where every step succeeded are printed this way.
    json.insert(QStringLiteral("code"), 0);
    json.insert(QStringLiteral("width"), width);
    json.insert(QStringLiteral("height"), height);
    json.insert(QStringLiteral("crop"), rectArray(run.crop));
    json.insert(QStringLiteral("cols"), run.cols);
    json.insert(QStringLiteral("rows"), run.rows);
    json.insert(QStringLiteral("overlaps"), overlaps);
    json.insert(QStringLiteral("seams"), seams);
    return json;
}

} // namespace probe
