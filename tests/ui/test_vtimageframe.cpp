// The older image frame and its size helpers, and the guide dialog.

#include "qdoubleslider.h"
#include "runguidedialog.h"
#include "support_ui.h"
#include "vtguidedialog.h"
#include "vtimagedisplaycontroller.h"
#include "vtimageframe.h"
#include "vtscalehelpers.h"
#include "vtsettings.h"

#include <QAction>
#include <QCheckBox>
#include <QGraphicsView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The helper returns the exact fitting size but, when shrinking, a scale just below it. Take 4000
// x 2000 into 800 x 600: it fits exactly at min(800/4000, 600/2000) = 0.2, yet the helper returns
// 0.199 with width 800 and height 400. An image already inside the rectangle keeps 1.0 and its own
// size.
TEST(ScaleHelpers, FitScaleFitsLargeSizesJustBelowTheExactFit)
{
    struct Case {
        QSize size;
        QRect rect;
        double scale;
        double width;
        double height;
    };
    const std::vector<Case> cases = {
        {QSize(4000, 2000), QRect(0, 0, 800, 600), 0.199, 800, 400},
        {QSize(640, 480), QRect(0, 0, 800, 600), 1.0, 640, 480},
        {QSize(800, 600), QRect(0, 0, 800, 600), 1.0, 800, 600},
        // Too tall only: the height decides.
        {QSize(400, 1200), QRect(10, 10, 800, 600), 0.499, 200, 600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << " x " << c.size.height());
        double w = -1;
        double h = -1;
        EXPECT_NEAR(fitScale(c.size, c.rect, &w, &h), c.scale, 1e-12);
        EXPECT_NEAR(w, c.width, 1e-9);
        EXPECT_NEAR(h, c.height, 1e-9);
    }
    // Without the output pointers the same scale comes back, so they may be left out.
    EXPECT_NEAR(fitScale(QSize(4000, 2000), QRect(0, 0, 800, 600)), 0.199, 1e-12);
}

