// The control-point frame: the two panes' layout, photos read as the stitch
// decoded them (scale option, EXIF orientation, unreadable files), the
// markers, the checks before a re-fit and the zoom actions it switches off.

#include "imageviewerwidget.h"
#include "pointsgraphicsimageviewer.h"
#include "support_fakeengine.h"
#include "support_frames.h"
#include "support_messageboxes.h"
#include "support_qimage.h"
#include "support_scratch.h"
#include "support_ui.h"
#include "vtadjustpointframe.h"
#include "vtgraphicspixmapitem.h"
#include "vtitemmapping.h"
#include "vtpanoramaproject.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Expected text of the Apply warning when one photo's three markers lie on a line; it is compared
// with the box text that pressApply returns.
const QString Collinear = QStringLiteral("IDS_3POINT_ISCOLINE");
// Expected Apply warning when the two photos' marker triangles differ too much; the Collinear
// check is made before this one.
const QString MoveError = QStringLiteral("IDS_CTRLPOINT_MOVEERROR");

// Four quadrants of clearly different colours: red, green / blue, white.
QImage quadrants(int w, int h)
{
    // RGB888 with four plain colours, so a sampled pixel shows which quadrant ended up where after
    // scaling or rotating. For w = 400 the columns 0 to 199 are left and 200 to 399 are right; for
    // an odd w = 4001 the right half gets the extra column.
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2;
            const bool lower = y >= h / 2;
            image.setPixelColor(x, y,
                                lower ? (right ? QColor(Qt::white) : QColor(Qt::blue))
                                      : (right ? QColor(Qt::green) : QColor(Qt::red)));
        }
    }
    return image;
}

class AdjustPointFrameTest : public ::testing::Test {
protected:
    // The frame is destroyed before the project's engine is deleted, so no frame is left holding a
    // project whose engine is gone.
    void TearDown() override
    {
        m_frame.reset();
        VtPanoramaProject::instance().deleteEngine();
    }

    // A new frame replaces any earlier one. The four zoom actions are attached before show() so
    // that disableActions has something to switch off. processEvents lets the layout settle before
    // tests read pane geometry.
    void makeFrame(bool vertical)
    {
        m_frame = std::make_unique<VtAdjustPointFrame>(vertical);
        m_frame->actualSizeAction = &m_actual;
        m_frame->fitWindowAction = &m_fit;
        m_frame->zoomInAction = &m_in;
        m_frame->zoomOutAction = &m_out;
        m_frame->resize(953, 500);
        m_frame->show();
        QCoreApplication::processEvents();
    }

    QString writePhoto(const QString &name, const QImage &image)
    {
        // QImage::save picks the format from the suffix. A failed save is only an EXPECT, so the
        // path is still returned and the later read fails in its own way.
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return path;
    }

    // Stitches the two photos through the project over the fake engine at
    // `scale` and answers the record the main window would hand the frame.
    VtFinetuneArea areaOf(const QString &a, const QString &b, int scale, int mode = STITCH_HORIZONTAL)
    {
        // The scripted engine returns a 300 x 200 grey panorama with one overlap between columns
        // 100 and 200. That is enough for the project to record one fine-tune area with the
        // photos' decoded sizes.
        fakeengine::Script &s = fakeengine::reset();
        QImage panorama(300, 200, QImage::Format_RGB888);
        panorama.fill(Qt::darkGray);
        s.stitch.image = panorama;
        s.stitch.crop = {0, 0, 300, 200};
        s.stitch.overlaps = {RECT{100, 0, 200, 200}};
        VtPanoramaProject &project = VtPanoramaProject::instance();
        // The ints are cast to the engine's mode and scale enums; the scale decides the sizes the
        // stitch records for each photo.
        project.newEngine(static_cast<VtStitch::Mode>(mode), static_cast<VtStitch::Scale>(scale));
        int error = -1;
        EXPECT_TRUE(project.stitch({a, b}, nullptr, &error)) << error;
        VtFinetuneArea area;
        // Area 0 is the only overlap scripted above; 0 is the success return.
        EXPECT_EQ(project.finetuneArea(0, &area), 0);
        return area;
    }

