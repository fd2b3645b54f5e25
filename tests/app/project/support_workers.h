#pragma once
// Helpers of the worker-thread tests: one application object per test
// process, waiting in the event loop, and a thread that may not override
// file permissions.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QThreadPool>

#include <functional>

namespace workertesting {

// The process's application object, made on first use, so that queued
// signals have an event loop to arrive in.
inline QCoreApplication *application()
{
    if (QCoreApplication::instance()) {
        return QCoreApplication::instance();
    }
    static int argc = 1;
    static char name[] = "tests_project";
    static char *argv[] = {name, nullptr};
    return new QCoreApplication(argc, argv);
}

// Runs the main thread's event loop, deferred deletions included, until
// `done` holds or `timeoutMs` has passed; tells whether `done` held.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    // Whatever the finished workers posted last.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_release(void *address);
#endif

// pool.start(worker), telling ThreadSanitizer what the pool guarantees and
// cannot show it (Qt is not built for it): everything done to the worker
// before the start happens before its run(), which takes the worker over
// on its own address.
template <typename Worker>
void startOnPool(QThreadPool &pool, Worker *worker)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(static_cast<void *>(worker));
#endif
    pool.start(worker);
}

// While it lives, the calling thread (and every thread it starts) works
// without the power to override file permissions, so that a read-only
// folder stays read-only even when the tests run as root. Threads started
// earlier are not affected.
class ScopedNoPermissionOverride {
public:
    ScopedNoPermissionOverride();
    ~ScopedNoPermissionOverride();
    ScopedNoPermissionOverride(const ScopedNoPermissionOverride &) = delete;
    ScopedNoPermissionOverride &operator=(const ScopedNoPermissionOverride &) = delete;

    // False when the thread could still override permissions (root, and the
    // power could not be given up): a read-only folder then proves nothing.
    bool holds() const;

private:
    bool m_dropped = false;
};

} // namespace workertesting
