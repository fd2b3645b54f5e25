// The result frame: the size text, crop mode on the project's valid
// rectangle (Crop, Apply, Cancel), what counts as unsaved, and saving (on
// the save thread behind the busy dialog), also while cropping and into a
// folder that cannot be written.

#include "cropgraphicsimageviewer.h"
#include "imageviewerwidget.h"
#include "qwaitingdialog.h"
#include "support_frames.h"
#include "support_messageboxes.h"
#include "support_pictures.h"
#include "support_ui.h"
#include "support_workers.h"
#include "vtfiledialoghooks.h"
#include "vtpanoramaframe.h"
#include "vtpanoramaproject.h"
#include "vtsettings.h"

#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// An uncropped result with a black border around a coloured valid area, so
// a file shows at once whether the border went in.
QImage uncroppedResult(int w, int h, const QRect &valid)
{
    // Everything starts black and only the valid rectangle is painted with red 200, so one corner
    // pixel tells a crop (red 200) from an image with its border (red 0).
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::black);
    for (int y = valid.top(); y <= valid.bottom(); ++y) {
        for (int x = valid.left(); x <= valid.right(); ++x) {
            // Green changes with x as (x * 7) & 0xff, so a shift in columns shows up in a
            // comparison.
            image.setPixel(x, y, qRgb(200, (x * 7) & 0xff, 60));
        }
    }
    return image;
}

class PanoramaFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitesting::application();
        ASSERT_TRUE(m_dir.isValid());
        // The save dialog starts in the last save folder. Pointing it at the temporary folder lets
        // the save tests check that start and keeps their files out of real folders.
        VtSettings::instance()->setLastSaveDir(m_dir.path());
        m_frame = std::make_unique<VtPanoramaFrame>();
        // Lets the window map and lay out before any picture is set.
        m_frame->resize(746, 400);
        m_frame->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The frame goes first and then the project singleton is emptied, so no result or valid
        // rectangle reaches the next test.
        m_frame.reset();
        VtPanoramaProject::instance().setResultImage(QImage());
        VtPanoramaProject::instance().setValidRect(QRect());
    }

    // Puts a stitch result into the project and shows its cropped part.
    void stitched(int w, int h, const QRect &valid)
    {
        // The result is set before its valid rectangle, and croppedResult then cuts that rectangle
        // out; the frame gets only the cut part.
        VtPanoramaProject &project = VtPanoramaProject::instance();
        project.setResultImage(uncroppedResult(w, h, valid));
        project.setValidRect(valid);
        m_frame->setPanorama(project.croppedResult());
    }

    QPushButton *button(const char *name) const { return m_frame->findChild<QPushButton *>(QLatin1String(name)); }
    QString sizeText() const { return m_frame->findChild<QLabel *>(QStringLiteral("sizeLabel"))->text(); }
    CropGraphicsImageViewer *cropViewer() const
    {
        // The cast reaches the crop viewer held inside the frame's image viewer widget.
        return qobject_cast<CropGraphicsImageViewer *>(m_frame->viewer()->viewer());
    }
    // Which of crop, apply, cancel, fine-tune and next are shown.
    QString shownButtons() const
    {
        // One character per button in the order listed, '1' when visible. "10011" means crop,
        // fine-tune and next are shown, and "01100" means only apply and cancel.
        QString shown;
        for (const char *name : {"cropButn", "applyCropButn", "cancelCropButn", "finetuneButn", "nextButn"}) {
            shown += button(name)->isVisible() ? QLatin1Char('1') : QLatin1Char('0');
        }
        return shown;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<VtPanoramaFrame> m_frame;
};

TEST_F(PanoramaFrameTest, SizeTextFollowsTheImageShownAndShowingMarksModified)
{
    EXPECT_FALSE(m_frame->isModified());
    // A result the size of its valid rectangle crops to itself, so the label shows the full 4000 x
    // 1200.
    stitched(4000, 1200, QRect(0, 0, 4000, 1200));
    EXPECT_EQ(sizeText(), QStringLiteral("4000 x 1200 Pix"));
    // Showing a new result counts as unsaved.
    EXPECT_TRUE(m_frame->isModified());
    EXPECT_EQ(m_frame->image().size(), QSize(4000, 1200));
    EXPECT_TRUE(frametesting::saveGrab(m_frame.get(), QStringLiteral("panoramaframe")));
}

