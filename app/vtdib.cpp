#include "vtdib.h"

#include "vtpixelrows.h"

#include <QtEndian>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kHeaderBytes = 40;

// One picture row into one DIB row of blue, green, red. The formats that
// photo decoders hand out are packed here directly; any other row is
// converted on its own, exactly as a whole-image conversion to RGB888 would
// convert it.
void packRow(const QImage &image, int y, uint8_t *dst)
{
    const int width = image.width();
    const uchar *src = image.constScanLine(y);
    switch (image.format()) {
    case QImage::Format_RGB32:
        // Each pixel is stored as one word whose low three bytes are blue,
        // green, red.
        VtPixelRows::argbToBgr(reinterpret_cast<const uint32_t *>(src), dst, width);
        return;
    case QImage::Format_RGB888:
        VtPixelRows::swapRedBlue(src, dst, width);
        return;
    case QImage::Format_BGR888:
        std::memcpy(dst, src, size_t(width) * 3);
        return;
    case QImage::Format_RGBX8888:
        for (int x = 0; x < width; ++x, src += 4, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
        return;
    case QImage::Format_Grayscale8:
        for (int x = 0; x < width; ++x, dst += 3) {
            dst[0] = dst[1] = dst[2] = src[x];
        }
        return;
    default:
        break;
    }
    QImage row(src, width, 1, image.bytesPerLine(), image.format());
    if (image.colorCount() > 0) {
        row.setColorTable(image.colorTable());
    }
    const QImage rgb = row.convertToFormat(QImage::Format_RGB888);
    VtPixelRows::swapRedBlue(rgb.constScanLine(0), dst, width);
}

} // namespace

namespace VtDib {

void *allocateLarge(size_t size)
{
    void *block = std::malloc(size);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t LargePage = size_t(2) * 1024 * 1024;
    if (block && size >= LargePage) {
        // Only the pages wholly inside the block: its neighbours on the heap
        // keep theirs. Advice only; where it is refused nothing changes.
        static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
        if (end > begin) {
            (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
        }
    }
#endif
    return block;
}

void *allocate(int width, int height, size_t *bytes)
{
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    const uint64_t rowBytes = uint64_t(stride(width)) * uint64_t(height);
    if (rowBytes > std::numeric_limits<uint32_t>::max() - kHeaderBytes) {
        return nullptr;
    }
    auto *block = static_cast<uint8_t *>(allocateLarge(kHeaderBytes + size_t(rowBytes)));
    if (!block) {
        return nullptr;
    }
    std::memset(block, 0, kHeaderBytes);
    qToLittleEndian<quint32>(40, block);
    qToLittleEndian<quint32>(static_cast<uint32_t>(width), block + 4);
    qToLittleEndian<quint32>(static_cast<uint32_t>(height), block + 8);
    qToLittleEndian<quint16>(1, block + 12);
    qToLittleEndian<quint16>(24, block + 14);
    qToLittleEndian<quint32>(static_cast<uint32_t>(rowBytes), block + 20);
    qToLittleEndian<quint32>(72, block + 24);
    qToLittleEndian<quint32>(72, block + 28);
    if (bytes) {
        *bytes = kHeaderBytes + size_t(rowBytes);
    }
    return block;
}

void *pack(const QImage &image, size_t *bytes)
{
    if (image.isNull()) {
        return nullptr;
    }
    const int width = image.width();
    const int height = image.height();
    auto *block = static_cast<uint8_t *>(allocate(width, height, bytes));
    if (!block) {
        return nullptr;
    }
    const size_t rowStride = stride(width);
    const size_t pad = rowStride - size_t(width) * 3;
    for (int i = 0; i < height; ++i) {
        uint8_t *dst = block + kHeaderBytes + rowStride * size_t(i);
        packRow(image, height - 1 - i, dst);
        std::memset(dst + size_t(width) * 3, 0, pad);
    }
    return block;
}

} // namespace VtDib
