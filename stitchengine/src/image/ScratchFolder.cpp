/*
 * Gives each engine context a private scratch subfolder under one shared per-user root, and
 * removes subfolders whose owning process has ended. Make creates the root and takes an exclusive
 * flock on its lock file. Still under that lock, it sweeps abandoned subfolders, makes a new
 * subfolder with mkdtemp and locks that subfolder's owner file. The root lock is released when the
 * RootLock goes out of scope at the end of Make. The owner descriptor stays open in m_nOwnerFd
 * while the subfolder is held, so its lock marks the folder as live. Remove, which the destructor
 * also calls, deletes the tree and then closes that descriptor.
 */
#include "image/ScratchFolder.h"

#include "image/ScratchStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Retries open when a signal interrupts it and returns -1 with errno set on failure. O_NOFOLLOW
// makes the open fail when the last path component is a symbolic link. O_CLOEXEC keeps the
// descriptor from staying open in a program started with exec.
int OpenForLock(const QString &strPath, int nFlags)
{
    const QByteArray path = QFile::encodeName(strPath);
    int fd;
    do {
        fd = ::open(path.constData(), nFlags | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Retries when a signal interrupts a blocking wait; returns 0, or -1 with errno from the last
// attempt.
int LockFd(int fd, int nOperation)
{
    int rc;
    do {
        rc = ::flock(fd, nOperation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// The root's lock, held for the life of the object.
class RootLock {
public:
    // Blocks until the exclusive lock is granted, so Make calls in different processes run one at
    // a time. errno is saved before close can overwrite it, so error() reports the failing open or
    // flock.
    explicit RootLock(const QString &strRoot)
    {
        m_fd = OpenForLock(strRoot + QLatin1Char('/') + QLatin1String(CScratchFolder::kRootLockFile), O_RDWR | O_CREAT);
        if (m_fd < 0) {
            m_nErrno = errno;
            return;
        }
        if (LockFd(m_fd, LOCK_EX) != 0) {
            m_nErrno = errno;
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RootLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd); // drops the lock
        }
    }
    RootLock(const RootLock &) = delete;
    RootLock &operator=(const RootLock &) = delete;

    bool ok() const { return m_fd >= 0; }
    int error() const { return m_nErrno; }

private:
    int m_fd = -1;
    int m_nErrno = 0;
};

// lstat does not follow links, so a symbolic link to a folder counts as not a folder.
bool IsRealFolder(const QString &strPath)
{
    struct stat st;
    return ::lstat(QFile::encodeName(strPath).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

CScratchFolder::~CScratchFolder()
{
    Remove();
}

QString CScratchFolder::Root()
{
    const QString strCache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // An empty or relative cache location would put the folder under the
    // root or the working folder.
    if (strCache.isEmpty() || !QDir::isAbsolutePath(strCache)) {
        return QString();
    }
    return QDir::cleanPath(strCache + QStringLiteral("/Panorama"));
}

bool CScratchFolder::Make(int *pnErrno)
{
    auto fail = [pnErrno](int nErrno) {
        if (pnErrno) {
            *pnErrno = nErrno;
        }
        return false;
    };
    // A held path that still exists is kept as is. Remove clears the path and closes the old owner
    // descriptor before a new subfolder is made.
    if (!m_strPath.isEmpty()) {
        if (IsRealFolder(m_strPath)) {
            return true;
        }
        // Somebody removed it under the context: start a new one.
        Remove();
    }
    const QString strRoot = Root();
    if (strRoot.isEmpty()) {
        return fail(ENOENT);
    }
    const QByteArray root = QFile::encodeName(strRoot);
    // mkpath creates the folder that will contain the root, with any missing ancestors. When errno
    // was left at 0, EACCES is reported instead.
    if (!QDir().mkpath(QFileInfo(strRoot).path())) {
        return fail(errno != 0 ? errno : EACCES);
    }
    // EEXIST is accepted because another context may have made the root already; the lstat check
    // below decides whether it is usable.
    if (::mkdir(root.constData(), 0700) != 0 && errno != EEXIST) {
        return fail(errno);
    }
    // Never work in (and later sweep) a folder somebody else points at.
    if (!IsRealFolder(strRoot)) {
        return fail(ENOTDIR);
    }

    // Held until Make returns, across the sweep, mkdtemp and the owner lock. This is what lets the
    // sweep treat a subfolder with no owner file as abandoned.
    RootLock lock(strRoot);
    if (!lock.ok()) {
        return fail(lock.error());
    }
    SweepAbandonedScratch(strRoot);

    // mkdtemp replaces the six X characters with unique ones and creates the folder with mode
    // 0700.
    QByteArray pattern = root + '/' + kPrefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return fail(errno);
    }
    const QString strPath = QFile::decodeName(pattern);
    // O_EXCL requires the owner file to be new, and LOCK_NB fails at once instead of waiting. On
    // either failure the fresh subfolder is removed again.
    const int fd = OpenForLock(strPath + QLatin1Char('/') + QLatin1String(kOwnerFile), O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0 || LockFd(fd, LOCK_EX | LOCK_NB) != 0) {
        const int nErrno = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        RemoveFolderTree(strPath);
        return fail(nErrno);
    }
    m_strPath = strPath;
    m_nOwnerFd = fd;
    return true;
}

void CScratchFolder::Remove()
{
    // The path is cleared before removal, so a repeat call does nothing. The owner descriptor is
    // closed only afterwards, so the folder stays marked live while its contents are deleted.
    const QString strPath = m_strPath;
    m_strPath.clear();
    try {
        if (!strPath.isEmpty()) {
            RemoveFolderTree(strPath);
        }
    } catch (const std::bad_alloc &) {
        // What is left goes with the next sweep: the lock is dropped below.
    }
    if (m_nOwnerFd >= 0) {
        ::close(m_nOwnerFd);
        m_nOwnerFd = -1;
    }
}

int SweepAbandonedScratch(const QString &strRoot)
{
    int nRemoved = 0;
    const QDir root(strRoot);
    // Lists only real folders whose names start with kPrefix; Hidden also admits names beginning
    // with a dot.
    const QStringList names = root.entryList(QStringList{QLatin1String(CScratchFolder::kPrefix) + QLatin1Char('*')},
                                             QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &strName : names) {
        const QString strPath = strRoot + QLatin1Char('/') + strName;
        if (!IsRealFolder(strPath)) {
            continue;
        }
        const int fd = OpenForLock(strPath + QLatin1Char('/') + QLatin1String(CScratchFolder::kOwnerFile), O_RDONLY);
        if (fd < 0) {
            // Made but never locked: its maker ended between the two steps,
            // for every maker holds the root's lock across both.
            if (errno == ENOENT) {
                nRemoved += RemoveFolderTree(strPath) ? 1 : 0;
            }
            continue;
        }
        // A live owner holds the lock; a dead one's lock is gone.
        if (LockFd(fd, LOCK_EX | LOCK_NB) == 0) {
            nRemoved += RemoveFolderTree(strPath) ? 1 : 0;
        }
        ::close(fd);
    }
    return nRemoved;
}

bool ScratchVolumeFull(const QString &strPath)
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(strPath).constData(), &st) != 0) {
        // A failed statvfs is reported as not full.
        return false;
    }
    // f_bavail counts blocks available to unprivileged users, in units of f_frsize. For example,
    // 200 blocks of 4096 bytes is 819200 bytes, which is below kNearlyFullBytes (1048576), so the
    // volume counts as full.
    const unsigned long long nFree = static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
    // File systems that report zero inodes in total are not called full for lack of inodes.
    return nFree < static_cast<unsigned long long>(kNearlyFullBytes) || (st.f_files > 0 && st.f_favail == 0);
}
