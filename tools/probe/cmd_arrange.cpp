// skylace-probe arrange --layout row|column|ring|grid [--scale 0|1|2]
// [--max-cols N] [--max-rows N] [--fixed COLSxROWS] IMG...: hands the photos
// to a new engine context of that layout through the application's host
// callbacks, arranges them as the application does (automatic grid, at most
// 4 x 4 unless told otherwise) and prints the order and the grid shape.
// --scale 1 or 2 decodes the photos at 1/2 or 1/4 in the host and hands them
// to a context of scale option 0, as the application does for a reduced
// stitch.

#include "probe.h"
#include "support_host.h"
#include "vtstitchsteps.h"

#include "StitchEngine.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <vector>

namespace {

// Maps the --layout word to its engine layout by exact, case-sensitive comparison with the four
// names. On no match it returns false and leaves *pnLayout unwritten, so a missing --layout (empty
// text) is refused too.
bool ParseLayout(const QString &text, int *pnLayout)
{
    static const struct {
        const char *name;
        int layout;
    } kLayouts[] = {
        {"row", STITCH_HORIZONTAL}, {"column", STITCH_VERTICAL}, {"ring", STITCH_360}, {"grid", STITCH_TILE}};
    for (const auto &entry : kLayouts) {
        if (text == QLatin1String(entry.name)) {
            *pnLayout = entry.layout;
            return true;
        }
    }
    return false;
}

// Accepts only whole numbers of at least 1. Zero, negatives and non-numbers return false without
// writing *pnValue, so "0x3" is refused as a --fixed grid just as "--max-cols 0" is.
bool ParseCount(const QString &text, int *pnValue)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1) {
        return false;
    }
    *pnValue = value;
    return true;
}

} // namespace

// All options are checked before any photo is decoded. Each photo is decoded in the host, then one
// context is created, handed the photos and arranged, and it is destroyed before the result is
// printed. Every failure returns through probe::fail.
static int arrangeCommand(const QStringList &args)
{
    probe::Options options(args);
    const QString layoutText = options.take(QStringLiteral("--layout"));
    const QString scaleText = options.take(QStringLiteral("--scale"), QStringLiteral("0"));
    // Without --max-cols or --max-rows the limits are the application's own VtStitchSteps maxima,
    // so the probe arranges as the application does by default.
    const QString maxColsText = options.take(QStringLiteral("--max-cols"), QString::number(VtStitchSteps::MaxColumns));
    const QString maxRowsText = options.take(QStringLiteral("--max-rows"), QString::number(VtStitchSteps::MaxRows));
    const QString fixedText = options.take(QStringLiteral("--fixed"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("arrange: unknown option %1").arg(options.unknownOption()));
    }
    int layout = 0;
    if (!ParseLayout(layoutText, &layout)) {
        return probe::fail(QStringLiteral("arrange: --layout must be row, column, ring or grid"));
    }
    bool scaleOk = false;
    const int scale = scaleText.toInt(&scaleOk);
    if (!scaleOk || scale < 0 || scale > 2) {
        return probe::fail(QStringLiteral("arrange: --scale must be 0, 1 or 2"));
    }
    int maxCols = 0;
    int maxRows = 0;
    if (!ParseCount(maxColsText, &maxCols) || !ParseCount(maxRowsText, &maxRows)) {
        return probe::fail(QStringLiteral("arrange: --max-cols and --max-rows must be positive"));
    }
    int32_t cols = 0;
    int32_t rows = 0;
    // Without --fixed the grid is automatic: cols and rows start at 0 and are filled in by the
    // arrangement. With it they are passed in as the fixed shape.
    const bool autoGrid = fixedText.isEmpty();
    if (!autoGrid) {
        // The pattern must match the whole text with a lowercase x. For example "3x2" gives 3
        // columns and 2 rows, while "3X2", "3x" or " 3x2" fail.
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(fixedText);
        if (!match.hasMatch() || !ParseCount(match.captured(1), &cols) || !ParseCount(match.captured(2), &rows)) {
            return probe::fail(QStringLiteral("arrange: --fixed must be COLSxROWS"));
        }
    }
    const QStringList paths = options.positional();
    if (paths.isEmpty()) {
        return probe::fail(QStringLiteral("arrange: no photos given"));
    }

    probe::EngineHost host;
    std::vector<StitchImageSize> sizes;
    for (const QString &path : paths) {
        QString error;
        // The reduction for --scale happens here in the host. The sizes are pushed in path order,
        // so sizes[i] always belongs to paths[i].
        if (!host.decode(path, scale, &error)) {
            return probe::fail(QStringLiteral("arrange: cannot read %1: %2").arg(path, error));
        }
        const QSize size = host.photoSize(path);
        sizes.push_back(StitchImageSize{size.width(), size.height()});
    }

    // The context always gets SCALE_ORIGINAL because the photos are already reduced by the host
    // decode.
    CStitchContext *ctx = StitchEngine_Create(layout, SCALE_ORIGINAL, 0, &host.callbacks());
    if (ctx == nullptr) {
        return probe::fail(QStringLiteral("arrange: the engine could not make its temporary folder"));
    }
    // On a failed hand-over the context is destroyed before returning, so no path leaves it alive.
    int32_t result = StitchEngine_SetImages(ctx, int32_t(paths.size()), paths, sizes.data());
    if (result != STITCH_OK) {
        StitchEngine_Destroy(ctx);
        return probe::fail(QStringLiteral("arrange: handing over the photos failed with %1").arg(result));
    }
    // ordered starts as a copy of the input and is read back after the call as the order the
    // arrangement chose, while paths keeps the given order.
    QStringList ordered = paths;
    result = StitchEngine_Arrange(ctx, &ordered, &cols, &rows, autoGrid, maxCols, maxRows);
    // The context is destroyed before the result is checked because only ordered, cols and rows
    // are needed afterwards.
    StitchEngine_Destroy(ctx);
    if (result != STITCH_OK) {
        return probe::fail(QStringLiteral("arrange: the arrangement failed with %1").arg(result));
    }

    QJsonArray order;
    QJsonArray indices;
    for (const QString &path : ordered) {
        order.append(path);
        // Each entry is the input position of the ordered photo. For example, input A,B,C arranged
        // as C,A,B gives 2,0,1. indexOf returns the first match, so a photo given twice maps both
        // entries to the same index.
        indices.append(int(paths.indexOf(path)));
    }
    QJsonObject json;
    json.insert(QStringLiteral("layout"), layoutText);
    json.insert(QStringLiteral("cols"), cols);
    json.insert(QStringLiteral("rows"), rows);
    json.insert(QStringLiteral("order"), order);
    json.insert(QStringLiteral("indices"), indices);
    probe::printJson(json);
    return 0;
}

SKYLACE_PROBE_COMMAND("arrange",
                      "arrange --layout row|column|ring|grid [--scale 0|1|2] [--max-cols N] [--max-rows N] "
                      "[--fixed COLSxROWS] IMG...",
                      arrangeCommand);
