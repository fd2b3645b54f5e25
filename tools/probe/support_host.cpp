#include "support_host.h"

#include <QImageReader>

#include <cstdlib>
#include <cstring>

namespace probe {

namespace {

void put16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

} // namespace

EngineHost::EngineHost()
{
    m_callbacks.pUser = this;
    m_callbacks.pfnProgress = &EngineHost::progress;
    m_callbacks.pfnLoadImage = &EngineHost::loadImage;
    m_callbacks.pfnFreeImage = &EngineHost::freeImage;
    m_callbacks.pfnPrepareResult = &EngineHost::prepareResult;
    m_callbacks.pfnAlloc = &EngineHost::alloc;
    m_callbacks.pfnLock = &EngineHost::lock;
    m_callbacks.pfnUnlock = &EngineHost::unlock;
    m_callbacks.pfnFree = &EngineHost::free;
}

bool EngineHost::decode(const QString &path, int scaleOption, QString *error)
{
    QImageReader::setAllocationLimit(0);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image;
    const int shift = scaleOption == 1 ? 1 : scaleOption == 2 ? 2 : 0;
    if (shift == 0) {
        image = reader.read();
    } else {
        const QSize size = reader.size();
        if (size.width() > 0 && size.height() > 0) {
            reader.setScaledSize(QSize(size.width() >> shift, size.height() >> shift));
            image = reader.read();
        } else {
            image = reader.read();
            if (!image.isNull()) {
                image = image.scaledToWidth(image.width() / (1 << shift), Qt::SmoothTransformation);
            }
        }
    }
    if (image.isNull()) {
        if (error) {
            *error = reader.errorString();
        }
        return false;
    }
    m_images.insert(path, image);
    return true;
}

void *EngineHost::packedDib(const QImage &source)
{
    const QImage image = source.format() == QImage::Format_RGB888 ? source : source.convertToFormat(QImage::Format_RGB888);
    const int width = image.width();
    const int height = image.height();
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    const size_t rowBytes = stride * static_cast<size_t>(height);
    auto *block = static_cast<uint8_t *>(std::malloc(40 + rowBytes));
    if (!block) {
        return nullptr;
    }
    std::memset(block, 0, 40);
    put32(block + 0, 40);
    put32(block + 4, static_cast<uint32_t>(width));
    put32(block + 8, static_cast<uint32_t>(height));
    put16(block + 12, 1);
    put16(block + 14, 24);
    put32(block + 20, static_cast<uint32_t>(rowBytes)); // the engine recomputes it on attaching
    put32(block + 24, 72);
    put32(block + 28, 72);
    uint8_t *rows = block + 40;
    for (int i = 0; i < height; ++i) {
        const uchar *src = image.constScanLine(height - 1 - i);
        uint8_t *dst = rows + stride * static_cast<size_t>(i);
        for (int x = 0; x < width; ++x) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            src += 3;
            dst += 3;
        }
        std::memset(dst, 0, stride - static_cast<size_t>(width) * 3);
    }
    return block;
}

void EngineHost::progress(uint32_t, char *, void *)
{
}

int32_t EngineHost::loadImage(const QString *path, STITCH_HANDLE *out, void *user)
{
    if (!out) {
        return STITCH_E_BADINPUT;
    }
    *out = nullptr;
    const auto *host = static_cast<const EngineHost *>(user);
    if (!host || !path) {
        return STITCH_E_BADINPUT;
    }
    const QImage image = host->image(*path);
    if (image.isNull()) {
        return STITCH_E_BADINPUT;
    }
    *out = packedDib(image);
    return *out ? STITCH_OK : STITCH_E_BADINPUT;
}

void EngineHost::freeImage(STITCH_HANDLE *slot, void *)
{
    if (slot && *slot) {
        std::free(*slot);
        *slot = nullptr;
    }
}

int32_t EngineHost::prepareResult(STITCH_HANDLE, void *)
{
    return 0;
}

STITCH_HANDLE EngineHost::alloc(uint32_t size)
{
    return std::malloc(size);
}

void *EngineHost::lock(STITCH_HANDLE handle)
{
    return handle;
}

int32_t EngineHost::unlock(STITCH_HANDLE)
{
    return 1;
}

void EngineHost::free(STITCH_HANDLE handle)
{
    std::free(handle);
}

} // namespace probe
