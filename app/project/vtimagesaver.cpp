#include "vtimagesaver.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString failure(const QString &path, const QString &reason)
{
    return QCoreApplication::translate("VtImageSaver", "Cannot save %1: %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

// The new file gets the permission bits of the one it replaces (set-id
// bits aside); run as the superuser, also its owner and group, so that
// saving over a user's file does not hand it to the superuser.
void keepModeAndOwner(QSaveFile &file, const struct stat &existing)
{
    const int fd = file.handle();
    if (fd < 0) {
        return;
    }
    if (::geteuid() == 0 && (existing.st_uid != 0 || existing.st_gid != 0)) {
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            qWarning("VtImageSaver: cannot keep the owner of the replaced file: %s", std::strerror(errno));
        }
    }
    if (::fchmod(fd, existing.st_mode & 0777) != 0) {
        qWarning("VtImageSaver: cannot keep the mode of the replaced file: %s", std::strerror(errno));
    }
}

// Passes what a writer encodes on to the file and keeps the system's reason
// for the first write the file refused: a writer that meets a full disk
// has no reason of its own to give ("Unknown error"), and later writes
// clear the file's.
class ReasonKeepingDevice : public QIODevice {
public:
    explicit ReasonKeepingDevice(QSaveFile &file) : m_file(file) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    const QString &reason() const { return m_reason; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        errno = 0;
        const qint64 written = m_file.write(data, size);
        const int error = errno;
        if (written != size && m_reason.isEmpty()) {
            m_reason = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : m_file.errorString();
        }
        return written;
    }

private:
    QSaveFile &m_file;
    QString m_reason;
};

} // namespace

QByteArray VtImageSaver::formatFor(const QString &path)
{
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (suffix.isEmpty() || !QImageWriter::supportedImageFormats().contains(suffix)) {
        return QByteArray();
    }
    return suffix;
}

VtImageSaver::Result VtImageSaver::save(const QImage &image, const QString &path, Encoding encoding)
{
    const QByteArray format = formatFor(path);
    if (format.isEmpty() || image.isNull()) {
        // Let the writer say what it refuses, without touching the disk: it
        // gives up before encoding anything.
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        QImageWriter refusal(&sink, format.isEmpty() ? QFileInfo(path).suffix().toLatin1() : format);
        QString reason = refusal.write(image) ? QString() : refusal.errorString();
        if (reason.isEmpty()) {
            reason = QCoreApplication::translate("VtImageSaver", "Unsupported image format");
        }
        return {false, failure(path, reason)};
    }

    // The file a link names is the one replaced; its mode and owner are
    // what the new file keeps.
    const QString target = QFileInfo(path).isSymLink() ? QFileInfo(path).canonicalFilePath() : path;
    struct stat existing;
    const bool replacing = !target.isEmpty() && ::stat(QFile::encodeName(target).constData(), &existing) == 0;
    // A file nobody may write to is not replaced, not even by a user the
    // system would let do it.
    if (replacing && S_ISREG(existing.st_mode) && (existing.st_mode & 0222) == 0) {
        return {false, failure(path, QCoreApplication::translate("VtImageSaver", "The file is read-only"))};
    }

    // QSaveFile writes a temporary file and renames it over the target on
    // commit; it never falls back to writing the target in place.
    QSaveFile file(path);
    // Unbuffered: a refused write shows at once, with its reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return {false, failure(path, file.errorString())};
    }
    if (replacing && S_ISREG(existing.st_mode)) {
        keepModeAndOwner(file, existing);
    }
    ReasonKeepingDevice device(file);
    QImageWriter writer(&device, format);
    if (encoding == Encoding::OptimizedProgressive) {
        writer.setOptimizedWrite(true);
        writer.setProgressiveScanWrite(true);
    }
    const bool written = writer.write(image);
    if (!written || !device.reason().isEmpty()) {
        const QString reason = !device.reason().isEmpty() ? device.reason() : writer.errorString();
        file.cancelWriting();
        return {false, failure(path, reason)};
    }
    if (!file.commit()) {
        return {false, failure(path, file.errorString())};
    }
    return {true, QString()};
}
