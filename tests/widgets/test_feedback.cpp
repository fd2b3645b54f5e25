// Toast, busy indicator and waiting dialog.

#include "qprogressindicator.h"
#include "qtoast.h"
#include "qwaitingdialog.h"
#include "support_widgets.h"

#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

// Fixture: a shown 400x300 parent for the toasts to sit in.
class FeedbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        widgettesting::application();
        m_parent = std::make_unique<QWidget>();
        m_parent->resize(400, 300);
        m_parent->show();
        QCoreApplication::processEvents();
    }
    // Searches direct children only and takes the last toast found; null when there is none.
    QToast *lastToast() const
    {
        const QList<QToast *> toasts = m_parent->findChildren<QToast *>(Qt::FindDirectChildrenOnly);
        return toasts.isEmpty() ? nullptr : toasts.last();
    }
    std::unique_ptr<QWidget> m_parent;
};

TEST_F(FeedbackTest, ToastIsSizedToItsTextAndCentredOnItsParent)
{
    // The arguments after the text are 600 and the relative position (0.5, 0.5) on the parent.
    QToast::showToast(QStringLiteral("Saved"), 600, 0.5, 0.5, m_parent.get());
    QToast *toast = lastToast();
    ASSERT_NE(toast, nullptr);
    QFont font;
    font.setPixelSize(13);
    const QFontMetrics metrics(font);
    const int textWidth = metrics.boundingRect(QStringLiteral("Saved")).width();
    // Expected size at a 13-pixel font: text width plus the width of one "A" plus 10, and line
    // spacing plus 10, each within 2 pixels.
    EXPECT_NEAR(toast->width(), textWidth + metrics.horizontalAdvance(QStringLiteral("A")) + 10, 2);
    EXPECT_NEAR(toast->height(), metrics.lineSpacing() + 10, 2);
    EXPECT_TRUE(toast->isVisible());
    // The toast's centre lands on the relative point. For example, a 60x20 toast at (0.5, 0.5)
    // goes to (200-30, 150-10) = (170, 140).
    EXPECT_EQ(toast->pos(), QPoint(static_cast<int>(400 * 0.5 - toast->width() * 0.5),
                                   static_cast<int>(300 * 0.5 - toast->height() * 0.5)));
    EXPECT_EQ(toast->windowFlags() & Qt::Window, Qt::WindowFlags()) << "a child drawn inside its parent";
}

TEST_F(FeedbackTest, ToastPositionsOutsideTheUnitRange)
{
    struct Case {
        double x, y;
        double storedX, storedY;
    };
    // Stored values: above 1 clamps to 1.0, any negative becomes -1.0, and NaN is also stored as
    // -1.0.
    const Case cases[] = {{1.7, 0.5, 1.0, 0.5}, {-0.2, 0.5, -1.0, 0.5}, {0.0, 3.0, 0.0, 1.0}, {NAN, 0.5, -1.0, 0.5}};
    for (const Case &c : cases) {
        QToast toast(m_parent.get());
        toast.setRelativePosition(c.x, c.y);
        EXPECT_EQ(toast.relativeX(), c.storedX);
        EXPECT_EQ(toast.relativeY(), c.storedY);
    }
    // 1.7 counts as 1.0: centred on the parent's right edge.
    QToast right(m_parent.get());
    right.resize(60, 20);
    right.setRelativePosition(1.7, 0.5);
    right.show();
    // For a 60x20 toast at 1.7, stored as 1.0: x = 400 - 30 = 370 and y = 150 - 10 = 140.
    EXPECT_EQ(right.pos(), QPoint(400 - 30, 150 - 10));
    // A negative value leaves the toast where it is.
    QToast stays(m_parent.get());
    stays.resize(60, 20);
    stays.move(7, 9);
    stays.setRelativePosition(-0.2, 0.5);
    stays.show();
    // A stored -1 leaves the toast at its earlier position, (7, 9).
    EXPECT_EQ(stays.pos(), QPoint(7, 9));
}

TEST_F(FeedbackTest, ToastWithoutParentIsAToolWindowOverThePrimaryScreen)
{
    // Without a parent, the toast is found among the top-level widgets and is placed relative to
    // the primary screen. For example, on a 1920x1080 screen at (0.25, 0.75) its centre is at
    // (480, 810).
    QToast::showToast(QStringLiteral("No folder"), 600, 0.25, 0.75, nullptr);
    QToast *toast = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<QToast *>(w)) {
            toast = t;
        }
    }
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(toast->windowFlags().testFlag(Qt::FramelessWindowHint));
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(toast->pos(), QPoint(static_cast<int>(screen.width() * 0.25 - toast->width() * 0.5),
                                   static_cast<int>(screen.height() * 0.75 - toast->height() * 0.5)));
    // Nothing owns a toast without a parent, so the test deletes it.
    delete toast;
}

