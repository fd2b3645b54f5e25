// skylace-probe register --layout row|column|ring|grid [--cols N] [--focal F]
// IMG...: registers the photos in the order given. Without --focal the focal
// length is estimated at every level (rotation model); with it the fixed
// focal length F (level-0 pixels) holds. Prints one line per level and
// neighbour pair with its point count, whether the points are synthetic and
// their mean offset in level-0 pixels; after each level the focal estimate
// (level-0 pixels, not with --focal); and last the photos kept in grid
// order, the focal length and each kept photo's blue, green and red colour
// tables at 64, 128 and 192.

#include "probe.h"
#include "support_registration.h"

#include "registration/PairRefine.h"
#include "registration/Registration.h"

#include <QJsonArray>

#include <cmath>

namespace {

void printPair(int level, int a, int b, const CStitchImage &record, PairSide side)
{
    const PairLink &pair = record.Side(side);
    const POINT mean = CPairRefiner::MeanOffset(pair.points);
    const int factor = LevelFactor(level);
    QJsonObject json;
    json.insert(QStringLiteral("level"), level);
    json.insert(QStringLiteral("pair"), QJsonArray{a, b});
    json.insert(QStringLiteral("count"), pair.points.nCount);
    json.insert(QStringLiteral("synthetic"), pair.bSynthetic != 0);
    json.insert(QStringLiteral("mean_offset"), QJsonArray{mean.x * factor, mean.y * factor});
    probe::printJson(json);
}

// Every pair of photos in the order registration visits them; photos are
// numbered row by row.
void printLevel(const CStitchContext &ctx, int level)
{
    const CImageGrid &grid = ctx.m_grid;
    grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [&](const NeighbourPair &pair) {
        if (pair.pA != nullptr && pair.pB != nullptr) {
            printPair(level, pair.nRow * grid.m_nCols + pair.nCol, pair.nNbRow * grid.m_nCols + pair.nNbCol, *pair.pA,
                      pair.side);
        }
    });
}

} // namespace

static int registerCommand(const QStringList &args)
{
    probe::Options options(args);
    const QString layoutText = options.take(QStringLiteral("--layout"));
    const QString colsText = options.take(QStringLiteral("--cols"));
    const QString focalText = options.take(QStringLiteral("--focal"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("register: unknown option %1").arg(options.unknownOption()));
    }
    const QStringList layouts = {QStringLiteral("row"), QStringLiteral("column"), QStringLiteral("ring"),
                                 QStringLiteral("grid")};
    const int layout = layouts.indexOf(layoutText);
    if (layout < 0) {
        return probe::fail(QStringLiteral("register: --layout must be row, column, ring or grid"));
    }
    double focal = 0.0;
    if (!focalText.isNull()) {
        bool focalOk = false;
        focal = focalText.toDouble(&focalOk);
        if (!focalOk || !(focal > 0) || !std::isfinite(focal)) {
            return probe::fail(QStringLiteral("register: --focal must be a positive number of pixels"));
        }
    }
    const bool fixedFocal = !focalText.isNull();
    const QStringList paths = options.positional();
    if (paths.size() < 2) {
        return probe::fail(QStringLiteral("register: give at least two photos"));
    }
    int cols = 0;
    if (layout == STITCH_TILE) {
        bool colsOk = false;
        cols = colsText.toInt(&colsOk);
        if (!colsOk || cols < 1 || paths.size() % cols != 0) {
            return probe::fail(QStringLiteral("register: --cols must divide the number of photos"));
        }
    }

    probe::EngineHost host;
    QString error;
    // Creation mode 2 holds the focal length fixed; 0 estimates it.
    CStitchContext *ctx = probe::openRegistrationContext(host, layout, paths, &error, fixedFocal ? 2 : 0);
    if (ctx == nullptr) {
        return probe::fail(QStringLiteral("register: %1").arg(error));
    }
    if (layout == STITCH_TILE && !ctx->m_grid.SetShape(cols, int(paths.size()) / cols)) {
        StitchEngine_Destroy(ctx);
        return probe::fail(QStringLiteral("register: the engine holds fewer photos than the grid's cells"));
    }
    if (fixedFocal) {
        ctx->m_dFocal = focal;
    }
    CRegistration registration(ctx);
    registration.SetObserver([ctx, fixedFocal](RegistrationStep step, int level) {
        if (step != RegistrationStep::Fit) {
            return;
        }
        printLevel(*ctx, level);
        if (!fixedFocal) {
            QJsonObject json;
            json.insert(QStringLiteral("level"), level);
            json.insert(QStringLiteral("focal"), ctx->m_dFocal);
            probe::printJson(json);
        }
    });
    const int result = registration.Run();
    if (result != STITCH_OK) {
        StitchEngine_Destroy(ctx);
        return probe::fail(QStringLiteral("register: registration failed with %1").arg(result));
    }
    QJsonArray kept;
    QJsonArray luts;
    for (int i = 0; i < ctx->m_grid.m_nCount; ++i) {
        const CStitchImage &record = ctx->m_grid.m_pRecords[i];
        kept.append(record.m_photo.strPath);
        QJsonArray entry;
        for (const uint8_t *lut : {record.m_place.lutBlue, record.m_place.lutGreen, record.m_place.lutRed}) {
            for (int v : {64, 128, 192}) {
                entry.append(int(lut[v]));
            }
        }
        luts.append(entry);
    }
    const double estimated = ctx->m_dFocal;
    StitchEngine_Destroy(ctx);
    QJsonObject json;
    json.insert(QStringLiteral("kept"), kept);
    json.insert(QStringLiteral("focal"), estimated);
    json.insert(QStringLiteral("luts"), luts);
    probe::printJson(json);
    return 0;
}

SKYLACE_PROBE_COMMAND("register", "register --layout row|column|ring|grid [--cols N] [--focal F] IMG...",
                      registerCommand);
