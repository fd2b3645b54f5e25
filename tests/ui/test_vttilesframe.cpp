// The older photo-list frame: which photos are listed, where their
// thumbnails land while photos are removed, the tile geometry at the
// screen's pixel ratio, the count rules of Next, and that every reader is
// freed.

#include "support_messageboxes.h"
#include "support_ui.h"
#include "vtfilereadingthread.h"
#include "vttilesframe.h"

#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Photo {
    QString path;
    QSize size;
    QColor colour;
};

// `count` single-colour PNGs, each of its own size and colour.
std::vector<Photo> writePhotos(const QString &folder, int count)
{
    std::vector<Photo> photos;
    // For i = 2 the photo is photo02.png, 74 x 46, with hue 74. Sizes grow by 7 x 3 per photo, and
    // hue steps of 37 stay distinct up to 360 photos because 37 and 360 share no factor.
    for (int i = 0; i < count; ++i) {
        Photo p;
        // Two-digit numbering keeps the names in order and gives the "photo00.png" that the
        // duplicate test recases.
        p.path = QStringLiteral("%1/photo%2.png").arg(folder).arg(i, 2, 10, QLatin1Char('0'));
        p.size = QSize(60 + 7 * i, 40 + 3 * i);
        p.colour = QColor::fromHsv((i * 37) % 360, 255, 230);
        QImage image(p.size, QImage::Format_RGB32);
        image.fill(p.colour);
        EXPECT_TRUE(image.save(p.path));
        photos.push_back(p);
    }
    return photos;
}

QImage tileOf(const QListWidgetItem *item)
{
    // A null icon means the row has no tile yet, and it comes back as a null image.
    const QIcon icon = item->icon();
    if (icon.isNull()) {
        return QImage();
    }
    // Asking for 120 x 120 at the application's pixel ratio returns the device pixels the tile was
    // painted with.
    return icon.pixmap(QSize(120, 120), qApp->devicePixelRatio()).toImage();
}

bool allTilesLoaded(const QListWidget *list)
{
    for (int row = 0; row < list->count(); ++row) {
        // A row counts as loaded once it has an icon, which an unreadable photo also gets.
        if (list->item(row)->icon().isNull()) {
            return false;
        }
    }
    return true;
}

class PhotoListFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitesting::application();
        ASSERT_TRUE(m_dir.isValid());
        m_frame = std::make_unique<VtTilesFrame>();
        m_frame->show();
    }
    void TearDown() override
    {
        m_frame.reset();
        // Destroying the frame must free every reading thread it started.
        EXPECT_EQ(VtFileReadingThread::liveCount(), 0);
    }
    QListWidget *list() const { return m_frame->listWidget(); }
    void select(const std::vector<int> &rows)
    {
        // The selection is replaced, not extended.
        list()->clearSelection();
        for (int row : rows) {
            list()->item(row)->setSelected(true);
        }
    }
    void selectFirst(int n)
    {
        std::vector<int> rows;
        for (int i = 0; i < n; ++i) {
            rows.push_back(i);
        }
        select(rows);
    }
    // Presses Next; returns the text of the box it showed (closed at once),
    // or an empty text when none showed.
    QString pressNext()
    {
        return messageboxtesting::clickAndReadBox(m_frame->findChild<QPushButton *>(QStringLiteral("nextButn")));
    }

    QTemporaryDir m_dir;
    std::unique_ptr<VtTilesFrame> m_frame;
};

TEST(PhotoListCountRules, EachModeHasItsRange)
{
    struct Case {
        int mode;
        int count;
        bool accepted;
    };
    // Each mode is probed on both sides of its bound. Mode 0 rejects 1 and takes 2, mode 1 rejects
    // 1 and takes 3, mode 2 rejects 5 and takes 6, and mode 3 takes 4 to 16 but rejects 3 and 17.
    const std::vector<Case> cases = {
        {0, 1, false}, {0, 2, true}, {1, 1, false}, {1, 3, true},   {2, 5, false}, {2, 6, true},
        {3, 3, false}, {3, 4, true}, {3, 16, true}, {3, 17, false}, {7, 0, true}, // a mode without a rule takes any
                                                                                  // number
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.count << " photos");
        EXPECT_EQ(VtTilesFrame::countAccepted(c.mode, c.count), c.accepted);
    }
    // Modes 2 and 3 return their message identifiers, and a mode without a rule has no message.
    EXPECT_EQ(VtTilesFrame::countMessage(2), QStringLiteral("IDS_360_WARNING"));
    EXPECT_EQ(VtTilesFrame::countMessage(3), QStringLiteral("IDS_TILELESS_WARNING"));
    EXPECT_TRUE(VtTilesFrame::countMessage(7).isEmpty());
}

