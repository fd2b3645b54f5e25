/*
 * Tests the frame where photos are chosen for a stitch: it builds one shown, sized frame per test,
 * finds its folder tree and thumbnail grid by object name, and drives them as a user would. Each
 * test opens a folder through the tree and then waits for the grid's reloads to settle. It then
 * checks labels, the Next button's gating by stitch mode and photo count, the refresh and home
 * buttons, the settings they store, and the grid's empty-folder hint. The temporary directory
 * lives as long as the fixture, so every folder a test writes is removed afterwards.
 */
#include "filesystemtree.h"
#include "folderthumbsviewer.h"
#include "qtoast.h"
#include "support_blockingfiles.h"
#include "support_messageboxes.h"
#include "support_ui.h"
#include "vtsettings.h"
#include "vttilesframev2.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class VtTilesFrameV2Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitesting::application();
        // A fatal assertion in SetUp skips the test body, so no test runs without a writable
        // temporary directory.
        ASSERT_TRUE(m_dir.isValid());
        // The frame is built only after the application exists; its resize and show give the
        // grid's viewport a real size, which the screenshot checks further down rely on.
        m_frame = std::make_unique<VtTilesFrameV2>();
        m_frame->resize(1000, 700);
        m_frame->show();
        m_grid = m_frame->findChild<FolderThumbsViewer *>("thumbsViewer");
        m_tree = m_frame->findChild<FileSystemTree *>("systemTree");
        // Every helper dereferences these two pointers, so a renamed child stops the test here
        // rather than crashing it later.
        ASSERT_NE(m_grid, nullptr);
        ASSERT_NE(m_tree, nullptr);
        idle();
    }

    void TearDown() override
    {
        // The frame goes first; any QToast still open as a top-level window is then deleted so it
        // cannot carry into the next test.
        m_frame.reset();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QToast *>(w)) {
                delete w;
            }
        }
    }

    // Lets every posted reload run and its thumbnails be placed.
    void idle()
    {
        for (int i = 0; i < 5; ++i) {
            // One wait is not enough because a finished reload can post another; five rounds, each
            // allowed up to 60000 ms, let the chain run out.
            uitesting::waitUntil([&] { return !m_grid->isBusy() && !m_grid->isLoading(); }, 60000);
            QCoreApplication::processEvents();
        }
    }

    void openFolder(const QString &path)
    {
        // The index comes from the tree's own model, so it is invalid for a path that model cannot
        // resolve, and the assertion prints that path.
        const QModelIndex index = m_tree->fileSystemModel()->index(path);
        ASSERT_TRUE(index.isValid()) << path.toStdString();
        m_tree->setCurrentIndex(index);
        idle();
        // Proves that the grid followed the tree's current index rather than keeping the previous
        // folder.
        ASSERT_EQ(m_grid->folderPath(), path);
    }

    // Dereferences the label directly, so a missing "numLabel" crashes rather than failing.
    QString numText() const { return m_frame->findChild<QLabel *>("numLabel")->text(); }

    void selectRows(int n)
    {
        QItemSelectionModel *selection = m_grid->selectionModel();
        // Clearing first makes the selection exactly rows 0 to n-1; with n of 0 it stays empty. n
        // must not exceed the grid's row count.
        selection->clearSelection();
        for (int row = 0; row < n; ++row) {
            selection->select(m_grid->thumbsModel()->index(row, 0), QItemSelectionModel::Select);
        }
    }

    // Presses Next; answers the text of the information box, or an empty
    // string when none showed.
    QString pressNext() { return messageboxtesting::clickAndReadBox(m_frame->findChild<QPushButton *>("nextButn")); }

    // Declared before the frame, so the frame is destroyed before the folders it shows.
    QTemporaryDir m_dir;
    std::unique_ptr<VtTilesFrameV2> m_frame;
    FolderThumbsViewer *m_grid = nullptr;
    FileSystemTree *m_tree = nullptr;
};

