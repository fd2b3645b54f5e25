// The JPEG written from blue-green-red rows must be the very file the
// toolkit's writer makes of the same picture, whichever way the rows are
// stored; a file that cannot be written is reported.

#include "vtjpegwriter.h"

#include "support_scratch.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

QImage noisePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    uint32_t state = 777;
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < 3 * width; ++x) {
            state = state * 1103515245u + 12345u;
            // Smooth parts and noise, so that every coder path is taken.
            line[x] = uchar((x / 3 + y) % 4 == 0 ? state >> 24 : (x * 3 + y * 5) & 255);
        }
    }
    return image;
}

} // namespace

TEST(VtJpegWriter, RowsGiveTheToolkitsFileTopDownAndBottomUp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QSize size : {QSize(1, 1), QSize(5, 3), QSize(17, 9), QSize(333, 101)}) {
        const QImage picture = noisePicture(size.width(), size.height());
        const QString expectedPath = dir.filePath(QStringLiteral("qt.jpg"));
        ASSERT_TRUE(picture.save(expectedPath));
        const QByteArray expected = fixtures::readAll(expectedPath);

        // The same picture as padded blue-green-red rows, stored bottom-up
        // (as the engine stores its result) with a column of other pixels on
        // the left that is not part of the picture.
        const int stride = ((size.width() + 1) * 3 + 3) & ~3;
        std::vector<uint8_t> bottomUp(size_t(stride) * size.height(), 0xAB);
        for (int y = 0; y < size.height(); ++y) {
            const uchar *src = picture.constScanLine(y);
            uint8_t *dst = bottomUp.data() + size_t(stride) * (size.height() - 1 - y) + 3;
            for (int x = 0; x < size.width(); ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
        const QString upPath = dir.filePath(QStringLiteral("up.jpeg"));
        const uint8_t *top = bottomUp.data() + size_t(stride) * (size.height() - 1) + 3;
        ASSERT_TRUE(VtJpegWriter::writeBgr(upPath, top, -stride, size.width(), size.height()));
        EXPECT_EQ(fixtures::readAll(upPath), expected) << size.width() << " x " << size.height() << " bottom-up";

        const QImage swapped = picture.rgbSwapped();
        const QString downPath = dir.filePath(QStringLiteral("down.JPG"));
        ASSERT_TRUE(
            VtJpegWriter::writeBgr(downPath, swapped.constBits(), swapped.bytesPerLine(), size.width(), size.height()));
        EXPECT_EQ(fixtures::readAll(downPath), expected) << size.width() << " x " << size.height() << " top-down";
    }
}

TEST(VtJpegWriter, FailuresAreReportedAndSuffixesKnown)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const uint8_t pixel[4] = {1, 2, 3, 0};
    QString error;
    EXPECT_FALSE(VtJpegWriter::writeBgr(dir.filePath(QStringLiteral("no/such/folder/x.jpg")), pixel, 4, 1, 1, &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(VtJpegWriter::writeBgr(dir.filePath(QStringLiteral("empty.jpg")), pixel, 4, 0, 1, &error));
    EXPECT_FALSE(error.isEmpty());
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        // The disk fills up while the file is written.
        error.clear();
        EXPECT_FALSE(VtJpegWriter::writeBgr(QStringLiteral("/dev/full"), pixel, 4, 1, 1, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    for (const char *path : {"a.jpg", "b.JPEG", "/x/c.Jpg"}) {
        EXPECT_TRUE(VtJpegWriter::isJpegPath(QString::fromLatin1(path))) << path;
    }
    for (const char *path : {"a.png", "jpg", "b.jpg.bmp", "c.jpe"}) {
        EXPECT_FALSE(VtJpegWriter::isJpegPath(QString::fromLatin1(path))) << path;
    }
}
