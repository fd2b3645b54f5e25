// The adjusting frame: controls bound to the settings, the equal-value
// rules, the preview following the last change with its busy sign,
// Restore, saving what the controls show, the New Panorama prompt, and no stale picture after a new image
// or a new panorama while runs are queued.

#include "VtAdjustingProcessor.h"
#include "VtAdjustingSettings.h"
#include "imageviewerwidget.h"
#include "qhistogramwidget.h"
#include "qprogressindicator.h"
#include "qsliderwidget.h"
#include "support_frames.h"
#include "support_messageboxes.h"
#include "support_pictures.h"
#include "support_ui.h"
#include "support_workers.h"
#include "vtadjustingframe.h"
#include "vtadjustingrunner.h"
#include "vtbgrdata.h"
#include "vtfiledialoghooks.h"
#include "vtsettings.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Builds a fixed ARGB32 test picture of w by h in which each channel is masked into 0..255, so a
// seed always gives the same pixels and seeds differ in their red and blue. At x=0, y=0 and seed=1
// the pixel is red 40, green 90 and blue 9.
QImage picture(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, qRgb((x * 5 + seed * 40) & 0xff, (y * 7 + 90) & 0xff, (x + y + seed * 9) & 0xff));
        }
    }
    return image;
}

// Makes the reference picture without the frame: it copies the image into a BGR buffer, runs a
// processor sized to that buffer with the given settings over its pixels, and turns the buffer
// back into an image. Tests compare the frame's picture with this result for exact equality.
QImage adjusted(const QImage &image, const VtAdjustingSettings &settings)
{
    std::unique_ptr<VtBGRData> buffer(VtBGRData::fromImage(image));
    VtAdjustingProcessor processor(buffer->width(), buffer->height());
    processor.setSettings(settings);
    processor.process(buffer->pixels(), buffer->width(), buffer->height(), buffer->stride());
    return buffer->toImage();
}

// Each test gets a fresh frame that is sized and shown, a temporary folder set as the last save
// folder, and a count of the runs its runner starts.
class AdjustingFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This comes before the frame is built, because widgets need the application object to
        // exist.
        uitesting::application();
        ASSERT_TRUE(m_dir.isValid());
        // Saves stay inside the temporary folder, and the lastSaveDir checks compare against this
        // path.
        VtSettings::instance()->setLastSaveDir(m_dir.path());
        m_frame = std::make_unique<VtAdjustingFrame>();
        // A fixed size keeps the grab and the check that the busy sign is centred over the viewer
        // the same on every run.
        m_frame->resize(692, 582);
        m_frame->show();
        // From here on, m_runs counts every runStarted, including the runs that loadImage starts.
        connect();
        // Lets showing and layout finish before the test body reads any geometry.
        QCoreApplication::processEvents();
    }
    void connect()
    {
        QObject::connect(m_frame->adjustingRunner(), &VtAdjustingRunner::runStarted, [this] { ++m_runs; });
    }
    // findChild looks widgets up by objectName and returns null when nothing matches, which the
    // first test asserts against.
    QSliderWidget *control(const char *name) const { return m_frame->findChild<QSliderWidget *>(QLatin1String(name)); }
    QPushButton *button(const char *name) const { return m_frame->findChild<QPushButton *>(QLatin1String(name)); }
    // What a user's drag step or release sends.
    void changing(const char *widget, int value)
    {
        QSliderWidget *w = control(widget);
        // The signal is emitted on the control itself, with its own property name, so the frame
        // takes it as coming from that control.
        emit w->propertyValueChanging(w->propertyName, value);
    }
    void changed(const char *widget, int value)
    {
        QSliderWidget *w = control(widget);
        emit w->propertyValueChanged(w->propertyName, value);
    }
    // Waits for every run and shows its result.
    void settle() { m_frame->adjustingRunner()->flush(); }
    // Installs file-dialog hooks so that the next save dialog answers with path and no user is
    // needed. The prompt cases pass an empty path to stand for a cancelled dialog.
    void answerSaveWith(const QString &path)
    {
        FileDialogHooks hooks;
        hooks.saveImageFileName = answerSaveImageFileName(path);
        // The old scope goes first: it restores the hooks it found.
        m_hooks.reset();
        // The new scope stays in m_hooks until the next call or until the fixture is destroyed.
        m_hooks = std::make_unique<ScopedFileDialogHooks>(hooks);
    }

    // Members are destroyed in reverse order, so the hooks go first, then the frame, and the
    // temporary folder last.
    QTemporaryDir m_dir;
    std::unique_ptr<VtAdjustingFrame> m_frame;
    std::unique_ptr<ScopedFileDialogHooks> m_hooks;
    int m_runs = 0;
};

