#pragma once
// Bounds shared by the HEIF and RAW readers: both read a whole file into
// memory before parsing it, and both hand images of declared sizes to the
// toolkit, so both refuse what could not sensibly be held.

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

namespace imageplugins {

// Files larger than this are refused instead of being read whole.
constexpr qint64 kMaxFileBytes = qint64(1) << 30;

enum class ReadResult { Ok, Empty, TooLarge };

// Reads everything from the device's current position to its end into
// `out`, unless that is more than kMaxFileBytes. A random-access device is
// refused from its size alone, before anything is read.
ReadResult readWholeDevice(QIODevice *device, QByteArray *out);

// Whether an image of width × height pixels of `bytesPerPixel` bytes may be
// allocated: both sides positive, the byte counts computed in 64 bits, a
// row within an int, and the whole within the image reader's allocation
// limit when one is set.
bool imageSizeAllowed(qint64 width, qint64 height, int bytesPerPixel);

// The most reading one image from `device` may hold at once, in bytes: what
// the caller gave with setDecodeBudget for this device, else the image
// reader's allocation limit; 0 when there is no bound.
qint64 decodeBudget(const QIODevice *device);
void setDecodeBudget(QIODevice *device, qint64 bytes);

} // namespace imageplugins
