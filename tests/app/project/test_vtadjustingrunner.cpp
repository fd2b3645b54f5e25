// The adjusting runner makes the shown picture follow the last change: one
// run at a time, at most one request waiting (newer requests replace it),
// a run made pointless by a newer request stopped without showing, the busy
// state until the last settings are shown, and flush() handing out the
// picture of the latest settings.

#include "vtadjustingrunner.h"

#include "support_adjusting.h"
#include "support_workers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <vector>

using adjustingtesting::adjusted;
using adjustingtesting::picture;
using adjustingtesting::settingsNumber;

namespace {

// Records every start, every delivered picture and every busy edge.
struct Observed {
    explicit Observed(VtAdjustingRunner &runner)
    {
        QObject::connect(&runner, &VtAdjustingRunner::runStarted, [this] { ++starts; });
        QObject::connect(&runner, &VtAdjustingRunner::resultReady,
                         [this](const QImage &image) { results.push_back(image); });
        QObject::connect(&runner, &VtAdjustingRunner::busyChanged, [this](bool busy) { busyEdges.push_back(busy); });
    }
    int starts = 0;
    std::vector<QImage> results;
    std::vector<bool> busyEdges;
};

} // namespace

// Four changes in one pass of the event loop: the first starts, the next
// two are replaced while they wait, the last runs. The first run, on a
// picture far too large to finish in between, is stopped and shows
// nothing: only the last settings reach the screen.
TEST(VtAdjustingRunner, NewerChangesSkipTheWaitingOneAndStopTheRunningOne)
{
    workertesting::application();
    VtAdjustingRunner runner;
    const QImage source = picture(1600, 1200, 1);
    ASSERT_TRUE(runner.load(source));
    Observed seen(runner);

    for (int i = 1; i <= 4; ++i) {
        runner.request(settingsNumber(i));
    }
    EXPECT_EQ(seen.starts, 1) << "a change waits while a run is going";
    EXPECT_TRUE(runner.isBusy());
    ASSERT_TRUE(workertesting::spinUntil([&] { return !runner.isBusy(); }, 20000));

    EXPECT_EQ(seen.starts, 2) << "the waiting changes were not skipped";
    ASSERT_EQ(seen.results.size(), 1u) << "the pointless first run was shown";
    EXPECT_EQ(seen.results.back(), adjusted(source, settingsNumber(4)));
    EXPECT_EQ(seen.busyEdges, (std::vector<bool>{true, false}));

    // Idle again: the next change starts at once and is shown.
    runner.request(settingsNumber(5));
    EXPECT_EQ(seen.starts, 3);
    ASSERT_TRUE(workertesting::spinUntil([&] { return !runner.isBusy(); }, 20000));
    EXPECT_EQ(seen.results.back(), adjusted(source, settingsNumber(5)));
}

// A drag: a step every 15 ms for half a second on a small picture, runs
// finishing in between. Whatever was shown meanwhile, it ends on the last
// step, and busy ends only then.
TEST(VtAdjustingRunner, ADragEndsOnItsLastStep)
{
    workertesting::application();
    VtAdjustingRunner runner;
    const QImage source = picture(64, 40, 2);
    ASSERT_TRUE(runner.load(source));
    Observed seen(runner);

    QElapsedTimer drag;
    drag.start();
    int step = 0;
    while (drag.elapsed() < 500) {
        runner.request(settingsNumber(step++));
        workertesting::spinUntil([&] { return drag.elapsed() >= 15 * step; });
    }
    ASSERT_TRUE(workertesting::spinUntil([&] { return !runner.isBusy(); }, 5000));
    ASSERT_FALSE(seen.results.empty());
    EXPECT_EQ(seen.results.back(), adjusted(source, settingsNumber(step - 1))) << "the last step of the drag was lost";
    EXPECT_LE(seen.starts, step);
    EXPECT_EQ(seen.busyEdges.back(), false);
}

TEST(VtAdjustingRunner, FlushRunsTheWaitingChangeAndDeliversBeforeItReturns)
{
    workertesting::application();
    VtAdjustingRunner runner;
    const QImage source = picture(48, 32, 3);
    ASSERT_TRUE(runner.load(source));
    Observed seen(runner);

    runner.request(settingsNumber(4));
    runner.request(settingsNumber(5));
    runner.flush(); // no event loop in between
    ASSERT_FALSE(seen.results.empty());
    EXPECT_EQ(seen.results.back(), adjusted(source, settingsNumber(5)));
    EXPECT_FALSE(runner.isBusy());
    EXPECT_EQ(seen.starts, 2);
    // The queued notice of the run flush() took over changes nothing.
    workertesting::spinUntil([] { return false; }, 50);
    EXPECT_EQ(seen.starts, 2);
    EXPECT_EQ(seen.busyEdges, (std::vector<bool>{true, false}));
}

TEST(VtAdjustingRunner, NothingLoadedNothingRuns)
{
    workertesting::application();
    VtAdjustingRunner runner;
    Observed seen(runner);
    runner.request(settingsNumber(1));
    runner.flush();
    EXPECT_FALSE(runner.load(QImage()));
    runner.request(settingsNumber(1));
    runner.flush();
    EXPECT_FALSE(runner.isLoaded());
    EXPECT_FALSE(runner.isBusy());
    EXPECT_EQ(seen.starts, 0);
    EXPECT_TRUE(seen.results.empty());
    EXPECT_TRUE(seen.busyEdges.empty());
}
