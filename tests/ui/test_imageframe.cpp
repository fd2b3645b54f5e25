// The image frame base: zoom state, the four zoom actions, the zoom slider
// kept in step with the viewer without feeding back, image replacement.

#include "imageviewerwidget.h"
#include "qdoubleslider.h"
#include "support_frames.h"
#include "support_ui.h"
#include "vtimageframev2.h"

#include <QAction>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A frame laid out as the workflow frames are: the viewer above, the zoom
// slider below.
class TestFrame : public VtImageFrameV2 {
public:
    // The viewer goes into the inner layout, which has stretch 1, so it takes the space above the
    // slider; the inner layout is kept so a test can count its items around a repeated
    // createViewer call.
    TestFrame()
    {
        auto *layout = new QVBoxLayout(this);
        auto *graphics = new QVBoxLayout();
        layout->addLayout(graphics, 1);
        auto *slider = new QDoubleSlider(this);
        slider->setOrientation(Qt::Horizontal);
        layout->addWidget(slider);
        createViewer(graphics);
        setZoomSlider(slider);
        m_graphics = graphics;
    }
    QLayout *graphicsLayout() const { return m_graphics; }

private:
    QLayout *m_graphics = nullptr;
};

// A blue fill crossed by a white row every 16 rows, so the image has visible detail; e.g.
// 2000x1500 gets rows 0, 16, …, 1488, which is 94 lines.
QImage makeImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    for (int y = 0; y < h; y += 16) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, qRgb(250, 250, 250));
        }
    }
    return image;
}

class ImageFrameTest : public ::testing::Test {
protected:
    // The four actions belong to the fixture and are handed to the frame by address; processEvents
    // lets the show and the first layout finish before a test starts.
    void SetUp() override
    {
        uitesting::application();
        m_frame = std::make_unique<TestFrame>();
        m_frame->actualSizeAction = &m_actual;
        m_frame->fitWindowAction = &m_fit;
        m_frame->zoomInAction = &m_in;
        m_frame->zoomOutAction = &m_out;
        m_frame->resize(400, 300);
        m_frame->show();
        QCoreApplication::processEvents();
    }
    // Actions' enabled states in the fixed order actual size, fit window, zoom in, zoom out, so
    // one literal states all four.
    struct Enabled {
        bool actual, fit, in, out;
        bool operator==(const Enabled &o) const
        {
            return actual == o.actual && fit == o.fit && in == o.in && out == o.out;
        }
    };
    Enabled enabled() const { return {m_actual.isEnabled(), m_fit.isEnabled(), m_in.isEnabled(), m_out.isEnabled()}; }
    // Lets the viewer finish a zoom step (it may animate).
    static void settle()
    {
        // Ten rounds of event processing with a 20 ms wait each give roughly 200 ms for a step to
        // finish.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(20);
        }
    }

    // The application exists before the actions are made.
    QApplication *m_app = uitesting::application();
    QAction m_actual, m_fit, m_in, m_out;
    // Declared after the actions, so the frame is destroyed before them and never holds their
    // addresses once they are gone.
    std::unique_ptr<TestFrame> m_frame;
};

TEST_F(ImageFrameTest, NullImageDisablesAllActionsAndLeavesTheSliderInert)
{
    // With no image, updateActions turns all four actions off.
    m_frame->updateActions();
    EXPECT_EQ(enabled(), (Enabled{false, false, false, false}));

    // Moving the slider with no image must not zoom: the scale stays at 1.0.
    m_frame->slider()->setRange(0.5, 8.0);
    m_frame->slider()->setValue(3.0);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(m_frame->currentScale(), 1.0);
    // Calling the viewer-facing slots directly shows the frame ignores them with no image: the
    // slider keeps 3.0 and its range is not changed to 0.1–0.2.
    m_frame->onScaleChanged(0.25);
    m_frame->onScaleRangeChanged(0.1, 0.2);
    EXPECT_DOUBLE_EQ(m_frame->slider()->value(), 3.0);
    EXPECT_NE(m_frame->slider()->minimum(), 0.1);
    EXPECT_EQ(m_frame->zoomState(), VtImageFrameV2::ZOOM_FIT_WINDOW);
}

TEST_F(ImageFrameTest, ShownImageFollowsTheZoomStateThroughEveryCommand)
{
    // A 2000x1500 image in a 400x300 frame is larger than the view, so fitting scales it below 1
    // and actual size is a separate state; fitted, fit window and zoom out are off.
    m_frame->setImage(makeImage(2000, 1500));
    settle();
    ASSERT_FALSE(m_frame->image().isNull());
    EXPECT_EQ(m_frame->zoomState(), VtImageFrameV2::ZOOM_FIT_WINDOW);
    EXPECT_EQ(enabled(), (Enabled{true, false, true, false}));
    // The slider shows the fitted scale within the viewer's range.
    EXPECT_NEAR(m_frame->slider()->value(), m_frame->currentScale(), 1e-3);
    EXPECT_NEAR(m_frame->slider()->minimum(), m_frame->viewer()->minScale(), 1e-3);
    EXPECT_NEAR(m_frame->slider()->maximum(), m_frame->viewer()->maxScale(), 1e-3);

    m_frame->actualSize();
    settle();
    EXPECT_EQ(m_frame->zoomState(), VtImageFrameV2::ZOOM_ACTUAL_SIZE);
    EXPECT_EQ(enabled(), (Enabled{false, true, true, true}));

    // Zoom in until the viewer stops: zoom in goes off at the maximum.
    for (int i = 0; i < 100 && m_frame->zoomState() != VtImageFrameV2::ZOOM_AT_MAXIMUM; ++i) {
        m_frame->zoomIn();
        settle();
    }
    EXPECT_EQ(m_frame->zoomState(), VtImageFrameV2::ZOOM_AT_MAXIMUM);
    EXPECT_EQ(enabled(), (Enabled{true, true, false, true}));

    // Zoom out in free mode until the minimum: zoom out goes off there.
    for (int i = 0; i < 200 && m_frame->zoomState() != VtImageFrameV2::ZOOM_AT_MINIMUM &&
                    m_frame->zoomState() != VtImageFrameV2::ZOOM_FIT_WINDOW;
         ++i) {
        m_frame->zoomOut();
        settle();
    }
    if (m_frame->zoomState() == VtImageFrameV2::ZOOM_AT_MINIMUM) {
        EXPECT_EQ(enabled(), (Enabled{true, true, true, false}));
    }
    // Both end states turn zoom out off (see the expectations just above and after fitWindow), so
    // this holds whichever one the loop reached.
    EXPECT_FALSE(m_out.isEnabled());

    m_frame->fitWindow();
    settle();
    EXPECT_EQ(m_frame->zoomState(), VtImageFrameV2::ZOOM_FIT_WINDOW);
    EXPECT_EQ(enabled(), (Enabled{true, false, true, false}));
    // The grab of the frame under the name "imageframe" must succeed.
    EXPECT_TRUE(frametesting::saveGrab(m_frame.get(), QStringLiteral("imageframe")));
}