TEST_F(AdjustingFrameTest, ControlsStartAtTheDefaultsAndALoadedImageShowsUnadjusted)
{
    struct Row {
        const char *widget;
        const char *property;
        int min, max, value;
    };
    // Each control's objectName, its property name and its default. Temperature starts at 5000 and
    // tint at 10; the other controls start at 0.
    const Row rows[] = {
        {"saturationWidget", "SATURATION_NAME", -100, 100, 0},        {"contrastWidget", "CONTRAST_NAME", -100, 100, 0},
        {"brightnessWidget", "BRIGHTNESS_NAME", -100, 100, 0},        {"sharpnessWidget", "SHARPNESS_NAME", 0, 100, 0},
        {"temperatureWidget", "TEMPERATURE_NAME", 2000, 12000, 5000}, {"tintWidget", "TINT_NAME", -150, 150, 10}};
    for (const Row &row : rows) {
        QSliderWidget *w = control(row.widget);
        ASSERT_NE(w, nullptr) << row.widget;
        EXPECT_EQ(w->propertyName, QLatin1String(row.property));
        EXPECT_EQ(w->value(), row.value) << row.widget;
    }
    // At the defaults there is nothing to restore.
    EXPECT_FALSE(button("restoreButn")->isEnabled());
    EXPECT_FALSE(m_frame->isModified());

    const QImage source = picture(240, 120, 1);
    m_frame->loadImage(source);
    // A newly loaded picture counts as unsaved even with no adjustment applied.
    EXPECT_TRUE(m_frame->isModified());
    EXPECT_EQ(m_frame->findChild<QLabel *>(QStringLiteral("sizeLabel"))->text(), QStringLiteral("240 x 120 Pix"));
    // At the default settings the shown picture is the source, unchanged.
    EXPECT_EQ(m_frame->image(), source);
    EXPECT_FALSE(button("restoreButn")->isEnabled());
    m_frame->setHistogramImage(source);
    // Giving the histogram an image fills its bins.
    EXPECT_FALSE(m_frame->findChild<QHistogramWidget *>(QStringLiteral("histWidget"))->bins().isEmpty());
    QCoreApplication::processEvents();
    // Writes a screenshot named adjustingframe, and the test fails if it cannot be written.
    EXPECT_TRUE(frametesting::saveGrab(m_frame.get(), QStringLiteral("adjustingframe")));
}

// Whether one control signal starts a run, from the default settings.
struct SignalCase {
    const char *name;
    const char *widget;
    bool release; // propertyValueChanged, else propertyValueChanging
    int value;
    // Whether exactly one run is expected to start.
    bool runs;
};

class AdjustingFrameSignalTest : public AdjustingFrameTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(AdjustingFrameSignalTest, EqualValuesStartNothingExceptAReleaseOnZero)
{
    const SignalCase c = GetParam();
    // Loading at the defaults starts no run, so m_runs counts only the runs the signal causes.
    m_frame->loadImage(picture(40, 30, 2));
    if (c.release) {
        changed(c.widget, c.value);
    } else {
        changing(c.widget, c.value);
    }
    // The count is read right after the emit, so any run must already have started within the
    // signal.
    EXPECT_EQ(m_runs, c.runs ? 1 : 0);
    // Settling lets no run outlive the test.
    settle();
}

