// skylace-probe finetune --mode 0|1|2|3 [--scale 0|1|2] IMG... OP...:
// the fine-tune operations through the engine's public header. Stitches as
// the stitch command does (support_stitch.h), prints one line for the stitch
// (result size, crop, overlaps, seam lengths), then runs the fine-tune
// operations in the order given, one line each. A pair is "C,R,r" (the cell
// in column C, row R and its right neighbour) or "C,R,b" (the neighbour
// below). Control points are pixels of the photos as handed over; seam
// points are pixels of the overlap (the probe stitches at scale option 0,
// so both are working-level pixels), rows counted from the bottom.
//   --getcp PAIR                      the overlap's three control points
//   --getfive PAIR                    five control points
//   --setcp PAIR "x1,y1,x2,y2;..."    re-fit from three pairs and recompose
//   --preview PAIR "x,y[;fx,fy;fx,fy]" [--probe-only]
//                                     drag the seam through (x, y), with
//                                     optional fixed points
//   --restore PAIR                    the automatic seam again
//   --snap PAIR "x,y" "xn,yn"         snap (x, y) onto the match of the
//                                     neighbour's (xn, yn)
// A failed stitch prints its code and exits 1; a failing operation prints
// its code on its line and the command goes on.

#include "probe.h"
#include "support_stitch.h"

#include "StitchEngine.h"
// Read for the context's current result: an operation that paints it need
// not hand it out.
#include "model/StitchContext.h"

#include <QCryptographicHash>
#include <QJsonArray>

#include <vector>

namespace {

enum class OpKind { GetCp, GetFive, SetCp, Preview, Restore, Snap };

struct Op {
    OpKind kind = OpKind::GetCp;
    QString pairText;
    int col = 0;
    int row = 0;
    bool toRight = true;
    std::vector<POINT> points; // the operation's points, in the order given
    bool probeOnly = false;
};

bool parsePair(const QString &text, Op *op)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3 || (parts[2] != QLatin1String("r") && parts[2] != QLatin1String("b"))) {
        return false;
    }
    bool okCol = false;
    bool okRow = false;
    op->col = parts[0].toInt(&okCol);
    op->row = parts[1].toInt(&okRow);
    op->toRight = parts[2] == QLatin1String("r");
    op->pairText = text;
    return okCol && okRow && op->col >= 0 && op->row >= 0;
}

// "a,b;c,d;..." with `perGroup` numbers in each of 1 to `maxGroups` groups,
// appended to `out` as points.
bool parsePoints(const QString &text, int perGroup, int minGroups, int maxGroups, std::vector<POINT> *out)
{
    const QStringList groups = text.split(QLatin1Char(';'));
    if (groups.size() < minGroups || groups.size() > maxGroups) {
        return false;
    }
    for (const QString &group : groups) {
        const QStringList numbers = group.split(QLatin1Char(','));
        if (numbers.size() != perGroup) {
            return false;
        }
        for (int i = 0; i < perGroup; i += 2) {
            bool okX = false;
            bool okY = false;
            const POINT pt = {numbers[i].trimmed().toInt(&okX), numbers[i + 1].trimmed().toInt(&okY)};
            if (!okX || !okY) {
                return false;
            }
            out->push_back(pt);
        }
    }
    return true;
}

StitchCell cellOf(const Op &op)
{
    return (int64_t(op.row) << 32) | uint32_t(op.col);
}

// The pair's entry in the seam list, or -1 when the list has none for it.
int seamIndex(int layout, int cols, int rows, const Op &op)
{
    if (layout == STITCH_TILE) {
        if (op.toRight) {
            return op.col < cols - 1 && op.row < rows ? op.row * (cols - 1) + op.col : -1;
        }
        return op.col == 0 && op.row < rows - 1 ? rows * (cols - 1) + op.row : -1;
    }
    if (layout == STITCH_VERTICAL) {
        return op.toRight ? -1 : op.row;
    }
    return op.toRight && op.row == 0 ? op.col : -1;
}

QJsonArray pairArray(const ControlPointPair *pairs, int count)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        out.append(QJsonArray{pairs[i].ptImage.x, pairs[i].ptImage.y, pairs[i].ptNeighbour.x, pairs[i].ptNeighbour.y});
    }
    return out;
}

// The MD5 of the whole packed DIB (header and rows), or "" for none.
QString resultMd5(STITCH_HANDLE hResult)
{
    const auto *block = static_cast<const char *>(probe::EngineHost::lock(hResult));
    if (block == nullptr) {
        return QString();
    }
    const auto *header = reinterpret_cast<const int32_t *>(block);
    const int bits = reinterpret_cast<const uint16_t *>(block)[7];
    const qsizetype stride = ((qsizetype(header[1]) * bits + 31) / 32) * 4;
    const qsizetype size = qsizetype(header[0]) + stride * qAbs(header[2]);
    const QString md5 =
        QString::fromLatin1(QCryptographicHash::hash(QByteArrayView(block, size), QCryptographicHash::Md5).toHex());
    probe::EngineHost::unlock(hResult);
    return md5;
}

