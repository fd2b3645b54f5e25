/*
 * Gives the toolkit camera RAW handlers, for reading only. capabilities claims a listed suffix or
 * a TIFF name outright; otherwise it asks RawIOHandler::probe, but only for an unnamed format on a
 * readable device. create binds a new RawIOHandler to the device and format.
 */
#include "qrawplugin.h"

#include "rawiohandler.h"

QStringList rawFormatKeys()
{
    return {QStringLiteral("crw"), QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("arw"),
            QStringLiteral("sr2"), QStringLiteral("srf"), QStringLiteral("nef"), QStringLiteral("nrw"),
            QStringLiteral("raf"), QStringLiteral("orf"), QStringLiteral("dng"), QStringLiteral("pef"),
            QStringLiteral("mrw"), QStringLiteral("rw2"), QStringLiteral("raw")};
}

QImageIOPlugin::Capabilities QRawPlugin::capabilities(QIODevice *device, const QByteArray &format) const
{
    // The comparison is case-sensitive: "CR2" is not among the keys.
    if (rawFormatKeys().contains(QString::fromLatin1(format), Qt::CaseSensitive)) {
        return CanRead;
    }
    // DNG files are TIFF files; a reader told "tiff" may be handed one.
    if (format == "tif" || format == "tiff") {
        return CanRead;
    }
    // An unknown name, or no device to look at, gets nothing.
    if (!format.isEmpty() || !device) {
        return {};
    }
    if (device->isReadable() && RawIOHandler::probe(device)) {
        return CanRead;
    }
    return {};
}

QImageIOHandler *QRawPlugin::create(QIODevice *device, const QByteArray &format) const
{
    auto *handler = new RawIOHandler;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}
