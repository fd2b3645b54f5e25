// The points viewer: markers placed on and read back from photo pixels, the
// position rule while dragging, markers across photos, one-at-a-time
// selection, and the no-photo case.
#include "pointsgraphicsimageviewer.h"
#include "support_widgets.h"
#include "vtgraphicspixmapitem.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using widgettesting::sendMouse;

namespace {

// Re-exposes the protected pixmapItem accessor, so tests can read the photo item's size, offset
// and child items.
class TestPointsViewer : public PointsGraphicsImageViewer {
public:
    using GraphicsImageViewer::pixmapItem;
};

// Pre-fills every slot with -7, so any slot that getPoints leaves unwritten shows as -7 instead of
// matching by chance. The three points come back as x0, y0, x1, y1, x2, y2.
std::array<int, 6> pointsOf(const PointsGraphicsImageViewer &viewer)
{
    std::array<int, 6> values = {-7, -7, -7, -7, -7, -7};
    viewer.getPoints(values.data());
    return values;
}

class PointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        widgettesting::application();
        m_viewer = new TestPointsViewer;
        // The viewer is shown in a 500x400 holder, and events are processed so the viewport has a
        // real size before any photo is fitted.
        m_holder = widgettesting::showInHolder(m_viewer, QSize(500, 400));
        QCoreApplication::processEvents();
    }

    void showPhoto(int w, int h)
    {
        auto pixmap = std::make_unique<QPixmap>(w, h);
        pixmap->fill(QColor(60, 160, 90));
        m_viewer->showPixmap(std::move(pixmap));
        QCoreApplication::processEvents();
    }

    // Drags marker `item` by `delta` item units as the scene would.
    void drag(VtGraphicsPixmapItem *item, QPointF delta)
    {
        QGraphicsScene *scene = item->scene();
        const QPointF from = item->mapToScene(item->boundingRect().center());
        // Maps delta through the parent photo item and subtracts the mapped origin, which removes
        // the translation. The move is therefore delta in photo-item units, whatever the view
        // scale.
        const QPointF to = from + item->parentItem()->mapToScene(delta) - item->parentItem()->mapToScene(QPointF());
        // Press, move and release go straight to the scene, with scene, item and button-down
        // positions all filled in consistently, as a real drag would deliver them.
        QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
        press.setButton(Qt::LeftButton);
        press.setButtons(Qt::LeftButton);
        press.setScenePos(from);
        press.setButtonDownScenePos(Qt::LeftButton, from);
        press.setPos(item->mapFromScene(from));
        press.setButtonDownPos(Qt::LeftButton, item->mapFromScene(from));
        QCoreApplication::sendEvent(scene, &press);
        QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
        move.setButtons(Qt::LeftButton);
        move.setScenePos(to);
        move.setLastScenePos(from);
        move.setButtonDownScenePos(Qt::LeftButton, from);
        move.setPos(item->mapFromScene(to));
        move.setButtonDownPos(Qt::LeftButton, item->mapFromScene(from));
        QCoreApplication::sendEvent(scene, &move);
        QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
        release.setButton(Qt::LeftButton);
        release.setScenePos(to);
        release.setButtonDownScenePos(Qt::LeftButton, from);
        QCoreApplication::sendEvent(scene, &release);
    }

    // The marked point in item units: position plus half the marker's size.
    QPointF centreOf(VtGraphicsPixmapItem *item) const
    {
        // pos() is the marker's top-left in parent units. For example, pos (100,50) with a 48x48
        // bounding rect gives the centre (124,74).
        return item->pos() + QPointF(item->boundingRect().width() / 2, item->boundingRect().height() / 2);
    }
    // Item units per photo pixel. For example, a bounding width of 450 for a 600-pixel-wide pixmap
    // gives 0.75.
    double scale() { return m_viewer->pixmapItem()->boundingRect().width() / m_viewer->pixmapItem()->pixmap().width(); }

    std::unique_ptr<QWidget> m_holder;
    TestPointsViewer *m_viewer = nullptr;
};

