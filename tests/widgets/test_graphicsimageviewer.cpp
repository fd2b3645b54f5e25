// The zoomable image viewer: fitting, zoom range and steps, locks, scroll
// animation, mouse and wheel handling, animation playback, and empty input.
// Geometry expectations come from the viewer's own viewport and device
// pixel ratio, so the suite holds at any scale factor.

#include "graphicsimageviewer.h"
#include "support_widgets.h"

#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimeLine>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using widgettesting::sendMouse;
using widgettesting::sendWheel;

namespace {

// Returns a solid pixmap in a unique_ptr, the form the viewer's showPixmap and replacePixmap calls
// take. Passing a colour other than the default lets a test prove that new contents arrived, as
// the green replacement check does.
std::unique_ptr<QPixmap> makePixmap(int w, int h, QColor colour = QColor(200, 120, 40))
{
    auto pixmap = std::make_unique<QPixmap>(w, h);
    pixmap->fill(colour);
    return pixmap;
}

// A frame source over a list of solid frames.
class FakeMovie : public QMovieProxy {
public:
    // Takes the frame count, one delay that is returned for every frame, and the validity flag.
    // Playback always begins at frame 0.
    FakeMovie(int frames, int delay, bool valid = true) : m_frames(frames), m_delay(delay), m_valid(valid) {}
    QPixmap currentPixmap() const override
    {
        // Each call builds a fresh 40x30 pixmap whose red channel follows the current frame, so
        // frames differ in colour. For example, frame 2 gives red 80.
        QPixmap p(40, 30);
        p.fill(QColor(m_current * 40 % 255, 80, 120));
        return p;
    }
    void jumpToFrame(int n) override { m_current = n; }
    int currentFrameNumber() const override { return m_current; }
    int nextFrameDelay() const override { return m_delay; }
    int frameCount() const override { return m_frames; }
    bool isValid() const override { return m_valid; }
    // Advances only while another frame exists. With 3 frames, a call at frame 2 returns false and
    // the frame stays at 2, so a caller sees the end of the sequence instead of a wrap.
    bool jumpToNextFrame() override
    {
        if (m_current + 1 >= m_frames) {
            return false;
        }
        ++m_current;
        return true;
    }

private:
    int m_frames;
    int m_delay;
    bool m_valid;
    int m_current = 0;
};

// Runs the event loop until `done` or `ms` have passed.
template <typename Pred>
bool waitFor(Pred done, int ms)
{
    // Each pass processes events for at most 5 ms and then checks the predicate again. The final
    // check means a condition met right at the deadline still counts. Called with a predicate that
    // is always false, it simply pumps events for the given time.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object must exist before any widget is created.
        widgettesting::application();
        m_viewer = new GraphicsImageViewer;
        m_holder = widgettesting::showInHolder(m_viewer, QSize(400, 300));
        // Lets the show and layout take effect before the viewport size is read. Without it, the
        // recorded width and height could be stale.
        QCoreApplication::processEvents();
        // The ratio and the logical viewport size feed every expected scale and position in the
        // tests. The asserts below keep later ratios from dividing by zero.
        m_dpr = m_viewer->devicePixelRatioUsed();
        m_vw = m_viewer->viewport()->width();
        m_vh = m_viewer->viewport()->height();
        ASSERT_GT(m_vw, 0);
        ASSERT_GT(m_vh, 0);
    }

    // Device-pixel size of the viewport.
    int deviceWidth() const { return static_cast<int>(std::lround(m_vw * m_dpr)); }
    // Rounds the logical size times the ratio. A 390-pixel-wide viewport at ratio 2 gives 780, so
    // a pixmap of deviceWidth() * 2 is twice what the screen can show.
    int deviceHeight() const { return static_cast<int>(std::lround(m_vh * m_dpr)); }

    // The image point under a viewport point, in the pixmap item's units.
    QPointF imagePointAt(QPoint viewportPoint) const
    {
        // Keeps the last pixmap item among the scene's items. The point goes from viewport to
        // scene to that item, so the result is in pixmap pixels no matter the scale or scroll.
        // This lets tests compare a point before and after a zoom or drag.
        QGraphicsPixmapItem *pixmapItem = nullptr;
        for (QGraphicsItem *i : m_viewer->scene()->items()) {
            if (auto *p = dynamic_cast<QGraphicsPixmapItem *>(i)) {
                pixmapItem = p;
            }
        }
        return pixmapItem->mapFromScene(m_viewer->mapToScene(viewportPoint));
    }

    // Looks the time line up by object name among the viewer's children. It returns nullptr when
    // none matches, which the scroll test asserts against.
    QTimeLine *timeLine(const char *name) const { return m_viewer->findChild<QTimeLine *>(QString::fromLatin1(name)); }

