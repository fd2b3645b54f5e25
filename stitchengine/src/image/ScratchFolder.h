#pragma once
// The folder every engine context keeps its scratch files in.
//
// All contexts of a user share one root, "<cache>/Panorama"; each context
// works in a subfolder of its own that nobody else writes to or removes.
// The context holds an exclusive file lock on an owner file inside its
// subfolder for as long as the subfolder exists, so the lock tells a live
// context's folder from one left behind by a process that ended without
// destroying its context: the kernel drops the lock with the process.
// Making a subfolder and sweeping away abandoned ones happen under a lock
// on the root, so a sweep never meets a subfolder whose owner has not
// locked it yet.

#include <QString>

class CScratchFolder {
public:
    CScratchFolder() = default;
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder &) = delete;
    CScratchFolder &operator=(const CScratchFolder &) = delete;

    // The shared root for the user's writable cache location, cleaned
    // ("<cache>/Panorama"); empty when the cache location is empty or
    // relative.
    static QString Root();

    // Makes the root when missing, removes the subfolders of contexts that
    // no longer live and makes and locks a new subfolder. True when this
    // object holds a subfolder afterwards (also when it held one already
    // that still exists). A root that is a link or not a folder is refused.
    // On failure *pnErrno (when given) receives the system's reason.
    bool Make(int *pnErrno = nullptr);
    // Removes the subfolder with everything in it and drops the lock.
    // Anything else under the root stays.
    void Remove();

    // The subfolder's absolute path; empty while none is held.
    const QString &Path() const { return m_strPath; }

    // Name prefix of the subfolders; the rest is made unique by mkdtemp.
    static constexpr const char *kPrefix = "ctx-";
    // The owner file inside a subfolder and the lock file of the root.
    static constexpr const char *kOwnerFile = ".owner";
    static constexpr const char *kRootLockFile = ".lock";

private:
    QString m_strPath;
    int m_nOwnerFd = -1;
};

// Removes every subfolder under `strRoot` whose owner no longer holds its
// lock, and subfolders left without an owner file. The caller holds the
// root's lock. Returns the number of subfolders removed.
int SweepAbandonedScratch(const QString &strRoot);

// True when the file system of `strPath` has no room left: fewer than
// kNearlyFullBytes free for unprivileged users, or no free inodes.
bool ScratchVolumeFull(const QString &strPath);
constexpr long long kNearlyFullBytes = 1 << 20;