    // An area of two photos of w x h with the given markers.
    VtFinetuneArea areaWith(const QPoint (&a)[3], const QPoint (&b)[3], int w = 400, int h = 300)
    {
        // Both photos get the same quadrant image, and the recorded sizes equal the written sizes.
        // A size that differs from the file is refused, as the last test shows with a 402-wide
        // photo.
        VtFinetuneArea area;
        area.pathA = writePhoto(QStringLiteral("a.png"), quadrants(w, h));
        area.pathB = writePhoto(QStringLiteral("b.png"), quadrants(w, h));
        area.sizeA = area.sizeB = QSize(w, h);
        std::copy(a, a + 3, area.pointsA);
        std::copy(b, b + 3, area.pointsB);
        return area;
    }

    // Presses Apply; answers the text of the warning box, or an empty string
    // when none showed.
    QString pressApply() { return messageboxtesting::clickAndReadBox(m_frame->findChild<QPushButton *>("applyButn")); }

    // getPoints fills six ints as x,y pairs for the three markers, in marker order.
    static QList<QPoint> points(PointsGraphicsImageViewer *viewer)
    {
        int v[6];
        viewer->getPoints(v);
        return {QPoint(v[0], v[1]), QPoint(v[2], v[3]), QPoint(v[4], v[5])};
    }

    // First: the actions below need the application.
    QApplication *m_app = uitesting::application();
    fixtures::ScopedCacheHome m_cache;
    QTemporaryDir m_dir;
    QAction m_actual, m_fit, m_in, m_out;
    // Declared last, so it is destroyed first, before the QAction members it points to.
    std::unique_ptr<VtAdjustPointFrame> m_frame;
};

// Each pass builds a new frame for that orientation, then compares the two panes' geometry once
// the layout has run.
TEST_F(AdjustPointFrameTest, AVerticalPairStacksAndAHorizontalPairSitsSideBySide)
{
    const QPoint a[3] = {{50, 40}, {300, 60}, {120, 250}};
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        makeFrame(vertical);
        EXPECT_EQ(m_frame->finetuneArea().vertical, vertical);
        // Before any area is set, the frame's area keeps the invalid QSize(-1, -1).
        EXPECT_EQ(m_frame->finetuneArea().sizeA, QSize(-1, -1));
        VtFinetuneArea area = areaWith(a, a);
        area.vertical = vertical;
        m_frame->setFinetuneArea(area);
        QCoreApplication::processEvents();
        const QRect upperOrLeft = m_frame->leftViewerWidget()->geometry();
        const QRect other = m_frame->rightViewerWidget()->geometry();
        if (vertical) {
            // Stacked: the upper pane ends above the lower one and both share a left edge. Side by
            // side: the left pane ends before the right one and both share a top edge.
            EXPECT_LT(upperOrLeft.bottom(), other.top());
            EXPECT_EQ(upperOrLeft.left(), other.left());
        } else {
            EXPECT_LT(upperOrLeft.right(), other.left());
            EXPECT_EQ(upperOrLeft.top(), other.top());
        }
        EXPECT_EQ(m_frame->findChild<QPushButton *>("applyButn")->text(), QStringLiteral("IDS_APPLY"));
        EXPECT_EQ(m_frame->findChild<QPushButton *>("cancelButn")->text(), QStringLiteral("IDS_CANCEL"));
        EXPECT_TRUE(m_frame->findChild<QPushButton *>("applyButn")->isDefault());
        EXPECT_TRUE(frametesting::saveGrab(m_frame.get(), vertical ? QStringLiteral("adjustpointframe-vertical")
                                                                   : QStringLiteral("adjustpointframe-horizontal")));
    }
}

