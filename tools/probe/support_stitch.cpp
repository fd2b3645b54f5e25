#include "support_stitch.h"

#include <QImage>

namespace probe {

bool decodeForStitch(EngineHost &host, const QStringList &paths, int scale, std::vector<StitchImageSize> *sizes,
                     QString *message)
{
    int failed = 0;
    QString error;
    if (!host.decodePhotos(paths, scale, &failed, &error)) {
        *message = QStringLiteral("cannot read %1: %2").arg(paths.at(failed), error);
        return false;
    }
    sizes->clear();
    for (const QString &path : paths) {
        const QSize size = host.photoSize(path);
        sizes->push_back(StitchImageSize{size.width(), size.height()});
    }
    return true;
}

StitchFailure stitchPhotos(int mode, int scale, const QStringList &paths, StitchRun &run, int *code, QString *message)
{
    *code = STITCH_OK;
    std::vector<StitchImageSize> sizes;
    if (!decodeForStitch(run.host, paths, scale, &sizes, message)) {
        return StitchFailure::Usage;
    }
    run.ctx = StitchEngine_Create(mode, 0, 0, &run.host.callbacks());
    if (run.ctx == nullptr) {
        *code = STITCH_E_GEOMETRY;
        *message = QStringLiteral("the engine could not make its temporary folder");
        return StitchFailure::Engine;
    }
    *code = StitchEngine_SetImages(run.ctx, int32_t(paths.size()), paths, sizes.data());
    if (*code != STITCH_OK) {
        *message = QStringLiteral("handing over the photos failed");
        return StitchFailure::Engine;
    }
    run.order = paths;
    *code = StitchEngine_Arrange(run.ctx, &run.order, &run.cols, &run.rows, true, 4, 4);
    if (*code != STITCH_OK) {
        *message = QStringLiteral("the arrangement failed");
        return StitchFailure::Engine;
    }
    *code = StitchEngine_Stitch(run.ctx, 0, &run.cols, &run.rows, &run.kept, &run.result, &run.overlaps,
                                &run.overlapCount, &run.seams, &run.seamCount, &run.crop);
    if (*code != STITCH_OK) {
        *message = QStringLiteral("the stitch failed");
        return StitchFailure::Engine;
    }
    return StitchFailure::None;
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

} // namespace probe
