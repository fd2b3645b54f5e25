#pragma once
// The HEIF/HEIC reader and writer as a static image-format plug-in. The
// toolkit asks it for capabilities and handlers from any thread; it holds
// no state.

#include <QImageIOPlugin>

class QHeifPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "heif.json")

public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format = QByteArray()) const override;
};
