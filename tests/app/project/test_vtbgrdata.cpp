/*
 * Checks the packed pixel buffers: VtBGRData holds 24-bit blue-green-red rows padded to a multiple
 * of four bytes, and VtBGRAData is its four-byte variant with alpha. The tests cover the stride
 * and byte-count arithmetic, deep clones that keep the variant's class, and sizes that cannot be
 * held, which give a wholly null buffer. They also cover the conversions to and from QImage.
 * `toImage` copies the pixels, while `takeImage` hands the buffer's own bytes to the image and
 * leaves the buffer null. The `bufferFrom` helper fills a fresh buffer from a fixture picture row
 * by row, so the tests start from known noise.
 */
#include "vtbgrdata.h"

#include "support_fixtures.h"
#include "support_imagecompare.h"

#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <cstring>
#include <memory>

namespace {

// Copies row by row because the fixture's stride and the buffer's padded stride can differ; only
// the width times 3 pixel bytes of each row are written, and the padding stays as `create` left
// it.
std::unique_ptr<VtBGRData> bufferFrom(const fixtures::Bgr24 &src)
{
    std::unique_ptr<VtBGRData> buffer(VtBGRData::create(src.width, src.height));
    EXPECT_FALSE(buffer->isNull());
    for (int y = 0; y < src.height; ++y) {
        // The byte count is widened to size_t before the multiply, so the product is not formed in
        // int.
        std::memcpy(buffer->scanLine(y), src.row(y), size_t(src.width) * 3);
    }
    return buffer;
}

} // namespace

TEST(VtBGRData, StrideIsRowOf24BitsPaddedTo4AndMatchesTheToolkit)
{
    struct Row {
        int width;
        int stride;
    };
    // Each pair is width and expected stride: 3 bytes a pixel rounded up to four, so width 4 gives
    // 12 bytes exactly, width 5 gives 15 rounded to 16, and width 7 gives 21 rounded to 24.
    for (const Row &row : {Row{1, 4}, Row{2, 8}, Row{3, 12}, Row{4, 12}, Row{5, 16}, Row{7, 24}}) {
        std::unique_ptr<VtBGRData> buffer(VtBGRData::create(row.width, 2));
        ASSERT_FALSE(buffer->isNull());
        EXPECT_EQ(buffer->stride(), row.stride) << "width " << row.width;
        // The stride must equal the toolkit's RGB888 bytesPerLine, so that buffer rows and image
        // rows share one layout.
        EXPECT_EQ(buffer->stride(), QImage(row.width, 1, QImage::Format_RGB888).bytesPerLine()) << row.width;
        // Each buffer has two rows, so the byte count is twice the stride.
        EXPECT_EQ(buffer->byteCount(), 2 * row.stride);
    }
    // Four bytes a pixel is always a multiple of four, so width 5 gives a stride of 20 with no
    // padding, and 3 rows give 60 bytes.
    std::unique_ptr<VtBGRData> bgra(VtBGRAData::create(5, 3));
    EXPECT_EQ(bgra->stride(), 20);
    EXPECT_EQ(bgra->byteCount(), 60);
}

TEST(VtBGRData, CloneCopiesEveryByteIncludingPaddingAndIsIndependent)
{
    // Width 5 gives a stride of 16, and 2 rows give 32 bytes; bytes 15 and 31 are row padding.
    std::unique_ptr<VtBGRData> source(VtBGRData::create(5, 2));
    ASSERT_EQ(source->byteCount(), 32);
    // Every byte gets a distinct non-zero value, padding included, so a clone that skipped the
    // padding would fail the memcmp below.
    for (int i = 0; i < 32; ++i) {
        source->pixels()[i] = uchar(i + 1);
    }
    std::unique_ptr<VtBGRData> copy(source->clone());
    ASSERT_FALSE(copy->isNull());
    // A different pointer shows the clone has its own memory, not a shared one.
    EXPECT_NE(copy->pixels(), source->pixels());
    EXPECT_EQ(copy->width(), 5);
    EXPECT_EQ(copy->height(), 2);
    EXPECT_EQ(copy->stride(), 16);
    EXPECT_EQ(std::memcmp(copy->pixels(), source->pixels(), 32), 0);
    // Writing the first and last byte of the copy, then reading the source's, shows the two
    // buffers are independent.
    copy->pixels()[0] = 0xEE;
    copy->pixels()[31] = 0xEE;
    EXPECT_EQ(source->pixels()[0], 1);
    EXPECT_EQ(source->pixels()[31], 32);
}

