// The main window's workflow against the scripted fake engine: Next from the
// photo-selection frame, the busy dialog, the failure boxes of a stitch, the
// result, fine-tune and control-point states with their actions, the refit
// and the crop it keeps, zoom routing, saving, and the close and New
// Panorama prompts whenever work is unsaved.

#include "VtAdjustingProcessor.h"
#include "VtAdjustingSettings.h"
#include "cropgraphicsimageviewer.h"
#include "finetunegraphicsimageviewer.h"
#include "imageviewerwidget.h"
#include "qprogressindicator.h"
#include "qsliderwidget.h"
#include "qtoast.h"
#include "qwaitingdialog.h"
#include "support_fakeengine.h"
#include "support_gate.h"
#include "support_peakmemory.h"
#include "support_pictures.h"
#include "support_seamclick.h"
#include "support_window.h"
#include "vtadjustingframe.h"
#include "vtadjustingrunner.h"
#include "vtadjustpointframe.h"
#include "vtbgrdata.h"
#include "vtblendpointitem.h"
#include "vtfiledialoghooks.h"
#include "vtfinetuneframe.h"
#include "vtimagememory.h"
#include "vtitemmapping.h"
#include "vtpanoramaframe.h"
#include "vtpanoramaproject.h"
#include "vtpictureworker.h"
#include "vtsettings.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using windowtesting::BoxAnswerer;

namespace {

// `image` as the adjusting processor makes it with `settings`.
QImage adjustedPicture(const QImage &image, const VtAdjustingSettings &settings)
{
    std::unique_ptr<VtBGRData> buffer(VtBGRData::fromImage(image.convertToFormat(QImage::Format_ARGB32)));
    VtAdjustingProcessor processor(buffer->width(), buffer->height());
    processor.setSettings(settings);
    processor.process(buffer->pixels(), buffer->width(), buffer->height(), buffer->stride());
    return buffer->toImage();
}

// What a frame showed when a busy dialog went away.
struct ShownAtClose {
    bool visible = false;
    QSize picture;     // the frame's image
    QSize painted;     // the picture its viewer held when it last painted
    QString sizeLabel; // empty for a frame without one
};

// Notes, each time a busy dialog hides, what the frame `frame` returns
// shows; and follows every viewer's paints for that.
class BusyDialogWatcher : public QObject {
public:
    explicit BusyDialogWatcher(std::function<VtImageFrameV2 *()> frame) : m_frame(std::move(frame))
    {
        qApp->installEventFilter(this);
    }
    ~BusyDialogWatcher() override { qApp->removeEventFilter(this); }

    const QList<ShownAtClose> &closes() const { return m_closes; }
    int shows() const { return m_shows; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *viewer = qobject_cast<GraphicsImageViewer *>(watched->parent());
            if (viewer && watched == viewer->viewport()) {
                m_painted[viewer] = viewer->sourceSize();
            }
        } else if (qobject_cast<QWaitingDialog *>(watched) &&
                   (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
            if (event->type() == QEvent::Show) {
                ++m_shows;
                return false;
            }
            ShownAtClose shown;
            if (VtImageFrameV2 *frame = m_frame()) {
                shown.visible = frame->isVisible();
                shown.picture = frame->image().size();
                shown.painted = frame->viewer() ? m_painted.value(frame->viewer()->viewer()) : QSize();
                if (auto *label = frame->findChild<QLabel *>(QStringLiteral("sizeLabel"))) {
                    shown.sizeLabel = label->text();
                }
            }
            m_closes.append(shown);
        }
        return false;
    }

private:
    std::function<VtImageFrameV2 *()> m_frame;
    QHash<QObject *, QSize> m_painted;
    QList<ShownAtClose> m_closes;
    int m_shows = 0;
};

class MainWindowWorkflowTest : public windowtesting::WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        fakeengine::reset();
        openWindow();
    }

    QAction *action(const char *name) const { return m_window->findChild<QAction *>(QLatin1String(name)); }

    // The save action and the four zoom actions, in that order.
    QList<bool> actionsEnabled() const
    {
        QList<bool> enabled;
        for (const char *name :
             {"saveAction", "actualSizeAction", "fitWindowAction", "zoomInAction", "zoomOutAction"}) {
            enabled << action(name)->isEnabled();
        }
        return enabled;
    }

    // A successful stitch through the window: `count` photos in `mode`; the
    // scripted result is a 400 x 300 picture with an overlap per neighbour
    // pair (a 2-column grid for the tile mode).
    void stitch(int mode = STITCH_HORIZONTAL, int count = 3, QSize photoSize = QSize(220, 200))
    {
        fakeengine::Script &script = fakeengine::reset();
        QImage image = uitesting::gradient(m_panorama.width(), m_panorama.height());
        script.stitch.image = image;
        script.stitch.crop = {10, 10, m_panorama.width() - 10, m_panorama.height() - 10};
        script.refit.image = uitesting::gradient(420, 300);
        script.refit.crop = {0, 0, 420, 300};
        std::vector<RECT> overlaps;
        if (mode == STITCH_TILE) {
            script.gridCols = 2;
            script.gridRows = count / 2;
            script.stitch.cols = 2;
            script.stitch.rows = count / 2;
            // Two overlaps inside the rows, then one between them.
            overlaps = {RECT{180, 150, 220, 300}, RECT{180, 0, 220, 150}, RECT{0, 130, 200, 170}};
        } else {
            for (int i = 0; i + 1 < count; ++i) {
                overlaps.push_back(RECT{100 + 120 * i, 0, 160 + 120 * i, 300});
            }
        }
        script.stitch.overlaps = overlaps;
        script.refit.overlaps = overlaps;
        for (int i = 0; i < 3; ++i) {
            script.points[size_t(i)].ptImage = POINT{40 + 60 * i, 40 + 50 * (i % 2) + 20 * i};
            script.points[size_t(i)].ptNeighbour = script.points[size_t(i)].ptImage;
        }
        if (m_scripted) {
            m_scripted(script);
        }
        const QString folder = photoFolder(QStringLiteral("photos%1").arg(m_folders++), count, photoSize);
        const char *radio = mode == STITCH_TILE       ? "tileRadio"
                            : mode == STITCH_VERTICAL ? "verticalRadio"
                                                      : "horizontalRadio";
        m_window->findChild<QRadioButton *>(QLatin1String(radio))->click();
        windowtesting::choosePhotos(m_window.get(), folder);
        // Without its photos chosen, Next would wait in a box nobody answers.
        if (HasFatalFailure()) {
            return;
        }
        windowtesting::pressNext(m_window.get());
        ASSERT_EQ(m_window->workflowState(), STATE_RESULT);
    }

    VtPanoramaFrame *resultFrame() const { return m_window->findChild<VtPanoramaFrame *>(); }
    VtFineTuneFrame *fineTuneFrame() const { return m_window->findChild<VtFineTuneFrame *>(); }
    VtAdjustingFrame *adjustingFrame() const { return m_window->findChild<VtAdjustingFrame *>(); }
    QList<VtAdjustPointFrame *> pointFrames() const { return m_window->findChildren<VtAdjustPointFrame *>(); }

    // From the result to the fine-tune frame.
    void fineTune()
    {
        windowtesting::button(resultFrame(), "finetuneButn")->click();
        ASSERT_EQ(m_window->workflowState(), STATE_FINETUNE);
        ASSERT_TRUE(frametesting::waitForPicture(fineTuneFrame()));
    }

    // The fine-tune frame reports overlap `index` chosen; the control-point
    // frame's photos are then awaited.
    void chooseOverlap(int index)
    {
        QMetaObject::invokeMethod(fineTuneFrame(), "finetuneAreaSelected", Q_ARG(int, index));
        uitesting::waitUntil(
            [this] {
                const QList<VtAdjustPointFrame *> frames = pointFrames();
                return frames.isEmpty() || !frames.first()->isReadingPhotos();
            },
            10000);
    }

    // A stitch in fine-tuning whose control-point frame a first visit to
    // overlap 0 made and Cancel left: that frame, or null (the failure
    // reported) when the way there failed.
    VtAdjustPointFrame *pointFrameVisitedOnce()
    {
        stitch();
        fineTune();
        chooseOverlap(0);
        VtAdjustPointFrame *points = pointFrames().value(0);
        if (m_window->workflowState() != STATE_ADJUST_POINTS || points == nullptr) {
            ADD_FAILURE() << "the control-point frame was not shown";
            return nullptr;
        }
        windowtesting::button(points, "cancelButn")->click();
        if (!uitesting::waitUntil([this] { return fineTuneFrame()->isVisible(); })) {
            ADD_FAILURE() << "Cancel did not go back to fine-tuning";
            return nullptr;
        }
        return points;
    }

    // Saves through the File menu to `path`; no failure box may come.
    void saveTo(const QString &path)
    {
        FileDialogHooks hooks;
        hooks.saveImageFileName = answerSaveImageFileName(path);
        ScopedFileDialogHooks answered(hooks);
        BoxAnswerer failures;
        action("saveAction")->trigger();
        EXPECT_TRUE(failures.texts().isEmpty());
    }

    // Whether a close asks (answered Cancel, so the window stays); the
    // event goes straight to the window, which is never hidden in between.
    bool closeAsks()
    {
        BoxAnswerer boxes(QStringLiteral("IDS_CANCEL"));
        QCloseEvent event;
        QCoreApplication::sendEvent(m_window.get(), &event);
        const bool asked = !boxes.texts().isEmpty();
        EXPECT_EQ(event.isAccepted(), !asked) << "the window would close although asked, or stay unasked";
        EXPECT_EQ(m_window->hasUnsavedWork(), asked);
        return asked;
    }

    // An accepted seam re-blend in the fine-tune frame: its picture changes.
    void editSeam(const QColor &colour)
    {
        QImage edited = fineTuneFrame()->image();
        edited.fill(colour);
        ASSERT_TRUE(QMetaObject::invokeMethod(fineTuneFrame(), "onControlPointsAdjusted", Q_ARG(int, 0),
                                              Q_ARG(QImage, edited)));
    }

    // `count` w x h photos named p00.png, p01.png, … in a new subfolder.
    QString photoFolder(const QString &name, int count, QSize size)
    {
        const QString folder = m_dir.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < count; ++i) {
            uitesting::gradient(size.width(), size.height())
                .save(QStringLiteral("%1/p%2.png").arg(folder).arg(i, 2, 10, QLatin1Char('0')));
        }
        return folder;
    }

    // A click at result pixel `p` on the seam item of overlap `index` (blend
    // mode), as the scene delivers it; the re-blend it starts is not
    // awaited.
    void pressSeam(int index, QPoint p)
    {
        auto *viewer = fineTuneFrame()->finetuneViewer();
        ASSERT_GT(viewer->blendItems().size(), index);
        VtBlendPointItem *item = viewer->blendItems().at(index);
        ASSERT_TRUE(item->isVisible());
        widgettesting::clickSeamItem(item, viewer->devicePixelRatioUsed(), p);
    }

    // The next stitches give each overlap a seam straight down its middle.
    void scriptSeams()
    {
        m_scripted = [height = m_panorama.height()](fakeengine::Script &script) {
            std::vector<uint16_t> seam = {uint16_t(height + 2), uint16_t(height)};
            seam.resize(size_t(height) + 2, 30);
            script.stitch.seams.assign(script.stitch.overlaps.size(), seam);
            script.refit.seams = script.stitch.seams;
        };
    }

    // The engine's re-blends give a panorama filled with `colour`.
    static void scriptPreview(const QColor &colour, QSize size)
    {
        QImage preview(size, QImage::Format_RGB888);
        preview.fill(colour);
        fakeengine::script().preview = preview;
    }

    // Holds `worker` at `gate`: what it is asked next waits behind it.
    static void hold(VtPictureWorker &worker, const testsupport::Gate &gate)
    {
        worker.request([pass = gate.passer()]() -> VtPictureWorker::Delivery {
            pass();
            return {};
        });
    }

    // A stitch, a seam edit painted dark cyan in the fine-tune frame, and
    // Done, with the result frame's worker held at `gate`: the crop of the
    // edited panorama waits there.
    void doneWithTheResultHeld(const testsupport::Gate &gate)
    {
        stitch();
        fineTune();
        editSeam(Qt::darkCyan);
        hold(resultFrame()->pictureWorker(), gate);
        windowtesting::button(fineTuneFrame(), "doneButton")->click();
    }

    // A save hook that answers `path` and lets the worker held at `gate` go
    // on through the event loop: only once the save waits there for it.
    static FileDialogHooks saveOpening(const QString &path, testsupport::Gate &gate)
    {
        FileDialogHooks hooks;
        hooks.saveImageFileName = [&gate, answer = answerSaveImageFileName(path)](
                                      QWidget *parent, QString &file, const QString &start, const QString &filter) {
            QTimer::singleShot(0, [&gate] { gate.open(); });
            return answer(parent, file, start, filter);
        };
        return hooks;
    }

    int m_folders = 0;
    // The scripted stitch result's size.
    QSize m_panorama{400, 300};
    // Adds to the script of the next stitches.
    std::function<void(fakeengine::Script &)> m_scripted;
};