TEST_F(PanoramaFrameTest, CropThenCancelRestoresImageAndRectangle)
{
    const QRect valid(20, 10, 300, 100);
    stitched(360, 130, valid);
    QSignalSpy crops(m_frame.get(), &VtPanoramaFrame::crop);
    EXPECT_EQ(shownButtons(), QStringLiteral("10011"));

    // Entering crop mode loads a new picture, so the test waits for it before looking.
    QTest::mouseClick(button("cropButn"), Qt::LeftButton);
    ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));
    EXPECT_TRUE(m_frame->isCropping());
    EXPECT_EQ(shownButtons(), QStringLiteral("01100"));
    EXPECT_EQ(sizeText(), QStringLiteral("360 x 130 Pix")) << "crop mode shows the uncropped result";
    ASSERT_NE(cropViewer()->cropItem(), nullptr);
    // The crop starts on the project's valid rectangle in result coordinates, here 20, 10, 300 x
    // 100 inside 360 x 130.
    EXPECT_EQ(cropViewer()->cropRect(), valid) << "the crop starts on the current crop";
    EXPECT_TRUE(frametesting::saveGrab(m_frame.get(), QStringLiteral("panoramaframe_crop")));

    cropViewer()->showCropItem(QRect(100, 30, 50, 50)); // the user drags
    // Cancel drops the dragged 100, 30, 50 x 50: the project keeps its rectangle and the frame
    // shows the old crop again.
    QTest::mouseClick(button("cancelCropButn"), Qt::LeftButton);
    ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));
    EXPECT_FALSE(m_frame->isCropping());
    EXPECT_EQ(shownButtons(), QStringLiteral("10011"));
    EXPECT_EQ(VtPanoramaProject::instance().validRect(), valid);
    EXPECT_EQ(m_frame->image(), VtPanoramaProject::instance().croppedResult());
    EXPECT_EQ(sizeText(), QStringLiteral("300 x 100 Pix"));
    EXPECT_EQ(cropViewer()->cropItem(), nullptr);

    // The crop signal fires once on entering (true) and once on leaving (false), each time with
    // the frame as its first argument.
    ASSERT_EQ(crops.size(), 2);
    EXPECT_EQ(crops.at(0).at(1).toBool(), true);
    EXPECT_EQ(crops.at(1).at(1).toBool(), false);
    EXPECT_EQ(crops.at(0).at(0).value<QFrame *>(), m_frame.get());
}

TEST_F(PanoramaFrameTest, ApplyMakesTheCropTheProjectsRectangleAndTheNextCropStartsOnIt)
{
    // Starting from the whole result, the applied rectangle becomes the project's valid rectangle,
    // and the frame shows exactly that part of the result.
    stitched(360, 130, QRect(0, 0, 360, 130));
    QTest::mouseClick(button("cropButn"), Qt::LeftButton);
    ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));
    const QRect chosen(40, 20, 200, 80);
    cropViewer()->showCropItem(chosen);
    QTest::mouseClick(button("applyCropButn"), Qt::LeftButton);
    ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));

    EXPECT_FALSE(m_frame->isCropping());
    EXPECT_EQ(VtPanoramaProject::instance().validRect(), chosen);
    EXPECT_EQ(m_frame->image().size(), chosen.size());
    EXPECT_EQ(m_frame->image(), VtPanoramaProject::instance().result().copy(chosen));
    EXPECT_EQ(sizeText(), QStringLiteral("200 x 80 Pix"));

    // A second crop starts on the applied 40, 20, 200 x 80, not on the whole result.
    QTest::mouseClick(button("cropButn"), Qt::LeftButton);
    ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));
    EXPECT_EQ(cropViewer()->cropRect(), chosen);
}

TEST_F(PanoramaFrameTest, NextClearsTheImageAndFineTuneOnlyAsks)
{
    stitched(120, 60, QRect(0, 0, 120, 60));
    QSignalSpy next(m_frame.get(), &VtPanoramaFrame::next);
    QSignalSpy finetune(m_frame.get(), &VtPanoramaFrame::finetune);
    // Fine-tune only emits its signal, and the image stays.
    QTest::mouseClick(button("finetuneButn"), Qt::LeftButton);
    EXPECT_EQ(finetune.size(), 1);
    EXPECT_FALSE(m_frame->image().isNull());
    // Next emits and clears the frame's image.
    QTest::mouseClick(button("nextButn"), Qt::LeftButton);
    EXPECT_EQ(next.size(), 1);
    EXPECT_TRUE(m_frame->image().isNull());
}