TEST_F(AdjustPointFrameTest, PhotosAreShownAtTheSizeTheStitchRecorded)
{
    struct Case {
        int scale;
        int width;
    };
    // A width of 4001: the half loses the odd pixel once, as the stitch did.
    // Photo B is a little taller: each photo is checked against its own
    // recorded size.
    const QString a = writePhoto(QStringLiteral("wide-a.png"), quadrants(4001, 240));
    const QString b = writePhoto(QStringLiteral("wide-b.png"), quadrants(4001, 250));
    makeFrame(false);
    // Integer halving and quartering of 4001 give 2000 and 1000, so only the recorded size, not
    // 4001 * factor, can match what is shown.
    for (const Case &c : {Case{SCALE_HALF, 2000}, Case{SCALE_ORIGINAL, 4001}, Case{SCALE_QUARTER, 1000}}) {
        SCOPED_TRACE(c.scale);
        const VtFinetuneArea area = areaOf(a, b, c.scale);
        ASSERT_EQ(area.sizeA.width(), c.width);
        // The heights 240 and 250 make the two recorded sizes differ, so a frame that checked both
        // photos against one size would fail.
        ASSERT_NE(area.sizeA, area.sizeB);
        // areaOf creates a new engine each pass, so the frame is handed the project again.
        m_frame->setProject(&VtPanoramaProject::instance());
        EXPECT_TRUE(m_frame->setFinetuneArea(area));
        EXPECT_EQ(m_frame->leftViewerWidget()->sourceSize(), area.sizeA);
        EXPECT_EQ(m_frame->rightViewerWidget()->sourceSize(), area.sizeB);
    }
}

TEST_F(AdjustPointFrameTest, AnExifRotatedPhotoIsShownUprightAtItsRecordedSize)
{
    // Stored 480 x 400, to be turned 90° clockwise: upright 400 x 480, and
    // its stored top-left (red) quadrant becomes the upright top-right one.
    const QString a = m_dir.filePath(QStringLiteral("turned.jpg"));
    ASSERT_TRUE(uitesting::writeBytes(a, fixtures::jpegWithOrientation(quadrants(480, 400), 6)));
    const QString b = m_dir.filePath(QStringLiteral("turned-b.jpg"));
    ASSERT_TRUE(uitesting::writeBytes(b, fixtures::jpegWithOrientation(quadrants(480, 400), 6)));
    makeFrame(false);
    for (const int scale : {SCALE_ORIGINAL, SCALE_HALF}) {
        SCOPED_TRACE(scale);
        const VtFinetuneArea area = areaOf(a, b, scale);
        // At half scale the upright 400 x 480 becomes 200 x 240.
        ASSERT_EQ(area.sizeA, QSize(400, 480) / (scale == SCALE_HALF ? 2 : 1));
        m_frame->setProject(&VtPanoramaProject::instance());
        m_frame->setFinetuneArea(area);
        const QImage shown = m_frame->leftViewerWidget()->pixmapImage();
        ASSERT_EQ(shown.size(), area.sizeA);
        // The sample at three quarters across and one quarter down is (300, 120) at full size,
        // inside the upright top-right quadrant. It must be red, within margins that allow for
        // JPEG loss.
        const QColor topRight = shown.pixelColor(shown.width() * 3 / 4, shown.height() / 4);
        EXPECT_GT(topRight.red(), 200);
        EXPECT_LT(topRight.green(), 60);
        EXPECT_LT(topRight.blue(), 60);
    }
}