TEST_F(MainWindowWorkflowTest, NextWithoutPhotosDoesNothing)
{
    const QString folder = photoFolder(QStringLiteral("some"), 3, QSize(220, 200));
    windowtesting::choosePhotos(m_window.get(), folder, 0);
    BoxAnswerer boxes;
    // Straight to the window's slot: the frame itself refuses an empty
    // selection before it asks the window.
    QMetaObject::invokeMethod(m_window.get(), "next", Q_ARG(QFrame *, windowtesting::tilesFrame(m_window.get())));
    uitesting::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(fakeengine::record().created, 0);
    EXPECT_EQ(m_window->workflowState(), STATE_PHOTO_SELECTION);
}

// Every failure of a stitch gives exactly one box with its own text; the
// window stays in photo selection with the selection as it was.
TEST_F(MainWindowWorkflowTest, EachStitchFailureShowsOneBox)
{
    const QString damaged = QStringLiteral("Some selected photos are not supported or damaged.");
    const QString failed = QStringLiteral("IDS_STITCH_FAILED");
    const QString cache = QStringLiteral("/home/someone/.cache/Skylace/Panorama");
    const QString good = photoFolder(QStringLiteral("good"), 3, QSize(220, 200));
    const QString small = photoFolder(QStringLiteral("small"), 2, QSize(150, 100));
    const QString mixed = photoFolder(QStringLiteral("mixed"), 1, QSize(220, 200));
    uitesting::gradient(300, 200).save(mixed + QStringLiteral("/p01.png"));
    const QString broken = photoFolder(QStringLiteral("broken"), 1, QSize(220, 200));
    uitesting::writeBytes(broken + QStringLiteral("/p01.png"), QByteArray("\x89PNG\r\n\x1a\n not a picture", 22));

    struct Case {
        const char *name;
        QString folder;
        fakeengine::Op op;
        int code; // scripted for `op`; 0: none
        bool noBitmap;
        QString text;
        QStringList link = {}; // the photos the engine names as not joined
    };
    const QString noLayout =
        QStringLiteral("These photos could not be joined as a horizontal panorama. Each photo must overlap the "
                       "next one, with enough detail in the overlap to match them. If the photos do not form one "
                       "row, try another stitch mode.");
    const Case cases[] = {
        // The selection lists its photos from the last selected: p01 first.
        {"sizes differ", mixed, fakeengine::Op::Other, 0, false,
         QStringLiteral("p00.png (220 × 200 pixels) does not have the same pixel size as p01.png (300 × 200 "
                        "pixels); photos of different sizes cannot be stitched.")},
        {"too small", small, fakeengine::Op::Other, 0, false,
         QStringLiteral("p01.png is too small to be stitched (150 × 100 pixels).")},
        {"unreadable photo", broken, fakeengine::Op::Other, 0, false,
         QStringLiteral("p01.png cannot be read: the file is damaged or its format is not supported.")},
        {"invalid argument", good, fakeengine::Op::SetImages, -2, false, damaged},
        {"bad input", good, fakeengine::Op::Stitch, -3, false, damaged},
        {"geometry", good, fakeengine::Op::Stitch, -4, false, failed},
        {"no layout", good, fakeengine::Op::Stitch, -5, false, noLayout},
        {"no layout, a link named",
         good,
         fakeengine::Op::Stitch,
         -5,
         false,
         noLayout + QStringLiteral(" p02.png could not be joined to p00.png."),
         {good + QStringLiteral("/p02.png"), good + QStringLiteral("/p00.png")}},
        {"out of memory", good, fakeengine::Op::Stitch, -1001, false, failed},
        {"no bitmap", good, fakeengine::Op::Other, 0, true, failed},
        {"cache not writable", good, fakeengine::Op::Other, STITCH_E_SCRATCH, false,
         QStringLiteral("The cache folder %1 cannot be written.").arg(cache)},
        {"cache full", good, fakeengine::Op::Other, STITCH_E_SCRATCHFULL, false,
         QStringLiteral("The disk that holds the cache folder %1 is full.").arg(cache)},
        {"scratch write failed in the stitch", good, fakeengine::Op::Stitch, STITCH_E_SCRATCHFULL, false,
         QStringLiteral("The disk that holds the cache folder %1 is full.").arg(cache)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fakeengine::Script &script = fakeengine::reset();
        script.stitch.image = uitesting::gradient(400, 200);
        script.stitch.noBitmap = c.noBitmap;
        script.scratchRoot = cache;
        script.failedLinkA = c.link.value(0);
        script.failedLinkB = c.link.value(1);
        if (c.op == fakeengine::Op::Other && c.code != 0) {
            // The engine context cannot be made: the code is why.
            script.createFails = true;
            script.createStatus = c.code;
        } else if (c.code != 0) {
            script.pushCodes(c.op, {c.code});
        }
        windowtesting::choosePhotos(m_window.get(), c.folder);
        const QStringList chosen = windowtesting::tilesFrame(m_window.get())->selectedFiles();
        ASSERT_FALSE(chosen.isEmpty());
        BoxAnswerer boxes;
        windowtesting::pressNext(m_window.get());
        EXPECT_EQ(boxes.texts(), QStringList{c.text});
        EXPECT_EQ(m_window->workflowState(), STATE_PHOTO_SELECTION);
        EXPECT_TRUE(windowtesting::tilesFrame(m_window.get())->isVisible());
        EXPECT_EQ(windowtesting::tilesFrame(m_window.get())->selectedFiles(), chosen);
        EXPECT_EQ(fakeengine::record().created, script.createFails ? 0 : 1);
        // Nothing of the failed request stays: its engine, with the photos
        // it decoded, is gone (freed on the release thread).
        EXPECT_EQ(VtPanoramaProject::instance().engine(), nullptr);
        VtImageMemory::waitForReleasedMemory();
        EXPECT_EQ(fakeengine::record().liveContexts, 0);
    }
}

// A zero code without a picture is no result either.
TEST_F(MainWindowWorkflowTest, SuccessCodeWithoutPictureIsAFailure)
{
    BoxAnswerer boxes;
    QMetaObject::invokeMethod(m_window.get(), "stitchFinished", Q_ARG(QImage, QImage()), Q_ARG(int, 0));
    uitesting::waitUntil([&] { return !boxes.texts().isEmpty(); }, 2000);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("IDS_STITCH_FAILED")});
    EXPECT_EQ(m_window->workflowState(), STATE_PHOTO_SELECTION);
}

