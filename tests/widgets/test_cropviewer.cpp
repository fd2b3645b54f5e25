// The crop viewer: image ↔ item mapping of the crop rectangle, the edge
// lines' and the centre handle's constraints, and the five children staying
// on one rectangle, driven by setPos on the children and by real drags.
#include "cropgraphicsimageviewer.h"
#include "support_widgets.h"
#include "vtcropitem.h"
#include "vtitemmapping.h"

#include <QGraphicsScene>

#include <gtest/gtest.h>

#include <cmath>

using widgettesting::sendMouse;

namespace {

// Makes the protected pixmapItem public so that the tests can build the image-to-item mapping and
// read the pixmap bounds.
class TestCropViewer : public CropGraphicsImageViewer {
public:
    using GraphicsImageViewer::pixmapItem;
};

// Fixture: an 800x600 pixmap in a 500x400 holder. m_map converts between image pixels and
// pixmap-item coordinates for the scale the viewer chose.
class CropTest : public ::testing::Test {
protected:
    static constexpr int W = 800;
    static constexpr int H = 600;

    void SetUp() override
    {
        widgettesting::application();
        m_viewer = new TestCropViewer;
        m_holder = widgettesting::showInHolder(m_viewer, QSize(500, 400));
        auto pixmap = std::make_unique<QPixmap>(W, H);
        pixmap->fill(QColor(90, 140, 200));
        m_viewer->showPixmap(std::move(pixmap));
        QCoreApplication::processEvents();
        // The mapping is taken only after the pixmap is shown and the events have run, so it
        // matches the scale actually in use.
        m_map = VtItemMapping::of(m_viewer->pixmapItem(), m_viewer->devicePixelRatioUsed());
    }

    VtCropItem *crop() const { return m_viewer->cropItem(); }
    // Returns one of the crop item's five children (four lines and the centre handle), selected by
    // its code.
    QGraphicsItem *part(int code) const { return crop()->part(code); }
    QRectF bounds() const { return m_viewer->pixmapItem()->boundingRect(); }

    // Lines, handle and shading all on one rectangle.
    void expectConsistent()
    {
        // Each line sits at one corner of the crop rectangle: left and top at the top-left, right
        // at the top-right, bottom at the bottom-left. Vertical lines are as long as the height,
        // horizontal lines as wide as the width, and the whole rectangle lies inside the pixmap.
        const QRectF c = crop()->cropRect();
        auto *left = static_cast<QGraphicsLineItem *>(part(VtCropItem::LEFT));
        auto *right = static_cast<QGraphicsLineItem *>(part(VtCropItem::RIGHT));
        auto *top = static_cast<QGraphicsLineItem *>(part(VtCropItem::TOP));
        auto *bottom = static_cast<QGraphicsLineItem *>(part(VtCropItem::BOTTOM));
        EXPECT_EQ(left->pos(), c.topLeft());
        EXPECT_EQ(right->pos(), QPointF(c.right(), c.top()));
        EXPECT_EQ(top->pos(), c.topLeft());
        EXPECT_EQ(bottom->pos(), QPointF(c.left(), c.bottom()));
        EXPECT_DOUBLE_EQ(left->line().length(), c.height());
        EXPECT_DOUBLE_EQ(right->line().length(), c.height());
        EXPECT_DOUBLE_EQ(top->line().length(), c.width());
        EXPECT_DOUBLE_EQ(bottom->line().length(), c.width());
        EXPECT_TRUE(bounds().contains(c)) << "crop outside the pixmap";
    }

    std::unique_ptr<QWidget> m_holder;
    TestCropViewer *m_viewer = nullptr;
    VtItemMapping m_map;
};

TEST_F(CropTest, RectanglesRoundTripAndEveryChildAgrees)
{
    const QRect cases[] = {
        QRect(0, 0, W, H),                 // the whole image
        QRect(0, 0, 300, 250),             // at the handle's own first position
        QRect(W - 300, H - 250, 300, 250), // bottom-right
        QRect(120, 80, 401, 333),          // odd sizes
    };
    for (const QRect &rect : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4")
                         .arg(rect.x())
                         .arg(rect.y())
                         .arg(rect.width())
                         .arg(rect.height())
                         .toStdString());
        // Each rectangle must survive image → item → image unchanged, and the item rectangle must
        // equal m_map's own mapping.
        m_viewer->showCropItem(rect);
        ASSERT_NE(crop(), nullptr);
        EXPECT_TRUE(crop()->isVisible());
        EXPECT_EQ(crop()->cropRect(), m_map.toItem(rect));
        EXPECT_EQ(m_viewer->cropRect(), rect);
        expectConsistent();
        // The crop item's own rect spans the whole pixmap, the area it shades around the crop.
        EXPECT_EQ(crop()->rect(), bounds());
    }
    // QRect's bottom-right is inclusive. For the last case, (120, 80) with size 401x333 gives
    // (120+401-1, 80+333-1) = (520, 412).
    EXPECT_EQ(m_viewer->cropRect().bottomRight(), QPoint(119 + 401, 79 + 333));
}

TEST_F(CropTest, ACropAtTheOriginKeepsWorkingAfterALineDrag)
{
    // Moving the right line to image x 400 widens the crop to 400 and keeps its left edge at 0.
    m_viewer->showCropItem(QRect(0, 0, 300, 250));
    // A line drag resizes the crop from its current rectangle, not from the
    // whole image.
    part(VtCropItem::RIGHT)->setPos(m_map.toItem(QPoint(400, 0)));
    EXPECT_EQ(m_viewer->cropRect(), QRect(0, 0, 400, 250));
    expectConsistent();
}