// Releasing saturation, contrast or brightness on zero starts a run. Releasing sharpness on 0,
// temperature on 5000 or tint on 10 starts nothing, and neither does a drag step on zero. A value
// that differs from the current one, such as sharpness 30 or tint 20, starts one run.
INSTANTIATE_TEST_SUITE_P(Controls, AdjustingFrameSignalTest,
                         ::testing::Values(SignalCase{"SaturationReleasedOnZero", "saturationWidget", true, 0, true},
                                           SignalCase{"ContrastReleasedOnZero", "contrastWidget", true, 0, true},
                                           SignalCase{"BrightnessReleasedOnZero", "brightnessWidget", true, 0, true},
                                           SignalCase{"SharpnessReleasedOnZero", "sharpnessWidget", true, 0, false},
                                           SignalCase{"TemperatureReleasedOnItsValue", "temperatureWidget", true, 5000,
                                                      false},
                                           SignalCase{"TintReleasedOnItsValue", "tintWidget", true, 10, false},
                                           SignalCase{"SaturationDraggedOnZero", "saturationWidget", false, 0, false},
                                           SignalCase{"SharpnessDraggedTo30", "sharpnessWidget", false, 30, true},
                                           SignalCase{"TintReleasedOn20", "tintWidget", true, 20, true}),
                         [](const ::testing::TestParamInfo<SignalCase> &info) { return std::string(info.param.name); });

TEST_F(AdjustingFrameTest, ADragEndsOnTheLastValueAndItsReleaseStartsNothing)
{
    const QImage source = picture(120, 80, 3);
    m_frame->loadImage(source);
    int value = 0;
    QElapsedTimer drag;
    drag.start();
    // For about 500 ms a drag step goes out every 15 ms or so, with the value equal to minus the
    // elapsed time over ten. At 237 ms the value is -23, so the drag ends near -50.
    while (drag.elapsed() < 500) {
        value = -int(drag.elapsed() / 10);
        changing("saturationWidget", value);
        // A predicate that is never true makes this a plain 15 ms spin of the event loop between
        // steps.
        workertesting::spinUntil([&] { return false; }, 15);
    }
    // Waits up to 5 s for the runner to go idle before the release is sent.
    ASSERT_TRUE(uitesting::waitUntil([&] { return !m_frame->adjustingRunner()->isBusy(); }, 5000));
    const int runs = m_runs;
    changed("saturationWidget", value); // the release: same value, nothing new
    EXPECT_EQ(m_runs, runs);
    EXPECT_EQ(m_frame->adjustingSettings().saturation, value);
    VtAdjustingSettings expected;
    expected.saturation = value;
    // The picture matches the last drag value exactly, so no earlier step's result is left on
    // screen.
    EXPECT_EQ(m_frame->image(), adjusted(source, expected));
}

// The busy sign spins from a change until the picture of the controls is
// on screen, through a run made pointless on the way, and goes after.
TEST_F(AdjustingFrameTest, BusySignSpinsUntilThePictureOfTheLastChangeIsShown)
{
    // The picture is large so that the first run is still busy when the second change arrives.
    const QImage source = picture(1600, 1200, 13);
    m_frame->loadImage(source);
    auto *sign = m_frame->findChild<QProgressIndicator *>(QStringLiteral("busySign"));
    ASSERT_NE(sign, nullptr);
    // Waits for the first picture to be shown, so the hidden sign is checked when the frame is
    // idle.
    ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));
    EXPECT_FALSE(sign->isVisible());
    // Over the middle of the picture, where the user looks.
    QWidget *viewer = m_frame->viewer();
    // The sign's rectangle, in the viewer's coordinates.
    const QRect signArea(sign->mapTo(viewer, QPoint(0, 0)), sign->size());
    EXPECT_TRUE(viewer->rect().contains(signArea)) << "the sign is not over the picture";
    // The centres may differ by up to 2 pixels in Manhattan distance, which allows for rounding
    // with odd sizes.
    EXPECT_LE((signArea.center() - viewer->rect().center()).manhattanLength(), 2);
    std::vector<bool> signUpWhenShown;
    // Records, at each resultReady, whether the sign is both visible and spinning. Every entry
    // must be true for the test to pass.
    QObject::connect(m_frame->adjustingRunner(), &VtAdjustingRunner::resultReady,
                     [&] { signUpWhenShown.push_back(sign->isVisible() && sign->isAnimated()); });

    changed("saturationWidget", -60); // starts
    changed("contrastWidget", 40);    // makes it pointless and waits
    EXPECT_TRUE(sign->isVisible());
    EXPECT_TRUE(sign->isAnimated());
    // Waits up to 20 s for the sign to go.
    ASSERT_TRUE(uitesting::waitUntil([&] { return !sign->isVisible(); }, 20000));

    EXPECT_FALSE(sign->isAnimated());
    ASSERT_FALSE(signUpWhenShown.empty());
    for (bool up : signUpWhenShown) {
        EXPECT_TRUE(up) << "the sign went before the last picture";
    }
    VtAdjustingSettings last;
    last.saturation = -60;
    last.contrast = 40;
    EXPECT_EQ(m_frame->image(), adjusted(source, last));
    // One run for the first change and one for the waiting change; the run made pointless is not
    // run again.
    EXPECT_EQ(m_runs, 2) << "runs for the changes and none more";
}