// The failure box waits for the event loop and is not shown once the window
// is gone.
TEST_F(MainWindowWorkflowTest, FailureBoxNeedsTheWindow)
{
    BoxAnswerer boxes;
    QMetaObject::invokeMethod(m_window.get(), "stitchFinished", Q_ARG(QImage, QImage()), Q_ARG(int, -5));
    EXPECT_TRUE(boxes.texts().isEmpty());
    m_window.reset();
    uitesting::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(MainWindowWorkflowTest, StitchShowsTheCroppedResult)
{
    ASSERT_EQ(actionsEnabled(), QList<bool>({false, false, false, false, false}));
    BoxAnswerer boxes;
    stitch();
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_FALSE(windowtesting::tilesFrame(m_window.get())->isVisible());
    ASSERT_TRUE(resultFrame()->isVisible());
    EXPECT_EQ(resultFrame()->image(), VtPanoramaProject::instance().croppedResult());
    EXPECT_EQ(resultFrame()->image().size(), QSize(380, 280));
    EXPECT_TRUE(action("saveAction")->isEnabled());
    // The frame's own zoom state decides the zoom actions.
    EXPECT_TRUE(action("zoomInAction")->isEnabled() || action("zoomOutAction")->isEnabled());
}

// The busy sign stays until the result is on screen: when the dialog of a
// stitch or a refit goes, the frame of the next state is visible and has
// painted the new picture (photos large enough to keep the dialog up).
TEST_F(MainWindowWorkflowTest, BusyDialogClosesOnlyOnceTheResultIsShown)
{
    {
        SCOPED_TRACE("stitch");
        BusyDialogWatcher watcher([this]() -> VtImageFrameV2 * { return resultFrame(); });
        stitch(STITCH_TILE, 4, QSize(1600, 1200));
        ASSERT_EQ(watcher.shows(), 1);
        ASSERT_EQ(watcher.closes().size(), 1);
        const ShownAtClose &shown = watcher.closes().first();
        EXPECT_TRUE(shown.visible);
        EXPECT_EQ(shown.picture, QSize(380, 280));
        EXPECT_EQ(shown.painted, QSize(380, 280));
        EXPECT_EQ(shown.sizeLabel, QStringLiteral("380 x 280 Pix"));
    }
    fineTune();
    chooseOverlap(0);
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
    {
        SCOPED_TRACE("refit");
        BusyDialogWatcher watcher([this]() -> VtImageFrameV2 * { return fineTuneFrame(); });
        windowtesting::button(pointFrames().first(), "applyButn")->click();
        ASSERT_EQ(m_window->workflowState(), STATE_FINETUNE);
        ASSERT_EQ(watcher.closes().size(), watcher.shows());
        for (const ShownAtClose &shown : watcher.closes()) {
            EXPECT_TRUE(shown.visible);
            // The refitted result, uncropped.
            EXPECT_EQ(shown.picture, QSize(420, 300));
            EXPECT_EQ(shown.painted, QSize(420, 300));
        }
    }
}

// The panorama is held once: the project's cropped result, the result
// frame's picture, the pixmap its viewer paints and the adjusting frame's
// picture before any adjustment are the same pixels; saving writes them.
TEST_F(MainWindowWorkflowTest, OnePanoramaSharedByTheProjectTheFramesAndTheViewers)
{
    stitch();
    const QImage cropped = VtPanoramaProject::instance().croppedResult();
    ASSERT_FALSE(cropped.isNull());
    const uchar *pixels = cropped.constBits();
    EXPECT_EQ(VtPanoramaProject::instance().croppedResult().constBits(), pixels) << "made afresh";
    EXPECT_EQ(resultFrame()->image().constBits(), pixels);
    EXPECT_EQ(resultFrame()->viewer()->viewer()->pixmapImage().constBits(), pixels);

    const QString path = m_dir.filePath(QStringLiteral("result.png"));
    saveTo(path);
    EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32), cropped.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(resultFrame()->image().constBits(), pixels);

    windowtesting::button(resultFrame(), "nextButn")->click();
    ASSERT_TRUE(frametesting::waitForPicture(adjustingFrame()));
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUSTING);
    EXPECT_EQ(adjustingFrame()->image().constBits(), pixels);
    EXPECT_EQ(adjustingFrame()->viewer()->viewer()->pixmapImage().constBits(), pixels);
    // The project no longer holds it, nor anything else of the panorama:
    // the adjusted results replace the picture, and the workflow never goes
    // back to the result.
    EXPECT_TRUE(VtPanoramaProject::instance().croppedResult().isNull());
    EXPECT_EQ(VtPanoramaProject::instance().engine(), nullptr);
}

// A stitch that could not place every photo shows the panorama of the rest
// and names the photos left out.
TEST_F(MainWindowWorkflowTest, StitchNamesThePhotosItCouldNotPlace)
{
    const QString folder = photoFolder(QStringLiteral("row"), 4, QSize(220, 200));
    m_window->findChild<QRadioButton *>(QStringLiteral("horizontalRadio"))->click();
    windowtesting::choosePhotos(m_window.get(), folder);
    const QStringList chosen = windowtesting::tilesFrame(m_window.get())->selectedFiles();
    ASSERT_EQ(chosen.size(), 4);
    fakeengine::Script &script = fakeengine::reset();
    script.stitch.image = uitesting::gradient(400, 200);
    script.stitch.crop = {0, 0, 400, 200};
    script.stitch.keptPaths = QStringList{chosen[1], chosen[2]};
    script.stitch.cols = 2;
    script.stitch.rows = 1;
    BoxAnswerer boxes;
    windowtesting::pressNext(m_window.get());
    ASSERT_EQ(m_window->workflowState(), STATE_RESULT);
    uitesting::waitUntil([&] { return !boxes.texts().isEmpty(); }, 2000);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("2 of 4 photos could not be placed: %1, %2")
                                             .arg(QFileInfo(chosen[0]).fileName(), QFileInfo(chosen[3]).fileName())});
    EXPECT_TRUE(resultFrame()->isVisible());
}

TEST_F(MainWindowWorkflowTest, SaveIsOffWhileCropping)
{
    stitch();
    windowtesting::button(resultFrame(), "cropButn")->click();
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    ASSERT_TRUE(resultFrame()->isCropping());
    EXPECT_FALSE(action("saveAction")->isEnabled());
    windowtesting::button(resultFrame(), "cancelCropButn")->click();
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    EXPECT_TRUE(action("saveAction")->isEnabled());
    windowtesting::button(resultFrame(), "cropButn")->click();
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    windowtesting::button(resultFrame(), "applyCropButn")->click();
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    EXPECT_FALSE(resultFrame()->isCropping());
    EXPECT_TRUE(action("saveAction")->isEnabled());
}

// The View menu zooms the frame of the current state and nothing in the
// states without an image to zoom.
TEST_F(MainWindowWorkflowTest, ZoomGoesToTheCurrentFrame)
{
    // In photo selection the slots do nothing, even called directly.
    for (const char *slot : {"zoomIn", "zoomOut", "zoomFit", "zoomActual"}) {
        EXPECT_TRUE(QMetaObject::invokeMethod(m_window.get(), slot)) << slot;
    }
    stitch();
    action("actualSizeAction")->trigger();
    EXPECT_DOUBLE_EQ(resultFrame()->currentScale(), 1.0);
    action("zoomInAction")->trigger();
    EXPECT_GT(resultFrame()->currentScale(), 1.0);
    const double zoomed = resultFrame()->currentScale();
    action("zoomOutAction")->trigger();
    EXPECT_LT(resultFrame()->currentScale(), zoomed);

    fineTune();
    action("actualSizeAction")->trigger();
    const double resultScale = resultFrame()->currentScale();
    action("zoomInAction")->trigger();
    EXPECT_GT(fineTuneFrame()->currentScale(), 1.0);
    EXPECT_DOUBLE_EQ(resultFrame()->currentScale(), resultScale);
}

// Every state switches the five actions it holds: photo selection all off,
// the result Save on, fine-tune and control points Save off, control points
// all zoom actions off too.
TEST_F(MainWindowWorkflowTest, ActionsFollowTheState)
{
    EXPECT_EQ(actionsEnabled(), QList<bool>({false, false, false, false, false}));
    stitch(STITCH_TILE, 4);
    EXPECT_TRUE(action("saveAction")->isEnabled());
    fineTune();
    EXPECT_FALSE(action("saveAction")->isEnabled());
    chooseOverlap(0);
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
    EXPECT_EQ(actionsEnabled(), QList<bool>({false, false, false, false, false}));
    // Zoom commands reach no frame here.
    action("zoomInAction")->setEnabled(true);
    action("zoomInAction")->trigger();
    EXPECT_EQ(actionsEnabled(), QList<bool>({false, false, false, false, false}));
    windowtesting::button(pointFrames().first(), "cancelButn")->click();
    EXPECT_EQ(m_window->workflowState(), STATE_FINETUNE);
    EXPECT_FALSE(action("saveAction")->isEnabled());
    uitesting::waitUntil([this] { return fineTuneFrame()->isVisible(); }, 1000);
    EXPECT_TRUE(fineTuneFrame()->isVisible());
    windowtesting::button(fineTuneFrame(), "doneButton")->click();
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    EXPECT_EQ(m_window->workflowState(), STATE_RESULT);
    EXPECT_TRUE(resultFrame()->isVisible());
    EXPECT_TRUE(action("saveAction")->isEnabled());
}

