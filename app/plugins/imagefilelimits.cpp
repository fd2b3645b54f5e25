/*
 * Bounds image input before decoding. It reads a whole device into memory unless that passes
 * kMaxFileBytes, and checks that an image's byte size keeps rows within int and fits Qt's
 * allocation limit. It also keeps a per-device decode budget in a dynamic property, which falls
 * back to that limit in bytes.
 */
#include "imagefilelimits.h"

#include <QIODevice>
#include <QImageReader>
#include <QVariant>

#include <algorithm>
#include <climits>

namespace imageplugins {

ReadResult readWholeDevice(QIODevice *device, QByteArray *out)
{
    out->clear();
    if (!device->isSequential()) {
        // A random-access device reports its size up front, so an oversize file is refused before
        // anything is read.
        const qint64 remaining = device->size() - device->pos();
        if (remaining > kMaxFileBytes) {
            return ReadResult::TooLarge;
        }
        *out = device->readAll();
        return out->isEmpty() ? ReadResult::Empty : ReadResult::Ok;
    }
    // A stream tells no size: read in chunks and stop past the bound.
    constexpr qint64 kChunk = qint64(1) << 20;
    for (;;) {
        const QByteArray chunk = device->read(kChunk);
        if (chunk.isEmpty()) {
            break;
        }
        // The bound is checked before appending, so out never exceeds kMaxFileBytes, and it is
        // emptied on refusal.
        if (out->size() + chunk.size() > kMaxFileBytes) {
            out->clear();
            return ReadResult::TooLarge;
        }
        out->append(chunk);
    }
    return out->isEmpty() ? ReadResult::Empty : ReadResult::Ok;
}

bool imageSizeAllowed(qint64 width, qint64 height, int bytesPerPixel)
{
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0) {
        return false;
    }
    const qint64 rowBytes = width * bytesPerPixel;
    if (rowBytes > INT_MAX) {
        return false;
    }
    // rowBytes < 2^31 and height < 2^63 / 2^31 keeps the product in range.
    if (height > (qint64(1) << 31)) {
        return false;
    }
    const qint64 totalBytes = rowBytes * height;
    const int limitMegabytes = QImageReader::allocationLimit();
    // A limit of zero or less means no limit. With 256 MB, 4096 × 4096 × 4 bytes (64 MiB) passes.
    return limitMegabytes <= 0 || totalBytes <= qint64(limitMegabytes) * 1024 * 1024;
}

namespace {
const char *const kDecodeBudgetProperty = "skylaceDecodeBudget";
}

qint64 decodeBudget(const QIODevice *device)
{
    if (device) {
        const QVariant given = device->property(kDecodeBudgetProperty);
        if (given.isValid()) {
            // A stored negative budget reads as zero.
            return std::max<qint64>(given.toLongLong(), 0);
        }
    }
    // Shifting megabytes left by 20 gives bytes, so 256 becomes 268435456.
    return qint64(std::max(QImageReader::allocationLimit(), 0)) << 20;
}

void setDecodeBudget(QIODevice *device, qint64 bytes)
{
    if (device) {
        device->setProperty(kDecodeBudgetProperty, QVariant::fromValue(std::max<qint64>(bytes, 0)));
    }
}

} // namespace imageplugins