// The last point, (599,399), is the bottom-right pixel of the 600x400 photo used by most tests.
const QPoint Given[3] = {QPoint(10, 20), QPoint(300, 150), QPoint(599, 399)};

TEST_F(PointsTest, SetPointsThenGetPointsGivesThemBack)
{
    showPhoto(600, 400);
    m_viewer->setPoints(Given);
    EXPECT_EQ(pointsOf(*m_viewer), (std::array<int, 6>{10, 20, 300, 150, 599, 399}));
    ASSERT_EQ(m_viewer->items().size(), 3);
    const double s = scale();
    for (int i = 0; i < 3; ++i) {
        VtGraphicsPixmapItem *item = m_viewer->items().at(i);
        EXPECT_NEAR(item->boundingRect().width(), 48, 1); // a selectable item's outline adds a half pixel around
        EXPECT_EQ(item->parentItem(), m_viewer->pixmapItem());
        // Exact equality: each marker's centre sits at its point times the scale, plus the photo
        // item's offset.
        EXPECT_EQ(centreOf(item), QPointF(Given[i]) * s + m_viewer->pixmapItem()->offset());
    }
    // Replacing the points replaces the markers.
    m_viewer->setPoints(Given);
    // A second setPoints must replace the markers rather than add three more, both in items() and
    // among the photo item's children.
    EXPECT_EQ(m_viewer->items().size(), 3);
    EXPECT_EQ(m_viewer->pixmapItem()->childItems().size(), 3);
}

TEST_F(PointsTest, ADragLeavesThePointUnderTheMarkersCentre)
{
    showPhoto(600, 400);
    m_viewer->setPoints(Given);
    VtGraphicsPixmapItem *item = m_viewer->items().at(1);
    const double s = scale();
    // A fractional delta means the stored point must come from rounding the marker's new centre,
    // not from adding the delta to 300.
    drag(item, QPointF(40.3, -12.6));
    EXPECT_FALSE(item->isPressed());
    // Converts the centre back to photo pixels by removing the offset and dividing by the scale;
    // getPoints must round the result with lround.
    const QPointF c = (centreOf(item) - m_viewer->pixmapItem()->offset()) / s;
    const auto values = pointsOf(*m_viewer);
    EXPECT_EQ(values[2], std::lround(c.x()));
    EXPECT_EQ(values[3], std::lround(c.y()));
    // Confirms that the drag actually moved the point, so the two checks above cannot pass on an
    // unmoved marker.
    EXPECT_NE(values[2], 300);
    // The others keep theirs.
    EXPECT_EQ(values[0], 10);
    EXPECT_EQ(values[5], 399);
}

TEST_F(PointsTest, TheMarkerStaysOnThePhotoWhileDragged)
{
    showPhoto(600, 400);
    m_viewer->setPoints(Given);
    const QRectF r = m_viewer->pixmapItem()->boundingRect();
    struct Case {
        const char *name;
        int marker;
        QPointF delta;
        double x;
        double y; // NaN: not checked
    };
    const double nan = std::nan("");
    // Deltas of 500 and 5000 are larger than the photo, so every case overshoots. Left and top
    // expect pos on the edge; right and bottom expect pos exactly 49 units inside it.
    const Case cases[] = {
        {"past the left edge", 0, QPointF(-500, 0), r.left(), nan},
        {"past the top edge", 0, QPointF(0, -500), nan, r.top()},
        {"past the right edge", 1, QPointF(5000, 0), r.right() - 49, nan},
        {"past the bottom edge", 1, QPointF(0, 5000), nan, r.bottom() - 49},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VtGraphicsPixmapItem *item = m_viewer->items().at(c.marker);
        drag(item, c.delta);
        if (!std::isnan(c.x)) {
            EXPECT_DOUBLE_EQ(item->pos().x(), c.x);
        }
        if (!std::isnan(c.y)) {
            EXPECT_DOUBLE_EQ(item->pos().y(), c.y);
        }
        // Even at the clamped position, the stored point must still equal the rounded centre
        // converted back to photo pixels.
        const QPointF centre = (centreOf(item) - r.topLeft()) / scale();
        const auto values = pointsOf(*m_viewer);
        EXPECT_EQ(values[2 * c.marker], std::lround(centre.x()));
        EXPECT_EQ(values[2 * c.marker + 1], std::lround(centre.y()));
    }
}

