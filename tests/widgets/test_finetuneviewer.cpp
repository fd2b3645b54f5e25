// The fine-tune viewer and its seam items on a project of the test's own
// (not the process-wide one) over the scripted engine: areas and outlines,
// modes, double-clicks, the insertion rule, the edit handed to the engine,
// its refusals and the restore button.
#include "finetunegraphicsimageviewer.h"
#include "support_fakeengine.h"
#include "support_scratch.h"
#include "support_seamclick.h"
#include "support_widgets.h"
#include "vtblendpointitem.h"
#include "vtbuttonitem.h"
#include "vtgraphicsrectitem.h"
#include "vtitemmapping.h"
#include "vtpanoramaengine.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using widgettesting::sendMouse;

namespace {

// Makes the protected pixmapItem public for mapping and for inspecting the child items.
class TestFinetuneViewer : public FinetuneGraphicsImageViewer {
public:
    using GraphicsImageViewer::pixmapItem;
};

// Size of the stitched result that the fake engine returns.
constexpr int W = 400;
constexpr int H = 300;
// The one overlap of the stitched pair: columns 150 to 249, every row.
const QRect Overlap(QPoint(150, 0), QPoint(249, H - 1));

// Compares the dragged point and both fixed neighbours by x and y; a missing neighbour is {-1,
// -1}.
bool sameEdit(const BlendPointEdit &a, const BlendPointEdit &b)
{
    auto same = [](const POINT &p, const POINT &q) { return p.x == q.x && p.y == q.y; };
    return same(a.ptDragged, b.ptDragged) && same(a.ptFixedFirst, b.ptFixedFirst) &&
           same(a.ptFixedSecond, b.ptFixedSecond);
}

class FinetuneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        widgettesting::application();
        // The temporary directory holds the photos that stitch() saves.
        ASSERT_TRUE(m_dir.isValid());
        m_viewer = new TestFinetuneViewer;
        m_holder = widgettesting::showInHolder(m_viewer, QSize(500, 400));
        QCoreApplication::processEvents();
    }

    // Stitches two photos through the project over the fake engine: one
    // horizontal overlap with the seam `seam`.
    void stitch(int scaleOption = SCALE_ORIGINAL, fakeengine::Seam seam = std::vector<uint16_t>{5, 300, 50, 0xFFFF, 60})
    {
        // reset() clears the fake engine and returns its script, which decides what the engine
        // will return to the project.
        fakeengine::Script &s = fakeengine::reset();
        QImage image(W, H, QImage::Format_RGB888);
        image.fill(QColor(120, 90, 60));
        s.stitch.image = image;
        s.stitch.crop = {0, 0, W, H};
        // The engine's overlap is given with an exclusive right edge of 250, which the project
        // turns into Overlap, columns 150 to 249.
        s.stitch.overlaps = {RECT{150, 0, 250, H}};
        s.stitch.seams = {seam};
        s.preview = image;
        QStringList paths;
        for (int i = 0; i < 2; ++i) {
            // Two 400x400 photos in different colours, saved as p0.png and p1.png in the temporary
            // directory.
            QImage photo(400, 400, QImage::Format_RGB888); // still large enough at half size
            photo.fill(QColor(i * 100, 50, 50));
            paths << m_dir.filePath(QStringLiteral("p%1.png").arg(i));
            ASSERT_TRUE(photo.save(paths.last()));
        }
        VtPanoramaProject &project = m_project;
        project.newEngine(VtStitch::Horizontal, static_cast<VtStitch::Scale>(scaleOption));
        int error = -1;
        // On failure, the error code is printed with the assertion.
        ASSERT_TRUE(project.stitch(paths, nullptr, &error)) << error;
        ASSERT_EQ(project.areas().size(), 1);
        ASSERT_EQ(project.areas().first().rect, Overlap);
        m_viewer->showPixmap(std::make_unique<QPixmap>(QPixmap::fromImage(project.result())));
        // The project is set before the outlines, because the seam items take it when they are
        // created; items made after setProject(nullptr) refuse every point.
        m_viewer->setProject(&project);
        m_viewer->setFinetuneAreas(project.areas());
        m_viewer->setBlendOutlines(project.seamOutlines());
        m_viewer->setBlendMode(true);
    }

    void showPlain()
    {
        auto pixmap = std::make_unique<QPixmap>(W, H);
        pixmap->fill(Qt::gray);
        m_viewer->showPixmap(std::move(pixmap));
    }

    VtBlendPointItem *blend(int i = 0) const { return m_viewer->blendItems().at(i); }

    // Sends a press at image pixel `press` and a release at `release` to the
    // item, as the scene delivers them.
    void click(VtBlendPointItem *item, QPoint press, QPoint release)
    {
        // Presses and releases are given in image pixels; the helper converts them using the
        // device pixel ratio.
        widgettesting::clickSeamItem(item, m_viewer->devicePixelRatioUsed(), press, release);
    }
    void click(VtBlendPointItem *item, QPoint p) { click(item, p, p); }

    // A copy of every preview call the fake engine has received.
    std::vector<fakeengine::PreviewCall> previews() const { return fakeengine::record().previews; }

    fixtures::ScopedCacheHome m_cache;
    QTemporaryDir m_dir;
    // Outlives the viewer's items, which hold it.
    VtPanoramaProject m_project;
    // Declared after m_project so that it is destroyed first, taking the viewer and its items with
    // it.
    std::unique_ptr<QWidget> m_holder;
    TestFinetuneViewer *m_viewer = nullptr;
};

