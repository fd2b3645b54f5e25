#pragma once
// Plain pixel buffers that carry a picture between the toolkit and the
// photo adjustment filters.

#include <QImage>
#include <QtGlobal>

// A 24-bit picture: blue, green, red bytes, rows top-down, each row padded
// to a multiple of 4 bytes. The stride equals the toolkit's default bytes
// per line for a 24-bit image of the same width, so a QImage in
// Format_RGB888 can be laid over the bytes without naming the bytes per line.
//
// The pixels come from malloc and are freed by the destructor. A buffer
// whose pixels could not be allocated is null: no pixels and a size of
// 0 x 0, never a size without the bytes behind it. Callers check isNull()
// before they write.
//
// Thread contract: a buffer belongs to one thread at a time; nothing in it
// is locked. Hand another thread a clone().
class VtBGRData {
public:
    VtBGRData() = default;
    virtual ~VtBGRData();

    VtBGRData(const VtBGRData &) = delete;
    VtBGRData &operator=(const VtBGRData &) = delete;

    // A new buffer of width x height with undefined contents, or a null
    // buffer when the size is not positive, too large or cannot be allocated.
    static VtBGRData *create(int width, int height);
    // The blue, green and red bytes of an image: of each pixel's QRgb for
    // ARGB32 and RGB32 (alpha dropped), of the red, green, blue bytes for
    // RGB888; other formats are converted to RGB32 first. A null image, or
    // one that cannot be held, gives a null buffer.
    static VtBGRData *fromImage(const QImage &image);
    // Writes the bytes fromImage would take from `image` into this 3-byte
    // buffer of the image's size: a buffer made ahead (create) can be filled
    // later, on another thread. False, with the buffer made null, when the
    // image is null, of another size, or cannot be read.
    bool fillFrom(const QImage &image);

    // A new buffer of the same class and size holding a copy of every byte,
    // padding included; a null buffer when the copy cannot be allocated.
    virtual VtBGRData *clone() const;
    // A deep copy of the pixels as a toolkit image (RGB888 for this class,
    // ARGB32 for the 4-byte variant); a null image for a null buffer.
    virtual QImage toImage() const;
    // The same picture as toImage() without a second copy of the pixels:
    // this buffer's bytes become the image's (red and blue exchanged in
    // place, freed with the image's data) and the buffer is null afterwards.
    // The 4-byte variant converts as toImage() does and frees its pixels.
    QImage takeImage();

    bool isNull() const { return m_pixels == nullptr; }
    uchar *pixels() { return m_pixels; }
    const uchar *pixels() const { return m_pixels; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const { return m_stride; }
    int bytesPerPixel() const { return m_bytesPerPixel; }
    // height x stride, counted in 64 bits.
    qint64 byteCount() const { return qint64(m_height) * m_stride; }
    uchar *scanLine(int y) { return m_pixels + qint64(y) * m_stride; }
    const uchar *scanLine(int y) const { return m_pixels + qint64(y) * m_stride; }

    // Bytes per row of a 24-bit buffer of `width` pixels, or -1 when the
    // width is negative or the row would not fit an int.
    static qint64 strideFor(int width);

protected:
    // Frees the pixels: the buffer is null afterwards.
    void release();
    // Allocates height x stride bytes for the given layout; on failure the
    // buffer stays null and false is returned.
    bool allocate(int width, int height, qint64 stride, int bytesPerPixel);
    void copyFrom(const VtBGRData &source);

private:
    uchar *m_pixels = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    int m_bytesPerPixel = 3;
};

// The 32-bit variant: blue, green, red, alpha bytes (the memory layout of
// QImage::Format_ARGB32 on a little-endian machine), stride width x 4.
class VtBGRAData : public VtBGRData {
public:
    VtBGRAData() = default;
    ~VtBGRAData() override;

    static VtBGRAData *create(int width, int height);
    static VtBGRAData *fromImage(const QImage &image);

    VtBGRData *clone() const override;
    QImage toImage() const override;

    // Bytes per row of a 32-bit buffer, or -1 as for strideFor.
    static qint64 strideFor(int width);
};