    // Keeps the holder alive for the whole test, so the viewer stays shown with its 400x300 size.
    std::unique_ptr<QWidget> m_holder;
    GraphicsImageViewer *m_viewer = nullptr;
    double m_dpr = 1.0;
    int m_vw = 0;
    int m_vh = 0;
};

// Without an image, the scale stays 1 and the range stays at its defaults. Neither lock can be
// switched on.
TEST_F(ViewerTest, WithoutAnImageEveryOperationLeavesScaleOne)
{
    EXPECT_EQ(m_viewer->currentScale(), 1.0);
    EXPECT_EQ(m_viewer->minScale(), 0.009999999776482582);
    EXPECT_EQ(m_viewer->maxScale(), 10.0);
    EXPECT_EQ(m_viewer->sourceSize(), QSize(0, 0));
    EXPECT_TRUE(m_viewer->imageFits());
    EXPECT_FALSE(m_viewer->hasImage());

    // Each of these calls would change the scale if an image were loaded; here all of them must
    // leave 1.0.
    m_viewer->zoomIn();
    m_viewer->zoom(3.0f);
    m_viewer->setFitWidth();
    m_viewer->setFitWindow();
    EXPECT_EQ(m_viewer->currentScale(), 1.0);

    m_viewer->toggleLockZoom();
    EXPECT_FALSE(m_viewer->lockZoomEnabled());
    m_viewer->toggleLockView();
    EXPECT_FALSE(m_viewer->lockViewEnabled());
}

TEST_F(ViewerTest, LargeImageFitsAtTheSmallerRatioAndZoomOutStopsThere)
{
    // The image is four viewports wide and three high in device pixels. The width ratio, about
    // 1/4, is therefore the smaller one and decides the fit.
    const int pw = deviceWidth() * 4;
    const int ph = deviceHeight() * 3;
    m_viewer->showPixmap(makePixmap(pw, ph));

    // The ratios are formed as float and then widened, so EXPECT_EQ can compare them exactly
    // against currentScale. For example, a 400-pixel device width gives 400 / 1600 = 0.25.
    const float sx = static_cast<float>(m_dpr * m_vw / pw);
    const float sy = static_cast<float>(m_dpr * m_vh / ph);
    const double fit = std::min(sx, sy);
    EXPECT_EQ(m_viewer->fitMode(), FIT_WINDOW);
    EXPECT_EQ(m_viewer->currentScale(), fit);
    // The minimum equals the fit, so zooming out can never go below a whole-image view.
    EXPECT_EQ(m_viewer->minScale(), fit);
    // Centred: the displayed image's middle is the viewport's middle.
    const QRect shown = m_viewer->scaledImageRect();
    // QRect::right() is left + width - 1, so this midpoint sits half a pixel left of the true
    // centre. The 1.5 tolerance covers that offset plus rounding.
    EXPECT_NEAR((shown.left() + shown.right()) / 2.0, m_vw / 2.0, 1.5);
    EXPECT_NEAR((shown.top() + shown.bottom()) / 2.0, m_vh / 2.0, 1.5);

    // Any zoom step leaves the fit mode for free scaling.
    m_viewer->zoomIn();
    EXPECT_EQ(m_viewer->fitMode(), FIT_FREE);
    EXPECT_GT(m_viewer->currentScale(), fit);
    // Three steps out after one step in overshoot the fit. The scale must clamp at the fit, and
    // the mode must return to FIT_WINDOW.
    for (int i = 0; i < 3; ++i) {
        m_viewer->zoomOut();
    }
    EXPECT_EQ(m_viewer->currentScale(), fit);
    EXPECT_EQ(m_viewer->fitMode(), FIT_WINDOW);
}

TEST_F(ViewerTest, SmallImageIsEnlargedUpToTheExpandLimitAndZoomsOutToActualSize)
{
    // The spy records every (min, max) pair the viewer announces while the image loads.
    QSignalSpy range(m_viewer, &GraphicsImageViewer::scaleRangeChanged);
    m_viewer->showPixmap(makePixmap(20, 10));
    // Fitting a 20x10 image to the window would enlarge it many times over; the test expects the
    // enlargement to stop at 4.
    EXPECT_EQ(m_viewer->currentScale(), 4.0);
    // For an image smaller than the view, the floor of the zoom range is actual size rather than
    // the fit.
    EXPECT_EQ(m_viewer->minScale(), 1.0);
    ASSERT_FALSE(range.isEmpty());
    EXPECT_EQ(range.last().at(0).toDouble(), 1.0);
    EXPECT_EQ(range.last().at(1).toDouble(), 10.0);
    // Twenty steps out more than cover the way from 4 down to 1; the scale must clamp at 1.
    for (int i = 0; i < 20; ++i) {
        m_viewer->zoomOut();
    }
    EXPECT_EQ(m_viewer->currentScale(), 1.0);
}

