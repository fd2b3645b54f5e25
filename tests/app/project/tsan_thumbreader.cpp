// The photo grid's thumbnail reader driven as the grid drives it, held at a
// gate: reads run one at a time in the order asked and each picture made on
// the reader's thread is handed to the owner's; a drop (a folder change)
// lets nothing of the old folder through, neither the read in flight (told
// to stop) nor those still queued; a reader that goes does not wait for its
// read in flight, stops it and delivers nothing more. Built for both the thread and the
// address sanitizer runs.

#include "vtthumbreader.h"

#include "support_gate.h"
#include "support_workers.h"

#include <QColor>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using Delivery = VtThumbReader::Delivery;

struct Shown {
    int row;
    QImage picture;
    bool onOwnerThread;
};

// A read of `row` that makes a picture of that grey on the reader's thread,
// counting how many reads run at once; its delivery records the picture.
VtThumbReader::Work thumbnail(int row, std::vector<Shown> *shown, std::atomic<int> *running,
                              std::atomic<int> *mostAtOnce)
{
    return [row, shown, running, mostAtOnce](const imageplugins::ReadStop &) -> Delivery {
        const int now = ++*running;
        int most = mostAtOnce->load();
        while (now > most && !mostAtOnce->compare_exchange_weak(most, now)) {
        }
        QImage picture(96, 64, QImage::Format_ARGB32);
        picture.fill(QColor(row, row, row));
        --*running;
        return [row, shown, picture] {
            shown->push_back({row, picture, QThread::currentThread() == QCoreApplication::instance()->thread()});
        };
    };
}

} // namespace

// A range of rows: every read runs, one at a time, in the order asked, and
// each picture is delivered on the owner's thread.
TEST(VtThumbReaderRoads, ReadsRunOneAtATimeInTheOrderAsked)
{
    workertesting::application();
    std::vector<Shown> shown;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    VtThumbReader reader;
    testsupport::Gate gate("first read of the range");
    reader.request([pass = gate.passer()](const imageplugins::ReadStop &) -> Delivery {
        pass();
        return {};
    });
    const int rows[] = {3, 4, 5, 6, 2, 1, 7, 8};
    for (int row : rows) {
        reader.request(thumbnail(row * 20, &shown, &running, &mostAtOnce));
    }
    EXPECT_EQ(reader.pending(), int(std::size(rows)) + 1);
    ASSERT_TRUE(gate.waitUntilReached());
    gate.open();
    // The deliveries are taken as the owner's loop takes posted events,
    // without waiting for the loop's wake-up.
    ASSERT_TRUE(reader.waitForIdle(60000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(reader.pending(), 0);
    ASSERT_EQ(shown.size(), std::size(rows));
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].row, rows[i] * 20);
        EXPECT_EQ(shown[i].picture.pixelColor(5, 5), QColor(rows[i] * 20, rows[i] * 20, rows[i] * 20));
        EXPECT_TRUE(shown[i].onOwnerThread) << "a picture was delivered on the reader's thread";
    }
    EXPECT_EQ(mostAtOnce.load(), 1);
}

// A folder change while a read of the old folder is in flight and more are
// queued: the read in flight is told to stop and ends, the queued ones never
// run, and only the new folder's pictures are delivered; the new folder's
// read is not stopped.
TEST(VtThumbReaderRoads, ADropStopsTheReadInFlightAndDeliversNothingOfTheOldFolder)
{
    workertesting::application();
    std::vector<Shown> shown;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    auto queuedRan = std::make_shared<std::atomic<bool>>(false);
    auto oldStopped = std::make_shared<std::atomic<bool>>(false);
    auto newStopped = std::make_shared<std::atomic<bool>>(true);
    VtThumbReader reader;
    testsupport::Gate gate("read of the old folder in flight");
    reader.request([pass = gate.passer(), &shown, oldStopped](const imageplugins::ReadStop &stop) -> Delivery {
        EXPECT_FALSE(stop.stopped()) << "a read was stopped before its request was dropped";
        pass();
        *oldStopped = stop.stopped();
        QImage old(96, 64, QImage::Format_ARGB32);
        old.fill(Qt::red);
        return [&shown, old] { shown.push_back({-1, old, true}); };
    });
    reader.request([queuedRan](const imageplugins::ReadStop &) -> Delivery {
        *queuedRan = true;
        return {};
    });
    ASSERT_TRUE(gate.waitUntilReached());
    reader.drop();
    EXPECT_EQ(reader.pending(), 0);
    reader.request(thumbnail(90, &shown, &running, &mostAtOnce));
    reader.request([newStopped](const imageplugins::ReadStop &stop) -> Delivery {
        *newStopped = stop.stopped();
        return {};
    });
    EXPECT_EQ(reader.pending(), 2);
    gate.open();
    ASSERT_TRUE(workertesting::spinUntil([&] { return reader.pending() == 0; }));
    ASSERT_TRUE(reader.waitForIdle(60000));
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().row, 90);
    EXPECT_FALSE(*queuedRan) << "a read dropped before it began still ran";
    EXPECT_TRUE(*oldStopped) << "the read in flight was not told to stop when it was dropped";
    EXPECT_FALSE(*newStopped) << "a read asked after the drop was stopped";
}

// The grid goes while a read is in flight: the reader goes at once, without
// waiting for it; the read is told to stop, ends in the background and
// nothing is delivered.
TEST(VtThumbReaderRoads, AReaderThatGoesDoesNotWaitAndDeliversNothingMore)
{
    workertesting::application();
    auto delivered = std::make_shared<std::atomic<int>>(0);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    // A reader that waited for its read would stand until the gate's
    // bound lets the read through, which fails the test naming the gate.
    testsupport::Gate gate("read in flight while its reader goes");
    {
        VtThumbReader reader;
        reader.request(
            [pass = gate.passer(), delivered, ended, stopped](const imageplugins::ReadStop &stop) -> Delivery {
                pass();
                *stopped = stop.stopped();
                QImage picture(96, 64, QImage::Format_ARGB32);
                picture.fill(Qt::blue);
                *ended = true;
                return [delivered, picture] { ++*delivered; };
            });
        reader.request(
            [delivered](const imageplugins::ReadStop &) -> Delivery { return [delivered] { ++*delivered; }; });
        ASSERT_TRUE(gate.waitUntilReached());
    }
    EXPECT_FALSE(*ended) << "the reader waited for its read in flight";
    gate.open();
    ASSERT_TRUE(workertesting::spinUntil([&] { return ended->load(); }));
    // Whatever the read posted.
    ASSERT_TRUE(workertesting::spinUntil([] { return QThreadPool::globalInstance()->waitForDone(0); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(*delivered, 0);
    EXPECT_TRUE(*stopped) << "the read in flight was not told to stop when its reader went";
}
