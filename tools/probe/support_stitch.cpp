#include "support_stitch.h"

#include "StitchEngineStitch.h"
#include "vtjpegwriter.h"
#include "vtpixelrows.h"

#include <algorithm>
#include <cstring>

namespace probe {

StitchFailure StitchRun::decode(const QStringList &photos, int scale)
{
    int failed = 0;
    QString error;
    if (!host.decodePhotos(photos, scale, &failed, &error)) {
        message = QStringLiteral("cannot read %1: %2").arg(photos.at(failed), error);
        return StitchFailure::Usage;
    }
    paths = photos;
    sizes.clear();
    for (const QString &path : photos) {
        const QSize size = host.photoSize(path);
        sizes.push_back(StitchImageSize{size.width(), size.height()});
    }
    return StitchFailure::None;
}

StitchFailure StitchRun::engineStep(int32_t result, const char *what)
{
    code = result;
    if (result != STITCH_OK) {
        message = QString::fromLatin1(what);
        return StitchFailure::Engine;
    }
    return StitchFailure::None;
}

StitchFailure StitchRun::create(int mode, int creation, const StitchCallbacks *callbacks)
{
    ctx = StitchEngine_Create(mode, 0, creation, callbacks ? callbacks : &host.callbacks());
    return engineStep(ctx ? STITCH_OK : STITCH_E_GEOMETRY, "the engine could not make its temporary folder");
}

StitchFailure StitchRun::handOver()
{
    return engineStep(StitchEngine_SetImages(ctx, int32_t(paths.size()), paths, sizes.data()),
                      "handing over the photos failed");
}

StitchFailure StitchRun::arrange()
{
    order = paths;
    return engineStep(StitchEngine_Arrange(ctx, &order, &cols, &rows, true, 4, 4), "the arrangement failed");
}

StitchFailure StitchRun::stitch(ComposeTimings *timings)
{
    // Without a record the public entry point runs: it is this very call.
    const int32_t stitched = timings ? RunStitch(ctx, 0, &cols, &rows, &kept, &result, &overlaps, &overlapCount, &seams,
                                                 &seamCount, &crop, timings)
                                     : StitchEngine_Stitch(ctx, 0, &cols, &rows, &kept, &result, &overlaps,
                                                           &overlapCount, &seams, &seamCount, &crop);
    return engineStep(stitched, "the stitch failed");
}

StitchFailure stitchPhotos(int mode, int scale, const QStringList &paths, StitchRun &run)
{
    StitchFailure failure = run.decode(paths, scale);
    if (failure == StitchFailure::None) {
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
    const auto *block = static_cast<const int32_t *>(EngineHost::lock(hResult));
    if (block == nullptr) {
        return;
    }
    *pnWidth = block[1];
    *pnHeight = block[2];
    EngineHost::unlock(hResult);
}

QImage croppedResult(STITCH_HANDLE hResult, const RECT &crop)
{
    const auto *block = static_cast<const uint8_t *>(EngineHost::lock(hResult));
    if (block == nullptr) {
        return QImage();
    }
    const int32_t width = reinterpret_cast<const int32_t *>(block)[1];
    const int32_t height = reinterpret_cast<const int32_t *>(block)[2];
    const int stride = (3 * width + 3) & ~3;
    const RECT rc = {std::max(crop.left, 0), std::max(crop.top, 0), std::min(crop.right, width),
                     std::min(crop.bottom, height)};
    QImage image;
    if (rc.right > rc.left && rc.bottom > rc.top) {
        // Each row turned top-down and from blue, green, red to red, green,
        // blue on its way in: one picture-sized buffer, the one written.
        image = QImage(rc.right - rc.left, rc.bottom - rc.top, QImage::Format_RGB888);
        for (int y = rc.top; !image.isNull() && y < rc.bottom; ++y) {
            const uint8_t *src = block + 40 + size_t(y) * stride + 3 * size_t(rc.left);
            VtPixelRows::swapRedBlue(src, image.scanLine(rc.bottom - 1 - y), rc.right - rc.left);
        }
    }
    EngineHost::unlock(hResult);
    return image;
}

bool writeCroppedResult(STITCH_HANDLE hResult, const RECT &crop, const QString &path)
{
    if (!VtJpegWriter::isJpegPath(path)) {
        const QImage image = croppedResult(hResult, crop);
        return !image.isNull() && image.save(path);
    }
    const auto *block = static_cast<const uint8_t *>(EngineHost::lock(hResult));
    if (block == nullptr) {
        return false;
    }
    const int32_t width = reinterpret_cast<const int32_t *>(block)[1];
    const int32_t height = reinterpret_cast<const int32_t *>(block)[2];
    const ptrdiff_t stride = (3 * ptrdiff_t(width) + 3) & ~ptrdiff_t(3);
    const RECT rc = {std::max(crop.left, 0), std::max(crop.top, 0), std::min(crop.right, width),
                     std::min(crop.bottom, height)};
    bool written = false;
    if (rc.right > rc.left && rc.bottom > rc.top) {
        // The picture's top row is the crop's last DIB row.
        const uint8_t *top = block + 40 + ptrdiff_t(rc.bottom - 1) * stride + 3 * ptrdiff_t(rc.left);
        written = VtJpegWriter::writeBgr(path, top, -stride, rc.right - rc.left, rc.bottom - rc.top);
    }
    EngineHost::unlock(hResult);
    return written;
}

QJsonArray rectArray(const RECT &rc)
{
    return QJsonArray{rc.left, rc.top, rc.right, rc.bottom};
}

QJsonObject stitchJson(const StitchRun &run)
{
    int width = 0;
    int height = 0;
    resultSize(run.result, &width, &height);
    QJsonArray overlaps;
    for (int i = 0; i < run.overlapCount; ++i) {
        overlaps.append(rectArray(run.overlaps[i]));
    }
    QJsonArray seams;
    for (int i = 0; i < run.seamCount; ++i) {
        const uint16_t *seam = run.seams[i];
        seams.append(seam == nullptr || seam[0] <= 2 ? QJsonValue() : QJsonValue(int(seam[0]) - 2));
    }
    QJsonObject json;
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