TEST_F(ViewerTest, ZoomInStepsByOnePointTwoAndStopsAtTen)
{
    m_viewer->showPixmap(makePixmap(deviceWidth() * 2, deviceHeight() * 2));
    // Starts from scale 1 so each step's product is easy to trace.
    m_viewer->setFitOriginal();
    ASSERT_EQ(m_viewer->currentScale(), 1.0);
    QSignalSpy scale(m_viewer, &GraphicsImageViewer::scaleChanged);
    m_viewer->zoomIn();
    // One step multiplies by 1.2, and the result is held as a float.
    EXPECT_EQ(m_viewer->currentScale(), 1.2f);
    m_viewer->zoomIn();
    // The second step is 1.2 times float 1.2, computed in double and rounded to float, which
    // reproduces the stored value bit for bit. The FLOAT_EQ check beneath confirms that this is
    // about 1.44.
    EXPECT_EQ(m_viewer->currentScale(), static_cast<float>(1.2 * static_cast<double>(1.2f)));
    EXPECT_FLOAT_EQ(static_cast<float>(m_viewer->currentScale()), 1.44f);
    // 1.2 to the power 30 is about 237, far past the ceiling of 10, so the loop must end clamped.
    for (int i = 0; i < 30; ++i) {
        m_viewer->zoomIn();
    }
    EXPECT_EQ(m_viewer->currentScale(), 10.0);
    ASSERT_FALSE(scale.isEmpty());
    EXPECT_EQ(scale.last().at(0).toDouble(), 10.0);
}

TEST_F(ViewerTest, FitWidthShowsATallImageFromItsTopEdge)
{
    m_viewer->showPixmap(makePixmap(deviceWidth() * 2, deviceHeight() * 10));
    m_viewer->setFitWidth();
    EXPECT_EQ(m_viewer->fitMode(), FIT_WIDTH);
    const QRect shown = m_viewer->scaledImageRect();
    // The rectangle's right minus left is its width less one, so the tolerance of 1 still demands
    // a width equal to the viewport.
    EXPECT_NEAR(shown.right() - shown.left(), m_vw, 1);
    // A fit-width image ten viewports tall starts at its top-left corner, not its middle.
    EXPECT_NEAR(shown.top(), 0, 1);
    EXPECT_NEAR(shown.left(), 0, 1);
}

TEST_F(ViewerTest, RepeatedScrollCommandsAccelerateAndAReversalStartsAfresh)
{
    // At actual size, the six-fold image can be scrolled vertically.
    m_viewer->showPixmap(makePixmap(deviceWidth() * 6, deviceHeight() * 6));
    m_viewer->setFitOriginal();
    QTimeLine *vertical = timeLine("verticalScrollTimeLine");
    ASSERT_NE(vertical, nullptr);
    const int v = m_viewer->verticalScrollBar()->value();

    // Each command sets the animation target rather than moving the scroll bar at once. With v =
    // 0, the targets are 220, then 506, then 792, because each repeat adds 286 to the previous
    // target.
    m_viewer->scrollDown();
    EXPECT_EQ(vertical->endFrame(), v + 220);
    m_viewer->scrollDown();
    EXPECT_EQ(vertical->endFrame(), v + 220 + 286);
    m_viewer->scrollDown();
    EXPECT_EQ(vertical->endFrame(), v + 220 + 286 + 286);

    // Read after the accelerated run, this may be a mid-animation position. A reversal restarts
    // from here with the first step of 220, not 286.
    const int now = m_viewer->verticalScrollBar()->value();
    m_viewer->scrollUp();
    EXPECT_EQ(vertical->startFrame(), now);
    EXPECT_EQ(vertical->endFrame(), now - 220);
    m_viewer->scrollUp();
    EXPECT_EQ(vertical->endFrame(), now - 220 - 286);
}

TEST_F(ViewerTest, ZoomLockKeepsTheScaleForTheNextImage)
{
    m_viewer->showPixmap(makePixmap(deviceWidth() * 3, deviceHeight() * 3));
    m_viewer->zoomIn();
    m_viewer->zoomIn();
    const double locked = m_viewer->currentScale();
    // The lock is taken while an image is shown; without one, the first test shows it stays off.
    m_viewer->toggleLockZoom();
    ASSERT_TRUE(m_viewer->lockZoomEnabled());

    // A differently sized image would normally be fitted. With the lock, it keeps the earlier
    // scale in free mode.
    m_viewer->showPixmap(makePixmap(deviceWidth() * 5, deviceHeight() * 4));
    EXPECT_TRUE(m_viewer->lockZoomEnabled());
    EXPECT_EQ(m_viewer->fitMode(), FIT_FREE);
    EXPECT_EQ(m_viewer->currentScale(), locked);

    m_viewer->toggleLockZoom();
    EXPECT_FALSE(m_viewer->lockZoomEnabled());
    // Once the lock is released, the next image is fitted again.
    m_viewer->showPixmap(makePixmap(deviceWidth() * 5, deviceHeight() * 4));
    EXPECT_EQ(m_viewer->fitMode(), FIT_WINDOW);
}