// The control-point frame is kept for areas of its orientation, one Apply
// runs one refit, and an area of the other orientation gets a new frame.
TEST_F(MainWindowWorkflowTest, ControlPointFrameFollowsTheOrientation)
{
    stitch(STITCH_TILE, 4);
    fineTune();
    chooseOverlap(0);
    ASSERT_EQ(pointFrames().size(), 1);
    VtAdjustPointFrame *first = pointFrames().first();
    EXPECT_FALSE(first->isVertical());
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(fineTuneFrame()->isVisible());
    windowtesting::button(first, "cancelButn")->click();

    chooseOverlap(1);
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
    ASSERT_EQ(pointFrames(), QList<VtAdjustPointFrame *>{first});
    BoxAnswerer boxes;
    windowtesting::button(first, "applyButn")->click();
    EXPECT_EQ(fakeengine::record().setControlPoints.size(), 1u);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(m_window->workflowState(), STATE_FINETUNE);
    EXPECT_TRUE(fineTuneFrame()->isVisible());
    EXPECT_FALSE(first->isVisible());

    chooseOverlap(2);
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
    ASSERT_EQ(pointFrames().size(), 1);
    EXPECT_TRUE(pointFrames().first()->isVertical());
    EXPECT_TRUE(pointFrames().first()->isVisible());
}

TEST_F(MainWindowWorkflowTest, FailedRefitStaysWithThePoints)
{
    stitch(STITCH_TILE, 4);
    fineTune();
    chooseOverlap(0);
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
    fakeengine::script().pushCodes(fakeengine::Op::SetControlPoints, {-4});
    BoxAnswerer boxes;
    windowtesting::button(pointFrames().first(), "applyButn")->click();
    uitesting::waitUntil([&] { return !boxes.texts().isEmpty(); }, 2000);
    uitesting::waitUntil([] { return false; }, 100);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("IDS_FINETUNE_FAILED")});
    EXPECT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
    EXPECT_TRUE(pointFrames().first()->isVisible());
    EXPECT_EQ(fakeengine::record().setControlPoints.size(), 1u);
}

TEST_F(MainWindowWorkflowTest, OverlapTheProjectCannotFillKeepsFineTuning)
{
    stitch(STITCH_HORIZONTAL, 3);
    fineTune();
    chooseOverlap(7);
    EXPECT_EQ(m_window->workflowState(), STATE_FINETUNE);
    EXPECT_TRUE(fineTuneFrame()->isVisible());
    EXPECT_TRUE(pointFrames().isEmpty());
}

// Closing with a shown result or an adjusted picture asks first; only a
// written file or Don't Save lets the window go. Quit runs the same prompt
// as the close button.
TEST_F(MainWindowWorkflowTest, ClosePromptWithUnsavedWork)
{
    const QString written = m_dir.filePath(QStringLiteral("out.png"));
    const QString unwritable = m_dir.filePath(QStringLiteral("missing/folder/out.png"));
    struct Case {
        const char *name;
        bool adjusting; // in the adjusting state, else the result state
        QString answer;
        QString savePath; // empty: the save dialog is cancelled
        bool closes;
    };
    const Case cases[] = {
        {"result: save written", false, QStringLiteral("IDS_SAVE"), written, true},
        {"result: save cancelled", false, QStringLiteral("IDS_SAVE"), QString(), false},
        {"result: save failed", false, QStringLiteral("IDS_SAVE"), unwritable, false},
        {"result: cancel", false, QStringLiteral("IDS_CANCEL"), written, false},
        {"result: don't save", false, QStringLiteral("IDS_DONT_SAVE"), written, true},
        {"adjusting: save written", true, QStringLiteral("IDS_SAVE"), written, true},
        {"adjusting: save cancelled", true, QStringLiteral("IDS_SAVE"), QString(), false},
        {"adjusting: save failed", true, QStringLiteral("IDS_SAVE"), unwritable, false},
        {"adjusting: cancel", true, QStringLiteral("IDS_CANCEL"), written, false},
        {"adjusting: don't save", true, QStringLiteral("IDS_DONT_SAVE"), written, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(written);
        openWindow();
        stitch();
        if (c.adjusting) {
            windowtesting::button(resultFrame(), "nextButn")->click();
            ASSERT_TRUE(frametesting::waitForPicture(adjustingFrame()));
            ASSERT_EQ(m_window->workflowState(), STATE_ADJUSTING);
            ASSERT_TRUE(adjustingFrame()->isModified());
        }
        FileDialogHooks hooks;
        hooks.saveImageFileName = answerSaveImageFileName(c.savePath);
        ScopedFileDialogHooks answered(hooks);
        BoxAnswerer boxes(c.answer);
        action("exitAction")->trigger();
        ASSERT_FALSE(boxes.texts().isEmpty());
        EXPECT_EQ(boxes.texts().first(), QStringLiteral("IDS_SAVE_PROMPT"));
        EXPECT_EQ(m_window->isVisible(), !c.closes);
        EXPECT_EQ(QFile::exists(written), c.savePath == written && c.answer == QStringLiteral("IDS_SAVE"));
    }
}

// Next in the result adjusts the cropped picture; Save and the zoom
// commands go to the adjusting frame; a new panorama without unsaved
// changes goes straight back to the photos.
TEST_F(MainWindowWorkflowTest, AdjustingTheCroppedResult)
{
    stitch();
    const QImage cropped = VtPanoramaProject::instance().croppedResult();
    windowtesting::button(resultFrame(), "nextButn")->click();
    ASSERT_TRUE(frametesting::waitForPicture(adjustingFrame()));
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUSTING);
    VtAdjustingFrame *adjusting = adjustingFrame();
    ASSERT_NE(adjusting, nullptr);
    EXPECT_TRUE(adjusting->isVisible());
    EXPECT_FALSE(resultFrame()->isVisible());
    EXPECT_EQ(adjusting->image(), cropped);
    // Save stays as the result state left it.
    EXPECT_TRUE(action("saveAction")->isEnabled());
    action("actualSizeAction")->trigger();
    EXPECT_DOUBLE_EQ(adjusting->currentScale(), 1.0);
    action("zoomInAction")->trigger();
    EXPECT_GT(adjusting->currentScale(), 1.0);

    const QString path = m_dir.filePath(QStringLiteral("adjusted.png"));
    {
        FileDialogHooks hooks;
        hooks.saveImageFileName = answerSaveImageFileName(path);
        ScopedFileDialogHooks answered(hooks);
        action("saveAction")->trigger();
    }
    EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32), cropped.convertToFormat(QImage::Format_RGB32));
    EXPECT_FALSE(adjusting->isModified());

    BoxAnswerer boxes;
    ASSERT_TRUE(QMetaObject::invokeMethod(m_window.get(), "newPanorama"));
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(m_window->workflowState(), STATE_PHOTO_SELECTION);
    EXPECT_TRUE(windowtesting::tilesFrame(m_window.get())->isVisible());
    EXPECT_FALSE(adjusting->isVisible());
    EXPECT_EQ(actionsEnabled(), QList<bool>({false, false, false, false, false}));
}

// A new panorama with unsaved adjustments asks first; Cancel stays.
TEST_F(MainWindowWorkflowTest, NewPanoramaWhileAdjustingAsksFirst)
{
    stitch();
    windowtesting::button(resultFrame(), "nextButn")->click();
    ASSERT_TRUE(frametesting::waitForPicture(adjustingFrame()));
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUSTING);
    {
        BoxAnswerer boxes(QStringLiteral("IDS_CANCEL"));
        ASSERT_TRUE(QMetaObject::invokeMethod(m_window.get(), "newPanorama"));
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("IDS_SAVE_PROMPT")});
        EXPECT_EQ(m_window->workflowState(), STATE_ADJUSTING);
        EXPECT_TRUE(adjustingFrame()->isVisible());
    }
    BoxAnswerer boxes(QStringLiteral("IDS_DONT_SAVE"));
    ASSERT_TRUE(QMetaObject::invokeMethod(m_window.get(), "newPanorama"));
    EXPECT_EQ(m_window->workflowState(), STATE_PHOTO_SELECTION);
    EXPECT_TRUE(windowtesting::tilesFrame(m_window.get())->isVisible());
}

// Escape on the prompt is Cancel: dismissing the question keeps the work.
TEST_F(MainWindowWorkflowTest, EscapeOnTheClosePromptKeepsTheWindow)
{
    stitch();
    QTimer escape;
    escape.setInterval(5);
    QObject::connect(&escape, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    escape.start();
    m_window->close();
    EXPECT_TRUE(m_window->isVisible());
}

// Fine-tuning and placing control points hold the stitch and its edits:
// closing asks as in the result state. Save writes the fine-tuned picture
// cut to the crop, seam edits not yet handed back included.
TEST_F(MainWindowWorkflowTest, FineTuneAndControlPointsAskBeforeClosing)
{
    struct Case {
        const char *name;
        bool controlPoints; // in the control-point state, else fine-tune
        QString answer;
        bool closes;
    };
    const Case cases[] = {
        {"fine-tune: cancel", false, QStringLiteral("IDS_CANCEL"), false},
        {"fine-tune: don't save", false, QStringLiteral("IDS_DONT_SAVE"), true},
        {"fine-tune: save", false, QStringLiteral("IDS_SAVE"), true},
        {"control points: cancel", true, QStringLiteral("IDS_CANCEL"), false},
        {"control points: don't save", true, QStringLiteral("IDS_DONT_SAVE"), true},
        {"control points: save", true, QStringLiteral("IDS_SAVE"), true},
    };
    const QString path = m_dir.filePath(QStringLiteral("finetuned.png"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        openWindow();
        stitch(STITCH_TILE, 4);
        fineTune();
        editSeam(QColor(20, 200, 30));
        if (c.controlPoints) {
            chooseOverlap(0);
            ASSERT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
        }
        FileDialogHooks hooks;
        hooks.saveImageFileName = answerSaveImageFileName(path);
        ScopedFileDialogHooks answered(hooks);
        BoxAnswerer boxes(c.answer);
        action("exitAction")->trigger();
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("IDS_SAVE_PROMPT")});
        EXPECT_EQ(m_window->isVisible(), !c.closes);
        const bool saved = c.answer == QStringLiteral("IDS_SAVE");
        ASSERT_EQ(QFile::exists(path), saved);
        if (saved) {
            const QRect crop = VtPanoramaProject::instance().validRect();
            EXPECT_EQ(QImage(path).size(), crop.size());
            EXPECT_EQ(QImage(path).pixelColor(0, 0), QColor(20, 200, 30));
        }
    }
}