TEST_F(AdjustPointFrameTest, CollinearMarkersAreReportedBeforeMismatchedTriangles)
{
    struct Case {
        const char *name;
        QPoint a[3];
        QPoint b[3];
        QString warning; // empty: applied
    };
    // The first case has B far off yet still reports Collinear, so the collinear check runs first.
    // The second case's B points are off a straight line by one pixel and still count as
    // collinear. The third and fourth pin the limit: an A side 200 pixels longer than B's is
    // applied, and 201 longer is refused.
    const Case cases[] = {
        {"A on one line, B far off", {{0, 0}, {10, 10}, {20, 20}}, {{0, 0}, {390, 0}, {0, 290}}, Collinear},
        {"B on one line", {{0, 0}, {100, 0}, {0, 100}}, {{10, 50}, {100, 50}, {300, 51}}, Collinear},
        {"A side 201 longer", {{0, 0}, {301, 0}, {0, 100}}, {{0, 0}, {100, 0}, {0, 100}}, MoveError},
        {"A side 200 longer", {{0, 0}, {300, 0}, {0, 100}}, {{0, 0}, {100, 0}, {0, 100}}, QString()},
        {"same triangles", {{20, 30}, {200, 40}, {90, 250}}, {{25, 35}, {205, 45}, {95, 255}}, QString()},
    };
    makeFrame(false);
    QSignalSpy applied(m_frame.get(), &VtAdjustPointFrame::adjustPointApplied);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The spy is cleared so each case counts only its own emission.
        applied.clear();
        m_frame->setFinetuneArea(areaWith(c.a, c.b));
        EXPECT_EQ(pressApply(), c.warning);
        EXPECT_EQ(applied.count(), c.warning.isEmpty() ? 1 : 0);
        if (applied.count() == 1) {
            // The signal carries the frame itself as its first argument.
            EXPECT_EQ(applied.first().first().value<VtAdjustPointFrame *>(), m_frame.get());
        }
        // The markers stay where they were, for another try.
        EXPECT_EQ(points(m_frame->leftPointsViewer()), QList<QPoint>(c.a, c.a + 3));
    }
}

TEST_F(AdjustPointFrameTest, MovedMarkersReachTheAreaAndCancelLeavesIt)
{
    const QPoint a[3] = {{50, 40}, {300, 60}, {120, 250}};
    const QPoint b[3] = {{60, 45}, {310, 65}, {130, 255}};
    makeFrame(false);
    VtFinetuneArea given = areaWith(a, b);
    // Column and row are set so the test can check that a marker edit leaves them as they were.
    given.column = 3;
    given.row = 1;
    m_frame->setFinetuneArea(given);

    // Drag the second marker of photo B to photo pixel (200, 100).
    PointsGraphicsImageViewer *right = m_frame->rightPointsViewer();
    VtGraphicsPixmapItem *marker = right->items().at(1);
    // The mapping turns a photo pixel into the marker's parent coordinates at the viewer's device
    // pixel ratio.
    const VtItemMapping map = VtItemMapping::ofParent(marker, right->devicePixelRatioUsed());
    const QSizeF half = marker->boundingRect().size() / 2;
    // Half the marker's bounding size is taken off so that the marker's centre, not its corner,
    // lands on photo pixel (200, 100).
    const QPointF to = map.toItem(QPoint(200, 100)) - QPointF(half.width(), half.height());
    marker->setPos(to);
    // setPos alone sends nothing, so the drag's notification is emitted by hand; the frame writes
    // the new point into its stored area.
    emit marker->positionChanged(marker, to);

    const VtFinetuneArea &edited = m_frame->finetuneArea();
    EXPECT_EQ(edited.column, 3);
    EXPECT_EQ(edited.row, 1);
    EXPECT_EQ(edited.pathA, given.pathA);
    EXPECT_EQ(QList<QPoint>(edited.pointsA, edited.pointsA + 3), QList<QPoint>(a, a + 3));
    const QList<QPoint> movedB = {b[0], QPoint(200, 100), b[2]};
    EXPECT_EQ(QList<QPoint>(edited.pointsB, edited.pointsB + 3), movedB);

    // Handing the stored area back in keeps it.
    m_frame->setFinetuneArea(m_frame->finetuneArea());
    EXPECT_EQ(QList<QPoint>(m_frame->finetuneArea().pointsB, m_frame->finetuneArea().pointsB + 3), movedB);

    QSignalSpy canceled(m_frame.get(), &VtAdjustPointFrame::adjustPointCanceled);
    m_frame->findChild<QPushButton *>("cancelButn")->click();
    ASSERT_EQ(canceled.count(), 1);
    EXPECT_EQ(canceled.first().first().value<VtAdjustPointFrame *>(), m_frame.get());
    // Cancel only emits the signal; the images go only when clearImages is called.
    m_frame->clearImages();
    EXPECT_FALSE(m_frame->leftViewerWidget()->hasImage());
    EXPECT_FALSE(m_frame->rightViewerWidget()->hasImage());
}