QJsonObject runOp(probe::HostedStitch &run, int layout, const Op &op)
{
    CStitchContext *ctx = run.ctx;
    const StitchCell cell = cellOf(op);
    QJsonObject json;
    int32_t code = STITCH_OK;
    switch (op.kind) {
    case OpKind::GetCp: {
        json.insert(QStringLiteral("op"), QStringLiteral("getcp"));
        ControlPointPair pairs[3] = {};
        code = StitchEngine_GetControlPoints(ctx, cell, op.toRight, pairs);
        json.insert(QStringLiteral("pairs"), code == STITCH_OK ? pairArray(pairs, 3) : QJsonArray());
        break;
    }
    case OpKind::GetFive: {
        json.insert(QStringLiteral("op"), QStringLiteral("getfive"));
        ControlPointPair pairs[5] = {};
        int32_t count = 0;
        code = StitchEngine_GetFiveControlPoints(ctx, cell, op.toRight, pairs, &count);
        json.insert(QStringLiteral("pairs"), code == STITCH_OK ? pairArray(pairs, qBound(0, count, 5)) : QJsonArray());
        break;
    }
    case OpKind::SetCp: {
        json.insert(QStringLiteral("op"), QStringLiteral("setcp"));
        ControlPointPair pairs[3];
        for (int i = 0; i < 3; ++i) {
            pairs[i] = ControlPointPair{op.points[size_t(2 * i)], op.points[size_t(2 * i + 1)]};
        }
        code = StitchEngine_SetControlPoints(ctx, pairs, cell, op.toRight, &run.result, &run.overlaps,
                                             &run.overlapCount, &run.seams, &run.seamCount, &run.crop);
        int width = 0;
        int height = 0;
        probe::resultSize(ctx->m_hResult, &width, &height);
        json.insert(QStringLiteral("width"), width);
        json.insert(QStringLiteral("height"), height);
        json.insert(QStringLiteral("crop"), probe::rectArray(run.crop));
        json.insert(QStringLiteral("result_md5"), resultMd5(ctx->m_hResult));
        break;
    }
    case OpKind::Preview:
    case OpKind::Restore: {
        json.insert(QStringLiteral("op"),
                    op.kind == OpKind::Preview ? QStringLiteral("preview") : QStringLiteral("restore"));
        BlendPointEdit edit = {{-1, -1}, {-1, -1}, {-1, -1}};
        if (op.kind == OpKind::Preview) {
            POINT *targets[3] = {&edit.ptDragged, &edit.ptFixedFirst, &edit.ptFixedSecond};
            for (size_t i = 0; i < op.points.size() && i < 3; ++i) {
                *targets[i] = op.points[i];
            }
        }
        const int index = seamIndex(layout, run.cols, run.rows, op);
        uint16_t *none = nullptr;
        uint16_t **slot = index >= 0 && index < run.seamCount ? &run.seams[index] : &none;
        bool changed = true; // as the program sets it before the call
        STITCH_HANDLE painted = nullptr;
        code = StitchEngine_FinetunePreview(ctx, cell, op.toRight, &edit, op.probeOnly, &changed, slot, &painted);
        json.insert(QStringLiteral("changed"), changed ? 1 : 0);
        QJsonArray seam;
        const uint16_t *path = *slot;
        if (path != nullptr && path[0] > 2) {
            for (int k = 2; k < path[0]; ++k) {
                seam.append(int(path[k]));
            }
            json.insert(QStringLiteral("seam_last_row"), int(path[1]));
        }
        json.insert(QStringLiteral("seam"), seam);
        json.insert(QStringLiteral("result_md5"), resultMd5(ctx->m_hResult));
        break;
    }
    case OpKind::Snap: {
        json.insert(QStringLiteral("op"), QStringLiteral("snap"));
        POINT point = op.points[0];
        const POINT neighbour = op.points[1];
        code = StitchEngine_RefineControlPoint(ctx, cell, op.toRight, 1.0, &neighbour, &point);
        json.insert(QStringLiteral("point"), QJsonArray{point.x, point.y});
        break;
    }
    }
    json.insert(QStringLiteral("pair"), op.pairText);
    json.insert(QStringLiteral("code"), code);
    return json;
}

} // namespace