TEST(ScaleHelpers, ScaleToFillAndScaleToFit)
{
    struct Case {
        const char *name;
        int width;
        int height;
        int targetWidth;
        int targetHeight;
        bool enlarge;
        double scale;
        int outWidth;
        int outHeight;
    };
    // Fill covers the target, so the larger ratio wins. For 4000 x 3000 into 800 x 800, 800/3000 =
    // 0.2667 beats 800/4000 = 0.2, and 4000 x 0.2667 = 1066.7 rounds to 1067 by 800. Without
    // enlarge a smaller image keeps 1.0, and a zero side gives 0.0 with both sides left as they
    // were.
    const std::vector<Case> cases = {
        {"no enlarging", 400, 300, 800, 800, false, 1.0, 400, 300},
        {"enlarging", 400, 300, 800, 800, true, 800.0 / 300.0, 1067, 800},
        {"shrinking to cover", 4000, 3000, 800, 800, false, 800.0 / 3000.0, 1067, 800},
        {"empty size", 0, 300, 800, 800, true, 0.0, 0, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int w = c.width;
        int h = c.height;
        EXPECT_NEAR(scaleToFill(w, h, c.targetWidth, c.targetHeight, c.enlarge), c.scale, 1e-12);
        EXPECT_EQ(w, c.outWidth);
        EXPECT_EQ(h, c.outHeight);
    }

    // Fit takes the smaller ratio and enlarges too: 400 x 300 into 200 x 200 takes 0.5 to reach
    // 200 x 150, and 40 x 30 grows by 5 to the same size. A zero width is left untouched.
    int w = 400;
    int h = 300;
    scaleToFit(w, h, 200, 200);
    EXPECT_EQ(QSize(w, h), QSize(200, 150));
    w = 40;
    h = 30;
    scaleToFit(w, h, 200, 200);
    EXPECT_EQ(QSize(w, h), QSize(200, 150));
    w = 0;
    h = 30;
    scaleToFit(w, h, 200, 200);
    EXPECT_EQ(QSize(w, h), QSize(0, 30));
}

class OlderImageFrameTest : public ::testing::Test {
protected:
    // The view sits in a margin-free layout and fills the frame, so the view's size sets the fit
    // scale; the zoom slider exists but stays hidden.
    void SetUp() override
    {
        uitesting::application();
        m_frame = std::make_unique<VtImageFrame>();
        auto *layout = new QVBoxLayout(m_frame.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new QGraphicsView(m_frame.get());
        layout->addWidget(m_view);
        m_slider = new QDoubleSlider(m_frame.get());
        m_slider->hide();
        // The frame reads these four action pointers, and updateActions later turns them on or
        // off; they are filled before the view and slider are handed over.
        for (QAction **action :
             {&m_frame->actualSizeAction, &m_frame->fitWindowAction, &m_frame->zoomInAction, &m_frame->zoomOutAction}) {
            *action = new QAction(m_frame.get());
        }
        m_frame->setImageView(m_view);
        m_frame->setZoomSlider(m_slider);
        m_frame->resize(400, 300);
        m_frame->show();
        // Lets the show and resize settle, so the view has its final size before any image is set.
        QCoreApplication::processEvents();
    }
    // The view shows this image at about a quarter.
    void showQuarterImage()
    {
        // An image four times the view fits exactly at 0.25, and the fit helper returns 0.001
        // less.
        m_frame->setImage(uitesting::gradient(m_view->width() * 4, m_view->height() * 4));
        ASSERT_NEAR(m_frame->fittedScale(), 0.249, 1e-9);
    }
    // The user drags the slider to `value` (the slider counts in 1/10000).
    void moveSlider(double value) { m_slider->setSliderPosition(qRound(value * 10000)); }

    std::unique_ptr<VtImageFrame> m_frame;
    QGraphicsView *m_view = nullptr;
    QDoubleSlider *m_slider = nullptr;
};

TEST_F(OlderImageFrameTest, NewImageStartsFittedWithTheSliderRangeFromFitToOne)
{
    // The spy starts before the image is set, because a new image must not report a zoom change.
    QSignalSpy zoom(m_frame.get(), &VtImageFrame::zoomChanged);
    showQuarterImage();
    EXPECT_EQ(m_frame->zoomState(), VtImageFrame::ZOOM_FIT_WINDOW);
    EXPECT_DOUBLE_EQ(m_frame->currentScale(), m_frame->fittedScale());
    EXPECT_DOUBLE_EQ(m_frame->controller()->scale(), m_frame->fittedScale());
    // The slider runs from the fit scale up to 1.0, so it can never zoom out past the fit.
    EXPECT_NEAR(m_slider->minimum(), 0.249, 1e-4);
    EXPECT_DOUBLE_EQ(m_slider->maximum(), 1.0);
    EXPECT_NEAR(m_slider->value(), 0.249, 1e-4);
    EXPECT_EQ(zoom.count(), 0);

    // A small image keeps 1.0.
    m_frame->setImage(uitesting::gradient(40, 30));
    EXPECT_DOUBLE_EQ(m_frame->currentScale(), 1.0);
    EXPECT_EQ(m_frame->controller()->displayedPixmap().size(), QSize(40, 30));
}

TEST_F(OlderImageFrameTest, ZoomStepsStopAtOneAndAtTheFitScale)
{
    showQuarterImage();
    QSignalSpy zoom(m_frame.get(), &VtImageFrame::zoomChanged);
    // 0.9 lies between the fit and 1.0, so the state is neither fit nor maximum.
    moveSlider(0.9);
    ASSERT_DOUBLE_EQ(m_frame->currentScale(), 0.9);
    EXPECT_EQ(m_frame->zoomState(), VtImageFrame::ZOOM_OTHER);

    // A step up from 0.9 is capped at 1.0 and reports ZOOM_AT_MAXIMUM, whereas the slider reaching
    // 1.0 reports ZOOM_ACTUAL_SIZE.
    m_frame->zoomIn();
    EXPECT_DOUBLE_EQ(m_frame->currentScale(), 1.0);
    EXPECT_EQ(m_frame->zoomState(), VtImageFrame::ZOOM_AT_MAXIMUM);
    EXPECT_DOUBLE_EQ(m_slider->value(), 1.0);
    m_frame->updateActions();
    EXPECT_FALSE(m_frame->zoomInAction->isEnabled());
    EXPECT_TRUE(m_frame->zoomOutAction->isEnabled());
    EXPECT_TRUE(m_frame->fitWindowAction->isEnabled());

    moveSlider(0.5);
    // From 0.5 one step down lands on 0.4.
    m_frame->zoomOut();
    EXPECT_NEAR(m_frame->currentScale(), 0.4, 1e-12);
    EXPECT_EQ(m_frame->zoomState(), VtImageFrame::ZOOM_OTHER);

    moveSlider(0.3);
    // From 0.3 a step down would pass below the fit, so it stops on the fitted scale and the state
    // returns to fit.
    m_frame->zoomOut();
    EXPECT_DOUBLE_EQ(m_frame->currentScale(), m_frame->fittedScale());
    EXPECT_EQ(m_frame->zoomState(), VtImageFrame::ZOOM_FIT_WINDOW);
    m_frame->updateActions();
    EXPECT_FALSE(m_frame->zoomOutAction->isEnabled());
    EXPECT_FALSE(m_frame->fitWindowAction->isEnabled());
    EXPECT_TRUE(m_frame->zoomInAction->isEnabled());
    // Three slider moves and three steps, each reported.
    EXPECT_EQ(zoom.count(), 6);

    // The display follows the frame's scale.
    const QSize full = m_frame->image()->size();
    // The width is rounded from the full width times the current scale, which after the last step
    // is the fitted 0.249.
    EXPECT_EQ(m_frame->controller()->displayedPixmap().width(), qRound(full.width() * m_frame->currentScale()));
}

TEST_F(OlderImageFrameTest, SliderSetsTheZoomState)
{
    showQuarterImage();
    struct Case {
        double value;
        int state;
    };
    // Reaching 1.0 by the slider gives ZOOM_ACTUAL_SIZE, and any value between the fit and 1.0
    // gives ZOOM_OTHER.
    const std::vector<Case> cases = {
        {1.0, VtImageFrame::ZOOM_ACTUAL_SIZE},
        {0.6, VtImageFrame::ZOOM_OTHER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        moveSlider(c.value);
        EXPECT_EQ(m_frame->zoomState(), c.state);
        EXPECT_NEAR(m_frame->controller()->scale(), c.value, 1e-9);
    }
    // Below the fit scale the slider stops at its minimum, the fit.
    moveSlider(0.1);
    EXPECT_EQ(m_frame->zoomState(), VtImageFrame::ZOOM_FIT_WINDOW);
    // The tolerance allows for the slider's 1/10000 steps when it clamps to its minimum.
    EXPECT_NEAR(m_frame->controller()->scale(), m_frame->fittedScale(), 1e-4);
}

TEST_F(OlderImageFrameTest, ResizeRefitsOnlyInTheFitState)
{
    showQuarterImage();
    const double before = m_frame->fittedScale();
    // In the fit state a larger frame raises the fitted scale, moves the current scale with it and
    // lifts the slider's minimum to match.
    m_frame->resize(800, 600);
    QCoreApplication::processEvents();
    EXPECT_GT(m_frame->fittedScale(), before);
    EXPECT_DOUBLE_EQ(m_frame->currentScale(), m_frame->fittedScale());
    EXPECT_NEAR(m_slider->minimum(), m_frame->fittedScale(), 1e-4);

    moveSlider(0.8);
    // In any other state the chosen 0.8 survives a resize, while the fitted scale is still
    // recomputed for the new size.
    m_frame->resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(m_frame->currentScale(), 0.8);
    EXPECT_NEAR(m_frame->fittedScale(), before, 1e-9);
    EXPECT_EQ(m_frame->zoomState(), VtImageFrame::ZOOM_OTHER);
}

TEST_F(OlderImageFrameTest, ActualSizeAndFitWindow)
{
    showQuarterImage();
    QSignalSpy zoom(m_frame.get(), &VtImageFrame::zoomChanged);
    // actualSize emits no zoomChanged while fitWindow emits one, and the spy counts pin both.
    m_frame->actualSize();
    EXPECT_DOUBLE_EQ(m_frame->currentScale(), 1.0);
    EXPECT_EQ(m_frame->zoomState(), VtImageFrame::ZOOM_ACTUAL_SIZE);
    EXPECT_EQ(m_frame->controller()->displayedPixmap().size(), m_frame->image()->size());
    EXPECT_EQ(zoom.count(), 0);

    m_frame->fitWindow();
    EXPECT_DOUBLE_EQ(m_frame->currentScale(), m_frame->fittedScale());
    EXPECT_EQ(m_frame->zoomState(), VtImageFrame::ZOOM_FIT_WINDOW);
    EXPECT_EQ(zoom.count(), 1);
}

TEST_F(OlderImageFrameTest, WithoutAnImageTheActionsAreOff)
{
    // With no image every action is off, and zoom steps leave the scale at 1.0.
    m_frame->updateActions();
    for (QAction *action :
         {m_frame->actualSizeAction, m_frame->fitWindowAction, m_frame->zoomInAction, m_frame->zoomOutAction}) {
        EXPECT_FALSE(action->isEnabled());
    }
    // Zooming with nothing shown changes nothing.
    m_frame->zoomIn();
    m_frame->zoomOut();
    EXPECT_DOUBLE_EQ(m_frame->currentScale(), 1.0);

    // A frame given no view, slider or actions must still take an image and a zoom step.
    VtImageFrame bare;
    EXPECT_EQ(bare.image(), nullptr);
    bare.setImage(uitesting::gradient(10, 10));
    bare.zoomIn();
}

TEST(GuideDialog, CheckBoxStoresTwoAndZero)
{
    uitesting::application();
    VtGuideDialog dialog;
    // The box is found by object name, so renaming it in the dialog breaks this lookup.
    auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("showAgainChckButn"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    // CustomizeWindowHint without WindowCloseButtonHint leaves the title bar with no close button.
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));

    // Each click writes straight to the shared settings singleton; the second click puts it back
    // to 0, so later tests start from that value.
    box->click();
    EXPECT_EQ(VtSettings::instance()->showGuide(), 2);
    box->click();
    EXPECT_EQ(VtSettings::instance()->showGuide(), 0);
}

TEST(GuideDialog, RunsModallyUntilClosedAndShowsItsEnglishTexts)
{
    uitesting::application();
    QTranslator english;
    // The English translation turns the dialog's text identifiers into the texts compared at the
    // end, and a failed load stops the test before it compares raw identifiers.
    ASSERT_TRUE(english.load(QStringLiteral(":/qm/panorama_en.qm")));
    QCoreApplication::installTranslator(&english);
    QString boxText;
    QString buttonText;
    // A zero timer fires only once the modal loop inside runGuideDialog is running, so the dialog
    // is then the active modal widget; clicking OK accepts it and ends that loop.
    QTimer::singleShot(0, [&]() {
        auto *dialog = qobject_cast<VtGuideDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parentWidget(), nullptr);
        boxText = dialog->findChild<QCheckBox *>(QStringLiteral("showAgainChckButn"))->text();
        auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("okButn"));
        buttonText = ok->text();
        ok->click();
    });
    EXPECT_EQ(runGuideDialog(), int(QDialog::Accepted));
    QCoreApplication::removeTranslator(&english);
    // The texts were read while the translator was installed, so they stay English after it is
    // removed.
    EXPECT_EQ(boxText, QStringLiteral("Don't show again"));
    EXPECT_EQ(buttonText, QStringLiteral("Close"));
}

} // namespace
