// The fine-tune frame on the real project over the scripted engine: the two
// modes with their texts and items, the tile grid without mode buttons, the
// toasts for refused seam points, seam re-blends on the frame's worker, and
// Done handing the edits back.

#include "finetunegraphicsimageviewer.h"
#include "imageviewerwidget.h"
#include "qprogressindicator.h"
#include "qtoast.h"
#include "support_fakeengine.h"
#include "support_frames.h"
#include "support_gate.h"
#include "support_pictures.h"
#include "support_scratch.h"
#include "support_seamclick.h"
#include "support_ui.h"
#include "vtblendpointitem.h"
#include "vtfinetuneframe.h"
#include "vtgraphicsrectitem.h"
#include "vtitemmapping.h"
#include "vtpanoramaproject.h"
#include "vtpictureworker.h"

#include <QAction>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr int W = 400;
constexpr int H = 300;
const QString AlignText = QStringLiteral("Begin by double-click the region that needs to be realigned.");
const QString BlendText = QStringLiteral("Click on the path to add blending control points.");

class FineTuneFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitesting::application();
        ASSERT_TRUE(m_dir.isValid());
        m_frame = std::make_unique<VtFineTuneFrame>();
        m_frame->actualSizeAction = &m_actual;
        m_frame->fitWindowAction = &m_fit;
        m_frame->zoomInAction = &m_in;
        m_frame->zoomOutAction = &m_out;
        m_frame->resize(900, 500);
        m_frame->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        m_frame.reset();
        VtPanoramaProject::instance().deleteEngine();
    }

    // Stitches `count` photos in `mode` through the project over the fake
    // engine; the first overlap is columns 150 to 249 with a seam down it.
    void stitch(int mode = STITCH_HORIZONTAL, int count = 2)
    {
        fakeengine::Script &s = fakeengine::reset();
        QImage image(W, H, QImage::Format_RGB888);
        image.fill(QColor(120, 90, 60));
        s.stitch.image = image;
        s.stitch.crop = {20, 10, W - 20, H - 10};
        s.stitch.overlaps = {RECT{150, 0, 250, H}};
        // A seam straight down the overlap's middle column.
        std::vector<uint16_t> seam = {H + 2, H};
        seam.resize(H + 2, 50);
        s.stitch.seams = {seam};
        if (mode == STITCH_TILE) {
            s.gridCols = 2;
            s.gridRows = count / 2;
            s.stitch.cols = 2;
            s.stitch.rows = count / 2;
        }
        QImage preview(W, H, QImage::Format_RGB888);
        preview.fill(QColor(10, 200, 30));
        s.preview = preview;
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            QImage photo(400, 400, QImage::Format_RGB888);
            photo.fill(QColor(i * 50, 50, 50));
            paths << m_dir.filePath(QStringLiteral("p%1.png").arg(i));
            ASSERT_TRUE(photo.save(paths.last()));
        }
        VtPanoramaProject &project = VtPanoramaProject::instance();
        project.newEngine(static_cast<VtStitch::Mode>(mode), VtStitch::Original);
        int error = -1;
        ASSERT_TRUE(project.stitch(paths, nullptr, &error)) << error;
        ASSERT_FALSE(project.areas().isEmpty());
        ASSERT_EQ(project.areas().first().rect, QRect(QPoint(150, 0), QPoint(249, H - 1)));
        ASSERT_TRUE(project.areas().first().hasControlPoints);
    }

    FinetuneGraphicsImageViewer *viewer() const { return m_frame->finetuneViewer(); }
    QPushButton *button(const char *name) const { return m_frame->findChild<QPushButton *>(name); }
    QPushButton *alignButton() const { return button("alignButton"); }
    QPushButton *blendButton() const { return button("blendButton"); }
    QPushButton *doneButton() const { return button("doneButton"); }
    QString description() const { return m_frame->findChild<QLabel *>("descLabel")->text(); }

    // A left click at image pixel `p` on the seam item of overlap 0, as the
    // scene delivers it; the re-blend it starts on the frame's worker is
    // awaited.
    void clickSeam(QPoint p)
    {
        pressSeam(p);
        ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));
    }

    // The click alone: a re-blend it starts may still be running.
    void pressSeam(QPoint p)
    {
        widgettesting::clickSeamItem(viewer()->blendItems().at(0), viewer()->devicePixelRatioUsed(), p);
    }

    QStringList toastTexts() const
    {
        QStringList texts;
        for (QToast *toast : m_frame->findChildren<QToast *>()) {
            if (auto *label = qobject_cast<QLabel *>(toast->content())) {
                texts << label->text();
            }
            // In the middle of the frame.
            EXPECT_EQ(toast->relativeX(), 0.5);
            EXPECT_EQ(toast->relativeY(), 0.5);
        }
        return texts;
    }

    // Hands the frame `project` and waits until its picture is shown.
    void showProject(VtPanoramaProject *project)
    {
        m_frame->setProject(project);
        ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));
    }

    // First: the actions below need the application.
    QApplication *m_app = uitesting::application();
    fixtures::ScopedCacheHome m_cache;
    QTemporaryDir m_dir;
    QAction m_actual, m_fit, m_in, m_out;
    std::unique_ptr<VtFineTuneFrame> m_frame;
};