TEST_F(AdjustingFrameTest, RestoreBringsBackTheDefaultsAndDisablesItself)
{
    const QImage source = picture(60, 40, 4);
    m_frame->loadImage(source);
    changed("brightnessWidget", 40);
    changed("sharpnessWidget", 70);
    settle();
    // Brightness 40 and sharpness 70 make the picture differ from the unadjusted one.
    EXPECT_NE(m_frame->image(), adjusted(source, VtAdjustingSettings()));
    EXPECT_TRUE(button("restoreButn")->isEnabled());

    QTest::mouseClick(button("restoreButn"), Qt::LeftButton);
    settle();
    // Restore resets the settings and the sliders, and the picture shown becomes the unadjusted
    // one.
    EXPECT_TRUE(m_frame->adjustingSettings().isDefault());
    EXPECT_EQ(control("brightnessWidget")->value(), 0);
    EXPECT_EQ(control("sharpnessWidget")->value(), 0);
    EXPECT_FALSE(button("restoreButn")->isEnabled());
    EXPECT_EQ(m_frame->image(), adjusted(source, VtAdjustingSettings()));
}

// The controls keep their values for the next picture, and what they show
// is applied to it: the picture shown (and saved) is never an unadjusted
// one under adjusted controls.
TEST_F(AdjustingFrameTest, SettingsOutliveTheImageAndApplyToTheNextAtOnce)
{
    m_frame->loadImage(picture(50, 30, 5));
    changed("contrastWidget", 35);
    settle();
    const QImage second = picture(70, 20, 6);
    // Resetting the count means only the runs caused by the second load are counted.
    m_runs = 0;
    m_frame->loadImage(second);
    EXPECT_EQ(control("contrastWidget")->value(), 35);
    EXPECT_TRUE(button("restoreButn")->isEnabled());
    // The kept contrast of 35 is not the default, so loading the picture starts one run at once.
    EXPECT_EQ(m_runs, 1) << "the kept values were not applied";
    settle();
    VtAdjustingSettings kept;
    kept.contrast = 35;
    EXPECT_EQ(m_frame->image(), adjusted(second, kept));
    const QString path = m_dir.filePath(QStringLiteral("kept.png"));
    answerSaveWith(path);
    ASSERT_TRUE(m_frame->saveAs());
    const QImage written = adjusted(second, kept);
    // The file is read back and converted to the reference's format, because a PNG can load in
    // another pixel format.
    EXPECT_EQ(QImage(path).convertToFormat(written.format()), written);

    // At the defaults a new picture needs no run.
    QTest::mouseClick(button("restoreButn"), Qt::LeftButton);
    settle();
    m_runs = 0;
    // After Restore the settings are the defaults again, so loading starts no run.
    m_frame->loadImage(picture(30, 30, 4));
    EXPECT_EQ(m_runs, 0);

    // Loads the second picture again at the defaults, then checks that two new changes combine on
    // it.
    m_frame->loadImage(second);
    changed("contrastWidget", 35);
    changed("tintWidget", 30);
    settle();
    VtAdjustingSettings expected;
    expected.contrast = 35;
    expected.tint = 30;
    EXPECT_EQ(m_frame->image(), adjusted(second, expected));
}

