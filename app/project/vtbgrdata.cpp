/*
 * Moves pictures between toolkit images and malloc'ed blue-green-red (3-byte) or
 * blue-green-red-alpha (4-byte) buffers. allocate() is the only place pixels are obtained;
 * create(), copyFrom() and clone() all go through it. So a buffer either holds height x stride
 * bytes or is null with size 0 x 0. fillFrom() writes into a 3-byte buffer made earlier, and
 * fromImage() combines create() and fillFrom(). toImage() copies the pixels out, while takeImage()
 * hands the buffer's own bytes to the image and leaves the buffer null.
 */
#include "vtbgrdata.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

VtBGRData::~VtBGRData()
{
    std::free(m_pixels);
}

// The row is width x 24 bits rounded up to whole 32-bit words. For example, width 5 gives 120
// bits, (120 + 31) / 32 = 4 words, so 16 bytes. Width 0 gives 0, which allocate() then refuses.
qint64 VtBGRData::strideFor(int width)
{
    if (width < 0) {
        return -1;
    }
    const qint64 stride = (qint64(width) * 24 + 31) / 32 * 4;
    return stride > INT_MAX ? -1 : stride;
}

// The old pixels are freed only after the new block exists, so a failed call leaves the previous
// pixels, size and layout as they were.
bool VtBGRData::allocate(int width, int height, qint64 stride, int bytesPerPixel)
{
    if (width <= 0 || height <= 0 || stride <= 0 || stride > INT_MAX) {
        return false;
    }
    // stride and height both fit an int, so the product fits 64 bits.
    const qint64 size = qint64(height) * stride;
    // Where size_t is 32 bits, a product that fits 64 bits may still be too large to request.
    if (quint64(size) > SIZE_MAX) {
        return false;
    }
    auto *pixels = static_cast<uchar *>(std::malloc(size_t(size)));
    if (!pixels) {
        return false;
    }
    std::free(m_pixels);
    m_pixels = pixels;
    m_width = width;
    m_height = height;
    m_stride = int(stride);
    m_bytesPerPixel = bytesPerPixel;
    return true;
}

// A null source leaves this buffer untouched. The stride comes from the source, so a 4-byte copy
// keeps width x 4, and the padding bytes are copied too.
void VtBGRData::copyFrom(const VtBGRData &source)
{
    if (!source.isNull() && allocate(source.m_width, source.m_height, source.m_stride, source.m_bytesPerPixel)) {
        std::memcpy(m_pixels, source.m_pixels, size_t(source.byteCount()));
    }
}

// A failed allocation still returns a buffer object, just a null one, so callers test isNull()
// rather than the pointer.
VtBGRData *VtBGRData::create(int width, int height)
{
    auto *buffer = new VtBGRData;
    buffer->allocate(width, height, strideFor(width), 3);
    return buffer;
}

VtBGRData *VtBGRData::clone() const
{
    auto *copy = new VtBGRData;
    copy->copyFrom(*this);
    return copy;
}

VtBGRData *VtBGRData::fromImage(const QImage &image)
{
    if (image.isNull()) {
        return new VtBGRData;
    }
    std::unique_ptr<VtBGRData> buffer(create(image.width(), image.height()));
    if (!buffer->isNull()) {
        buffer->fillFrom(image);
    }
    return buffer.release();
}

// m_bytesPerPixel is kept, so a released buffer still reports its class's layout.
void VtBGRData::release()
{
    std::free(m_pixels);
    m_pixels = nullptr;
    m_width = m_height = m_stride = 0;
}

