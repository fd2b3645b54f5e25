// The test host's photo services: the packed DIB its loader builds, and the
// `dib` command that writes it as BMP, checked against the toolkit's own
// decoding with the orientation applied.

#include "support_host.h"

#include "support_probe.h"
#include "support_qimage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTransform>

#include <cstdlib>
#include <cstring>

namespace {

using probetest::ProbeRun;
using probetest::runProbe;

// A picture whose every pixel differs and whose halves are unlike each
// other, so that a flip, a turn or a swapped channel shows.
QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Red steps by 9 per column and jumps by 60 from column width/2 on, so for width 7
            // columns 2 and 3 get 18 and 87. The cast keeps values modulo 256, so wide pictures
            // wrap rather than clip.
            row[3 * x] = static_cast<uchar>(x * 9 + (x < width / 2 ? 0 : 60));
            row[3 * x + 1] = static_cast<uchar>(y * 11);
            // Blue falls as x and y grow while red rises with x, so swapping the two channels
            // changes the bytes the tests compare.
            row[3 * x + 2] = static_cast<uchar>(255 - x * 5 - y * 3);
        }
    }
    return image;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Succeeds only when the file opens and every byte is written; a short write counts as
    // failure.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

uint32_t le32(const uint8_t *p)
{
    // Reads four bytes as a little-endian unsigned value, the byte order of the BMP header fields;
    // e.g. bytes 28 00 00 00 give 40.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Compares the bottom-up 24-bit rows at `rows` with `expected` exactly.
::testing::AssertionResult rowsMatch(const uint8_t *rows, const QImage &expectedImage)
{
    // Converted so that each expected pixel is three bytes R, G, B, whatever format the picture
    // came in.
    const QImage expected = expectedImage.convertToFormat(QImage::Format_RGB888);
    const int w = expected.width();
    const int h = expected.height();
    // Rows are padded to a multiple of four bytes: width 7 gives 21 rounded up to 24, and width 14
    // gives 42 rounded up to 44.
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    for (int i = 0; i < h; ++i) {
        const uint8_t *row = rows + stride * i;
        // Row i of the DIB is the picture's row h-1-i, because the rows are stored bottom-up.
        const uchar *src = expected.constScanLine(h - 1 - i);
        for (int x = 0; x < w; ++x) {
            // The DIB stores each pixel as B, G, R, so its first byte is compared with the
            // picture's third.
            if (row[3 * x] != src[3 * x + 2] || row[3 * x + 1] != src[3 * x + 1] || row[3 * x + 2] != src[3 * x]) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << h - 1 - i << ") is BGR " << int(row[3 * x]) << ","
                       << int(row[3 * x + 1]) << "," << int(row[3 * x + 2]) << " but the picture has RGB "
                       << int(src[3 * x]) << "," << int(src[3 * x + 1]) << "," << int(src[3 * x + 2]);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(ProbeHost, PhotoLoaderBuildsTheBottomUpDib)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Width 7: each 21-byte row is padded to 24.
    const QImage source = pattern(7, 5);
    const QString png = dir.filePath("p.png");
    ASSERT_TRUE(source.save(png));

    probe::EngineHost host;
    // The photo must be decoded by the host before the loader callback can hand it out under the
    // same path.
    ASSERT_TRUE(host.decode(png, SCALE_ORIGINAL));
    const StitchCallbacks &cb = host.callbacks();
    EXPECT_EQ(cb.pUser, &host);

    STITCH_HANDLE dib = reinterpret_cast<STITCH_HANDLE>(1);
    ASSERT_EQ(cb.pfnLoadImage(&png, &dib, cb.pUser), 0);
    ASSERT_NE(dib, nullptr);
    const auto *p = static_cast<const uint8_t *>(dib);
    // The 40-byte header: size 40, width 7, height 5 (positive, hence bottom-up), one plane, 24
    // bits, no compression, 24 × 5 = 120 bytes of pixels, 72 in both resolution fields and zero
    // palette counts.
    EXPECT_EQ(le32(p), 40u);
    EXPECT_EQ(le32(p + 4), 7u);
    EXPECT_EQ(le32(p + 8), 5u);
    EXPECT_EQ(p[12] | p[13] << 8, 1);
    EXPECT_EQ(p[14] | p[15] << 8, 24);
    EXPECT_EQ(le32(p + 16), 0u);
    EXPECT_EQ(le32(p + 20), 24u * 5);
    EXPECT_EQ(le32(p + 24), 72u);
    EXPECT_EQ(le32(p + 28), 72u);
    EXPECT_EQ(le32(p + 32), 0u);
    EXPECT_EQ(le32(p + 36), 0u);
    // Pixels follow straight after the 40-byte header, with no palette between.
    EXPECT_TRUE(rowsMatch(p + 40, source));
    // Freeing takes the handle's address and nulls the handle, so the second free of the same
    // variable meets a null handle.
    cb.pfnFreeImage(&dib, cb.pUser);
    EXPECT_EQ(dib, nullptr);
    cb.pfnFreeImage(&dib, cb.pUser); // a null handle is ignored
    // A null address for the handle is accepted as well.
    cb.pfnFreeImage(nullptr, cb.pUser);

    // A path nothing was decoded under (even one naming the same file
    // differently) is a failure, never an empty photo.
    for (const QString &other : {dir.filePath("missing.png"), dir.path() + "/./p.png", QString()}) {
        // Seeded non-null so the check after the call shows that a failed load clears the handle
        // rather than leaving it untouched.
        dib = reinterpret_cast<STITCH_HANDLE>(1);
        EXPECT_EQ(cb.pfnLoadImage(&other, &dib, cb.pUser), STITCH_E_BADINPUT) << other.toStdString();
        EXPECT_EQ(dib, nullptr);
    }
    // Decoding itself reports failure for a file that does not exist.
    EXPECT_FALSE(host.decode(dir.filePath("missing.png"), SCALE_ORIGINAL));

    // The remaining callbacks: preparing a result with no handle returns 0, an allocated block
    // locks to its own address, and unlocking returns a nonzero low byte.
    EXPECT_EQ(cb.pfnPrepareResult(nullptr, cb.pUser), 0);
    STITCH_HANDLE block = cb.pfnAlloc(64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(cb.pfnLock(block), block);
    EXPECT_NE(cb.pfnUnlock(block) & 0xFF, 0);
    cb.pfnFree(block);
    cb.pfnFree(nullptr);
}

TEST(ProbeHost, ScaleOptionsHalveAndQuarterTheDecodedPhoto)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath("big.png");
    ASSERT_TRUE(pattern(41, 22).save(png));
    struct Case {
        int option, width, height;
    };
    // Option 1 halves and option 2 quarters each side, rounding down: 41 × 22 gives 20 × 11 and
    // then 10 × 5.
    for (const Case &c : {Case{0, 41, 22}, Case{1, 20, 11}, Case{2, 10, 5}}) {
        // A fresh host per option, so each size comes from its own decode.
        probe::EngineHost host;
        ASSERT_TRUE(host.decode(png, c.option));
        EXPECT_EQ(host.photoSize(png), QSize(c.width, c.height)) << c.option;
    }
}

TEST(ProbeHost, DibCommandWritesTheOrientedPixels)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString jpg = dir.filePath("turned.jpg");
    ASSERT_TRUE(writeFile(jpg, fixtures::jpegWithOrientation(pattern(23, 14), 6)));

    // The expected picture: the stored pixels as the reader decodes them,
    // turned a quarter clockwise as orientation 6 asks.
    QImageReader raw(jpg);
    // With this left on, the reader would apply the orientation itself and the stored-size check
    // would see 14 × 23.
    raw.setAutoTransform(false);
    const QImage stored = raw.read();
    ASSERT_EQ(stored.size(), QSize(23, 14));
    // Built from the reader's decoding rather than from pattern(), because JPEG compression
    // changes pixel values; the quarter turn swaps width and height.
    const QImage expected = stored.transformed(QTransform().rotate(90));
    ASSERT_EQ(expected.size(), QSize(14, 23));

    const QString bmp = dir.filePath("out.bmp");
    const ProbeRun run = runProbe(QStringLiteral("dib"), {jpg, bmp});
    ASSERT_EQ(run.exitCode, 0) << run.out.constData();
    EXPECT_EQ(run.json.value("width").toInt(), 14);
    EXPECT_EQ(run.json.value("height").toInt(), 23);

    QFile file(bmp);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const size_t stride = (14 * 3 + 3) & ~3;
    // 54 bytes of headers, the 14-byte file header then the 40-byte info header, before the rows:
    // 54 + 44 × 23 = 1066.
    ASSERT_EQ(size_t(bytes.size()), 54 + stride * 23);
    EXPECT_EQ(run.json.value("bytes").toInteger(), bytes.size());
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData());
    EXPECT_EQ(p[0], 'B');
    EXPECT_EQ(p[1], 'M');
    // Pixel data offset, then width and height inside the info header that starts at byte 14.
    EXPECT_EQ(le32(p + 10), 54u);
    EXPECT_EQ(le32(p + 18), 14u);
    EXPECT_EQ(le32(p + 22), 23u);
    EXPECT_TRUE(rowsMatch(p + 54, expected));
}

TEST(ProbeHost, DibCommandFailsCleanly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath("p.png");
    ASSERT_TRUE(pattern(4, 4).save(png));
    struct Case {
        const char *name;
        QStringList args;
    };
    const Case cases[] = {
        {"missing input", {"dib", dir.filePath("none.jpg"), dir.filePath("o.bmp")}},
        {"not a picture", {"dib", QStringLiteral(SKYLACE_PROBE), dir.filePath("o.bmp")}},
        {"unwritable output", {"dib", png, dir.filePath("no/such/dir/o.bmp")}},
        {"one argument", {"dib", png}},
    };
    for (const Case &c : cases) {
        // The first list entry is the command and the rest are its arguments, so the one-argument
        // case passes only the input path.
        const ProbeRun run = runProbe(c.args.first(), c.args.mid(1));
        // Every case must fail through the exit code alone, with nothing printed on standard
        // output.
        EXPECT_NE(run.exitCode, 0) << c.name;
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
    }
}