static int finetuneEngineCommand(const QStringList &args)
{
    QString modeText;
    QString scaleText = QStringLiteral("0");
    QStringList paths;
    std::vector<Op> ops;
    const auto usage = [](const QString &what) { return probe::fail(QStringLiteral("finetune: %1").arg(what)); };
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        const auto value = [&](int k) { return i + k < args.size() ? args[i + k] : QString(); };
        if (arg == QLatin1String("--mode") || arg == QLatin1String("--scale")) {
            if (i + 1 >= args.size()) {
                return usage(QStringLiteral("%1 needs a value").arg(arg));
            }
            (arg == QLatin1String("--mode") ? modeText : scaleText) = value(1);
            ++i;
            continue;
        }
        if (arg == QLatin1String("--probe-only")) {
            if (ops.empty() || ops.back().kind != OpKind::Preview) {
                return usage(QStringLiteral("--probe-only belongs after a --preview"));
            }
            ops.back().probeOnly = true;
            continue;
        }
        struct Known {
            const char *name;
            OpKind kind;
            int values; // after the pair
        };
        static const Known known[] = {{"--getcp", OpKind::GetCp, 0},     {"--getfive", OpKind::GetFive, 0},
                                      {"--setcp", OpKind::SetCp, 1},     {"--preview", OpKind::Preview, 1},
                                      {"--restore", OpKind::Restore, 0}, {"--snap", OpKind::Snap, 2}};
        const Known *found = nullptr;
        for (const Known &k : known) {
            if (arg == QLatin1String(k.name)) {
                found = &k;
            }
        }
        if (found == nullptr) {
            if (arg.startsWith(QLatin1String("--"))) {
                return usage(QStringLiteral("unknown option %1").arg(arg));
            }
            paths.append(arg);
            continue;
        }
        if (i + 1 + found->values >= args.size()) {
            return usage(QStringLiteral("%1 needs a pair and %2 more value(s)").arg(arg).arg(found->values));
        }
        Op op;
        op.kind = found->kind;
        if (!parsePair(value(1), &op)) {
            return usage(QStringLiteral("%1: a pair is C,R,r or C,R,b, not '%2'").arg(arg, value(1)));
        }
        bool ok = true;
        switch (op.kind) {
        case OpKind::SetCp:
            ok = parsePoints(value(2), 4, 3, 3, &op.points);
            break;
        case OpKind::Preview:
            ok = parsePoints(value(2), 2, 1, 3, &op.points);
            break;
        case OpKind::Snap:
            ok = parsePoints(value(2), 2, 1, 1, &op.points) && parsePoints(value(3), 2, 1, 1, &op.points);
            break;
        default:
            break;
        }
        if (!ok) {
            return usage(QStringLiteral("%1: cannot read the points of '%2'").arg(arg, value(1)));
        }
        ops.push_back(op);
        i += 1 + found->values;
    }
    bool ok = false;
    const int mode = modeText.toInt(&ok);
    if (!ok || mode < 0 || mode > 3) {
        return usage(QStringLiteral("--mode must be 0, 1, 2 or 3"));
    }
    const int scale = scaleText.toInt(&ok);
    if (!ok || scale < 0 || scale > 2) {
        return usage(QStringLiteral("--scale must be 0, 1 or 2"));
    }
    if (paths.isEmpty()) {
        return usage(QStringLiteral("no photos given"));
    }

    probe::HostedStitch run;
    switch (probe::stitchPhotos(mode, scale, paths, run)) {
    case probe::StitchFailure::Usage:
        return usage(run.message);
    case probe::StitchFailure::Engine: {
        QJsonObject json;
        json.insert(QStringLiteral("op"), QStringLiteral("stitch"));
        json.insert(QStringLiteral("code"), run.code);
        json.insert(QStringLiteral("error"), run.message);
        probe::printJson(json);
        return 1;
    }
    case probe::StitchFailure::None:
        break;
    }
    QJsonObject json = probe::stitchJson(run);
    json.insert(QStringLiteral("op"), QStringLiteral("stitch"));
    json.insert(QStringLiteral("result_md5"), resultMd5(run.result));
    probe::printJson(json);
    for (const Op &op : ops) {
        probe::printJson(runOp(run, mode, op));
    }
    return 0;
}

SKYLACE_PROBE_COMMAND("finetune",
                      "finetune --mode 0|1|2|3 [--scale 0|1|2] IMG... [--getcp P] [--getfive P] "
                      "[--setcp P \"x1,y1,x2,y2;...\"] [--preview P \"x,y[;fx,fy;fx,fy]\" [--probe-only]] "
                      "[--restore P] [--snap P \"x,y\" \"xn,yn\"]   (P = C,R,r or C,R,b)",
                      finetuneEngineCommand);
