// The whole workflow through the window over the real engine: photos
// chosen in the photo-selection frame, stitched behind the busy dialog,
// cropped, fine-tuned, adjusted and saved as PNG; the file holds exactly the
// picture the frame shows.

#include "qsliderwidget.h"
#include "support_pictures.h"
#include "support_scratch.h"
#include "support_spherescene.h"
#include "support_window.h"
#include "vtadjustingframe.h"
#include "vtadjustingrunner.h"
#include "vtadjustpointframe.h"
#include "vtfiledialoghooks.h"
#include "vtfinetuneframe.h"
#include "vtpanoramaframe.h"
#include "vtpanoramaproject.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using windowtesting::BoxAnswerer;

namespace {

QImage toImage(const fixtures::Bgr24 &view)
{
    return QImage(view.pixels.data(), view.width, view.height, view.stride, QImage::Format_BGR888).copy();
}

class WindowEndToEndTest : public windowtesting::WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        openWindow(QSize(1200, 700));
    }

    QAction *action(const char *name) const { return m_window->findChild<QAction *>(QLatin1String(name)); }
    VtPanoramaFrame *resultFrame() const { return m_window->findChild<VtPanoramaFrame *>(); }
    VtFineTuneFrame *fineTuneFrame() const { return m_window->findChild<VtFineTuneFrame *>(); }
    VtAdjustingFrame *adjustingFrame() const { return m_window->findChild<VtAdjustingFrame *>(); }

    // Saves through File > Save Panorama as `name` and checks that the file
    // holds the picture `frame` shows, pixel for pixel.
    void saveAndCompare(const QString &name, VtImageFrameV2 *frame)
    {
        const QString path = m_dir.filePath(name);
        FileDialogHooks hooks;
        hooks.saveImageFileName = answerSaveImageFileName(path);
        ScopedFileDialogHooks answered(hooks);
        ASSERT_TRUE(action("saveAction")->isEnabled());
        action("saveAction")->trigger();
        QImage saved(path);
        ASSERT_FALSE(saved.isNull()) << path.toStdString();
        const QImage shown = frame->image();
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));
    }

    // Stitches the `count` photos of `folder` at half size through the
    // window, with no box on the way.
    void stitchAtHalfSize(const QString &folder, int count)
    {
        windowtesting::choosePhotos(m_window.get(), folder);
        ASSERT_EQ(windowtesting::tilesFrame(m_window.get())->selectedFiles().size(), count);
        m_window->findChild<QComboBox *>(QStringLiteral("sizeComboBox"))->setCurrentIndex(VtStitch::Half);
        BoxAnswerer boxes;
        windowtesting::pressNext(m_window.get());
        ASSERT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(m_window->workflowState(), STATE_RESULT);
    }

    fixtures::ScopedCacheHome m_cache;
};

