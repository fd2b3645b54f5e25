#pragma once
// Scratch folders for tests.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace fixtures {

// Points XDG_CACHE_HOME at a fresh temporary folder for as long as it lives,
// so an engine context's scratch folder never meets another test's.
class ScopedCacheHome {
public:
    ScopedCacheHome();
    ~ScopedCacheHome();
    ScopedCacheHome(const ScopedCacheHome &) = delete;
    ScopedCacheHome &operator=(const ScopedCacheHome &) = delete;

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

// A small tmpfs mounted on a fresh temporary folder for as long as it
// lives: a file system that fills up after `sizeKiB`, or one that cannot be
// written at all. Mounting needs the superuser; ok() is false otherwise
// and the test skips.
class ScopedTmpfs {
public:
    enum Mode { Writable, ReadOnly };
    explicit ScopedTmpfs(int sizeKiB, Mode mode = Writable);
    ~ScopedTmpfs();
    ScopedTmpfs(const ScopedTmpfs &) = delete;
    ScopedTmpfs &operator=(const ScopedTmpfs &) = delete;

    bool ok() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    // Why it could not be mounted.
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

// The shared photo sets (../shared/data/panoramas/<name>), or an empty string
// when they are not there.
QString panoramaSet(const QString &name);
// The photos of a shared set in file-name order, or an empty list when the
// sets are not there.
QStringList panoramaPhotos(const QString &name);

// A file's bytes, or empty when it cannot be read.
QByteArray readAll(const QString &path);
// Replaces a file's content; false when it cannot be written whole.
bool writeAll(const QString &path, const QByteArray &bytes);

} // namespace fixtures
