#include "folderthumbsviewer.h"
#include "importimageplugins.h"
#include "support_dngwriter.h"
#include "support_gate.h"
#include "support_heifwriter.h"
#include "support_jpegbytes.h"
#include "support_peakmemory.h"
#include "support_pluginfixtures.h"
#include "support_pngbytes.h"
#include "support_ui.h"
#include "vtphotoreader.h"
#include "vtstitchmessages.h"

#include <QBuffer>
#include <QColor>
#include <QImageWriter>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void putBe32(QByteArray &bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xff);
    }
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A progressive JPEG of the picture: its decoder keeps the coefficients of
// the whole picture until the last scan is in.
QByteArray progressiveJpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

// A valid small PNG whose header declares `w` × `h`, with a correct CRC.
QByteArray pngDeclaring(quint32 w, quint32 h)
{
    QByteArray png = encoded(uitesting::gradient(8, 8), "PNG");
    // Signature (8), IHDR length (4), "IHDR" at 12, width at 16, height at 20.
    putBe32(png, 16, w);
    putBe32(png, 20, h);
    putBe32(png, 29, crc32Of(png.mid(12, 17)));
    return png;
}

using Error = VtPhotoReader::Error;

struct Expected {
    const char *name;
    QSize size;                // invalid: the error picture
    Error error = Error::None; // why, for the error picture
};

// The tooltip of a thumbnail: the photo's size, or why it shows the error
// picture.
QString toolTipOf(const Expected &e)
{
    if (!e.size.isValid()) {
        return QStringLiteral("%1\r\n%2").arg(QLatin1String(e.name), VtStitchMessages::photoRefusalText(e.error));
    }
    return QStringLiteral("%1\r\n%2 x %3 Pix").arg(QLatin1String(e.name)).arg(e.size.width()).arg(e.size.height());
}

class FolderThumbsViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitesting::application();
        ASSERT_TRUE(m_dir.isValid());
        const QString d = m_dir.path() + "/";
        ASSERT_TRUE(uitesting::gradient(300, 200).save(d + "a.jpg"));
        ASSERT_TRUE(uitesting::gradient(50, 40).save(d + "b.png"));
        ASSERT_TRUE(uitesting::gradient(200, 300).save(d + "C.JPG", "JPEG"));
        ASSERT_TRUE(uitesting::writeBytes(d + "d.heic", heiffixture::encodeHeif(uitesting::gradient(64, 48))));
        dngfixture::DngRecipe dng;
        dng.scene = pluginfixtures::quadrantScene(64, 48);
        ASSERT_TRUE(uitesting::writeBytes(d + "e.dng", dngfixture::writeDng(dng)));
        ASSERT_TRUE(uitesting::writeBytes(d + "f.heif", heiffixture::encodeHeif(uitesting::gradient(64, 48))));
        ASSERT_TRUE(uitesting::writeBytes(d + "huge.png", pngDeclaring(200000, 200000)));
        const QByteArray jpeg = encoded(uitesting::gradient(400, 300), "JPEG");
        ASSERT_TRUE(uitesting::writeBytes(d + "trunc.jpg", jpeg.left(jpeg.size() / 3)));
        ASSERT_TRUE(uitesting::writeBytes(d + "x.jpg", "just some words, no picture\n"));
        ASSERT_TRUE(uitesting::writeBytes(d + "notes.txt", "not listed\n"));
        QDir().mkpath(d + "folder.jpg");
    }

    void showGrid(FolderThumbsViewer &grid, const QString &folder)
    {
        grid.resize(900, 700);
        grid.show();
        grid.setFolderPath(folder);
        grid.reloadThumbs();
        // The thumbnails are read on the grid's reader and placed as they
        // come.
        ASSERT_TRUE(uitesting::waitUntil([&] { return !grid.isLoading(); }, 60000));
    }

    QTemporaryDir m_dir;
};