TEST(VtBGRData, CloneOfTheFourByteVariantKeepsItsClass)
{
    std::unique_ptr<VtBGRData> source(VtBGRAData::create(3, 2));
    std::memset(source->pixels(), 0x5A, size_t(source->byteCount()));
    // Deleting through the base pointer must reach the variant's destructor
    // and free its pixels (the leak checker of the sanitizer build sees it).
    std::unique_ptr<VtBGRData> copy(source->clone());
    // The clone must come back as the four-byte class even though it was made through the base
    // pointer.
    ASSERT_NE(dynamic_cast<VtBGRAData *>(copy.get()), nullptr);
    // The stride is 3 pixels times 4 bytes, 12; two rows make the 24 bytes compared.
    EXPECT_EQ(copy->stride(), 12);
    EXPECT_EQ(std::memcmp(copy->pixels(), source->pixels(), 24), 0);
}

TEST(VtBGRData, SizesThatCannotBeHeldGiveANullBufferNotAHalfMadeOne)
{
    struct Row {
        const char *name;
        int width;
        int height;
    };
    const Row rows[] = {
        {"zero width", 0, 10},
        {"zero height", 10, 0},
        {"negative width", -4, 10},
        {"negative height", 10, -4},
        // 3 x INT_MAX bytes per row do not fit the int stride; computed in
        // 32 bits the size would wrap to a small positive number.
        {"row wider than an int", INT_MAX, 2},
        // A stride that fits, times INT_MAX rows: far beyond any address space.
        {"allocation fails", 700000000, INT_MAX},
    };
    for (const Row &row : rows) {
        std::unique_ptr<VtBGRData> buffer(VtBGRData::create(row.width, row.height));
        // Every refused size must give a buffer that is null in every respect: no pixels, zero
        // sizes and zero byte count, never a buffer with sizes but no memory.
        EXPECT_TRUE(buffer->isNull()) << row.name;
        EXPECT_EQ(buffer->pixels(), nullptr) << row.name;
        EXPECT_EQ(buffer->width(), 0) << row.name;
        EXPECT_EQ(buffer->height(), 0) << row.name;
        EXPECT_EQ(buffer->byteCount(), 0) << row.name;
        EXPECT_TRUE(buffer->toImage().isNull()) << row.name;
        // Cloning a null buffer must give a null buffer, not fail.
        std::unique_ptr<VtBGRData> copy(buffer->clone());
        EXPECT_TRUE(copy->isNull()) << row.name;

        // The four-byte variant must refuse the same sizes.
        std::unique_ptr<VtBGRData> bgra(VtBGRAData::create(row.width, row.height));
        EXPECT_TRUE(bgra->isNull()) << row.name;
        EXPECT_EQ(bgra->byteCount(), 0) << row.name;
    }
    // 4 x 600000000 bytes per row overflow an int only in the 4-byte variant.
    std::unique_ptr<VtBGRData> wide(VtBGRAData::create(600000000, 1));
    // 4 × 600000000 is 2400000000, above INT_MAX (2147483647), while 3 × 600000000 is 1800000000
    // and fits, so only the four-byte variant is refused.
    EXPECT_TRUE(wide->isNull());
}

TEST(VtBGRData, ImageRoundTripKeepsEveryPixelAtOddWidths)
{
    // Odd widths never give a multiple of four bytes at 3 bytes a pixel; width 1 pads 3 bytes to
    // 4.
    for (int width : {1, 3, 5, 7, 13}) {
        // Each width gets its own seed, so no two widths compare the same noise.
        const fixtures::Bgr24 src = fixtures::noise(width, 4, 1234u + unsigned(width));
        std::unique_ptr<VtBGRData> buffer = bufferFrom(src);

        const QImage image = buffer->toImage();
        ASSERT_EQ(image.size(), QSize(width, 4));
        ASSERT_EQ(image.format(), QImage::Format_RGB888);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t *p = src.at(x, y);
                // Memory order is blue, green, red, so p[2] is red and p[0] blue in qRgb's red,
                // green, blue arguments.
                ASSERT_EQ(image.pixel(x, y), qRgb(p[2], p[1], p[0])) << "width " << width << " at " << x << "," << y;
            }
        }
        // The image is a deep copy: the buffer may go away.
        buffer.reset();
        EXPECT_EQ(image.pixel(0, 0), qRgb(src.at(0, 0)[2], src.at(0, 0)[1], src.at(0, 0)[0]));

        // `fromImage` is fed several source formats and must convert each back to packed BGR.
        for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_ARGB32, QImage::Format_RGB32,
                                      QImage::Format_Indexed8, QImage::Format_RGBA8888}) {
            const QImage converted = image.convertToFormat(format);
            std::unique_ptr<VtBGRData> back(VtBGRData::fromImage(converted));
            ASSERT_FALSE(back->isNull());
            if (format == QImage::Format_Indexed8) {
                // A palette of at most 256 colours may merge noise colours;
                // it only has to land on the same pixels as the palette does.
                const QImage expected = converted.convertToFormat(QImage::Format_RGB32);
                EXPECT_EQ(back->toImage().convertToFormat(QImage::Format_RGB32), expected);
                continue;
            }
            // These formats hold 8-bit RGB exactly, so the round trip must give back the source
            // noise byte for byte.
            EXPECT_TRUE(fixtures::sameBgr(back->pixels(), back->stride(), src.pixels.data(), src.stride, width, 4))
                << "format " << int(format) << " width " << width;
        }
    }
}

