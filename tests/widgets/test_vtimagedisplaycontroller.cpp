// The older image display: drag scrolling by fixed steps, scroll reports,
// zoom about the view's centre, and pixel updates that refuse what does not
// fit the held image.

#include "support_widgets.h"
#include "vtimagedisplaycontroller.h"
#include "vtimagescene.h"

#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fine enough that scaling down and up again could not give it back.
QImage checker(int w, int h, QImage::Format format = QImage::Format_ARGB32, int alpha = 128)
{
    QImage image(w, h, format);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // (x + y) & 1 alternates every pixel along both axes, so neighbouring pixels always
            // differ.
            image.setPixelColor(x, y, ((x + y) & 1) ? QColor(250, 20, 10, alpha) : QColor(5, 200, 90, alpha));
        }
    }
    return image;
}

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        widgettesting::application();
        // The view is built and shown before the controller, which is then attached to a view
        // already sized 400 × 300.
        m_view = std::make_unique<QGraphicsView>();
        // No frame and no visible bars: the viewport is the view, 400 wide,
        // so the horizontal page step is 400.
        m_view->setFrameShape(QFrame::NoFrame);
        m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->resize(400, 300);
        m_view->show();
        QCoreApplication::processEvents();
        m_controller = std::make_unique<VtImageDisplayController>(m_view.get());
    }
    QScrollBar *hbar() { return m_view->horizontalScrollBar(); }
    QScrollBar *vbar() { return m_view->verticalScrollBar(); }
    // Delivers to the viewport, where the view's mouse handling starts, and returns whether the
    // event ended accepted.
    bool mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        return widgettesting::sendMouse(m_view->viewport(), type, pos, button, buttons);
    }

    std::unique_ptr<QGraphicsView> m_view;
    // Declared after m_view, so it is destroyed first, while the view it was given still exists.
    std::unique_ptr<VtImageDisplayController> m_controller;
};

TEST_F(DisplayTest, ZoomKeepsTheCentreByTheScrollFormula)
{
    m_controller->setImage(checker(2000, 1000));
    hbar()->setValue(100);
    // The formula below uses the page step, which here equals the 400-pixel viewport width.
    ASSERT_EQ(hbar()->pageStep(), 400);
    m_controller->zoomBy(1.25);
    // trunc(400 × 0.25 × 0.5 + 100 × 1.25)
    EXPECT_EQ(hbar()->value(), 175);
    EXPECT_DOUBLE_EQ(m_controller->scale(), 1.25);
}

TEST_F(DisplayTest, EveryZoomScalesFromTheFullPixmap)
{
    // Fully opaque, so the round trip through a pixmap is compared on colour alone.
    const QImage original = checker(1000, 500, QImage::Format_ARGB32, 255);
    m_controller->setImage(original);
    m_controller->zoomBy(0.5);
    // Half of 1000 × 500, and the scene rectangle follows the displayed size.
    EXPECT_EQ(m_controller->displayedPixmap().size(), QSize(500, 250));
    EXPECT_EQ(m_view->sceneRect(), QRectF(0, 0, 500, 250));
    m_controller->zoomBy(0.5);
    // The two halvings multiply to 0.25 of the full pixmap: 250 × 125.
    EXPECT_EQ(m_controller->displayedPixmap().size(), QSize(250, 125));
    EXPECT_EQ(m_controller->pixmapItem()->pixmap().size(), QSize(250, 125));
    // The scaled pixmap replaces the item's picture rather than adding a second item.
    EXPECT_EQ(m_controller->scene()->items().size(), 1);

    // Back at scale 1 the picture is the original, not an enlarged copy of
    // the small one.
    m_controller->zoomBy(4.0);
    // 0.25 × 4 = 1. The image compares equal pixel for pixel with the original, which an
    // enlargement of the 250 × 125 copy could not match.
    EXPECT_EQ(m_controller->displayedPixmap().toImage().convertToFormat(QImage::Format_ARGB32), original);
}