// What a save writes, by file name and by whether the frame is cropping.
struct SaveCase {
    const char *name;
    const char *file;
    bool cropping;
    const char *format; // as the reader recognises the file
};

// Reuses the frame fixture, so each file case gets a fresh frame, temporary folder and project.
class PanoramaFrameSaveTest : public PanoramaFrameTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(PanoramaFrameSaveTest, WritesTheShownOrCroppedImageInTheSuffixFormat)
{
    const SaveCase c = GetParam();
    const QRect valid(20, 10, 100, 40);
    stitched(150, 70, valid);
    // In crop mode the drag to the full 150 x 70 is never applied, so the file must still hold the
    // 100 x 40 valid part.
    if (c.cropping) {
        QTest::mouseClick(button("cropButn"), Qt::LeftButton);
        ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));
        cropViewer()->showCropItem(QRect(0, 0, 150, 70)); // dragged, not yet applied
    }
    const QString path = m_dir.filePath(QLatin1String(c.file));
    QStringList startFolders;
    FileDialogHooks hooks;
    // The hook answers the save dialog with the path and records the folder the dialog opened in.
    hooks.saveImageFileName = answerSaveImageFileName(path, &startFolders);
    ScopedFileDialogHooks scope(hooks);

    EXPECT_TRUE(m_frame->save());
    EXPECT_EQ(startFolders, QStringList{m_dir.path()});
    QImageReader reader(path);
    // The reader names the format it finds in the file, so a .jpg file reads as "jpeg".
    EXPECT_EQ(reader.format(), QByteArray(c.format));
    const QImage written = reader.read();
    // Saving never changes the project: the crop that counts is the applied
    // one, and a result with its black border would be wrong.
    EXPECT_EQ(written.size(), valid.size());
    const QColor corner = written.pixelColor(0, 0);
    // Inside the valid part red is 200, and 150 leaves room for JPEG's loss; a black border would
    // read near 0.
    EXPECT_GT(corner.red(), 150) << "a black border was written";
    EXPECT_FALSE(m_frame->isModified()) << "the file holds what the frame shows";
    // Saving neither enters nor leaves crop mode.
    EXPECT_EQ(m_frame->isCropping(), c.cropping);
}

// Each case's name becomes its test name, e.g.
// Files/PanoramaFrameSaveTest.WritesTheShownOrCroppedImageInTheSuffixFormat/PngWhileCropping.
INSTANTIATE_TEST_SUITE_P(Files, PanoramaFrameSaveTest,
                         ::testing::Values(SaveCase{"Png", "pano.png", false, "png"},
                                           SaveCase{"Jpeg", "pano.jpg", false, "jpeg"},
                                           SaveCase{"Bmp", "pano.bmp", false, "bmp"},
                                           SaveCase{"PngWhileCropping", "crop.png", true, "png"},
                                           SaveCase{"JpegWhileCropping", "crop.jpg", true, "jpeg"}),
                         [](const ::testing::TestParamInfo<SaveCase> &info) { return std::string(info.param.name); });

// Apply leaves crop mode once the worker has cut the new crop; a save
// before that (the close prompt's, say) writes the new crop, not the
// uncropped picture still on screen.
TEST_F(PanoramaFrameTest, SaveWhileTheAppliedCropIsMadeWritesTheNewCrop)
{
    stitched(150, 70, QRect(0, 0, 150, 70));
    QTest::mouseClick(button("cropButn"), Qt::LeftButton);
    ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));
    const QRect chosen(30, 20, 60, 30);
    cropViewer()->showCropItem(chosen);
    QTest::mouseClick(button("applyCropButn"), Qt::LeftButton);
    // No event is processed: the cropped picture has not come yet.
    ASSERT_TRUE(m_frame->isPreparingImage());
    EXPECT_TRUE(m_frame->isCropping());
    EXPECT_FALSE(button("applyCropButn")->isEnabled());
    const QString path = m_dir.filePath(QStringLiteral("applied.png"));
    FileDialogHooks hooks;
    hooks.saveImageFileName = answerSaveImageFileName(path);
    ScopedFileDialogHooks scope(hooks);
    ASSERT_TRUE(m_frame->save());
    // Both sides are converted to RGB32, so only the pixels are compared and not the stored format
    // or alpha.
    EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32),
              VtPanoramaProject::instance().result().copy(chosen).convertToFormat(QImage::Format_RGB32));
    // Once the picture arrives, the frame leaves crop mode and shows the 60 x 30 crop.
    ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));
    EXPECT_FALSE(m_frame->isCropping());
    EXPECT_EQ(m_frame->image().size(), chosen.size());
}

