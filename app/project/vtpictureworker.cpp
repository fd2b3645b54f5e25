#include "vtpictureworker.h"
#include "vtdeliveryreceiver.h"
#include "vthandover.h"

#include <QThreadPool>

VtPictureWorker::VtPictureWorker()
    : m_receiver(std::make_unique<VtDeliveryReceiver>([this] { deliver(); })), m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(1);
}

VtPictureWorker::~VtPictureWorker()
{
    drop();
    waitForIdle();
    m_pool->waitForDone();
    // The events posted to the receiver go with it; the deliveries still
    // kept go with the rest, unrun.
    m_pool.reset();
    m_receiver.reset();
}

void VtPictureWorker::request(Work work)
{
    const quint64 generation = ++m_generation;
    m_pending = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.emplace_back(generation, std::move(work));
        ++m_unfinished;
    }
    VT_HANDED_OVER(static_cast<void *>(this));
    m_pool->start([this] { runNext(); });
}

void VtPictureWorker::drop()
{
    ++m_generation;
    m_pending = false;
}

void VtPictureWorker::runNext()
{
    VT_TAKEN_OVER(static_cast<void *>(this));
    std::pair<quint64, Work> next;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        next = std::move(m_queue.front());
        m_queue.pop_front();
    }
    Delivery delivery = next.second ? next.second() : Delivery();
    // What the work captured goes here, on this thread, before the owner
    // hears of it.
    next.second = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ready.emplace_back(next.first, std::move(delivery));
    }
    // Through the owner's event loop; dropped with the receiver.
    m_receiver->post();
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_unfinished;
    m_idle.notify_all();
}

void VtPictureWorker::waitForIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_unfinished == 0; });
}

bool VtPictureWorker::finish()
{
    waitForIdle();
    return deliver();
}

bool VtPictureWorker::deliver()
{
    std::vector<std::pair<quint64, Delivery>> ready;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ready.swap(m_ready);
    }
    // At most one is the pending request's; the others go unrun.
    for (auto &entry : ready) {
        if (entry.first != m_generation || !m_pending) {
            continue;
        }
        m_pending = false;
        Delivery delivery = std::move(entry.second);
        if (delivery) {
            // Last: a delivery may ask for more, or end the worker's owner.
            delivery();
        }
        return true;
    }
    return false;
}
