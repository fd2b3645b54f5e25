// skylace-probe view IMG --size WxH [--fit window|width|original]
// [--zoom-in N] --grab OUT.png: shows IMG in an ImageViewerWidget of the
// given size (offscreen unless a platform is chosen), applies the fit mode
// and N zoom-in steps, prints the viewer's scale, zoom range and fit mode,
// and writes a grab of the widget.
// --crop x,y,w,h shows the image in the crop viewer with that crop rectangle
// and prints the rectangle read back ("crop": [x, y, w, h]); --points
// x1,y1,x2,y2,x3,y3 shows it in the points viewer with three markers and
// prints the points read back ("points": [...]). The two exclude each other.

#include "probe.h"
#include "support_widgets.h"

#include "cropgraphicsimageviewer.h"
#include "imageviewerwidget.h"
#include "pointsgraphicsimageviewer.h"

#include <QImageReader>
#include <QJsonArray>
#include <QRegularExpression>

namespace {

// FIT_FREE breaks out to the fallback return, so every mode yields a printed name.
const char *fitName(ImageFitMode mode)
{
    switch (mode) {
    case FIT_WINDOW:
        return "window";
    case FIT_WIDTH:
        return "width";
    case FIT_ORIGINAL:
        return "original";
    case FIT_FREE:
        break;
    }
    return "free";
}

// A comma-separated list of exactly `count` integers.
bool parseInts(const QString &text, int count, QList<int> *values)
{
    // A wrong part count fails before any parsing. For example, "1,2,3," gives four parts, the
    // last one empty, so toInt fails on it when count is 4.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != count) {
        return false;
    }
    // Cleared only after the count matches. A later bad part leaves the values parsed so far in
    // place, but the caller rejects the input on false.
    values->clear();
    for (const QString &part : parts) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        if (!ok) {
            return false;
        }
        values->append(v);
    }
    return true;
}