TEST_F(PanoramaFrameTest, CancelledDialogWritesNothing)
{
    stitched(60, 30, QRect(0, 0, 60, 30));
    FileDialogHooks hooks;
    // With no file name from the dialog the save stops: it writes no file and shows no message
    // box.
    hooks.saveImageFileName = answerSaveImageFileName(QString());
    ScopedFileDialogHooks scope(hooks);
    // The answerer records every message box, so an empty list shows that none appeared.
    messageboxtesting::BoxAnswerer boxes;
    EXPECT_FALSE(m_frame->save());
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(boxes.seen().isEmpty());
}

TEST_F(PanoramaFrameTest, ReadOnlyFolderShowsTheWritersMessageAndKeepsTheOldFile)
{
    workertesting::ScopedNoPermissionOverride noOverride;
    // If the process can write in spite of folder permissions, the failure cannot be produced, so
    // the test is skipped.
    if (!noOverride.holds()) {
        GTEST_SKIP() << "this process may write into read-only folders";
    }
    stitched(60, 30, QRect(0, 0, 60, 30));
    const QString folder = m_dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/old.png");
    ASSERT_TRUE(uitesting::writeBytes(path, "old bytes"));
    // Owner read and execute without write let the folder be listed, but nothing in it can be
    // created or replaced.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);

    FileDialogHooks hooks;
    hooks.saveImageFileName = answerSaveImageFileName(path);
    ScopedFileDialogHooks scope(hooks);
    messageboxtesting::BoxAnswerer boxes;
    const bool saved = m_frame->save();
    // Write permission comes back before any assertion, so the temporary folder can still be
    // removed when a check fails.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_FALSE(saved);
    ASSERT_EQ(boxes.seen().size(), 1);
    const messageboxtesting::SeenBox &box = boxes.seen().first();
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.title, QGuiApplication::applicationDisplayName());
    // The message names the file, so the user sees which save failed.
    EXPECT_TRUE(box.text.contains(QStringLiteral("old.png"))) << box.text.toStdString();
    EXPECT_EQ(box.buttons, QStringList{QCoreApplication::translate("VtPanoramaFrame", "IDS_OK")});
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The failed write left the earlier file's bytes in place.
    EXPECT_EQ(old.readAll(), QByteArray("old bytes"));
}

// "Modified" means the panorama differs from what was last saved: a save
// clears it; a crop that changes the rectangle and a new result set it;
// looking at the crop without changing it does not.
TEST_F(PanoramaFrameTest, ModifiedFollowsWhatWasSaved)
{
    // The valid part is 10, 10, 180 x 80 in 200 x 100; saving writes that crop and clears
    // modified.
    stitched(200, 100, QRect(10, 10, 180, 80));
    ASSERT_TRUE(m_frame->isModified());
    FileDialogHooks hooks;
    hooks.saveImageFileName = answerSaveImageFileName(m_dir.filePath(QStringLiteral("saved.png")));
    ScopedFileDialogHooks scope(hooks);
    ASSERT_TRUE(m_frame->save());
    EXPECT_FALSE(m_frame->isModified());

    QTest::mouseClick(button("cropButn"), Qt::LeftButton);
    ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));
    QTest::mouseClick(button("cancelCropButn"), Qt::LeftButton);
    ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));
    EXPECT_FALSE(m_frame->isModified()) << "a cancelled crop changed nothing";
    QTest::mouseClick(button("cropButn"), Qt::LeftButton);
    ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));
    // The crop starts on the saved rectangle, so applying it unchanged sets the same one.
    QTest::mouseClick(button("applyCropButn"), Qt::LeftButton);
    ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));
    EXPECT_FALSE(m_frame->isModified()) << "the same rectangle applied changed nothing";
    QTest::mouseClick(button("cropButn"), Qt::LeftButton);
    ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));
    // A different rectangle no longer matches the saved file.
    cropViewer()->showCropItem(QRect(30, 20, 100, 50));
    QTest::mouseClick(button("applyCropButn"), Qt::LeftButton);
    ASSERT_TRUE(frametesting::waitForPicture(m_frame.get()));
    EXPECT_TRUE(m_frame->isModified()) << "the new crop is not in the file";

    ASSERT_TRUE(m_frame->save());
    EXPECT_FALSE(m_frame->isModified());
    // Handing over the same cropped result again still counts as a new result.
    m_frame->setPanorama(VtPanoramaProject::instance().croppedResult());
    EXPECT_TRUE(m_frame->isModified()) << "a new result";
    m_frame->setPanorama(QImage());
    EXPECT_FALSE(m_frame->isModified()) << "a cleared frame holds nothing to save";
}

