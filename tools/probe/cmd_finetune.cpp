// skylace-probe finetune-frames --mode 0|1|2|3 --scale 0|1|2 [--overlap N] [--refit]
// [--grab-finetune OUT.png] [--grab-points OUT.png] IMG...: stitches the
// photos through the panorama project, shows the result in the fine-tune
// frame offscreen, opens the control-point frame on one overlap as the main
// window does, and prints what both frames show: the overlaps offered, the
// photo sizes recorded and shown, the markers and the checks Apply would
// make. With --refit the markers as they stand re-fit the panorama.

#include "probe.h"
#include "support_widgets.h"

#include "StitchEngine.h"
#include "finetunegraphicsimageviewer.h"
#include "imageviewerwidget.h"
#include "vtadjustpointframe.h"
#include "vtfinetuneframe.h"
#include "vtgraphicsrectitem.h"
#include "vtpanoramaproject.h"

#include <QJsonArray>
#include <QPushButton>

#include <climits>

namespace {

// Reads exactly three points and prints them as [[x,y],[x,y],[x,y]].
QJsonArray pointsJson(const QPoint points[3])
{
    QJsonArray out;
    for (int i = 0; i < 3; ++i) {
        out.append(QJsonArray{points[i].x(), points[i].y()});
    }
    return out;
}

QJsonArray sizeJson(const QSize &size)
{
    return QJsonArray{size.width(), size.height()};
}

// An empty path means no grab was asked for and counts as success. Otherwise the widget is
// rendered and saved in the format named by the suffix.
bool grabTo(QWidget *widget, const QString &path)
{
    return path.isEmpty() || widget->grab().save(path);
}

// The application object is built from the full argument list, while options skip the first two
// entries. The steps run in order: stitch, show the fine-tune frame and wait for its picture,
// count the offered overlaps, then open the control-point frame on one overlap. After the report
// comes the optional refit, then the images are cleared and the engine deleted.
int finetuneCommand(const QStringList &all)
{
    probe::WidgetApplication app(all);

    probe::Options options(all.mid(2));
    int mode = STITCH_HORIZONTAL;
    int scale = SCALE_HALF;
    int overlap = 0;
    // Each takeInt comes before && numbersOk, so every option is still taken after an earlier bad
    // one. Without that, a left-over option would be reported as unknown instead of the range
    // message.
    bool numbersOk = options.takeInt(QStringLiteral("--mode"), STITCH_HORIZONTAL, STITCH_TILE, &mode);
    numbersOk = options.takeInt(QStringLiteral("--scale"), SCALE_ORIGINAL, SCALE_QUARTER, &scale) && numbersOk;
    numbersOk = options.takeInt(QStringLiteral("--overlap"), 0, INT_MAX, &overlap) && numbersOk;
    const bool refit = options.flag(QStringLiteral("--refit"));
    const QString grabFinetune = options.take(QStringLiteral("--grab-finetune"));
    const QString grabPoints = options.take(QStringLiteral("--grab-points"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("finetune-frames: unknown option %1").arg(options.unknownOption()));
    }
    if (!numbersOk) {
        return probe::fail(QStringLiteral("finetune-frames: --mode wants 0 to 3, --scale 0 to 2, --overlap 0 or more"));
    }
    if (options.positional().size() < 2) {
        return probe::fail(QStringLiteral("finetune-frames: expected two photos or more"));
    }

    QJsonObject out;
    VtPanoramaProject &project = VtPanoramaProject::instance();
    project.newEngine(static_cast<VtStitch::Mode>(mode), static_cast<VtStitch::Scale>(scale));
    RECT valid = {0, 0, 0, 0};
    int code = 0;
    const bool stitched = project.stitch(options.positional(), &valid, &code);
    out.insert(QStringLiteral("stitchCode"), code);
    // A refused stitch prints only stitchCode and exits with 1.
    if (!stitched) {
        probe::printJson(out);
        project.deleteEngine();
        return 1;
    }
    out.insert(QStringLiteral("result"), sizeJson(project.resultSize()));

    VtFineTuneFrame finetune;
    finetune.resize(1152, 700);
    finetune.setProject(&project);
    finetune.showAndFocus();
    // The frame makes its picture on a worker; its items come with it.
    probe::waitUntil([&finetune] { return !finetune.isPreparingImage(); }, 120000);
    QCoreApplication::processEvents();
    int offered = 0;
    // Only visible rectangle items count, so overlapsOffered can be less than overlaps.
    for (const VtGraphicsRectItem *item : finetune.finetuneViewer()->rectItems()) {
        offered += item->isVisible() ? 1 : 0;
    }
    out.insert(QStringLiteral("overlaps"), static_cast<int>(project.areas().size()));
    out.insert(QStringLiteral("overlapsOffered"), offered);
    out.insert(QStringLiteral("seams"), static_cast<int>(project.seamOutlines().size()));
    out.insert(QStringLiteral("modeButtons"), finetune.findChild<QPushButton *>("alignButton")->isVisible());
    if (!grabTo(&finetune, grabFinetune)) {
        return probe::fail(QStringLiteral("finetune-frames: cannot write %1").arg(grabFinetune));
    }

    VtFinetuneArea area;
    // --overlap picks the area by index, with 0 as the default. Any nonzero status prints what was
    // gathered so far and exits with 1.
    const int status = project.finetuneArea(overlap, &area);
    out.insert(QStringLiteral("areaStatus"), status);
    if (status != 0) {
        probe::printJson(out);
        project.deleteEngine();
        return 1;
    }
    VtAdjustPointFrame points(area.vertical);
    points.resize(953, 700);
    points.show();
    points.setProject(&project);
    points.setFinetuneArea(area);
    QCoreApplication::processEvents();
    // shown is the area as the frame holds it after setFinetuneArea. recordedA and recordedB come
    // from the engine's record, while shownA and shownB come from the viewers' source images, so
    // the two can be compared.
    const VtFinetuneArea &shown = points.finetuneArea();
    QJsonObject pair;
    pair.insert(QStringLiteral("vertical"), area.vertical);
    pair.insert(QStringLiteral("recordedA"), sizeJson(area.sizeA));
    pair.insert(QStringLiteral("recordedB"), sizeJson(area.sizeB));
    pair.insert(QStringLiteral("shownA"), sizeJson(points.leftViewerWidget()->sourceSize()));
    pair.insert(QStringLiteral("shownB"), sizeJson(points.rightViewerWidget()->sourceSize()));
    pair.insert(QStringLiteral("pointsA"), pointsJson(shown.pointsA));
    pair.insert(QStringLiteral("pointsB"), pointsJson(shown.pointsB));
    // The markers count as collinear if either photo's three points are collinear.
    const bool collinear = VtPanoramaProject::isCollinear(shown.pointsA[0], shown.pointsA[1], shown.pointsA[2]) ||
                           VtPanoramaProject::isCollinear(shown.pointsB[0], shown.pointsB[1], shown.pointsB[2]);
    pair.insert(QStringLiteral("collinear"), collinear);
    pair.insert(QStringLiteral("trianglesDiffer"), VtPanoramaProject::trianglesDiffer(shown.pointsA, shown.pointsB));
    out.insert(QStringLiteral("pair"), pair);
    if (!grabTo(&points, grabPoints)) {
        return probe::fail(QStringLiteral("finetune-frames: cannot write %1").arg(grabPoints));
    }

    if (refit) {
        // The refit uses the markers as the frame holds them. "refit" is the new result size on
        // success and null when the refit is refused.
        const bool refitted = project.finetune(points.finetuneArea());
        out.insert(QStringLiteral("refit"), refitted ? QJsonValue(sizeJson(project.resultSize())) : QJsonValue());
    }
    // The frame's images are cleared before the engine is deleted.
    points.clearImages();
    probe::printJson(out);
    project.deleteEngine();
    return 0;
}

} // namespace

SKYLACE_PROBE_COMMAND_OWNING_APP("finetune-frames",
                                 "finetune-frames --mode 0|1|2|3 --scale 0|1|2 [--overlap N] [--refit] "
                                 "[--grab-finetune OUT.png] [--grab-points OUT.png] IMG...",
                                 finetuneCommand);