TEST_F(FolderThumbsViewerTest, ListsPhotosByNameAndShowsThumbnailOrErrorPicture)
{
    FolderThumbsViewer grid;
    QSignalSpy counts(&grid, &FolderThumbsViewer::countChanged);
    QSignalSpy busy(&grid, &FolderThumbsViewer::busy);
    showGrid(grid, m_dir.path());

    const Expected expected[] = {
        {"a.jpg", QSize(300, 200)},
        {"b.png", QSize(50, 40)},
        {"C.JPG", QSize(200, 300)},
        {"d.heic", QSize(64, 48)},
        {"e.dng", QSize(64, 48)},
        {"huge.png", QSize(), Error::TooLarge},
        {"trunc.jpg", QSize(), Error::Damaged},
        {"x.jpg", QSize(), Error::Damaged},
    };
    QStandardItemModel *model = grid.thumbsModel();
    ASSERT_EQ(model->rowCount(), int(std::size(expected)));
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(counts.first().first().toInt(), model->rowCount());
    ASSERT_EQ(busy.size(), 2);
    EXPECT_TRUE(busy.at(0).first().toBool());
    EXPECT_FALSE(busy.at(1).first().toBool());
    EXPECT_FALSE(grid.isBusy());

    const QImage errorPicture = QIcon(grid.makeIconThumb(":/sk/icon/icon_loading_error.png")).pixmap(120).toImage();
    const QImage placeholder = QIcon(grid.makeIconThumb(":/sk/icon/icon_loading.png")).pixmap(120).toImage();
    for (int row = 0; row < model->rowCount(); ++row) {
        const Expected &e = expected[row];
        QStandardItem *item = model->item(row);
        SCOPED_TRACE(e.name);
        EXPECT_EQ(item->text(), QString::fromLatin1(e.name));
        EXPECT_EQ(item->data(FolderThumbsViewer::PathRole).toString(), m_dir.path() + "/" + e.name);
        EXPECT_EQ(item->data(FolderThumbsViewer::SortRole).toInt(), row);
        EXPECT_TRUE(item->data(FolderThumbsViewer::LoadedRole).toBool());
        const QImage shown = item->icon().pixmap(120).toImage();
        EXPECT_NE(shown, placeholder);
        EXPECT_EQ(item->toolTip(), toolTipOf(e));
        if (e.size.isValid()) {
            EXPECT_NE(shown, errorPicture);
        } else {
            EXPECT_EQ(shown, errorPicture);
        }
    }

    // The first thumbnail is current and selected.
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(grid.selectedFiles(), QStringList{m_dir.path() + "/a.jpg"});
}

TEST_F(FolderThumbsViewerTest, ThumbnailKeepsTheAspectRatioInsideTheMarginSquare)
{
    FolderThumbsViewer grid;
    QSize size;
    const QPixmap thumb = grid.makeThumb(m_dir.path() + "/a.jpg", size);
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(size, QSize(300, 200));
    const int edge = int(grid.thumbSize() * grid.devicePixelRatioF());
    EXPECT_EQ(thumb.size(), QSize(edge, edge));
    const QImage image = thumb.toImage();
    // Left margin and the band below the picture stay transparent.
    EXPECT_EQ(qAlpha(image.pixel(FolderThumbsViewer::thumbMargin / 2, edge / 2)), 0);
    EXPECT_EQ(qAlpha(image.pixel(edge / 2, edge - FolderThumbsViewer::thumbMargin)), 0);
    EXPECT_EQ(qAlpha(image.pixel(edge / 2, (edge - 2 * FolderThumbsViewer::thumbMargin) / 2)), 255);

    EXPECT_TRUE(grid.makeThumb(m_dir.path() + "/folder.jpg", size).isNull());
    EXPECT_TRUE(grid.makeThumb(m_dir.path() + "/missing.jpg", size).isNull());
}

TEST_F(FolderThumbsViewerTest, FitSizeShrinksIntoTheBoxAndNeverEnlarges)
{
    struct Case {
        QSize size, box, expected;
    };
    const Case cases[] = {
        {QSize(300, 200), QSize(120, 120), QSize(120, 80)}, {QSize(200, 300), QSize(120, 120), QSize(80, 120)},
        {QSize(50, 40), QSize(120, 120), QSize(50, 40)},    {QSize(120, 120), QSize(120, 120), QSize(120, 120)},
        {QSize(121, 10), QSize(120, 120), QSize(120, 9)},   {QSize(6000, 4000), QSize(240, 240), QSize(240, 160)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FolderThumbsViewer::fitSize(c.size, c.box), c.expected) << c.size.width() << "x" << c.size.height();
    }
}

TEST_F(FolderThumbsViewerTest, PipeNamedLikeAPhotoIsRefusedWithoutBlocking)
{
    const QString fifo = m_dir.path() + "/pipe.jpg";
    ASSERT_EQ(::system(QStringLiteral("mkfifo '%1'").arg(fifo).toLocal8Bit().constData()), 0);
    QSize size;
    EXPECT_TRUE(FolderThumbsViewer::readScaledImage(fifo, QSize(120, 120), size).isNull());
    EXPECT_EQ(size, QSize(-1, -1));
}

TEST_F(FolderThumbsViewerTest, EmptyOrMissingFolderListsNothing)
{
    QTemporaryDir empty;
    for (const QString &folder : {empty.path(), m_dir.path() + "/nowhere"}) {
        FolderThumbsViewer grid;
        QSignalSpy counts(&grid, &FolderThumbsViewer::countChanged);
        showGrid(grid, folder);
        EXPECT_EQ(grid.thumbsModel()->rowCount(), 0);
        ASSERT_EQ(counts.size(), 1);
        EXPECT_EQ(counts.first().first().toInt(), 0);
        EXPECT_TRUE(grid.selectedFiles().isEmpty());
    }
}

TEST_F(FolderThumbsViewerTest, SelectedFilesComeInReverseSelectionOrder)
{
    FolderThumbsViewer grid;
    showGrid(grid, m_dir.path());
    QItemSelectionModel *selection = grid.selectionModel();
    QStandardItemModel *model = grid.thumbsModel();
    selection->select(model->index(3, 0), QItemSelectionModel::ClearAndSelect);
    selection->select(model->index(1, 0), QItemSelectionModel::Select);
    selection->select(model->index(6, 0), QItemSelectionModel::Select);
    const QString d = m_dir.path() + "/";
    EXPECT_EQ(grid.selectedFiles(), QStringList({d + "trunc.jpg", d + "b.png", d + "d.heic"}));

    QSignalSpy counts(&grid, &FolderThumbsViewer::selectionCountChanged);
    grid.invertSelection();
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_EQ(counts.last().first().toInt(), 5);
}

