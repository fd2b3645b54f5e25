#include "vtthumbreader.h"
#include "vtdeliveryreceiver.h"
#include "vthandover.h"

#include <QObject>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace {

struct Request {
    quint64 generation = 0;
    VtThumbReader::Work work;
    imageplugins::ReadStop stop;
};

} // namespace

struct VtThumbReader::Shared {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Request> queue;
    std::deque<std::pair<quint64, Delivery>> ready;
    // A pooled thread is taking the queue's requests.
    bool running = false;
    // The stop of the request whose work runs; none between works.
    imageplugins::ReadStop inFlight;
    // Null once the reader has gone: nothing more is delivered.
    VtDeliveryReceiver *receiver = nullptr;

    // The pooled thread: runs the queued requests one after the other
    // until none is left.
    static void run(const std::shared_ptr<Shared> &shared);
};

void VtThumbReader::Shared::run(const std::shared_ptr<Shared> &shared)
{
    VT_TAKEN_OVER(static_cast<void *>(shared.get()));
    for (;;) {
        Request next;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->queue.empty()) {
                shared->running = false;
                shared->idle.notify_all();
                return;
            }
            next = std::move(shared->queue.front());
            shared->queue.pop_front();
            shared->inFlight = next.stop;
        }
        Delivery delivery = next.work ? next.work(next.stop) : Delivery();
        // What the work captured goes here, on this thread.
        next.work = nullptr;
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->inFlight = imageplugins::ReadStop();
        if (shared->receiver == nullptr) {
            // The reader has gone: the delivery goes unrun, here.
            continue;
        }
        shared->ready.emplace_back(next.generation, std::move(delivery));
        // Through the owner's event loop; dropped with the receiver, which
        // the reader takes from here under this lock before it deletes it.
        shared->receiver->post();
    }
}

VtThumbReader::VtThumbReader()
    : m_shared(std::make_shared<Shared>()), m_receiver(std::make_unique<VtDeliveryReceiver>([this] { deliver(); }))
{
    m_shared->receiver = m_receiver.get();
}

VtThumbReader::~VtThumbReader()
{
    drop();
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->receiver = nullptr;
        m_shared->ready.clear();
    }
    // The events posted to the receiver go with it, unrun.
    m_receiver.reset();
}

void VtThumbReader::request(Work work)
{
    ++m_pending;
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->queue.push_back({m_generation, std::move(work), imageplugins::ReadStop::make()});
        start = !m_shared->running;
        m_shared->running = true;
    }
    if (start) {
        VT_HANDED_OVER(static_cast<void *>(m_shared.get()));
        QThreadPool::globalInstance()->start([shared = m_shared] { Shared::run(shared); });
    }
}

void VtThumbReader::drop()
{
    ++m_generation;
    m_pending = 0;
    std::deque<Request> dropped;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        dropped.swap(m_shared->queue);
        // The work in flight is of a request asked before: it stops where
        // its read can.
        m_shared->inFlight.stop();
    }
    // The dropped requests' captures go here, outside the lock.
}

bool VtThumbReader::waitForIdle(int ms) const
{
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    return m_shared->idle.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_shared->running; });
}

void VtThumbReader::deliver()
{
    // One event was posted for each delivery that came, oldest first.
    std::pair<quint64, Delivery> next;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->ready.empty()) {
            return;
        }
        next = std::move(m_shared->ready.front());
        m_shared->ready.pop_front();
    }
    if (next.first != m_generation) {
        return;
    }
    --m_pending;
    if (next.second) {
        // Last: a delivery may ask for more, or drop what is asked.
        next.second();
    }
}
