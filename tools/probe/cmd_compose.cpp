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
#include "support_stitch.h"

#include "composition/CompositionDriver.h"
#include "model/StitchContext.h"
#include "registration/Registration.h"

#include <QElapsedTimer>
#include <QJsonArray>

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

    probe::HostedStitch run;
    if (run.decode(paths, scale) != probe::StitchFailure::None) {
        return probe::fail(QStringLiteral("compose: %1").arg(run.message));
    }
    // Creation mode 2 holds the focal length fixed; 0 estimates it.
    if (run.create(layout, focal > 0 ? 2 : 0) != probe::StitchFailure::None) {
        return probe::fail(QStringLiteral("compose: %1").arg(run.message));
    }
    if (run.handOver() != probe::StitchFailure::None) {
        return probe::fail(QStringLiteral("compose: %1 with %2").arg(run.message).arg(run.code));
    }
    CStitchContext *ctx = run.ctx;
    if (focal > 0) {
        ctx->m_dFocal = focal;
    }
    int result = CRegistration(ctx).Run();
    if (result != STITCH_OK) {
        return probe::fail(QStringLiteral("compose: registration failed with %1").arg(result));
    }

    QElapsedTimer timer;
    timer.start();
    RECT canvas = {0, 0, 0, 0};
    int perimeter = 0;
    {
        CCompositionDriver composition(ctx, unsigned(ctx->m_nFinestLevel));
        result = composition.Compose(false);
        canvas = composition.State().m_rcCanvas;
        perimeter = composition.State().m_lPerimeter;
    }
    const qint64 ms = timer.elapsed();

    QJsonArray places;
    QJsonArray seams;
    for (int i = 0; i < ctx->m_grid.m_nCount; ++i) {
        const CStitchImage &record = ctx->m_grid.m_pRecords[i];
        places.append(probe::rectArray(record.m_place.rcPanorama));
        const uint16_t *seam = record.m_right.pSeam ? record.m_right.pSeam : record.m_below.pSeam;
        if (seam && seam[0] >= 2) {
            seams.append(int(seam[0]) - 2);
        } else {
            seams.append(QJsonValue::Null);
        }
    }
    if (result == STITCH_OK && !outPath.isEmpty()) {
        if (!probe::writeCroppedResult(ctx->m_hResult, ctx->m_rcCrop, outPath)) {
            return probe::fail(QStringLiteral("compose: cannot write %1").arg(outPath));
        }
    }
    QJsonObject json;
    json.insert(QStringLiteral("code"), result);
    json.insert(QStringLiteral("canvas"), probe::rectArray(canvas));
    json.insert(QStringLiteral("crop"), probe::rectArray(ctx->m_rcCrop));
    json.insert(QStringLiteral("perimeter"), perimeter);
    json.insert(QStringLiteral("places"), places);
    json.insert(QStringLiteral("seams"), seams);
    json.insert(QStringLiteral("ms"), double(ms));
    json.insert(QStringLiteral("peak_rss_mb"), probe::peakRssMb());
    probe::printJson(json);
    return result == STITCH_OK ? 0 : 1;
}

SKYLACE_PROBE_COMMAND("compose", "compose --layout row|column|ring [--focal F] [--scale 0|1|2] [--out FILE] IMG...",
                      composeCommand);