// "Modified" means "differs from what was saved", across the states that
// hold a stitch: a save lets the window close without a question until the
// next change (a crop, a refit, a seam edit, a control).
TEST_F(MainWindowWorkflowTest, AChangeAfterASaveAsksAgain)
{
    const QString path = m_dir.filePath(QStringLiteral("saved.png"));
    auto save = [&] { saveTo(path); };
    auto adjustingChange = [&](const char *name, int value) {
        auto *control = adjustingFrame()->findChild<QSliderWidget *>(QLatin1String(name));
        emit control->propertyValueChanged(control->propertyName, value);
    };

    stitch(STITCH_TILE, 4);
    EXPECT_TRUE(closeAsks());
    save();
    EXPECT_FALSE(closeAsks()) << "the result was saved";
    windowtesting::button(resultFrame(), "cropButn")->click();
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    auto *crop = qobject_cast<CropGraphicsImageViewer *>(resultFrame()->viewer()->viewer());
    crop->showCropItem(QRect(40, 40, 200, 150));
    windowtesting::button(resultFrame(), "applyCropButn")->click();
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    EXPECT_TRUE(closeAsks()) << "a new crop";
    save();

    fineTune();
    EXPECT_FALSE(closeAsks()) << "nothing edited since the save";
    chooseOverlap(0);
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
    EXPECT_FALSE(closeAsks());
    windowtesting::button(pointFrames().first(), "applyButn")->click();
    ASSERT_EQ(m_window->workflowState(), STATE_FINETUNE);
    EXPECT_TRUE(closeAsks()) << "a refit";
    windowtesting::button(fineTuneFrame(), "doneButton")->click();
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    EXPECT_TRUE(closeAsks()) << "the refit came back to the result";
    save();
    fineTune();
    windowtesting::button(fineTuneFrame(), "doneButton")->click();
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    EXPECT_FALSE(closeAsks()) << "back without edits";

    windowtesting::button(resultFrame(), "nextButn")->click();
    ASSERT_TRUE(frametesting::waitForPicture(adjustingFrame()));
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUSTING);
    EXPECT_FALSE(closeAsks()) << "the saved result, not adjusted";
    adjustingChange("brightnessWidget", 30);
    save();
    EXPECT_FALSE(closeAsks()) << "the adjusted picture was saved";
    adjustingChange("brightnessWidget", 50);
    EXPECT_TRUE(closeAsks()) << "a control moved after the save";
    {
        BoxAnswerer boxes(QStringLiteral("IDS_CANCEL"));
        ASSERT_TRUE(QMetaObject::invokeMethod(m_window.get(), "newPanorama"));
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("IDS_SAVE_PROMPT")});
        EXPECT_EQ(m_window->workflowState(), STATE_ADJUSTING);
    }
}

// Unsaved work stays unsaved through fine-tuning until a file is written:
// a stitch never saved, taken to fine-tune and back without an edit, still
// asks; a seam edit whose Save from the close prompt is cancelled or fails
// still asks at the next close, in fine-tune and back in the result.
TEST_F(MainWindowWorkflowTest, FineTuneKeepsTheQuestionUntilAFileIsWritten)
{
    stitch(STITCH_TILE, 4);
    fineTune();
    windowtesting::button(fineTuneFrame(), "doneButton")->click();
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    ASSERT_EQ(m_window->workflowState(), STATE_RESULT);
    EXPECT_TRUE(closeAsks()) << "the stitch was never saved";

    struct Case {
        const char *name;
        QString savePath; // what the save dialog answers; empty cancels it
    };
    const Case cases[] = {
        {"save dialog cancelled", QString()},
        {"save failed", m_dir.filePath(QStringLiteral("missing/folder/out.png"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openWindow();
        stitch(STITCH_TILE, 4);
        saveTo(m_dir.filePath(QStringLiteral("saved.png")));
        fineTune();
        editSeam(QColor(200, 30, 20));
        {
            FileDialogHooks hooks;
            hooks.saveImageFileName = answerSaveImageFileName(c.savePath);
            ScopedFileDialogHooks answered(hooks);
            BoxAnswerer boxes(QStringLiteral("IDS_SAVE"));
            action("exitAction")->trigger();
            ASSERT_FALSE(boxes.texts().isEmpty());
            EXPECT_EQ(boxes.texts().first(), QStringLiteral("IDS_SAVE_PROMPT"));
            EXPECT_TRUE(m_window->isVisible()) << "closed without a written file";
        }
        EXPECT_TRUE(closeAsks()) << "the second close in fine-tune";
        windowtesting::button(fineTuneFrame(), "doneButton")->click();
        ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
        EXPECT_TRUE(closeAsks()) << "the seam edit back in the result";
    }
}

// A slider that reads 70 on the next panorama means 70 is applied to it:
// the picture shown and the file saved are adjusted by the kept values.
TEST_F(MainWindowWorkflowTest, CarriedOverSlidersApplyToTheNextPanorama)
{
    stitch();
    windowtesting::button(resultFrame(), "nextButn")->click();
    ASSERT_TRUE(frametesting::waitForPicture(adjustingFrame()));
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUSTING);
    auto *brightness = adjustingFrame()->findChild<QSliderWidget *>(QStringLiteral("brightnessWidget"));
    emit brightness->propertyValueChanged(brightness->propertyName, 70);
    {
        BoxAnswerer boxes(QStringLiteral("IDS_DONT_SAVE"));
        ASSERT_TRUE(QMetaObject::invokeMethod(m_window.get(), "newPanorama"));
        ASSERT_EQ(m_window->workflowState(), STATE_PHOTO_SELECTION);
    }

    stitch();
    const QImage cropped = VtPanoramaProject::instance().croppedResult();
    windowtesting::button(resultFrame(), "nextButn")->click();
    ASSERT_TRUE(frametesting::waitForPicture(adjustingFrame()));
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUSTING);
    EXPECT_EQ(brightness->value(), 70);
    adjustingFrame()->adjustingRunner()->flush();
    VtAdjustingSettings kept;
    kept.brightness = 70;
    const QImage expected = adjustedPicture(cropped, kept);
    ASSERT_NE(expected, cropped.convertToFormat(expected.format())) << "brightness 70 changes nothing here";
    EXPECT_EQ(adjustingFrame()->image().convertToFormat(expected.format()), expected);

    const QString path = m_dir.filePath(QStringLiteral("kept.png"));
    FileDialogHooks hooks;
    hooks.saveImageFileName = answerSaveImageFileName(path);
    ScopedFileDialogHooks answered(hooks);
    action("saveAction")->trigger();
    EXPECT_EQ(QImage(path).convertToFormat(expected.format()), expected);
}

// A failed save, from the result or the adjusting frame, keeps the last
// save folder it found; a written file stores its own.
TEST_F(MainWindowWorkflowTest, FailedSaveKeepsTheLastSaveFolder)
{
    const QString before = m_dir.filePath(QStringLiteral("before"));
    const QString after = m_dir.filePath(QStringLiteral("after"));
    ASSERT_TRUE(QDir().mkpath(before));
    ASSERT_TRUE(QDir().mkpath(after));
    for (const bool adjusting : {false, true}) {
        SCOPED_TRACE(adjusting ? "adjusting" : "result");
        openWindow();
        stitch();
        if (adjusting) {
            windowtesting::button(resultFrame(), "nextButn")->click();
            ASSERT_TRUE(frametesting::waitForPicture(adjustingFrame()));
            ASSERT_EQ(m_window->workflowState(), STATE_ADJUSTING);
        }
        VtSettings::instance()->setLastSaveDir(before);
        for (const QString &path :
             {m_dir.filePath(QStringLiteral("missing/pano.png")), after + QStringLiteral("/pano.png")}) {
            FileDialogHooks hooks;
            hooks.saveImageFileName = answerSaveImageFileName(path);
            ScopedFileDialogHooks answered(hooks);
            BoxAnswerer boxes;
            action("saveAction")->trigger();
            const bool written = QFile::exists(path);
            EXPECT_EQ(boxes.texts().size(), written ? 0 : 1);
            EXPECT_EQ(VtSettings::instance()->lastSaveDir(), written ? after : before) << path.toStdString();
        }
        QFile::remove(after + QStringLiteral("/pano.png"));
    }
}

// A refit keeps the user's crop, cut to the new valid area, while the two
// meet; a crop wholly outside it becomes the engine's and a toast says so.
TEST_F(MainWindowWorkflowTest, RefitKeepsTheCropCutToTheNewAreaElseSaysItWasReset)
{
    struct Case {
        const char *name;
        QRect userCrop; // null: none applied
        RECT refitValid;
        QRect expected;
        bool toast;
    };
    // The refit result is 420 x 300.
    const Case cases[] = {
        {"no crop of the user's", QRect(), RECT{5, 5, 415, 295}, QRect(5, 5, 410, 290), false},
        {"crop inside the new area", QRect(40, 40, 200, 150), RECT{5, 5, 415, 295}, QRect(40, 40, 200, 150), false},
        // Only the sides moved by the user; top and bottom are those of the
        // old automatic crop, which the refit moved by three pixels.
        {"user's sides, old top and bottom", QRect(40, 5, 300, 290), RECT{5, 8, 415, 292}, QRect(40, 8, 300, 284),
         false},
        {"crop reaching outside", QRect(40, 40, 200, 150), RECT{100, 0, 420, 300}, QRect(100, 40, 140, 150), false},
        {"crop wholly outside", QRect(10, 10, 50, 50), RECT{100, 0, 420, 300}, QRect(100, 0, 320, 300), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openWindow();
        stitch(STITCH_TILE, 4);
        fakeengine::script().refit.crop = c.refitValid;
        if (!c.userCrop.isNull()) {
            windowtesting::button(resultFrame(), "cropButn")->click();
            ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
            auto *crop = qobject_cast<CropGraphicsImageViewer *>(resultFrame()->viewer()->viewer());
            crop->showCropItem(c.userCrop);
            windowtesting::button(resultFrame(), "applyCropButn")->click();
            ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
            ASSERT_EQ(VtPanoramaProject::instance().validRect(), c.userCrop);
        }
        fineTune();
        chooseOverlap(0);
        ASSERT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
        windowtesting::button(pointFrames().first(), "applyButn")->click();
        ASSERT_EQ(m_window->workflowState(), STATE_FINETUNE);
        EXPECT_EQ(VtPanoramaProject::instance().validRect(), c.expected);

        QStringList toasts;
        for (QToast *toast : fineTuneFrame()->findChildren<QToast *>()) {
            if (auto *label = qobject_cast<QLabel *>(toast->content())) {
                toasts << label->text();
            }
            delete toast;
        }
        EXPECT_EQ(toasts, c.toast ? QStringList{MainWindow::cropResetText()} : QStringList());

        windowtesting::button(fineTuneFrame(), "doneButton")->click();
        ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
        EXPECT_EQ(resultFrame()->image().size(), c.expected.size());
    }
}

// While fine-tuning, the uncropped panorama the fine-tune frame shows is
// the only picture of it: the hidden result frame and the project let go of
// the cropped one, and Done makes it again for the result frame.
TEST_F(MainWindowWorkflowTest, FineTuningHoldsOnlyTheUncroppedPicture)
{
    stitch();
    const QImage shared = VtPanoramaProject::instance().croppedResult();
    const QImage cropped = shared.copy();
    fineTune();
    EXPECT_TRUE(resultFrame()->image().isNull());
    EXPECT_TRUE(resultFrame()->viewer()->viewer()->pixmapImage().isNull());
    EXPECT_FALSE(fineTuneFrame()->image().isNull());
    // The project kept no cropped picture: asked for one, it makes it anew.
    EXPECT_NE(VtPanoramaProject::instance().croppedResult().constBits(), shared.constBits());
    windowtesting::button(fineTuneFrame(), "doneButton")->click();
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    ASSERT_EQ(m_window->workflowState(), STATE_RESULT);
    EXPECT_EQ(resultFrame()->image(), cropped);
}

// Done hands the fine-tuned panorama back and cuts the crop on the result
// frame's worker, held here. Until the result is shown the project is the
// worker's: Fine-tune and Next do nothing. Then the result, and the
// fine-tune frame opened from it, show the seam edit.
TEST_F(MainWindowWorkflowTest, StepsRightAfterDoneWaitForTheResultPicture)
{
    testsupport::Gate gate("the crop after Done");
    doneWithTheResultHeld(gate);
    ASSERT_EQ(m_window->workflowState(), STATE_RESULT);
    ASSERT_TRUE(resultFrame()->isPreparingImage());
    EXPECT_TRUE(resultFrame()->busySign()->isVisible());

    windowtesting::button(resultFrame(), "finetuneButn")->click();
    ASSERT_EQ(m_window->workflowState(), STATE_RESULT) << "Fine-tune answered while the result was being made";
    EXPECT_FALSE(fineTuneFrame()->isVisible());
    windowtesting::button(resultFrame(), "nextButn")->click();
    ASSERT_EQ(m_window->workflowState(), STATE_RESULT);
    // The window's own guard, not only the frame's.
    ASSERT_TRUE(QMetaObject::invokeMethod(m_window.get(), "next", Q_ARG(QFrame *, resultFrame())));
    ASSERT_EQ(m_window->workflowState(), STATE_RESULT);
    EXPECT_NE(VtPanoramaProject::instance().engine(), nullptr);
    EXPECT_TRUE(resultFrame()->isPreparingImage());

    gate.open();
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    EXPECT_FALSE(resultFrame()->busySign()->isVisible());
    const QImage shown = resultFrame()->image();
    EXPECT_EQ(shown.size(), VtPanoramaProject::instance().validRect().size());
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::darkCyan));
    fineTune();
    EXPECT_EQ(fineTuneFrame()->image().pixelColor(0, 0), QColor(Qt::darkCyan))
        << "the fine-tune frame shows the panorama from before the seam edit";
}