TEST_F(CropTest, LeftLineStopsAtTheMinimumWidthAndAtTheEdge)
{
    m_viewer->showCropItem(QRect(0, 0, W, H));
    // s is the image-to-item factor. For example, at s 0.5 the 200-pixel minimum width becomes
    // trunc(100) = 100 item units.
    const double s = m_map.scale;
    QGraphicsItem *left = part(VtCropItem::LEFT);
    QGraphicsItem *right = part(VtCropItem::RIGHT);
    const double topY = part(VtCropItem::TOP)->pos().y();

    // Placed 10 units from the right line, the left line is pushed back to the minimum width. The
    // 77-unit vertical move is dropped, because a vertical line only moves sideways.
    left->setPos(right->pos().x() - 10, topY + 77);
    EXPECT_DOUBLE_EQ(left->pos().x(), right->pos().x() - std::trunc(200 * s));
    EXPECT_DOUBLE_EQ(left->pos().y(), topY);
    expectConsistent();
    EXPECT_EQ(m_viewer->cropRect().width(), 200);

    // Past the pixmap's left edge, the line stops at the edge and the crop becomes the whole image
    // again.
    left->setPos(bounds().x() - 500, topY - 40);
    EXPECT_DOUBLE_EQ(left->pos().x(), bounds().x());
    EXPECT_DOUBLE_EQ(left->pos().y(), topY);
    expectConsistent();
    EXPECT_EQ(m_viewer->cropRect(), QRect(0, 0, W, H));

    // Bottom line up against the top one.
    part(VtCropItem::BOTTOM)->setPos(0, topY + 5);
    // A horizontal line keeps the same minimum of 200 image pixels from its opposite line.
    EXPECT_DOUBLE_EQ(part(VtCropItem::BOTTOM)->pos().y(), topY + std::trunc(200 * s));
    expectConsistent();
}

TEST_F(CropTest, CentreHandleIsClampedInsideAndTheLinesFollow)
{
    m_viewer->showCropItem(QRect(100, 100, 300, 200));
    QGraphicsItem *handle = part(VtCropItem::CENTER);
    const QRectF c = crop()->cropRect();
    // Moving the handle far right and up clamps it so the rectangle keeps its size and stays
    // inside: x = right - width, y = top. In image pixels this is 800 - 300 = 500, 0.
    handle->setPos(bounds().right() + 10000, bounds().top() - 500);
    EXPECT_EQ(handle->pos(), QPointF(bounds().right() - c.width(), bounds().top()));
    expectConsistent();
    EXPECT_EQ(m_viewer->cropRect(), QRect(W - 300, 0, 300, 200));
}

TEST_F(CropTest, RealDragsMoveTheHandleAndALine)
{
    m_viewer->setFitOriginal();
    m_viewer->showCropItem(QRect(100, 100, 300, 300));
    QCoreApplication::processEvents();
    QWidget *vp = m_viewer->viewport();
    // Maps pixmap-item coordinates through the scene to viewport pixels, so that presses land on a
    // chosen part of the crop.
    auto toViewport = [this](const QPointF &itemPos) {
        return m_viewer->mapFromScene(m_viewer->pixmapItem()->mapToScene(itemPos));
    };
    const QRect before = m_viewer->cropRect();
    // A press at the centre of the crop hits the handle; dragging it by (20, 10) must move the
    // rectangle and keep its size.
    const QPoint press = toViewport(crop()->cropRect().center());
    sendMouse(vp, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    sendMouse(vp, QEvent::MouseMove, press + QPoint(20, 10), Qt::NoButton, Qt::LeftButton);
    sendMouse(vp, QEvent::MouseButtonRelease, press + QPoint(20, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_NE(m_viewer->cropRect().topLeft(), before.topLeft());
    EXPECT_EQ(m_viewer->cropRect().size(), before.size());
    expectConsistent();

    // The right line, dragged far left, stops at the minimum width.
    const QRectF c = crop()->cropRect();
    // A press on the right line at mid-height. The 250-pixel drag to the left stops at the
    // 200-pixel minimum, within 1 pixel for rounding through the mapping.
    const QPoint onLine = toViewport(QPointF(c.right(), c.center().y()));
    sendMouse(vp, QEvent::MouseButtonPress, onLine, Qt::LeftButton, Qt::LeftButton);
    sendMouse(vp, QEvent::MouseMove, onLine - QPoint(250, 0), Qt::NoButton, Qt::LeftButton);
    sendMouse(vp, QEvent::MouseButtonRelease, onLine - QPoint(250, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(m_viewer->cropRect().width(), 200, 1);
    expectConsistent();
}

TEST_F(CropTest, WithoutACropItemThereIsNoRectangleAndNothingToRemove)
{
    // With no crop item, cropRect is empty and removeCropItem has nothing to do. Removing a shown
    // item sets cropItem back to null.
    EXPECT_EQ(m_viewer->cropRect(), QRect());
    m_viewer->removeCropItem();
    m_viewer->showCropItem(QRect(10, 10, 300, 300));
    m_viewer->removeCropItem();
    EXPECT_EQ(crop(), nullptr);
    EXPECT_EQ(m_viewer->cropRect(), QRect());
    // A fresh item again starts from the whole pixmap.
    m_viewer->showCropItem(QRect(0, 0, 250, 250));
    EXPECT_EQ(m_viewer->cropRect(), QRect(0, 0, 250, 250));
    expectConsistent();
}

} // namespace
