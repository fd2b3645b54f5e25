#pragma once
// Driving the main window from a test: the photo-selection frame's folder
// and selection, Next, and the message boxes that come up on the way, which
// a timer reads and answers while their modal loop runs.

#include "filesystemtree.h"
#include "folderthumbsviewer.h"
#include "mainwindow.h"
#include "support_ui.h"
#include "vtpanoramaproject.h"
#include "vttilesframev2.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace windowtesting {

// Reads every QMessageBox that becomes the active modal widget and presses
// the button whose text is `answer` (the box's escape or first button when
// no button has that text). Other modal widgets (the busy dialog) are left
// alone.
class BoxAnswerer {
public:
    explicit BoxAnswerer(const QString &answer = QString()) : m_answer(answer)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    void setAnswer(const QString &answer) { m_answer = answer; }
    const QStringList &texts() const { return m_texts; }
    void clear() { m_texts.clear(); }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == m_lastBox) {
            return;
        }
        m_lastBox = box;
        m_texts.append(box->text());
        QAbstractButton *press = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            if (!m_answer.isEmpty() && button->text() == m_answer) {
                press = button;
            }
        }
        if (!press) {
            press = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
        }
        if (press) {
            press->click();
        } else {
            box->close();
        }
    }

    QTimer m_timer;
    QString m_answer;
    QStringList m_texts;
    // Guarded: a later box may be made at a deleted one's address.
    QPointer<QMessageBox> m_lastBox;
};

inline VtTilesFrameV2 *tilesFrame(MainWindow *window)
{
    return window->findChild<VtTilesFrameV2 *>();
}

inline FolderThumbsViewer *thumbs(MainWindow *window)
{
    return window->findChild<FolderThumbsViewer *>(QStringLiteral("thumbsViewer"));
}

// Lets the grid finish every posted reload and place its thumbnails.
inline void idle(MainWindow *window)
{
    FolderThumbsViewer *grid = thumbs(window);
    for (int i = 0; i < 5; ++i) {
        uitesting::waitUntil([grid] { return !grid->isBusy() && !grid->isLoading(); }, 60000);
        QCoreApplication::processEvents();
    }
}

// Opens `folder` in the photo-selection frame's tree and selects its first
// `count` photos (all of them for -1).
inline void choosePhotos(MainWindow *window, const QString &folder, int count = -1)
{
    auto *tree = window->findChild<FileSystemTree *>(QStringLiteral("systemTree"));
    ASSERT_NE(tree, nullptr);
    const QModelIndex index = tree->fileSystemModel()->index(folder);
    ASSERT_TRUE(index.isValid()) << folder.toStdString();
    tree->setCurrentIndex(index);
    idle(window);
    FolderThumbsViewer *grid = thumbs(window);
    // The tree's model lists a folder made just now on a thread of its own
    // and may move the current row while it takes the listing in: choose
    // the folder again until the grid shows it.
    uitesting::waitUntil([&] {
        if (grid->folderPath() == folder) {
            return true;
        }
        tree->selectionModel()->clearCurrentIndex();
        tree->setCurrentIndex(tree->fileSystemModel()->index(folder));
        return false;
    });
    idle(window);
    ASSERT_EQ(grid->folderPath(), folder);
    QItemSelectionModel *selection = grid->selectionModel();
    selection->clearSelection();
    const int rows = count < 0 ? grid->thumbsModel()->rowCount() : count;
    ASSERT_LE(rows, grid->thumbsModel()->rowCount());
    for (int row = 0; row < rows; ++row) {
        selection->select(grid->thumbsModel()->index(row, 0), QItemSelectionModel::Select);
    }
}

inline QPushButton *button(QWidget *parent, const char *name)
{
    return parent->findChild<QPushButton *>(QLatin1String(name));
}

// Presses the photo-selection frame's Next and lets the deferred boxes come.
inline void pressNext(MainWindow *window)
{
    QPushButton *next = button(tilesFrame(window), "nextButn");
    ASSERT_NE(next, nullptr);
    // The stitch runs in the busy dialog's loop inside the click.
    next->click();
    EXPECT_FALSE(window->isBusy());
    // A failure box follows 10 ms after the result: give it time to come
    // (and a second one time to show, were there one).
    uitesting::waitUntil([] { return false; }, 150);
}

// A test of the main window: the application named as the program names
// it, a scratch folder, and the window, which the test opens; the window
// and the project's engine go when the test ends.
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitesting::application();
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Skylace"));
        ASSERT_TRUE(m_dir.isValid());
    }

    void TearDown() override
    {
        m_window.reset();
        VtPanoramaProject::instance().deleteEngine();
    }

    // A new window (of `size` when one is given) in place of the old one,
    // shown and settled.
    void openWindow(const QSize &size = QSize())
    {
        m_window = std::make_unique<MainWindow>();
        if (size.isValid()) {
            m_window->resize(size);
        }
        m_window->show();
        idle(m_window.get());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace windowtesting