TEST_F(FineTuneFrameTest, ModesSwitchTheTextAndWhichItemsShow)
{
    stitch();
    showProject(&VtPanoramaProject::instance());
    ASSERT_EQ(viewer()->rectItems().size(), 1);
    ASSERT_EQ(viewer()->blendItems().size(), 1);
    EXPECT_EQ(m_frame->image().size(), QSize(W, H));
    EXPECT_TRUE(alignButton()->isChecked());
    EXPECT_EQ(doneButton()->text(), QStringLiteral("IDS_DONE"));

    struct Step {
        QPushButton *button;
        QString text;
        bool rects;
        bool seams;
    };
    const Step steps[] = {
        {blendButton(), BlendText, false, true},
        {alignButton(), AlignText, true, false},
        {blendButton(), BlendText, false, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.button->objectName().toStdString());
        step.button->click();
        EXPECT_TRUE(step.button->isChecked());
        EXPECT_EQ(description(), step.text);
        EXPECT_EQ(viewer()->rectItems().at(0)->isVisible(), step.rects);
        EXPECT_EQ(viewer()->blendItems().at(0)->isVisible(), step.seams);
    }
    EXPECT_TRUE(frametesting::saveGrab(m_frame.get(), QStringLiteral("finetuneframe-blend")));
}

TEST_F(FineTuneFrameTest, TheTileGridOffersNoModeButtonsButKeepsItsRectangles)
{
    struct Case {
        int mode;
        int photos;
        bool buttons;
    };
    // The tile grid first, so the horizontal row shows the buttons again.
    const Case cases[] = {{STITCH_TILE, 4, false}, {STITCH_HORIZONTAL, 2, true}, {STITCH_VERTICAL, 2, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        stitch(c.mode, c.photos);
        showProject(&VtPanoramaProject::instance());
        EXPECT_EQ(alignButton()->isVisible(), c.buttons);
        EXPECT_EQ(blendButton()->isVisible(), c.buttons);
        ASSERT_FALSE(viewer()->rectItems().isEmpty());
        EXPECT_TRUE(viewer()->rectItems().at(0)->isVisible());
        if (c.mode == STITCH_TILE) {
            EXPECT_TRUE(frametesting::saveGrab(m_frame.get(), QStringLiteral("finetuneframe-tile")));
        }
    }
}

TEST_F(FineTuneFrameTest, RefusedSeamPointsShowTheirToastAndChangeNothing)
{
    stitch();
    showProject(&VtPanoramaProject::instance());
    blendButton()->click();
    const QImage shown = m_frame->image();

    // The engine leaves the seam as it was: the point is invalid.
    fakeengine::script().previewChanged = false;
    clickSeam(QPoint(200, 150));
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Invalid control point.")});
    EXPECT_TRUE(viewer()->outlines().first().blendPoints.isEmpty());

    // A seam that already has thirty points takes no more.
    for (QToast *toast : m_frame->findChildren<QToast *>()) {
        delete toast;
    }
    VtSeamOutline full = viewer()->outlines().first();
    for (int i = 0; i < VtBlendPointItem::MaximumPoints; ++i) {
        full.blendPoints.append(QPoint(200, 5 + 9 * i));
    }
    viewer()->blendItems().at(0)->setOutline(full, viewer()->areas().first(), 0);
    const size_t previews = fakeengine::record().previews.size();
    clickSeam(QPoint(200, 292));
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("The number of control points cannot exceed 30.")});
    EXPECT_EQ(fakeengine::record().previews.size(), previews);
    EXPECT_EQ(m_frame->image(), shown);
    EXPECT_EQ(viewer()->blendItems().at(0)->outline().blendPoints.size(), VtBlendPointItem::MaximumPoints);
    EXPECT_TRUE(frametesting::saveGrab(m_frame.get(), QStringLiteral("finetuneframe-toast")));
}