TEST_F(FolderThumbsViewerTest, OneWheelNotchScrollsByTheThumbSize)
{
    QTemporaryDir many;
    uitesting::writePngs(many.path(), 60);
    FolderThumbsViewer grid;
    grid.resize(300, 300);
    grid.show();
    grid.setFolderPath(many.path());
    grid.reloadThumbs();
    QScrollBar *bar = grid.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 3 * 120);
    struct Step {
        int delta, expected;
    };
    const Step steps[] = {{-120, 120}, {-15, 240}, {-480, 360}, {30, 240}, {0, 120}};
    for (const Step &s : steps) {
        const QPointF pos(50, 50);
        QWheelEvent wheel(pos, grid.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, s.delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid.viewport(), &wheel);
        EXPECT_EQ(bar->value(), s.expected) << s.delta;
    }
    // Scrolling loaded the rows that came into view.
    ASSERT_TRUE(uitesting::waitUntil([&] { return !grid.isLoading(); }, 60000));
    const int first = grid.indexAt(QPoint(60, 60)).row();
    ASSERT_GE(first, 0);
    EXPECT_TRUE(grid.thumbsModel()->item(first)->data(FolderThumbsViewer::LoadedRole).toBool());
    // Rows far below the read-ahead are not read.
    EXPECT_FALSE(grid.thumbsModel()->item(59)->data(FolderThumbsViewer::LoadedRole).toBool());
}

TEST_F(FolderThumbsViewerTest, ReloadRequestedDuringALoadEndsWithTheNewFolder)
{
    QTemporaryDir first, second;
    uitesting::writePngs(first.path(), 40);
    uitesting::writePngs(second.path(), 3);
    FolderThumbsViewer grid;
    grid.resize(900, 700);
    grid.show();
    grid.setFolderPath(first.path());

    // The frame's way: stop the running load and retry until the grid is idle.
    int reloads = 0;
    std::function<void()> retry = [&] {
        if (grid.isBusy()) {
            grid.stopLoading();
            QTimer::singleShot(0, &grid, retry);
            return;
        }
        ++reloads;
        grid.reloadThumbs();
    };
    QTimer::singleShot(0, &grid, [&] {
        grid.setFolderPath(second.path());
        retry();
    });
    grid.reloadThumbs();
    ASSERT_TRUE(uitesting::waitUntil([&] { return reloads == 1 && !grid.isBusy() && !grid.isLoading(); }, 60000));
    QStandardItemModel *model = grid.thumbsModel();
    ASSERT_EQ(model->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(model->item(row)->data(FolderThumbsViewer::PathRole).toString().startsWith(second.path()));
        EXPECT_TRUE(model->item(row)->data(FolderThumbsViewer::LoadedRole).toBool());
    }
}

// What the grid's thumbnail reads did: the paths in the order they began,
// how many ended, and whether one ran on the window's thread.
struct ReadLog {
    std::mutex mutex;
    QStringList begun;
    int ended = 0;
    bool onWindowThread = false;

    QStringList begunPaths()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return begun;
    }
    int endedCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ended;
    }
};

// The grid's own read, each read of a path under `held` waiting at `gate`
// first. A read on the window's thread is noted and not held, as nothing
// could let it through.
FolderThumbsViewer::ThumbRead heldRead(const std::shared_ptr<ReadLog> &log, const testsupport::Gate &gate,
                                       const QString &held)
{
    QThread *window = QCoreApplication::instance()->thread();
    return [log, pass = gate.passer(), held, window](const QString &path, QSize box, QSize &size,
                                                     VtPhotoReader::Error *error, const imageplugins::ReadStop &stop) {
        const bool onWindow = QThread::currentThread() == window;
        {
            std::lock_guard<std::mutex> lock(log->mutex);
            log->begun << path;
            log->onWindowThread = log->onWindowThread || onWindow;
        }
        if (!onWindow && path.startsWith(held)) {
            pass();
        }
        const QImage image = FolderThumbsViewer::readScaledImage(path, box, size, error, stop);
        std::lock_guard<std::mutex> lock(log->mutex);
        ++log->ended;
        return image;
    };
}

// Every thumbnail the grid places (its tooltip set), and whether each was
// placed on the window's thread.
struct Placements {
    explicit Placements(FolderThumbsViewer &grid)
    {
        QObject::connect(
            grid.thumbsModel(), &QAbstractItemModel::dataChanged, &grid,
            [this](const QModelIndex &topLeft, const QModelIndex &, const QList<int> &roles) {
                if (roles.contains(Qt::ToolTipRole)) {
                    rows << topLeft.row();
                    offWindowThread =
                        offWindowThread || QThread::currentThread() != QCoreApplication::instance()->thread();
                }
            },
            Qt::DirectConnection);
    }
    QList<int> rows;
    bool offWindowThread = false;
};

