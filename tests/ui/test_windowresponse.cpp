// The window answers at every step after a large stitch: entering crop,
// applying a crop, fine-tune and its Done, adjusting, and an adjusting
// preview never keep the GUI thread from its event loop for long, whatever
// the panorama's size; the pictures are made on workers while the busy sign
// spins over the viewer, and the histogram follows the last preview.

#include "cropgraphicsimageviewer.h"
#include "imageviewerwidget.h"
#include "qhistogramwidget.h"
#include "qprogressindicator.h"
#include "qsliderwidget.h"
#include "support_fakeengine.h"
#include "support_pictures.h"
#include "support_stall.h"
#include "support_window.h"
#include "vtadjustingframe.h"
#include "vtadjustingrunner.h"
#include "vtadjustpointframe.h"
#include "vtfinetuneframe.h"
#include "vtpanoramaframe.h"
#include "vtpanoramaproject.h"

#include <QAction>
#include <QDir>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// A panorama large enough that converting it, or reading all of it, on the
// GUI thread takes several times the limit below.
constexpr int PanoramaWidth = 8000;
constexpr int PanoramaHeight = 5000;
// The longest the window's thread may be kept from its loop in one turn.
constexpr double LimitMs = 100.0;

class WindowResponseTest : public windowtesting::WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        openWindow(QSize(1280, 760));
    }

    // A horizontal row of three photos (`photoName` with their number, of
    // size `photo`) whose stitch gives a large panorama of `width` x
    // `height`. `shownStallMs`, when given, receives the
    // longest stall of the window's thread from the stitch's result until
    // it is shown (the stitch runs in the busy dialog's loop).
    void stitchLarge(int width = PanoramaWidth, int height = PanoramaHeight, double *shownStallMs = nullptr,
                     const QString &photoName = QStringLiteral("p%1.png"), QSize photo = QSize(220, 200))
    {
        fakeengine::Script &script = fakeengine::reset();
        script.stitch.image = uitesting::gradient(width, height);
        script.stitch.crop = {40, 40, width - 40, height - 40};
        script.stitch.overlaps = {RECT{width * 5 / 16, 0, width * 7 / 20, height},
                                  RECT{width * 13 / 20, 0, width * 11 / 16, height}};
        const QString folder = m_dir.filePath(QStringLiteral("row"));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(
                uitesting::gradient(photo.width(), photo.height()).save(folder + QLatin1Char('/') + photoName.arg(i)));
        }
        m_window->findChild<QRadioButton *>(QStringLiteral("horizontalRadio"))->click();
        windowtesting::choosePhotos(m_window.get(), folder);
        {
            // Counted from the result's arrival: the stitch's own work is
            // not the window's.
            MainWindow *window = m_window.get();
            stalltesting::LoopTurnWatch turns([window] { return window->workflowState() == STATE_RESULT; });
            windowtesting::pressNext(m_window.get());
            if (shownStallMs != nullptr) {
                *shownStallMs = turns.longestMs();
            }
        }
        ASSERT_EQ(m_window->workflowState(), STATE_RESULT);
        EXPECT_FALSE(resultFrame()->isPreparingImage()) << "the busy dialog went before the result was shown";
        EXPECT_EQ(resultFrame()->image().size(), VtPanoramaProject::instance().validRect().size());
        // The shown result settles before anything is timed.
        uitesting::waitUntil([] { return false; }, 100);
    }

    // Clicks `button` of `frame` as one timed step, then turns the loop
    // (timed) until `frame` shows the picture it makes.
    void enter(QWidget *frame, const char *button, VtImageFrameV2 *shows)
    {
        QPushButton *press = windowtesting::button(frame, button);
        ASSERT_NE(press, nullptr) << button;
        m_watch.step([press] { press->click(); });
        ASSERT_TRUE(shows != nullptr);
        auto *sign = shows->findChild<QProgressIndicator *>(QStringLiteral("busySign"));
        ASSERT_NE(sign, nullptr);
        if (shows->isPreparingImage()) {
            EXPECT_TRUE(sign->isVisible() && sign->isAnimated()) << button << ": no busy sign while it waits";
        }
        ASSERT_TRUE(m_watch.spinUntil([shows] { return !shows->isPreparingImage(); }, 60000)) << button;
        EXPECT_FALSE(sign->isVisible()) << button;
    }

    VtPanoramaFrame *resultFrame() const { return m_window->findChild<VtPanoramaFrame *>(); }
    VtFineTuneFrame *fineTuneFrame() const { return m_window->findChild<VtFineTuneFrame *>(); }
    VtAdjustingFrame *adjustingFrame() const { return m_window->findChild<VtAdjustingFrame *>(); }

    stalltesting::GuiStallWatch m_watch;
};