// Every refusal frees the pixels, so a buffer never keeps bytes that do not match the image it was
// asked to hold. For RGB888 each pixel's red, green, blue bytes are reversed: source 10 20 30
// becomes 30 20 10.
bool VtBGRData::fillFrom(const QImage &image)
{
    if (isNull() || m_bytesPerPixel != 3 || image.isNull() || image.width() != m_width || image.height() != m_height) {
        release();
        return false;
    }
    if (image.format() == QImage::Format_RGB888) {
        for (int y = 0; y < image.height(); ++y) {
            const uchar *src = image.constScanLine(y);
            uchar *dst = scanLine(y);
            for (int x = 0; x < image.width(); ++x, src += 3, dst += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
        }
        return true;
    }
    // ARGB32 and RGB32 hold one QRgb per pixel; anything else is brought
    // to that form first.
    const QImage source = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
                              ? image
                              : image.convertToFormat(QImage::Format_RGB32);
    // A conversion that fails, for example for lack of memory, gives a null image and nothing to
    // read.
    if (source.isNull()) {
        release();
        return false;
    }
    for (int y = 0; y < source.height(); ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        uchar *dst = scanLine(y);
        for (int x = 0; x < source.width(); ++x, dst += 3) {
            dst[0] = uchar(qBlue(src[x]));
            dst[1] = uchar(qGreen(src[x]));
            dst[2] = uchar(qRed(src[x]));
        }
    }
    return true;
}

QImage VtBGRData::toImage() const
{
    if (isNull()) {
        return QImage();
    }
    // The stride is the toolkit's own bytes per line for RGB888; the swap
    // makes a deep copy with red and blue in the toolkit's order.
    const QImage view(static_cast<const uchar *>(m_pixels), m_width, m_height, QImage::Format_RGB888);
    return view.rgbSwapped();
}

// A null buffer, or the 4-byte variant, goes through the virtual toImage(), which makes a copy,
// and then its pixels are freed.
QImage VtBGRData::takeImage()
{
    if (isNull() || m_bytesPerPixel != 3) {
        QImage image = toImage();
        std::free(m_pixels);
        m_pixels = nullptr;
        m_width = m_height = m_stride = 0;
        return image;
    }
    // Swapping in place turns blue-green-red into the red-green-blue that Format_RGB888 reads, so
    // no second block is needed.
    for (int y = 0; y < m_height; ++y) {
        uchar *pixel = scanLine(y);
        for (int x = 0; x < m_width; ++x, pixel += 3) {
            std::swap(pixel[0], pixel[2]);
        }
    }
    // The stride is the toolkit's own bytes per line for RGB888.
    QImage image(m_pixels, m_width, m_height, m_stride, QImage::Format_RGB888, &std::free, m_pixels);
    if (image.isNull()) {
        // Not taken over: the bytes stay this buffer's, now red first.
        return image;
    }
    // The image now owns the bytes through std::free, so the buffer forgets them and its
    // destructor does not free them again.
    m_pixels = nullptr;
    m_width = m_height = m_stride = 0;
    return image;
}

VtBGRAData::~VtBGRAData() = default;

// Four bytes per pixel already fill whole 32-bit words, so no padding is added.
qint64 VtBGRAData::strideFor(int width)
{
    if (width < 0) {
        return -1;
    }
    const qint64 stride = qint64(width) * 4;
    return stride > INT_MAX ? -1 : stride;
}

VtBGRAData *VtBGRAData::create(int width, int height)
{
    auto *buffer = new VtBGRAData;
    buffer->allocate(width, height, strideFor(width), 4);
    return buffer;
}

VtBGRData *VtBGRAData::clone() const
{
    auto *copy = new VtBGRAData;
    copy->copyFrom(*this);
    return copy;
}

// Each QRgb is split into blue, green, red and alpha bytes. For example, 0xFF102030 is stored as
// 30 20 10 FF.
VtBGRAData *VtBGRAData::fromImage(const QImage &image)
{
    if (image.isNull()) {
        return new VtBGRAData;
    }
    const QImage source =
        image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    std::unique_ptr<VtBGRAData> buffer(create(source.width(), source.height()));
    // If the buffer is null it is returned as is. If only the conversion failed, the allocated
    // buffer is dropped by the unique_ptr and a fresh null one is returned.
    if (buffer->isNull() || source.isNull()) {
        return buffer->isNull() ? buffer.release() : new VtBGRAData;
    }
    for (int y = 0; y < source.height(); ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        uchar *dst = buffer->scanLine(y);
        for (int x = 0; x < source.width(); ++x, dst += 4) {
            dst[0] = uchar(qBlue(src[x]));
            dst[1] = uchar(qGreen(src[x]));
            dst[2] = uchar(qRed(src[x]));
            dst[3] = uchar(qAlpha(src[x]));
        }
    }
    return buffer.release();
}

// Builds a new ARGB32 image and rebuilds each QRgb from the bytes, so the result never shares
// memory with the buffer.
QImage VtBGRAData::toImage() const
{
    if (isNull()) {
        return QImage();
    }
    QImage image(width(), height(), QImage::Format_ARGB32);
    if (image.isNull()) {
        return image;
    }
    for (int y = 0; y < height(); ++y) {
        const uchar *src = scanLine(y);
        auto *dst = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width(); ++x, src += 4) {
            dst[x] = qRgba(src[2], src[1], src[0], src[3]);
        }
    }
    return image;
}
