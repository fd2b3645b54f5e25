/*
 * Builds a folder of entries whose opening blocks: two FIFOs and a file under a write lease. A
 * watchdog thread, once its timeout passes, keeps freeing whatever waits on them until it is
 * disarmed. BlockingFolder::unblock is the only link between the two and may run on the watchdog
 * thread, so the lease descriptor is atomic and is taken out exactly once.
 */
#include "support_blockingfiles.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

const char *const kPipes[] = {"x.jpg", "pipe"};
const char kLeased[] = "kmsg";

QByteArray nativePath(const QString &folder, const char *name)
{
    return QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(name));
}

} // namespace

BlockingFolder::BlockingFolder(const QString &path) : m_path(path)
{
    QDir(path).mkpath(QStringLiteral("inner"));
    for (const char *name : kPipes) {
        ::mkfifo(nativePath(path, name).constData(), 0644);
    }
    // A lease break signals the holder with SIGIO, whose default action ends the process, so the
    // signal is ignored before the lease exists; the destructor restores the old handler.
    m_oldSigio = std::signal(SIGIO, SIG_IGN);
    const int fd = ::open(nativePath(path, kLeased).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    // A few bytes that name no type, so that only reading them could tell.
    const char bytes[] = "\x01\x02\x03\x04";
    // On a short write or a refused lease, the descriptor is closed and m_leaseFd stays -1, so
    // leased() reports false and only the pipes block.
    if (::write(fd, bytes, sizeof bytes - 1) != sizeof bytes - 1 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        ::close(fd);
        return;
    }
    m_leaseFd = fd;
}

BlockingFolder::~BlockingFolder()
{
    unblock();
    std::signal(SIGIO, m_oldSigio == SIG_ERR ? SIG_DFL : m_oldSigio);
}

QStringList BlockingFolder::blockingNames() const
{
    QStringList names;
    for (const char *name : kPipes) {
        names << QLatin1String(name);
    }
    names << QLatin1String(kLeased);
    return names;
}

void BlockingFolder::unblock()
{
    for (const char *name : kPipes) {
        // Fails at once when nobody waits to read.
        const int fd = ::open(nativePath(m_path, name).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // exchange lets exactly one caller drop and close the lease, even when the watchdog thread and
    // the destructor both call unblock.
    const int fd = m_leaseFd.exchange(-1);
    if (fd >= 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        ::close(fd);
    }
}

BlockWatchdog::BlockWatchdog(BlockingFolder &folder, int milliseconds) : m_folder(folder)
{
    m_thread = std::thread([this, milliseconds] { run(milliseconds); });
}

BlockWatchdog::~BlockWatchdog()
{
    disarm();
}

bool BlockWatchdog::disarm()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_disarmed = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // m_fired is read after the join, so it holds the thread's final answer.
    return m_fired;
}

void BlockWatchdog::run(int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A wait that ends with the predicate true means the watchdog was disarmed within the time
    // limit, so it never fires.
    if (m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_disarmed; })) {
        return;
    }
    m_fired = true;
    // Repeating every 20 ms also frees opens that begin after an earlier unblock; the wait
    // releases the mutex, so disarm can still set the flag.
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_disarmed; })) {
        m_folder.unblock();
    }
}

} // namespace testsupport
