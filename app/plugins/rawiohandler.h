#pragma once
// Reads one camera RAW file through LibRaw. A handler belongs to the reader
// that created it and is used by one thread at a time; each handler has its
// own LibRaw object (the thread-safe build), so several threads may read
// photos at once.
//
// A request smaller than the camera's embedded preview is served from the
// preview; anything else develops the raw data in full.

#include <QImageIOHandler>
#include <QSize>

#include <memory>

class RawIOHandlerPrivate;

class RawIOHandler : public QImageIOHandler
{
public:
    RawIOHandler();
    ~RawIOHandler() override;

    bool canRead() const override;
    bool read(QImage *image) override;

    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant &value) override;
    bool supportsOption(ImageOption option) const override;

    // Whether LibRaw opens the device's data. Reads the device whole.
    static bool probe(QIODevice *device);

private:
    bool load(QIODevice *device) const;

    std::unique_ptr<RawIOHandlerPrivate> d;
};
