// skylace-probe pyramid [--scale 0|1|2] [--dump DIR] IMG...: hands the photos
// to a new engine context (row layout) through the application's host
// callbacks, prints the level range and every photo's level sizes, writes
// the held levels as DIR/<i>_L<k>.bmp with --dump, and destroys the context.

#include "probe.h"
#include "support_host.h"

#include "StitchEngine.h"
#include "image/Image.h"
#include "model/StitchContext.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <vector>

static int pyramidCommand(const QStringList &args)
{
    probe::Options options(args);
    // The scale defaults to 0.
    const QString scaleText = options.take(QStringLiteral("--scale"), QStringLiteral("0"));
    const QString dumpDir = options.take(QStringLiteral("--dump"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("pyramid: unknown option %1").arg(options.unknownOption()));
    }
    bool scaleOk = false;
    const int scale = scaleText.toInt(&scaleOk);
    if (!scaleOk || scale < 0 || scale > 2) {
        return probe::fail(QStringLiteral("pyramid: --scale must be 0, 1 or 2"));
    }
    const QStringList paths = options.positional();
    if (paths.isEmpty()) {
        return probe::fail(QStringLiteral("pyramid: no photos given"));
    }
    // mkpath also succeeds for an existing folder. Running it before decoding makes a bad folder
    // fail early.
    if (!dumpDir.isEmpty() && !QDir().mkpath(dumpDir)) {
        return probe::fail(QStringLiteral("pyramid: cannot create %1").arg(dumpDir));
    }

    probe::EngineHost host;
    std::vector<StitchImageSize> sizes;
    for (const QString &path : paths) {
        QString error;
        // Stops at the first unreadable photo. No engine context exists yet, so nothing needs
        // destroying.
        if (!host.decode(path, scale, &error)) {
            return probe::fail(QStringLiteral("pyramid: cannot read %1: %2").arg(path, error));
        }
        const QSize size = host.photoSize(path);
        sizes.push_back(StitchImageSize{size.width(), size.height()});
    }

    CStitchContext *ctx = StitchEngine_Create(STITCH_HORIZONTAL, scale, 0, &host.callbacks());
    if (ctx == nullptr) {
        return probe::fail(QStringLiteral("pyramid: the engine could not make its temporary folder"));
    }
    // Copied before any Destroy, so that the folder's removal can be checked afterwards.
    const QString scratchFolder = ctx->m_strTempFolder;
    const int32_t result = StitchEngine_SetImages(ctx, int32_t(paths.size()), paths, sizes.data());
    if (result != STITCH_OK) {
        // Every exit after creation destroys the context.
        StitchEngine_Destroy(ctx);
        return probe::fail(QStringLiteral("pyramid: handing over the photos failed with %1").arg(result));
    }

    QJsonArray photos;
    QString dumpError;
    for (int i = 0; i < ctx->m_grid.m_nCount; ++i) {
        CStitchImage &record = ctx->m_grid.m_pRecords[i];
        QJsonArray levels;
        QJsonArray held;
        int width = record.m_photo.nWidth;
        int height = record.m_photo.nHeight;
        // Lists every level from 0 to the coarsest, held or not. Sizes halve by integer division:
        // 1000x750, 500x375, 250x187.
        for (int k = 0; k <= ctx->m_nCoarsestLevel; ++k) {
            // Levels past nLevelsHeld are treated as not held instead of reading phLevels there.
            const STITCH_HANDLE level = k < record.m_photo.nLevelsHeld ? record.m_photo.phLevels[k] : nullptr;
            levels.append(QJsonArray{width, height});
            held.append(level != nullptr);
            // After the first failed write no further levels are dumped, but the listing goes on.
            if (level != nullptr && !dumpDir.isEmpty() && dumpError.isEmpty()) {
                CImage image;
                const QString file = QDir(dumpDir).filePath(QStringLiteral("%1_L%2.bmp").arg(i).arg(k));
                const int code = image.Attach(level);
                if (code != 0 || image.Save(file) != 0) {
                    dumpError = file;
                }
                // Detach runs whether Attach or Save failed or not.
                image.Detach();
            }
            width /= 2;
            height /= 2;
        }
        QJsonObject photo;
        photo.insert(QStringLiteral("path"), record.m_photo.strPath);
        photo.insert(QStringLiteral("levels"), levels);
        photo.insert(QStringLiteral("held"), held);
        photos.append(photo);
    }
    QJsonObject json;
    json.insert(QStringLiteral("coarsest"), ctx->m_nCoarsestLevel);
    json.insert(QStringLiteral("finest"), ctx->m_nFinestLevel);
    json.insert(QStringLiteral("photos"), photos);
    // Destroyed before the dump error is reported, so both paths end without the context.
    StitchEngine_Destroy(ctx);
    if (!dumpError.isEmpty()) {
        return probe::fail(QStringLiteral("pyramid: cannot write %1").arg(dumpError));
    }
    // True when destroying the context has removed its scratch folder.
    json.insert(QStringLiteral("scratchRemoved"), !QFileInfo::exists(scratchFolder));
    probe::printJson(json);
    return 0;
}

SKYLACE_PROBE_COMMAND("pyramid", "pyramid [--scale 0|1|2] [--dump DIR] IMG...", pyramidCommand);