TEST_F(ViewerTest, ViewLockKeepsTheRelativePositionForTheNextImage)
{
    const QSize size(deviceWidth() * 4, deviceHeight() * 4);
    m_viewer->showPixmap(makePixmap(size.width(), size.height()));
    m_viewer->setFitOriginal();
    // Moves 300 right and 200 down so the centre no longer shows the image's middle. This makes
    // the kept position distinguishable from plain centring.
    m_viewer->scrollTo(m_viewer->horizontalScrollBar()->value() + 300, m_viewer->verticalScrollBar()->value() + 200);
    const QPointF before = imagePointAt(QPoint(m_vw / 2, m_vh / 2));
    m_viewer->toggleLockView();
    ASSERT_TRUE(m_viewer->lockViewEnabled());

    // The image has the same size in a new colour. The same pixmap point must lie under the
    // viewport centre within 2 pixels, at the kept scale of 1.
    m_viewer->showPixmap(makePixmap(size.width(), size.height(), Qt::blue));
    EXPECT_EQ(m_viewer->currentScale(), 1.0);
    const QPointF after = imagePointAt(QPoint(m_vw / 2, m_vh / 2));
    EXPECT_NEAR(after.x(), before.x(), 2.0);
    EXPECT_NEAR(after.y(), before.y(), 2.0);
}

TEST_F(ViewerTest, ReplacingWithAnImageOfTheSameSizeKeepsScaleAndScroll)
{
    m_viewer->showPixmap(makePixmap(deviceWidth() * 3, deviceHeight() * 3));
    m_viewer->zoomIn();
    // Scrolls right and up by uneven amounts, so the kept values cannot coincide with a default
    // position.
    m_viewer->scrollTo(m_viewer->horizontalScrollBar()->value() + 37, m_viewer->verticalScrollBar()->value() - 23);
    const double scale = m_viewer->currentScale();
    const int x = m_viewer->horizontalScrollBar()->value();
    const int y = m_viewer->verticalScrollBar()->value();
    const ImageFitMode mode = m_viewer->fitMode();

    // The image has the same size in green. Scale, scroll values and mode must all survive, while
    // pixel (0, 0) proves the contents changed.
    m_viewer->replacePixmap(makePixmap(deviceWidth() * 3, deviceHeight() * 3, Qt::green));
    EXPECT_EQ(m_viewer->currentScale(), scale);
    EXPECT_EQ(m_viewer->horizontalScrollBar()->value(), x);
    EXPECT_EQ(m_viewer->verticalScrollBar()->value(), y);
    EXPECT_EQ(m_viewer->fitMode(), mode);
    EXPECT_EQ(m_viewer->pixmapImage().pixelColor(0, 0), QColor(Qt::green));

    // Passing nullptr to replacePixmap leaves the current image in place.
    m_viewer->replacePixmap(nullptr);
    EXPECT_TRUE(m_viewer->hasImage());
}

TEST_F(ViewerTest, EmptyImagesCountAsNoImage)
{
    struct Case {
        const char *name;
        std::unique_ptr<QPixmap> pixmap;
    };
    // The cases cover no pointer, a null pixmap, a 0x0 pixmap, and one of zero width but non-zero
    // height converted from a QImage.
    Case cases[] = {
        {"null pointer", nullptr},
        {"null pixmap", std::make_unique<QPixmap>()},
        {"0 x 0 pixmap", std::make_unique<QPixmap>(0, 0)},
        {"0 x 10 pixmap", std::make_unique<QPixmap>(QPixmap::fromImage(QImage(0, 10, QImage::Format_RGB32)))}};
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a loaded image, so the test exercises the change from an image to
        // nothing.
        m_viewer->showPixmap(makePixmap(50, 40));
        ASSERT_TRUE(m_viewer->hasImage());
        // Moving out of the case leaves its pointer empty; the array is walked only once.
        m_viewer->showPixmap(std::move(c.pixmap));
        EXPECT_FALSE(m_viewer->hasImage());
        EXPECT_EQ(m_viewer->currentScale(), 1.0);
        m_viewer->setFitWindow();
        m_viewer->setFitWidth();
        m_viewer->zoomIn();
        EXPECT_EQ(m_viewer->currentScale(), 1.0);
        // The checks below confirm that zoom and fit calls on an empty image leave the scale at 1
        // and the scene mapping free of NaN or infinity.
        const QPointF centre = m_viewer->mapToScene(m_viewer->viewport()->rect().center());
        EXPECT_TRUE(std::isfinite(centre.x()) && std::isfinite(centre.y()));
    }
    // Replacing with an empty pixmap closes the image too.
    m_viewer->showPixmap(makePixmap(50, 40));
    // Unlike nullptr, an empty pixmap passed to replacePixmap closes the image.
    m_viewer->replacePixmap(std::make_unique<QPixmap>());
    EXPECT_FALSE(m_viewer->hasImage());
}