TEST_F(FinetuneTest, AreasKeepTheirIndexWithOrWithoutControlPoints)
{
    showPlain();
    // The middle area's third field is false, while the other two are true; each outline repeats
    // that flag in its second field.
    QList<VtOverlapArea> areas = {{QRect(10, 10, 50, 50), false, true},
                                  {QRect(100, 10, 50, 50), false, false},
                                  {QRect(200, 10, 50, 50), false, true}};
    QList<VtSeamOutline> outlines = {{false, true, {}, {}, -1}, {false, false, {}, {}, -1}, {false, true, {}, {}, -1}};
    m_viewer->setFinetuneAreas(areas);
    m_viewer->setBlendOutlines(outlines);
    ASSERT_EQ(m_viewer->rectItems().size(), 3);
    ASSERT_EQ(m_viewer->blendItems().size(), 3);
    const VtItemMapping map = VtItemMapping::of(m_viewer->pixmapItem(), m_viewer->devicePixelRatioUsed());
    for (int i = 0; i < 3; ++i) {
        // One rect item and one blend item per area, each covering that area's mapped rectangle
        // and carrying its index.
        EXPECT_EQ(m_viewer->rectItems().at(i)->rect(), map.toItem(areas.at(i).rect)) << i;
        EXPECT_EQ(blend(i)->rect(), map.toItem(areas.at(i).rect)) << i;
        EXPECT_EQ(blend(i)->index(), i);
    }

    struct Mode {
        bool blend;
        bool rects[3];
        bool blends[3];
    };
    // Outside blend mode, the rect items of areas 0 and 2 are visible; in blend mode, only the
    // blend items of areas 0 and 2. The middle area shows nothing in either mode.
    const Mode modes[] = {
        {false, {true, false, true}, {false, false, false}},
        {true, {false, false, false}, {true, false, true}},
        {false, {true, false, true}, {false, false, false}},
    };
    for (const Mode &mode : modes) {
        m_viewer->setBlendMode(mode.blend);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(m_viewer->rectItems().at(i)->isVisible(), mode.rects[i]) << mode.blend << " rect " << i;
            EXPECT_EQ(blend(i)->isVisible(), mode.blends[i]) << mode.blend << " blend " << i;
        }
    }

    // More outlines than areas: only indices with both get items.
    outlines.append(VtSeamOutline{false, true, {}, {}, -1});
    // A fourth outline has no area, so no fourth item is made, but outlines() keeps all four.
    m_viewer->setBlendOutlines(outlines);
    EXPECT_EQ(m_viewer->blendItems().size(), 3);
    m_viewer->setBlendMode(true);
    EXPECT_EQ(m_viewer->outlines().size(), 4);
}