TEST_F(FeedbackTest, ToastFadesAndDeletesItselfAboutOnePointSixSecondsAfterShowing)
{
    // The clock starts before the toast is shown, so the elapsed time covers the fade-in, the
    // display and the fade-out.
    QElapsedTimer clock;
    clock.start();
    QToast::showToast(QStringLiteral("Invalid control point."), 600, 0.5, 0.5, m_parent.get());
    // QPointer turns null when the toast deletes itself, which is how the loop sees its end.
    QPointer<QToast> toast = lastToast();
    ASSERT_FALSE(toast.isNull());
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(toast->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_LT(effect->opacity(), 1.0) << "it fades in";
    double fullest = 0.0;
    // Polls every 10 ms for up to 8 s and records the highest opacity reached.
    while (!toast.isNull() && clock.elapsed() < 8000) {
        fullest = std::max(fullest, effect->opacity());
        QTest::qWait(10);
    }
    EXPECT_TRUE(toast.isNull());
    EXPECT_DOUBLE_EQ(fullest, 1.0) << "fully shown between the fade-in and the fade-out";
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_LT(clock.elapsed(), 6000);
}

TEST_F(FeedbackTest, ToastWithoutAnimationHidesAbruptlyAndIsDeleted)
{
    QPointer<QToast> toast = new QToast(m_parent.get());
    toast->setContent(new QLabel(QStringLiteral("x")));
    // Setting a null content is ignored: the label set before is kept.
    toast->setContent(nullptr);
    EXPECT_NE(toast->content(), nullptr);
    toast->setHideAnimated(false);
    toast->setDuration(100);
    toast->setDeleteOnHide(true);
    QElapsedTimer clock;
    clock.start();
    // With the hide animation off and a 100 ms duration, the toast must delete itself within 3 s
    // but no earlier than 100 ms.
    toast->StartShowAnimation();
    EXPECT_TRUE(toast->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return toast.isNull(); }, 3000));
    EXPECT_GE(clock.elapsed(), 100);
}

TEST(ProgressIndicator, SpokeGeometry)
{
    struct Case {
        int side;
        int outer, inner, length, width, corner;
    };
    // Each row gives a side length and the expected outer radius, inner radius, spoke length,
    // spoke width and corner radius.
    const Case cases[] = {
        {80, 39, 15, 24, 5, 2},
        {20, 9, 3, 6, 2, 1},
        {32, 15, 5, 10, 3, 1}, // still the wide factor 0.35
        {33, 16, 6, 10, 2, 1}, // the narrow factor 0.23
    };
    for (const Case &c : cases) {
        const auto g = QProgressIndicator::spokeGeometry(c.side);
        EXPECT_EQ(g.outerRadius, c.outer) << c.side;
        EXPECT_EQ(g.innerRadius, c.inner) << c.side;
        EXPECT_EQ(g.spokeLength, c.length) << c.side;
        EXPECT_EQ(g.spokeWidth, c.width) << c.side;
        EXPECT_EQ(g.cornerRadius, c.corner) << c.side;
    }
}

TEST(ProgressIndicator, PaintsOnlyWhileRunningOrAskedToAndSteps)
{
    widgettesting::application();
    QProgressIndicator indicator;
    indicator.resize(40, 40);
    indicator.setColor(Qt::white);
    // Looks for any pixel with red and alpha both above 200, that is, a white spoke on the
    // transparent background.
    const auto painted = [&] {
        const QImage image = indicator.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qRed(image.pixel(x, y)) > 200 && qAlpha(image.pixel(x, y)) > 200) {
                    return true;
                }
            }
        }
        return false;
    };
    // With a translucent background, unpainted pixels stay transparent, so painted() can tell a
    // drawn indicator from an empty one.
    indicator.setAttribute(Qt::WA_TranslucentBackground);
    EXPECT_FALSE(painted());
    indicator.setDisplayedWhenStopped(true);
    EXPECT_TRUE(painted());
    indicator.setDisplayedWhenStopped(false);

    // The preferred size is 20x20, and the indicator stays square for any width.
    EXPECT_EQ(indicator.sizeHint(), QSize(20, 20));
    EXPECT_EQ(indicator.heightForWidth(33), 33);
    indicator.startAnimation();
    EXPECT_TRUE(indicator.isAnimated());
    EXPECT_TRUE(painted());
    // Changing the delay while running keeps the animation going; changing it after stopAnimation
    // does not restart it.
    indicator.setAnimationDelay(10);
    EXPECT_TRUE(indicator.isAnimated());
    EXPECT_EQ(indicator.animationDelay(), 10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicator.angle() != 0; }, 3000));
    // The angle advances in steps of 30 degrees.
    EXPECT_EQ(indicator.angle() % 30, 0);
    indicator.stopAnimation();
    EXPECT_FALSE(indicator.isAnimated());
    indicator.setAnimationDelay(70);
    EXPECT_FALSE(indicator.isAnimated());
}

// A worker that runs until released.
class HeldThread : public QThread {
public:
    // Written from the GUI thread and read by the worker; the atomic makes the cross-thread read
    // well defined.
    std::atomic<bool> release{false};

protected:
    void run() override
    {
        while (!release.load()) {
            QThread::msleep(2);
        }
    }
};

