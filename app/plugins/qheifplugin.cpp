/*
 * Gives the toolkit HEIF handlers. capabilities decides from the format name or, given a device,
 * from its header; create binds a new QHeifHandler to the device and format.
 */
#include "qheifplugin.h"

#include "qheifhandler.h"

QImageIOPlugin::Capabilities QHeifPlugin::capabilities(QIODevice *device, const QByteArray &format) const
{
    const bool formatMatches = format == "heic" || format == "heics" || format == "heif" || format == "heifs";
    // Any other named format gets nothing; an empty name goes on to the device checks.
    if (!format.isEmpty() && !formatMatches) {
        return {};
    }
    if (!device) {
        // With a name and no device, both reading and writing are claimed.
        return formatMatches ? Capabilities(CanRead | CanWrite) : Capabilities();
    }
    Capabilities caps;
    if (device->isReadable() && QHeifHandler::canRead(device)) {
        caps |= CanRead;
    }
    if (device->isWritable()) {
        caps |= CanWrite;
    }
    return caps;
}

QImageIOHandler *QHeifPlugin::create(QIODevice *device, const QByteArray &format) const
{
    auto *handler = new QHeifHandler;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}
