// skylace-probe compose --layout row|column|ring [--focal F] [--scale 0|1|2]
// [--out FILE] IMG...: decodes the photos in the given order at the scale
// option and hands them to a context of scale option 0, registers them as
// `register` does (with the colour balance) and composes the panorama. F is
// the focal length in pixels of the photos as stored, held fixed; without
// it the registration estimates the focal length. --out writes the cropped
// result (format by suffix). Prints the result code, the canvas (panorama
// pixels), the crop (result pixels, rows counted from the bottom), the
// perimeter, every photo's place, every record's right seam as its number of
// covered rows (null for none), the composition's wall time in ms and the
// process's peak resident memory.

#include "probe.h"
#include "support_host.h"

#include "composition/StitchBlend.h"
#include "model/StitchContext.h"
#include "registration/Registration.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

QJsonArray rectArray(const RECT &rc)
{
    return QJsonArray{rc.left, rc.top, rc.right, rc.bottom};
}

double peakRssMb()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// The result DIB as a top-down image cut to the crop (rows counted from
// the bottom of the DIB).
QImage croppedResult(STITCH_HANDLE hResult, const RECT &crop)
{
    const auto *block = static_cast<const uint8_t *>(probe::EngineHost::lock(hResult));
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
        // The rows as they stand (blue, green, red), then the toolkit's own
        // conversion to red, green, blue.
        QImage rows(rc.right - rc.left, rc.bottom - rc.top, QImage::Format_BGR888);
        for (int y = rc.top; y < rc.bottom; ++y) {
            std::memcpy(rows.scanLine(rc.bottom - 1 - y), block + 40 + size_t(y) * stride + 3 * rc.left,
                        size_t(rc.right - rc.left) * 3);
        }
        image = rows.convertToFormat(QImage::Format_RGB888);
    }
    probe::EngineHost::unlock(hResult);
    return image;
}

} // namespace

static int composeCommand(const QStringList &args)
{
    probe::Options options(args);
    const QString layoutText = options.take(QStringLiteral("--layout"));
    const QString focalText = options.take(QStringLiteral("--focal"));
    const QString scaleText = options.take(QStringLiteral("--scale"), QStringLiteral("0"));
    const QString outPath = options.take(QStringLiteral("--out"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("compose: unknown option %1").arg(options.unknownOption()));
    }
    const QStringList layouts = {QStringLiteral("row"), QStringLiteral("column"), QStringLiteral("ring")};
    const int layout = layouts.indexOf(layoutText);
    if (layout < 0) {
        return probe::fail(QStringLiteral("compose: --layout must be row, column or ring"));
    }
    bool scaleOk = false;
    const int scale = scaleText.toInt(&scaleOk);
    if (!scaleOk || scale < 0 || scale > 2) {
        return probe::fail(QStringLiteral("compose: --scale must be 0, 1 or 2"));
    }
    double focal = 0.0;
    if (!focalText.isEmpty()) {
        bool focalOk = false;
        focal = focalText.toDouble(&focalOk);
        if (!focalOk || !(focal > 0)) {
            return probe::fail(QStringLiteral("compose: --focal must be a positive number of pixels"));
        }
        focal /= double(1 << scale);
    }
    const QStringList paths = options.positional();
    if (paths.size() < 2) {
        return probe::fail(QStringLiteral("compose: give at least two photos"));
    }

    probe::EngineHost host;
    std::vector<StitchImageSize> sizes;
    for (const QString &path : paths) {
        QString message;
        if (!host.decode(path, scale, &message)) {
            return probe::fail(QStringLiteral("compose: cannot read %1: %2").arg(path, message));
        }
        const QSize size = host.photoSize(path);
        sizes.push_back(StitchImageSize{size.width(), size.height()});
    }
    // Creation mode 2 holds the focal length fixed; 0 estimates it.
    CStitchContext *ctx = StitchEngine_Create(layout, 0, focal > 0 ? 2 : 0, &host.callbacks());
    if (ctx == nullptr) {
        return probe::fail(QStringLiteral("compose: the engine could not make its temporary folder"));
    }
    int result = StitchEngine_SetImages(ctx, int32_t(paths.size()), paths, sizes.data());
    if (result != STITCH_OK) {
        StitchEngine_Destroy(ctx);
        return probe::fail(QStringLiteral("compose: handing over the photos failed with %1").arg(result));
    }
    if (focal > 0) {
        ctx->m_dFocal = focal;
    }
    result = CRegistration(ctx).Run();
    if (result != STITCH_OK) {
        StitchEngine_Destroy(ctx);
        return probe::fail(QStringLiteral("compose: registration failed with %1").arg(result));
    }

    QElapsedTimer timer;
    timer.start();
    RECT canvas = {0, 0, 0, 0};
    int perimeter = 0;
    {
        CStitchBlend blend(ctx, unsigned(ctx->m_nFinestLevel));
        result = blend.Compose(false);
        canvas = blend.m_rcCanvas;
        perimeter = blend.m_lPerimeter;
    }
    const qint64 ms = timer.elapsed();

    QJsonArray places;
    QJsonArray seams;
    for (int i = 0; i < ctx->m_grid.m_nCount; ++i) {
        const CStitchImage &record = ctx->m_grid.m_pRecords[i];
        places.append(rectArray(record.m_rcPanorama));
        const uint16_t *seam = record.m_pSeamRight ? record.m_pSeamRight : record.m_pSeamBelow;
        if (seam && seam[0] >= 2) {
            seams.append(int(seam[0]) - 2);
        } else {
            seams.append(QJsonValue::Null);
        }
    }
    if (result == STITCH_OK && !outPath.isEmpty()) {
        const QImage image = croppedResult(ctx->m_hResult, ctx->m_rcCrop);
        if (image.isNull() || !image.save(outPath)) {
            StitchEngine_Destroy(ctx);
            return probe::fail(QStringLiteral("compose: cannot write %1").arg(outPath));
        }
    }
    QJsonObject json;
    json.insert(QStringLiteral("code"), result);
    json.insert(QStringLiteral("canvas"), rectArray(canvas));
    json.insert(QStringLiteral("crop"), rectArray(ctx->m_rcCrop));
    json.insert(QStringLiteral("perimeter"), perimeter);
    json.insert(QStringLiteral("places"), places);
    json.insert(QStringLiteral("seams"), seams);
    json.insert(QStringLiteral("ms"), double(ms));
    json.insert(QStringLiteral("peak_rss_mb"), peakRssMb());
    StitchEngine_Destroy(ctx);
    probe::printJson(json);
    return result == STITCH_OK ? 0 : 1;
}

SKYLACE_PROBE_COMMAND("compose", "compose --layout row|column|ring [--focal F] [--scale 0|1|2] [--out FILE] IMG...",
                      composeCommand);