// A photo of `colour`, `w` x `h`, in each of `count` files p0.png, p1.png ...
void writeFilled(const QString &folder, int count, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(image.save(QStringLiteral("%1/p%2.png").arg(folder).arg(i)));
    }
}

// The colour in the middle of a row's thumbnail.
QColor middleOf(FolderThumbsViewer &grid, int row)
{
    const QImage shown = grid.thumbsModel()->item(row)->icon().pixmap(120).toImage();
    return shown.pixelColor(shown.width() / 2, (shown.height() - 2 * FolderThumbsViewer::thumbMargin) / 2);
}

// A thumbnail read held at the gate: the read runs off the window's thread,
// whose loop meanwhile turns (a timer fires, a click selects a photo) while
// the placeholder stays; once let through, every thumbnail is placed on the
// window's thread in reading order.
TEST_F(FolderThumbsViewerTest, ThumbnailsAreReadOffTheWindowsThreadWhileItAnswers)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_NO_FATAL_FAILURE(writeFilled(folder.path(), 3, QSize(300, 200), Qt::red));
    FolderThumbsViewer grid;
    testsupport::Gate gate("first thumbnail read");
    auto log = std::make_shared<ReadLog>();
    grid.setThumbRead(heldRead(log, gate, folder.path()));
    Placements placed(grid);
    QSignalSpy busy(&grid, &FolderThumbsViewer::busy);
    grid.resize(900, 700);
    grid.show();
    grid.setFolderPath(folder.path());
    grid.reloadThumbs();
    ASSERT_EQ(busy.size(), 2);
    EXPECT_FALSE(grid.isBusy());

    ASSERT_FALSE(log->onWindowThread) << "a thumbnail was read on the window's thread";
    ASSERT_TRUE(gate.waitUntilReached()) << "no thumbnail read reached the gate";
    bool fired = false;
    QTimer::singleShot(0, &grid, [&fired] { fired = true; });
    EXPECT_TRUE(uitesting::waitUntil([&fired] { return fired; }));
    const QPoint third = grid.visualRect(grid.thumbsModel()->index(2, 0)).center();
    QCoreApplication::postEvent(grid.viewport(),
                                new QMouseEvent(QEvent::MouseButtonPress, third, grid.viewport()->mapToGlobal(third),
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(grid.viewport(),
                                new QMouseEvent(QEvent::MouseButtonRelease, third, grid.viewport()->mapToGlobal(third),
                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    const QStringList third_ = {folder.path() + "/p2.png"};
    EXPECT_TRUE(uitesting::waitUntil([&] { return grid.selectedFiles() == third_; }));
    EXPECT_TRUE(grid.isLoading());
    EXPECT_TRUE(placed.rows.isEmpty());
    const QImage placeholder = QIcon(grid.makeIconThumb(":/sk/icon/icon_loading.png")).pixmap(120).toImage();
    EXPECT_FALSE(grid.thumbsModel()->item(0)->data(FolderThumbsViewer::LoadedRole).toBool());
    EXPECT_EQ(grid.thumbsModel()->item(0)->icon().pixmap(120).toImage(), placeholder);

    gate.open();
    ASSERT_TRUE(uitesting::waitUntil([&] { return !grid.isLoading(); }, 60000));
    EXPECT_EQ(placed.rows, QList<int>({0, 1, 2}));
    EXPECT_FALSE(placed.offWindowThread) << "a thumbnail was placed off the window's thread";
    EXPECT_FALSE(log->onWindowThread);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const QStandardItem *item = grid.thumbsModel()->item(row);
        EXPECT_TRUE(item->data(FolderThumbsViewer::LoadedRole).toBool());
        EXPECT_EQ(item->toolTip(), QStringLiteral("p%1.png\r\n300 x 200 Pix").arg(row));
        EXPECT_EQ(middleOf(grid, row), QColor(Qt::red));
    }
    EXPECT_EQ(grid.selectedFiles(), third_);
}

// A folder change (and a refresh) while a read of the old listing is held:
// the held read ends in the background, the old listing's other rows are
// never read, and nothing of it is placed in the listing now shown.
TEST_F(FolderThumbsViewerTest, AFolderChangeWhileAReadIsHeldPlacesNothingOfTheOldFolder)
{
    for (const bool refresh : {false, true}) {
        SCOPED_TRACE(refresh ? "refresh" : "folder change");
        QTemporaryDir oldFolder;
        QTemporaryDir newFolder;
        ASSERT_TRUE(oldFolder.isValid() && newFolder.isValid());
        ASSERT_NO_FATAL_FAILURE(writeFilled(oldFolder.path(), 3, QSize(300, 200), Qt::red));
        ASSERT_NO_FATAL_FAILURE(writeFilled(newFolder.path(), 2, QSize(200, 100), Qt::blue));
        FolderThumbsViewer grid;
        testsupport::Gate gate("thumbnail read of the old listing");
        auto log = std::make_shared<ReadLog>();
        grid.setThumbRead(heldRead(log, gate, oldFolder.path()));
        Placements placed(grid);
        grid.resize(900, 700);
        grid.show();
        grid.setFolderPath(oldFolder.path());
        grid.reloadThumbs();
        ASSERT_FALSE(log->onWindowThread) << "a thumbnail was read on the window's thread";
        ASSERT_TRUE(gate.waitUntilReached());

        // A refresh after the held photo was removed: the held read then
        // finds no file and would place the error picture.
        struct Shown {
            QString path, toolTip;
            QColor middle;
        };
        QList<Shown> expected;
        if (refresh) {
            ASSERT_TRUE(QFile::remove(oldFolder.path() + "/p0.png"));
            for (int i : {1, 2}) {
                expected.append({oldFolder.path() + QStringLiteral("/p%1.png").arg(i),
                                 QStringLiteral("p%1.png\r\n300 x 200 Pix").arg(i), QColor(Qt::red)});
            }
        } else {
            grid.setFolderPath(newFolder.path());
            for (int i : {0, 1}) {
                expected.append({newFolder.path() + QStringLiteral("/p%1.png").arg(i),
                                 QStringLiteral("p%1.png\r\n200 x 100 Pix").arg(i), QColor(Qt::blue)});
            }
        }
        grid.reloadThumbs();
        // The refreshed listing's reads are held too: the gate lets them
        // through with the old one.
        gate.open();
        ASSERT_TRUE(uitesting::waitUntil([&] { return !grid.isLoading() && log->endedCount() == 3; }, 60000));
        QCoreApplication::processEvents();

        ASSERT_EQ(grid.thumbsModel()->rowCount(), 2);
        EXPECT_EQ(placed.rows, QList<int>({0, 1}));
        for (int row = 0; row < 2; ++row) {
            SCOPED_TRACE(row);
            const QStandardItem *item = grid.thumbsModel()->item(row);
            EXPECT_EQ(item->data(FolderThumbsViewer::PathRole).toString(), expected[row].path);
            EXPECT_EQ(item->toolTip(), expected[row].toolTip);
            EXPECT_EQ(middleOf(grid, row), expected[row].middle);
        }
        // Only the held read of the old listing began; its other rows were
        // dropped before they were read.
        EXPECT_EQ(log->begunPaths(), QStringList({oldFolder.path() + "/p0.png", expected[0].path, expected[1].path}));
    }
}

// The grid goes while a read is held: it goes at once, and the read ends
// in the background without touching it.
TEST_F(FolderThumbsViewerTest, AGridThatGoesWhileAReadIsHeldNeitherWaitsNorCrashes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_NO_FATAL_FAILURE(writeFilled(folder.path(), 3, QSize(300, 200), Qt::red));
    testsupport::Gate gate("thumbnail read while the grid goes");
    auto log = std::make_shared<ReadLog>();
    {
        auto grid = std::make_unique<FolderThumbsViewer>();
        grid->setThumbRead(heldRead(log, gate, folder.path()));
        grid->resize(900, 700);
        grid->show();
        grid->setFolderPath(folder.path());
        grid->reloadThumbs();
        ASSERT_FALSE(log->onWindowThread) << "a thumbnail was read on the window's thread";
        ASSERT_TRUE(gate.waitUntilReached());
        // Goes with the gate closed: a grid that waited for its read would
        // never return here.
    }
    gate.open();
    ASSERT_TRUE(uitesting::waitUntil([&] { return log->endedCount() == 1; }, 60000));
    ASSERT_TRUE(uitesting::waitUntil([] { return QThreadPool::globalInstance()->waitForDone(0); }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(log->begunPaths(), QStringList{folder.path() + "/p0.png"});
}

// A scroll while a read is held: the rows wanted from the range before (the
// first page and the rows read ahead of it) give way to the newly visible
// ones, which are read next, from the first visible on; the old range's
// rows are not read.
TEST_F(FolderThumbsViewerTest, AScrollWhileAReadIsHeldReadsTheNewlyVisibleRowsNext)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    uitesting::writePngs(folder.path(), 400);
    FolderThumbsViewer grid;
    testsupport::Gate gate("first thumbnail read before the scroll");
    auto log = std::make_shared<ReadLog>();
    grid.setThumbRead(heldRead(log, gate, folder.path()));
    grid.resize(900, 700);
    grid.show();
    grid.setFolderPath(folder.path());
    grid.reloadThumbs();
    ASSERT_TRUE(gate.waitUntilReached());
    QStandardItemModel *model = grid.thumbsModel();
    ASSERT_EQ(model->rowCount(), 400);
    const QString heldPath = log->begunPaths().value(0);
    const auto rowOf = [model](const QString &path) {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->item(row)->data(FolderThumbsViewer::PathRole).toString() == path) {
                return row;
            }
        }
        return -1;
    };
    // The first page's rows and those read ahead of it are wanted; the
    // second row is one of them.
    EXPECT_LT(rowOf(heldPath), 100);
    EXPECT_TRUE(grid.isLoading());

    QScrollBar *bar = grid.verticalScrollBar();
    ASSERT_TRUE(uitesting::waitUntil([bar] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    const QRect viewport = grid.viewport()->rect();
    gate.open();
    ASSERT_TRUE(uitesting::waitUntil([&] { return !grid.isLoading(); }, 60000));

    const QStringList begun = log->begunPaths();
    ASSERT_GE(begun.size(), 2);
    EXPECT_EQ(begun.first(), heldPath);
    const int next = rowOf(begun.at(1));
    ASSERT_GE(next, 0);
    EXPECT_TRUE(grid.visualRect(model->index(next, 0)).intersects(viewport))
        << "read after the held one: row " << next << ", not a row shown after the scroll";
    for (const QString &path : begun.mid(1)) {
        EXPECT_GE(rowOf(path), next) << "a row of the range before the scroll was read: " << qPrintable(path);
    }
    EXPECT_FALSE(model->item(1)->data(FolderThumbsViewer::LoadedRole).toBool());
    for (int row = 0; row < model->rowCount(); ++row) {
        if (grid.visualRect(model->index(row, 0)).intersects(viewport)) {
            EXPECT_TRUE(model->item(row)->data(FolderThumbsViewer::LoadedRole).toBool()) << "row " << row;
        }
    }
}

using Step = imageplugins::ReadStop::Step;

// What the read of the large photo did: the stop of its first read, its
// steps when it stood at the gate, and how each read of it ended.
struct StopLog {
    std::mutex mutex;
    imageplugins::ReadStop firstStop;
    qint64 heldBlocks = -1;
    qint64 heldReports = -1;
    QList<VtPhotoReader::Error> errors;
    QList<bool> nullImages;

    int endedCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(errors.size());
    }
};

// The grid's own read; the first read of `held` waits at `gate` at its
// `count`th step of `kind`.
FolderThumbsViewer::ThumbRead readHeldAtStep(const std::shared_ptr<StopLog> &log, const testsupport::Gate &gate,
                                             const QString &held, Step kind, qint64 count)
{
    return [log, pass = gate.passer(), held, kind, count](const QString &path, QSize box, QSize &size,
                                                          VtPhotoReader::Error *error,
                                                          const imageplugins::ReadStop &stop) {
        const bool first = [&] {
            std::lock_guard<std::mutex> lock(log->mutex);
            if (path != held || !log->firstStop.isNull()) {
                return false;
            }
            log->firstStop = stop;
            return true;
        }();
        if (first) {
            // The watcher runs on this thread, step by step; it holds the
            // log weakly, as the log holds the stop.
            stop.watch([weak = std::weak_ptr<StopLog>(log), pass, kind, count, blocks = qint64(0),
                        reports = qint64(0)](Step step, qint64 n) mutable {
                (step == Step::BlockRead ? blocks : reports) = n;
                const std::shared_ptr<StopLog> held = weak.lock();
                if (held && step == kind && n == count) {
                    {
                        std::lock_guard<std::mutex> lock(held->mutex);
                        held->heldBlocks = blocks;
                        held->heldReports = reports;
                    }
                    pass();
                }
            });
        }
        const QImage image = FolderThumbsViewer::readScaledImage(path, box, size, error, stop);
        if (path == held) {
            std::lock_guard<std::mutex> lock(log->mutex);
            log->errors << *error;
            log->nullImages << image.isNull();
        }
        return image;
    };
}

// Seeded noise, which no coder packs small: a photo of many blocks.
QImage noisePicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = qRgb(int(state >> 24), int((state >> 16) & 0xff), int((state >> 8) & 0xff));
        }
    }
    return image;
}