TEST(WaitingDialog, EscapeAndCloseDoNotEndTheWaitBeforeTheThreadFinishes)
{
    widgettesting::application();
    QWidget owner;
    owner.show();
    HeldThread worker;
    QWaitingDialog dialog(&owner);
    EXPECT_TRUE(dialog.isModal());
    EXPECT_TRUE(dialog.isWindow());
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    // The object name is looked up exactly as spelled; the indicator must already be animating, in
    // white.
    auto *indicator = dialog.findChild<QProgressIndicator *>(QStringLiteral("progressIndictor"));
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->isAnimated());
    EXPECT_EQ(indicator->color(), QColor(Qt::white));

    bool stillOpen = false;
    bool released = false;
    // Runs 30 ms into the dialog's loop. Escape, close and reject while the thread still runs must
    // all leave the dialog open; only then is the worker released.
    QTimer::singleShot(30, &dialog, [&] {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        dialog.reject();
        QCoreApplication::processEvents();
        stillOpen = dialog.isVisible();
        released = true;
        worker.release = true;
    });
    worker.start();
    // waitFor returns only after the worker has finished, and then reports Accepted.
    const int result = dialog.waitFor(&worker);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(released) << "the wait ended before the thread was released";
    EXPECT_TRUE(worker.wait(2000));
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.isFinished());
}

// The usual connection of the thread's finished() to close() ends the wait
// too, but only once the thread has finished.
TEST(WaitingDialog, FinishedConnectedToCloseEndsTheWait)
{
    widgettesting::application();
    HeldThread worker;
    QWaitingDialog dialog;
    // The early close at 30 ms must not end exec. The close that comes through finished, after the
    // thread ends, does.
    QObject::connect(&worker, &QThread::finished, &dialog, &QWaitingDialog::close);
    bool released = false;
    QTimer::singleShot(30, &dialog, [&] {
        dialog.close();
        released = true;
        worker.release = true;
    });
    worker.start();
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(released);
    EXPECT_TRUE(worker.wait(2000));
}

TEST(WaitingDialog, AThreadThatAlreadyFinishedEndsTheWaitAtOnce)
{
    widgettesting::application();
    HeldThread worker;
    worker.release = true;
    worker.start();
    ASSERT_TRUE(worker.wait(2000));
    QWaitingDialog dialog;
    QElapsedTimer clock;
    clock.start();
    // For a thread that has already ended, waitFor returns Accepted at once rather than waiting
    // for a signal.
    EXPECT_EQ(dialog.waitFor(&worker), QDialog::Accepted);
    EXPECT_LT(clock.elapsed(), 1000);
}

// A receiver of the worker's result holds the dialog open while it takes the
// result in: the thread's end, delivered meanwhile, closes the dialog only
// when the hold goes, and Esc does nothing until then.
TEST(WaitingDialog, AHoldKeepsTheDialogOpenPastTheThreadsEnd)
{
    widgettesting::application();
    QWidget owner;
    owner.show();
    HeldThread worker;
    QWaitingDialog dialog(&owner);
    bool openWhileHeld = false;
    bool closedOnRelease = false;
    QTimer::singleShot(30, &dialog, [&] {
        {
            // While the hold exists, the thread's end, Escape and reject leave the dialog visible,
            // even though isFinished is already true. Leaving the scope releases the hold and the
            // dialog closes.
            const QWaitingDialog::Hold hold(&dialog);
            worker.release = true;
            worker.wait(2000);
            // The thread's end arrives, and a key press, while the hold lasts.
            QCoreApplication::processEvents();
            QTest::keyClick(&dialog, Qt::Key_Escape);
            dialog.reject();
            openWhileHeld = dialog.isVisible() && dialog.isFinished();
        }
        closedOnRelease = !dialog.isVisible();
    });
    worker.start();
    EXPECT_EQ(dialog.waitFor(&worker), QDialog::Accepted);
    EXPECT_TRUE(openWhileHeld);
    EXPECT_TRUE(closedOnRelease);

    // A hold on no dialog is harmless.
    const QWaitingDialog::Hold none(nullptr);
}

// A worker that ended before the wait began has its result delivered
// before the wait returns, as it would be inside the dialog's loop.
TEST(WaitingDialog, TheResultOfAnEndedThreadArrivesBeforeTheWaitReturns)
{
    widgettesting::application();
    HeldThread worker;
    QObject receiver;
    bool delivered = false;
    // QThread::started is emitted in the worker thread, so the lambda runs as a queued call in
    // this thread. It runs only if waitFor processes the pending events before returning.
    QObject::connect(&worker, &QThread::started, &receiver, [&] { delivered = true; });
    worker.release = true;
    worker.start();
    ASSERT_TRUE(worker.wait(2000));
    QWaitingDialog dialog;
    EXPECT_EQ(dialog.waitFor(&worker), QDialog::Accepted);
    EXPECT_TRUE(delivered);
}

} // namespace
