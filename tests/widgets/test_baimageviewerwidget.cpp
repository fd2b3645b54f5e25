// The before/after viewer: the two viewers follow each other in scale and
// position without echo, only while shown, and the right one leads.

#include "baimageviewerwidget.h"
#include "support_widgets.h"

#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Returns the pixmap as a unique_ptr so it can be handed straight to showPixmap or to showPixmaps'
// right side, which take ownership.
std::unique_ptr<QPixmap> filled(QSize size, QColor colour)
{
    auto pixmap = std::make_unique<QPixmap>(size);
    pixmap->fill(colour);
    return pixmap;
}

// Each test gets a fresh 640x240 widget, already shown, because following only happens while the
// widget is visible.
class BeforeAfterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        widgettesting::application();
        m_widget = std::make_unique<BAImageViewerWidget>();
        m_widget->resize(640, 240);
        m_widget->show();
        // Lets the pending show and layout events run so that the viewports have their final sizes
        // before largeSize reads them.
        QCoreApplication::processEvents();
    }
    GraphicsImageViewer *left() const { return m_widget->leftViewer(); }
    GraphicsImageViewer *right() const { return m_widget->rightViewer(); }
    // Several times the right viewport in device pixels, so that the fit
    // scale is well below 1 and zooming in gives scroll room.
    QSize largeSize(int times = 4) const
    {
        // Sizes are in device pixels. For example, a 300x200 viewport at ratio 2 with times 4
        // gives 2400x1600; the int casts truncate any fraction.
        const double dpr = right()->devicePixelRatioUsed();
        const QWidget *vp = right()->viewport();
        return QSize(int(vp->width() * dpr * times), int(vp->height() * dpr * times));
    }
    void showBoth(QSize leftSize, QSize rightSize)
    {
        // The left pixmap stays owned here and is passed by pointer; showPixmaps copies it, so it
        // may go out of scope after the call.
        const auto before = filled(leftSize, Qt::darkRed);
        ASSERT_TRUE(m_widget->showPixmaps(before.get(), filled(rightSize, Qt::darkGreen)));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<BAImageViewerWidget> m_widget;
};

// The widget's own scale is the right viewer's, since the right one leads.
TEST_F(BeforeAfterTest, BothViewersAreShownAfterConstruction)
{
    EXPECT_TRUE(left()->isVisible());
    EXPECT_TRUE(right()->isVisible());
    EXPECT_TRUE(m_widget->interactionEnabled());
    EXPECT_DOUBLE_EQ(m_widget->currentScale(), right()->currentScale());
}

// One wheel step of 120 on the right viewer should zoom it in, pull the left one to the same scale
// and be reported by the widget exactly once.
TEST_F(BeforeAfterTest, WheelOnTheRightZoomsTheLeftToTheSameScaleReportedOnce)
{
    showBoth(largeSize(), largeSize());
    QSignalSpy widgetScale(m_widget.get(), &BAImageViewerWidget::scaleChanged);
    QSignalSpy leftScale(left(), &GraphicsImageViewer::scaleChanged);
    const double before = right()->currentScale();

    // Sent to the viewport at its centre, where wheel events arrive.
    widgettesting::sendWheel(right()->viewport(), QPointF(right()->viewport()->rect().center()), 120);

    ASSERT_GT(right()->currentScale(), before);
    EXPECT_DOUBLE_EQ(left()->currentScale(), right()->currentScale());
    // A single report shows that the follower's scale change did not echo back through the widget.
    ASSERT_EQ(widgetScale.count(), 1);
    EXPECT_DOUBLE_EQ(widgetScale.at(0).at(0).toDouble(), right()->currentScale());
    // The follower's own report was kept from coming back.
    EXPECT_EQ(leftScale.count(), 0);
}

// The leading role holds for the left viewer too: its zoom reaches the right one and the widget
// still reports once.
TEST_F(BeforeAfterTest, ZoomOnTheLeftLeadsTheRightToo)
{
    showBoth(largeSize(), largeSize());
    QSignalSpy widgetScale(m_widget.get(), &BAImageViewerWidget::scaleChanged);
    left()->zoom(0.9f);
    EXPECT_DOUBLE_EQ(right()->currentScale(), left()->currentScale());
    EXPECT_EQ(widgetScale.count(), 1);
}