TEST(VtBGRData, TakenImageIsTheConvertedImageWithoutACopy)
{
    // Odd widths pad their rows: the taken bytes must still read as the
    // toolkit's own RGB888 rows.
    for (int width : {1, 3, 5, 13}) {
        const fixtures::Bgr24 src = fixtures::noise(width, 3, 77u + unsigned(width));
        std::unique_ptr<VtBGRData> buffer = bufferFrom(src);
        const QImage expected = buffer->toImage();
        // The pointer is kept before the take, to show afterwards that the image uses these very
        // bytes.
        const uchar *pixels = buffer->pixels();

        const QImage taken = buffer->takeImage();
        EXPECT_TRUE(buffer->isNull()) << width;
        EXPECT_EQ(taken.format(), QImage::Format_RGB888);
        EXPECT_EQ(taken.constBits(), pixels) << "the buffer's own bytes, not a copy";
        EXPECT_EQ(taken, expected) << width;
        // The image owns the bytes now: the buffer may go, a copy detaches.
        buffer.reset();
        // Writing to a copy of the taken image must detach it, so the taken image stays equal to
        // the expected one.
        QImage written = taken;
        written.setPixel(0, 0, qRgb(1, 2, 3));
        EXPECT_EQ(taken, expected);
    }
    // A default-constructed buffer is null and must give a null image.
    std::unique_ptr<VtBGRData> empty(new VtBGRData);
    EXPECT_TRUE(empty->takeImage().isNull());

    const QImage argb = bufferFrom(fixtures::noise(4, 2, 5u))->toImage().convertToFormat(QImage::Format_ARGB32);
    std::unique_ptr<VtBGRData> four(VtBGRAData::fromImage(argb));
    // The four-byte variant's taken image must equal the ARGB32 picture it was made from.
    EXPECT_EQ(four->takeImage(), argb);
    EXPECT_TRUE(four->isNull());
}

TEST(VtBGRData, FourByteVariantRoundTripsAlpha)
{
    // ARGB32 is not premultiplied, so a pixel with alpha 0 or 1 still keeps its own red, green and
    // blue.
    QImage image(3, 2, QImage::Format_ARGB32);
    const QRgb colours[] = {qRgba(1, 2, 3, 4),      qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 0),
                            qRgba(10, 20, 30, 128), qRgba(0, 0, 0, 255),   qRgba(255, 255, 255, 1)};
    for (int i = 0; i < 6; ++i) {
        // i % 3 is the column and i / 3 the row, so i = 4 sets pixel (1, 1).
        image.setPixel(i % 3, i / 3, colours[i]);
    }
    std::unique_ptr<VtBGRAData> buffer(VtBGRAData::fromImage(image));
    ASSERT_FALSE(buffer->isNull());
    // Memory order is blue, green, red, alpha.
    EXPECT_EQ(buffer->pixels()[0], 3);
    EXPECT_EQ(buffer->pixels()[1], 2);
    EXPECT_EQ(buffer->pixels()[2], 1);
    EXPECT_EQ(buffer->pixels()[3], 4);
    // Equality covers alpha too, including the transparent pixel's colour channels.
    EXPECT_EQ(buffer->toImage(), image);
}

TEST(VtBGRData, NullImageGivesNullBuffer)
{
    // Both classes' `fromImage` must turn a null image into a null buffer.
    std::unique_ptr<VtBGRData> a(VtBGRData::fromImage(QImage()));
    std::unique_ptr<VtBGRAData> b(VtBGRAData::fromImage(QImage()));
    EXPECT_TRUE(a->isNull());
    EXPECT_TRUE(b->isNull());
}
