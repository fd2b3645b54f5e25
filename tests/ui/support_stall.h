#pragma once
// The longest time the GUI thread was kept from its event loop, for tests
// that the window answers while large pictures are made.
//
// The test runs each of its own steps (a click) through step() and turns
// the event loop through spinUntil(); each step and each pass of the loop
// is timed. A time is the thread's wall time less the time it stood ready
// while other threads had the processors (/proc/thread-self/schedstat): the
// load of other processes does not count, a GUI thread that works or waits
// on a lock or a worker does.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace stalltesting {

class GuiStallWatch {
public:
    GuiStallWatch() { m_clock.start(); }

    // Runs `what` on this (the GUI) thread as one timed step.
    void step(const std::function<void()> &what)
    {
        const qint64 wall = m_clock.nsecsElapsed();
        const qint64 ready = readyNs();
        what();
        const qint64 kept = (m_clock.nsecsElapsed() - wall) - (readyNs() - ready);
        m_longestNs = std::max(m_longestNs, kept);
    }

    // Passes of the event loop, each a timed step, until `done` or `ms`.
    bool spinUntil(const std::function<bool()> &done, int ms)
    {
        QElapsedTimer limit;
        limit.start();
        while (!done()) {
            if (limit.elapsed() > ms) {
                return false;
            }
            step([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
        }
        return true;
    }

    double longestMs() const { return double(m_longestNs) / 1e6; }
    void reset() { m_longestNs = 0; }

    // Nanoseconds this thread has stood ready to run (0 where the kernel
    // does not tell).
    static qint64 readyNs()
    {
        QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
        if (!stat.open(QIODevice::ReadOnly)) {
            return 0;
        }
        const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
        return fields.size() >= 2 ? fields.at(1).toLongLong() : 0;
    }

    QElapsedTimer m_clock;
    qint64 m_longestNs = 0;
};

// The same measure for a step that turns an event loop of its own (a busy
// dialog's): a timer due every millisecond notes each turn of whichever loop
// runs, and the longest time between two turns, less the time the thread
// stood ready, is the longest stall. Watches from construction on; only
// the turns that end while `counts` holds are counted.
class LoopTurnWatch {
public:
    explicit LoopTurnWatch(std::function<bool()> counts) : m_counts(std::move(counts))
    {
        m_clock.start();
        m_lastNs = m_clock.nsecsElapsed();
        m_lastReadyNs = GuiStallWatch::readyNs();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { turned(); });
        m_timer.start();
    }

    double longestMs()
    {
        turned();
        return double(m_longestNs) / 1e6;
    }

private:
    void turned()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 ready = GuiStallWatch::readyNs();
        if (m_counts()) {
            m_longestNs = std::max(m_longestNs, (now - m_lastNs) - (ready - m_lastReadyNs));
        }
        m_lastNs = now;
        m_lastReadyNs = ready;
    }

    std::function<bool()> m_counts;
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_lastNs = 0;
    qint64 m_lastReadyNs = 0;
    qint64 m_longestNs = 0;
};

} // namespace stalltesting
