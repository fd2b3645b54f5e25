// The image viewer widget: what it forwards, when, and what it cuts off.

#include "imageviewerwidget.h"
#include "support_widgets.h"

#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Allocates on the heap because showPixmap takes ownership through a unique_ptr, and fills the
// pixmap so its pixels are defined.
std::unique_ptr<QPixmap> makePixmap(int w, int h)
{
    auto pixmap = std::make_unique<QPixmap>(w, h);
    pixmap->fill(QColor(90, 160, 30));
    return pixmap;
}

// A five-frame movie whose every frame is the same red 30x20 pixmap. The 10000 ms frame delay
// keeps any timer-driven frame step from firing during a test.
class StepMovie : public QMovieProxy {
public:
    QPixmap currentPixmap() const override
    {
        QPixmap p(30, 20);
        p.fill(Qt::red);
        return p;
    }
    void jumpToFrame(int n) override { m_current = n; }
    int currentFrameNumber() const override { return m_current; }
    int nextFrameDelay() const override { return 10000; }
    int frameCount() const override { return 5; }
    bool isValid() const override { return true; }
    // Pre-increments before comparing: from frame 3 it moves to 4 and returns true, and from 4 it
    // moves to 5 and returns false.
    bool jumpToNextFrame() override { return ++m_current < 5; }

private:
    int m_current = 0;
};

class ViewerWidgetTest : public ::testing::Test {
protected:
    // The widget is shown and pending events are processed before each test, so the viewport has
    // its laid-out size when largePixmap reads it.
    void SetUp() override
    {
        widgettesting::application();
        m_widget = std::make_unique<ImageViewerWidget>();
        m_widget->resize(320, 240);
        m_widget->show();
        QCoreApplication::processEvents();
    }
    // A pixmap four times the viewport in device pixels.
    std::unique_ptr<QPixmap> largePixmap() const
    {
        // Multiplying by the device pixel ratio keeps the pixmap four times the viewport on any
        // screen. For example, a 300x220 viewport at ratio 2 gives a 2400x1760 pixmap.
        const double dpr = m_widget->viewer()->devicePixelRatioUsed();
        const QWidget *vp = m_widget->viewer()->viewport();
        return makePixmap(static_cast<int>(vp->width() * dpr * 4), static_cast<int>(vp->height() * dpr * 4));
    }

    std::unique_ptr<ImageViewerWidget> m_widget;
};

// While the widget is shown, showing a pixmap makes it emit both scaleChanged and
// scaleRangeChanged. Once it is hidden, the inner viewer still reports scale changes but the
// widget forwards neither signal.
TEST_F(ViewerWidgetTest, ScaleReportsAreForwardedOnlyWhileVisible)
{
    QSignalSpy scale(m_widget.get(), &ImageViewerWidget::scaleChanged);
    QSignalSpy range(m_widget.get(), &ImageViewerWidget::scaleRangeChanged);
    m_widget->showPixmap(largePixmap());
    EXPECT_GT(scale.count(), 0);
    EXPECT_GT(range.count(), 0);

    m_widget->hide();
    // The spies are cleared after hiding, so only emissions from the hidden phase are counted.
    scale.clear();
    range.clear();
    // This spy is created only now, to prove that the viewer itself keeps reporting scale changes
    // while the widget stays silent.
    QSignalSpy viewerScale(m_widget->viewer(), &GraphicsImageViewer::scaleChanged);
    m_widget->showPixmap(largePixmap());
    m_widget->slotZoom(2.0);
    EXPECT_GT(viewerScale.count(), 0);
    EXPECT_EQ(scale.count(), 0);
    EXPECT_EQ(range.count(), 0);
}