// A seam click (or the restore button) re-blends on the frame's worker,
// held here: the engine is not asked yet, the window's thread goes on, the
// point is kept and drawn, and the busy sign spins over the picture; further
// seam clicks, the restore button, mode switches and Done are held. Then an
// accepted point stays with the re-blended picture and its new path; a
// refused one is removed with its toast, and the picture stays.
TEST_F(FineTuneFrameTest, ASeamReblendRunsOnTheWorkerAndHoldsTheFrame)
{
    struct Case {
        const char *name;
        bool accepted;
    };
    for (const Case &c : {Case{"accepted", true}, Case{"refused", false}}) {
        SCOPED_TRACE(c.name);
        stitch();
        fakeengine::script().previewChanged = c.accepted;
        fakeengine::script().previewSeam = std::vector<uint16_t>{4, 151, 40, 41};
        VtPanoramaProject &project = VtPanoramaProject::instance();
        showProject(&project);
        blendButton()->click();
        VtBlendPointItem *item = viewer()->blendItems().at(0);
        const QImage before = m_frame->image();
        const size_t previews = fakeengine::record().previews.size();
        QSignalSpy done(m_frame.get(), &VtFineTuneFrame::done);

        testsupport::Gate gate(std::string("the re-blend, ") + c.name);
        m_frame->pictureWorker().request([pass = gate.passer()]() -> VtPictureWorker::Delivery {
            pass();
            return {};
        });
        pressSeam(QPoint(200, 150));
        ASSERT_TRUE(gate.waitUntilReached());
        EXPECT_TRUE(m_frame->isReblending());
        EXPECT_TRUE(m_frame->isPreparingImage());
        EXPECT_TRUE(m_frame->busySign()->isVisible());
        EXPECT_EQ(fakeengine::record().previews.size(), previews) << "the re-blend ran on the window's thread";
        EXPECT_EQ(item->outline().blendPoints, QList<QPoint>{QPoint(200, 150)}) << "the point is not drawn meanwhile";
        // The window's thread answers: a posted call runs.
        bool answered = false;
        QTimer::singleShot(0, m_frame.get(), [&answered] { answered = true; });
        EXPECT_TRUE(uitesting::waitUntil([&answered] { return answered; }, 5000));
        // Held: another point, the restore button, the mode and Done.
        pressSeam(QPoint(200, 250));
        QMetaObject::invokeMethod(item, "restore");
        alignButton()->click();
        doneButton()->click();
        EXPECT_TRUE(blendButton()->isChecked());
        EXPECT_EQ(done.count(), 0);
        EXPECT_EQ(item->outline().blendPoints, QList<QPoint>{QPoint(200, 150)});
        EXPECT_EQ(fakeengine::record().previews.size(), previews);

        gate.open();
        ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));
        EXPECT_FALSE(m_frame->isReblending());
        EXPECT_FALSE(m_frame->busySign()->isVisible());
        EXPECT_EQ(fakeengine::record().previews.size(), previews + 1);
        EXPECT_TRUE(doneButton()->isEnabled());
        EXPECT_TRUE(alignButton()->isEnabled());
        if (c.accepted) {
            EXPECT_EQ(item->outline().blendPoints, QList<QPoint>{QPoint(200, 150)});
            EXPECT_EQ(viewer()->outlines().first().blendPoints, QList<QPoint>{QPoint(200, 150)});
            EXPECT_EQ(item->outline().path, (QList<QPoint>{QPoint(190, 149), QPoint(191, 150)}));
            EXPECT_EQ(m_frame->image().convertToFormat(before.format()),
                      fakeengine::script().preview.convertToFormat(before.format()));
            EXPECT_TRUE(toastTexts().isEmpty());
        } else {
            EXPECT_TRUE(item->outline().blendPoints.isEmpty()) << "a refused point was left";
            EXPECT_TRUE(viewer()->outlines().first().blendPoints.isEmpty());
            EXPECT_EQ(m_frame->image(), before);
            EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Invalid control point.")});
        }
        // Input is taken again.
        alignButton()->click();
        EXPECT_TRUE(alignButton()->isChecked());
        for (QToast *toast : m_frame->findChildren<QToast *>()) {
            delete toast;
        }
    }
}

