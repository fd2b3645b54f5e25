// The main window's workflow against the scripted fake engine: Next from the
// photo-selection frame, the busy dialog, the failure boxes of a stitch.

#include "fakeengine.h"
#include "support_window.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using windowtesting::BoxAnswerer;

namespace {

class MainWindowWorkflowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitesting::application();
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Skylace"));
        ASSERT_TRUE(m_dir.isValid());
        fakeengine::reset();
        m_window = std::make_unique<MainWindow>();
        m_window->show();
        windowtesting::idle(m_window.get());
    }

    void TearDown() override { m_window.reset(); }

    // `count` w x h photos named p00.png, p01.png, … in a new subfolder.
    QString photoFolder(const QString &name, int count, QSize size)
    {
        const QString folder = m_dir.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < count; ++i) {
            uitesting::gradient(size.width(), size.height())
                .save(QStringLiteral("%1/p%2.png").arg(folder).arg(i, 2, 10, QLatin1Char('0')));
        }
        return folder;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(MainWindowWorkflowTest, NextWithoutPhotosDoesNothing)
{
    const QString folder = photoFolder(QStringLiteral("some"), 3, QSize(220, 200));
    windowtesting::choosePhotos(m_window.get(), folder, 0);
    BoxAnswerer boxes;
    // Straight to the window's slot: the frame itself refuses an empty
    // selection before it asks the window.
    QMetaObject::invokeMethod(m_window.get(), "next", Q_ARG(QFrame *, windowtesting::tilesFrame(m_window.get())));
    uitesting::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(fakeengine::record().created, 0);
    EXPECT_EQ(m_window->workflowState(), STATE_PHOTO_SELECTION);
}

// Every failure of a stitch gives exactly one box with its own text; the
// window stays in photo selection with the selection as it was.
TEST_F(MainWindowWorkflowTest, EachStitchFailureShowsOneBox)
{
    const QString damaged = QStringLiteral("Some selected photos are not supported or damaged.");
    const QString failed = QStringLiteral("IDS_STITCH_FAILED");
    const QString good = photoFolder(QStringLiteral("good"), 3, QSize(220, 200));
    const QString small = photoFolder(QStringLiteral("small"), 2, QSize(150, 100));
    const QString mixed = photoFolder(QStringLiteral("mixed"), 1, QSize(220, 200));
    uitesting::gradient(300, 200).save(mixed + QStringLiteral("/p01.png"));
    const QString broken = photoFolder(QStringLiteral("broken"), 1, QSize(220, 200));
    uitesting::writeBytes(broken + QStringLiteral("/p01.png"), QByteArray("\x89PNG\r\n\x1a\n not a picture", 22));

    struct Case {
        const char *name;
        QString folder;
        fakeengine::Op op;
        int code; // scripted for `op`; 0: none
        bool noBitmap;
        QString text;
    };
    const Case cases[] = {
        {"sizes differ", mixed, fakeengine::Op::Other, 0, false,
         QStringLiteral("The selected photos do not have the same pixel size and therefore cannot be stitched.")},
        {"too small", small, fakeengine::Op::Other, 0, false, QStringLiteral("The selected photos are too small.")},
        {"unreadable photo", broken, fakeengine::Op::Other, 0, false, damaged},
        {"invalid argument", good, fakeengine::Op::SetImages, -2, false, damaged},
        {"bad input", good, fakeengine::Op::Stitch, -3, false, damaged},
        {"geometry", good, fakeengine::Op::Stitch, -4, false, failed},
        {"no layout", good, fakeengine::Op::Stitch, -5, false, failed},
        {"out of memory", good, fakeengine::Op::Stitch, -1001, false, failed},
        {"no bitmap", good, fakeengine::Op::Other, 0, true, failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fakeengine::Script &script = fakeengine::reset();
        script.stitch.image = uitesting::gradient(400, 200);
        script.stitch.noBitmap = c.noBitmap;
        if (c.code != 0) {
            script.pushCodes(c.op, {c.code});
        }
        windowtesting::choosePhotos(m_window.get(), c.folder);
        const QStringList chosen = windowtesting::tilesFrame(m_window.get())->selectedFiles();
        ASSERT_FALSE(chosen.isEmpty());
        BoxAnswerer boxes;
        windowtesting::pressNext(m_window.get());
        EXPECT_EQ(boxes.texts(), QStringList{c.text});
        EXPECT_EQ(m_window->workflowState(), STATE_PHOTO_SELECTION);
        EXPECT_TRUE(windowtesting::tilesFrame(m_window.get())->isVisible());
        EXPECT_EQ(windowtesting::tilesFrame(m_window.get())->selectedFiles(), chosen);
        EXPECT_EQ(fakeengine::record().created, 1);
    }
}

// A zero code without a picture is no result either.
TEST_F(MainWindowWorkflowTest, SuccessCodeWithoutPictureIsAFailure)
{
    BoxAnswerer boxes;
    QMetaObject::invokeMethod(m_window.get(), "stitchFinished", Q_ARG(QImage, QImage()), Q_ARG(int, 0));
    uitesting::waitUntil([&] { return !boxes.texts().isEmpty(); }, 2000);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("IDS_STITCH_FAILED")});
    EXPECT_EQ(m_window->workflowState(), STATE_PHOTO_SELECTION);
}

// The failure box waits for the event loop and is not shown once the window
// is gone.
TEST_F(MainWindowWorkflowTest, FailureBoxNeedsTheWindow)
{
    BoxAnswerer boxes;
    QMetaObject::invokeMethod(m_window.get(), "stitchFinished", Q_ARG(QImage, QImage()), Q_ARG(int, -5));
    EXPECT_TRUE(boxes.texts().isEmpty());
    m_window.reset();
    uitesting::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(boxes.texts().isEmpty());
}

} // namespace
