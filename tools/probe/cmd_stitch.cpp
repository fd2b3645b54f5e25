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
// memory, and every link joined along as [photo, neighbour, confirmation
// score]. A failure prints its code and exits 1; a layout the engine could
// not confirm also names its weakest link ("failed_link").
//
// --auto: the engine chooses the layout itself (StitchEngine_StitchAuto with
// all photos as one row; --mode is ignored) and the output adds the layout
// found ("row", "column", "ring" or "grid") and the level at which doubtful
// links were compared. --affine: the engine's affine creation mode with the
// given --mode; its stitch hands out no overlaps and no seams.

#include "probe.h"
#include "support_stitch.h"

#include "StitchEngine.h"
#include "vtimagememory.h"
// Read for the focal length only: the public header has no getter for it.
#include "model/StitchContext.h"

#include <QElapsedTimer>
#include <QJsonArray>

#include <cmath>

namespace {

// A link as [photo A, photo B, confirmation score]; null for a score the
// engine could not measure.
QJsonArray linkJson(const QString &a, const QString &b, double score)
{
    QJsonArray link;
    link.append(a);
    link.append(b);
    link.append(std::isnan(score) ? QJsonValue() : QJsonValue(score));
    return link;
}

// A refusal prints the link the engine could not confirm, when that is why.
int failWithCode(int code, const QString &message, const CStitchContext *ctx = nullptr)
{
    QJsonObject json;
    json.insert(QStringLiteral("code"), code);
    json.insert(QStringLiteral("error"), message);
    QString photoA;
    QString photoB;
    double score = 0.0;
    if (ctx != nullptr && code == STITCH_E_NOLAYOUT &&
        StitchEngine_GetFailedLink(ctx, &photoA, &photoB, &score) == STITCH_OK) {
        json.insert(QStringLiteral("failed_link"), linkJson(photoA, photoB, score));
    }
    probe::printJson(json);
    return 1;
}

// Every link the stitch joined along, with its confirmation score.
QJsonArray linksJson(const CStitchContext &ctx)
{
    QJsonArray links;
    ctx.m_grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [&](const NeighbourPair &pair) {
        if (pair.pA != nullptr && pair.pB != nullptr) {
            links.append(
                linkJson(pair.pA->m_photo.strPath, pair.pB->m_photo.strPath, pair.pA->Side(pair.side).dConfirm));
        }
    });
    return links;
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

    probe::HostedStitch run;
    if (run.decode(paths, scale) != probe::StitchFailure::None) {
        return probe::fail(QStringLiteral("stitch: %1").arg(run.message));
    }
    if (run.create(mode, affine ? 1 : 0) != probe::StitchFailure::None) {
        return failWithCode(run.code, run.message);
    }
    int32_t layout = -1;
    if (autoLayout) {
        run.cols = int32_t(paths.size());
        run.rows = 1;
        run.order = paths;
        const int32_t code = StitchEngine_StitchAuto(run.ctx, 0, run.sizes.data(), &run.cols, &run.rows, &run.order,
                                                     &layout, &run.result, &run.crop, &run.overlaps, &run.overlapCount,
                                                     &run.seams, &run.seamCount);
        if (code != STITCH_OK) {
            return failWithCode(code, QStringLiteral("the stitch failed"), run.ctx);
        }
        run.kept = run.order;
    } else if (run.handOver() != probe::StitchFailure::None || run.arrange() != probe::StitchFailure::None ||
               run.stitch() != probe::StitchFailure::None) {
        return failWithCode(run.code, run.message, run.ctx);
    }
    // No engine call follows that loads a photo: the decoded photos go, and
    // their memory back to the system, before the picture is written.
    run.host.releasePhotos();
    VtImageMemory::releaseFreeMemory();
    if (!outPath.isEmpty() && !probe::writeCroppedResult(run.result, run.crop, outPath)) {
        return failWithCode(STITCH_E_FILE, QStringLiteral("cannot write %1").arg(outPath));
    }
    const qint64 ms = timer.elapsed();

    if (run.kept.isEmpty()) {
        run.kept = run.order;
    }
    QJsonArray orderArray;
    for (const QString &path : run.order) {
        orderArray.append(path);
    }
    QJsonArray keptArray;
    QJsonArray droppedArray;
    for (const QString &path : run.kept) {
        keptArray.append(path);
    }
    // Every photo handed over that did not stay (the automatic stitch takes
    // dropped photos out of the order).
    for (const QString &path : autoLayout ? paths : run.order) {
        if (!run.kept.contains(path)) {
            droppedArray.append(path);
        }
    }
    const double focal = run.ctx->m_dFocal;
    const int detectLevel = run.ctx->m_nDetectLevel;

    QJsonObject json = probe::stitchJson(run);
    json.insert(QStringLiteral("order"), orderArray);
    json.insert(QStringLiteral("kept"), keptArray);
    json.insert(QStringLiteral("dropped"), droppedArray);
    json.insert(QStringLiteral("focal"), focal);
    json.insert(QStringLiteral("links"), linksJson(*run.ctx));
    if (autoLayout) {
        static const char *const names[] = {"row", "column", "ring", "grid"};
        json.insert(QStringLiteral("layout"),
                    layout >= 0 && layout <= 3 ? QString::fromLatin1(names[layout]) : QStringLiteral("unknown"));
        json.insert(QStringLiteral("detect_level"), detectLevel);
    }
    json.insert(QStringLiteral("ms"), double(ms));
    json.insert(QStringLiteral("peak_rss_mb"), probe::peakRssMb());
    probe::printJson(json);
    return 0;
}

SKYLACE_PROBE_COMMAND("stitch", "stitch --mode 0|1|2|3 [--scale 0|1|2] [--auto | --affine] [--out FILE] IMG...",
                      stitchCommand);
