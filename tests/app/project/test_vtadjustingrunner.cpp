// The adjusting runner's throttle: at most one start per interval, the last
// request never dropped, and flush() handing out the picture of the latest
// settings.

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

// Records every start (milliseconds since the clock started) and every
// delivered picture.
struct Observed {
    explicit Observed(VtAdjustingRunner &runner)
    {
        clock.start();
        QObject::connect(&runner, &VtAdjustingRunner::runStarted, [this] { starts.push_back(clock.elapsed()); });
        QObject::connect(&runner, &VtAdjustingRunner::resultReady,
                         [this](const QImage &image) { results.push_back(image); });
    }
    QElapsedTimer clock;
    std::vector<qint64> starts;
    std::vector<QImage> results;
};

} // namespace

TEST(VtAdjustingRunner, DragStartsAtMostOncePerIntervalAndEndsOnTheLastSettings)
{
    workertesting::application();
    VtAdjustingRunner runner;
    ASSERT_EQ(runner.interval(), 300);
    const QImage source = picture(64, 40, 1);
    ASSERT_TRUE(runner.load(source));
    Observed seen(runner);

    // A one-second drag: a step every 15 ms.
    int step = 0;
    QElapsedTimer drag;
    drag.start();
    while (drag.elapsed() < 1000) {
        runner.request(settingsNumber(step++));
        workertesting::spinUntil([&] { return drag.elapsed() >= 15 * step; });
    }
    const VtAdjustingSettings last = settingsNumber(step - 1);
    ASSERT_TRUE(workertesting::spinUntil([&] { return !runner.hasTrailingRun(); }, 5000));
    runner.flush();

    ASSERT_GE(seen.starts.size(), 2u);
    EXPECT_LE(seen.starts.size(), 5u) << "more starts than one per 300 ms in one second";
    for (size_t i = 1; i < seen.starts.size(); ++i) {
        // Whole milliseconds read a moment after each start: one may be lost.
        EXPECT_GE(seen.starts[i] - seen.starts[i - 1], 299) << "starts " << i - 1 << " and " << i;
    }
    ASSERT_FALSE(seen.results.empty());
    EXPECT_EQ(seen.results.back(), adjusted(source, last)) << "the last step of the drag was lost";
}

TEST(VtAdjustingRunner, ARequestInsideTheIntervalRunsOnceItIsOverWithTheNewestSettings)
{
    workertesting::application();
    VtAdjustingRunner runner;
    runner.setInterval(200);
    const QImage source = picture(30, 20, 2);
    ASSERT_TRUE(runner.load(source));
    Observed seen(runner);

    runner.request(settingsNumber(1)); // runs at once
    runner.request(settingsNumber(2)); // waits
    runner.request(settingsNumber(3)); // replaces the waiting settings
    EXPECT_EQ(seen.starts.size(), 1u);
    EXPECT_TRUE(runner.hasTrailingRun());
    ASSERT_TRUE(workertesting::spinUntil([&] { return seen.starts.size() == 2 && seen.results.size() >= 1; }, 5000));
    runner.flush();
    workertesting::spinUntil([] { return false; }, 250);

    EXPECT_EQ(seen.starts.size(), 2u) << "one trailing run, no more";
    EXPECT_GE(seen.starts[1] - seen.starts[0], 199); // whole milliseconds, as above
    EXPECT_EQ(seen.results.back(), adjusted(source, settingsNumber(3)));
}

TEST(VtAdjustingRunner, FlushStartsTheWaitingRunAndDeliversBeforeItReturns)
{
    workertesting::application();
    VtAdjustingRunner runner;
    runner.setInterval(60000);
    const QImage source = picture(48, 32, 3);
    ASSERT_TRUE(runner.load(source));
    Observed seen(runner);

    runner.request(settingsNumber(4));
    runner.request(settingsNumber(5));
    runner.flush(); // no event loop in between
    ASSERT_FALSE(seen.results.empty());
    EXPECT_EQ(seen.results.back(), adjusted(source, settingsNumber(5)));
    EXPECT_FALSE(runner.hasTrailingRun());
    EXPECT_EQ(seen.starts.size(), 2u);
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
    EXPECT_TRUE(seen.starts.empty());
    EXPECT_TRUE(seen.results.empty());
}