// A save right after Done waits, behind the busy dialog, until the result
// frame's worker has handed the fine-tuned panorama back and cut its crop,
// and writes that crop.
TEST_F(MainWindowWorkflowTest, SaveRightAfterDoneWritesTheEditedResult)
{
    testsupport::Gate gate("the crop after Done, then Save");
    doneWithTheResultHeld(gate);
    ASSERT_TRUE(resultFrame()->isPreparingImage());
    ASSERT_TRUE(action("saveAction")->isEnabled());

    const QString path = m_dir.filePath(QStringLiteral("right-after-done.png"));
    ScopedFileDialogHooks answered(saveOpening(path, gate));
    BoxAnswerer failures;
    action("saveAction")->trigger();
    EXPECT_TRUE(failures.texts().isEmpty()) << failures.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(resultFrame()->isPreparingImage()) << "the save did not wait for the result";
    const QImage written(path);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), VtPanoramaProject::instance().validRect().size());
    EXPECT_EQ(written.pixelColor(0, 0), QColor(Qt::darkCyan)) << "the crop from before the seam edit was written";
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32),
              resultFrame()->image().convertToFormat(QImage::Format_RGB32));
    windowtesting::button(resultFrame(), "nextButn")->click();
    EXPECT_EQ(m_window->workflowState(), STATE_ADJUSTING);
}

// Crop's Apply and Cancel have the crop cut on the result frame's worker,
// held here: the frame stays in crop mode with Apply, Cancel and Save off,
// Fine-tune and Next do nothing, and the close prompt's save waits for the
// crop and writes it.
TEST_F(MainWindowWorkflowTest, CropApplyAndCancelWaitForTheirCrop)
{
    struct Road {
        const char *button;
        bool newCrop; // Apply's rectangle, else the one before
    };
    for (const Road &road : {Road{"applyCropButn", true}, Road{"cancelCropButn", false}}) {
        SCOPED_TRACE(road.button);
        openWindow();
        stitch();
        VtPanoramaProject &project = VtPanoramaProject::instance();
        const QRect before = project.validRect();
        windowtesting::button(resultFrame(), "cropButn")->click();
        ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
        const QRect chosen(60, 40, 200, 150);
        qobject_cast<CropGraphicsImageViewer *>(resultFrame()->viewer()->viewer())->showCropItem(chosen);
        testsupport::Gate gate(std::string("the crop of ") + road.button);
        hold(resultFrame()->pictureWorker(), gate);
        windowtesting::button(resultFrame(), road.button)->click();

        ASSERT_TRUE(resultFrame()->isPreparingImage());
        EXPECT_TRUE(resultFrame()->isCropping());
        EXPECT_FALSE(windowtesting::button(resultFrame(), "applyCropButn")->isEnabled());
        EXPECT_FALSE(windowtesting::button(resultFrame(), "cancelCropButn")->isEnabled());
        EXPECT_FALSE(action("saveAction")->isEnabled());
        windowtesting::button(resultFrame(), "finetuneButn")->click();
        ASSERT_EQ(m_window->workflowState(), STATE_RESULT) << "Fine-tune answered while the crop was being cut";
        windowtesting::button(resultFrame(), "nextButn")->click();
        ASSERT_EQ(m_window->workflowState(), STATE_RESULT);
        const QRect expected = road.newCrop ? chosen : before;
        EXPECT_EQ(project.validRect(), expected);

        const QString path = m_dir.filePath(QStringLiteral("%1.png").arg(QLatin1String(road.button)));
        ScopedFileDialogHooks answered(saveOpening(path, gate));
        BoxAnswerer save(QStringLiteral("IDS_SAVE"));
        QCloseEvent event;
        QCoreApplication::sendEvent(m_window.get(), &event);
        EXPECT_EQ(save.texts(), QStringList{QStringLiteral("IDS_SAVE_PROMPT")});
        EXPECT_TRUE(event.isAccepted()) << "the close prompt's save was not written";
        EXPECT_FALSE(resultFrame()->isCropping());
        EXPECT_EQ(resultFrame()->image().size(), expected.size());
        EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32),
                  project.result().copy(expected).convertToFormat(QImage::Format_RGB32));
        EXPECT_TRUE(action("saveAction")->isEnabled());
    }
}