TEST_F(WindowResponseTest, StitchResultIsReadiedForTheScreenWhileTheBusyDialogAnswers)
{
    // Larger than the others: reading every pixel of this one once on the
    // window's thread (whether it is opaque) takes well over the limit.
    double stallMs = 0;
    ASSERT_NO_FATAL_FAILURE(stitchLarge(12000, 6000, &stallMs));
    EXPECT_LE(stallMs, LimitMs);
    EXPECT_TRUE(m_window->findChild<QAction *>(QStringLiteral("saveAction"))->isEnabled());
}

TEST_F(WindowResponseTest, ControlPointFrameAnswersWhileItsPhotosAreRead)
{
    // Photos large enough that decoding one takes well over the limit.
    const QSize photo(6000, 4000);
    ASSERT_NO_FATAL_FAILURE(stitchLarge(3000, 1500, nullptr, QStringLiteral("p%1.jpg"), photo));
    QPushButton *press = windowtesting::button(resultFrame(), "finetuneButn");
    press->click();
    VtFineTuneFrame *fineTune = fineTuneFrame();
    ASSERT_TRUE(m_watch.spinUntil([&] { return !fineTune->isPreparingImage(); }, 60000));

    // A double-click on the first overlap.
    m_watch.reset();
    m_watch.step([&] { emit fineTune->finetuneAreaSelected(0); });
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
    auto *points = m_window->findChild<VtAdjustPointFrame *>();
    ASSERT_NE(points, nullptr);
    EXPECT_TRUE(points->isReadingPhotos()) << "the photos were read before the window answered";
    EXPECT_TRUE(points->busySign()->isVisible() && points->busySign()->isAnimated()) << "no busy sign while it reads";
    EXPECT_FALSE(windowtesting::button(points, "applyButn")->isEnabled()) << "Apply before the markers are placed";
    ASSERT_TRUE(m_watch.spinUntil([&] { return !points->isReadingPhotos(); }, 60000));
    EXPECT_LE(m_watch.longestMs(), LimitMs);
    EXPECT_FALSE(points->busySign()->isVisible());
    EXPECT_TRUE(windowtesting::button(points, "applyButn")->isEnabled());
    EXPECT_EQ(points->leftViewerWidget()->sourceSize(), photo);
    EXPECT_EQ(points->rightViewerWidget()->sourceSize(), photo);
    EXPECT_EQ(m_window->workflowState(), STATE_ADJUST_POINTS);
}

