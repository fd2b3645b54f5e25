// skylace-probe stitch --mode 0|1|2|3 [--scale 0|1|2] [--auto | --affine] [--out FILE] IMG...:
// the program's road through the engine's public header. Decodes the photos
// with their orientation applied (at 1/2 or 1/4 for scale 1 or 2, handed to
// a context of scale option 0, so half size gives a half-size panorama),
// hands them over, arranges them (automatic grid, at most 4 x 4), stitches
// them on a black background, writes the cropped panorama (format by
// suffix) and destroys the context. Prints the result size, the crop and
// the overlaps (result pixels, rows from the bottom), the grid, the order,
// every seam's covered rows (null for none), the kept and dropped photos,
// the focal length after the stitch (level-0 pixels of the photos handed
// over), the wall time from start to file written and the peak resident
// memory. A failure prints its code and exits 1.
//
// --auto: the engine chooses the layout itself (StitchEngine_StitchAuto with
// all photos as one row; --mode is ignored) and the output adds the layout
// found ("row", "column", "ring" or "grid") and the level at which doubtful
// links were compared. --affine: the engine's affine creation mode with the
// given --mode; its stitch hands out no overlaps and no seams.

#include "probe.h"
#include "support_host.h"
#include "support_stitch.h"

#include "StitchEngine.h"
// Read for the focal length only: the public header has no getter for it.
#include "model/StitchContext.h"

#include <QElapsedTimer>
#include <QFile>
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

// The peak resident memory of this process's own address space (VmHWM).
// The rusage maximum is kept across exec, so a probe started by a large
// parent would report the parent's size; it serves only where /proc does
// not say.
double peakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                bool ok = false;
                const double kb = line.mid(6).trimmed().split(' ').value(0).toDouble(&ok);
                if (ok) {
                    return kb / 1024.0;
                }
            }
        }
    }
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
    const bool autoLayout = options.flag(QStringLiteral("--auto"));
    const bool affine = options.flag(QStringLiteral("--affine"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("stitch: unknown option %1").arg(options.unknownOption()));
    }
    if (autoLayout && affine) {
        return probe::fail(QStringLiteral("stitch: --auto and --affine do not go together"));
    }
    bool ok = autoLayout;
    const int mode = autoLayout ? 0 : modeText.toInt(&ok);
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

    probe::EngineHost host;
    std::vector<StitchImageSize> sizes;
    QString error;
    if (!probe::decodeForStitch(host, paths, scale, &sizes, &error)) {
        return probe::fail(QStringLiteral("stitch: %1").arg(error));
    }

    CStitchContext *ctx = StitchEngine_Create(mode, 0, affine ? 1 : 0, &host.callbacks());
    if (ctx == nullptr) {
        return failWithCode(STITCH_E_GEOMETRY, QStringLiteral("the engine could not make its temporary folder"));
    }
    QStringList order = paths;
    QStringList kept;
    int32_t cols = 0;
    int32_t rows = 0;
    int32_t layout = -1;
    STITCH_HANDLE result = nullptr;
    RECT *overlaps = nullptr;
    int32_t overlapCount = 0;
    uint16_t **seams = nullptr;
    int32_t seamCount = 0;
    RECT crop = {0, 0, 0, 0};
    int32_t code = STITCH_OK;
    if (autoLayout) {
        cols = int32_t(paths.size());
        rows = 1;
        code = StitchEngine_StitchAuto(ctx, 0, sizes.data(), &cols, &rows, &order, &layout, &result, &crop, &overlaps,
                                       &overlapCount, &seams, &seamCount);
        if (code != STITCH_OK) {
            StitchEngine_Destroy(ctx);
            return failWithCode(code, QStringLiteral("the stitch failed"));
        }
        kept = order;
    } else {
        code = StitchEngine_SetImages(ctx, int32_t(paths.size()), paths, sizes.data());
        if (code != STITCH_OK) {
            StitchEngine_Destroy(ctx);
            return failWithCode(code, QStringLiteral("handing over the photos failed"));
        }
        code = StitchEngine_Arrange(ctx, &order, &cols, &rows, true, 4, 4);
        if (code != STITCH_OK) {
            StitchEngine_Destroy(ctx);
            return failWithCode(code, QStringLiteral("the arrangement failed"));
        }
        code = StitchEngine_Stitch(ctx, 0, &cols, &rows, &kept, &result, &overlaps, &overlapCount, &seams, &seamCount,
                                   &crop);
        if (code != STITCH_OK) {
            StitchEngine_Destroy(ctx);
            return failWithCode(code, QStringLiteral("the stitch failed"));
        }
    }
    int width = 0;
    int height = 0;
    const QImage image = croppedResult(result, crop, &width, &height);
    if (!outPath.isEmpty() && (image.isNull() || !image.save(outPath))) {
        StitchEngine_Destroy(ctx);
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
    // Every photo handed over that did not stay (the automatic stitch takes
    // dropped photos out of the order).
    for (const QString &path : autoLayout ? paths : order) {
        if (!kept.contains(path)) {
            droppedArray.append(path);
        }
    }
    const double focal = ctx->m_dFocal;
    const int detectLevel = ctx->m_nDetectLevel;
    StitchEngine_Destroy(ctx);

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
    if (autoLayout) {
        static const char *const names[] = {"row", "column", "ring", "grid"};
        json.insert(QStringLiteral("layout"),
                    layout >= 0 && layout <= 3 ? QString::fromLatin1(names[layout]) : QStringLiteral("unknown"));
        json.insert(QStringLiteral("detect_level"), detectLevel);
    }
    json.insert(QStringLiteral("ms"), double(ms));
    json.insert(QStringLiteral("peak_rss_mb"), peakRssMb());
    probe::printJson(json);
    return 0;
}

SKYLACE_PROBE_COMMAND("stitch", "stitch --mode 0|1|2|3 [--scale 0|1|2] [--auto | --affine] [--out FILE] IMG...",
                      stitchCommand);
