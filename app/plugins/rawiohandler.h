#pragma once
// Reads one camera RAW file through LibRaw. A handler belongs to the reader
// that created it and is used by one thread at a time; each handler has its
// own LibRaw object (the thread-safe build), so several threads may read
// photos at once; the development step itself runs one at a time in the
// process, because LibRaw's interpolation is not safe to run twice at once.
//
// A request smaller than the camera's embedded preview is served from the
// preview when the preview's picture (its JPEG's own size, not what its
// directory claims) has the image's aspect; anything else develops the raw
// data in full, as does a read whose preview proves unreadable once
// unpacked. What a read holds is counted from the sizes LibRaw reports once
// the file is opened, before anything is unpacked (the file's bytes, the
// raw plane, the developed image and its copies, the processed output and
// the picture handed on; a read from the preview with the development it
// would give way to), and kept within the device's decode budget
// (imageplugins::decodeBudget): a read that would pass it takes a cheaper
// road where one serves the request (LibRaw's half-size development for a
// request of at most half the size, or the embedded preview for any
// reduced one), else it is refused before LibRaw unpacks.

#include <QImageIOHandler>
#include <QSize>

#include <memory>

class RawIOHandlerPrivate;

// How a read of a camera RAW goes, and what it holds at its peak.
struct RawReadPlan {
    enum class Road { Unreadable, Preview, Developed, HalfSize, TooLarge };
    Road road = Road::Unreadable;
    // The most the read holds at once on that road; for TooLarge, on the
    // cheapest road that serves the request.
    qint64 bytes = 0;
};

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

    // How reading the camera RAW on `device` at `requested` (upright; an
    // invalid size asks for the full size) goes within `budget` bytes (0:
    // no bound), as `read` decides it, told from what LibRaw reads to open
    // the file: the file is not read whole and nothing is unpacked. The
    // device's position is kept; the file's bytes count as read whole.
    static RawReadPlan plan(QIODevice *device, QSize requested, qint64 budget);

private:
    // Whether LibRaw identifies the device's data as a camera RAW, reading
    // from the device's start only what it looks at; with `size`, the
    // image's upright size as LibRaw reports it.
    static bool identifies(QIODevice *device, QSize *size = nullptr);
    bool load(QIODevice *device) const;
    // The embedded preview turned upright, or the image developed (at half
    // size where asked); either lets go of LibRaw and the file's bytes. A
    // null picture when it cannot be had: for the preview, also when its
    // picture is not the size it was chosen at.
    QImage readPreview();
    QImage develop(bool halfSize);

    std::unique_ptr<RawIOHandlerPrivate> d;
};
