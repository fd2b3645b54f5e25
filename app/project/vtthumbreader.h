#pragma once
// VtThumbReader: where the photo grid reads its thumbnails, so that the
// window's thread only places each one as it arrives. The reads run one at a
// time, in the order asked; a folder change drops whatever of the old folder
// is still queued or in flight.
//
// Thread contract:
// - Who starts it: its owner, on the owner's thread, which must run an event
//   loop (the grid: the window's thread). The reader is made, asked and
//   destroyed there; every operation below is the owner's.
// - Where it runs: each request's work runs on a thread of the process's
//   pool, one request after the other in the order asked, never two at
//   once. The work must not touch widgets nor anything its owner may free:
//   it takes what it reads by value.
// - How results come back: the work returns a Delivery, which runs on the
//   owner's thread through its event loop, once, unless its request was
//   dropped first; otherwise it is destroyed unrun. Everything the work did
//   happens before its delivery runs.
// - Cancelling: drop() drops every request asked so far: those not begun
//   never run, and no delivery of them runs. A work already begun is told
//   to stop: the ReadStop it was handed is stopped (from the owner's
//   thread, while the work runs on its own), so that a read it hands the
//   stop to ends early; it ends on its thread either way, and its delivery
//   is destroyed unrun. Each request has a stop of its own.
// - Going: the destructor drops everything (stopping the work in flight)
//   and does not wait. A work in flight ends in the background on state it
//   shares with nobody but the reader's own; the process's pool is waited
//   for when the application object goes.

#include "readstop.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class VtDeliveryReceiver;

class VtThumbReader {
public:
    // Runs on the owner's thread.
    using Delivery = std::function<void()>;
    // Runs on a pooled thread; may return no delivery. `stop` is stopped
    // when the request is dropped while the work runs.
    using Work = std::function<Delivery(const imageplugins::ReadStop &stop)>;

    VtThumbReader();
    // Drops every request; does not wait for the one in flight.
    ~VtThumbReader();
    VtThumbReader(const VtThumbReader &) = delete;
    VtThumbReader &operator=(const VtThumbReader &) = delete;

    // Queues `work` behind the requests asked before.
    void request(Work work);
    // Drops every request asked so far, and stops the one in flight.
    void drop();
    // The requests asked and not dropped whose delivery has not run yet.
    int pending() const { return m_pending; }
    // Blocks until no work runs or waits to run, or `ms` has passed; true
    // when idle. Deliveries still come through the event loop.
    bool waitForIdle(int ms) const;

private:
    struct Shared;

    // The owner's thread: runs the oldest delivery that has come, when its
    // request was not dropped.
    void deliver();

    // The owner's thread only.
    quint64 m_generation = 0;
    int m_pending = 0;

    // Shared with the pooled thread, which may outlive the reader.
    std::shared_ptr<Shared> m_shared;
    // Receives one event per delivery on the owner's thread; what was
    // posted to it goes with it.
    std::unique_ptr<VtDeliveryReceiver> m_receiver;
};
