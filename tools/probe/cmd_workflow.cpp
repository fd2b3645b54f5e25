// skylace-probe workflow --mode 0|1|2|3 --scale 0|1 [--saturation N]
// [--contrast N] [--brightness N] --out FILE IMG...: a whole run through the
// worker threads as the main window and the adjusting frame drive them. The
// stitch worker on its own thread, then (when any adjustment is given) the
// adjusting worker on a pool of one thread, then the save worker, each
// awaited through its signal in an event loop. Prints the stitch code, the
// size of the saved picture and the save's outcome.

#include "probe.h"

#include "StitchEngine.h"
#include "VtAdjustingProcessor.h"
#include "vtadjustingthread.h"
#include "vtbgrdata.h"
#include "vtimagesavethread.h"
#include "vtpanoramaproject.h"
#include "vtphotoreader.h"
#include "vtstitchthread.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QThreadPool>

#include <memory>

namespace {

// Starts a worker on its own thread, deleted through the event loop once it
// has finished, and runs an event loop until it is gone. Its result signal
// arrives before QThread::finished, so the receiver has it by then.
void runOnOwnThread(QThread *worker)
{
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
}

// The adjusting frame's way: settings into the processor, then one worker
// on the frame's pool of one thread; the loop runs until its image is back.
QImage adjust(const QImage &image, const VtAdjustingSettings &settings)
{
    const std::unique_ptr<VtBGRData> buffer(VtBGRData::fromImage(image));
    if (buffer->isNull()) {
        return QImage();
    }
    VtAdjustingProcessor processor(buffer->width(), buffer->height());
    processor.setSettings(settings);
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QEventLoop loop;
    QImage adjusted;
    auto *worker = new VtAdjustingThread(&processor, settings, buffer.get());
    QObject::connect(worker, &VtAdjustingThread::threadFinished, &loop, [&](const QImage &result) {
        adjusted = result;
        loop.quit();
    });
    pool.start(worker);
    loop.exec();
    // The processor goes last: nothing queued, nothing running.
    pool.clear();
    pool.waitForDone();
    return adjusted;
}

int workflowCommand(const QStringList &args)
{
    probe::Options options(args);
    int mode = STITCH_HORIZONTAL;
    int scale = SCALE_ORIGINAL;
    VtAdjustingSettings settings;
    bool saturation = false;
    bool contrast = false;
    bool brightness = false;
    if (!options.takeInt(QStringLiteral("--mode"), 0, 3, &mode)) {
        return probe::fail(QStringLiteral("workflow: --mode wants 0, 1, 2 or 3"));
    }
    if (!options.takeInt(QStringLiteral("--scale"), 0, 1, &scale)) {
        return probe::fail(QStringLiteral("workflow: --scale wants 0 or 1"));
    }
    if (!options.takeInt(QStringLiteral("--saturation"), -100, 100, &settings.saturation, &saturation) ||
        !options.takeInt(QStringLiteral("--contrast"), -100, 100, &settings.contrast, &contrast) ||
        !options.takeInt(QStringLiteral("--brightness"), -100, 100, &settings.brightness, &brightness)) {
        return probe::fail(QStringLiteral("workflow: --saturation, --contrast and --brightness want -100 to 100"));
    }
    const QString out = options.take(QStringLiteral("--out"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("workflow: unknown option %1").arg(options.unknownOption()));
    }
    if (out.isEmpty() || options.positional().isEmpty()) {
        return probe::fail(QStringLiteral("workflow: expected --out FILE and the photos"));
    }
    VtPhotoReader::installAllocationLimit();

    VtPanoramaProject &project = VtPanoramaProject::instance();
    project.newEngine(static_cast<VtStitch::Mode>(mode), static_cast<VtStitch::Scale>(scale));
    // Results are taken on this thread: the worker's signals reach it queued.
    QObject receiver;
    QImage image;
    int code = STITCH_OK;
    auto *stitcher = new VtStitchThread(&project, options.positional());
    QObject::connect(stitcher, &VtStitchThread::threadFinished, &receiver, [&](const QImage &result, int errorCode) {
        image = result;
        code = errorCode;
    });
    runOnOwnThread(stitcher);

    QJsonObject json;
    json.insert(QStringLiteral("code"), code);
    bool saved = false;
    QString error;
    if (image.isNull()) {
        error = QStringLiteral("the stitch gave no picture");
    } else if (saturation || contrast || brightness) {
        image = adjust(image, settings);
        if (image.isNull()) {
            error = QStringLiteral("the adjustment gave no picture");
        }
    }
    if (!image.isNull()) {
        auto *saver = new VtImageSaveThread(image, out);
        QObject::connect(saver, &VtImageSaveThread::saveFinished, &receiver, [&](bool ok, const QString &message) {
            saved = ok;
            error = message;
        });
        runOnOwnThread(saver);
    }
    json.insert(QStringLiteral("width"), image.width());
    json.insert(QStringLiteral("height"), image.height());
    json.insert(QStringLiteral("saved"), saved);
    json.insert(QStringLiteral("error"), error);
    project.deleteEngine();
    probe::printJson(json);
    return 0;
}

} // namespace

SKYLACE_PROBE_COMMAND("workflow",
                      "workflow --mode 0|1|2|3 --scale 0|1 [--saturation N] [--contrast N] [--brightness N] "
                      "--out FILE IMG...   stitch, adjust and save through the worker threads",
                      workflowCommand);