// Saving while a run is going and a change waits writes the whole picture
// as the last settings make it, to the byte.
TEST_F(AdjustingFrameTest, SaveRightAfterAChangeWritesWhatTheControlsShow)
{
    // A 900 by 700 picture keeps the first run busy while the next two changes arrive.
    const QImage source = picture(900, 700, 7);
    m_frame->loadImage(source);
    changed("contrastWidget", 20);     // starts a run
    changed("saturationWidget", -100); // makes it pointless and waits
    changed("sharpnessWidget", 40);    // replaces the waiting settings
    // Confirms that a run is still going when the save begins.
    ASSERT_TRUE(m_frame->adjustingRunner()->isBusy());
    const QString path = m_dir.filePath(QStringLiteral("grey.png"));
    answerSaveWith(path);

    EXPECT_TRUE(m_frame->saveAs());
    EXPECT_FALSE(m_frame->isModified());
    // saveAs returns only once the runner has nothing left to do.
    EXPECT_FALSE(m_frame->adjustingRunner()->isBusy());
    // A successful save into the temporary folder leaves that folder as the last save folder.
    EXPECT_EQ(VtSettings::instance()->lastSaveDir(), m_dir.path());
    VtAdjustingSettings last;
    last.contrast = 20;
    last.saturation = -100;
    last.sharpness = 40;
    const QImage expected = adjusted(source, last);
    const QImage written(path);
    ASSERT_EQ(written.size(), source.size());
    EXPECT_EQ(written.convertToFormat(expected.format()), expected) << "the file does not match the controls";
}

TEST_F(AdjustingFrameTest, FailedSaveWarnsKeepsModifiedAndTheOldFile)
{
    // holds() is false when this process can write despite permissions, and then the test cannot
    // fail a save this way.
    workertesting::ScopedNoPermissionOverride noOverride;
    if (!noOverride.holds()) {
        GTEST_SKIP() << "this process may write into read-only folders";
    }
    m_frame->loadImage(picture(30, 20, 8));
    const QString folder = m_dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/old.jpg");
    ASSERT_TRUE(uitesting::writeBytes(path, "old bytes"));
    // The folder is made read-only for its owner, so writing old.jpg inside it fails.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    answerSaveWith(path);
    messageboxtesting::BoxAnswerer boxes;

    const bool saved = m_frame->saveAs();
    // Write permission comes back before any assertion, so a failed ASSERT still leaves a folder
    // that the temporary directory can delete.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(m_frame->isModified()) << "the close prompt must still ask";
    EXPECT_EQ(VtSettings::instance()->lastSaveDir(), m_dir.path()) << "a folder that took no file was stored";
    // Exactly one box is shown: a warning that names the file.
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen().first().icon, QMessageBox::Warning);
    EXPECT_TRUE(boxes.seen().first().text.contains(QStringLiteral("old.jpg")));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The file that was already there keeps its bytes.
    EXPECT_EQ(old.readAll(), QByteArray("old bytes"));
}

// The New Panorama prompt: which answer, what the save dialog answers.
struct PromptCase {
    const char *name;
    int answer;         // 0 Save As, 1 Cancel, 2 Don't Save
    const char *saveAs; // file name the dialog gives, "" to cancel it
    // Whether finish is emitted and the picture is cleared.
    bool finishes;
};

class AdjustingFramePromptTest : public AdjustingFrameTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(AdjustingFramePromptTest, NewPanoramaGoesOnOnlyWhenNothingIsLost)
{
    const PromptCase c = GetParam();
    m_frame->loadImage(picture(30, 20, 9));
    // An empty saveAs gives an empty path, which stands for a cancelled save dialog.
    const QString path = *c.saveAs ? m_dir.filePath(QLatin1String(c.saveAs)) : QString();
    answerSaveWith(path);
    QSignalSpy finish(m_frame.get(), &VtAdjustingFrame::finish);
    // The prompt is answered with the button index given in the case.
    messageboxtesting::BoxAnswerer boxes({c.answer});

    m_frame->newPanorama();
    ASSERT_GE(boxes.seen().size(), 1);
    // The prompt offers Save, Cancel and Don't Save, in that order, as translated in the
    // VtAdjustingFrame context.
    EXPECT_EQ(boxes.seen().first().buttons,
              (QStringList{QCoreApplication::translate("VtAdjustingFrame", "IDS_SAVE"),
                           QCoreApplication::translate("VtAdjustingFrame", "IDS_CANCEL"),
                           QCoreApplication::translate("VtAdjustingFrame", "IDS_DONT_SAVE")}));
    EXPECT_EQ(finish.size(), c.finishes ? 1 : 0);
    // The picture is cleared exactly when the frame finishes.
    EXPECT_EQ(m_frame->image().isNull(), c.finishes);
    // A file is checked for only when the case names one.
    if (!path.isEmpty()) {
        EXPECT_TRUE(QFile::exists(path));
    }
}