// Every option check runs before the image is read or any widget exists. A failure prints through
// probe::fail and returns its code.
int viewCommand(const QStringList &all)
{
    // The image is read by the toolkit's own reader, within its own
    // allocation limit.
    probe::WidgetApplication app(all, false);

    probe::Options options(all.mid(2));
    const QString size = options.take(QStringLiteral("--size"), QStringLiteral("800x600"));
    const QString fit = options.take(QStringLiteral("--fit"), QStringLiteral("window"));
    const QString zoomIn = options.take(QStringLiteral("--zoom-in"), QStringLiteral("0"));
    const QString grab = options.take(QStringLiteral("--grab"));
    const QString cropText = options.take(QStringLiteral("--crop"));
    const QString pointsText = options.take(QStringLiteral("--points"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("view: unknown option %1").arg(options.unknownOption()));
    }
    if (options.positional().size() != 1) {
        return probe::fail(QStringLiteral("view: expected one image file"));
    }
    static const QRegularExpression sizePattern(QStringLiteral("^(\\d+)x(\\d+)$"));
    const QRegularExpressionMatch m = sizePattern.match(size);
    // \d+ admits no sign and the pattern is case-sensitive: "800x600" passes, while "800X600" and
    // "0x600" fail.
    if (!m.hasMatch() || m.captured(1).toInt() <= 0 || m.captured(2).toInt() <= 0) {
        return probe::fail(QStringLiteral("view: --size wants WxH, not %1").arg(size));
    }
    bool zoomOk = false;
    const int zoomSteps = zoomIn.toInt(&zoomOk);
    if (!zoomOk || zoomSteps < 0 || zoomSteps > 100) {
        return probe::fail(QStringLiteral("view: --zoom-in wants a count from 0 to 100, not %1").arg(zoomIn));
    }
    // The comparison is case-sensitive. The default text "window" keeps FIT_WINDOW.
    ImageFitMode mode = FIT_WINDOW;
    if (fit == QLatin1String("width")) {
        mode = FIT_WIDTH;
    } else if (fit == QLatin1String("original")) {
        mode = FIT_ORIGINAL;
    } else if (fit != QLatin1String("window")) {
        return probe::fail(QStringLiteral("view: --fit wants window, width or original, not %1").arg(fit));
    }

    QList<int> crop;
    QList<int> points;
    // This is checked before either text is parsed, so giving both fails with this message even
    // when one is malformed.
    if (!cropText.isEmpty() && !pointsText.isEmpty()) {
        return probe::fail(QStringLiteral("view: --crop and --points exclude each other"));
    }
    // Only the width and height must be positive; x and y, like the points, have no range check.
    if (!cropText.isEmpty() && (!parseInts(cropText, 4, &crop) || crop[2] <= 0 || crop[3] <= 0)) {
        return probe::fail(QStringLiteral("view: --crop wants x,y,w,h with a positive size, not %1").arg(cropText));
    }
    if (!pointsText.isEmpty() && !parseInts(pointsText, 6, &points)) {
        return probe::fail(QStringLiteral("view: --points wants x1,y1,x2,y2,x3,y3, not %1").arg(pointsText));
    }

    QImageReader reader(options.positional().first());
    // Applies the file's stored orientation, so the printed width and height are those of the
    // turned image.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        return probe::fail(
            QStringLiteral("view: cannot read %1: %2").arg(options.positional().first(), reader.errorString()));
    }

    // At most one of the two viewers is non-null. With neither option given, taskViewer is null
    // and ImageViewerWidget is built with nullptr.
    CropGraphicsImageViewer *cropViewer = crop.isEmpty() ? nullptr : new CropGraphicsImageViewer;
    PointsGraphicsImageViewer *pointsViewer = points.isEmpty() ? nullptr : new PointsGraphicsImageViewer;
    GraphicsImageViewer *taskViewer = cropViewer ? static_cast<GraphicsImageViewer *>(cropViewer) : pointsViewer;
    ImageViewerWidget widget(taskViewer);
    widget.resize(m.captured(1).toInt(), m.captured(2).toInt());
    // The widget is shown and its pending events handled before the image is set, so the image
    // arrives in a widget already laid out at the requested size.
    widget.show();
    QCoreApplication::processEvents();
    widget.showImage(image);
    widget.setFitMode(mode);
    // The fit mode is applied first, so the zoom steps start from the fitted scale.
    for (int i = 0; i < zoomSteps; ++i) {
        widget.slotZoomIn();
    }
    if (cropViewer) {
        // The crop and the points are set after zooming. What is printed later is read back from
        // the viewer, so it can differ from what was given.
        cropViewer->showCropItem(QRect(crop[0], crop[1], crop[2], crop[3]));
    }
    if (pointsViewer) {
        const QPoint given[3] = {QPoint(points[0], points[1]), QPoint(points[2], points[3]),
                                 QPoint(points[4], points[5])};
        pointsViewer->setPoints(given);
    }
    // Lets the updates queued by zooming and by the items run before the values are read and the
    // widget is grabbed.
    QCoreApplication::processEvents();

    QJsonObject out;
    if (cropViewer) {
        const QRect r = cropViewer->cropRect();
        out.insert(QStringLiteral("crop"), QJsonArray{r.x(), r.y(), r.width(), r.height()});
    }
    if (pointsViewer) {
        // Zero-initialised, so any slot that getPoints leaves unwritten prints 0. Values run x1,y1
        // through x3,y3.
        int values[6] = {};
        pointsViewer->getPoints(values);
        QJsonArray read;
        for (int v : values) {
            read.append(v);
        }
        out.insert(QStringLiteral("points"), read);
    }
    out.insert(QStringLiteral("scale"), widget.currentScale());
    out.insert(QStringLiteral("min"), widget.minScale());
    out.insert(QStringLiteral("max"), widget.maxScale());
    // Printed from the widget after zooming, so it may differ from the --fit requested.
    out.insert(QStringLiteral("fit"), QLatin1String(fitName(widget.fitMode())));
    out.insert(QStringLiteral("width"), image.width());
    out.insert(QStringLiteral("height"), image.height());
    if (!grab.isEmpty()) {
        const bool saved = widget.grab().save(grab);
        out.insert(QStringLiteral("grab"), saved);
        // When the grab cannot be written, the JSON is still printed with "grab" false before the
        // failure.
        if (!saved) {
            probe::printJson(out);
            return probe::fail(QStringLiteral("view: cannot write %1").arg(grab));
        }
    }
    probe::printJson(out);
    return 0;
}

} // namespace

SKYLACE_PROBE_COMMAND_OWNING_APP(
    "view",
    "view IMG --size WxH [--fit window|width|original] [--zoom-in N] [--crop x,y,w,h | --points "
    "x1,y1,x2,y2,x3,y3] --grab OUT.png",
    viewCommand);