TEST_F(VtTilesFrameV2Test, NextNeedsTheModeCountOfPhotos)
{
    uitesting::writePngs(m_dir.path(), 17);
    openFolder(m_dir.path());
    ASSERT_EQ(m_grid->thumbsModel()->rowCount(), 17);
    // One row of the table: the radio to click, the stitch mode it must give, how many photos to
    // select, whether Next must emit, and the box text expected (empty when it passes).
    struct Case {
        const char *radio;
        int mode, count;
        bool passes;
        QString message;
    };
    const QString twoOrMoreH = "For horizontal panoramas, you need to select 2 or more photos.";
    const QString twoOrMoreV = "For vertical panoramas, you need to select 2 or more photos.";
    const QString sixOrMore = "For 360-degree panoramas, you need to select 6 or more photos.";
    const QString fourTo16 = "For tile panoramas, you need to select 4 to 16 photos.";
    // Each mode is probed on both sides of its bound, for example tile mode at 3 and 17 fails and
    // at 4 and 16 passes; the folder holds 17 photos so the largest case can be selected.
    const Case cases[] = {
        {"horizontalRadio", 0, 0, false, twoOrMoreH},
        {"horizontalRadio", 0, 1, false, twoOrMoreH},
        {"horizontalRadio", 0, 2, true, {}},
        {"verticalRadio", 1, 1, false, twoOrMoreV},
        {"verticalRadio", 1, 2, true, {}},
        {"fullRadio", 2, 5, false, sixOrMore},
        {"fullRadio", 2, 6, true, {}},
        {"tileRadio", 3, 3, false, fourTo16},
        {"tileRadio", 3, 4, true, {}},
        {"tileRadio", 3, 16, true, {}},
        {"tileRadio", 3, 17, false, fourTo16},
    };
    QLabel *hint = m_frame->findChild<QLabel *>("descLabel");
    for (const Case &c : cases) {
        // Labels any failure with its case, for example "tileRadio 17".
        SCOPED_TRACE(std::string(c.radio) + " " + std::to_string(c.count));
        m_frame->findChild<QRadioButton *>(c.radio)->click();
        EXPECT_EQ(m_frame->stitchMode(), c.mode);
        EXPECT_EQ(hint->text(), VtTilesFrameV2::modeHint(c.mode));
        selectRows(c.count);
        ASSERT_EQ(m_frame->selectedFiles().size(), c.count);
        // A new spy per case, so counts from earlier cases do not add up.
        QSignalSpy next(m_frame.get(), &VtTilesFrameV2::next);
        EXPECT_EQ(pressNext(), c.message);
        ASSERT_EQ(next.size(), c.passes ? 1 : 0);
        if (c.passes) {
            // The signal's single argument must be the frame itself, passed as a QFrame pointer.
            EXPECT_EQ(next.first().first().value<QFrame *>(), m_frame.get());
        }
    }
}

TEST_F(VtTilesFrameV2Test, StartsHorizontalAtOriginalSize)
{
    EXPECT_EQ(m_frame->stitchMode(), VtStitch::Horizontal);
    EXPECT_TRUE(m_frame->findChild<QRadioButton *>("horizontalRadio")->isChecked());
    EXPECT_EQ(m_frame->findChild<QLabel *>("descLabel")->text(),
              "For horizontal panoramas, you need to select 2 or more photos.");
    QComboBox *size = m_frame->findChild<QComboBox *>("sizeComboBox");
    EXPECT_EQ(m_frame->outputSizeIndex(), 0);
    EXPECT_EQ(size->itemText(0), "Original Size");
    // Changing the combo box is reflected at once by outputSizeIndex.
    size->setCurrentIndex(1);
    EXPECT_EQ(m_frame->outputSizeIndex(), 1);
    EXPECT_EQ(m_frame->findChild<QPushButton *>("nextButn")->text(), "Next");
}

TEST_F(VtTilesFrameV2Test, CountLabelSaysNoPhotoOrTheCount)
{
    QDir().mkpath(m_dir.path() + "/none");
    // A folder that holds only a text file must count as having no photo.
    uitesting::writeBytes(m_dir.path() + "/none/readme.txt", "x");
    QDir().mkpath(m_dir.path() + "/one");
    uitesting::writePngs(m_dir.path() + "/one", 1);
    openFolder(m_dir.path() + "/none");
    EXPECT_EQ(numText(), "No photo");
    openFolder(m_dir.path() + "/one");
    EXPECT_EQ(numText(), "1 Photo(s)");
    EXPECT_EQ(m_frame->findChild<QLabel *>("pathLabel")->text(), m_dir.path() + "/one");
}

TEST_F(VtTilesFrameV2Test, FolderChangeScrollsToTopRefreshDoesNot)
{
    QDir().mkpath(m_dir.path() + "/a");
    uitesting::writePngs(m_dir.path() + "/a", 2);
    openFolder(m_dir.path() + "/a");
    // Opening a folder through the tree asks the grid to scroll to the top on reload, and it
    // records the folder as the last one opened.
    EXPECT_TRUE(m_grid->scrollToTopOnReload());
    EXPECT_EQ(VtSettings::instance()->lastOpenDir(), m_dir.path() + "/a");

    uitesting::writePngs(m_dir.path() + "/a", 3);
    m_frame->findChild<QPushButton *>("refreshButn")->click();
    idle();
    // A refresh of the same folder keeps the scroll position, yet it still re-reads the folder,
    // which now yields 3 rows.
    EXPECT_FALSE(m_grid->scrollToTopOnReload());
    EXPECT_EQ(m_grid->thumbsModel()->rowCount(), 3);
}

TEST_F(VtTilesFrameV2Test, VanishedFolderShowsTheToastAndNoPhoto)
{
    const QString gone = m_dir.path() + "/gone";
    QDir().mkpath(gone);
    uitesting::writePngs(gone, 2);
    openFolder(gone);
    ASSERT_EQ(numText(), "2 Photo(s)");
    // The folder vanishes while shown; only the refresh finds out.
    QDir(gone).removeRecursively();
    m_frame->findChild<QPushButton *>("refreshButn")->click();
    idle();
    QStringList toasts;
    // The toast's text is looked for among the frame's child labels; exactly one match is
    // expected, naming the vanished path.
    for (QLabel *label : m_frame->findChildren<QLabel *>()) {
        if (label->text().startsWith("Failed to open directory ")) {
            toasts << label->text();
        }
    }
    EXPECT_EQ(toasts, QStringList{"Failed to open directory " + gone});
    EXPECT_EQ(numText(), "No photo");
}