TEST_F(DisplayTest, SetScaleNeedsAnImage)
{
    m_controller->setScale(0.5);
    // Without an image, setScale leaves the scale at 1 and nothing is displayed.
    EXPECT_DOUBLE_EQ(m_controller->scale(), 1.0);
    EXPECT_TRUE(m_controller->displayedPixmap().isNull());

    m_controller->setImage(checker(1000, 500));
    m_controller->setScale(0.3);
    // 1000 × 0.3 = 300 and 500 × 0.3 = 150.
    EXPECT_EQ(m_controller->displayedPixmap().size(), QSize(300, 150));
    // setImage starts again at scale 1.
    m_controller->setImage(checker(100, 50));
    EXPECT_DOUBLE_EQ(m_controller->scale(), 1.0);
    EXPECT_EQ(m_controller->displayedPixmap().size(), QSize(100, 50));
}

TEST_F(DisplayTest, DragScrollsByOneFixedStepAgainstThePointer)
{
    m_controller->setImage(checker(2000, 1000));
    hbar()->setValue(500);
    vbar()->setValue(300);
    // The press is left accepted and starts a drag on the scene.
    ASSERT_TRUE(mouse(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton));
    EXPECT_TRUE(m_controller->scene()->isDragging());

    // 50 pixels right in one event: one step, horizontally only.
    mouse(QEvent::MouseMove, QPoint(150, 100), Qt::NoButton, Qt::LeftButton);
    // 500 − 10 = 490. The step is 10 whatever the distance, and it goes against the pointer. The
    // vertical bar stays put because y did not change.
    EXPECT_EQ(hbar()->value(), 490);
    EXPECT_EQ(vbar()->value(), 300);

    // Up and left: the picture follows the hand on both axes.
    mouse(QEvent::MouseMove, QPoint(149, 60), Qt::NoButton, Qt::LeftButton);
    // A 1-pixel move left and a 40-pixel move up each give one full step: 490 + 10 = 500 and 300 +
    // 10 = 310.
    EXPECT_EQ(hbar()->value(), 500);
    EXPECT_EQ(vbar()->value(), 310);

    mouse(QEvent::MouseButtonRelease, QPoint(149, 60), Qt::LeftButton, Qt::NoButton);
    // The release ends the drag, so the button-less move after it scrolls nothing.
    EXPECT_FALSE(m_controller->scene()->isDragging());
    mouse(QEvent::MouseMove, QPoint(200, 200), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(hbar()->value(), 500);
    EXPECT_EQ(vbar()->value(), 310);
}

TEST_F(DisplayTest, DragStartingOnAnItemThatTakesThePressDoesNotScroll)
{
    m_controller->setImage(checker(2000, 1000));
    hbar()->setValue(500);
    // The rectangle covers viewport points 80..120, so the press at (100, 100) lands on it.
    auto *handle = m_controller->scene()->addRect(QRectF(m_view->mapToScene(QPoint(80, 80)), QSizeF(40, 40)));
    handle->setFlag(QGraphicsItem::ItemIsMovable);
    mouse(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    // The movable item takes the press, so no drag starts and the move below leaves the bar at
    // 500.
    EXPECT_FALSE(m_controller->scene()->isDragging());
    mouse(QEvent::MouseMove, QPoint(150, 100), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(hbar()->value(), 500);
}

TEST_F(DisplayTest, EveryScrollChangeIsReportedWithBothValues)
{
    m_controller->setImage(checker(2000, 1000));
    QSignalSpy scene(m_controller->scene(), &VtImageScene::scrollValueChanged);
    QSignalSpy controller(m_controller.get(), &VtImageDisplayController::controllerScrollValueChanged);
    hbar()->setValue(120);
    vbar()->setValue(70);
    // One report for each bar change, not one for both together.
    ASSERT_EQ(controller.count(), 2);
    // The first argument identifies the controller that emitted it.
    EXPECT_EQ(controller.at(1).at(0).value<VtImageDisplayController *>(), m_controller.get());
    EXPECT_EQ(controller.at(0).at(1).toInt(), 120);
    // The first report carries both bars, with the vertical one still at 0.
    EXPECT_EQ(controller.at(0).at(2).toInt(), 0);
    EXPECT_EQ(controller.at(1).at(1).toInt(), 120);
    EXPECT_EQ(controller.at(1).at(2).toInt(), 70);
    EXPECT_EQ(scene.count(), 2);

    m_controller->setScrollValues(30, 40);
    // setScrollValues sets both bars directly to the given values.
    EXPECT_EQ(hbar()->value(), 30);
    EXPECT_EQ(vbar()->value(), 40);
}

TEST_F(DisplayTest, UpdatePixelsCopiesColourAndKeepsTheFourthByte)
{
    m_controller->setImage(checker(64, 32));
    m_controller->setScale(0.5);
    QImage source(64, 32, QImage::Format_ARGB32);
    source.fill(QColor(1, 2, 3, 255));
    ASSERT_TRUE(m_controller->updatePixels(source));
    // The colour comes from the opaque source, while alpha stays at the held image's 128.
    EXPECT_EQ(m_controller->image().pixelColor(7, 9), QColor(1, 2, 3, 128));
    // Shown at the scale it had.
    EXPECT_EQ(m_controller->displayedPixmap().size(), QSize(32, 16));
}

TEST_F(DisplayTest, UpdatePixelsRefusesSourcesThatDoNotFit)
{
    const QImage held = checker(64, 32);
    struct Case {
        const char *name;
        QImage source;
    };
    const std::vector<Case> cases = {
        {"narrower", QImage(63, 32, QImage::Format_ARGB32)},
        {"taller", QImage(64, 33, QImage::Format_ARGB32)},
        {"three bytes a pixel", QImage(64, 32, QImage::Format_RGB888)},
        {"one byte a pixel", QImage(64, 32, QImage::Format_Grayscale8)},
        {"null", QImage()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same held image, so a refusal can be checked against it.
        m_controller->setImage(held);
        QImage source = c.source;
        // The fill makes any copy that did happen visible in the comparison. A null image stays
        // null.
        source.fill(Qt::white);
        EXPECT_FALSE(m_controller->updatePixels(source));
        // A refused source leaves the held image exactly as it was.
        EXPECT_EQ(m_controller->image(), held);
    }
    // Nothing held: nothing to update.
    VtImageDisplayController empty(m_view.get());
    // A controller with no image refuses even a fitting source.
    EXPECT_FALSE(empty.updatePixels(checker(4, 4)));
}

TEST_F(DisplayTest, UpdatePixelsFromBufferReadsOnlyWithinTheBuffer)
{
    const int w = 5;
    const int h = 3;
    const int stride = 16; // 15 bytes of pixels and one of padding
    // 16 × 2 + 5 × 3 = 47 bytes: two full rows, then a last row without its padding byte.
    const qsizetype tight = qsizetype(stride) * (h - 1) + w * 3;
    // Exactly as long as the rows need: the last row has no padding.
    std::vector<uchar> rgb(size_t(tight), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uchar *p = rgb.data() + y * stride + x * 3;
            p[0] = uchar(10 * x);
            p[1] = uchar(20 * y);
            // The three bytes of pixel (x, y) are 10 × x, 20 × y and 7.
            p[2] = 7;
        }
    }
    m_controller->setImage(checker(w, h));
    ASSERT_TRUE(m_controller->updatePixelsFromBuffer(rgb.data(), tight, w, stride, QImage::Format_RGB888));
    // Row 2 is the last, unpadded row. 4 × 4 skips four 4-byte pixels of the held ARGB32 image to
    // reach pixel (4, 2).
    const uchar *px = m_controller->image().constScanLine(2) + 4 * 4;
    EXPECT_EQ(px[0], 40);
    EXPECT_EQ(px[1], 40);
    EXPECT_EQ(px[2], 7);
    // The three source bytes, 40, 40 and 7, arrive in order in the first three bytes, and the
    // fourth keeps the held 128.
    EXPECT_EQ(px[3], 128);

    // A copy taken after the successful update, for checking that each refused call changes
    // nothing.
    const QImage kept = m_controller->image();
    struct Case {
        const char *name;
        qsizetype size;
        int width;
        int stride;
        int format;
    };
    // In the ARGB32 case a row needs 5 × 4 = 20 bytes. That exceeds the 16-byte stride, and the
    // last row at offset 32 would run to 52, past the 47-byte buffer.
    const std::vector<Case> cases = {
        {"buffer one byte short", tight - 1, w, stride, QImage::Format_RGB888},
        {"stride shorter than a row", tight, w, w * 3 - 1, QImage::Format_RGB888},
        {"other width", tight, w - 1, stride, QImage::Format_RGB888},
        {"four-byte rows too long for the buffer", tight, w, stride, QImage::Format_ARGB32},
        {"unknown format", tight, w, stride, QImage::Format_Grayscale8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(m_controller->updatePixelsFromBuffer(rgb.data(), c.size, c.width, c.stride, c.format));
        EXPECT_EQ(m_controller->image(), kept);
    }
    // A null buffer is refused even with a size that would fit.
    EXPECT_FALSE(m_controller->updatePixelsFromBuffer(nullptr, tight, w, stride, QImage::Format_RGB888));

    // A held image of another format is not written.
    m_controller->setImage(checker(w, h, QImage::Format_RGB32));
    // The held RGB32 image is refused even though the buffer fits its size.
    EXPECT_FALSE(m_controller->updatePixelsFromBuffer(rgb.data(), tight, w, stride, QImage::Format_RGB888));
}

TEST_F(DisplayTest, ZoomToRectFitsTheRectangleAndScrollsToIt)
{
    m_controller->setImage(checker(2000, 1000));
    m_controller->zoomToRect(QRect(QPoint(300, 150), QPoint(100, 50)));
    // 400 / 200 = 2, within the maximum 2.
    EXPECT_DOUBLE_EQ(m_controller->scale(), 2.0);
    EXPECT_EQ(m_controller->displayedPixmap().size(), QSize(4000, 2000));
    // The bars go to the rectangle's smaller corner at scale 2, 100 × 2 = 200 and 50 × 2 = 100,
    // though the corners are given swapped.
    EXPECT_EQ(hbar()->value(), 200);
    EXPECT_EQ(vbar()->value(), 100);

    // A rectangle without width is no zoom.
    m_controller->setImage(checker(2000, 1000));
    // Both points have x = 10, so the rectangle has no width and the scale stays 1.
    m_controller->zoomToRect(QRect(QPoint(10, 10), QPoint(10, 90)));
    EXPECT_DOUBLE_EQ(m_controller->scale(), 1.0);
}

TEST_F(DisplayTest, FitToViewAndCropToRect)
{
    m_controller->setImage(checker(2000, 1000));
    m_controller->zoomBy(0.7);
    m_controller->fitToView();
    // The earlier 0.7 zoom has no effect here. The width decides: 400 / 2000 = 0.2, and 1000 × 0.2
    // = 200 fits in the 300-pixel height.
    EXPECT_EQ(m_controller->displayedPixmap().size(), QSize(400, 200));

    const QImage image = checker(200, 100, QImage::Format_ARGB32, 255);
    m_controller->setImage(image);
    m_controller->cropToRect(QRect(QPoint(59, 39), QPoint(10, 20)));
    // The corners are swapped and both ends are included: 59 − 10 + 1 = 50 and 39 − 20 + 1 = 20.
    EXPECT_EQ(m_controller->image().size(), QSize(50, 20));
    // Pixel (10, 20) of the original becomes the new origin.
    EXPECT_EQ(m_controller->image().pixelColor(0, 0), image.pixelColor(10, 20));
    EXPECT_EQ(m_controller->image().pixelColor(1, 0), image.pixelColor(11, 20));
}

TEST_F(DisplayTest, RotatePreviewsOrCommitsTheTurn)
{
    m_controller->setImage(checker(200, 100));
    m_controller->rotate(90, true);
    // A preview shows the turned picture, yet neither the stored rotation nor the full pixmap
    // changes.
    EXPECT_EQ(m_controller->displayedPixmap().size(), QSize(100, 200));
    EXPECT_DOUBLE_EQ(m_controller->rotation(), 0.0);
    EXPECT_EQ(m_controller->fullPixmap().size(), QSize(200, 100));

    m_controller->rotate(90, false);
    EXPECT_DOUBLE_EQ(m_controller->rotation(), 90.0);
    // Committing turns the full pixmap itself, swapping width and height.
    EXPECT_EQ(m_controller->fullPixmap().size(), QSize(100, 200));
    m_controller->rotate(300, false);
    // Turns add up modulo 360: 90 + 300 = 390 gives 30.
    EXPECT_DOUBLE_EQ(m_controller->rotation(), 30.0);
}

} // namespace