TEST_F(PointsTest, MarkersStayAcrossANewPhoto)
{
    showPhoto(600, 400);
    m_viewer->setPoints(Given);
    // The list is copied so that the same marker pointers can be compared after the photo changes.
    const QList<VtGraphicsPixmapItem *> items = m_viewer->items();
    // A smaller photo keeps the same three markers as children and the same stored points, even
    // those beyond its 300x200 size.
    showPhoto(300, 200);
    EXPECT_EQ(m_viewer->items(), items);
    EXPECT_EQ(m_viewer->pixmapItem()->childItems().size(), 3);
    EXPECT_EQ(pointsOf(*m_viewer), (std::array<int, 6>{10, 20, 300, 150, 599, 399}));
}

TEST_F(PointsTest, APressSelectsOnlyTheDraggedMarkerSoEveryPointMatchesItsMarker)
{
    showPhoto(600, 400);
    m_viewer->setPoints(Given);
    VtGraphicsPixmapItem *a = m_viewer->items().at(0);
    VtGraphicsPixmapItem *b = m_viewer->items().at(1);
    // Both markers are preselected. The press on b must deselect a; otherwise a would move along
    // with b and its stored point would no longer match its marker.
    a->setSelected(true);
    b->setSelected(true);
    const QPointF aBefore = a->pos();
    drag(b, QPointF(30, 30));
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(a->pos(), aBefore);
    const double s = scale();
    const auto values = pointsOf(*m_viewer);
    for (int i = 0; i < 3; ++i) {
        const QPointF c = (centreOf(m_viewer->items().at(i)) - m_viewer->pixmapItem()->offset()) / s;
        EXPECT_EQ(values[2 * i], std::lround(c.x())) << i;
        EXPECT_EQ(values[2 * i + 1], std::lround(c.y())) << i;
    }
}

TEST_F(PointsTest, ARealDragOnTheViewportMovesTheMarker)
{
    showPhoto(600, 400);
    // Fit-original sets the scale before the markers are placed. Processing events lets the view
    // settle, so the mapped press point lands on the marker.
    m_viewer->setFitOriginal();
    m_viewer->setPoints(Given);
    QCoreApplication::processEvents();
    VtGraphicsPixmapItem *item = m_viewer->items().at(1);
    const QPoint press = m_viewer->mapFromScene(item->mapToScene(item->boundingRect().center()));
    QWidget *vp = m_viewer->viewport();
    // Unlike drag(), these events go through the view's viewport handling, moving 25,15 viewport
    // pixels from the marker's centre.
    sendMouse(vp, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    sendMouse(vp, QEvent::MouseMove, press + QPoint(25, 15), Qt::NoButton, Qt::LeftButton);
    sendMouse(vp, QEvent::MouseButtonRelease, press + QPoint(25, 15), Qt::LeftButton, Qt::NoButton);
    const QPointF c = (centreOf(item) - m_viewer->pixmapItem()->offset()) / scale();
    const auto values = pointsOf(*m_viewer);
    EXPECT_NE(values[2], 300);
    EXPECT_EQ(values[2], std::lround(c.x()));
    EXPECT_EQ(values[3], std::lround(c.y()));
}

TEST_F(PointsTest, WithoutAPhotoThePointsStillComeBack)
{
    // Even before any points are set, every slot is overwritten with 0 rather than left at -7.
    EXPECT_EQ(pointsOf(*m_viewer), (std::array<int, 6>{0, 0, 0, 0, 0, 0}));
    m_viewer->setPoints(Given);
    EXPECT_EQ(pointsOf(*m_viewer), (std::array<int, 6>{10, 20, 300, 150, 599, 399}));
    // Markers placed with no photo must still get finite positions.
    for (VtGraphicsPixmapItem *item : m_viewer->items()) {
        EXPECT_FALSE(std::isnan(item->pos().x()));
        EXPECT_FALSE(std::isnan(item->pos().y()));
    }
}

} // namespace