TEST(ViewerWithoutRoom, AnEmptyViewportFitsNothingAndDividesByNothing)
{
    widgettesting::application();
    QWidget holder;
    // The viewer is a plain child with no layout, so its 0x0 geometry holds while the holder is
    // 10x10.
    auto *viewer = new GraphicsImageViewer(&holder);
    viewer->setGeometry(0, 0, 0, 0);
    holder.resize(10, 10);
    holder.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(viewer->viewport()->width(), 0);
    // A large image in a viewport of zero size: each call below would divide by a zero width or
    // height if unguarded.
    viewer->showPixmap(makePixmap(3000, 2000));
    viewer->setFitWidth();
    viewer->setFitWindow();
    viewer->zoomOut();
    viewer->toggleLockView();
    viewer->scrollTo(5, 5);
    // All three scales must be finite and strictly positive.
    for (double v : {viewer->currentScale(), viewer->minScale(), viewer->fitWindowScale()}) {
        EXPECT_TRUE(std::isfinite(v) && v > 0.0) << v;
    }
    const QPointF centre = viewer->mapToScene(QPoint(0, 0));
    EXPECT_TRUE(std::isfinite(centre.x()) && std::isfinite(centre.y()));
    // Room comes: the image is fitted to it.
    viewer->setGeometry(0, 0, 200, 100);
    QCoreApplication::processEvents();
    viewer->toggleLockView();
    viewer->setFitWindow();
    // With a full 200x100 viewport at ratio 1, this would be min(0.0667, 0.05) = 0.05. The height
    // ratio decides the fit.
    EXPECT_EQ(viewer->currentScale(),
              std::min(static_cast<float>(viewer->devicePixelRatioUsed() * viewer->viewport()->width() / 3000),
                       static_cast<float>(viewer->devicePixelRatioUsed() * viewer->viewport()->height() / 2000)));
}

TEST_F(ViewerTest, NonFiniteZoomIsIgnored)
{
    // Twice the viewport in each direction, fitted on load.
    m_viewer->showPixmap(makePixmap(deviceWidth() * 2, deviceHeight() * 2));
    const double before = m_viewer->currentScale();
    // NaN and infinity must be ignored; neither may reach the scale.
    m_viewer->zoom(std::nanf(""));
    m_viewer->zoom(INFINITY);
    EXPECT_EQ(m_viewer->currentScale(), before);
}

TEST_F(ViewerTest, ChangingTheFilterOfAReducedImageRequestsItsDeviceSize)
{
    m_viewer->showPixmap(makePixmap(deviceWidth() * 2, deviceHeight() * 2));
    // At half scale, an image of twice the device size shows at exactly the device size, which is
    // what the request must carry.
    m_viewer->zoom(0.5f);
    QSignalSpy request(m_viewer, &GraphicsImageViewer::scalingRequested);
    // Setting the filter already in use emits nothing.
    m_viewer->setScalingFilter(FILTER_BILINEAR); // the current one: nothing
    EXPECT_EQ(request.count(), 0);
    m_viewer->setScalingFilter(FILTER_NEAREST);
    ASSERT_EQ(request.count(), 1);
    // The request carries the displayed device size and then the new filter.
    EXPECT_EQ(request.at(0).at(0).toSize(), QSize(deviceWidth(), deviceHeight()));
    EXPECT_EQ(request.at(0).at(1).value<ScalingFilter>(), FILTER_NEAREST);
}

// ---------------------------------------------------------------- mouse

