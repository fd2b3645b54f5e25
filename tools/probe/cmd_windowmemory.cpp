// skylace-probe windowmemory [--mode 0|1|2|3] [--scale 0|1] [--saturation N]
// --out FILE.jpg FOLDER: the memory of two panoramas made one after the
// other in one main window, driven offscreen as a user drives it.
// First panorama: open FOLDER, select every photo, stitch (Next), go on to
// adjusting (Next), set the saturation (typed into its box), save through
// File > Save Panorama (the dialog answered with FILE). Then New Panorama,
// which brings the photo selection back, and the second panorama: stitch
// again, Fine-tune, and open the first overlap that has control points (as
// a double-click on it does). Prints, after each step, the process's
// resident memory, the peak of the panorama so far (the peak is reset when
// the second one starts), and what the C library's heap holds in use and
// free, so that memory a step still holds can be told from memory the
// allocator keeps.

#include "probe.h"
#include "support_widgets.h"

#include "filesystemtree.h"
#include "folderthumbsviewer.h"
#include "mainwindow.h"
#include "vtadjustingframe.h"
#include "vtadjustingrunner.h"
#include "vtfiledialoghooks.h"
#include "vtfinetuneframe.h"
#include "vtpanoramaproject.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <cstdio>
#include <cstdlib>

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

QJsonObject measure(const QString &step, const QElapsedTimer &clock)
{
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
            probe::waitUntil([grid] { return !grid->isBusy(); }, 60000);
            QCoreApplication::processEvents();
        }
    };
    QJsonArray steps;
    QElapsedTimer clock;
    auto record = [&](const QString &step) {
        idle();
        steps.append(measure(step, clock));
        clock.restart();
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
        button("nextButn", nullptr)->click();
        // A failure box comes 10 ms after the result.
        probe::waitUntil([] { return false; }, 200);
        record(step);
        return window.workflowState() == STATE_RESULT;
    };
    QJsonObject result;
    auto finish = [&](int code) {
        result.insert(QStringLiteral("state"), window.workflowState());
        result.insert(QStringLiteral("boxes"), boxes.texts());
        result.insert(QStringLiteral("steps"), steps);
        probe::printJson(result);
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
    button("nextButn", nullptr)->click();
    record(QStringLiteral("adjusting"));
    auto *adjusting = window.findChild<VtAdjustingFrame *>();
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
    result.insert(QStringLiteral("saved"), QFileInfo(out).size() > 0);
    result.insert(QStringLiteral("firstPeakMb"), qRound(statusMb("VmHWM:")));

    resetPeak();
    button("newButn", adjusting)->click();
    record(QStringLiteral("newPanorama"));
    if (!stitch(QStringLiteral("stitch2"))) {
        return finish(1);
    }
    button("finetuneButn", nullptr)->click();
    record(QStringLiteral("finetune"));
    auto *fineTune = window.findChild<VtFineTuneFrame *>();
    const QList<VtOverlapArea> &areas = VtPanoramaProject::instance().areas();
    for (int i = 0; i < areas.size(); ++i) {
        if (areas.at(i).hasControlPoints) {
            emit fineTune->finetuneAreaSelected(i);
            break;
        }
    }
    record(QStringLiteral("controlPoints"));
    result.insert(QStringLiteral("secondPeakMb"), qRound(statusMb("VmHWM:")));
    return finish(window.workflowState() == STATE_ADJUST_POINTS ? 0 : 1);
}

} // namespace

SKYLACE_PROBE_COMMAND_OWNING_APP("windowmemory",
                                 "windowmemory [--mode 0|1|2|3] [--scale 0|1] [--saturation N] --out FILE FOLDER",
                                 windowMemoryCommand);
