// skylace-probe stitch --mode 0|1|2|3 [--scale 0|1|2] [--out FILE] IMG...:
// the program's road through the engine's public header (support_stitch.h),
// then writes the cropped panorama (format by suffix) and destroys the
// context. Prints the result size, the crop and
// the overlaps (result pixels, rows from the bottom), the grid, the order,
// every seam's covered rows (null for none), the kept and dropped photos,
// the focal length after the stitch (level-0 pixels of the photos handed
// over), the wall time from start to file written and the peak resident
// memory. A failure prints its code and exits 1.

#include "probe.h"
#include "support_stitch.h"

#include "StitchEngine.h"
// Read for the focal length only: the public header has no getter for it.
#include "model/StitchContext.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>

#include <sys/resource.h>

#include <algorithm>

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

// The result DIB's size, and the DIB as a top-down image cut to the crop
// (rows counted from the bottom of the DIB).
QImage croppedResult(STITCH_HANDLE hResult, const RECT &crop, int *pnWidth, int *pnHeight)
{
    const auto *block = static_cast<const uint8_t *>(probe::EngineHost::lock(hResult));
    if (block == nullptr) {
        return QImage();
    }
    const int32_t width = reinterpret_cast<const int32_t *>(block)[1];
    const int32_t height = reinterpret_cast<const int32_t *>(block)[2];
    *pnWidth = width;
    *pnHeight = height;
    const int stride = (3 * width + 3) & ~3;
    const RECT rc = {std::max(crop.left, 0), std::max(crop.top, 0), std::min(crop.right, width),
                     std::min(crop.bottom, height)};
    QImage image;
    if (rc.right > rc.left && rc.bottom > rc.top) {
        image = QImage(rc.right - rc.left, rc.bottom - rc.top, QImage::Format_RGB888);
        for (int y = rc.top; y < rc.bottom; ++y) {
            const uint8_t *src = block + 40 + size_t(y) * stride + 3 * rc.left;
            uint8_t *dst = image.scanLine(rc.bottom - 1 - y);
            for (int x = 0; x < rc.right - rc.left; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
    }
    probe::EngineHost::unlock(hResult);
    return image;
}

int failWithCode(int code, const QString &message)
{
    QJsonObject json;
    json.insert(QStringLiteral("code"), code);
    json.insert(QStringLiteral("error"), message);
    probe::printJson(json);
    return 1;
}

} // namespace

static int stitchCommand(const QStringList &args)
{
    QElapsedTimer timer;
    timer.start();
    probe::Options options(args);
    const QString modeText = options.take(QStringLiteral("--mode"));
    const QString scaleText = options.take(QStringLiteral("--scale"), QStringLiteral("0"));
    const QString outPath = options.take(QStringLiteral("--out"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("stitch: unknown option %1").arg(options.unknownOption()));
    }
    bool ok = false;
    const int mode = modeText.toInt(&ok);
    if (!ok || mode < 0 || mode > 3) {
        return probe::fail(QStringLiteral("stitch: --mode must be 0, 1, 2 or 3"));
    }
    const int scale = scaleText.toInt(&ok);
    if (!ok || scale < 0 || scale > 2) {
        return probe::fail(QStringLiteral("stitch: --scale must be 0, 1 or 2"));
    }
    const QStringList paths = options.positional();
    if (paths.isEmpty()) {
        return probe::fail(QStringLiteral("stitch: no photos given"));
    }

    probe::StitchRun run;
    int32_t code = STITCH_OK;
    QString message;
    switch (probe::stitchPhotos(mode, scale, paths, run, &code, &message)) {
    case probe::StitchFailure::Usage:
        return probe::fail(QStringLiteral("stitch: %1").arg(message));
    case probe::StitchFailure::Engine:
        return failWithCode(code, message);
    case probe::StitchFailure::None:
        break;
    }
    CStitchContext *ctx = run.ctx;
    const QStringList &order = run.order;
    QStringList kept = run.kept;
    const int32_t cols = run.cols;
    const int32_t rows = run.rows;
    const RECT crop = run.crop;
    const RECT *overlaps = run.overlaps;
    const int32_t overlapCount = run.overlapCount;
    uint16_t *const *seams = run.seams;
    const int32_t seamCount = run.seamCount;
    int width = 0;
    int height = 0;
    const QImage image = croppedResult(run.result, crop, &width, &height);
    if (!outPath.isEmpty() && (image.isNull() || !image.save(outPath))) {
        return failWithCode(STITCH_E_FILE, QStringLiteral("cannot write %1").arg(outPath));
    }
    const qint64 ms = timer.elapsed();

    QJsonArray overlapArray;
    for (int i = 0; i < overlapCount; ++i) {
        overlapArray.append(rectArray(overlaps[i]));
    }
    QJsonArray seamArray;
    for (int i = 0; i < seamCount; ++i) {
        const uint16_t *seam = seams[i];
        if (seam == nullptr || seam[0] <= 2) {
            seamArray.append(QJsonValue());
        } else {
            seamArray.append(int(seam[0]) - 2);
        }
    }
    if (kept.isEmpty()) {
        kept = order;
    }
    QJsonArray orderArray;
    for (const QString &path : order) {
        orderArray.append(path);
    }
    QJsonArray keptArray;
    QJsonArray droppedArray;
    for (const QString &path : kept) {
        keptArray.append(path);
    }
    for (const QString &path : order) {
        if (!kept.contains(path)) {
            droppedArray.append(path);
        }
    }
    const double focal = ctx->m_dFocal;
    StitchEngine_Destroy(ctx);
    run.ctx = nullptr;

    QJsonObject json;
    json.insert(QStringLiteral("code"), 0);
    json.insert(QStringLiteral("width"), width);
    json.insert(QStringLiteral("height"), height);
    json.insert(QStringLiteral("crop"), rectArray(crop));
    json.insert(QStringLiteral("cols"), cols);
    json.insert(QStringLiteral("rows"), rows);
    json.insert(QStringLiteral("order"), orderArray);
    json.insert(QStringLiteral("overlaps"), overlapArray);
    json.insert(QStringLiteral("seams"), seamArray);
    json.insert(QStringLiteral("kept"), keptArray);
    json.insert(QStringLiteral("dropped"), droppedArray);
    json.insert(QStringLiteral("focal"), focal);
    json.insert(QStringLiteral("ms"), double(ms));
    json.insert(QStringLiteral("peak_rss_mb"), peakRssMb());
    probe::printJson(json);
    return 0;
}

SKYLACE_PROBE_COMMAND("stitch", "stitch --mode 0|1|2|3 [--scale 0|1|2] [--out FILE] IMG...", stitchCommand);