TEST_F(FinetuneTest, ADoubleClickPicksTheOverlapAndASingleClickDoesNothing)
{
    showPlain();
    // Fit at original size, so the item centres map to on-screen points inside the viewport.
    m_viewer->setFitOriginal();
    m_viewer->setFinetuneAreas({{QRect(20, 20, 100, 100), false, true}, {QRect(200, 20, 100, 100), false, true}});
    m_viewer->setBlendOutlines({});
    m_viewer->setBlendMode(false);
    QCoreApplication::processEvents();
    QSignalSpy picked(m_viewer, &FinetuneGraphicsImageViewer::finetuneAreaSelected);
    VtGraphicsRectItem *second = m_viewer->rectItems().at(1);
    const QPoint at = m_viewer->mapFromScene(second->mapToScene(second->rect().center()));
    QWidget *vp = m_viewer->viewport();
    // A single press and release emits nothing.
    sendMouse(vp, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(vp, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(picked.count(), 0);
    // A double click on the second area emits its index, 1.
    sendMouse(vp, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(vp, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.first().first().toInt(), 1);
    EXPECT_EQ(second->toolTip(), QStringLiteral("IDS_DOUBLE_CLICK"));
}

TEST_F(FinetuneTest, ANewPixmapDropsEveryItemAndTakesTheFocus)
{
    // After a stitch the pixmap item has children; showing a plain pixmap removes them, clears
    // every list and gives the focus to the viewer.
    stitch();
    ASSERT_FALSE(m_viewer->pixmapItem()->childItems().isEmpty());
    showPlain();
    EXPECT_TRUE(m_viewer->pixmapItem()->childItems().isEmpty());
    EXPECT_TRUE(m_viewer->areas().isEmpty());
    EXPECT_TRUE(m_viewer->outlines().isEmpty());
    EXPECT_TRUE(m_viewer->rectItems().isEmpty());
    EXPECT_TRUE(m_viewer->blendItems().isEmpty());
    EXPECT_EQ(m_holder->focusWidget(), m_viewer);
}

TEST_F(FinetuneTest, InsertionRuleKeepsPointsInsideTheirNeighboursCones)
{
    showPlain();
    struct Case {
        bool vertical;
        QList<QPoint> points;
        QPoint p;
        bool valid;
    };
    // across holds two points on one vertical line, 100 apart; along holds two points on one
    // horizontal line, 100 apart.
    const QList<QPoint> across = {QPoint(200, 100), QPoint(200, 200)};
    const QList<QPoint> along = {QPoint(100, 150), QPoint(200, 150)};
    // Between two neighbours a point must lie strictly inside each one's cone. For example, at y
    // 150 (50 below (200,100) and 50 above (200,200)), x 151 to 249 is allowed and 150 or 250 is
    // refused. The vertical cases mirror this with x and y swapped. Without neighbours, any point
    // passes, even (-1,-1).
    const Case cases[] = {
        {false, {}, QPoint(160, 3), true},
        {true, {}, QPoint(390, 290), true},
        {false, across, QPoint(200, 150), true},
        {false, across, QPoint(249, 150), true},
        {false, across, QPoint(250, 150), false},
        {false, across, QPoint(151, 150), true},
        {false, across, QPoint(150, 150), false},
        {false, across, QPoint(215, 100), false}, // level with a point, not below it
        {false, across, QPoint(200, 250), true},  // below the last
        {false, across, QPoint(200, 50), true},   // above the first
        {true, along, QPoint(150, 199), true},
        {true, along, QPoint(150, 200), false},
        {true, along, QPoint(150, 101), true},
        {true, along, QPoint(100, 140), false},
        {false, {}, QPoint(-1, -1), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.vertical ? "vertical " : "horizontal ") << c.p.x() << "," << c.p.y());
        // A fresh item for each case, so that no case inherits points from the one before.
        VtBlendPointItem item(&m_project, 0, 0, 100, 100, m_viewer->pixmapItem());
        VtSeamOutline outline;
        outline.vertical = c.vertical;
        outline.blendPoints = c.points;
        item.setOutline(outline, VtOverlapArea{QRect(0, 0, W, H), c.vertical, true}, 0);
        EXPECT_EQ(item.canInsert(c.p), c.valid);
    }
    // The hit test reaches 9 pixels in both axes.
    VtBlendPointItem item(&m_project, 0, 0, 100, 100, m_viewer->pixmapItem());
    VtSeamOutline outline;
    outline.blendPoints = across;
    item.setOutline(outline, VtOverlapArea{}, 0);
    // Hit test from (200,200): (209,191) is 9 away on both axes and hits index 1, while (210,191)
    // is 10 away and misses.
    EXPECT_EQ(item.pointIndexAt(QPoint(209, 191)), 1);
    EXPECT_EQ(item.pointIndexAt(QPoint(210, 191)), -1);
    EXPECT_EQ(item.pointIndexAt(QPoint(191, 109)), 0);
}

TEST_F(FinetuneTest, TheEngineGetsThePointAndItsNeighboursRelativeToTheOverlapBottomUp)
{
    stitch();
    struct Case {
        const char *name;
        bool vertical;
        QRect area;
        QList<QPoint> points;
        QPoint click;
        BlendPointEdit edit;
        StitchCell cell;
    };
    const POINT none = {-1, -1};
    // Points reach the engine relative to the overlap. x is counted from the left edge, and y
    // upward from the bottom: y' = top + height - y. So (200,250) in rows 0–299 becomes (50,50),
    // and (200,160) in rows 100–199 becomes (200,40). The first fixed point is the neighbour below
    // (horizontal) or to the left (vertical); the second is the one above or to the right.
    const Case cases[] = {
        {"horizontal, alone", false, Overlap, {}, QPoint(200, 150), {{50, 150}, none, none}, makeStitchCell(0, 0)},
        {"horizontal, between",
         false,
         Overlap,
         {QPoint(200, 100), QPoint(200, 200)},
         QPoint(210, 150),
         {{60, 150}, {50, 100}, {50, 200}},
         makeStitchCell(0, 0)},
        {"horizontal, last",
         false,
         Overlap,
         {QPoint(200, 100)},
         QPoint(200, 250),
         {{50, 50}, none, {50, 200}},
         makeStitchCell(0, 0)},
        {"vertical, between",
         true,
         QRect(QPoint(0, 100), QPoint(W - 1, 199)),
         {QPoint(100, 150), QPoint(300, 150)},
         QPoint(200, 160),
         {{200, 40}, {100, 50}, {300, 50}},
         makeStitchCell(0, 0)},
        {"vertical, first",
         true,
         QRect(QPoint(0, 100), QPoint(W - 1, 199)),
         {QPoint(300, 150)},
         QPoint(200, 120),
         {{200, 80}, none, {300, 50}},
         makeStitchCell(0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VtSeamOutline outline;
        outline.vertical = c.vertical;
        outline.hasControlPoints = true;
        outline.blendPoints = c.points;
        blend()->setOutline(outline, VtOverlapArea{c.area, c.vertical, true}, 0);
        const size_t before = previews().size();
        // Each accepted click makes exactly one preview call and adds the clicked point to the
        // outline.
        click(blend(), c.click);
        ASSERT_EQ(previews().size(), before + 1);
        const std::vector<fakeengine::PreviewCall> calls = previews();
        const fakeengine::PreviewCall &call = calls.back();
        EXPECT_TRUE(sameEdit(call.edit, c.edit))
            << call.edit.ptDragged.x << "," << call.edit.ptDragged.y << " " << call.edit.ptFixedFirst.x << ","
            << call.edit.ptFixedFirst.y << " " << call.edit.ptFixedSecond.x << "," << call.edit.ptFixedSecond.y;
        EXPECT_EQ(call.cell, c.cell);
        // toRight is set for horizontal seams and cleared for vertical ones.
        EXPECT_EQ(call.toRight, !c.vertical);
        EXPECT_FALSE(call.probeOnly);
        EXPECT_TRUE(call.seamSlotGiven);
        EXPECT_EQ(blend()->outline().blendPoints.size(), c.points.size() + 1);
        EXPECT_TRUE(blend()->outline().blendPoints.contains(c.click));
    }
}

TEST_F(FinetuneTest, AnAcceptedEditTakesTheEnginesSeamAndUpdatesTheOutline)
{
    stitch();
    const QList<VtSeamOutline> before = m_viewer->outlines();
    // The starting outline path is the project's seam converted over Overlap.
    ASSERT_EQ(before.first().path, VtPanoramaProject::seamPathPoints(m_project.seamArrays()[0], Overlap, false));
    ASSERT_EQ(before.first().path.size(), 2); // the gap is skipped
    QSignalSpy adjusted(m_viewer, &FinetuneGraphicsImageViewer::controlPointsAdjusted);
    // The engine's seam for the next preview is scripted, and the outline path is rebuilt from it.
    fakeengine::script().previewSeam = std::vector<uint16_t>{6, 200, 10, 20, 30, 40};
    click(blend(), QPoint(200, 150));
    // One accepted edit emits controlPointsAdjusted with area index 0 and a non-null image. It
    // also selects the new point and shows the restore button.
    ASSERT_EQ(adjusted.count(), 1);
    EXPECT_EQ(adjusted.first().at(0).toInt(), 0);
    EXPECT_FALSE(adjusted.first().at(1).value<QImage>().isNull());
    const QList<QPoint> path = {QPoint(160, 100), QPoint(170, 101), QPoint(180, 102), QPoint(190, 103)};
    EXPECT_EQ(blend()->outline().path, path);
    EXPECT_EQ(m_viewer->outlines().first().path, path);
    EXPECT_EQ(m_viewer->outlines().first().blendPoints, QList<QPoint>{QPoint(200, 150)});
    EXPECT_EQ(m_viewer->outlines().first().selectedPoint, 0);
    EXPECT_TRUE(blend()->restoreButton()->isVisible());

    // A null slot gives an empty path.
    fakeengine::script().previewSeam = std::nullopt;
    // With no scripted seam and a null seam slot, the edit is still accepted, but the path is
    // empty.
    m_project.seamArrays()[0] = nullptr;
    click(blend(), QPoint(200, 250));
    EXPECT_EQ(adjusted.count(), 2);
    EXPECT_TRUE(blend()->outline().path.isEmpty());
}

TEST_F(FinetuneTest, ARefusedPointIsRemovedAndSignalled)
{
    stitch();
    QSignalSpy invalid(m_viewer, &FinetuneGraphicsImageViewer::controlPointsInvalid);
    QSignalSpy adjusted(m_viewer, &FinetuneGraphicsImageViewer::controlPointsAdjusted);
    // The first two clicks add (200,100) and then (200,30).
    click(blend(), QPoint(200, 100));
    ASSERT_EQ(adjusted.count(), 1);
    click(blend(), QPoint(200, 30)); // select nothing new: a valid point above
    ASSERT_EQ(adjusted.count(), 2);
    click(blend(), QPoint(200, 102)); // on the first point: selects it
    // Clicking within reach of (200,100) selects it at index 1, so (200,30) comes before it in the
    // list.
    EXPECT_EQ(blend()->outline().selectedPoint, 1);
    const VtSeamOutline kept = m_viewer->outlines().first();

    struct Refusal {
        const char *name;
        bool changed;
        bool nullImage;
    };
    // Both an engine answer of "unchanged" and a null preview image count as refusals. The engine
    // is still called once, but the new point is dropped, the selection and path stay, and
    // controlPointsInvalid is emitted.
    for (const Refusal &r : {Refusal{"unchanged", false, false}, Refusal{"no image", true, true}}) {
        SCOPED_TRACE(r.name);
        fakeengine::script().previewChanged = r.changed;
        fakeengine::script().preview = r.nullImage ? QImage() : m_project.result();
        const int calls = static_cast<int>(previews().size());
        click(blend(), QPoint(200, 250));
        EXPECT_EQ(static_cast<int>(previews().size()), calls + 1);
        EXPECT_EQ(blend()->outline().blendPoints, kept.blendPoints);
        EXPECT_EQ(blend()->outline().selectedPoint, 1);
        EXPECT_EQ(m_viewer->outlines().first().path, kept.path);
    }
    EXPECT_EQ(invalid.count(), 2);
    EXPECT_EQ(adjusted.count(), 2);
}

TEST_F(FinetuneTest, ItemsMadeWithoutAProjectRefuseEveryPoint)
{
    stitch();
    // Items rebuilt after setProject(nullptr) refuse any point without calling the engine, and
    // keep the full-size restore-button radius of 16.
    m_viewer->setProject(nullptr);
    m_viewer->setBlendOutlines(m_project.seamOutlines());
    m_viewer->setBlendMode(true);
    QSignalSpy invalid(m_viewer, &FinetuneGraphicsImageViewer::controlPointsInvalid);
    click(blend(), QPoint(200, 150));
    EXPECT_EQ(invalid.count(), 1);
    EXPECT_TRUE(previews().empty());
    EXPECT_TRUE(blend()->outline().blendPoints.isEmpty());
    EXPECT_EQ(blend()->restoreButton()->radius(), 16);
}

TEST_F(FinetuneTest, ThirtyPointsAreTheLimit)
{
    stitch();
    VtSeamOutline outline = m_viewer->outlines().first();
    for (int i = 0; i < VtBlendPointItem::MaximumPoints; ++i) {
        // MaximumPoints points, 9 pixels apart from y 5, fill the outline to the limit.
        outline.blendPoints.append(QPoint(200, 5 + 9 * i));
    }
    blend()->setOutline(outline, m_viewer->areas().first(), 0);
    QSignalSpy overflow(m_viewer, &FinetuneGraphicsImageViewer::controlPointsOverflow);
    // One more click emits controlPointsOverflow, adds no point and makes no engine call.
    click(blend(), QPoint(200, 290));
    EXPECT_EQ(overflow.count(), 1);
    EXPECT_EQ(blend()->outline().blendPoints.size(), VtBlendPointItem::MaximumPoints);
    EXPECT_TRUE(previews().empty());
}

TEST_F(FinetuneTest, AReleaseOutsideOrAnInvalidPlaceCallsNothing)
{
    stitch();
    // A release outside the overlap cancels the click; the second click at (200,150) is the only
    // one that reaches the engine.
    click(blend(), QPoint(200, 150), QPoint(300, 150)); // released beyond the overlap
    click(blend(), QPoint(200, 150), QPoint(200, 150));
    ASSERT_EQ(previews().size(), 1u);
    // At (240,150) the click is level with the existing point at (200,150) and out of its hit
    // range, so it is refused without a call.
    click(blend(), QPoint(240, 150), QPoint(240, 150)); // level with the point, far off: invalid
    EXPECT_EQ(previews().size(), 1u);
    EXPECT_EQ(blend()->outline().blendPoints.size(), 1);
}

TEST_F(FinetuneTest, RestoreClearsThePointsAndReblendsFreely)
{
    stitch();
    // Restoring with no points makes no engine call.
    blend()->restore();
    EXPECT_TRUE(previews().empty());

    click(blend(), QPoint(200, 150));
    click(blend(), QPoint(200, 250));
    ASSERT_EQ(previews().size(), 2u);
    ASSERT_TRUE(blend()->restoreButton()->isVisible());
    QSignalSpy adjusted(m_viewer, &FinetuneGraphicsImageViewer::controlPointsAdjusted);
    fakeengine::script().previewSeam = std::vector<uint16_t>{3, 100, 7};
    // With points present, restore sends an edit whose three points are all {-1,-1}. It then
    // clears the points and the selection, hides the button and emits one adjustment with the new
    // path.
    blend()->restore();
    ASSERT_EQ(previews().size(), 3u);
    const POINT none = {-1, -1};
    EXPECT_TRUE(sameEdit(previews().back().edit, BlendPointEdit{none, none, none}));
    EXPECT_TRUE(blend()->outline().blendPoints.isEmpty());
    EXPECT_EQ(blend()->outline().selectedPoint, -1);
    EXPECT_FALSE(blend()->restoreButton()->isVisible());
    EXPECT_EQ(adjusted.count(), 1);
    EXPECT_EQ(m_viewer->outlines().first().path, QList<QPoint>{QPoint(157, 200)});
}

TEST_F(FinetuneTest, TheRestoreButtonIsSmallerAtHalfSize)
{
    // Each pass re-stitches on the same viewer and project. At SCALE_HALF the button radius is 8
    // (16 wide); at original size it is 16 (32 wide).
    for (int option : {SCALE_ORIGINAL, SCALE_HALF}) {
        stitch(option);
        EXPECT_EQ(blend()->restoreButton()->radius(), option == SCALE_HALF ? 8 : 16);
        EXPECT_EQ(blend()->restoreButton()->boundingRect().width(), option == SCALE_HALF ? 16 : 32);
        EXPECT_EQ(blend()->restoreButton()->toolTip(), QStringLiteral("Clear Control Points"));
    }
}

} // namespace