TEST_F(ViewerWidgetTest, DisabledInteractionCutsUserCommandsButNotSlotZoom)
{
    m_widget->showPixmap(largePixmap());
    GraphicsImageViewer *viewer = m_widget->viewer();
    // The fit scale of the large pixmap is the reference value that the blocked commands must
    // leave unchanged.
    const double fit = viewer->currentScale();
    QSignalSpy out(m_widget.get(), &ImageViewerWidget::draggedOut);

    m_widget->disableInteraction();
    EXPECT_FALSE(m_widget->interactionEnabled());
    EXPECT_FALSE(viewer->mouseInteractionEnabled());
    // With interaction off, zoom-in and a fit-mode change are both expected to be ignored, and the
    // viewer's draggedOut must not reach the widget's spy.
    m_widget->slotZoomIn();
    m_widget->setFitMode(FIT_ORIGINAL);
    EXPECT_EQ(viewer->currentScale(), fit);
    emit viewer->draggedOut();
    EXPECT_EQ(out.count(), 0);

    // slotZoom is not gated by the interaction switch, so the scale becomes exactly 1.5.
    m_widget->slotZoom(1.5);
    EXPECT_EQ(viewer->currentScale(), 1.5f);

    // The lock toggles stay connected.
    emit m_widget->toggleLockZoom();
    // The toggle is handled even while interaction is off; the second emit turns lock zoom off
    // again before interaction is re-enabled.
    EXPECT_TRUE(m_widget->lockZoomEnabled());
    emit m_widget->toggleLockZoom();

    m_widget->enableInteraction();
    m_widget->slotZoomIn();
    // Zoom-in multiplies the scale by 1.2. 1.2 × 1.5f is computed in double and then narrowed to
    // float, giving the same 1.8f the viewer stores.
    EXPECT_EQ(viewer->currentScale(), static_cast<float>(1.2 * static_cast<double>(1.5f)));
    m_widget->setFitMode(FIT_ORIGINAL);
    EXPECT_EQ(viewer->currentScale(), 1.0);
    emit viewer->draggedOut();
    EXPECT_EQ(out.count(), 1);
    // Lock zoom is off at this point, so a single emit must leave it on. If enableInteraction had
    // connected the toggle a second time, it would flip twice and end off.
    emit m_widget->toggleLockZoom();
    EXPECT_TRUE(m_widget->lockZoomEnabled()) << "one toggle, one connection";
}

// FIT_FREE emits none of the three fit signals. FIT_WIDTH and FIT_WINDOW each emit their own
// signal exactly once.
TEST_F(ViewerWidgetTest, FitModeCommandsAndTheFreeMode)
{
    QSignalSpy window(m_widget.get(), &ImageViewerWidget::fitWindow);
    QSignalSpy width(m_widget.get(), &ImageViewerWidget::fitWidth);
    QSignalSpy original(m_widget.get(), &ImageViewerWidget::fitOriginal);
    m_widget->setFitMode(FIT_FREE);
    EXPECT_EQ(window.count() + width.count() + original.count(), 0);
    m_widget->setFitMode(FIT_WIDTH);
    EXPECT_EQ(width.count(), 1);
    m_widget->setFitMode(FIT_WINDOW);
    EXPECT_EQ(window.count(), 1);
}

TEST_F(ViewerWidgetTest, NullAndEmptyImages)
{
    EXPECT_TRUE(m_widget->showPixmap(makePixmap(60, 40)));
    // A null pointer is refused with false, and the image already shown stays;
    // showAnimation(nullptr) behaves the same way.
    EXPECT_FALSE(m_widget->showPixmap(nullptr));
    EXPECT_TRUE(m_widget->hasImage()) << "a null pointer leaves the image";
    EXPECT_FALSE(m_widget->showAnimation(nullptr));
    EXPECT_TRUE(m_widget->hasImage());

    // A null image blanks the view.
    EXPECT_TRUE(m_widget->showImage(QImage()));
    // A null QImage, unlike a null pointer, is accepted. The view is left with no image, a 0x0
    // source size and scale 1.0.
    EXPECT_FALSE(m_widget->hasImage());
    EXPECT_EQ(m_widget->sourceSize(), QSize(0, 0));
    EXPECT_EQ(m_widget->currentScale(), 1.0);
}

TEST_F(ViewerWidgetTest, InactiveViewerAnswersNeutralValuesAndShowingActivatesIt)
{
    m_widget->showPixmap(makePixmap(60, 40));
    // Zooming to 2.0 first ensures that the 1.0 read after deactivation is the neutral value, not
    // a leftover scale.
    m_widget->viewer()->zoom(2.0f);
    m_widget->deactivateViewer();
    EXPECT_FALSE(m_widget->hasImage());
    EXPECT_EQ(m_widget->currentScale(), 1.0);
    EXPECT_EQ(m_widget->sourceSize(), QSize(0, 0));
    EXPECT_TRUE(m_widget->scaledImageRect().isNull());
    // Deactivating hides the inner viewer. The next showPixmap is expected to make it visible
    // again and to report an image.
    EXPECT_FALSE(m_widget->viewer()->isVisible());

    m_widget->showPixmap(makePixmap(60, 40));
    EXPECT_TRUE(m_widget->hasImage());
    EXPECT_TRUE(m_widget->viewer()->isVisible());
}

