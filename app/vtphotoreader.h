#pragma once
// Reads one photo for stitching, for thumbnails and for the test host, the
// same way everywhere: only regular files, automatic orientation, a finite
// allocation limit, damaged files refused instead of half-decoded, and the
// half and quarter sizes taken from the photo as decoded rather than from
// what its header claims.
//
// Thread contract: `read` is reentrant; several threads may read photos at
// once (each call has its own file and reader). `installAllocationLimit`
// may be called from any thread; the limit is set once per process.

#include <QImage>
#include <QString>

class VtPhotoReader {
public:
    enum class Error { None, Missing, NotRegularFile, Unreadable, TooLarge, Damaged };
    struct Result {
        QImage image;
        Error error = Error::None;
        QString reason;
    };

    // The image reader's allocation limit, and the most a decoded photo may
    // take at four bytes per pixel.
    static constexpr int AllocationLimitMiB = 2048;

    // Sets the image reader's allocation limit to AllocationLimitMiB, once
    // per process. The program's main, the test host and the test mains call
    // it; `read` makes sure of it too.
    static void installAllocationLimit();

    // Reads the photo at `path` upright (the file's orientation applied).
    // Scale option 0 gives the photo at full size, 1 at (width >> 1,
    // height >> 1), 2 at (width >> 2, height >> 2) of the upright photo. A
    // refused photo gives a null image, the error and a reason for people.
    static Result read(const QString &path, int scaleOption);

    // The short name of an error: "missing", "not a regular file",
    // "unreadable", "too large", "damaged"; empty for Error::None.
    static QString errorText(Error error);
};
