#pragma once
// VtPictureWorker: where a frame of the window makes its large pictures (the
// result, its crop, the fine-tune picture, the adjusting source) and reads
// its photos (the control-point frame's pair), so that the window's thread
// does nothing in proportion to a picture's pixels. Only the newest request
// counts: a frame shows what the user asked for last.
//
// Thread contract:
// - Who starts it: its owner, on the owner's thread, which must run an event
//   loop (the frames: the window's thread). The worker is made, asked and
//   destroyed there; every operation below is the owner's.
// - Where it runs: each request's work runs on the worker's own thread (one
//   pooled thread), one request after the other in the order asked. The
//   work must not touch widgets; what it reads must stay unchanged until it
//   has run (waitForIdle), whatever became of the request.
// - How results come back: the work returns a Delivery, which runs on the
//   owner's thread through its event loop, once, when its request is still
//   the newest and not dropped (isPending); otherwise it is destroyed unrun.
//   Everything the work did happens before its delivery runs, and before
//   waitForIdle() and finish() return.
// - Cancelling: a request is superseded by the next one or by drop(), which
//   drops its delivery; its work is not stopped or taken off the queue (it
//   may already have begun changing what it was given) and still runs.

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class VtDeliveryReceiver;
class QThreadPool;

class VtPictureWorker {
public:
    // Runs on the owner's thread.
    using Delivery = std::function<void()>;
    // Runs on the worker's thread; may return no delivery.
    using Work = std::function<Delivery()>;

    VtPictureWorker();
    // Drops the pending request and waits until the worker's thread is idle;
    // no delivery runs afterwards.
    ~VtPictureWorker();
    VtPictureWorker(const VtPictureWorker &) = delete;
    VtPictureWorker &operator=(const VtPictureWorker &) = delete;

    // Queues `work`; this request is now the pending one (the one before is
    // superseded).
    void request(Work work);
    // Supersedes the pending request without a new one.
    void drop();
    // True from a request until its delivery has run or it was superseded.
    bool isPending() const { return m_pending; }
    // Blocks until the worker's thread has run every request asked so far.
    // The pending request's delivery then still comes through the event
    // loop (or finish()).
    void waitForIdle();
    // waitForIdle, then runs the pending request's delivery at once; true
    // when one ran.
    bool finish();

private:
    // The worker's thread: runs the oldest queued request.
    void runNext();
    // The owner's thread: runs the delivery of the pending request, if it
    // has come; true when it ran.
    bool deliver();

    // The owner's thread only.
    quint64 m_generation = 0;
    bool m_pending = false;

    // Both threads, under the mutex.
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<std::pair<quint64, Work>> m_queue;
    std::vector<std::pair<quint64, Delivery>> m_ready;
    int m_unfinished = 0; // queued or running

    // Receives one event per delivery on the owner's thread; what was
    // posted to it goes with it.
    std::unique_ptr<VtDeliveryReceiver> m_receiver;
    // Destroyed first: its thread is gone before the rest.
    std::unique_ptr<QThreadPool> m_pool;
};