TEST_F(PhotoListFrameTest, NextEmitsOnlyForACountThatSuitsTheMode)
{
    writePhotos(m_dir.path(), 17);
    QStringList paths;
    for (const Photo &p : writePhotos(m_dir.path(), 17)) {
        paths << p.path;
    }
    m_frame->addPaths(paths);
    QSignalSpy next(m_frame.get(), &VtTilesFrame::next);

    // Radio buttons are found by object name, and the vertical one selects mode 1.
    m_frame->findChild<QRadioButton *>(QStringLiteral("verticalRadio"))->click();
    EXPECT_EQ(m_frame->stitchMode(), 1);
    selectFirst(1);
    // One photo is below the vertical minimum, so a box is shown and next is not emitted.
    EXPECT_EQ(pressNext(), QStringLiteral("For vertical panoramas, you need to select 2 or more photos."));
    EXPECT_EQ(next.count(), 0);
    selectFirst(3);
    EXPECT_TRUE(pressNext().isEmpty());
    ASSERT_EQ(next.count(), 1);
    EXPECT_EQ(next.at(0).at(0).value<QFrame *>(), m_frame.get());

    m_frame->findChild<QRadioButton *>(QStringLiteral("tileRadio"))->click();
    EXPECT_EQ(m_frame->stitchMode(), 3);
    selectFirst(17);
    // Seventeen photos are one past the tile mode's upper bound of 16.
    EXPECT_EQ(pressNext(), QStringLiteral("IDS_TILELESS_WARNING"));
    selectFirst(16);
    EXPECT_TRUE(pressNext().isEmpty());
    EXPECT_EQ(next.count(), 2);

    m_frame->findChild<QRadioButton *>(QStringLiteral("fullRadio"))->click();
    selectFirst(5);
    // The full radio's mode rejects 5 photos with the 360 warning, and next is not emitted again.
    EXPECT_EQ(pressNext(), QStringLiteral("IDS_360_WARNING"));
    EXPECT_EQ(next.count(), 2);
}

TEST_F(PhotoListFrameTest, DuplicatesAndUnsupportedFilesAreNotListed)
{
    const std::vector<Photo> photos = writePhotos(m_dir.path(), 2);
    const QString notes = m_dir.path() + QStringLiteral("/notes.txt");
    uitesting::writeBytes(notes, "not a photo");
    QString shouted = photos[0].path;
    shouted.replace(QStringLiteral("photo00.png"), QStringLiteral("PHOTO00.PNG"));

    // Five paths give two rows: the upper-case copy of the first photo, the text file and the
    // repeat of the second photo are dropped.
    m_frame->addPaths({photos[0].path, shouted, notes, photos[1].path, photos[1].path});
    EXPECT_EQ(m_frame->paths(), QStringList({photos[0].path, photos[1].path}));
    ASSERT_EQ(list()->count(), 2);
    EXPECT_EQ(list()->item(0)->text(), QStringLiteral("photo00.png"));
    EXPECT_EQ(list()->item(1)->data(VtFileBrowserFrame::PathRole).toString(), photos[1].path);
    // Each row's size hint is 120 x 140.
    EXPECT_EQ(list()->item(0)->sizeHint(), QSize(120, 140));
}

TEST_F(PhotoListFrameTest, SelectionDrivesSelectedFilesAndTheRemoveButton)
{
    QStringList paths;
    for (const Photo &p : writePhotos(m_dir.path(), 4)) {
        paths << p.path;
    }
    m_frame->addPaths(paths);
    auto *remove = m_frame->findChild<QPushButton *>(QStringLiteral("removeTileButn"));
    EXPECT_FALSE(remove->isEnabled());
    // Selecting rows 1 and 3 enables Remove. The order of selectedFiles is not fixed, so the list
    // is sorted before comparing.
    select({1, 3});
    EXPECT_TRUE(remove->isEnabled());
    QStringList selected = m_frame->selectedFiles();
    selected.sort();
    EXPECT_EQ(selected, QStringList({paths[1], paths[3]}));
    EXPECT_EQ(m_frame->outputSizeIndex(), 0);

    remove->click();
    // Removal keeps the order of the remaining paths and leaves no selection, so Remove turns off
    // again.
    EXPECT_EQ(m_frame->paths(), QStringList({paths[0], paths[2]}));
    EXPECT_EQ(list()->count(), 2);
    EXPECT_FALSE(remove->isEnabled());
}

