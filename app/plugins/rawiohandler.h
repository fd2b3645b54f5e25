#pragma once
// Reads one camera RAW file through LibRaw. A handler belongs to the reader
// that created it and is used by one thread at a time; each handler has its
// own LibRaw object (the thread-safe build), so several threads may read
// photos at once; the development step itself runs one at a time in the
// process, because LibRaw's interpolation is not safe to run twice at once.
//
// A request smaller than the camera's embedded preview is served from the
// preview when the preview has the image's aspect; anything else develops
// the raw data in full.

#include <QImageIOHandler>
#include <QSize>

#include <memory>

class RawIOHandlerPrivate;

class RawIOHandler : public QImageIOHandler {
public:
    RawIOHandler();
    ~RawIOHandler() override;

    bool canRead() const override;
    bool read(QImage *image) override;

    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant &value) override;
    bool supportsOption(ImageOption option) const override;

    // Whether LibRaw opens the device's data. LibRaw reads only the parts
    // it identifies the file by; the device's position is kept.
    static bool probe(QIODevice *device);

private:
    // Whether LibRaw identifies the device's data as a camera RAW, reading
    // from the device's start only what it looks at.
    static bool identifies(QIODevice *device);
    bool load(QIODevice *device) const;

    std::unique_ptr<RawIOHandlerPrivate> d;
};
