#include "vtimagesaver.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace {

QString failure(const QString &path, const QString &reason)
{
    return QCoreApplication::translate("VtImageSaver", "Cannot save %1: %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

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

    // QSaveFile writes a temporary file and renames it over the target on
    // commit; it never falls back to writing the target in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {false, failure(path, file.errorString())};
    }
    QImageWriter writer(&file, format);
    if (encoding == Encoding::OptimizedProgressive) {
        writer.setOptimizedWrite(true);
        writer.setProgressiveScanWrite(true);
    }
    if (!writer.write(image)) {
        const QString reason = writer.errorString();
        file.cancelWriting();
        return {false, failure(path, reason)};
    }
    if (!file.commit()) {
        return {false, failure(path, file.errorString())};
    }
    return {true, QString()};
}
