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

private:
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

} // namespace stalltesting