// The stitch's result is readied for the screen on the result frame's
// worker, held here: the busy dialog stays up and the window busy, a step
// asked meanwhile does nothing, and the dialog goes once the result is
// shown.
TEST_F(MainWindowWorkflowTest, StitchResultKeepsTheBusyDialogUntilShown)
{
    // The result frame exists from the first panorama on.
    stitch();
    {
        BoxAnswerer dontSave(QStringLiteral("IDS_DONT_SAVE"));
        ASSERT_TRUE(QMetaObject::invokeMethod(m_window.get(), "newPanorama"));
        ASSERT_EQ(m_window->workflowState(), STATE_PHOTO_SELECTION);
    }
    // The stitch is held where it asks for the overlaps' control points
    // (on its worker, after the window has settled the frames' workers),
    // until the result frame's worker is held behind it.
    testsupport::Gate stitchGate("the stitch's control-point query");
    testsupport::Gate resultGate("the stitch's result picture");
    m_scripted = [pass = stitchGate.passer()](fakeengine::Script &script) {
        script.controlPoints = [pass, points = script.points](StitchCell, bool, ControlPointPair out[3]) {
            pass();
            std::copy(points.begin(), points.end(), out);
            return int32_t(0);
        };
    };
    FileDialogHooks hooks;
    int asked = 0;
    hooks.saveImageFileName = [&asked](QWidget *, QString &, const QString &, const QString &) {
        ++asked;
        return int(QDialog::Rejected);
    };
    ScopedFileDialogHooks counted(hooks);
    // Acts in the busy dialog's loop: holds the result frame's worker while
    // the stitch waits, then acts as soon as the result has come.
    bool held = false;
    bool acted = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!held && stitchGate.reached()) {
            held = true;
            hold(resultFrame()->pictureWorker(), resultGate);
            stitchGate.open();
        }
        if (!held || acted || m_window->workflowState() != STATE_RESULT) {
            return;
        }
        acted = true;
        EXPECT_TRUE(m_window->isBusy());
        EXPECT_TRUE(resultFrame()->isPreparingImage());
        EXPECT_NE(qobject_cast<QWaitingDialog *>(QApplication::activeModalWidget()), nullptr);
        windowtesting::button(resultFrame(), "finetuneButn")->click();
        EXPECT_EQ(m_window->workflowState(), STATE_RESULT);
        action("saveAction")->trigger();
        EXPECT_EQ(asked, 0);
        resultGate.open();
    });
    poll.start();
    stitch();
    poll.stop();
    EXPECT_TRUE(acted);
    EXPECT_FALSE(m_window->isBusy());
    EXPECT_FALSE(resultFrame()->isPreparingImage());
    EXPECT_EQ(resultFrame()->image().size(), VtPanoramaProject::instance().validRect().size());
    EXPECT_EQ(qobject_cast<QWaitingDialog *>(QApplication::activeModalWidget()), nullptr);
}

// The control-point frame reads its photos on its worker, held here:
// double-click an overlap, Cancel, double-click another. The first reads
// (one of their photos can no longer be read) end while the second are
// held, and change nothing: no warning, still reading, Apply off. Then the
// second overlap's photos are shown.
TEST_F(MainWindowWorkflowTest, ControlPointFrameTakesOnlyTheNewestReads)
{
    VtAdjustPointFrame *points = pointFrameVisitedOnce();
    ASSERT_NE(points, nullptr);

    const QStringList photos = VtPanoramaProject::instance().orderedPaths();
    ASSERT_EQ(photos.size(), 3);
    ASSERT_TRUE(uitesting::writeBytes(photos.at(0), "no longer a photo"));
    BoxAnswerer boxes;
    testsupport::Gate first("the reads of overlap 0");
    testsupport::Gate second("the reads of overlap 1");
    hold(points->pictureWorker(), first);
    ASSERT_TRUE(QMetaObject::invokeMethod(fineTuneFrame(), "finetuneAreaSelected", Q_ARG(int, 0)));
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
    ASSERT_EQ(pointFrames().value(0), points);
    EXPECT_TRUE(points->isReadingPhotos());
    windowtesting::button(points, "cancelButn")->click();
    ASSERT_EQ(m_window->workflowState(), STATE_FINETUNE);
    ASSERT_TRUE(uitesting::waitUntil([this] { return fineTuneFrame()->isVisible(); }));
    hold(points->pictureWorker(), second);
    ASSERT_TRUE(QMetaObject::invokeMethod(fineTuneFrame(), "finetuneAreaSelected", Q_ARG(int, 1)));
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);

    first.open();
    // The first reads have ended, and what they gave is posted, once the
    // worker stands at the second gate.
    ASSERT_TRUE(second.waitUntilReached());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS) << "the cancelled overlap's reads were taken";
    EXPECT_TRUE(points->isReadingPhotos());
    EXPECT_FALSE(windowtesting::button(points, "applyButn")->isEnabled());
    EXPECT_TRUE(points->leftViewerWidget()->pixmapImage().isNull());

    second.open();
    ASSERT_TRUE(uitesting::waitUntil([points] { return !points->isReadingPhotos(); }));
    EXPECT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
    EXPECT_EQ(points->finetuneArea().pathA, photos.at(1));
    EXPECT_EQ(points->finetuneArea().pathB, photos.at(2));
    EXPECT_EQ(points->leftViewerWidget()->sourceSize(), QSize(220, 200));
    EXPECT_TRUE(windowtesting::button(points, "applyButn")->isEnabled());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(QLatin1Char('\n')).toStdString();
}

// Done hands the fine-tuned panorama back; the project does not keep a
// picture its engine's bitmap already holds, so the fine-tuned picture goes
// before the crop is cut, which then takes its room: with Done's work held
// until the peak is reset, cutting the crop adds nothing like a crop's worth
// to the process's peak.
TEST_F(MainWindowWorkflowTest, DoneLetsTheFineTunedPictureGoBeforeTheCropIsCut)
{
    if (!memorytesting::resetPeakResident() || memorytesting::peakResidentKiB() < 0) {
        GTEST_SKIP() << "the system does not tell the peak resident size";
    }
    // Large enough that each picture is a mapping of its own, given back
    // when freed.
    m_panorama = QSize(4000, 3000);
    stitch();
    fineTune();
    testsupport::Gate gate("Done's hand-back");
    hold(resultFrame()->pictureWorker(), gate);
    windowtesting::button(fineTuneFrame(), "doneButton")->click();
    ASSERT_TRUE(resultFrame()->isPreparingImage());
    // Done's work now holds the fine-tuned picture, and nothing else does.
    ASSERT_TRUE(memorytesting::resetPeakResident());
    const qint64 before = memorytesting::peakResidentKiB();
    gate.open();
    resultFrame()->waitForWorker();
    const qint64 grown = memorytesting::peakResidentKiB() - before;
    const QSize crop = VtPanoramaProject::instance().validRect().size();
    const qint64 cropKiB = qint64(crop.width()) * crop.height() * 4 / 1024;
    EXPECT_LT(grown, cropKiB / 2) << "the crop was cut while the fine-tuned picture was held: " << grown << " KiB";
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    EXPECT_EQ(resultFrame()->image().size(), crop);
}

// One panorama at a time: back at the photos, from the adjusting frame or
// from the result, nothing of the last panorama is held: not the project's
// result in any form, its engine or its lists, nor a frame's picture or the
// pixmap its viewer paints. The next stitch starts from nothing.
TEST_F(MainWindowWorkflowTest, BackAtThePhotosNothingOfTheLastPanoramaIsHeld)
{
    struct Route {
        const char *name;
        bool adjust; // leave through the adjusting frame, else from the result
    };
    for (const Route &route : {Route{"from adjusting", true}, Route{"from the result", false}}) {
        SCOPED_TRACE(route.name);
        stitch();
        fineTune();
        // The control-point frame's photos, then a seam edit the project
        // takes over as its own picture on Done.
        chooseOverlap(0);
        ASSERT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
        windowtesting::button(pointFrames().value(0), "cancelButn")->click();
        uitesting::waitUntil([this] { return fineTuneFrame()->isVisible(); });
        editSeam(Qt::darkCyan);
        windowtesting::button(fineTuneFrame(), "doneButton")->click();
        ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
        ASSERT_EQ(m_window->workflowState(), STATE_RESULT);
        BoxAnswerer dontSave(QStringLiteral("IDS_DONT_SAVE"));
        if (route.adjust) {
            windowtesting::button(resultFrame(), "nextButn")->click();
            ASSERT_EQ(m_window->workflowState(), STATE_ADJUSTING);
            ASSERT_TRUE(adjustingFrame()->adjustingRunner()->isLoaded());
        }
        ASSERT_TRUE(QMetaObject::invokeMethod(m_window.get(), "newPanorama"));
        ASSERT_EQ(m_window->workflowState(), STATE_PHOTO_SELECTION);

        const VtPanoramaProject &project = VtPanoramaProject::instance();
        EXPECT_EQ(project.engine(), nullptr);
        VtImageMemory::waitForReleasedMemory();
        EXPECT_EQ(fakeengine::record().liveContexts, 0);
        EXPECT_TRUE(project.resultSize().isEmpty());
        EXPECT_TRUE(project.result().isNull());
        EXPECT_TRUE(project.croppedResult().isNull());
        EXPECT_TRUE(project.areas().isEmpty());
        EXPECT_TRUE(project.seamOutlines().isEmpty());
        EXPECT_TRUE(project.orderedPaths().isEmpty());
        QList<VtImageFrameV2 *> frames = {resultFrame(), fineTuneFrame()};
        if (adjustingFrame()) {
            frames << adjustingFrame();
            EXPECT_FALSE(adjustingFrame()->adjustingRunner()->isLoaded());
        }
        for (VtImageFrameV2 *frame : frames) {
            SCOPED_TRACE(frame->metaObject()->className());
            EXPECT_TRUE(frame->image().isNull());
            EXPECT_TRUE(frame->viewer()->viewer()->pixmapImage().isNull());
        }
        for (VtAdjustPointFrame *frame : pointFrames()) {
            EXPECT_TRUE(frame->leftViewerWidget()->pixmapImage().isNull());
            EXPECT_TRUE(frame->rightViewerWidget()->pixmapImage().isNull());
        }
    }
    // The next panorama is the only one the window and the engine know.
    stitch();
    fineTune();
    chooseOverlap(0);
    EXPECT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
    EXPECT_EQ(fakeengine::record().liveContexts, 1);
}