TEST_F(PhotoListFrameTest, RemovingWhileReadingKeepsEveryThumbnailOnItsOwnPhoto)
{
    const std::vector<Photo> photos = writePhotos(m_dir.path(), 30);
    QStringList paths;
    for (const Photo &p : photos) {
        paths << p.path;
    }
    m_frame->addPaths(paths);
    // Before any result is delivered: every later row moves up.
    select({0, 1, 4, 9, 10, 17, 29});
    // Seven of thirty rows go, leaving 23, and each thumbnail that arrives afterwards must still
    // land on the row holding its own path.
    m_frame->removeSelected();
    ASSERT_EQ(list()->count(), 23);

    ASSERT_TRUE(uitesting::waitUntil([&]() { return allTilesLoaded(list()) && m_frame->pendingReaders() == 0; }));
    for (int row = 0; row < list()->count(); ++row) {
        const QListWidgetItem *item = list()->item(row);
        const QString path = item->data(VtFileBrowserFrame::PathRole).toString();
        const auto photo = std::find_if(photos.begin(), photos.end(), [&](const Photo &p) { return p.path == path; });
        ASSERT_NE(photo, photos.end());
        SCOPED_TRACE(path.toStdString());
        // The tool tip pairs the row's name with the photo's own pixel size, e.g.
        // "photo02.png\r\n74 x 46".
        EXPECT_EQ(item->toolTip(),
                  QStringLiteral("%1\r\n%2 x %3").arg(item->text()).arg(photo->size.width()).arg(photo->size.height()));
        const QImage tile = tileOf(item);
        ASSERT_FALSE(tile.isNull());
        const QColor centre = tile.pixelColor(tile.width() / 2, tile.height() / 2);
        // A tolerance of 2 per channel allows for rounding when the photo is scaled into the tile.
        EXPECT_NEAR(centre.red(), photo->colour.red(), 2);
        EXPECT_NEAR(centre.green(), photo->colour.green(), 2);
        EXPECT_NEAR(centre.blue(), photo->colour.blue(), 2);
    }
    // Every reader was freed once it had ended.
    EXPECT_EQ(VtFileReadingThread::liveCount(), 0);
}

TEST_F(PhotoListFrameTest, TileIsPaintedForTheScreensPixelRatio)
{
    const QString square = m_dir.path() + QStringLiteral("/square.png");
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(square));
    const QString broken = m_dir.path() + QStringLiteral("/broken.png");
    uitesting::writeBytes(broken, "\x89PNG not really");
    m_frame->addPaths({square, broken});
    ASSERT_TRUE(uitesting::waitUntil([&]() { return allTilesLoaded(list()); }));

    // Under QT_SCALE_FACTOR=2 the ratio must be 2; otherwise the test runs at whatever ratio the
    // screen has.
    const double r = qApp->devicePixelRatio();
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2")) {
        ASSERT_DOUBLE_EQ(r, 2.0);
    }
    // A tile is 120 logical pixels with a 5-pixel transparent margin and a 110-pixel picture. At
    // ratio 2 that is 240 device pixels, margin 10 and picture columns 10 to 229.
    const int side = int(120 * r);
    const int margin = int(5 * r);
    const int picture = int(110 * r);
    const QImage tile = tileOf(list()->item(0));
    ASSERT_EQ(tile.size(), QSize(side, side));
    EXPECT_DOUBLE_EQ(tile.devicePixelRatio(), r);
    const int mid = side / 2;
    // The square photo fills the 110-pixel picture both ways, so alpha goes from 0 to 255 at the
    // margin and back to 0 at margin plus picture; the top edge is checked the same way.
    EXPECT_EQ(qAlpha(tile.pixel(margin - 1, mid)), 0);
    EXPECT_EQ(qAlpha(tile.pixel(margin, mid)), 255);
    EXPECT_EQ(qAlpha(tile.pixel(margin + picture - 1, mid)), 255);
    EXPECT_EQ(qAlpha(tile.pixel(margin + picture, mid)), 0);
    EXPECT_EQ(qAlpha(tile.pixel(mid, margin - 1)), 0);
    EXPECT_EQ(qAlpha(tile.pixel(mid, margin)), 255);
    EXPECT_EQ(list()->item(0)->toolTip(), QStringLiteral("square.png\r\n300 x 300"));

    // An unreadable photo keeps a transparent tile.
    const QImage empty = tileOf(list()->item(1));
    ASSERT_EQ(empty.size(), QSize(side, side));
    // Sampling every seventh pixel is enough to show that no picture was drawn.
    for (int y = 0; y < side; y += 7) {
        for (int x = 0; x < side; x += 7) {
            ASSERT_EQ(qAlpha(empty.pixel(x, y)), 0) << x << ", " << y;
        }
    }
}

TEST_F(PhotoListFrameTest, FrameDestroyedWhileReadingFreesEveryReader)
{
    QStringList paths;
    for (const Photo &p : writePhotos(m_dir.path(), 25)) {
        paths << p.path;
    }
    m_frame->addPaths(paths);
    // Rows are removed while reads are still pending, so readers are still alive when the frame is
    // reset below.
    select({3, 4});
    m_frame->removeSelected();
    EXPECT_GT(VtFileReadingThread::liveCount(), 0);
    // Destroying the frame must free every reader at once.
    m_frame.reset();
    EXPECT_EQ(VtFileReadingThread::liveCount(), 0);
    // Results and releases still queued for the frame are dropped with it.
    QCoreApplication::processEvents();
}

} // namespace
