/*
 * Copies of a ReadStop share one State through a shared_ptr, so a stop set on one thread is seen
 * by the read holding another copy. A stop travels with a QIODevice as a dynamic property, for
 * readers that are handed only the device.
 */
#include "readstop.h"

#include <QIODevice>
#include <QVariant>

#include <atomic>

namespace imageplugins {

namespace {

constexpr char kReadStopProperty[] = "skylace_readStop";

} // namespace

struct ReadStop::State {
    std::atomic<bool> stopped{false};
    std::atomic<qint64> blocks{0};
    std::atomic<qint64> reports{0};
    // The reading thread's only.
    Watcher watcher;
};

ReadStop ReadStop::make()
{
    ReadStop stop;
    stop.m_state = std::make_shared<State>();
    return stop;
}

void ReadStop::stop() const
{
    if (m_state) {
        m_state->stopped.store(true);
    }
}

bool ReadStop::stopped() const
{
    return m_state && m_state->stopped.load();
}

bool ReadStop::step(Step step) const
{
    if (!m_state) {
        return false;
    }
    // Pre-increment yields the new count, so the first block read reaches the watcher as 1.
    const qint64 count = step == Step::BlockRead ? ++m_state->blocks : ++m_state->reports;
    if (m_state->watcher) {
        m_state->watcher(step, count);
    }
    // The flag is read after the watcher runs, so a watcher that calls stop() stops this very
    // step.
    return m_state->stopped.load();
}

qint64 ReadStop::steps(Step step) const
{
    if (!m_state) {
        return 0;
    }
    return step == Step::BlockRead ? m_state->blocks.load() : m_state->reports.load();
}

void ReadStop::watch(Watcher watcher) const
{
    if (m_state) {
        m_state->watcher = std::move(watcher);
    }
}

void setReadStop(QIODevice *device, const ReadStop &stop)
{
    if (device) {
        device->setProperty(kReadStopProperty, QVariant::fromValue(stop));
    }
}

ReadStop readStop(const QIODevice *device)
{
    // A device without the property gives an invalid QVariant, whose value<ReadStop>() is the
    // default, null stop.
    return device ? device->property(kReadStopProperty).value<ReadStop>() : ReadStop();
}

} // namespace imageplugins