TEST_F(BeforeAfterTest, ScrollsFollowEachOtherWithoutEcho)
{
    // The left image is narrower: at the same scale its scrolling stops at
    // its edge sooner, so an echo of its clamped position would pull the
    // right viewer back.
    showBoth(largeSize(2), largeSize(4));
    // At scale 1 both images are larger than the viewport, so there is horizontal scroll room, and
    // both viewers start at the same position.
    m_widget->slotZoom(1.0);
    QCoreApplication::processEvents();
    const int start = right()->horizontalScrollBar()->value();
    ASSERT_EQ(left()->horizontalScrollBar()->value(), start);

    // Where the right viewer stops on its own (hidden, nothing follows).
    m_widget->hide();
    // With the widget hidden nothing follows, so this measures the right viewer's own edge; both
    // are then put back at start.
    right()->scrollTo(right()->horizontalScrollBar()->maximum(), right()->verticalScrollBar()->value());
    const int rightEdge = right()->horizontalScrollBar()->value();
    right()->scrollTo(start, right()->verticalScrollBar()->value());
    left()->scrollTo(start, left()->verticalScrollBar()->value());
    // Shown again, the viewers follow each other from here on.
    m_widget->show();
    QCoreApplication::processEvents();

    // Scrolling the right viewer to its maximum now must end at rightEdge, not at a position
    // pulled back by the left viewer's clamp. The left viewer moves but stops at its own narrower
    // edge, below rightEdge.
    right()->scrollTo(right()->horizontalScrollBar()->maximum(), right()->verticalScrollBar()->value());
    EXPECT_EQ(right()->horizontalScrollBar()->value(), rightEdge);
    EXPECT_GT(left()->horizontalScrollBar()->value(), start);
    EXPECT_LT(left()->horizontalScrollBar()->value(), rightEdge);

    // And the other way round.
    left()->scrollTo(start, left()->verticalScrollBar()->value());
    // The left viewer leads as well: the right one comes back to start.
    EXPECT_EQ(right()->horizontalScrollBar()->value(), start);
}

// Changes made while the widget is hidden reach neither the other viewer nor the widget's signal.
TEST_F(BeforeAfterTest, NothingFollowsWhileTheWidgetIsHidden)
{
    showBoth(largeSize(), largeSize());
    m_widget->slotZoom(1.0);
    const double leftScale = left()->currentScale();
    const int leftX = left()->horizontalScrollBar()->value();
    m_widget->hide();
    QSignalSpy widgetScale(m_widget.get(), &BAImageViewerWidget::scaleChanged);

    right()->zoom(0.5f);
    right()->scrollTo(leftX + 30, right()->verticalScrollBar()->value());
    // Makes sure the scroll really moved, so that the left viewer staying at leftX proves it did
    // not follow.
    ASSERT_NE(right()->horizontalScrollBar()->value(), leftX);

    EXPECT_DOUBLE_EQ(left()->currentScale(), leftScale);
    EXPECT_EQ(left()->horizontalScrollBar()->value(), leftX);
    EXPECT_EQ(widgetScale.count(), 0);
}

