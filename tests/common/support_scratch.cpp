/*
 * Scoped test fixtures and file helpers. ScopedCacheHome points XDG_CACHE_HOME at its own
 * temporary folder and restores the old value when it is destroyed. ScopedTmpfs mounts a tmpfs on
 * its temporary folder, keeps the reason if mounting fails, and detaches the mount when destroyed.
 * panoramaSet and panoramaPhotos find shared photo sets under SKYLACE_TEST_DATA, or under the
 * built-in default when that variable is empty. readAll and writeAll wrap QFile.
 */
#include "support_scratch.h"

#include <QFile>

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/mount.h>

namespace fixtures {

ScopedCacheHome::ScopedCacheHome()
{
    const char *previous = std::getenv("XDG_CACHE_HOME");
    // Keeping a separate flag tells "unset" apart from "set to empty", so the destructor either
    // restores the value or unsets the variable.
    m_hadPrevious = previous != nullptr;
    if (previous) {
        m_previous = previous;
    }
    // m_dir is a member, so its temporary folder already exists before this body runs; the last
    // argument 1 overwrites any earlier value.
    setenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.path()).constData(), 1);
}

ScopedCacheHome::~ScopedCacheHome()
{
    if (m_hadPrevious) {
        setenv("XDG_CACHE_HOME", m_previous.constData(), 1);
    } else {
        unsetenv("XDG_CACHE_HOME");
    }
}

ScopedTmpfs::ScopedTmpfs(int sizeKiB, Mode mode)
{
    // Without a folder there is nothing to mount on; m_mounted stays false, so ok() reports the
    // failure.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(sizeKiB) + "k,mode=0755";
    // The read-only mode adds MS_RDONLY, so every write under path() fails.
    const unsigned long flags = MS_NOSUID | MS_NODEV | (mode == ReadOnly ? MS_RDONLY : 0);
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", flags, options.constData()) != 0) {
        // errno from the failed mount, for example the message for EPERM when the test runs
        // without the superuser.
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

ScopedTmpfs::~ScopedTmpfs()
{
    // The body runs before the members are destroyed, so the mount is detached before m_dir
    // removes its folder; MNT_DETACH detaches it even if files inside are still open.
    if (m_mounted) {
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
}

QString panoramaSet(const QString &name)
{
    // An unset variable and an empty one both fall back to the default.
    QString root = QString::fromLocal8Bit(qgetenv("SKYLACE_TEST_DATA"));
    if (root.isEmpty()) {
        root = QStringLiteral(SKYLACE_DEFAULT_TEST_DATA);
    }
    const QString dir = QDir(root).filePath(QStringLiteral("panoramas/") + name);
    // Clean and absolute, as the file dialogs and the folder tree give paths.
    const QFileInfo info(dir);
    // A set that does not exist gives an empty string, which panoramaPhotos checks for.
    return info.isDir() ? QDir::cleanPath(info.absoluteFilePath()) : QString();
}

QStringList panoramaPhotos(const QString &name)
{
    const QString folder = panoramaSet(name);
    if (folder.isEmpty()) {
        return {};
    }
    QStringList photos;
    const QDir dir(folder);
    // Only plain files, sorted by name; subfolders are left out.
    for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
        photos << dir.filePath(file);
    }
    return photos;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened and an empty file both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // The file is truncated on open, so a short write leaves it altered even though the call
    // returns false.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace fixtures