TEST_F(FineTuneFrameTest, DoneHandsTheEditedPanoramaAndSeamsBack)
{
    struct Case {
        const char *name;
        bool edit;
    };
    for (const Case &c : {Case{"after a seam edit", true}, Case{"without edits", false}}) {
        SCOPED_TRACE(c.name);
        stitch();
        VtPanoramaProject &project = VtPanoramaProject::instance();
        const QImage stitched = project.result();
        showProject(&project);
        QImage expected = stitched;
        if (c.edit) {
            blendButton()->click();
            clickSeam(QPoint(200, 150));
            expected = fakeengine::script().preview.convertToFormat(stitched.format());
            // The re-blended panorama is shown at once, at the same zoom.
            EXPECT_EQ(m_frame->image().convertToFormat(stitched.format()), expected);
        }
        QSignalSpy done(m_frame.get(), &VtFineTuneFrame::done);
        doneButton()->click();

        ASSERT_EQ(done.count(), 1);
        EXPECT_EQ(done.first().first().value<QFrame *>(), m_frame.get());
        EXPECT_TRUE(alignButton()->isChecked());
        EXPECT_FALSE(blendButton()->isChecked());
        EXPECT_EQ(description(), AlignText);
        EXPECT_TRUE(m_frame->image().isNull());
        EXPECT_FALSE(m_frame->viewer()->hasImage());
        EXPECT_FALSE(m_fit.isEnabled() || m_actual.isEnabled() || m_in.isEnabled() || m_out.isEnabled());
        // The panorama goes with the signal; the receiver hands it to the
        // project (off the GUI thread in the window).
        const QImage handed = done.first().at(1).value<QImage>();
        EXPECT_EQ(handed.convertToFormat(stitched.format()), expected);
        project.setResultImage(handed);
        EXPECT_EQ(project.result().convertToFormat(stitched.format()), expected);
        EXPECT_EQ(project.croppedResult().size(), project.validRect().size());
        ASSERT_EQ(project.seamOutlines().size(), 1);
        const QList<QPoint> points = c.edit ? QList<QPoint>{QPoint(200, 150)} : QList<QPoint>{};
        EXPECT_EQ(project.seamOutlines().first().blendPoints, points);
    }
}

TEST_F(FineTuneFrameTest, DoneWithNothingShownHandsNothingBack)
{
    stitch();
    VtPanoramaProject &project = VtPanoramaProject::instance();
    const QImage stitched = project.result();
    showProject(&project);
    QSignalSpy done(m_frame.get(), &VtFineTuneFrame::done);
    doneButton()->click();
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0).at(1).value<QImage>(), stitched);
    // A second Done (the frame is empty now) must not wipe the result.
    doneButton()->click();
    ASSERT_EQ(done.count(), 2);
    EXPECT_TRUE(done.at(1).at(1).value<QImage>().isNull());
    EXPECT_EQ(project.result(), stitched);
}

TEST_F(FineTuneFrameTest, RelaysTheViewersPickAndScale)
{
    stitch();
    showProject(&VtPanoramaProject::instance());
    QSignalSpy picked(m_frame.get(), &VtFineTuneFrame::finetuneAreaSelected);
    QSignalSpy scaled(m_frame.get(), &VtFineTuneFrame::scaleChanged);
    emit viewer()->rectItems().at(0)->doubleClick(viewer()->rectItems().at(0));
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.first().first().toInt(), 0);
    m_frame->actualSize();
    QCoreApplication::processEvents();
    ASSERT_GE(scaled.count(), 1);
    EXPECT_DOUBLE_EQ(scaled.last().first().toDouble(), m_frame->currentScale());
    // A null project is kept and shows nothing new.
    m_frame->setProject(nullptr);
    EXPECT_EQ(m_frame->image().size(), QSize(W, H));
}

} // namespace