struct StopCase {
    const char *name;
    const char *file;
    QByteArray (*bytes)();
    Step kind;    // where the read is held
    qint64 count; // at which of its steps
};

QByteArray largeJpeg()
{
    return encoded(noisePicture(1600, 1000), "JPEG");
}

QByteArray largeProgressiveJpeg()
{
    return progressiveJpeg(noisePicture(1600, 1000));
}

QByteArray largePng()
{
    return encoded(noisePicture(800, 500), "PNG");
}

QByteArray largeDng()
{
    dngfixture::DngRecipe dng;
    dng.scene = pluginfixtures::quadrantScene(800, 600);
    return dngfixture::writeDng(dng);
}

// A folder change, or a refresh, while the thumbnail read of a large photo
// is in flight, held at a step of its decoding: the read is told to stop
// and stops there, far before its end (counted in the blocks it takes from
// the file and its decoder's progress reports, against a whole read of the
// same photo), says it was stopped rather than damaged, and nothing of it
// is placed. After a refresh the same photo is read afresh and gets its
// thumbnail. The JPEG's check and decode, a progressive JPEG taken in scan
// by scan, a PNG and LibRaw's development each stop.
TEST_F(FolderThumbsViewerTest, AFolderChangeStopsTheReadOfALargePhotoInFlight)
{
    const StopCase cases[] = {
        {"JPEG, in the toolkit's decode", "big.jpg", &largeJpeg, Step::BlockRead, 16},
        {"JPEG, in its check", "big.jpg", &largeJpeg, Step::DecoderReport, 4},
        {"progressive JPEG, in the toolkit's decode", "big.jpg", &largeProgressiveJpeg, Step::BlockRead, 16},
        {"progressive JPEG, in its check", "big.jpg", &largeProgressiveJpeg, Step::DecoderReport, 4},
        {"PNG, in the toolkit's decode", "big.png", &largePng, Step::BlockRead, 16},
        // LibRaw reports at the start and end of each stage: the third
        // report is its development's first, before the interpolation.
        {"DNG, developed by LibRaw", "big.dng", &largeDng, Step::DecoderReport, 3},
    };
    // A stopped read takes no step past the one it was stopped at, bar one
    // more ask for data a decoder may make after its failed read.
    constexpr qint64 StepsPastTheStop = 1;
    for (const StopCase &c : cases) {
        for (const bool refresh : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (refresh ? ", refresh" : ", folder change"));
            QTemporaryDir oldFolder;
            QTemporaryDir newFolder;
            ASSERT_TRUE(oldFolder.isValid() && newFolder.isValid());
            const QString photo = oldFolder.path() + "/" + c.file;
            ASSERT_TRUE(uitesting::writeBytes(photo, c.bytes()));
            ASSERT_NO_FATAL_FAILURE(writeFilled(newFolder.path(), 2, QSize(200, 100), Qt::blue));

            // The whole read of the photo, for its counts and its size.
            FolderThumbsViewer grid;
            const int edge = int(grid.thumbSize() * grid.devicePixelRatioF());
            const imageplugins::ReadStop whole = imageplugins::ReadStop::make();
            QSize size;
            VtPhotoReader::Error error = VtPhotoReader::Error::Stopped;
            ASSERT_FALSE(FolderThumbsViewer::readScaledImage(photo, QSize(edge, edge), size, &error, whole).isNull());
            ASSERT_EQ(error, VtPhotoReader::Error::None);
            ASSERT_GE(whole.steps(c.kind), 2 * c.count + StepsPastTheStop)
                << "the fixture is too small to show the stop";

            testsupport::Gate gate("read of a large photo in flight");
            auto log = std::make_shared<StopLog>();
            grid.setThumbRead(readHeldAtStep(log, gate, photo, c.kind, c.count));
            Placements placed(grid);
            grid.resize(900, 700);
            grid.show();
            grid.setFolderPath(oldFolder.path());
            grid.reloadThumbs();
            ASSERT_TRUE(gate.waitUntilReached());
            grid.setFolderPath(refresh ? oldFolder.path() : newFolder.path());
            grid.reloadThumbs();
            gate.open();
            const int reads = refresh ? 2 : 1;
            ASSERT_TRUE(uitesting::waitUntil([&] { return !grid.isLoading() && log->endedCount() == reads; }, 60000));
            QCoreApplication::processEvents();

            std::lock_guard<std::mutex> lock(log->mutex);
            ASSERT_EQ(log->errors.size(), reads);
            EXPECT_EQ(log->errors.first(), VtPhotoReader::Error::Stopped);
            EXPECT_TRUE(log->nullImages.first());
            const imageplugins::ReadStop &stopped = log->firstStop;
            EXPECT_TRUE(stopped.stopped());
            EXPECT_LE(stopped.steps(Step::BlockRead), log->heldBlocks + StepsPastTheStop)
                << "blocks read: " << log->heldBlocks << " at the stop, " << whole.steps(Step::BlockRead)
                << " in a whole read";
            EXPECT_LE(stopped.steps(Step::DecoderReport), log->heldReports + StepsPastTheStop)
                << "progress reports: " << log->heldReports << " at the stop, " << whole.steps(Step::DecoderReport)
                << " in a whole read";

            QStandardItemModel *model = grid.thumbsModel();
            if (refresh) {
                // Read afresh: the stop of the dropped read is not its.
                EXPECT_EQ(log->errors.at(1), VtPhotoReader::Error::None);
                EXPECT_FALSE(log->nullImages.at(1));
                ASSERT_EQ(model->rowCount(), 1);
                EXPECT_EQ(placed.rows, QList<int>({0}));
                EXPECT_EQ(model->item(0)->toolTip(), QStringLiteral("%1\r\n%2 x %3 Pix")
                                                         .arg(QLatin1String(c.file))
                                                         .arg(size.width())
                                                         .arg(size.height()));
            } else {
                ASSERT_EQ(model->rowCount(), 2);
                EXPECT_EQ(placed.rows, QList<int>({0, 1}));
                for (int row = 0; row < 2; ++row) {
                    EXPECT_EQ(model->item(row)->toolTip(), QStringLiteral("p%1.png\r\n200 x 100 Pix").arg(row));
                }
            }
        }
    }
}

} // namespace

