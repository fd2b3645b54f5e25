// skylace-probe windowmemory [--mode 0|1|2|3] [--scale 0|1] [--saturation N]
// --out FILE.jpg FOLDER: the memory of two panoramas made one after the
// other in one main window, and how the window answers at each step, driven
// as a user drives it (offscreen, or on a real display with the platform
// plugin of QT_QPA_PLATFORM).
// First panorama: open FOLDER, select every photo, stitch (Next), go on to
// adjusting (Next), set the saturation (typed into its box), save through
// File > Save Panorama (the dialog answered with FILE). Then New Panorama,
// which brings the photo selection back, and the second panorama: stitch
// again, Fine-tune, and open the first overlap that has control points (as
// a double-click on it does). Last, after the second peak is taken: a seam
// click in blend mode, the control-point frame again with one marker moved
// three pixels and Apply (the re-fit), Done, Crop, and Apply of a rectangle
// a tenth smaller on every side.
// Prints, after each step, the process's resident memory, its peak during
// the step and its peak so far (the latter reset when the second panorama
// starts), what the C library's
// heap holds in use and free, so that memory a step still holds can be told
// from memory the allocator keeps, and the longest time the window's thread
// kept its event loop from turning during the step. Next into adjusting,
// Fine-tune, Done, Crop and Apply are mouse clicks with a click on the menu
// bar's File entry queued right behind them, as a user clicks who goes on at
// once: their rows also give the time from that click until the File menu is
// shown. The seam click has the File menu clicked again and again behind it
// (100 ms after the last has shown and closed) until the re-blended
// picture is shown: its row gives every wait and the window's thread's CPU
// time for the step. A step that makes a picture ends when the picture is
// shown.

#include "probe.h"
#include "support_widgets.h"

#include "cropgraphicsimageviewer.h"
#include "filesystemtree.h"
#include "finetunegraphicsimageviewer.h"
#include "folderthumbsviewer.h"
#include "imageviewerwidget.h"
#include "mainwindow.h"
#include "pointsgraphicsimageviewer.h"
#include "vtadjustingframe.h"
#include "vtadjustingrunner.h"
#include "vtadjustpointframe.h"
#include "vtblendpointitem.h"
#include "vtfiledialoghooks.h"
#include "vtfinetuneframe.h"
#include "vtimagememory.h"
#include "vtitemmapping.h"
#include "vtpanoramaframe.h"
#include "vtpanoramaproject.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

double statusMb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return -1;
}

// The peak resident size starts again from the present one.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The window's thread as the user feels it: a timer that is due every
// millisecond notes each turn of the event loop (nested loops of dialogs
// included); the longest time between two turns is the longest stall.
class StallWatch {
public:
    StallWatch()
    {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { turned(); });
        m_timer.start();
        m_lastTurnNs = m_clock.nsecsElapsed();
    }
    // From now on: the stall in progress is forgotten.
    void restart()
    {
        m_lastTurnNs = m_clock.nsecsElapsed();
        m_longestNs = 0;
    }
    // The longest time between two turns since restart, the time since the
    // last turn counted in.
    double longestMs() const { return double(std::max(m_longestNs, m_clock.nsecsElapsed() - m_lastTurnNs)) / 1e6; }

private:
    void turned()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestNs = std::max(m_longestNs, now - m_lastTurnNs);
        m_lastTurnNs = now;
    }

    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_lastTurnNs = 0;
    qint64 m_longestNs = 0;
};

// Notes when the menu it watches is shown.
class ShownWatch : public QObject {
public:
    explicit ShownWatch(QMenu *menu) : m_menu(menu) { menu->installEventFilter(this); }
    ~ShownWatch() override { m_menu->removeEventFilter(this); }
    bool shown() const { return m_shown.isValid(); }
    // Milliseconds from `clicked` until the menu was shown.
    double msSince(const QElapsedTimer &clicked) const
    {
        // Both timers run on: the one started first has run longer.
        return double(clicked.nsecsElapsed() - m_shown.nsecsElapsed()) / 1e6;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_menu && event->type() == QEvent::Show && !m_shown.isValid()) {
            m_shown.start();
        }
        return false;
    }