TEST_F(ViewerTest, RightDragUpZoomsKeepingThePressedImagePoint)
{
    // The press is off-centre, so keeping its image point under the pointer requires a scroll as
    // well as a zoom.
    m_viewer->showPixmap(makePixmap(deviceWidth() * 3, deviceHeight() * 3));
    m_viewer->setFitOriginal();
    QWidget *vp = m_viewer->viewport();
    const QPoint press(m_vw / 2 + 30, m_vh / 2 + 20);
    const QPointF imagePoint = imagePointAt(press);
    const double s0 = m_viewer->currentScale();

    sendMouse(vp, QEvent::MouseButtonPress, press, Qt::RightButton, Qt::RightButton);
    // Within the threshold: nothing.
    sendMouse(vp, QEvent::MouseMove, press - QPoint(0, 1), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(m_viewer->currentScale(), s0);
    sendMouse(vp, QEvent::MouseMove, press - QPoint(0, 100), Qt::NoButton, Qt::RightButton);
    // A 100-pixel upward drag gives a step of 0.3, scaled by the ratio. At ratio 1 the scale
    // becomes 1.3 times s0, at ratio 2 it becomes 1.6 times s0, and the product is rounded to
    // float.
    const float step = static_cast<float>(100 * 0.003);
    const double expected = static_cast<float>((1.0 + static_cast<double>(step) * m_dpr) * s0);
    EXPECT_EQ(m_viewer->currentScale(), expected);
    EXPECT_EQ(m_viewer->fitMode(), FIT_FREE);
    const QPointF stays = imagePointAt(press);
    EXPECT_NEAR(stays.x(), imagePoint.x(), 1.0);
    EXPECT_NEAR(stays.y(), imagePoint.y(), 1.0);
    // Releasing the button must put back the arrow cursor that the drag changed.
    sendMouse(vp, QEvent::MouseButtonRelease, press - QPoint(0, 100), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(m_viewer->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ViewerTest, AWheelNotchIsOneZoomStepAndScrollPhasesAreIgnored)
{
    m_viewer->showPixmap(makePixmap(deviceWidth() * 3, deviceHeight() * 3));
    m_viewer->setFitOriginal();
    QWidget *vp = m_viewer->viewport();
    // One notch of 120 is one zoom step of 1.2.
    EXPECT_TRUE(sendWheel(vp, QPointF(m_vw / 2, m_vh / 2), 120));
    EXPECT_EQ(m_viewer->currentScale(), 1.2f);
    // A wheel event in its begin phase and one with zero delta must both leave the scale alone.
    sendWheel(vp, QPointF(m_vw / 2, m_vh / 2), 120, Qt::ScrollBegin);
    sendWheel(vp, QPointF(m_vw / 2, m_vh / 2), 0);
    EXPECT_EQ(m_viewer->currentScale(), 1.2f);
    sendWheel(vp, QPointF(m_vw / 2, m_vh / 2), -120);
    // A notch down multiplies by 0.8: 1.2 times 0.8 gives about 0.96, held as a float.
    EXPECT_EQ(m_viewer->currentScale(), static_cast<float>(0.8 * static_cast<double>(1.2f)));

    m_viewer->disableMouseInteraction();
    // With mouse handling off, sendWheel still returns true, but the scale does not change.
    EXPECT_TRUE(sendWheel(vp, QPointF(m_vw / 2, m_vh / 2), 120));
    EXPECT_EQ(m_viewer->currentScale(), static_cast<float>(0.8 * static_cast<double>(1.2f)));
}

TEST_F(ViewerTest, LeftDragOnAFittingImageReportsDraggedOutPastTheThreshold)
{
    // A 40x30 image fits the view and has nothing to scroll, so a left drag can only report
    // leaving.
    m_viewer->showPixmap(makePixmap(40, 30));
    QWidget *vp = m_viewer->viewport();
    QSignalSpy out(m_viewer, &GraphicsImageViewer::draggedOut);
    const int x0 = m_viewer->horizontalScrollBar()->value();
    const QPoint press(m_vw / 2, m_vh / 2);
    sendMouse(vp, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    // 10 pixels is still inside the threshold; 11 pixels crosses it. Every later move while the
    // button is held reports again.
    sendMouse(vp, QEvent::MouseMove, press + QPoint(10, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(out.count(), 0);
    sendMouse(vp, QEvent::MouseMove, press + QPoint(11, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(out.count(), 1);
    sendMouse(vp, QEvent::MouseMove, press + QPoint(14, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(out.count(), 2);
    EXPECT_EQ(m_viewer->horizontalScrollBar()->value(), x0);
    sendMouse(vp, QEvent::MouseButtonRelease, press + QPoint(14, 0), Qt::LeftButton, Qt::NoButton);
    // After release, moves report nothing.
    sendMouse(vp, QEvent::MouseMove, press + QPoint(40, 0), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(out.count(), 2);
}

TEST_F(ViewerTest, LeftDragOnALargeImageMovesItWithThePointer)
{
    m_viewer->showPixmap(makePixmap(deviceWidth() * 4, deviceHeight() * 4));
    m_viewer->setFitOriginal();
    QWidget *vp = m_viewer->viewport();
    const QPoint press(m_vw / 2, m_vh / 2);
    const QPointF under = imagePointAt(press);
    sendMouse(vp, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    // The first move switches to the closed-hand cursor, and the image starts to follow the
    // pointer.
    sendMouse(vp, QEvent::MouseMove, press + QPoint(-25, 15), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(m_viewer->cursor().shape(), Qt::ClosedHandCursor);
    sendMouse(vp, QEvent::MouseMove, press + QPoint(-40, 30), Qt::NoButton, Qt::LeftButton);
    // The pixmap point first pressed must now lie under the new pointer position within a pixel.
    const QPointF follows = imagePointAt(press + QPoint(-40, 30));
    EXPECT_NEAR(follows.x(), under.x(), 1.0);
    EXPECT_NEAR(follows.y(), under.y(), 1.0);
    sendMouse(vp, QEvent::MouseButtonRelease, press + QPoint(-40, 30), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(m_viewer->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ViewerTest, APressOnASceneItemMovesTheItemNotTheView)
{
    m_viewer->showPixmap(makePixmap(deviceWidth() * 4, deviceHeight() * 4));
    m_viewer->setFitOriginal();
    // Keeps the last pixmap item the scene lists.
    QGraphicsPixmapItem *pixmapItem = nullptr;
    for (QGraphicsItem *i : m_viewer->scene()->items()) {
        if (auto *p = dynamic_cast<QGraphicsPixmapItem *>(i)) {
            pixmapItem = p;
        }
    }
    ASSERT_NE(pixmapItem, nullptr);
    QWidget *vp = m_viewer->viewport();
    // With the viewer's own mouse handling on and off (as in the point
    // viewers): the item gets the whole press, move and release.
    for (bool interaction : {true, false}) {
        SCOPED_TRACE(interaction ? "interaction on" : "interaction off");
        if (interaction) {
            m_viewer->enableMouseInteraction();
        } else {
            m_viewer->disableMouseInteraction();
        }
        const QPoint press(m_vw / 2, m_vh / 2);
        const QPointF at = pixmapItem->mapFromScene(m_viewer->mapToScene(press));
        // A movable 20x20 square is added as a child of the pixmap, centred under the press. The
        // unique_ptr destroys it at the end of each pass, so the next pass starts with a single
        // marker again.
        auto marker = std::make_unique<QGraphicsRectItem>(QRectF(at - QPointF(10, 10), QSizeF(20, 20)), pixmapItem);
        marker->setFlag(QGraphicsItem::ItemIsMovable);
        QSignalSpy out(m_viewer, &GraphicsImageViewer::draggedOut);
        const int x0 = m_viewer->horizontalScrollBar()->value();
        const int y0 = m_viewer->verticalScrollBar()->value();

        sendMouse(vp, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        sendMouse(vp, QEvent::MouseMove, press + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
        sendMouse(vp, QEvent::MouseButtonRelease, press + QPoint(30, 0), Qt::LeftButton, Qt::NoButton);
        // The view does not scroll, the marker's position has moved right from 0, and no drag-out
        // is reported, whether or not the viewer's own mouse handling is on.
        EXPECT_EQ(m_viewer->horizontalScrollBar()->value(), x0);
        EXPECT_EQ(m_viewer->verticalScrollBar()->value(), y0);
        EXPECT_GT(marker->pos().x(), 0.0);
        EXPECT_EQ(out.count(), 0);
    }
}

TEST(LargeViewer, ARightDragZoomDrawsFastUntilRelease)
{
    widgettesting::application();
    QWidget holder;
    auto *layout = new QVBoxLayout(&holder);
    // With zero margins, the viewer fills the 2000x1200 holder, so its viewport passes the area
    // check below.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *viewer = new GraphicsImageViewer(&holder);
    layout->addWidget(viewer);
    holder.resize(2000, 1200);
    holder.show();
    QCoreApplication::processEvents();
    ASSERT_GT(viewer->viewport()->width() * viewer->viewport()->height(), 1920 * 1080);
    viewer->showPixmap(makePixmap(400, 300));
    QGraphicsPixmapItem *item = nullptr;
    for (QGraphicsItem *i : viewer->scene()->items()) {
        // Keeps the last pixmap item found, as in the fixture helper.
        item = dynamic_cast<QGraphicsPixmapItem *>(i) ? static_cast<QGraphicsPixmapItem *>(i) : item;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->transformationMode(), Qt::SmoothTransformation);
    QWidget *vp = viewer->viewport();
    const QPoint press(1000, 600);
    sendMouse(vp, QEvent::MouseButtonPress, press, Qt::RightButton, Qt::RightButton);
    // A 50-pixel drag is past the 1-pixel move that the earlier test showed to be inside the
    // threshold. During the zoom, the item draws fast; on release, smooth drawing returns.
    sendMouse(vp, QEvent::MouseMove, press - QPoint(0, 50), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(item->transformationMode(), Qt::FastTransformation);
    sendMouse(vp, QEvent::MouseButtonRelease, press - QPoint(0, 50), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(item->transformationMode(), Qt::SmoothTransformation);
}

TEST_F(ViewerTest, KeysStopAtTheViewer)
{
    // The event starts unaccepted; after delivery it must be accepted, so the key does not pass on
    // to the parent.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    key.setAccepted(false);
    QApplication::sendEvent(m_viewer, &key);
    EXPECT_TRUE(key.isAccepted());
}

// ---------------------------------------------------------------- animation

TEST_F(ViewerTest, OneFrameAnimationIsShownButNeverStarted)
{
    // One frame with a 5 ms delay gives nothing to step to.
    QSignalSpy paused(m_viewer, &GraphicsImageViewer::animationPaused);
    QSignalSpy duration(m_viewer, &GraphicsImageViewer::durationChanged);
    m_viewer->showAnimation(std::make_unique<FakeMovie>(1, 5));
    EXPECT_TRUE(m_viewer->hasAnimation());
    EXPECT_TRUE(m_viewer->hasImage());
    ASSERT_EQ(duration.count(), 1);
    // The second argument of the single duration report matches the one frame.
    EXPECT_EQ(duration.at(0).at(1).toInt(), 1);
    // Any pause reports, if there are any, must all say paused; none at all also passes.
    for (const QList<QVariant> &args : paused) {
        EXPECT_TRUE(args.at(0).toBool()) << "a one-frame animation never starts";
    }
}

TEST_F(ViewerTest, InvalidOrNullAnimationIsRefused)
{
    m_viewer->showPixmap(makePixmap(40, 30));
    // Neither a null nor an invalid source replaces the still image, and no animation is left
    // behind.
    m_viewer->showAnimation(nullptr);
    m_viewer->showAnimation(std::make_unique<FakeMovie>(3, 5, false));
    EXPECT_FALSE(m_viewer->hasAnimation());
    EXPECT_TRUE(m_viewer->hasImage());
}

TEST_F(ViewerTest, AnimationWithoutLoopingFinishesOnceOnItsLastFrame)
{
    QSignalSpy finished(m_viewer, &GraphicsImageViewer::playbackFinished);
    QSignalSpy frames(m_viewer, &GraphicsImageViewer::frameChanged);
    m_viewer->setLoopPlayback(false);
    // Three frames, each 2 ms apart.
    m_viewer->showAnimation(std::make_unique<FakeMovie>(3, 2));
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 3000));
    // Pumps events for 60 ms more, so a second finish report would show up.
    waitFor([] { return false; }, 60);
    EXPECT_EQ(finished.count(), 1);
    // Frames 0, 1 and 2 each arrive once, and playback finishes on frame 2.
    ASSERT_EQ(frames.count(), 3);
    EXPECT_EQ(frames.last().at(0).toInt(), 2);

    // With looping it goes on at frame 0.
    frames.clear();
    m_viewer->setLoopPlayback(true);
    // Turning looping on restarts playback from frame 0.
    ASSERT_TRUE(waitFor([&] { return frames.count() > 0; }, 3000));
    EXPECT_EQ(frames.first().at(0).toInt(), 0);
}

TEST_F(ViewerTest, ShowAnimationFrameRefusesFramesOutOfRange)
{
    // A 1000 ms delay keeps playback from advancing during the test, so only explicit calls change
    // the frame.
    m_viewer->showAnimation(std::make_unique<FakeMovie>(4, 1000));
    // Valid frames run from 0 to 3; both neighbours outside that range are refused.
    EXPECT_FALSE(m_viewer->showAnimationFrame(-1));
    EXPECT_FALSE(m_viewer->showAnimationFrame(4));
    EXPECT_TRUE(m_viewer->showAnimationFrame(3));
    // Created after the jump to frame 3, the spy counts only the steps below.
    QSignalSpy frames(m_viewer, &GraphicsImageViewer::frameChanged);
    // Stepping forward from the last frame wraps to 0, and stepping back from 0 wraps to 3.
    m_viewer->nextFrame();
    ASSERT_EQ(frames.count(), 1);
    EXPECT_EQ(frames.at(0).at(0).toInt(), 0);
    m_viewer->prevFrame();
    EXPECT_EQ(frames.at(1).at(0).toInt(), 3);

    // A still image closes the animation.
    m_viewer->showPixmap(makePixmap(40, 30));
    EXPECT_FALSE(m_viewer->hasAnimation());
}

TEST(ViewerMetaTypes, EnumsAndTheAnimationSourceAreRegistered)
{
    widgettesting::application();
    // The names must be registered once a viewer has been built.
    GraphicsImageViewer viewer;
    for (const char *name : {"ImageFitMode", "ScalingFilter", "ImageScrolling", "QMovieProxy*"}) {
        EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;
    }
    EXPECT_EQ(viewer.imageScrolling(), 2);
}

TEST(ViewerMetaTypes, TheScaledRunReallyRunsAtTwiceTheDensity)
{
    widgettesting::application();
    GraphicsImageViewer viewer;
    // Every other expectation is derived from the ratio, so each would pass at 1 as well. This
    // check confirms that the run with QT_SCALE_FACTOR set to 2 really uses 2.
    const double expected = qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2") ? 2.0 : 1.0;
    EXPECT_EQ(viewer.devicePixelRatioUsed(), expected);
}

} // namespace
