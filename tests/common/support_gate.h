#pragma once
// A gate a test holds a worker at: the worker's task passes through it and
// waits there until the test opens it, so that the test can act while the
// work behind it has not begun. No timing: the test knows when the worker
// stands at the gate and decides when it goes on.
//
//     testsupport::Gate gate;
//     worker.request([pass = gate.passer()] { pass(); return Delivery(); });
//     ... act while held ...
//     gate.open();
//
// The gate opens when it goes, so that a test that fails early never leaves
// a worker waiting.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace testsupport {

class Gate {
public:
    Gate() : m_state(std::make_shared<State>()) {}
    ~Gate() { open(); }
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;

    // What the held thread calls: notes its arrival and waits until open.
    std::function<void()> passer() const
    {
        return [state = m_state] {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->reached = true;
            state->changed.notify_all();
            state->changed.wait(lock, [&state] { return state->opened; });
        };
    }

    // Lets the held thread, and every later one, through. Any thread.
    void open()
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->opened = true;
        m_state->changed.notify_all();
    }

    bool reached() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->reached;
    }

    // Blocks until a thread stands at the gate (or has passed it); false
    // when none came within `ms`, a bound against hanging, not a timing.
    bool waitUntilReached(int ms = 60000) const
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        return m_state->changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_state->reached; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
        bool opened = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace testsupport
