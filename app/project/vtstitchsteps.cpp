/*
 * Runs the engine-facing steps of one stitch in their required order. decode fills the host and
 * collects one decoded size per path; handOver passes the paths and those sizes to the engine;
 * arrange reorders the paths into the engine's grid; stitch then builds the result.
 */
#include "vtstitchsteps.h"

#include "vtenginehost.h"

bool VtStitchSteps::decode(VtEngineHost &host, const QStringList &paths, int scaleOption,
                           std::vector<StitchImageSize> *sizes, int *failedIndex, QString *reason,
                           VtPhotoReader::Error *failedError)
{
    if (!host.decodePhotos(paths, scaleOption, failedIndex, reason, failedError)) {
        return false;
    }
    // The sizes are only written after a successful decode, so a failure leaves the caller's
    // vector untouched. It is cleared first, so a reused vector is not appended to.
    sizes->clear();
    sizes->reserve(size_t(paths.size()));
    for (const QString &path : paths) {
        const QSize size = host.photoSize(path);
        sizes->push_back(StitchImageSize{size.width(), size.height()});
    }
    return true;
}

int32_t VtStitchSteps::handOver(CStitchContext *ctx, const QStringList &paths, const StitchImageSize *sizes)
{
    return StitchEngine_SetImages(ctx, int32_t(paths.size()), paths, sizes);
}

int32_t VtStitchSteps::arrange(CStitchContext *ctx, const QStringList &paths, QStringList *order, int32_t *cols,
                               int32_t *rows)
{
    *order = paths;
    return StitchEngine_Arrange(ctx, order, cols, rows, true, MaxColumns, MaxRows);
}

int32_t VtStitchSteps::stitch(CStitchContext *ctx, int32_t *cols, int32_t *rows, QStringList *kept,
                              STITCH_HANDLE *result, RECT **areas, int32_t *areaCount, uint16_t ***seams,
                              int32_t *seamCount, RECT *crop)
{
    // The grid is only reserved for when both counts are known and positive. For example, 3 x 2
    // reserves 6. The multiplication is done in qsizetype.
    if (kept && cols && rows && *cols > 0 && *rows > 0) {
        kept->reserve(qsizetype(*cols) * *rows);
    }
    return StitchEngine_Stitch(ctx, 0, cols, rows, kept, result, areas, areaCount, seams, seamCount, crop);
}