// Photos with sides too long to decode, beside the longest side allowed:
// the grid shows the error picture for the first and a thumbnail for the
// second, and is still running afterwards.
TEST_F(FolderThumbsViewerTest, PhotosWithOverlongSidesShowTheErrorPicture)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString d = folder.path() + "/";
    ASSERT_TRUE(uitesting::writeBytes(d + "a-wide.png", pluginfixtures::blackMonoPng(524288, 8)));
    ASSERT_TRUE(uitesting::writeBytes(d + "b-wide.bmp", pluginfixtures::rle8Bmp(524288, 8)));
    // Reduced to a quarter for its thumbnail, 262144 pixels wide: the size
    // at which the toolkit's smooth reduction crashed.
    ASSERT_TRUE(uitesting::writeBytes(d + "c-widest.bmp", pluginfixtures::rle8Bmp(1048576, 8)));
    ASSERT_TRUE(uitesting::writeBytes(d + "d-edge.png", pluginfixtures::blackMonoPng(65535, 8)));
    ASSERT_TRUE(uitesting::writeBytes(d + "e-edge.bmp", pluginfixtures::rle8Bmp(8, 65535)));

    FolderThumbsViewer grid;
    showGrid(grid, folder.path());
    const QImage errorPicture = QIcon(grid.makeIconThumb(":/sk/icon/icon_loading_error.png")).pixmap(120).toImage();
    const Expected expected[] = {
        {"a-wide.png", QSize(), Error::TooLarge},
        {"b-wide.bmp", QSize(), Error::TooLarge},
        {"c-widest.bmp", QSize(), Error::TooLarge},
        {"d-edge.png", QSize(65535, 8)},
        {"e-edge.bmp", QSize(8, 65535)},
    };
    QStandardItemModel *model = grid.thumbsModel();
    ASSERT_EQ(model->rowCount(), int(std::size(expected)));
    for (int row = 0; row < model->rowCount(); ++row) {
        const Expected &e = expected[row];
        SCOPED_TRACE(e.name);
        QStandardItem *item = model->item(row);
        ASSERT_EQ(item->text(), QString::fromLatin1(e.name));
        EXPECT_TRUE(item->data(FolderThumbsViewer::LoadedRole).toBool());
        const QImage shown = item->icon().pixmap(120).toImage();
        EXPECT_EQ(item->toolTip(), toolTipOf(e));
        if (e.size.isValid()) {
            EXPECT_NE(shown, errorPicture);
        } else {
            EXPECT_EQ(shown, errorPicture);
        }
    }
}