TEST_F(ViewerWidgetTest, ShowingAnImageStopsARunningAnimationFirst)
{
    // animationPaused carries a bool: false when the animation starts running, and true once
    // showing a still image stops it.
    QSignalSpy paused(m_widget.get(), &ImageViewerWidget::animationPaused);
    EXPECT_TRUE(m_widget->showAnimation(std::make_unique<StepMovie>()));
    // ASSERT ends the test here, because calling last() on an empty spy cannot be used.
    ASSERT_FALSE(paused.isEmpty());
    EXPECT_FALSE(paused.last().at(0).toBool()) << "the animation runs";
    m_widget->showPixmap(makePixmap(60, 40));
    EXPECT_TRUE(paused.last().at(0).toBool());
    EXPECT_FALSE(m_widget->viewer()->hasAnimation());
}

TEST_F(ViewerWidgetTest, AdoptedViewerIsOwnedAndUsed)
{
    auto *own = new GraphicsImageViewer();
    // The QPointer becomes null when the viewer object is deleted. That proves the stack widget,
    // its new parent, destroyed it at the end of the inner scope.
    QPointer<GraphicsImageViewer> guard(own);
    {
        ImageViewerWidget widget(own);
        EXPECT_EQ(widget.viewer(), own);
        EXPECT_EQ(own->parentWidget(), &widget);
        widget.showPixmap(makePixmap(30, 30));
        EXPECT_TRUE(own->hasImage());
    }
    EXPECT_TRUE(guard.isNull());
}

TEST_F(ViewerWidgetTest, ABlankCursorTurnsBackIntoTheArrowOnRelease)
{
    m_widget->setCursor(Qt::BlankCursor);
    // A button release over a widget showing a blank cursor is expected to restore the arrow
    // cursor.
    widgettesting::sendMouse(m_widget.get(), QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(m_widget->cursor().shape(), Qt::ArrowCursor);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    // The key event starts out unaccepted, so the isAccepted check shows that the widget accepted
    // Key_Up itself.
    key.setAccepted(false);
    QApplication::sendEvent(m_widget.get(), &key);
    EXPECT_TRUE(key.isAccepted());
}

} // namespace

// A shown picture is not copied where a raster pixmap can paint its pixels
// as they are; where it cannot (or an ARGB32 picture is not opaque) the
// pixmap is a conversion that keeps what the picture shows.
TEST(ViewerPixmap, SharesThePicturesPixelsWherePossible)
{
    widgettesting::application();
    // Builds a 23x9 ARGB32 gradient in which only pixel (5,4) gets the given alpha, then converts
    // it to the requested format. Channel values stay in range: 10 × 22 = 220 and 25 × 8 = 200.
    auto gradient = [](QImage::Format format, int alpha) {
        QImage image(23, 9, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                image.setPixel(x, y, qRgba(10 * x, 25 * y, 255 - 10 * x, x == 5 && y == 4 ? alpha : 255));
            }
        }
        return image.convertToFormat(format);
    };
    struct Case {
        const char *name;
        QImage image;
        bool shared;
        bool alpha; // the pixmap paints with alpha
    };
    // shared says whether the pixmap's image uses the picture's own bits. Only translucent ARGB32
    // and grey are expected to be converted copies.
    const Case cases[] = {
        {"opaque ARGB32", gradient(QImage::Format_ARGB32, 255), true, false},
        {"RGB32", gradient(QImage::Format_RGB32, 255), true, false},
        {"premultiplied ARGB32", gradient(QImage::Format_ARGB32_Premultiplied, 120), true, true},
        {"RGB888", gradient(QImage::Format_RGB888, 255), true, false},
        {"translucent ARGB32", gradient(QImage::Format_ARGB32, 120), false, true},
        {"grey", gradient(QImage::Format_Grayscale8, 255), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPixmap pixmap = ImageViewerWidget::pixmapOf(c.image);
        const QImage shown = pixmap.toImage();
        // Comparing the constBits pointers tells shared pixel storage apart from a copy.
        EXPECT_EQ(shown.constBits() == c.image.constBits(), c.shared);
        EXPECT_EQ(pixmap.hasAlphaChannel(), c.alpha);
        // Both sides are converted to premultiplied ARGB32, so pictures in different formats are
        // compared by what they show.
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  c.image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    // The pixmap keeps the pixels alive and unchanged when the picture goes
    // or is written to.
    QImage image = gradient(QImage::Format_ARGB32, 255);
    // A deep copy is taken because `image` itself is about to be written to and then dropped.
    const QImage before = image.copy();
    const QPixmap pixmap = ImageViewerWidget::pixmapOf(image);
    // Writing to an implicitly shared QImage detaches it, so the pixmap must still show the old
    // pixels. Releasing the picture afterwards must not free them either.
    image.setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32), before);
    image = QImage();
    EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32), before);
}