TEST_F(ImageFrameTest, OneSliderMoveZoomsOnceWithoutFeedback)
{
    m_frame->setImage(makeImage(2000, 1500));
    settle();
    QSignalSpy scales(m_frame->viewer(), &ImageViewerWidget::scaleChanged);
    QSignalSpy sliderValues(m_frame->slider(), qOverload<double>(&QDoubleSlider::valueChanged));
    // A quarter of the sum of the limits; e.g. limits 0.1 and 8.0 give 2.025, which the next line
    // turns into position 20250.
    const double target = (m_frame->viewer()->minScale() + m_frame->viewer()->maxScale()) / 4.0;
    // A drag moves the slider's integer position, as the user does.
    static_cast<QSlider *>(m_frame->slider())->setValue(static_cast<int>(target * 10000.0));
    settle();
    // The user's move is the only value the slider emits: the viewer's
    // answer sets it silently.
    EXPECT_EQ(sliderValues.count(), 1);
    EXPECT_EQ(scales.count(), 1);
    EXPECT_NEAR(m_frame->currentScale(), target, 1e-3);
    EXPECT_NEAR(m_frame->slider()->value(), m_frame->currentScale(), 1e-3);
    // A scale that is neither fitted, actual size nor at a limit gives ZOOM_OTHER, with all four
    // actions on.
    EXPECT_EQ(m_frame->zoomState(), VtImageFrameV2::ZOOM_OTHER);
    EXPECT_EQ(enabled(), (Enabled{true, true, true, true}));
}

TEST_F(ImageFrameTest, UpdateImageKeepsZoomAndScrollWhileSetImageRefits)
{
    m_frame->setImage(makeImage(2000, 1500));
    settle();
    m_frame->actualSize();
    settle();
    // The inner view, whose scroll bars hold the scroll position being checked.
    auto *view = m_frame->viewer()->viewer();
    // Half and a third of the ranges move the view off both edges, so a reset to zero or a
    // recentring would show in the comparison.
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 3);
    settle();
    const double scale = m_frame->currentScale();
    const int h = view->horizontalScrollBar()->value();
    const int v = view->verticalScrollBar()->value();

    // The same size but filled dark red, so pixel (5, 5) tells the new image from the old.
    QImage other = makeImage(2000, 1500);
    other.fill(Qt::darkRed);
    m_frame->updateImage(other);
    settle();
    EXPECT_EQ(m_frame->image().pixel(5, 5), other.pixel(5, 5));
    EXPECT_DOUBLE_EQ(m_frame->currentScale(), scale);
    EXPECT_EQ(view->horizontalScrollBar()->value(), h);
    EXPECT_EQ(view->verticalScrollBar()->value(), v);
    EXPECT_EQ(m_frame->zoomState(), VtImageFrameV2::ZOOM_ACTUAL_SIZE);

    m_frame->fitWindow();
    settle();
    // After fitWindow, setImage refits: the state is fit window again and the 2000x1500 image is
    // scaled below 1.
    m_frame->setImage(makeImage(2000, 1500));
    settle();
    EXPECT_EQ(m_frame->zoomState(), VtImageFrameV2::ZOOM_FIT_WINDOW);
    EXPECT_LT(m_frame->currentScale(), 1.0);
}

TEST_F(ImageFrameTest, ClearImageLeavesTheActionsToTheOwnerAndViewerIsMadeOnce)
{
    m_frame->setImage(makeImage(800, 600));
    settle();
    const Enabled before = enabled();
    ImageViewerWidget *viewer = m_frame->viewer();
    // clearImage empties the frame and the viewer but leaves the actions as they were until the
    // owner calls updateActions.
    m_frame->clearImage();
    EXPECT_TRUE(m_frame->image().isNull());
    EXPECT_FALSE(viewer->hasImage());
    EXPECT_EQ(enabled(), before);
    m_frame->updateActions();
    EXPECT_EQ(enabled(), (Enabled{false, false, false, false}));

    // Calling createViewer again, with the same layout or with null, must neither make a second
    // viewer nor add an item to the layout.
    const int items = m_frame->graphicsLayout()->count();
    m_frame->createViewer(m_frame->graphicsLayout());
    m_frame->createViewer(nullptr);
    EXPECT_EQ(m_frame->viewer(), viewer);
    EXPECT_EQ(m_frame->graphicsLayout()->count(), items);
}

} // namespace
