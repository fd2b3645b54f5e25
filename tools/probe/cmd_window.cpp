// skylace-probe window [--mode 0|1|2|3] [--scale 0|1] [--finetune] [--seams N]
// [--out FILE] [--grab OUT.png] FOLDER: the whole program's window offscreen,
// driven as a user drives it. Opens FOLDER in the photo-selection frame,
// selects every photo, picks the mode and the size, presses Next and waits in
// the busy dialog; with --finetune goes to the fine-tune frame and back with
// Done; with --seams N (implies --finetune) first clicks N times in blend
// mode on the seam of the first overlap that has control points, at points
// spread along it, each click awaited, and prints the blend points kept and
// a digest of the seam's path and of the picture shown;
// with --out saves through File > Save Panorama (the save dialog answered
// with FILE) and compares the file with the picture the window shows (read
// back in strips where the format allows).
// Prints the message boxes that came up, the state, the stitch time through
// the window, the result's size and the save's outcome. The user's settings
// are not touched: the window's settings live in a temporary folder.

#include "probe.h"
#include "support_widgets.h"

#include "filesystemtree.h"
#include "finetunegraphicsimageviewer.h"
#include "folderthumbsviewer.h"
#include "mainwindow.h"
#include "vtblendpointitem.h"
#include "vtfiledialoghooks.h"
#include "vtfinetuneframe.h"
#include "vtitemmapping.h"
#include "vtpanoramaframe.h"
#include "vttilesframev2.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Whether the image file at `path` reads back as `shown` (both seen as
// RGB32); *readable tells whether it reads at all. Where the file's reader
// can cut it, it is read in strips, so that the check never holds a second
// whole panorama beside the one the window holds.
bool readsBackAs(const QString &path, const QImage &shown, bool *readable)
{
    *readable = false;
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || !reader.supportsOption(QImageIOHandler::ClipRect)) {
        const QImage saved(path);
        *readable = !saved.isNull();
        return *readable && saved.convertToFormat(QImage::Format_RGB32) == shown.convertToFormat(QImage::Format_RGB32);
    }
    constexpr qint64 stripBytes = qint64(32) << 20;
    const int rows = int(qBound(qint64(1), stripBytes / (qint64(size.width()) * 4), qint64(size.height())));
    bool equal = size == shown.size();
    for (int top = 0; top < size.height(); top += rows) {
        const QRect strip(0, top, size.width(), qMin(rows, size.height() - top));
        QImageReader part(path);
        part.setClipRect(strip);
        const QImage saved = part.read();
        if (saved.size() != strip.size()) {
            return false;
        }
        equal = equal &&
                saved.convertToFormat(QImage::Format_RGB32) == shown.copy(strip).convertToFormat(QImage::Format_RGB32);
    }
    *readable = true;
    return equal;
}

QString digest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// `count` clicks in blend mode on the seam of the first overlap that has
// control points, at points spread along its path as it was, each awaited
// until its re-blend has ended; what they left.
QJsonObject clickSeams(VtFineTuneFrame *fineTune, int count)
{
    QJsonObject out;
    fineTune->findChild<QPushButton *>(QStringLiteral("blendButton"))->click();
    FinetuneGraphicsImageViewer *viewer = fineTune->finetuneViewer();
    VtBlendPointItem *seam = nullptr;
    for (VtBlendPointItem *item : viewer->blendItems()) {
        if (item->isVisible() && !item->outline().path.isEmpty()) {
            seam = item;
            break;
        }
    }
    if (seam == nullptr) {
        return out;
    }
    const QList<QPoint> path = seam->outline().path;
    int ended = 0;
    int accepted = 0;
    QObject::connect(fineTune, &VtFineTuneFrame::edited, fineTune, [&] { ++ended, ++accepted; });
    QObject::connect(viewer, &FinetuneGraphicsImageViewer::controlPointsInvalid, fineTune, [&] { ++ended; });
    QJsonArray clicks;
    for (int k = 0; k < count; ++k) {
        const QPoint pixel = path.at(int(qint64(k + 1) * path.size() / (count + 1)));
        const VtItemMapping map = VtItemMapping::ofParent(seam, viewer->devicePixelRatioUsed());
        const QPointF at = map.toItem(pixel) + QPointF(map.scale / 2, map.scale / 2);
        const int before = ended;
        probe::postClick(viewer->viewport(), viewer->mapFromScene(seam->mapToScene(at)));
        // A click that is no valid insertion (of the point under the
        // pointer) ends nothing.
        probe::waitUntil([&] { return ended > before; }, 120000);
        probe::waitUntil([fineTune] { return !fineTune->isPreparingImage(); }, 120000);
        clicks.append(QJsonArray{pixel.x(), pixel.y()});
    }
    out.insert(QStringLiteral("clicked"), clicks);
    out.insert(QStringLiteral("accepted"), accepted);
    QJsonArray points;
    QByteArray pathBytes;
    const VtSeamOutline outline = seam->outline();
    for (const QPoint &p : outline.blendPoints) {
        points.append(QJsonArray{p.x(), p.y()});
    }
    for (const QPoint &p : outline.path) {
        pathBytes += QByteArray::number(p.x()) + ',' + QByteArray::number(p.y()) + ';';
    }
    out.insert(QStringLiteral("blendPoints"), points);
    out.insert(QStringLiteral("pathMd5"), digest(pathBytes));
    const QImage shown = fineTune->image().convertToFormat(QImage::Format_RGB32);
    out.insert(QStringLiteral("shownMd5"),
               digest(QByteArray::fromRawData(reinterpret_cast<const char *>(shown.constBits()),
                                              qsizetype(shown.sizeInBytes()))));
    fineTune->findChild<QPushButton *>(QStringLiteral("alignButton"))->click();
    return out;
}