// A folder of pipes and of a file whose opening waits (as /proc/kmsg
// does) opens in the grid and expands in the tree without anything in it
// being opened: the watchdog that frees such waits never has to, also not
// while the frame and its folder model go.
TEST_F(VtTilesFrameV2Test, FolderOfBlockingFilesOpensAndExpands)
{
    const QString path = m_dir.path() + "/blocking";
    ASSERT_TRUE(QDir().mkpath(path));
    testsupport::BlockingFolder folder(path);
    // Armed before the folder is opened, so any blocking open from here on is covered until
    // disarm.
    testsupport::BlockWatchdog watchdog(folder, 10000);
    openFolder(path);
    EXPECT_EQ(numText(), "No photo");
    FileSystemModel *model = m_tree->fileSystemModel();
    const QModelIndex index = model->index(path);
    m_tree->expand(index);
    // The tree's model fills in asynchronously, so the test waits until the expanded folder shows
    // its single entry.
    ASSERT_TRUE(uitesting::waitUntil([&] { return model->rowCount(index) == 1; }));
    EXPECT_EQ(model->fileName(model->index(0, 0, index)), QStringLiteral("inner"));
    EXPECT_TRUE(m_tree->isExpanded(index));
    // The frame and its model are destroyed before disarm, so their teardown is covered by the
    // watchdog too.
    m_frame.reset();
    EXPECT_FALSE(watchdog.disarm());
}

TEST_F(VtTilesFrameV2Test, HomeSelectsTheHomeFolderAndRemembersIt)
{
    openFolder(m_dir.path());
    m_frame->findChild<QPushButton *>("homeButn")->click();
    idle();
    EXPECT_EQ(m_grid->folderPath(), QDir::homePath());
    // The settings file is read afresh from disk, proving the home folder was written out under
    // "/app/lastOpenDir", not just held in memory.
    QSettings stored(VtSettings::settingsFilePath(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("/app/lastOpenDir").toString(), QDir::homePath());
}

// The number of pixels in the middle band of the grid's viewport that are
// much lighter than its dark background (text drawn there).
int lightPixelsInTheMiddle(FolderThumbsViewer *grid)
{
    const QImage shot = grid->viewport()->grab().toImage();
    // A 40-row band centred on the middle: for a 600-pixel-high viewport, rows 280 to 319. The
    // viewport must be at least 40 pixels high.
    const int top = shot.height() / 2 - 20;
    int light = 0;
    for (int y = top; y < top + 40; ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            // qGray above 128 counts as light; each such pixel adds one.
            light += qGray(shot.pixel(x, y)) > 128 ? 1 : 0;
        }
    }
    return light;
}

TEST_F(VtTilesFrameV2Test, FirstStartWithoutPicturesOpensHomeWithAHint)
{
    // Nothing stored and no Pictures folder: the frame starts in the home
    // folder, whose grid holds no photo and says what to do.
    ASSERT_FALSE(QDir(QDir::homePath() + "/Pictures").exists());
    // An empty last folder leaves the new frame with nothing stored to reopen.
    VtSettings::instance()->setLastOpenDir(QString());
    // Replaces the frame built in SetUp, so the grid and, further down, the tree pointers must be
    // fetched again from the new frame.
    m_frame = std::make_unique<VtTilesFrameV2>();
    m_frame->resize(1000, 700);
    m_frame->show();
    m_grid = m_frame->findChild<FolderThumbsViewer *>("thumbsViewer");
    idle();
    EXPECT_EQ(m_grid->folderPath(), QDir::homePath());
    ASSERT_EQ(m_grid->thumbsModel()->rowCount(), 0);
    EXPECT_EQ(m_grid->emptyHint(), "Choose the folder that holds your photos.");
    // More than 20 light pixels in the middle band show that the hint text was painted on the
    // dark, empty grid.
    EXPECT_GT(lightPixelsInTheMiddle(m_grid), 20);

    // Once the grid shows photos the hint is gone.
    QDir().mkpath(m_dir.path() + "/photos");
    uitesting::writePngs(m_dir.path() + "/photos", 2);
    m_tree = m_frame->findChild<FileSystemTree *>("systemTree");
    openFolder(m_dir.path() + "/photos");
    ASSERT_EQ(m_grid->thumbsModel()->rowCount(), 2);
    // The thumbnails themselves are light, so the grid is compared with
    // itself without a hint: painting must not change.
    const QImage withHint = m_grid->viewport()->grab().toImage();
    m_grid->setEmptyHint(QString());
    idle();
    // Identical images with and without the hint prove that the hint is not painted while the grid
    // holds photos.
    EXPECT_EQ(m_grid->viewport()->grab().toImage(), withHint);
}

} // namespace
