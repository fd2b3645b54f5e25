#pragma once
// A gate a test holds a worker at: the worker's task passes through it and
// waits there until the test opens it, so that the test can act while the
// work behind it has not begun. No timing: the test knows when the worker
// stands at the gate and decides when it goes on.
//
//     testsupport::Gate gate("crop after Done");
//     worker.request([pass = gate.passer()] { pass(); return Delivery(); });
//     ... act while held ...
//     gate.open();
//
// The gate opens when it goes, so that a test that fails early never leaves
// a worker waiting. Both waits are bounded, against hanging, not as a
// timing: a worker held longer than the bound (a step that waits on the
// held work, so the test never comes to open the gate) fails the test with
// the gate's name and goes on; so does a worker that never comes to it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace testsupport {

class Gate {
public:
    // Far beyond any step a test takes while it holds a worker, even under
    // the sanitizers.
    static constexpr int DefaultBoundMs = 20000;

    // `name` says in a failure which step's gate it was.
    explicit Gate(std::string name = "gate", int boundMs = DefaultBoundMs)
        : m_state(std::make_shared<State>(std::move(name), boundMs))
    {
    }
    ~Gate() { open(); }
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;

    // What the held thread calls: notes its arrival and waits until open,
    // or until the bound, which fails the test and lets it through.
    std::function<void()> passer() const
    {
        return [state = m_state] {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->reached = true;
            state->changed.notify_all();
            if (state->changed.wait_for(lock, std::chrono::milliseconds(state->boundMs),
                                        [&state] { return state->opened; })) {
                return;
            }
            state->opened = true;
            state->changed.notify_all();
            ADD_FAILURE() << "held at the gate \"" << state->name << "\" for " << state->boundMs
                          << " ms: the test never opened it (a step waited on the held work?); let through";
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

    // Blocks until a thread stands at the gate (or has passed it); false,
    // with a failure naming the gate, when none came within `ms`.
    bool waitUntilReached(int ms = DefaultBoundMs) const
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        if (m_state->changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_state->reached; })) {
            return true;
        }
        ADD_FAILURE() << "nothing came to the gate \"" << m_state->name << "\" within " << ms << " ms";
        return false;
    }

    const std::string &name() const { return m_state->name; }

private:
    struct State {
        State(std::string n, int bound) : name(std::move(n)), boundMs(bound) {}
        const std::string name;
        const int boundMs;
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
        bool opened = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace testsupport
