#pragma once
// Files whose opening never returns by itself, and a watchdog that frees
// whatever blocks on them, so that a test of code that must never open such
// files fails instead of hanging.
//
// A blocking folder holds a sub-folder "inner", the pipes "x.jpg" and
// "pipe" (an open for reading waits for a writer) and the regular file
// "kmsg", held under a write lease while the system grants one: any other
// open of it waits until the lease is dropped, as a read of /proc/kmsg
// waits for a kernel message. The lease's break signal (SIGIO) is ignored
// while the folder lives.

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {

class BlockingFolder {
public:
    // Makes the entries in `path` (which must exist).
    explicit BlockingFolder(const QString &path);
    ~BlockingFolder();
    BlockingFolder(const BlockingFolder &) = delete;
    BlockingFolder &operator=(const BlockingFolder &) = delete;

    const QString &path() const { return m_path; }
    // The names of the blocking entries.
    QStringList blockingNames() const;
    // True when "kmsg" is held under its lease (false where the system
    // grants none: then it is a plain file and only the pipes block).
    bool leased() const { return m_leaseFd >= 0; }
    // Frees every open waiting on the entries, now and from now on: each
    // pipe is opened for writing and closed (a waiting reader sees the end
    // of the data), and the lease is dropped. Safe on any thread.
    void unblock();

private:
    QString m_path;
    std::atomic<int> m_leaseFd{-1};
    void (*m_oldSigio)(int) = nullptr;
};

// Arms on construction: when it has not been disarmed `milliseconds` later,
// it counts as fired and frees the folder's waiters (again and again, until
// it is disarmed), so the blocked code runs on and the test can fail.
class BlockWatchdog {
public:
    BlockWatchdog(BlockingFolder &folder, int milliseconds);
    ~BlockWatchdog();
    BlockWatchdog(const BlockWatchdog &) = delete;
    BlockWatchdog &operator=(const BlockWatchdog &) = delete;

    // Stops it; true when it had fired.
    bool disarm();
    bool fired() const { return m_fired; }

private:
    void run(int milliseconds);

    BlockingFolder &m_folder;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_disarmed = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

} // namespace testsupport