private:
    QMenu *m_menu;
    QElapsedTimer m_shown;
};

// The CPU time the calling thread has used, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Clicks File on `bar` and waits until its menu is shown, then closes it.
// Milliseconds from the click until shown; -1 when not within ten minutes.
double clickFileMenu(QMenuBar *bar)
{
    QAction *fileEntry = bar->actions().value(0);
    QMenu *file = fileEntry ? fileEntry->menu() : nullptr;
    if (file == nullptr) {
        return -1;
    }
    ShownWatch watch(file);
    QElapsedTimer clicked;
    clicked.start();
    probe::postClick(bar, bar->actionGeometry(fileEntry).center());
    const bool shown = probe::waitUntil([&watch] { return watch.shown(); }, 600000);
    const double ms = shown ? watch.msSince(clicked) : -1;
    file->hide();
    probe::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, 10000);
    return ms;
}

// Clicks `step`, and the menu bar's File entry right behind it; waits until
// the File menu is shown and closes it. Milliseconds from the click on File
// until its menu was shown; -1 when it was not shown within ten minutes.
double clickWithFileMenuBehind(QPushButton *step, QMenuBar *bar)
{
    if (step == nullptr) {
        return -1;
    }
    probe::postClick(step, step->rect().center());
    return clickFileMenu(bar);
}

// Waits until `frame` shows the picture it makes on its worker.
void waitForPicture(VtImageFrameV2 *frame)
{
    probe::waitUntil([frame] { return !frame->isPreparingImage(); }, 600000);
}

QJsonObject measure(const QString &step, const QElapsedTimer &clock)
{
    // Memory the window asked back is given back before it is measured.
    VtImageMemory::waitForReleasedMemory();
    QJsonObject row;
    row.insert(QStringLiteral("step"), step);
    row.insert(QStringLiteral("ms"), double(clock.elapsed()));
    row.insert(QStringLiteral("rssMb"), qRound(statusMb("VmRSS:")));
    row.insert(QStringLiteral("hwmMb"), qRound(statusMb("VmHWM:")));
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    row.insert(QStringLiteral("heapInUseMb"), qRound(double(info.uordblks) / (1 << 20)));
    row.insert(QStringLiteral("heapFreeMb"), qRound(double(info.fordblks) / (1 << 20)));
    row.insert(QStringLiteral("mappedMb"), qRound(double(info.hblkhd) / (1 << 20)));
    // The heaps the C library keeps (one per thread that had one of its own).
    char *xml = nullptr;
    size_t xmlSize = 0;
    if (FILE *stream = open_memstream(&xml, &xmlSize)) {
        malloc_info(0, stream);
        std::fclose(stream);
        row.insert(QStringLiteral("heaps"), int(QByteArray(xml, qsizetype(xmlSize)).count("<heap nr=")));
        std::free(xml);
    }
#endif
    const VtPanoramaProject &project = VtPanoramaProject::instance();
    row.insert(QStringLiteral("projectHoldsResult"), !project.resultSize().isEmpty());
    return row;
}