TEST_F(WindowResponseTest, CropFineTuneAndAdjustingAnswerWhileTheirPicturesAreMade)
{
    ASSERT_NO_FATAL_FAILURE(stitchLarge());
    const QSize uncropped(PanoramaWidth, PanoramaHeight);
    // The user's crop, applied below.
    const QRect chosen(100, 60, PanoramaWidth - 300, PanoramaHeight - 200);
    const QSize cropped = chosen.size();

    {
        SCOPED_TRACE("crop");
        m_watch.reset();
        ASSERT_NO_FATAL_FAILURE(enter(resultFrame(), "cropButn", resultFrame()));
        EXPECT_LE(m_watch.longestMs(), LimitMs);
        EXPECT_EQ(resultFrame()->image().size(), uncropped);
        EXPECT_TRUE(windowtesting::button(resultFrame(), "applyCropButn")->isEnabled());
    }
    {
        SCOPED_TRACE("apply a new crop");
        auto *viewer = qobject_cast<CropGraphicsImageViewer *>(resultFrame()->viewer()->viewer());
        ASSERT_NE(viewer, nullptr);
        viewer->showCropItem(chosen);
        m_watch.reset();
        ASSERT_NO_FATAL_FAILURE(enter(resultFrame(), "applyCropButn", resultFrame()));
        EXPECT_LE(m_watch.longestMs(), LimitMs);
        ASSERT_FALSE(resultFrame()->isCropping());
        EXPECT_EQ(VtPanoramaProject::instance().validRect(), chosen);
        EXPECT_EQ(resultFrame()->image().size(), cropped);
    }
    {
        SCOPED_TRACE("fine-tune");
        m_watch.reset();
        VtFineTuneFrame *fineTune = nullptr;
        // The frame is made by the click; it is timed with it.
        QPushButton *press = windowtesting::button(resultFrame(), "finetuneButn");
        m_watch.step([&] {
            press->click();
            fineTune = fineTuneFrame();
        });
        ASSERT_EQ(m_window->workflowState(), STATE_FINETUNE);
        ASSERT_TRUE(m_watch.spinUntil([&] { return !fineTune->isPreparingImage(); }, 60000));
        EXPECT_LE(m_watch.longestMs(), LimitMs);
        EXPECT_EQ(fineTune->image().size(), uncropped);
        EXPECT_TRUE(windowtesting::button(fineTune, "doneButton")->isEnabled());
    }
    {
        SCOPED_TRACE("done");
        // Handing the panorama back and cutting the crop from it.
        m_watch.reset();
        ASSERT_NO_FATAL_FAILURE(enter(fineTuneFrame(), "doneButton", resultFrame()));
        EXPECT_LE(m_watch.longestMs(), LimitMs);
        ASSERT_EQ(m_window->workflowState(), STATE_RESULT);
        EXPECT_EQ(resultFrame()->image().size(), cropped);
        uitesting::waitUntil([] { return false; }, 100);
    }
    {
        SCOPED_TRACE("adjusting");
        m_watch.reset();
        VtAdjustingFrame *adjusting = nullptr;
        QPushButton *press = windowtesting::button(resultFrame(), "nextButn");
        m_watch.step([&] {
            press->click();
            adjusting = adjustingFrame();
        });
        ASSERT_EQ(m_window->workflowState(), STATE_ADJUSTING);
        ASSERT_TRUE(m_watch.spinUntil([&] { return !adjusting->isPreparingImage(); }, 60000));
        EXPECT_LE(m_watch.longestMs(), LimitMs);
        EXPECT_EQ(adjusting->image().size(), cropped);

        // A typed value: the preview follows, and so does the histogram.
        m_watch.reset();
        auto *saturation = adjusting->findChild<QSliderWidget *>(QStringLiteral("saturationWidget"));
        ASSERT_NE(saturation, nullptr);
        const QImage source = adjusting->image();
        m_watch.step([&] { emit saturation->propertyValueChanged(saturation->propertyName, 30); });
        VtAdjustingRunner *runner = adjusting->adjustingRunner();
        ASSERT_TRUE(m_watch.spinUntil([&] { return !runner->isBusy(); }, 120000));
        EXPECT_LE(m_watch.longestMs(), LimitMs);
        const QImage preview = adjusting->image();
        ASSERT_EQ(preview.size(), cropped);
        ASSERT_FALSE(preview.constBits() == source.constBits()) << "no preview came";
        auto *histogram = adjusting->findChild<QHistogramWidget *>(QStringLiteral("histWidget"));
        ASSERT_NE(histogram, nullptr);
        EXPECT_EQ(histogram->bins(), QHistogramWidget::computeBins(preview)) << "the histogram is not the preview's";
        EXPECT_NE(histogram->bins(), QHistogramWidget::computeBins(source));
    }
}

} // namespace