TEST_F(AdjustPointFrameTest, ZoomIsOffWhileMarkersMove)
{
    const QPoint a[3] = {{50, 40}, {300, 60}, {120, 250}};
    makeFrame(false);
    m_frame->setFinetuneArea(areaWith(a, a));
    // disableActions turns off all four zoom actions, hides the zoom slider and stops interaction
    // in both panes.
    m_frame->disableActions();
    EXPECT_FALSE(m_actual.isEnabled() || m_fit.isEnabled() || m_in.isEnabled() || m_out.isEnabled());
    EXPECT_FALSE(m_frame->findChild<QWidget *>("zoomSlider")->isVisible());
    for (ImageViewerWidget *viewer : {m_frame->leftViewerWidget(), m_frame->rightViewerWidget()}) {
        EXPECT_FALSE(viewer->interactionEnabled());
        const double scale = viewer->currentScale();
        // A zoomIn emitted straight at the viewer must leave the scale unchanged while interaction
        // is off.
        emit viewer->zoomIn();
        EXPECT_DOUBLE_EQ(viewer->currentScale(), scale);
    }
}

// A photo that cannot be shown as the stitch read it (damaged, gone, or of
// another size than recorded) is named with the reason; the frame shows
// and keeps nothing of that area: the area shown before stays.
TEST_F(AdjustPointFrameTest, APhotoThatCannotBeShownIsNamedAndNothingChanges)
{
    const QPoint a[3] = {{50, 40}, {300, 60}, {120, 250}};
    const QPoint b[3] = {{60, 45}, {310, 65}, {130, 255}};
    makeFrame(false);
    // Both photos carry the a markers, so kept markers can be told apart from the b markers of the
    // failing areas.
    const VtFinetuneArea shown = areaWith(a, a);
    ASSERT_TRUE(m_frame->setFinetuneArea(shown));
    const QString broken = m_dir.filePath(QStringLiteral("broken.jpg"));
    // A few bytes under a .jpg name that do not decode as an image, giving the Damaged error.
    ASSERT_TRUE(uitesting::writeBytes(broken, QByteArray("\xFF\xD8 not a photo", 14)));
    // It reads fine but is 402 wide against a recorded 400, so it fails with error None and only
    // its path names it.
    const QString wide = writePhoto(QStringLiteral("wide.png"), quadrants(402, 300));
    const QString missing = m_dir.filePath(QStringLiteral("missing.png"));
    struct Case {
        const char *name;
        QString pathA;
        QString pathB;
        QString failed;
        VtPhotoReader::Error error;
    };
    const Case cases[] = {
        {"damaged B", shown.pathA, broken, broken, VtPhotoReader::Error::Damaged},
        {"B gone", shown.pathA, missing, missing, VtPhotoReader::Error::Missing},
        {"A of another size", wide, shown.pathB, wide, VtPhotoReader::Error::None},
        {"both gone: A named", missing, broken, missing, VtPhotoReader::Error::Missing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Column 2 and the b markers differ from the shown area, so any partial update would show
        // in the checks below.
        VtFinetuneArea area = areaWith(b, b);
        area.pathA = c.pathA;
        area.pathB = c.pathB;
        area.column = 2;
        VtAdjustPointFrame::PhotoFailure failure;
        // On refusal the call returns false and fills failure with the first photo that failed, A
        // before B.
        EXPECT_FALSE(m_frame->setFinetuneArea(area, &failure));
        EXPECT_EQ(failure.photo, c.failed);
        EXPECT_EQ(failure.error, c.error);
        const VtFinetuneArea &kept = m_frame->finetuneArea();
        EXPECT_EQ(kept.pathA, shown.pathA);
        EXPECT_EQ(kept.column, shown.column);
        EXPECT_EQ(QList<QPoint>(kept.pointsB, kept.pointsB + 3), QList<QPoint>(a, a + 3));
        EXPECT_EQ(m_frame->rightViewerWidget()->sourceSize(), shown.sizeB);
    }
}

} // namespace