int windowMemoryCommand(const QStringList &all)
{
    // The window remembers folders: its settings live in a temporary folder.
    const probe::WindowApplication app(all);
    if (!app.isValid()) {
        return probe::fail(QStringLiteral("windowmemory: no temporary folder"));
    }

    probe::Options options(all.mid(2));
    int mode = 2;
    int scale = 0;
    int saturation = 30;
    bool numbersOk = options.takeInt(QStringLiteral("--mode"), 0, 3, &mode);
    numbersOk = options.takeInt(QStringLiteral("--scale"), 0, 1, &scale) && numbersOk;
    numbersOk = options.takeInt(QStringLiteral("--saturation"), -100, 100, &saturation) && numbersOk;
    const QString out = options.take(QStringLiteral("--out"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("windowmemory: unknown option %1").arg(options.unknownOption()));
    }
    if (!numbersOk) {
        return probe::fail(
            QStringLiteral("windowmemory: --mode wants 0 to 3, --scale 0 or 1, --saturation -100 to 100"));
    }
    if (out.isEmpty() || options.positional().size() != 1 || !QFileInfo(options.positional().first()).isDir()) {
        return probe::fail(QStringLiteral("windowmemory: expected --out FILE and one folder of photos"));
    }
    const QString folder = QFileInfo(options.positional().first()).absoluteFilePath();

    MainWindow window;
    window.resize(1280, 760);
    window.show();

    // Every message box is recorded and answered with its default button.
    const probe::BoxAnswerer boxes;

    auto *tree = window.findChild<FileSystemTree *>(QStringLiteral("systemTree"));
    auto *grid = window.findChild<FolderThumbsViewer *>(QStringLiteral("thumbsViewer"));
    if (!tree || !grid) {
        return probe::fail(QStringLiteral("windowmemory: the photo-selection frame is incomplete"));
    }
    auto idle = [grid] {
        for (int i = 0; i < 5; ++i) {
            probe::waitUntil([grid] { return !grid->isBusy() && !grid->isLoading(); }, 60000);
            QCoreApplication::processEvents();
        }
    };
    QJsonArray steps;
    QElapsedTimer clock;
    StallWatch stalls;
    // The click on File behind the step's own, or none (-1).
    double fileMenuMs = -1;
    // The peak so far, from the steps' own peaks.
    double peakMb = statusMb("VmRSS:");
    auto record = [&](const QString &step) {
        idle();
        const double stallMs = stalls.longestMs();
        QJsonObject row = measure(step, clock);
        row.insert(QStringLiteral("stallMs"), qRound(stallMs * 10) / 10.0);
        if (fileMenuMs >= 0) {
            row.insert(QStringLiteral("fileMenuMs"), qRound(fileMenuMs * 10) / 10.0);
        }
        const double stepPeak = statusMb("VmHWM:");
        peakMb = std::max(peakMb, stepPeak);
        row.insert(QStringLiteral("stepPeakMb"), qRound(stepPeak));
        row.insert(QStringLiteral("hwmMb"), qRound(peakMb));
        steps.append(row);
        fileMenuMs = -1;
        // The next step's peak is its own.
        resetPeak();
        clock.restart();
        stalls.restart();
    };
    auto button = [&window](const char *name, QWidget *within) {
        const auto found =
            (within ? within : static_cast<QWidget *>(&window))->findChildren<QPushButton *>(QLatin1String(name));
        for (QPushButton *candidate : found) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return static_cast<QPushButton *>(nullptr);
    };
    auto stitch = [&](const QString &step) {
        const char *radios[] = {"horizontalRadio", "verticalRadio", "fullRadio", "tileRadio"};
        window.findChild<QRadioButton *>(QLatin1String(radios[mode]))->click();
        window.findChild<QComboBox *>(QStringLiteral("sizeComboBox"))->setCurrentIndex(scale);
        grid->selectAll();
        clock.restart();
        stalls.restart();
        button("nextButn", nullptr)->click();
        // A failure box comes 10 ms after the result.
        probe::waitUntil([] { return false; }, 200);
        record(step);
        return window.workflowState() == STATE_RESULT;
    };
    QJsonObject output;
    auto finish = [&](int code) {
        output.insert(QStringLiteral("state"), window.workflowState());
        output.insert(QStringLiteral("boxes"), boxes.texts());
        output.insert(QStringLiteral("steps"), steps);
        probe::printJson(output);
        return code;
    };

    clock.start();
    idle();
    tree->setCurrentIndex(tree->fileSystemModel()->index(folder));
    record(QStringLiteral("selection"));
    if (grid->folderPath() != folder) {
        return probe::fail(QStringLiteral("windowmemory: the frame did not open %1").arg(folder));
    }
    if (!stitch(QStringLiteral("stitch"))) {
        return finish(1);
    }
    QMenuBar *bar = window.menuBar();
    auto clickStep = [&](QPushButton *step) {
        clock.restart();
        stalls.restart();
        fileMenuMs = clickWithFileMenuBehind(step, bar);
    };
    clickStep(button("nextButn", nullptr));
    auto *adjusting = window.findChild<VtAdjustingFrame *>();
    if (!adjusting) {
        return finish(1);
    }
    waitForPicture(adjusting);
    record(QStringLiteral("adjusting"));
    auto *saturationBox = adjusting->findChild<QWidget *>(QStringLiteral("saturationWidget"))
                              ->findChild<QSpinBox *>(QStringLiteral("valueSpinBox"));
    saturationBox->setValue(saturation);
    probe::waitUntil([adjusting] { return !adjusting->adjustingRunner()->isBusy(); }, 600000);
    record(QStringLiteral("saturation"));
    {
        FileDialogHooks hooks;
        hooks.saveImageFileName = answerSaveImageFileName(out);
        ScopedFileDialogHooks scoped(hooks);
        window.findChild<QAction *>(QStringLiteral("saveAction"))->trigger();
    }
    record(QStringLiteral("save"));
    output.insert(QStringLiteral("saved"), QFileInfo(out).size() > 0);
    output.insert(QStringLiteral("firstPeakMb"), qRound(peakMb));

    resetPeak();
    peakMb = statusMb("VmRSS:");
    button("newButn", adjusting)->click();
    record(QStringLiteral("newPanorama"));
    if (!stitch(QStringLiteral("stitch2"))) {
        return finish(1);
    }
    auto *result = window.findChild<VtPanoramaFrame *>();
    clickStep(button("finetuneButn", result));
    auto *fineTune = window.findChild<VtFineTuneFrame *>();
    if (!fineTune) {
        return finish(1);
    }
    waitForPicture(fineTune);
    record(QStringLiteral("finetune"));
    const QList<VtOverlapArea> &areas = VtPanoramaProject::instance().areas();
    int overlap = -1;
    for (int i = 0; i < areas.size(); ++i) {
        if (areas.at(i).hasControlPoints) {
            overlap = i;
            break;
        }
    }
    if (overlap < 0) {
        return finish(1);
    }
    emit fineTune->finetuneAreaSelected(overlap);
    // The step ends when the photos are shown (or have led back).
    probe::waitUntil(
        [&window] {
            auto *points = window.findChild<VtAdjustPointFrame *>();
            return points == nullptr || !points->isReadingPhotos();
        },
        60000);
    record(QStringLiteral("controlPoints"));
    output.insert(QStringLiteral("secondPeakMb"), qRound(peakMb));
    if (window.workflowState() != STATE_ADJUST_POINTS) {
        return finish(1);
    }

    // Back to fine-tuning, and a click on the middle of that overlap's seam.
    auto *points = window.findChild<VtAdjustPointFrame *>();
    button("cancelButn", points)->click();
    probe::waitUntil([&window, fineTune] { return window.workflowState() == STATE_FINETUNE && fineTune->isVisible(); },
                     10000);
    record(QStringLiteral("backToFinetune"));
    button("blendButton", fineTune)->click();
    FinetuneGraphicsImageViewer *seamViewer = fineTune->finetuneViewer();
    VtBlendPointItem *seam = seamViewer->blendItems().value(overlap);
    if (seam == nullptr || seam->outline().path.isEmpty()) {
        return finish(1);
    }
    QJsonObject seamRow;
    {
        const QPoint pixel = seam->outline().path.at(seam->outline().path.size() / 2);
        const VtItemMapping map = VtItemMapping::ofParent(seam, seamViewer->devicePixelRatioUsed());
        const QPointF at = map.toItem(pixel) + QPointF(map.scale / 2, map.scale / 2);
        const QPoint inView = seamViewer->mapFromScene(seam->mapToScene(at));
        bool ended = false;
        bool accepted = false;
        QObject::connect(fineTune, &VtFineTuneFrame::edited, fineTune, [&] { ended = accepted = true; });
        QObject::connect(seamViewer, &FinetuneGraphicsImageViewer::controlPointsInvalid, fineTune,
                         [&] { ended = true; });
        clock.restart();
        stalls.restart();
        const double cpuBefore = threadCpuMs();
        probe::postClick(seamViewer->viewport(), inView);
        QJsonArray waits;
        do {
            waits.append(qRound(clickFileMenu(bar) * 10) / 10.0);
            // A user's pace, about ten clicks a second.
            probe::waitUntil([&ended] { return ended; }, 100);
        } while (!ended && waits.size() < 10000);
        waitForPicture(fineTune);
        seamRow.insert(QStringLiteral("seamAccepted"), accepted);
        seamRow.insert(QStringLiteral("fileMenuWaitsMs"), waits);
        seamRow.insert(QStringLiteral("threadCpuMs"), qRound(threadCpuMs() - cpuBefore));
    }
    record(QStringLiteral("seamClick"));
    {
        QJsonObject row = steps.last().toObject();
        for (auto it = seamRow.constBegin(); it != seamRow.constEnd(); ++it) {
            row.insert(it.key(), it.value());
        }
        steps.replace(steps.size() - 1, row);
    }
    button("alignButton", fineTune)->click();

    // The control-point frame again, one marker moved, and Apply: the
    // re-fit behind the busy dialog, until the re-fitted picture is shown.
    emit fineTune->finetuneAreaSelected(overlap);
    probe::waitUntil(
        [&window] {
            auto *frame = window.findChild<VtAdjustPointFrame *>();
            return frame == nullptr || !frame->isReadingPhotos();
        },
        60000);
    points = window.findChild<VtAdjustPointFrame *>();
    if (window.workflowState() != STATE_ADJUST_POINTS || points == nullptr) {
        return finish(1);
    }
    record(QStringLiteral("controlPointsAgain"));
    {
        int values[6];
        points->leftPointsViewer()->getPoints(values);
        const QPoint moved[3] = {QPoint(values[0] + 3, values[1]), QPoint(values[2], values[3]),
                                 QPoint(values[4], values[5])};
        points->leftPointsViewer()->setPoints(moved);
    }
    button("applyButn", points)->click();
    waitForPicture(fineTune);
    record(QStringLiteral("controlPointApply"));
    if (window.workflowState() != STATE_FINETUNE) {
        return finish(1);
    }
    clickStep(button("doneButton", fineTune));
    waitForPicture(result);
    record(QStringLiteral("done"));
    clickStep(button("cropButn", result));
    waitForPicture(result);
    record(QStringLiteral("crop"));
    auto *cropViewer = qobject_cast<CropGraphicsImageViewer *>(result->viewer()->viewer());
    const QRect valid = VtPanoramaProject::instance().validRect();
    cropViewer->showCropItem(
        valid.adjusted(valid.width() / 10, valid.height() / 10, -valid.width() / 10, -valid.height() / 10));
    clickStep(button("applyCropButn", result));
    waitForPicture(result);
    record(QStringLiteral("cropApply"));
    output.insert(QStringLiteral("croppedSize"),
                  QStringLiteral("%1x%2").arg(result->image().width()).arg(result->image().height()));
    return finish(window.workflowState() == STATE_RESULT && !result->isCropping() ? 0 : 1);
}

} // namespace

SKYLACE_PROBE_COMMAND_OWNING_APP("windowmemory",
                                 "windowmemory [--mode 0|1|2|3] [--scale 0|1] [--saturation N] --out FILE FOLDER",
                                 windowMemoryCommand);
