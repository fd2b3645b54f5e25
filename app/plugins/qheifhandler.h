#pragma once
// Reads and writes one HEIF/HEIC file through libheif. A handler belongs to
// the reader or writer that created it and is used by one thread at a time.
// The file is read into memory once, on the first read, size query, image
// count or jump, and parsed in place; decoded pixels are handed to the
// toolkit image without a copy.

#include <QImageIOHandler>

#include <memory>

struct HeifReadState;

class QHeifHandler : public QImageIOHandler {
public:
    QHeifHandler();
    ~QHeifHandler() override;

    bool canRead() const override;
    bool read(QImage *image) override;
    bool write(const QImage &image) override;

    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant &value) override;
    bool supportsOption(ImageOption option) const override;

    bool jumpToNextImage() override;
    bool jumpToImage(int imageNumber) override;
    int loopCount() const override;
    int imageCount() const override;
    int nextImageDelay() const override;
    int currentImageNumber() const override;

    // The format the first 12 bytes of the device announce ("heif",
    // "heifs", "heic" or "heics"), or empty. The device is only peeked.
    static QByteArray sniffFormat(QIODevice *device);
    static bool canRead(QIODevice *device) { return !sniffFormat(device).isEmpty(); }

private:
    void loadContext() const;

    // Filled once by loadContext; the handler's queries are const, the load
    // behind them is not.
    mutable std::unique_ptr<HeifReadState> m_readState;
    int m_quality = 50;
};
