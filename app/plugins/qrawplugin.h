#pragma once
// The camera RAW reader as a static image-format plug-in. It only reads.
// The toolkit asks it for capabilities and handlers from any thread; it
// holds no state.

#include <QImageIOPlugin>
#include <QStringList>

class QRawPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "raw.json")

public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format = QByteArray()) const override;
};

// The file suffixes the RAW reader answers to by name.
QStringList rawFormatKeys();