// A large panorama is written on the save thread while the busy dialog
// runs: the window's event loop keeps turning (it repaints, the closed
// file dialog goes away) instead of freezing for the whole write.
TEST_F(PanoramaFrameTest, SaveWritesOnTheSaveThreadBehindTheBusyDialog)
{
    // Big and noisy enough that writing takes a while.
    QImage noise(2000, 1000, QImage::Format_ARGB32);
    // A linear congruential sequence from a fixed seed gives the same noise each run. Noise
    // compresses poorly, so writing the PNG takes a while.
    quint32 state = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // The top byte is forced to 0xff, so the image is fully opaque and survives the round
            // trip through the file unchanged.
            line[x] = 0xff000000u | (state >> 8);
        }
    }
    VtPanoramaProject &project = VtPanoramaProject::instance();
    project.setResultImage(noise);
    project.setValidRect(noise.rect());
    m_frame->setPanorama(project.croppedResult());

    const QString path = m_dir.filePath(QStringLiteral("large.png"));
    FileDialogHooks hooks;
    hooks.saveImageFileName = answerSaveImageFileName(path);
    ScopedFileDialogHooks scope(hooks);
    bool busyShown = false;
    int ticks = 0;
    QTimer watch;
    // Every 5 ms the timer counts a tick and looks for the busy dialog. It fires only while an
    // event loop turns during the save.
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++ticks;
        if (auto *dialog = qobject_cast<QWaitingDialog *>(QApplication::activeModalWidget())) {
            // Only a visible QWaitingDialog whose parent is the frame counts, and once seen it
            // stays counted.
            busyShown = busyShown || (dialog->isVisible() && dialog->parentWidget() == m_frame.get());
        }
    });
    watch.start();
    EXPECT_TRUE(m_frame->save());
    watch.stop();

    EXPECT_TRUE(busyShown) << "no busy dialog while the file was written";
    EXPECT_GT(ticks, 0) << "the event loop stood still during the write";
    QImage written(path);
    ASSERT_FALSE(written.isNull());
    // Converted to ARGB32, the written file must equal the noise pixel for pixel.
    EXPECT_EQ(written.convertToFormat(QImage::Format_ARGB32), noise);
}

// Only a folder that took the file becomes the last save folder: a failed
// save leaves the one before (were it stored, every later dialog would
// start in a folder that cannot be written).
TEST_F(PanoramaFrameTest, OnlyAWrittenFileStoresItsFolder)
{
    stitched(60, 30, QRect(0, 0, 60, 30));
    const QString before = m_dir.filePath(QStringLiteral("before"));
    const QString after = m_dir.filePath(QStringLiteral("after"));
    ASSERT_TRUE(QDir().mkpath(before));
    ASSERT_TRUE(QDir().mkpath(after));
    // Each failing row must leave this known starting folder in place.
    VtSettings::instance()->setLastSaveDir(before);
    struct Row {
        const char *name;
        QString path;
        bool saved;
        QString folder; // the last save folder afterwards
    };
    // The rows run in order and share the settings. The written row comes last because it moves
    // the last folder to "after", and any failing row after it would then expect "after".
    const Row rows[] = {
        {"missing folder", m_dir.filePath(QStringLiteral("missing/pano.png")), false, before},
        {"no writer for the suffix", after + QStringLiteral("/pano.xyz"), false, before},
        {"cancelled", QString(), false, before},
        {"written", after + QStringLiteral("/pano.png"), true, after},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FileDialogHooks hooks;
        hooks.saveImageFileName = answerSaveImageFileName(row.path);
        ScopedFileDialogHooks scope(hooks);
        // A fresh answerer for each row closes any warning box that a failed save shows.
        messageboxtesting::BoxAnswerer boxes;
        EXPECT_EQ(m_frame->save(), row.saved);
        EXPECT_EQ(VtSettings::instance()->lastSaveDir(), row.folder);
    }
}

} // namespace