// A save that writes a file goes on, and so does Don't Save, which writes nothing. Cancelling the
// save dialog or the prompt keeps the picture and does not emit finish.
INSTANTIATE_TEST_SUITE_P(Answers, AdjustingFramePromptTest,
                         ::testing::Values(PromptCase{"SaveAsWritten", 0, "kept.png", true},
                                           PromptCase{"SaveAsCancelled", 0, "", false},
                                           PromptCase{"Cancel", 1, "", false}, PromptCase{"DontSave", 2, "", true}),
                         [](const ::testing::TestParamInfo<PromptCase> &info) { return std::string(info.param.name); });

// "Modified" means the picture differs from what was saved: after a save,
// every change of a control (a drag step, a release, Restore) sets it again;
// a value equal to the saved one changes nothing.
TEST_F(AdjustingFrameTest, AnyChangeAfterASaveIsUnsavedAgain)
{
    struct Row {
        const char *name;
        std::function<void()> change;
        bool modified;
    };
    // Each row starts from a saved state with sharpness at 10. A commit of that same 10 and a
    // release of contrast on 0 leave the frame unmodified, and Restore does not, because it moves
    // sharpness back to 0.
    const Row rows[] = {
        {"drag step", [this] { changing("brightnessWidget", 40); }, true},
        {"release", [this] { changed("temperatureWidget", 6500); }, true},
        {"spin box commit on the same value", [this] { changed("sharpnessWidget", 10); }, false},
        {"release on zero where zero is", [this] { changed("contrastWidget", 0); }, false},
        {"restore", [this] { QTest::mouseClick(button("restoreButn"), Qt::LeftButton); }, true},
    };
    // Each row loads the picture again, sets sharpness to 10 and overwrites saved.png, so every
    // row begins saved and unmodified.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        m_frame->loadImage(picture(40, 30, 3));
        changed("sharpnessWidget", 10);
        answerSaveWith(m_dir.filePath(QStringLiteral("saved.png")));
        ASSERT_TRUE(m_frame->saveAs());
        ASSERT_FALSE(m_frame->isModified());
        row.change();
        EXPECT_EQ(m_frame->isModified(), row.modified);
    }
}

TEST_F(AdjustingFrameTest, NewPanoramaAfterASaveAsksNothing)
{
    m_frame->loadImage(picture(30, 20, 10));
    answerSaveWith(m_dir.filePath(QStringLiteral("done.bmp")));
    ASSERT_TRUE(m_frame->saveAs());
    QSignalSpy finish(m_frame.get(), &VtAdjustingFrame::finish);
    // With no answers given, the answerer only records boxes, and none is expected here.
    messageboxtesting::BoxAnswerer boxes;
    m_frame->newPanorama();
    EXPECT_TRUE(boxes.seen().isEmpty());
    // finish is emitted once, without a prompt.
    EXPECT_EQ(finish.size(), 1);
}

TEST_F(AdjustingFrameTest, NewImageOrNewPanoramaWithRunsQueuedLeavesNoStalePicture)
{
    m_frame->loadImage(picture(400, 300, 11));
    // Queues eight sharpness releases from 10 to 80 on the first picture, then loads a new one
    // before they can finish.
    for (int i = 1; i <= 8; ++i) {
        changed("sharpnessWidget", i * 10);
    }
    const QImage second = picture(90, 60, 12);
    m_frame->loadImage(second);
    // A 300 ms spin gives any late result of the first picture time to arrive and show.
    workertesting::spinUntil([] { return false; }, 300);
    // The kept sharpness, applied to the new picture; nothing of the first.
    EXPECT_EQ(m_frame->image(), adjusted(second, m_frame->adjustingSettings()));

    for (int i = 1; i <= 8; ++i) {
        // Queues brightness changes on the second picture before New Panorama.
        changed("brightnessWidget", i * 10);
    }
    messageboxtesting::BoxAnswerer boxes({2}); // Don't Save
    m_frame->newPanorama();
    // Gives queued runs time to deliver results after the frame has let go of its picture.
    workertesting::spinUntil([] { return false; }, 300);
    EXPECT_TRUE(m_frame->image().isNull());
    // After New Panorama the runner holds no picture at all.
    EXPECT_FALSE(m_frame->adjustingRunner()->isLoaded());
}

} // namespace