// Three views of one scene turned 20 degrees apart: stitch, crop, fine-tune
// (Done without edits), adjust and save as PNG.
TEST_F(WindowEndToEndTest, GeneratedRowStitchedCroppedFineTunedAdjustedAndSaved)
{
    const QString folder = m_dir.filePath(QStringLiteral("views"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < 3; ++i) {
        const fixtures::Bgr24 view = fixtures::sphereView(240, 180, 260.0, fixtures::viewRotation(0.35 * i, 0.0, 0.0));
        ASSERT_TRUE(toImage(view).save(QStringLiteral("%1/view%2.png").arg(folder).arg(i)));
    }
    windowtesting::choosePhotos(m_window.get(), folder);
    BoxAnswerer boxes;
    windowtesting::pressNext(m_window.get());
    ASSERT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(m_window->workflowState(), STATE_RESULT);
    const QImage stitched = resultFrame()->image();
    // Three 240-pixel views turned by about two thirds of a view each.
    EXPECT_GT(stitched.width(), 400);
    EXPECT_GT(stitched.height(), 120);

    // Crop: the crop rectangle starts on the valid area; apply keeps it.
    windowtesting::button(resultFrame(), "cropButn")->click();
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    windowtesting::button(resultFrame(), "applyCropButn")->click();
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    ASSERT_FALSE(resultFrame()->isCropping());
    EXPECT_EQ(resultFrame()->image(), VtPanoramaProject::instance().croppedResult());

    // Fine-tune and back.
    windowtesting::button(resultFrame(), "finetuneButn")->click();
    ASSERT_TRUE(frametesting::waitForPicture(fineTuneFrame()));
    ASSERT_EQ(m_window->workflowState(), STATE_FINETUNE);
    auto *fineTune = m_window->findChild<VtFineTuneFrame *>();
    ASSERT_NE(fineTune, nullptr);
    EXPECT_EQ(fineTune->image().size(), VtPanoramaProject::instance().result().size());
    windowtesting::button(fineTune, "doneButton")->click();
    ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
    ASSERT_EQ(m_window->workflowState(), STATE_RESULT);

    // Adjust: more saturation, as a released slider sends it.
    const QImage cropped = VtPanoramaProject::instance().croppedResult();
    windowtesting::button(resultFrame(), "nextButn")->click();
    ASSERT_TRUE(frametesting::waitForPicture(adjustingFrame()));
    ASSERT_EQ(m_window->workflowState(), STATE_ADJUSTING);
    auto *adjusting = m_window->findChild<VtAdjustingFrame *>();
    ASSERT_NE(adjusting, nullptr);
    EXPECT_EQ(adjusting->image(), cropped);
    auto *saturation = adjusting->findChild<QSliderWidget *>(QStringLiteral("saturationWidget"));
    ASSERT_NE(saturation, nullptr);
    emit saturation->propertyValueChanged(saturation->propertyName, 60);
    ASSERT_TRUE(uitesting::waitUntil([&] { return !adjusting->adjustingRunner()->isBusy(); }, 5000));
    ASSERT_TRUE(uitesting::waitUntil([&] { return adjusting->image() != cropped; }, 5000));
    EXPECT_EQ(adjusting->image().size(), cropped.size());

    saveAndCompare(QStringLiteral("generated.png"), adjusting);
    EXPECT_FALSE(adjusting->isModified());
}

// The shared three-photo row at half size, through the window.
TEST_F(WindowEndToEndTest, WeirRowAtHalfSize)
{
    const QString set = fixtures::panoramaSet(QStringLiteral("weir-row3"));
    if (set.isEmpty()) {
        GTEST_SKIP() << "the shared photo sets are not here";
    }
    // The set is read where it is; only the photos are selected.
    ASSERT_NO_FATAL_FAILURE(stitchAtHalfSize(set, 3));
    // Three 667-pixel-wide photos make a panorama wider than two of them.
    EXPECT_GT(resultFrame()->image().width(), 1000);
    saveAndCompare(QStringLiteral("weir.png"), resultFrame());
}

// A photo deleted, or replaced by another picture, after the stitch: choosing
// a seam of it in the fine-tune frame names the photo and why, and the
// window stays in the fine-tune frame with nothing changed.
TEST_F(WindowEndToEndTest, ControlPointsOfAPhotoGoneOrChangedSinceTheStitch)
{
    const QString set = fixtures::panoramaSet(QStringLiteral("weir-row3"));
    if (set.isEmpty()) {
        GTEST_SKIP() << "the shared photo sets are not here";
    }
    struct Case {
        const char *name;
        std::function<bool(const QString &)> change;
        QString expected;
    };
    const Case cases[] = {
        {"deleted", [](const QString &path) { return QFile::remove(path); },
         QStringLiteral("weir_2.jpg cannot be read: the file no longer exists.")},
        {"replaced by a smaller picture",
         [](const QString &path) {
             const QImage photo(path);
             return !photo.isNull() && photo.scaledToWidth(photo.width() / 3).save(path, "JPEG");
         },
         QStringLiteral("weir_2.jpg has changed since the panorama was stitched.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of the set, whose photo the case may change.
        const QString folder = m_dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString &name : QDir(set).entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
            ASSERT_TRUE(QFile::copy(set + QLatin1Char('/') + name, folder + QLatin1Char('/') + name));
        }
        openWindow(QSize(1200, 700));
        ASSERT_NO_FATAL_FAILURE(stitchAtHalfSize(folder, 3));
        windowtesting::button(resultFrame(), "finetuneButn")->click();
        ASSERT_TRUE(frametesting::waitForPicture(fineTuneFrame()));
        ASSERT_EQ(m_window->workflowState(), STATE_FINETUNE);
        auto *fineTune = m_window->findChild<VtFineTuneFrame *>();
        ASSERT_NE(fineTune, nullptr);

        // A seam of weir_2.jpg.
        VtPanoramaProject &project = VtPanoramaProject::instance();
        const QString photo = folder + QStringLiteral("/weir_2.jpg");
        int overlap = -1;
        for (int i = 0; i < project.areas().size() && overlap < 0; ++i) {
            VtFinetuneArea area;
            if (project.finetuneArea(i, &area) == 0 && (area.pathA == photo || area.pathB == photo)) {
                overlap = i;
            }
        }
        ASSERT_GE(overlap, 0);
        ASSERT_TRUE(c.change(photo));

        const QImage shown = fineTune->image();
        const QRect crop = project.validRect();
        BoxAnswerer boxes;
        QMetaObject::invokeMethod(fineTune, "finetuneAreaSelected", Q_ARG(int, overlap));
        ASSERT_TRUE(uitesting::waitUntil([&] { return !boxes.texts().isEmpty(); }, 2000));
        EXPECT_EQ(boxes.texts(), QStringList{c.expected});
        EXPECT_EQ(m_window->workflowState(), STATE_FINETUNE);
        EXPECT_TRUE(fineTune->isVisible());
        for (VtAdjustPointFrame *points : m_window->findChildren<VtAdjustPointFrame *>()) {
            EXPECT_FALSE(points->isVisible());
        }
        EXPECT_EQ(fineTune->image(), shown);
        EXPECT_EQ(project.validRect(), crop);

        // The window goes on from there: Done leads back to the result.
        windowtesting::button(fineTune, "doneButton")->click();
        ASSERT_TRUE(frametesting::waitForPicture(resultFrame()));
        EXPECT_EQ(m_window->workflowState(), STATE_RESULT);
    }
}

} // namespace