// A new panorama from the result clears it and goes back to the photos.
TEST_F(MainWindowWorkflowTest, NewPanoramaFromTheResult)
{
    stitch();
    {
        // The result is unsaved work: New Panorama asks as closing does.
        BoxAnswerer cancel(QStringLiteral("IDS_CANCEL"));
        ASSERT_TRUE(QMetaObject::invokeMethod(m_window.get(), "newPanorama"));
        EXPECT_EQ(cancel.texts(), QStringList{QStringLiteral("IDS_SAVE_PROMPT")});
        EXPECT_EQ(m_window->workflowState(), STATE_RESULT);
        EXPECT_TRUE(resultFrame()->isVisible());
    }
    BoxAnswerer dontSave(QStringLiteral("IDS_DONT_SAVE"));
    ASSERT_TRUE(QMetaObject::invokeMethod(m_window.get(), "newPanorama"));
    EXPECT_EQ(m_window->workflowState(), STATE_PHOTO_SELECTION);
    EXPECT_TRUE(windowtesting::tilesFrame(m_window.get())->isVisible());
    EXPECT_FALSE(resultFrame()->isVisible());
    EXPECT_TRUE(resultFrame()->image().isNull());
    EXPECT_EQ(actionsEnabled(), QList<bool>({false, false, false, false, false}));
    BoxAnswerer boxes;
    m_window->close();
    EXPECT_TRUE(boxes.texts().isEmpty());
}

// A seam click re-blends on the fine-tune frame's worker, held here: the
// window's thread answers (the File menu opens) while the busy sign spins
// over the picture, and nothing that would touch the project meanwhile
// (Done, New Panorama, another overlap's control points) answers. Then the
// re-blended picture is shown and Done hands it to the result.
TEST_F(MainWindowWorkflowTest, TheWindowAnswersWhileASeamIsReblended)
{
    scriptSeams();
    stitch();
    scriptPreview(Qt::darkMagenta, m_panorama);
    fineTune();
    windowtesting::button(fineTuneFrame(), "blendButton")->click();
    testsupport::Gate gate("the seam re-blend");
    hold(fineTuneFrame()->pictureWorker(), gate);
    const size_t previews = fakeengine::record().previews.size();
    ASSERT_NO_FATAL_FAILURE(pressSeam(0, QPoint(130, 150)));
    ASSERT_TRUE(gate.waitUntilReached());
    EXPECT_TRUE(fineTuneFrame()->isReblending());
    EXPECT_TRUE(fineTuneFrame()->busySign()->isVisible());
    EXPECT_EQ(fakeengine::record().previews.size(), previews) << "the re-blend ran on the window's thread";

    QMenu *file = m_window->menuBar()->actions().first()->menu();
    ASSERT_NE(file, nullptr);
    file->popup(m_window->mapToGlobal(QPoint(0, 0)));
    EXPECT_TRUE(uitesting::waitUntil([file] { return file->isVisible(); }, 5000));
    file->close();

    windowtesting::button(fineTuneFrame(), "doneButton")->click();
    EXPECT_EQ(m_window->workflowState(), STATE_FINETUNE) << "Done answered during the re-blend";
    {
        BoxAnswerer boxes(QStringLiteral("IDS_DONT_SAVE"));
        ASSERT_TRUE(QMetaObject::invokeMethod(m_window.get(), "newPanorama"));
        EXPECT_TRUE(boxes.texts().isEmpty());
    }
    EXPECT_EQ(m_window->workflowState(), STATE_FINETUNE);
    EXPECT_NE(VtPanoramaProject::instance().engine(), nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(fineTuneFrame(), "finetuneAreaSelected", Q_ARG(int, 1)));
    EXPECT_EQ(m_window->workflowState(), STATE_FINETUNE);
    EXPECT_TRUE(pointFrames().isEmpty());

    gate.open();
    ASSERT_TRUE(frametesting::waitForPicture(fineTuneFrame()));
    EXPECT_FALSE(fineTuneFrame()->busySign()->isVisible());
    EXPECT_EQ(fakeengine::record().previews.size(), previews + 1);
    EXPECT_EQ(fineTuneFrame()->image().pixelColor(0, 0), QColor(Qt::darkMagenta));
    windowtesting::button(fineTuneFrame(), "doneButton")->click();
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    ASSERT_EQ(m_window->workflowState(), STATE_RESULT);
    EXPECT_EQ(resultFrame()->image().pixelColor(0, 0), QColor(Qt::darkMagenta));
    ASSERT_EQ(VtPanoramaProject::instance().seamOutlines().size(), 2);
    EXPECT_EQ(VtPanoramaProject::instance().seamOutlines().first().blendPoints, QList<QPoint>{QPoint(130, 150)});
}

// Cancel in the control-point frame drops the photo reads still running
// (held here): once they end nothing of them reaches the hidden frame, no
// photo is shown or held there, and nothing is reported.
TEST_F(MainWindowWorkflowTest, CancelDropsTheControlPointFramesReads)
{
    VtAdjustPointFrame *points = pointFrameVisitedOnce();
    ASSERT_NE(points, nullptr);

    testsupport::Gate gate("the reads before Cancel");
    hold(points->pictureWorker(), gate);
    ASSERT_TRUE(QMetaObject::invokeMethod(fineTuneFrame(), "finetuneAreaSelected", Q_ARG(int, 1)));
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
    ASSERT_TRUE(points->isReadingPhotos());
    QSignalSpy shown(points, &VtAdjustPointFrame::photosShown);
    QSignalSpy failed(points, &VtAdjustPointFrame::photosFailed);
    windowtesting::button(points, "cancelButn")->click();
    ASSERT_EQ(m_window->workflowState(), STATE_FINETUNE);
    EXPECT_FALSE(points->isReadingPhotos());

    gate.open();
    points->pictureWorker().waitForIdle();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 0) << "the cancelled reads were delivered";
    EXPECT_EQ(failed.count(), 0);
    EXPECT_FALSE(points->isVisible());
    EXPECT_TRUE(points->leftViewerWidget()->pixmapImage().isNull());
    EXPECT_TRUE(points->rightViewerWidget()->pixmapImage().isNull());
    EXPECT_EQ(m_window->workflowState(), STATE_FINETUNE);
}

// Apply lets the hidden fine-tune frame's picture of the old panorama go
// while the re-fit runs (held here where it asks for the new overlaps'
// control points). A failed re-fit brings the frame's picture back with its
// seam edit; a successful one shows the re-fitted panorama.
TEST_F(MainWindowWorkflowTest, ApplyLetsTheFineTunePictureGoWhileTheRefitRuns)
{
    scriptSeams();
    stitch();
    scriptPreview(Qt::darkMagenta, m_panorama);
    fineTune();
    windowtesting::button(fineTuneFrame(), "blendButton")->click();
    ASSERT_NO_FATAL_FAILURE(pressSeam(0, QPoint(130, 150)));
    ASSERT_TRUE(frametesting::waitForPicture(fineTuneFrame()));
    windowtesting::button(fineTuneFrame(), "alignButton")->click();

    {
        SCOPED_TRACE("failed re-fit");
        chooseOverlap(0);
        ASSERT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
        fakeengine::script().pushCodes(fakeengine::Op::SetControlPoints, {-4});
        BoxAnswerer boxes;
        windowtesting::button(pointFrames().first(), "applyButn")->click();
        ASSERT_TRUE(uitesting::waitUntil([&] { return !boxes.texts().isEmpty(); }, 5000));
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("IDS_FINETUNE_FAILED")});
        ASSERT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
        windowtesting::button(pointFrames().first(), "cancelButn")->click();
        ASSERT_TRUE(uitesting::waitUntil([this] { return fineTuneFrame()->isVisible(); }));
        ASSERT_TRUE(frametesting::waitForPicture(fineTuneFrame()));
        EXPECT_EQ(fineTuneFrame()->image().size(), m_panorama);
        EXPECT_EQ(fineTuneFrame()->image().pixelColor(0, 0), QColor(Qt::darkMagenta));
        EXPECT_EQ(fineTuneFrame()->finetuneViewer()->outlines().first().blendPoints, QList<QPoint>{QPoint(130, 150)})
            << "the seam edit went with the failed re-fit";
    }

    chooseOverlap(0);
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
    testsupport::Gate gate("the re-fit's control-point query");
    fakeengine::script().controlPoints =
        [pass = gate.passer(), points = fakeengine::script().points](StitchCell, bool, ControlPointPair out[3]) {
            pass();
            std::copy(points.begin(), points.end(), out);
            return int32_t(0);
        };
    bool checked = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (checked || !gate.reached()) {
            return;
        }
        checked = true;
        EXPECT_TRUE(fineTuneFrame()->image().isNull()) << "the old panorama was held through the re-fit";
        EXPECT_TRUE(fineTuneFrame()->viewer()->viewer()->pixmapImage().isNull());
        gate.open();
    });
    poll.start();
    windowtesting::button(pointFrames().first(), "applyButn")->click();
    poll.stop();
    EXPECT_TRUE(checked);
    ASSERT_EQ(m_window->workflowState(), STATE_FINETUNE);
    ASSERT_TRUE(frametesting::waitForPicture(fineTuneFrame()));
    EXPECT_EQ(fineTuneFrame()->image().size(), QSize(420, 300));
}

} // namespace