int windowCommand(const QStringList &all)
{
    // The window remembers folders: its settings live in a temporary folder.
    const probe::WindowApplication app(all);
    if (!app.isValid()) {
        return probe::fail(QStringLiteral("window: no temporary folder"));
    }

    probe::Options options(all.mid(2));
    int mode = 0;
    int scale = 0;
    bool numbersOk = options.takeInt(QStringLiteral("--mode"), 0, 3, &mode);
    numbersOk = options.takeInt(QStringLiteral("--scale"), 0, 1, &scale) && numbersOk;
    int seams = 0;
    numbersOk = options.takeInt(QStringLiteral("--seams"), 0, 30, &seams) && numbersOk;
    const bool finetune = options.flag(QStringLiteral("--finetune")) || seams > 0;
    const QString out = options.take(QStringLiteral("--out"));
    const QString grab = options.take(QStringLiteral("--grab"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("window: unknown option %1").arg(options.unknownOption()));
    }
    if (!numbersOk) {
        return probe::fail(QStringLiteral("window: --mode wants 0 to 3, --scale 0 or 1, --seams 0 to 30"));
    }
    if (options.positional().size() != 1 || !QFileInfo(options.positional().first()).isDir()) {
        return probe::fail(QStringLiteral("window: expected one folder of photos"));
    }
    const QString folder = QFileInfo(options.positional().first()).absoluteFilePath();

    MainWindow window;
    window.resize(1280, 760);
    window.show();

    // Every message box is recorded and answered with its default button.
    const probe::BoxAnswerer boxes;

    auto *tiles = window.findChild<VtTilesFrameV2 *>();
    auto *tree = window.findChild<FileSystemTree *>(QStringLiteral("systemTree"));
    auto *grid = window.findChild<FolderThumbsViewer *>(QStringLiteral("thumbsViewer"));
    if (!tiles || !tree || !grid) {
        return probe::fail(QStringLiteral("window: the photo-selection frame is incomplete"));
    }
    auto idle = [grid] {
        for (int i = 0; i < 5; ++i) {
            probe::waitUntil([grid] { return !grid->isBusy() && !grid->isLoading(); }, 60000);
            QCoreApplication::processEvents();
        }
    };
    idle();
    tree->setCurrentIndex(tree->fileSystemModel()->index(folder));
    idle();
    if (grid->folderPath() != folder) {
        return probe::fail(QStringLiteral("window: the frame did not open %1").arg(folder));
    }
    const char *radios[] = {"horizontalRadio", "verticalRadio", "fullRadio", "tileRadio"};
    window.findChild<QRadioButton *>(QLatin1String(radios[mode]))->click();
    window.findChild<QComboBox *>(QStringLiteral("sizeComboBox"))->setCurrentIndex(scale);
    grid->selectAll();
    QJsonObject result;
    result.insert(QStringLiteral("photos"), static_cast<int>(tiles->selectedFiles().size()));

    QElapsedTimer stitchClock;
    stitchClock.start();
    window.findChild<QPushButton *>(QStringLiteral("nextButn"))->click();
    result.insert(QStringLiteral("stitchMs"), static_cast<double>(stitchClock.elapsed()));
    // A failure box comes 10 ms after the result.
    probe::waitUntil([] { return false; }, 200);

    auto *panorama = window.findChild<VtPanoramaFrame *>();
    if (window.workflowState() == STATE_RESULT && panorama) {
        result.insert(QStringLiteral("width"), panorama->image().width());
        result.insert(QStringLiteral("height"), panorama->image().height());
        if (finetune) {
            panorama->findChild<QPushButton *>(QStringLiteral("finetuneButn"))->click();
            result.insert(QStringLiteral("finetuneState"), window.workflowState());
            // The frame makes its picture on a worker; Done waits for it.
            if (auto *fineTune = window.findChild<VtFineTuneFrame *>()) {
                probe::waitUntil([fineTune] { return !fineTune->isPreparingImage(); }, 120000);
                if (seams > 0) {
                    result.insert(QStringLiteral("seamEdits"), clickSeams(fineTune, seams));
                }
            }
            if (auto *done = window.findChild<QPushButton *>(QStringLiteral("doneButton"))) {
                done->click();
            }
            // The result frame then makes the cropped picture on its worker.
            probe::waitUntil([panorama] { return !panorama->isPreparingImage(); }, 120000);
        }
        if (!out.isEmpty()) {
            FileDialogHooks hooks;
            hooks.saveImageFileName = answerSaveImageFileName(out);
            ScopedFileDialogHooks scoped(hooks);
            window.findChild<QAction *>(QStringLiteral("saveAction"))->trigger();
            bool readable = false;
            const bool equal = readsBackAs(out, panorama->image(), &readable);
            result.insert(QStringLiteral("saved"), readable);
            result.insert(QStringLiteral("savedEqualsShown"), equal);
        }
    }
    result.insert(QStringLiteral("state"), window.workflowState());
    result.insert(QStringLiteral("boxes"), boxes.texts());
    if (!grab.isEmpty() && !window.grab().save(grab)) {
        return probe::fail(QStringLiteral("window: cannot write %1").arg(grab));
    }
    probe::printJson(result);
    return window.workflowState() == STATE_RESULT ? 0 : 1;
}

} // namespace

SKYLACE_PROBE_COMMAND_OWNING_APP(
    "window",
    "window [--mode 0|1|2|3] [--scale 0|1] [--finetune] [--seams N] [--out FILE] [--grab OUT.png] "
    "FOLDER",
    windowCommand);
