#pragma once
// Reads one photo for stitching, for thumbnails and for the test host, the
// same way everywhere: only regular files, the format told by the content
// (the suffix is only a hint), automatic orientation, one size gate and a
// count of what decoding will hold before any pixel is decoded (grey,
// palette and 16-bit pictures at the size the decoding widens them to, and
// the decoder's own working memory: a progressive JPEG's coefficients), a
// finite allocation limit, damaged files
// refused instead of half-decoded, files read with plain reads (never
// mapped, so a file cut short under the reader is refused rather than
// ending the process), and the half and quarter sizes taken from the photo
// as decoded rather than from what its header claims.
//
// Thread contract: `read` is reentrant; several threads may read photos at
// once (each call has its own file and reader). `installAllocationLimit`
// may be called from any thread; the limit is set once per process. A read
// given a ReadStop may be told to stop from any thread while it runs.

#include "readstop.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <memory>

class VtPhotoReader {
public:
    // CutShort and Unsupported tell apart two kinds of damage where the
    // decoder says which: data that ends before the picture does, and a
    // picture of a kind the decoder cannot read. Stopped: the read was told
    // to stop before it ended; it says nothing of the photo.
    enum class Error { None, Missing, NotRegularFile, Unreadable, TooLarge, Damaged, CutShort, Unsupported, Stopped };
    struct Result {
        QImage image;
        Error error = Error::None;
        QString reason;
        // The format the content was read as ("jpeg", "png" ...), whatever
        // the file's suffix; empty when it was refused before.
        QByteArray format;
    };

    // What a photo's header declares, read without decoding a pixel.
    struct Declared {
        QSize full;   // upright; invalid when only decoding can tell
        QSize scaled; // upright at the scale option; invalid likewise
        // What decoding holds besides the pictures, told from the header:
        // the coefficients a JPEG of more than one scan keeps; 0 for any
        // other photo.
        qint64 decoderBytes = 0;
        // Everything decoding holds at once, where the header tells it
        // whole: for a camera RAW, what `read` counts for it (LibRaw's
        // planes and output, the file's bytes, the picture and a copy);
        // 0 for any other photo.
        qint64 heldBytes = 0;
        Error error = Error::None;
        QString reason;
    };

    // The image reader's allocation limit, the most a decoded photo may
    // take at four bytes per pixel, and the most decoding one photo may hold
    // at once (the picture as decoded, the copy a reduction widens it to,
    // the reduced picture, and the decoder's own working memory, such as the
    // whole picture's coefficients a progressive JPEG keeps at every scale).
    static constexpr int AllocationLimitMiB = 2048;
    // The most decoding a photo for a thumbnail may hold.
    static constexpr qint64 ThumbnailBudgetBytes = qint64(256) << 20;
    // The longest side a photo may have, at every scale option.
    static constexpr int MaxSide = 65535;
    // The most scans a JPEG may have. Encoders write a few (libjpeg's
    // progression 10 for colour, 6 for grey); a JPEG of more, or whose
    // scans together go over its picture's blocks more than a few times
    // the library's progression does, is refused as Unsupported (a kind
    // the program does not read, though the file may be whole) before its
    // pixels are decoded, since the decoder goes over the blocks of each
    // scan's components once per scan.
    static constexpr int MaxJpegScans = 256;
    // A JPEG is read into memory whole before it is decoded.
    static constexpr qint64 MaxJpegFileBytes = qint64(1) << 30;

    // Sets the image reader's allocation limit to AllocationLimitMiB, once
    // per process. The program's main, the test host and the test mains call
    // it; `read` makes sure of it too.
    static void installAllocationLimit();

    // The size gate: true when a photo of this stored size (width and height
    // each at most MaxSide, four bytes per pixel within the allocation
    // limit) may be decoded. `read` and `declared` refuse any other photo
    // with Error::TooLarge before decoding it.
    static bool admits(QSize size);

    // The photo's declared size, full and at the scale option, through the
    // same gate as `read`; sizes stay invalid when the format tells them
    // only by decoding. A file that cannot be opened, is no readable
    // format or fails the gate gives its error and reason.
    static Declared declared(const QString &path, int scaleOption);
    // As `declared`, and the file's data checked against its header as
    // `read` checks it before decoding (a JPEG's coded data, a BMP's pixel
    // rows): a header the data cannot bear out gives Error::Damaged, a JPEG
    // whose check would hold more than AllocationLimitMiB (a progressive
    // one's coefficients) Error::TooLarge, one of more scans than the
    // program reads Error::Unsupported. Reads the whole of a JPEG; for
    // the photo a size check is about to name.
    static Declared verified(const QString &path, int scaleOption);

    // What decoding a photo's bytes at the scale option holds in all, as
    // `decode` counts it, where their header tells it whole (a camera RAW:
    // as Declared::heldBytes); 0 for any other photo.
    static qint64 heldBytes(const QByteArray &bytes, int scaleOption);

    // Reads the photo at `path` upright (the file's orientation applied).
    // Scale option 0 gives the photo at full size, 1 at (width >> 1,
    // height >> 1), 2 at (width >> 2, height >> 2) of the upright photo. A
    // refused photo gives a null image, the error and a reason for people.
    // With `source`, a photo read successfully leaves there the file's bytes
    // exactly as they were decoded (empty for a file above MaxJpegFileBytes,
    // which is decoded from the file as it is read).
    static Result read(const QString &path, int scaleOption, QByteArray *source = nullptr);
    // As `read`, with decoding holding at most `budgetBytes`: a photo that
    // would need more is refused as TooLarge before it is decoded. Once
    // `stop` is stopped the read ends early, wherever its decoder lets it
    // (each block the toolkit's reader takes from the file, each progress
    // report of the JPEG check and of LibRaw), and gives Error::Stopped and
    // no picture, however far it came; a read never stopped gives the same
    // picture as without it.
    static Result readWithin(const QString &path, int scaleOption, qint64 budgetBytes,
                             const imageplugins::ReadStop &stop = imageplugins::ReadStop());
    // Decodes a photo's bytes as `read` decodes the file they were read
    // from (`path` gives only the suffix): the same checks, the same
    // picture to the bit.
    static Result decode(const QByteArray &bytes, const QString &path, int scaleOption);

    // A photo read as the stitch engine takes it: the packed 24-bit DIB
    // (VtDib's layout, from malloc, freed with the last copy of `dib`) of
    // exactly the picture `read` gives, byte for byte what VtDib::pack
    // makes of it. JPEG photos are decoded straight into it where they can
    // be, without the picture in between. A refused photo gives a null
    // `dib` with the error and reason `read` gives.
    struct Packed {
        std::shared_ptr<void> dib;
        size_t bytes = 0;
        QSize size;
        Error error = Error::None;
        QString reason;
    };
    static Packed readPacked(const QString &path, int scaleOption, QByteArray *source = nullptr);
    // As `decode`, into a packed DIB as readPacked gives it.
    static Packed decodePacked(const QByteArray &bytes, const QString &path, int scaleOption);

    // The short name of an error: "missing", "not a regular file",
    // "unreadable", "too large", "damaged", "cut short", "unsupported",
    // "stopped"; empty for Error::None.
    static QString errorText(Error error);
};