// A thumbnail holds little while it is read, and takes the road that holds
// least: a 23000 x 23000 colour PNG (a 10 MB file, 2.1 GB decoded whole) is
// reduced by the toolkit's reader as it is decoded and gets a real
// thumbnail; a 20000 x 20000 grey PNG, which the toolkit decodes whole
// before it can reduce it, gets the error picture from its header alone,
// and its tooltip says it is too large rather than damaged, and so does a
// progressive JPEG declaring 20000 x 20000, whose coefficients alone pass
// the budget at every size; a PNG cut short says so. Photos are read by
// their content, so a PNG saved as .jpg and a JPEG named .png get their
// thumbnails.
TEST_F(FolderThumbsViewerTest, LargePicturesGetAThumbnailOrSayWhyNotWithinTheBudget)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + "/";
    const QByteArray small = encoded(uitesting::gradient(300, 200), "PNG");
    ASSERT_TRUE(uitesting::writeBytes(d + "colour.png", pngbytes::flatPng(23000, 23000, 2, 8)));
    ASSERT_TRUE(uitesting::writeBytes(d + "cut.png", small.left(small.size() / 2)));
    ASSERT_TRUE(uitesting::writeBytes(d + "grey.png", pngbytes::flatPng(20000, 20000, 0, 8)));
    ASSERT_TRUE(uitesting::writeBytes(d + "png.jpg", small));
    ASSERT_TRUE(uitesting::writeBytes(d + "jpeg.png", encoded(uitesting::gradient(200, 300), "JPEG")));
    ASSERT_TRUE(uitesting::writeBytes(
        d + "progressive.jpg", jpegbytes::withFrameSize(progressiveJpeg(uitesting::gradient(200, 300)), 20000, 20000)));

    FolderThumbsViewer grid;
    const bool measured = memorytesting::resetPeakResident();
    const qint64 before = memorytesting::peakResidentKiB();
    showGrid(grid, dir.path());
    const qint64 growth = memorytesting::peakResidentKiB() - before;
    QStandardItemModel *model = grid.thumbsModel();
    const QImage errorPicture = QIcon(grid.makeIconThumb(":/sk/icon/icon_loading_error.png")).pixmap(120).toImage();
    const Expected expected[] = {
        {"colour.png", QSize(23000, 23000)},    {"cut.png", QSize(), Error::CutShort},
        {"grey.png", QSize(), Error::TooLarge}, {"jpeg.png", QSize(200, 300)},
        {"png.jpg", QSize(300, 200)},           {"progressive.jpg", QSize(), Error::TooLarge},
    };
    ASSERT_EQ(model->rowCount(), int(std::size(expected)));
    for (int row = 0; row < model->rowCount(); ++row) {
        const Expected &e = expected[row];
        const QStandardItem *item = model->item(row);
        SCOPED_TRACE(e.name);
        EXPECT_EQ(item->text(), QString::fromLatin1(e.name));
        EXPECT_TRUE(item->data(FolderThumbsViewer::LoadedRole).toBool());
        EXPECT_EQ(item->toolTip(), toolTipOf(e));
        EXPECT_EQ(item->icon().pixmap(120).toImage() == errorPicture, !e.size.isValid());
    }
    if (measured) {
        EXPECT_LT(growth, VtPhotoReader::ThumbnailBudgetBytes / 1024) << "KiB of peak growth";
    }
}
