// The adjusting runner's lifetime rules with a run going and a change
// waiting: loading another picture, releasing and destroying stop the
// running one, wait for it, forget the waiting one and deliver nothing of
// the old picture; a run is stopped from the GUI thread while it works.
// Built for both the thread and the address sanitizer runs.

#include "vtadjustingrunner.h"

#include "support_adjusting.h"
#include "support_workers.h"

#include <gtest/gtest.h>

#include <vector>

using adjustingtesting::adjusted;
using adjustingtesting::picture;
using adjustingtesting::settingsNumber;

namespace {

constexpr int kQueued = 12;

// Asks for kQueued runs at once with changing settings.
void queueRuns(VtAdjustingRunner &runner)
{
    for (int i = 0; i < kQueued; ++i) {
        runner.request(settingsNumber(i));
    }
}

} // namespace

TEST(VtAdjustingRunnerLifetime, LoadingAnotherPictureWithRunsQueuedDeliversOnlyTheNewOne)
{
    workertesting::application();
    VtAdjustingRunner runner;
    const QImage first = picture(160, 90, 1);
    const QImage second = picture(70, 50, 2);
    std::vector<QImage> results;
    QObject::connect(&runner, &VtAdjustingRunner::resultReady, [&](const QImage &image) { results.push_back(image); });

    ASSERT_TRUE(runner.load(first));
    queueRuns(runner);
    ASSERT_TRUE(runner.load(second));
    results.clear(); // whatever of the first arrived before the switch
    runner.request(settingsNumber(7));
    runner.flush();
    workertesting::spinUntil([] { return false; }, 200);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front(), adjusted(second, settingsNumber(7)));
}

TEST(VtAdjustingRunnerLifetime, ReleaseAndDestructionWithRunsQueuedLeaveNothingBehind)
{
    workertesting::application();
    std::vector<QImage> results;
    {
        VtAdjustingRunner runner;
        QObject::connect(&runner, &VtAdjustingRunner::resultReady,
                         [&](const QImage &image) { results.push_back(image); });
        ASSERT_TRUE(runner.load(picture(160, 90, 3)));
        queueRuns(runner);
        runner.release();
        EXPECT_FALSE(runner.isLoaded());
        workertesting::spinUntil([] { return false; }, 100);
        EXPECT_TRUE(results.empty()) << "a result of a released picture arrived";

        ASSERT_TRUE(runner.load(picture(160, 90, 4)));
        queueRuns(runner);
        // The destructor drops and waits as release() does.
    }
    workertesting::spinUntil([] { return false; }, 100);
    EXPECT_TRUE(results.empty());
}