// The widget passes on the range of the right viewer only; the left viewer's new image emits
// nothing.
TEST_F(BeforeAfterTest, ScaleRangeIsReportedOnlyFromTheRightViewer)
{
    QSignalSpy range(m_widget.get(), &BAImageViewerWidget::scaleRangeChanged);
    left()->showPixmap(filled(largeSize(), Qt::gray));
    EXPECT_EQ(range.count(), 0);

    // For an image several viewports large, the lower bound is the right viewer's minScale and
    // lies below 1.
    right()->showPixmap(filled(largeSize(), Qt::gray));
    ASSERT_GT(range.count(), 0);
    EXPECT_DOUBLE_EQ(range.last().at(0).toDouble(), right()->minScale());
    EXPECT_LT(range.last().at(0).toDouble(), 1.0);

    // A small image is not enlarged by the fit: its range starts at 1.
    range.clear();
    // A 20x10 image fits at 1, so both the lower bound and the current scale are 1.
    right()->showPixmap(filled(QSize(20, 10), Qt::gray));
    ASSERT_GT(range.count(), 0);
    EXPECT_DOUBLE_EQ(range.last().at(0).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(right()->currentScale(), 1.0);
}

// With interaction disabled, both viewers ignore the mouse and zoom-in steps and fit modes are
// ignored. An explicit slotZoom and the zoom lock still reach both viewers.
TEST_F(BeforeAfterTest, DisabledInteractionKeepsOnlyZoomAndLocks)
{
    showBoth(largeSize(), largeSize());
    m_widget->disableInteraction();
    EXPECT_TRUE(left()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(right()->testAttribute(Qt::WA_TransparentForMouseEvents));

    const double before = right()->currentScale();
    m_widget->slotZoomIn();
    m_widget->setFitMode(FIT_ORIGINAL);
    EXPECT_DOUBLE_EQ(right()->currentScale(), before);
    EXPECT_DOUBLE_EQ(left()->currentScale(), before);

    // 1e-6 allows for the float rounding of 0.75 on its way to the viewers.
    m_widget->slotZoom(0.75);
    EXPECT_NEAR(right()->currentScale(), 0.75, 1e-6);
    EXPECT_NEAR(left()->currentScale(), 0.75, 1e-6);

    m_widget->toggleLockZoom();
    EXPECT_TRUE(right()->lockZoomEnabled());
    EXPECT_TRUE(left()->lockZoomEnabled());

    // Enabling again connects each command once: one zoom-in step, not two.
    m_widget->enableInteraction();
    m_widget->disableInteraction();
    m_widget->enableInteraction();
    EXPECT_FALSE(right()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QSignalSpy rightScale(right(), &GraphicsImageViewer::scaleChanged);
    m_widget->slotZoom(0.5);
    EXPECT_EQ(rightScale.count(), 1);
}

// FIT_ORIGINAL sets both viewers to 1. For a large image, FIT_WINDOW brings the right viewer below
// 1 and the left viewer to the same value.
TEST_F(BeforeAfterTest, FitCommandsReachBothViewers)
{
    showBoth(largeSize(), largeSize());
    m_widget->setFitMode(FIT_ORIGINAL);
    EXPECT_DOUBLE_EQ(right()->currentScale(), 1.0);
    EXPECT_DOUBLE_EQ(left()->currentScale(), 1.0);
    m_widget->setFitMode(FIT_WINDOW);
    EXPECT_LT(right()->currentScale(), 1.0);
    EXPECT_DOUBLE_EQ(left()->currentScale(), right()->currentScale());
}

TEST_F(BeforeAfterTest, ShowPixmapsCopiesTheLeftAndRefusesNulls)
{
    QPixmap before(40, 30);
    before.fill(Qt::red);
    // A null on either side is refused, and the right viewer is left with no image.
    EXPECT_FALSE(m_widget->showPixmaps(nullptr, filled(QSize(40, 30), Qt::blue)));
    EXPECT_FALSE(m_widget->showPixmaps(&before, nullptr));
    EXPECT_FALSE(right()->hasImage());

    // After a successful call, refilling the caller's pixmap yellow leaves the shown left image
    // red, so the widget keeps its own copy.
    ASSERT_TRUE(m_widget->showPixmaps(&before, filled(QSize(40, 30), Qt::blue)));
    // The caller's pixmap is still its own; drawing on it changes nothing shown.
    ASSERT_FALSE(before.isNull());
    before.fill(Qt::yellow);
    EXPECT_EQ(m_widget->leftImage().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(m_widget->rightImage().pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(before.toImage().pixelColor(5, 5), QColor(Qt::yellow));
}

// Deactivating clears the right image and hides the left viewer. The widget then answers with
// scale 1, size 0x0 and a null rectangle.
TEST_F(BeforeAfterTest, DeactivatedWidgetReportsNeutralValues)
{
    showBoth(largeSize(), largeSize());
    m_widget->deactivateViewer();
    EXPECT_FALSE(right()->hasImage());
    EXPECT_FALSE(left()->isVisible());
    EXPECT_DOUBLE_EQ(m_widget->currentScale(), 1.0);
    EXPECT_EQ(m_widget->sourceSize(), QSize(0, 0));
    EXPECT_TRUE(m_widget->scaledImageRect().isNull());

    // Showing a pair activates again.
    showBoth(QSize(40, 30), QSize(40, 30));
    // Showing a new pair re-activates the viewers and reports the new source size.
    EXPECT_EQ(m_widget->sourceSize(), QSize(40, 30));
    EXPECT_TRUE(right()->isVisible());
}

TEST_F(BeforeAfterTest, LeftViewerJoinsAtTheRightViewersPosition)
{
    showBoth(largeSize(), largeSize());
    m_widget->slotZoom(1.0);
    // Hides only the left viewer; the right one stays.
    m_widget->setLeftViewerVisible(false);
    EXPECT_FALSE(left()->isVisible());
    EXPECT_TRUE(right()->isVisible());
    // Moved apart while hidden, where they do not follow each other.
    m_widget->hide();
    // The right viewer is moved by (60, 40) while the widget is hidden, so the left viewer stays
    // at (x, y).
    const int x = right()->horizontalScrollBar()->value();
    const int y = right()->verticalScrollBar()->value();
    right()->scrollTo(x + 60, y + 40);
    m_widget->show();
    QCoreApplication::processEvents();
    // Showing the widget again does not re-synchronise the viewers: they are still 60 apart.
    ASSERT_EQ(right()->horizontalScrollBar()->value(), x + 60);
    ASSERT_EQ(left()->horizontalScrollBar()->value(), x);

    // Making the left viewer visible copies the right viewer's current scroll position into it.
    m_widget->setLeftViewerVisible(true);
    EXPECT_TRUE(m_widget->leftViewerVisible());
    EXPECT_TRUE(left()->isVisible());
    EXPECT_EQ(left()->horizontalScrollBar()->value(), x + 60);
    EXPECT_EQ(left()->verticalScrollBar()->value(), y + 40);
}

} // namespace
