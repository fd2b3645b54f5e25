// Reading photos for stitching: sizes at every scale option, orientation,
// and every kind of file that must be refused, with the reason it is
// refused. The fixtures are generated here, small, one per fault.

#include "vtphotoreader.h"

#include "vtdib.h"
#include "vtjpegcheck.h"

#include "importimageplugins.h"
#include "support_dngwriter.h"
#include "support_heifwriter.h"
#include "support_jpegbytes.h"
#include "support_peakmemory.h"
#include "support_pluginfixtures.h"
#include "support_pngbytes.h"
#include "support_qimage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio> // before the JPEG library's header, which needs FILE
#include <jpeglib.h>

using pluginfixtures::ScratchFiles;

namespace {

// Whether memory a test frees goes back so that a later peak can be
// measured; not under the address sanitizer, which holds freed blocks.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool FreedMemoryReturns = false;
#else
constexpr bool FreedMemoryReturns = true;
#endif

QByteArray encoded(const QImage &image, const char *format, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

QImage scene(int width, int height)
{
    return pluginfixtures::quadrantScene(width, height);
}

// A JPEG written by the JPEG library itself: `scans` sets its sampling and
// scans up after the library's defaults, `rowAt(y)` hands it row y (width
// RGB pixels).
QByteArray libraryJpeg(int width, int height, const std::function<void(jpeg_compress_struct &)> &scans,
                       const std::function<const uchar *(int)> &rowAt)
{
    jpeg_compress_struct encoder{};
    jpeg_error_mgr errors{};
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    unsigned char *data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&encoder, &data, &size);
    encoder.image_width = JDIMENSION(width);
    encoder.image_height = JDIMENSION(height);
    encoder.input_components = 3;
    encoder.in_color_space = JCS_RGB;
    jpeg_set_defaults(&encoder);
    scans(encoder);
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height) {
        JSAMPROW row = const_cast<uchar *>(rowAt(int(encoder.next_scanline)));
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    std::free(data);
    return bytes;
}

// A 4:4:4 JPEG of more than one scan, progressive or sequential with its
// three components coded in a scan each: the decoder keeps every
// coefficient of it until the last scan is in.
enum class Scans { Progressive, PerComponent };

QByteArray fullySampled(const QImage &image, Scans kind)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_scan_info scans[3] = {};
    return libraryJpeg(
        rgb.width(), rgb.height(),
        [&](jpeg_compress_struct &encoder) {
            encoder.comp_info[0].h_samp_factor = 1; // 4:4:4
            encoder.comp_info[0].v_samp_factor = 1;
            if (kind == Scans::Progressive) {
                jpeg_simple_progression(&encoder);
                return;
            }
            for (int c = 0; c < 3; ++c) {
                scans[c].comps_in_scan = 1;
                scans[c].component_index[0] = c;
                scans[c].Se = 63;
            }
            encoder.scan_info = scans;
            encoder.num_scans = 3;
        },
        [&](int y) { return rgb.constScanLine(y); });
}

// A progressive JPEG of one colour, its scans as the many-scan files that
// held readers for minutes began: the DC coefficients of all three
// components, then one scan of all AC coefficients per component (four
// scans). With `thinChroma` its chroma is sampled a sixteenth as finely
// as its luma (4 x 4 to 1) and each component's DC coefficients are in a
// scan of their own (six scans): a scan of one chroma component then goes
// over an eighteenth of the picture's blocks.
QByteArray oneColourScans(int width, int height, bool thinChroma = false)
{
    jpeg_scan_info scans[6] = {};
    const int dcScans = thinChroma ? 3 : 1;
    std::vector<uchar> row(size_t(width) * 3);
    for (size_t i = 0; i < row.size(); i += 3) {
        row[i] = 40;
        row[i + 1] = 120;
        row[i + 2] = 200;
    }
    return libraryJpeg(
        width, height,
        [&](jpeg_compress_struct &encoder) {
            if (thinChroma) {
                encoder.comp_info[0].h_samp_factor = 4;
                encoder.comp_info[0].v_samp_factor = 4;
            }
            for (int c = 0; c < 3; ++c) {
                jpeg_scan_info &dc = scans[thinChroma ? c : 0];
                dc.component_index[dc.comps_in_scan++] = c;
                jpeg_scan_info &ac = scans[dcScans + c];
                ac.comps_in_scan = 1;
                ac.component_index[0] = c;
                ac.Ss = 1;
                ac.Se = 63;
            }
            encoder.scan_info = scans;
            encoder.num_scans = dcScans + 3;
        },
        [&](int) { return row.data(); });
}

// A progressive JPEG: the decoder keeps every coefficient of it until its
// last scan is in.
QByteArray progressive(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

} // namespace

TEST(VtPhotoReader, ScaleOptionsHalveAndQuarterTheDecodedSize)
{
    ScratchFiles files;
    struct Row {
        const char *format;
        int width, height;
    };
    for (const Row &row : {Row{"jpg", 101, 61}, Row{"png", 101, 61}, Row{"bmp", 101, 61}}) {
        const QString path =
            files.write(QStringLiteral("photo.%1").arg(row.format), encoded(scene(row.width, row.height), row.format));
        for (int scale : {0, 1, 2}) {
            const VtPhotoReader::Result result = VtPhotoReader::read(path, scale);
            ASSERT_EQ(result.error, VtPhotoReader::Error::None)
                << row.format << " scale " << scale << ": " << result.reason.toStdString();
            EXPECT_TRUE(result.reason.isEmpty());
            EXPECT_EQ(result.image.size(), QSize(row.width >> scale, row.height >> scale))
                << row.format << " scale " << scale;
        }
    }
}

TEST(VtPhotoReader, MissingPathsAndFoldersAreRefusedWithTheirOwnReason)
{
    ScratchFiles files;
    const QString photo = files.write(QStringLiteral("a.jpg"), encoded(scene(32, 24), "jpg"));
    const QString folder = QFileInfo(photo).absolutePath() + QStringLiteral("/folder.jpg");
    ASSERT_TRUE(QDir().mkpath(folder));
    const VtPhotoReader::Result missing = VtPhotoReader::read(photo + QStringLiteral(".gone"), 0);
    EXPECT_EQ(missing.error, VtPhotoReader::Error::Missing);
    EXPECT_TRUE(missing.image.isNull());
    EXPECT_TRUE(missing.reason.startsWith(QStringLiteral("missing"))) << missing.reason.toStdString();
    const VtPhotoReader::Result dir = VtPhotoReader::read(folder, 1);
    EXPECT_EQ(dir.error, VtPhotoReader::Error::NotRegularFile);
    EXPECT_TRUE(dir.reason.startsWith(QStringLiteral("not a regular file"))) << dir.reason.toStdString();
}

namespace {

using Error = VtPhotoReader::Error;

using jpegbytes::withFrameSize;

// The JPEG with an application segment right after its start marker that
// holds an end-of-image marker of its own, as an embedded thumbnail does.
QByteArray withThumbnailSegment(const QByteArray &jpeg)
{
    QByteArray payload = QByteArrayLiteral("Exif\0\0") + QByteArray::fromHex("ffd8ffdb0004ffd9");
    QByteArray segment = QByteArray::fromHex("ffe1");
    segment.append(char((payload.size() + 2) >> 8)).append(char(payload.size() + 2)).append(payload);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A one-bit grey PNG whose header declares `side` × `side` pixels over a
// few kilobytes of compressed zeros.
QByteArray onebitPngBomb(int side)
{
    QByteArray header;
    for (int v : {side, side}) {
        for (int i = 3; i >= 0; --i) {
            header.append(char(v >> (8 * i)));
        }
    }
    header += QByteArray::fromHex("0100000000"); // depth 1, grey, deflate, no filter, no interlace
    const QByteArray zeros(256 * 1024, '\0');
    const QByteArray stream = qCompress(zeros, 9).mid(4); // a zlib stream without Qt's length prefix
    return QByteArray::fromHex("89504e470d0a1a0a") + pngbytes::chunk("IHDR", header) + pngbytes::chunk("IDAT", stream) +
           pngbytes::chunk("IEND", QByteArray());
}

dngfixture::DngRecipe dngWithPreview(const QImage &preview)
{
    dngfixture::DngRecipe recipe;
    recipe.scene = scene(64, 48);
    recipe.preview = dngfixture::Preview::Bitmap;
    recipe.previewImage = preview;
    return recipe;
}

// A regular file this process cannot read: a write-only kernel setting when
// running as root (whom file modes do not stop), else a file of mode 000.
QString unreadableFile(ScratchFiles &files)
{
    if (::geteuid() == 0) {
        return QStringLiteral("/proc/sys/vm/drop_caches");
    }
    const QString path = files.write(QStringLiteral("locked.jpg"), encoded(scene(16, 16), "jpg"));
    QFile::setPermissions(path, QFileDevice::Permissions());
    return path;
}

struct FaultRow {
    const char *name;
    QString path;
    int scale;
    Error error;
    QSize size; // when read
};

// The packed read refuses what `read` refuses, for the same reason, and
// packs what it reads to the byte as VtDib::pack packs `read`'s picture.
void expectPackedLikeRead(const char *name, const QString &path, int scale)
{
    const VtPhotoReader::Result read = VtPhotoReader::read(path, scale);
    const VtPhotoReader::Packed packed = VtPhotoReader::readPacked(path, scale);
    EXPECT_EQ(packed.error, read.error) << name << " scale " << scale;
    EXPECT_EQ(packed.reason, read.reason) << name << " scale " << scale;
    if (read.image.isNull()) {
        EXPECT_EQ(packed.dib, nullptr) << name << " scale " << scale;
        return;
    }
    ASSERT_NE(packed.dib, nullptr) << name << " scale " << scale;
    const std::unique_ptr<void, decltype(&std::free)> expected(VtDib::pack(read.image), &std::free);
    const size_t bytes = 40 + VtDib::stride(read.image.width()) * size_t(read.image.height());
    ASSERT_EQ(packed.bytes, bytes) << name << " scale " << scale;
    EXPECT_EQ(packed.size, read.image.size()) << name << " scale " << scale;
    EXPECT_EQ(std::memcmp(packed.dib.get(), expected.get(), bytes), 0) << name << " scale " << scale;
}

void expectRow(const FaultRow &row)
{
    expectPackedLikeRead(row.name, row.path, row.scale);
    const VtPhotoReader::Result result = VtPhotoReader::read(row.path, row.scale);
    EXPECT_EQ(result.error, row.error) << row.name << ": " << result.reason.toStdString();
    if (row.error == Error::None) {
        EXPECT_EQ(result.image.size(), row.size) << row.name;
        EXPECT_TRUE(result.reason.isEmpty()) << row.name;
    } else {
        EXPECT_TRUE(result.image.isNull()) << row.name;
        EXPECT_TRUE(result.reason.startsWith(VtPhotoReader::errorText(row.error)))
            << row.name << ": " << result.reason.toStdString();
    }
}

} // namespace

// Each file the reader used to let through (data invented, a reader
// blocked, a photo stretched), beside the whole file it was made from.
TEST(VtPhotoReader, DamagedAndOddFilesAreRefusedAndWholeOnesRead)
{
    ScratchFiles files;
    const QString folder = QFileInfo(files.write(QStringLiteral("x"), "x")).absolutePath();
    auto put = [&](const char *name, const QByteArray &data) { return files.write(QString::fromLatin1(name), data); };

    const QByteArray bmp = encoded(scene(160, 90), "bmp");
    const QByteArray jpeg = encoded(pluginfixtures::quadrantScene(160, 90), "jpg");
    const QByteArray thumbJpeg = withThumbnailSegment(jpeg);
    const QByteArray heif = heiffixture::encodeHeif(scene(160, 90));
    ASSERT_FALSE(heif.isEmpty());

    const QString link = folder + QStringLiteral("/dangling.jpg");
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/nothing.jpg"), link));
    const QString subfolder = folder + QStringLiteral("/photos.jpg");
    ASSERT_TRUE(QDir().mkpath(subfolder));

    // A preview of another aspect (64 × 20 for a 64 × 48 sensor) in one
    // colour: used, it would show neither the quadrants nor their shape.
    QImage flat(64, 20, QImage::Format_RGB32);
    flat.fill(qRgb(240, 240, 0));
    const QString stretchedDng = put("stretched.dng", dngfixture::writeDng(dngWithPreview(flat)));

    const FaultRow rows[] = {
        {"whole BMP", put("whole.bmp", bmp), 0, Error::None, QSize(160, 90)},
        {"BMP cut to 56 bytes", put("cut56.bmp", bmp.left(56)), 0, Error::Damaged, {}},
        {"BMP cut in half", put("half.bmp", bmp.left(bmp.size() / 2)), 1, Error::Damaged, {}},
        {"BMP one byte short", put("short.bmp", bmp.left(bmp.size() - 1)), 0, Error::Damaged, {}},
        {"whole JPEG with bytes after its end", put("tail.jpg", jpeg + "trailing"), 1, Error::None, QSize(80, 45)},
        {"JPEG cut in half", put("half.jpg", jpeg.left(jpeg.size() / 2)), 0, Error::Damaged, {}},
        {"JPEG without its end marker", put("noend.jpg", jpeg.left(jpeg.size() - 2)), 2, Error::Damaged, {}},
        {"JPEG with a thumbnail segment", put("thumb.jpg", thumbJpeg), 0, Error::None, QSize(160, 90)},
        {"JPEG with a thumbnail segment, cut",
         put("thumbcut.jpg", thumbJpeg.left(thumbJpeg.size() * 2 / 3)),
         0,
         Error::Damaged,
         {}},
        {"JPEG declaring 20000 x 20000", put("claims.jpg", withFrameSize(jpeg, 20000, 20000)), 1, Error::Damaged, {}},
        {"whole HEIC at half size", put("whole.heic", heif), 1, Error::None, QSize(80, 45)},
        {"HEIC declaring 32768 x 32768, half size",
         put("huge.heic", heiffixture::withDeclaredSize(heif, 32768, 32768)),
         1,
         Error::TooLarge,
         {}},
        {"HEIC declaring 320 x 180, full size",
         put("twice.heic", heiffixture::withDeclaredSize(heif, 320, 180)),
         0,
         Error::Damaged,
         {}},
        {"HEIC declaring 320 x 180, half size",
         put("twice2.heic", heiffixture::withDeclaredSize(heif, 320, 180)),
         1,
         Error::Damaged,
         {}},
        {"DNG whose preview has another aspect", stretchedDng, 2, Error::None, QSize(16, 12)},
        {"junk named as a RAW file", put("junk.nef", QByteArray(4096, 'j')), 0, Error::Damaged, {}},
        {"empty file", put("empty.png", QByteArray()), 0, Error::Damaged, {}},
        {"missing file", folder + QStringLiteral("/gone.jpg"), 0, Error::Missing, {}},
        {"dangling link", link, 1, Error::Missing, {}},
        {"folder", subfolder, 0, Error::NotRegularFile, {}},
        {"unreadable file", unreadableFile(files), 0, Error::Unreadable, {}},
    };
    for (const FaultRow &row : rows) {
        expectRow(row);
    }

    const VtPhotoReader::Result developed = VtPhotoReader::read(stretchedDng, 2);
    ASSERT_FALSE(developed.image.isNull());
    for (int q = 0; q < 4; ++q) {
        const int x = (q % 2) ? 12 : 3;
        const int y = (q / 2) ? 9 : 2;
        EXPECT_EQ(pluginfixtures::nearestQuadrant(developed.image, x, y), q) << "quadrant " << q;
    }
}

// A FIFO named like a photo would block a reader until something writes to
// it; thumbnails are read for whole folders.
TEST(VtPhotoReader, FifoIsRefusedWithoutWaiting)
{
    ScratchFiles files;
    const QString folder = QFileInfo(files.write(QStringLiteral("x"), "x")).absolutePath();
    const QString fifo = folder + QStringLiteral("/pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto pending = std::async(std::launch::async, [&] { return VtPhotoReader::read(fifo, 0); });
    if (pending.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Release the blocked reader so that the test can end.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
        }
        FAIL() << "the reader waited on a FIFO";
    }
    const VtPhotoReader::Result result = pending.get();
    EXPECT_EQ(result.error, Error::NotRegularFile) << result.reason.toStdString();
    EXPECT_TRUE(result.reason.startsWith(QStringLiteral("not a regular file")));
}

namespace {

} // namespace

// Small files that declare enormous pictures, and a large file that is no
// picture at all: each is refused at every scale without the memory its
// header asks for.
TEST(VtPhotoReader, BombsAreRefusedWithLittleMemory)
{
    ScratchFiles files;
    const QByteArray jpeg = encoded(scene(64, 48), "jpg");
    const QByteArray heif = heiffixture::encodeHeif(scene(160, 90));
    const QString junkRaw = files.write(QStringLiteral("junk.dng"), QByteArray("not a camera file, only its name"));
    {
        QFile f(junkRaw);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(qint64(300) << 20)); // sparse: costs no disk
    }
    struct Bomb {
        const char *name;
        QString path;
        Error error;
    };
    const Bomb bombs[] = {
        {"JPEG declaring 65500 x 65500", files.write("big.jpg", withFrameSize(jpeg, 65500, 65500)), Error::TooLarge},
        {"JPEG declaring 20000 x 20000", files.write("mid.jpg", withFrameSize(jpeg, 20000, 20000)), Error::Damaged},
        // Its 1.5 GB picture fits the limit, its 2.3 GB of coefficients
        // do not, at any size it is read at.
        {"progressive 4:4:4 JPEG declaring 20000 x 20000",
         files.write("progressive.jpg", withFrameSize(fullySampled(scene(64, 48), Scans::Progressive), 20000, 20000)),
         Error::TooLarge},
        {"one-bit PNG declaring 60000 x 60000", files.write("big.png", onebitPngBomb(60000)), Error::TooLarge},
        {"HEIC declaring 32768 x 32768", files.write("big.heic", heiffixture::withDeclaredSize(heif, 32768, 32768)),
         Error::TooLarge},
        {"300 MB of junk named as a DNG", junkRaw, Error::Damaged},
    };
    // Decoding these 64 × 48 and 160 × 90 pictures at all needs far less.
    constexpr qint64 kBoundKiB = 64 * 1024;
    const bool measured = memorytesting::resetPeakResident();
    for (const Bomb &bomb : bombs) {
        for (int scale : {0, 1}) {
            memorytesting::resetPeakResident();
            const qint64 before = memorytesting::peakResidentKiB();
            const VtPhotoReader::Result result = VtPhotoReader::read(bomb.path, scale);
            const qint64 growth = memorytesting::peakResidentKiB() - before;
            EXPECT_EQ(result.error, bomb.error)
                << bomb.name << " at scale " << scale << ": " << result.reason.toStdString();
            EXPECT_TRUE(result.image.isNull()) << bomb.name;
            // The check the engine's size refusal runs, the stitch's packed
            // read and a thumbnail's read refuse it alike.
            EXPECT_EQ(VtPhotoReader::verified(bomb.path, scale).error, bomb.error) << bomb.name;
            EXPECT_EQ(VtPhotoReader::readPacked(bomb.path, scale).error, bomb.error) << bomb.name;
            if (measured) {
                EXPECT_LT(growth, kBoundKiB)
                    << bomb.name << " at scale " << scale << " grew the peak by " << growth << " KiB";
            }
        }
    }
}

// Very long sides: refused from the header at every scale and by the
// header-only look the facade and the thumbnails take first, before a pixel
// is decoded (the toolkit's smooth reduction of such a photo ends the
// process). The longest side allowed still reads, at every scale.
TEST(VtPhotoReader, SidesBeyondTheGateAreRefusedAtEveryScale)
{
    ScratchFiles files;
    struct Row {
        const char *name;
        QString path;
        QSize full; // invalid: refused as too large
    };
    const Row rows[] = {
        {"PNG 524288 x 8", files.write("wide.png", pluginfixtures::blackMonoPng(524288, 8)), {}},
        {"PNG 8 x 524288", files.write("tall.png", pluginfixtures::blackMonoPng(8, 524288)), {}},
        {"PNG 65536 x 8", files.write("over.png", pluginfixtures::blackMonoPng(65536, 8)), {}},
        {"RLE BMP 524288 x 8", files.write("wide.bmp", pluginfixtures::rle8Bmp(524288, 8)), {}},
        {"RLE BMP 1048576 x 8", files.write("wider.bmp", pluginfixtures::rle8Bmp(1048576, 8)), {}},
        {"PNG 65535 x 8", files.write("edge.png", pluginfixtures::blackMonoPng(65535, 8)), QSize(65535, 8)},
        {"RLE BMP 65535 x 8", files.write("edge.bmp", pluginfixtures::rle8Bmp(65535, 8)), QSize(65535, 8)},
    };
    for (const Row &row : rows) {
        for (int scale : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << row.name << " at scale " << scale);
            const VtPhotoReader::Declared declared = VtPhotoReader::declared(row.path, scale);
            const VtPhotoReader::Result read = VtPhotoReader::read(row.path, scale);
            if (!row.full.isValid()) {
                EXPECT_EQ(declared.error, Error::TooLarge) << declared.reason.toStdString();
                EXPECT_EQ(read.error, Error::TooLarge) << read.reason.toStdString();
                EXPECT_TRUE(read.image.isNull());
                continue;
            }
            const QSize scaled(std::max(1, row.full.width() >> scale), std::max(1, row.full.height() >> scale));
            EXPECT_EQ(declared.error, Error::None) << declared.reason.toStdString();
            EXPECT_EQ(declared.full, row.full);
            EXPECT_EQ(declared.scaled, scaled);
            ASSERT_EQ(read.error, Error::None) << read.reason.toStdString();
            EXPECT_EQ(read.image.size(), scaled);
        }
    }
    EXPECT_TRUE(VtPhotoReader::admits(QSize(65535, 8192)));
    EXPECT_FALSE(VtPhotoReader::admits(QSize(65535, 8193))) << "beyond the allocation limit";
    EXPECT_FALSE(VtPhotoReader::admits(QSize(65536, 1)));
}

namespace {

// A picture with detail everywhere, so that its JPEG has long coded data.
QImage texture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 27);
            image.setPixel(x, y,
                           qRgb((x * 255 / width + noise) & 255, (y * 255 / height + noise) & 255, (x + y) & 255));
        }
    }
    return image;
}

// Where the first scan's coded data of a JPEG starts and ends (the end
// marker's position).
std::pair<qsizetype, qsizetype> codedData(const QByteArray &jpeg)
{
    for (qsizetype p = 2; p + 4 < jpeg.size();) {
        const uchar marker = uchar(jpeg[p + 1]);
        const int length = uchar(jpeg[p + 2]) << 8 | uchar(jpeg[p + 3]);
        if (marker == 0xDA) {
            return {p + 2 + length, jpeg.size() - 2};
        }
        p += 2 + length;
    }
    ADD_FAILURE() << "no scan";
    return {0, 0};
}

QByteArray bitFlipped(QByteArray bytes, qsizetype at, int bit)
{
    bytes[at] = char(uchar(bytes[at]) ^ (1u << bit));
    return bytes;
}

} // namespace

// The decoder only warns about damaged coded data and fills the rest with
// grey; such a photo is refused. Warnings that whole photos carry are not.
TEST(VtPhotoReader, JpegWithDamagedCodedDataIsRefused)
{
    ScratchFiles files;
    const QByteArray jpeg = encoded(texture(320, 240), "jpg", 85);
    const auto [start, end] = codedData(jpeg);
    ASSERT_GT(end - start, 1000);
    const qsizetype length = end - start;
    // Bytes before the first table: padding as some writers leave it.
    const qsizetype table = jpeg.indexOf(QByteArray::fromHex("ffdb"));
    ASSERT_GT(table, 0);
    const QByteArray padded = jpeg.left(table) + QByteArray(3, '\0') + jpeg.mid(table);
    // Stuffed 0xFF bytes in the middle of the coded data: all-ones codes,
    // which no Huffman table holds.
    QByteArray allOnes = jpeg;
    for (qsizetype at = start + length / 2; at < start + length / 2 + 16; at += 2) {
        allOnes[at] = char(0xFF);
        allOnes[at + 1] = 0;
    }
    // The same photo with coded bytes the decoder never asked for.
    const QByteArray trailing = jpeg.left(end) + QByteArray(40, '\x55') + jpeg.mid(end);

    const FaultRow rows[] = {
        {"whole", files.write("whole.jpg", jpeg), 0, Error::None, QSize(320, 240)},
        {"padding between header segments", files.write("padded.jpg", padded), 1, Error::None, QSize(160, 120)},
        // Many single flipped bits go unnoticed: the coded data falls back
        // into step by itself. These three the decoder notices.
        {"a bit flipped at a fifth",
         files.write("f20.jpg", bitFlipped(jpeg, start + length / 5, 0)),
         0,
         Error::Damaged,
         {}},
        {"a bit flipped at three tenths",
         files.write("f30.jpg", bitFlipped(jpeg, start + length * 3 / 10, 7)),
         1,
         Error::Damaged,
         {}},
        {"a bit flipped near the end",
         files.write("f90.jpg", bitFlipped(jpeg, start + length * 9 / 10, 6)),
         2,
         Error::Damaged,
         {}},
        {"a run of all-ones codes", files.write("ones.jpg", allOnes), 0, Error::Damaged, {}},
        {"coded bytes left over", files.write("left.jpg", trailing), 0, Error::Damaged, {}},
    };
    for (const FaultRow &row : rows) {
        expectRow(row);
    }
}

// A photo truncated and written again while it is read: the reader never
// ends the process, and what it does return is the whole photo.
TEST(VtPhotoReader, FileRewrittenWhileReadIsRefusedOrReadWhole)
{
    ScratchFiles files;
    const QImage picture = texture(300, 200);
    for (const char *format : {"jpg", "png", "bmp"}) {
        SCOPED_TRACE(format);
        const QByteArray bytes = encoded(picture, format);
        const QString stable = files.write(QStringLiteral("stable.%1").arg(format), bytes);
        const QString path = files.write(QStringLiteral("racing.%1").arg(format), bytes);
        QImage expected[3];
        for (int scale : {0, 1, 2}) {
            expected[scale] = VtPhotoReader::read(stable, scale).image;
            ASSERT_FALSE(expected[scale].isNull());
        }
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            const QByteArray name = QFile::encodeName(path);
            while (!stop.load()) {
                const int fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                if (fd < 0) {
                    continue;
                }
                for (qsizetype at = 0; at < bytes.size(); at += 4096) {
                    const size_t n = size_t(std::min<qsizetype>(4096, bytes.size() - at));
                    if (::write(fd, bytes.constData() + at, n) != ssize_t(n)) {
                        break;
                    }
                    std::this_thread::yield();
                }
                ::close(fd);
            }
        });
        int whole = 0;
        int refused = 0;
        for (int i = 0; i < 150; ++i) {
            const int scale = i % 3;
            const VtPhotoReader::Result result = VtPhotoReader::read(path, scale);
            if (result.error == Error::None) {
                ++whole;
                EXPECT_EQ(result.image, expected[scale]) << "read " << i << " returned a picture that is not the photo";
            } else {
                ++refused;
                // A PNG caught while it is only partly written is cut short.
                EXPECT_TRUE(result.error == Error::Damaged || result.error == Error::CutShort)
                    << result.reason.toStdString();
                EXPECT_TRUE(result.image.isNull());
            }
        }
        stop = true;
        writer.join();
        EXPECT_EQ(whole + refused, 150);
    }
}

namespace {

QImage greyTexture(int width, int height)
{
    return texture(width, height).convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

// JPEG photos are decoded straight into the engine's layout: the bytes must
// be those of the toolkit's picture packed, at every scale option, every
// orientation, for odd and padded widths, grey and progressive photos, and
// turned photos taller than one band of rows. Sizes the decoder's own
// reduction misses (odd sides at half size) go the toolkit's way and must
// come out the same too.
TEST(VtPhotoReader, PackedJpegIsThePackedPictureToTheByte)
{
    ScratchFiles files;
    struct Case {
        QString name;
        QByteArray jpeg;
    };
    std::vector<Case> cases;
    for (const QSize size : {QSize(1, 1), QSize(5, 3), QSize(17, 9), QSize(64, 48), QSize(101, 61)}) {
        cases.push_back({QStringLiteral("colour %1x%2").arg(size.width()).arg(size.height()),
                         encoded(texture(size.width(), size.height()), "jpg")});
    }
    cases.push_back({QStringLiteral("grey 33x21"), encoded(greyTexture(33, 21), "jpg")});
    cases.push_back({QStringLiteral("progressive 66x40"), progressive(texture(66, 40))});
    for (int orientation = 1; orientation <= 8; ++orientation) {
        cases.push_back({QStringLiteral("orientation %1").arg(orientation),
                         fixtures::jpegWithOrientation(texture(38, 35), uint16_t(orientation))});
    }
    int direct = 0;
    for (const Case &c : cases) {
        const QString path = files.write(QStringLiteral("%1.jpg").arg(direct++), c.jpeg);
        const std::string name = c.name.toStdString();
        for (int scale : {0, 1, 2}) {
            expectPackedLikeRead(name.c_str(), path, scale);
            QByteArray source;
            const VtPhotoReader::Packed read = VtPhotoReader::readPacked(path, scale, &source);
            EXPECT_EQ(source, c.jpeg) << name;
            const VtPhotoReader::Packed again = VtPhotoReader::decodePacked(source, path, scale);
            ASSERT_NE(again.dib, nullptr) << name;
            ASSERT_EQ(again.bytes, read.bytes) << name;
            EXPECT_EQ(std::memcmp(again.dib.get(), read.dib.get(), read.bytes), 0) << name << " scale " << scale;
        }
        // At full size every one of them takes the direct way.
        QImageReader reader(path);
        reader.setAutoTransform(true);
        ASSERT_TRUE(reader.canRead());
        const VtJpegCheck::Dib dib = VtJpegCheck::decodeDib(c.jpeg, QSize(), reader.transformation());
        EXPECT_EQ(dib.outcome, VtJpegCheck::Dib::Outcome::Decoded) << name;
        std::free(dib.block);
    }
}

// The JPEG checks and the direct decode read the data with the ranges the
// reader leaves out skipped (so that hundreds of MiB of metadata left out
// are not walked again by the decoder): junk in the middle of the coded
// data, left out in two ranges one after the other, leaves the picture
// whole and the same to the byte; seen, it is damage.
TEST(VtPhotoReader, JpegChecksReadTheDataLessWhatIsLeftOut)
{
    const QByteArray jpeg = encoded(texture(160, 90), "jpg");
    const qsizetype scan = jpeg.lastIndexOf(QByteArray::fromHex("ffda"));
    ASSERT_GT(scan, 0);
    const qsizetype at = scan + (jpeg.size() - scan) / 2;
    const QByteArray junk(1000, char(0x5A));
    const QByteArray spoilt = jpeg.left(at) + junk + jpeg.mid(at);
    const VtJpegCheck::LeftOut leftOut = {{at, at + 400}, {at + 400, at + junk.size()}};
    EXPECT_FALSE(VtJpegCheck::damage(spoilt).isEmpty());
    EXPECT_TRUE(VtJpegCheck::damage(spoilt, leftOut).isEmpty()) << VtJpegCheck::damage(spoilt, leftOut).toStdString();
    const VtJpegCheck::Dib plain = VtJpegCheck::decodeDib(jpeg, QSize(), {});
    const VtJpegCheck::Dib shown = VtJpegCheck::decodeDib(spoilt, QSize(), {}, leftOut);
    ASSERT_EQ(plain.outcome, VtJpegCheck::Dib::Outcome::Decoded);
    EXPECT_EQ(shown.outcome, VtJpegCheck::Dib::Outcome::Decoded) << shown.reason.toStdString();
    if (shown.outcome == VtJpegCheck::Dib::Outcome::Decoded) {
        ASSERT_EQ(shown.bytes, plain.bytes);
        EXPECT_EQ(std::memcmp(shown.block, plain.block, plain.bytes), 0);
    }
    std::free(plain.block);
    std::free(shown.block);
}

// A photo is read by its content: a PNG saved as .jpg and a JPEG named .png
// read exactly as when they are named right, through every road (picture,
// packed DIB, header, scale options), and keep the checks of their real
// format (a damaged JPEG named .png is still damaged).
TEST(VtPhotoReader, PhotosAreReadByTheirContentWhateverTheSuffix)
{
    ScratchFiles files;
    const QByteArray png = encoded(scene(101, 61), "png");
    const QByteArray jpeg = encoded(scene(101, 61), "jpg");
    const QByteArray bmp = encoded(scene(101, 61), "bmp");
    struct Row {
        const char *name;
        QString right;
        QString wrong;
        QByteArray format;
    };
    const Row rows[] = {
        {"PNG saved as .jpg", files.write("a.png", png), files.write("a.jpg", png), "png"},
        {"JPEG named .png", files.write("b.jpg", jpeg), files.write("b.png", jpeg), "jpeg"},
        {"BMP named .tif", files.write("c.bmp", bmp), files.write("c.tif", bmp), "bmp"},
    };
    for (const Row &row : rows) {
        for (int scale : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << row.name << " at scale " << scale);
            const VtPhotoReader::Result right = VtPhotoReader::read(row.right, scale);
            const VtPhotoReader::Result wrong = VtPhotoReader::read(row.wrong, scale);
            ASSERT_EQ(wrong.error, Error::None) << wrong.reason.toStdString();
            ASSERT_FALSE(right.image.isNull());
            EXPECT_EQ(wrong.image, right.image);
            EXPECT_EQ(wrong.format, row.format);
            const VtPhotoReader::Packed rightPacked = VtPhotoReader::readPacked(row.right, scale);
            const VtPhotoReader::Packed wrongPacked = VtPhotoReader::readPacked(row.wrong, scale);
            ASSERT_TRUE(wrongPacked.dib) << wrongPacked.reason.toStdString();
            ASSERT_EQ(wrongPacked.bytes, rightPacked.bytes);
            EXPECT_EQ(std::memcmp(wrongPacked.dib.get(), rightPacked.dib.get(), wrongPacked.bytes), 0);
            const VtPhotoReader::Declared declared = VtPhotoReader::declared(row.wrong, scale);
            EXPECT_EQ(declared.error, Error::None) << declared.reason.toStdString();
            EXPECT_EQ(declared.scaled, right.image.size());
        }
    }
    const QString damaged = files.write("d.png", withFrameSize(jpeg, 20000, 20000));
    EXPECT_EQ(VtPhotoReader::read(damaged, 0).error, Error::Damaged);
    EXPECT_EQ(VtPhotoReader::verified(damaged, 0).error, Error::Damaged);
    EXPECT_EQ(VtPhotoReader::declared(damaged, 0).error, Error::None) << "the header alone looks whole";
}

// What decoding holds is counted before a pixel is allocated, with grey,
// palette, 16-bit and interlaced pictures at the size the toolkit widens
// them to, 8-bit colour and grey with alpha at the size the toolkit reduces
// them to row by row, and a progressive JPEG's coefficients besides: a
// 20000 x 20000 grey PNG (a 2.5 MB file) is decoded reduced within the
// budget rather than widened whole to colour, a picture whose decoding
// would pass the budget is refused as too large from its header, and a
// small budget (a thumbnail's) refuses what a photo's budget admits.
TEST(VtPhotoReader, DecodingHoldsNoMoreThanItsBudget)
{
    ScratchFiles files;
    const QString grey = files.write("grey.png", pngbytes::flatPng(20000, 20000, 0, 8));
    const QString palette = files.write("palette.png", pngbytes::flatPng(12000, 12000, 3, 8, 0x2080F0));
    const QString deep = files.write("deep.png", pngbytes::flatPng(20000, 20000, 2, 16));
    const QString rgb = files.write("rgb.png", pngbytes::flatPng(8000, 8000, 2, 8));
    const QString rgba = files.write("rgba.png", pngbytes::flatPng(8000, 8000, 6, 8));
    const QString greyAlpha = files.write("greyalpha.png", pngbytes::flatPng(8000, 8000, 4, 8));
    const QString interlaced = files.write("interlaced.png", pngbytes::flatPng(8000, 8000, 2, 8, 0, true));
    const QString smallInterlaced = files.write("interlaced2000.png", pngbytes::flatPng(2000, 2000, 2, 8, 0, true));
    QString baselineJpeg;
    QString progressiveJpeg;
    QString scanPerComponentJpeg;
    {
        QImage black(4000, 4000, QImage::Format_RGB32);
        black.fill(Qt::black);
        baselineJpeg = files.write("baseline.jpg", encoded(black, "jpg"));
        progressiveJpeg = files.write("progressive.jpg", progressive(black));
        scanPerComponentJpeg = files.write("scans.jpg", fullySampled(black, Scans::PerComponent));
    }
    struct Row {
        const char *name;
        QString path;
        int scale;
        qint64 budget;
        QSize size; // invalid: refused as too large
        qint64 boundMiB;
    };
    constexpr qint64 Photo = qint64(VtPhotoReader::AllocationLimitMiB) << 20;
    constexpr qint64 Thumb = VtPhotoReader::ThumbnailBudgetBytes;
    const Row rows[] = {
        // 400 MB grey and the 100 MB reduced picture; widened to colour
        // whole it took 2.3 GB.
        {"grey 20000 x 20000 at half size", grey, 1, Photo, QSize(10000, 10000), 600},
        {"grey 20000 x 20000 at quarter size", grey, 2, Photo, QSize(5000, 5000), 600},
        {"grey 20000 x 20000 for a thumbnail", grey, 2, Thumb, {}, 16},
        // 144 MB of palette indices and the 36 MB reduced picture; widened
        // whole it takes 800 MB more.
        {"palette 12000 x 12000 for a thumbnail", palette, 2, Thumb, QSize(3000, 3000), 256},
        // 16-bit colour decodes to 8 bytes a pixel: 3.2 GB.
        {"16-bit colour 20000 x 20000", deep, 0, Photo, {}, 16},
        {"16-bit colour 20000 x 20000 at quarter size", deep, 2, Photo, {}, 16},
        // The toolkit reduces 8-bit colour row by row: 64 MB at half size
        // and 16 MB at quarter size, where decoding the 256 MB picture
        // whole and reducing it afterwards would pass these budgets.
        {"colour 8000 x 8000 at half size", rgb, 1, 80 << 20, QSize(4000, 4000), 80},
        {"colour 8000 x 8000 at quarter size", rgb, 2, 24 << 20, QSize(2000, 2000), 24},
        {"colour and alpha 8000 x 8000 at half size", rgba, 1, 80 << 20, QSize(4000, 4000), 80},
        {"colour and alpha 8000 x 8000 at quarter size", rgba, 2, 24 << 20, QSize(2000, 2000), 24},
        // Grey and alpha is widened to colour row by row, as colour is:
        // read whole it took 256 MB more.
        {"grey and alpha 8000 x 8000 at half size", greyAlpha, 1, 80 << 20, QSize(4000, 4000), 80},
        {"grey and alpha 8000 x 8000 at quarter size", greyAlpha, 2, 24 << 20, QSize(2000, 2000), 24},
        // An interlaced PNG is decoded whole before it is reduced: 256 MB
        // here, refused; a smaller one is read within a budget that holds
        // its whole picture.
        {"interlaced colour 8000 x 8000 at half size", interlaced, 1, 80 << 20, {}, 16},
        {"interlaced colour 2000 x 2000 at half size", smallInterlaced, 1, 48 << 20, QSize(1000, 1000), 48},
        // A progressive JPEG keeps its 48 MB of coefficients at every
        // scale: at quarter size it holds 56 MB, a baseline one 8 MB.
        {"baseline JPEG 4000 x 4000 at quarter size", baselineJpeg, 2, 24 << 20, QSize(1000, 1000), 24},
        {"progressive JPEG 4000 x 4000 at quarter size", progressiveJpeg, 2, 24 << 20, {}, 16},
        {"progressive JPEG 4000 x 4000 at quarter size, room for its coefficients", progressiveJpeg, 2, 64 << 20,
         QSize(1000, 1000), 64},
        // A scan per component, at full sampling: 96 MB of coefficients.
        {"JPEG of a scan per component 4000 x 4000 at quarter size", scanPerComponentJpeg, 2, 80 << 20, {}, 16},
    };
    const bool measured = memorytesting::resetPeakResident() && FreedMemoryReturns;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        memorytesting::resetPeakResident();
        const qint64 before = memorytesting::peakResidentKiB();
        VtPhotoReader::Result result = VtPhotoReader::readWithin(row.path, row.scale, row.budget);
        const qint64 growth = memorytesting::peakResidentKiB() - before;
        if (row.size.isValid()) {
            ASSERT_EQ(result.error, Error::None) << result.reason.toStdString();
            EXPECT_EQ(result.image.size(), row.size);
            EXPECT_EQ(result.image.pixelColor(row.size.width() / 2, row.size.height() / 2).rgb(),
                      row.path == palette ? 0xFF2080F0u : 0xFF000000u);
        } else {
            EXPECT_EQ(result.error, Error::TooLarge) << result.reason.toStdString();
            EXPECT_TRUE(result.reason.contains(QStringLiteral("MiB"))) << result.reason.toStdString();
        }
        if (measured) {
            EXPECT_LT(growth, row.boundMiB * 1024) << "KiB of peak growth";
        }
        result = VtPhotoReader::Result();
    }
    // The packed road keeps to the same count.
    const VtPhotoReader::Packed packed = VtPhotoReader::readPacked(grey, 1);
    ASSERT_TRUE(packed.dib) << packed.reason.toStdString();
    EXPECT_EQ(packed.size, QSize(10000, 10000));
}

namespace {

// An 8-bit PNG of the colour type (4 grey and alpha, 6 colour and alpha)
// whose pixels are the grey and alpha of `grey` and `alpha`, the grey
// standing for all three colours in a colour one.
QByteArray greyPng(const QImage &grey, const QImage &alpha, int colourType)
{
    const int channels = colourType == 4 ? 2 : 4;
    QByteArray rows;
    for (int y = 0; y < grey.height(); ++y) {
        rows.append('\0'); // no filter
        for (int x = 0; x < grey.width(); ++x) {
            const char g = char(grey.constScanLine(y)[x]);
            rows.append(channels == 2 ? 1 : 3, g).append(char(alpha.constScanLine(y)[x]));
        }
    }
    QByteArray header;
    for (int v : {grey.width(), grey.height()}) {
        for (int i = 3; i >= 0; --i) {
            header.append(char(v >> (8 * i)));
        }
    }
    header.append(char(8)).append(char(colourType)).append(3, '\0');
    return QByteArray::fromHex("89504e470d0a1a0a") + pngbytes::chunk("IHDR", header) +
           pngbytes::chunk("IDAT", qCompress(rows, 6).mid(4)) + pngbytes::chunk("IEND", QByteArray());
}

} // namespace

// A grey PNG with alpha is reduced row by row as the toolkit reduces colour
// with alpha: at every scale option, and within the budget such a colour
// PNG is counted at, it reads as the colour PNG of the same pixels, to the
// byte. Counted as decoded whole, a large one was read whole and reduced
// block by block.
TEST(VtPhotoReader, GreyAndAlphaPngReadsAsColourAndAlphaOfItsPixels)
{
    ScratchFiles files;
    const QImage grey = texture(203, 121).convertToFormat(QImage::Format_Grayscale8);
    const QImage alpha = texture(203, 121).mirrored(true, false).convertToFormat(QImage::Format_Grayscale8);
    const QString greyAlpha = files.write("greyalpha.png", greyPng(grey, alpha, 4));
    const QString colourAlpha = files.write("colouralpha.png", greyPng(grey, alpha, 6));
    for (int scale : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        const VtPhotoReader::Result colour = VtPhotoReader::read(colourAlpha, scale);
        ASSERT_EQ(colour.error, Error::None) << colour.reason.toStdString();
        const VtPhotoReader::Result read = VtPhotoReader::read(greyAlpha, scale);
        ASSERT_EQ(read.error, Error::None) << read.reason.toStdString();
        EXPECT_EQ(read.image.format(), colour.image.format());
        EXPECT_EQ(read.image, colour.image);
        // The least budget the colour PNG reads within admits the grey one.
        qint64 budget = 1;
        while (VtPhotoReader::readWithin(colourAlpha, scale, budget).error == Error::TooLarge) {
            budget += budget / 8 + 1;
        }
        const VtPhotoReader::Result within = VtPhotoReader::readWithin(greyAlpha, scale, budget);
        ASSERT_EQ(within.error, Error::None) << within.reason.toStdString();
        EXPECT_EQ(within.image, colour.image);
    }
}

// The coefficients a JPEG of more than one scan keeps are told from its
// header, before a pixel is decoded: every block of every component, rows
// and columns rounded up to whole sampling units; none for one scan.
TEST(VtPhotoReader, DeclaredTellsTheCoefficientsAMultiScanJpegKeeps)
{
    ScratchFiles files;
    QImage black(1001, 999, QImage::Format_RGB32);
    black.fill(Qt::black);
    // 4:2:0: luma 126 x 125 blocks, rounded to 126 x 126; chroma 63 x 63.
    constexpr qint64 Subsampled = (126 * 126 + 2 * 63 * 63) * 128;
    // 4:4:4: 126 x 125 blocks for each component.
    constexpr qint64 Full = 3 * 126 * 125 * 128;
    struct Row {
        const char *name;
        QByteArray jpeg;
        qint64 bytes;
    };
    const Row rows[] = {
        {"baseline 4:2:0", encoded(black, "jpg"), 0},
        {"progressive 4:2:0", progressive(black), Subsampled},
        {"a scan per component, 4:4:4", fullySampled(black, Scans::PerComponent), Full},
        // A camera's EXIF and a large ICC profile before the first scan:
        // the header runs to 300 KiB.
        {"progressive 4:2:0 with EXIF and ICC before its scans",
         jpegbytes::withSegment(jpegbytes::withIccProfile(progressive(black), 240 << 10), 0xE1,
                                QByteArrayLiteral("Exif\0\0") + QByteArray(60000, 'x')),
         Subsampled},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VtJpegCheck::wholeImageCoefficientBytes(row.jpeg), row.bytes);
        const QString path = files.write(QStringLiteral("photo.jpg"), row.jpeg);
        for (int scale : {0, 2}) {
            EXPECT_EQ(VtPhotoReader::declared(path, scale).decoderBytes, row.bytes) << "scale " << scale;
        }
        EXPECT_EQ(VtJpegCheck::wholeImageCoefficientBytes(row.jpeg.left(100)), 0) << "ends before the first scan";
    }
}

// A photo whose reader declares no size is held to the same gate once it is
// decoded: an icon file whose picture turns out 65536 x 1 pixels.
TEST(VtPhotoReader, PhotosThatDeclareNoSizeMeetTheGateWhenDecoded)
{
    ScratchFiles files;
    const auto icns = [](const QByteArray &png) {
        QByteArray entry("ic07");
        const quint32 entryBytes = quint32(8 + png.size());
        for (int i = 3; i >= 0; --i) {
            entry.append(char(entryBytes >> (8 * i)));
        }
        entry += png;
        QByteArray file("icns");
        const quint32 fileBytes = quint32(8 + entry.size());
        for (int i = 3; i >= 0; --i) {
            file.append(char(fileBytes >> (8 * i)));
        }
        return file + entry;
    };
    const QString wide = files.write("wide.icns", icns(pluginfixtures::blackMonoPng(65536, 1)));
    const QString fits = files.write("fits.icns", icns(pluginfixtures::blackMonoPng(65535, 1)));
    if (!QImageReader::supportedImageFormats().contains("icns")) {
        GTEST_SKIP() << "no icon reader";
    }
    for (int scale : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        EXPECT_FALSE(VtPhotoReader::declared(wide, scale).full.isValid()) << "the reader tells no size";
        const VtPhotoReader::Result read = VtPhotoReader::read(wide, scale);
        EXPECT_EQ(read.error, Error::TooLarge) << read.reason.toStdString();
        EXPECT_TRUE(read.image.isNull());
        const VtPhotoReader::Packed packed = VtPhotoReader::readPacked(wide, scale);
        EXPECT_EQ(packed.error, Error::TooLarge) << packed.reason.toStdString();
        EXPECT_FALSE(packed.dib);
        const VtPhotoReader::Result kept = VtPhotoReader::read(fits, scale);
        ASSERT_EQ(kept.error, Error::None) << kept.reason.toStdString();
        EXPECT_EQ(kept.image.size(), QSize(65535 >> scale, 1));
    }
}

// A camera RAW file is a TIFF container: a DNG in either byte order (with
// and without its preview) named .jpg, .png or .tif reads as the RAW file it is, the same
// pixels as when named .dng, at every scale option. Read as a TIFF it gave
// the preview, or was refused as damaged. A plain TIFF stays a TIFF under
// any name.
TEST(VtPhotoReader, CameraRawInATiffContainerIsReadAsRawWhateverItsName)
{
    ScratchFiles files;
    dngfixture::DngRecipe withPreview;
    withPreview.scene = scene(64, 48);
    withPreview.preview = dngfixture::Preview::Jpeg;
    withPreview.previewImage = scene(32, 24);
    dngfixture::DngRecipe bare;
    bare.scene = scene(64, 48);
    dngfixture::DngRecipe bigWithPreview = withPreview;
    bigWithPreview.bigEndian = true;
    dngfixture::DngRecipe bigBare = bare;
    bigBare.bigEndian = true;
    struct Row {
        const char *name;
        QByteArray bytes;
        QByteArray format;
        QString right;
    };
    const QByteArray tiff =
        QImageWriter::supportedImageFormats().contains("tiff") ? encoded(scene(40, 30), "tiff") : QByteArray();
    const Row rows[] = {
        {"DNG with a preview", dngfixture::writeDng(withPreview), "raw", QStringLiteral("dng")},
        {"DNG without a preview", dngfixture::writeDng(bare), "raw", QStringLiteral("dng")},
        {"big-endian DNG with a preview", dngfixture::writeDng(bigWithPreview), "raw", QStringLiteral("dng")},
        {"big-endian DNG without a preview", dngfixture::writeDng(bigBare), "raw", QStringLiteral("dng")},
        {"plain TIFF", tiff, "tiff", QStringLiteral("tif")},
    };
    for (const Row &row : rows) {
        if (row.bytes.isEmpty()) {
            ADD_FAILURE() << row.name << ": the toolkit cannot write it";
            continue;
        }
        const QString right = files.write(QStringLiteral("right.") + row.right, row.bytes);
        for (const char *suffix : {"jpg", "png", "tif", "dng"}) {
            const QString wrong = files.write(QStringLiteral("wrong.") + QLatin1String(suffix), row.bytes);
            for (int scale : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << row.name << " named ." << suffix << " at scale " << scale);
                const VtPhotoReader::Result named = VtPhotoReader::read(right, scale);
                const VtPhotoReader::Result misnamed = VtPhotoReader::read(wrong, scale);
                ASSERT_EQ(named.error, Error::None) << named.reason.toStdString();
                ASSERT_EQ(misnamed.error, Error::None) << misnamed.reason.toStdString();
                if (QLatin1String(suffix) != row.right) {
                    EXPECT_EQ(misnamed.format, row.format);
                }
                EXPECT_EQ(misnamed.image.size(), named.image.size());
                if (row.format == "raw") {
                    EXPECT_EQ(named.image.size(), QSize(64 >> scale, 48 >> scale)) << "the mosaic, not the preview";
                }
                EXPECT_EQ(misnamed.image, named.image);
                EXPECT_EQ(VtPhotoReader::declared(wrong, scale).scaled, named.image.size());
            }
        }
    }
}

// A PNG the toolkit refuses is refused with what went wrong, as the PNG
// decoder tells it: data that ends early, damaged data, or a kind of
// picture it cannot read; the toolkit alone says "Unable to read image
// data" for each.
TEST(VtPhotoReader, RefusedPngSaysWhatWentWrong)
{
    ScratchFiles files;
    const QByteArray png = encoded(scene(101, 61), "png");
    // Signature (8), IHDR length and type (8), then width, height, bit
    // depth (24), colour type (25), compression (26), filter (27) and
    // interlace (28), and the chunk's CRC over bytes 12 to 28.
    const auto withHeaderByte = [&png](int at, char value) {
        QByteArray bytes = png;
        bytes[at] = value;
        const uint32_t crc = pngbytes::crc32(bytes.mid(12, 17));
        for (int i = 0; i < 4; ++i) {
            bytes[29 + i] = char(crc >> (24 - 8 * i));
        }
        return bytes;
    };
    const qsizetype idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    QByteArray badCrc = png;
    badCrc[idat + 20] = char(badCrc[idat + 20] ^ 0x40);
    const FaultRow rows[] = {
        {"whole", files.write("whole.png", png), 1, Error::None, QSize(50, 30)},
        {"cut in half", files.write("half.png", png.left(png.size() / 2)), 0, Error::CutShort, {}},
        {"cut in half, at half size", files.write("half2.png", png.left(png.size() / 2)), 1, Error::CutShort, {}},
        {"picture data failing its checksum", files.write("crc.png", badCrc), 0, Error::Damaged, {}},
        {"unknown compression method", files.write("method.png", withHeaderByte(26, 1)), 0, Error::Unsupported, {}},
        {"bit depth 3", files.write("depth.png", withHeaderByte(24, 3)), 0, Error::Unsupported, {}},
    };
    for (const FaultRow &row : rows) {
        expectRow(row);
        const VtPhotoReader::Result result = VtPhotoReader::read(row.path, row.scale);
        EXPECT_FALSE(result.reason.contains(QStringLiteral("Unable to read image data")))
            << row.name << ": " << result.reason.toStdString();
    }
}

// A 4000 x 3000 progressive JPEG whose last scan is repeated 20000 times
// (legal, and without a warning from the decoder) held a reader for over a
// minute: the decoder goes over the whole picture's coefficients once per
// scan, in the damage check and again in the decode. It is refused as
// damaged on every road at its first scan past the limit, which the walk
// over its markers finds before the decoder sees a byte; the reason names
// that scan. A JPEG of as many scans as the limit allows reads.
// A JPEG of more scans than the program reads, or whose scans go over its
// picture's blocks more often than it reads, is refused before it is
// decoded (a JPEG of thousands of legal scans held the reader for
// minutes, one of 256 scans of the whole picture three times as long as
// its picture takes), as a photo of a kind that cannot be read: the file
// is whole, the limit is the program's. On every road a photo is read by.
TEST(VtPhotoReader, JpegOfTooManyScansIsRefusedBeforeItIsDecoded)
{
    ScratchFiles files;
    // Each repeat of the last scan goes over an eighteenth of the picture,
    // so the scans' count passes its limit before their passes do.
    const QByteArray hostile = jpegbytes::withLastScanRepeated(oneColourScans(4000, 3000, true), 20000);
    // Chroma a quarter of the luma: each repeat goes over a sixth of it.
    const QByteArray manyPasses = jpegbytes::withLastScanRepeated(oneColourScans(4000, 3000), 200);
    const QString overScans = QStringLiteral("scan %1 ").arg(VtPhotoReader::MaxJpegScans + 1);
    const QString overPasses = QStringLiteral("go over its picture more than");
    struct Row {
        const char *name;
        QByteArray jpeg;
        QString reason;
    };
    const Row rows[] = {{"20006 scans", hostile, overScans}, {"204 scans of 35 passes", manyPasses, overPasses}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = files.write(QStringLiteral("scans.jpg"), row.jpeg);
        const auto expectRefused = [&](const char *road, Error error, const QString &reason) {
            SCOPED_TRACE(road);
            EXPECT_EQ(error, Error::Unsupported) << reason.toStdString();
            EXPECT_TRUE(reason.startsWith(VtPhotoReader::errorText(Error::Unsupported))) << reason.toStdString();
            EXPECT_TRUE(reason.contains(row.reason)) << reason.toStdString();
        };
        for (int scale : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale);
            const VtPhotoReader::Result read = VtPhotoReader::read(path, scale);
            expectRefused("read", read.error, read.reason);
            EXPECT_TRUE(read.image.isNull());
            const VtPhotoReader::Packed packed = VtPhotoReader::readPacked(path, scale);
            expectRefused("packed read", packed.error, packed.reason);
            EXPECT_EQ(packed.dib, nullptr);
            const VtPhotoReader::Result bytes = VtPhotoReader::decode(row.jpeg, path, scale);
            expectRefused("bytes", bytes.error, bytes.reason);
            const VtPhotoReader::Packed packedBytes = VtPhotoReader::decodePacked(row.jpeg, path, scale);
            expectRefused("packed bytes", packedBytes.error, packedBytes.reason);
            const VtPhotoReader::Result thumbnail =
                VtPhotoReader::readWithin(path, scale, VtPhotoReader::ThumbnailBudgetBytes);
            expectRefused("thumbnail", thumbnail.error, thumbnail.reason);
            const VtPhotoReader::Declared verified = VtPhotoReader::verified(path, scale);
            expectRefused("verified", verified.error, verified.reason);
        }
    }

    // Each limit itself, from four scans and as many repeats of the last
    // as make it up. 400 x 300 at 4:2:0: the four scans go over the
    // picture's 2850 blocks twice, each repeat over its 475 blocks of Cr
    // (a sixth of them), so 132 repeats make 24 passes. With chroma a
    // sixteenth of the luma, 256 scans make about 16 passes.
    const QByteArray scansOf = oneColourScans(400, 300, true);
    const QByteArray passesOf = oneColourScans(400, 300);
    struct Limit {
        const char *name;
        QByteArray few; // the scans before the repeats
        QByteArray within;
        QByteArray past;
        QString reason;
    };
    const Limit limits[] = {
        {"scans", scansOf, jpegbytes::withLastScanRepeated(scansOf, VtPhotoReader::MaxJpegScans - 6),
         jpegbytes::withLastScanRepeated(scansOf, VtPhotoReader::MaxJpegScans - 5), overScans},
        {"passes", passesOf, jpegbytes::withLastScanRepeated(passesOf, 132),
         jpegbytes::withLastScanRepeated(passesOf, 133), overPasses},
    };
    for (const Limit &limit : limits) {
        SCOPED_TRACE(limit.name);
        const QString within = files.write(QStringLiteral("within.jpg"), limit.within);
        const QString past = files.write(QStringLiteral("past.jpg"), limit.past);
        for (int scale : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale);
            const VtPhotoReader::Result read = VtPhotoReader::read(within, scale);
            ASSERT_EQ(read.error, Error::None) << read.reason.toStdString();
            EXPECT_EQ(read.image.size(), QSize(400 >> scale, 300 >> scale));
            EXPECT_EQ(read.image.pixel(read.image.width() / 2, read.image.height() / 2),
                      VtPhotoReader::read(files.write(QStringLiteral("few.jpg"), limit.few), scale)
                          .image.pixel(read.image.width() / 2, read.image.height() / 2));
            EXPECT_EQ(VtPhotoReader::verified(within, scale).error, Error::None);
            const VtPhotoReader::Result refused = VtPhotoReader::read(past, scale);
            EXPECT_EQ(refused.error, Error::Unsupported) << refused.reason.toStdString();
            EXPECT_TRUE(refused.reason.contains(limit.reason)) << refused.reason.toStdString();
        }
    }
}

// `verified` (the check a size refusal runs) passes ordinary photos of
// every kind of JPEG at every scale, with their sizes, and refuses what
// reading them refuses: a JPEG cut short, down to its start marker alone.
TEST(VtPhotoReader, VerifiedPassesWholeJpegsAndRefusesCutOnes)
{
    ScratchFiles files;
    const QImage picture = texture(203, 121);
    const QByteArray baseline = encoded(picture, "jpg");
    struct Row {
        const char *name;
        QByteArray jpeg;
        Error error;
    };
    const Row rows[] = {
        {"baseline", baseline, Error::None},
        {"progressive", progressive(picture), Error::None},
        {"progressive 4:4:4", fullySampled(picture, Scans::Progressive), Error::None},
        {"a scan per component", fullySampled(picture, Scans::PerComponent), Error::None},
        {"the start marker alone", QByteArray::fromHex("ffd8"), Error::Damaged},
        {"the start marker and one byte of a marker", QByteArray::fromHex("ffd8ff"), Error::Damaged},
        {"cut before its end marker", baseline.left(baseline.size() - 2), Error::Damaged},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = files.write(QStringLiteral("photo.jpg"), row.jpeg);
        for (int scale : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale);
            const VtPhotoReader::Declared verified = VtPhotoReader::verified(path, scale);
            EXPECT_EQ(verified.error, row.error) << verified.reason.toStdString();
            const VtPhotoReader::Result read = VtPhotoReader::read(path, scale);
            EXPECT_EQ(read.error, row.error) << read.reason.toStdString();
            if (row.error == Error::None) {
                EXPECT_EQ(verified.full, picture.size());
                EXPECT_EQ(verified.scaled, QSize(203 >> scale, 121 >> scale));
                EXPECT_EQ(read.image.size(), verified.scaled);
            } else {
                EXPECT_TRUE(verified.reason.startsWith(VtPhotoReader::errorText(row.error)))
                    << verified.reason.toStdString();
            }
        }
    }
}

namespace {

// An APP1 EXIF payload holding only the orientation tag.
QByteArray exifOrientation(int orientation)
{
    // Little-endian TIFF, one entry: tag 0x0112, SHORT, count 1, the value;
    // then no further directory.
    QByteArray entry = QByteArray::fromHex("120103000100000000000000");
    entry[8] = char(orientation);
    return QByteArrayLiteral("Exif\0\0") + QByteArray::fromHex("49492a00080000000100") + entry +
           QByteArray::fromHex("00000000");
}

// A PNG text chunk whose text is compressed: zTXt, or iTXt with its
// compression flag set; `stream` is the zlib stream of the text.
QByteArray compressedTextChunk(const char *type, const QByteArray &keyword, const QByteArray &stream)
{
    if (qstrcmp(type, "zTXt") == 0) {
        return pngbytes::chunk(type, keyword + '\0' + '\0' + stream);
    }
    // Flag 1, method 0, no language, no translated keyword.
    return pngbytes::chunk(type, keyword + '\0' + '\1' + '\0' + '\0' + '\0' + stream);
}

// The PNG with `chunks` after its header, before its pixels.
QByteArray pngWithChunks(const QByteArray &png, const QByteArray &chunks)
{
    const qsizetype header = 8 + 25; // signature and IHDR
    return png.left(header) + chunks + png.mid(header);
}

} // namespace

// A small photo carrying tens of MiB of metadata (ICC segments before its
// EXIF in a JPEG, text chunks in a PNG, in many pieces or in one, plain or
// compressed) reads within a budget that holds its picture and its file's
// bytes: the toolkit's reader keeps up to six times the metadata it is
// shown (it held 2849 MiB for a 160 x 90 JPEG with 900 MiB of ICC), and
// past a few MiB it is shown no more, a piece that would pass the limit
// included (one 300 MiB chunk held 1.87 GB when only what came before it
// was counted). Compressed text counts at what it inflates to: 30 chunks of
// 2 KB that inflate to 2 MiB each would hold about 180 MiB, counted at
// their size in the file. The picture, and the orientation the EXIF gives
// it, are those of the photo without the metadata.
TEST(VtPhotoReader, MetadataPastAFewMiBIsNotKept)
{
    ScratchFiles files;
    const QImage picture = texture(160, 90);
    // The EXIF segment as full as a camera's with its preview: past the
    // room the profile before it leaves.
    QByteArray exif = exifOrientation(6);
    exif.append(65533 - exif.size(), '\0');
    const QByteArray turnedJpeg = jpegbytes::withSegment(encoded(picture, "jpg"), 0xE1, exif);
    const QString plainJpeg = files.write(QStringLiteral("plain.jpg"), turnedJpeg);
    // 40 MiB of profile ahead of the EXIF segment.
    const QString heavyJpeg =
        files.write(QStringLiteral("heavy.jpg"), jpegbytes::withIccProfile(turnedJpeg, qsizetype(40) << 20));

    const QByteArray png = encoded(picture, "png");
    QByteArray text(1 << 20, 'x');
    text.replace(0, 8, QByteArrayLiteral("Comment\0"));
    QByteArray texts;
    for (int i = 0; i < 40; ++i) {
        texts += pngbytes::chunk("tEXt", text);
    }
    QByteArray oneText(qsizetype(40) << 20, 'x');
    oneText.replace(0, 8, QByteArrayLiteral("Comment\0"));
    // qCompress puts the length before the zlib stream.
    const QByteArray stream = qCompress(QByteArray(2 << 20, 'a'), 9).mid(4);
    const QByteArray zTexts = compressedTextChunk("zTXt", "Comment", stream).repeated(30);
    const QByteArray iTexts = compressedTextChunk("iTXt", "Comment", stream).repeated(30);
    const QString plainPng = files.write(QStringLiteral("plain.png"), png);
    const QString heavyPng = files.write(QStringLiteral("heavy.png"), pngWithChunks(png, texts));
    const QString oneTextPng =
        files.write(QStringLiteral("one-text.png"), pngWithChunks(png, pngbytes::chunk("tEXt", oneText)));
    oneText = QByteArray();
    const QString zTextPng = files.write(QStringLiteral("ztxt.png"), pngWithChunks(png, zTexts));
    const QString iTextPng = files.write(QStringLiteral("itxt.png"), pngWithChunks(png, iTexts));

    const bool measured = memorytesting::resetPeakResident() && FreedMemoryReturns;
    struct Row {
        const char *name;
        QString plain;
        QString heavy;
        qint64 budgetMiB; // the JPEG's 40 MiB file is held whole
    };
    const Row rows[] = {
        {"JPEG", plainJpeg, heavyJpeg, 80},
        {"PNG", plainPng, heavyPng, 32},
        {"PNG of one 40 MiB text chunk", plainPng, oneTextPng, 32},
        {"PNG of compressed text", plainPng, zTextPng, 32},
        {"PNG of compressed international text", plainPng, iTextPng, 32},
    };
    for (const Row &row : rows) {
        for (int scale : {0, 2}) {
            SCOPED_TRACE(testing::Message() << row.name << " at scale " << scale);
            const VtPhotoReader::Result plain = VtPhotoReader::read(row.plain, scale);
            ASSERT_EQ(plain.error, Error::None) << plain.reason.toStdString();
            memorytesting::resetPeakResident();
            const qint64 before = memorytesting::peakResidentKiB();
            VtPhotoReader::Result heavy = VtPhotoReader::readWithin(row.heavy, scale, row.budgetMiB << 20);
            const qint64 growth = memorytesting::peakResidentKiB() - before;
            ASSERT_EQ(heavy.error, Error::None) << heavy.reason.toStdString();
            EXPECT_EQ(heavy.image.convertToFormat(QImage::Format_RGB32),
                      plain.image.convertToFormat(QImage::Format_RGB32));
            if (measured) {
                EXPECT_LT(growth, row.budgetMiB * 1024) << "KiB of peak growth";
            }
            heavy = VtPhotoReader::Result();
            const VtPhotoReader::Declared declared = VtPhotoReader::declared(row.heavy, scale);
            EXPECT_EQ(declared.full, VtPhotoReader::declared(row.plain, scale).full);
        }
    }
    // A JPEG is held whole while it is decoded: one whose bytes alone pass
    // the budget (a thumbnail's, say) is refused before they are read.
    memorytesting::resetPeakResident();
    const qint64 before = memorytesting::peakResidentKiB();
    const VtPhotoReader::Result refused = VtPhotoReader::readWithin(heavyJpeg, 2, 32 << 20);
    const qint64 growth = memorytesting::peakResidentKiB() - before;
    EXPECT_EQ(refused.error, Error::TooLarge) << refused.reason.toStdString();
    if (measured) {
        EXPECT_LT(growth, 16 * 1024) << "KiB of peak growth";
    }
    EXPECT_EQ(VtPhotoReader::read(heavyJpeg, 0).image.size(), QSize(90, 160)) << "the EXIF orientation applies";
    EXPECT_EQ(VtPhotoReader::readPacked(heavyJpeg, 1).size, QSize(45, 80));
}

// Metadata in many small pieces. The toolkit's JPEG reader is shown at most
// a thousand of them: the decoder appends each comment, EXIF or ICC
// segment it keeps by walking its whole list, so a megabyte of four-byte
// comments took minutes. What is left out is kept as one range per run of
// pieces, so megabytes of empty segments or text chunks cost the view one
// range (each kept apart, hundreds of MiB of them held gigabytes); pieces
// left out in more separate runs than the view keeps (each with a stray
// byte between) are refused as too large before anything is decoded.
TEST(VtPhotoReader, MetadataInManySmallPiecesIsShownInPart)
{
    ScratchFiles files;
    const QImage picture = texture(160, 90);
    const QByteArray jpeg = encoded(picture, "jpg");
    const QByteArray png = encoded(picture, "png");
    const QString plainJpeg = files.write(QStringLiteral("plain.jpg"), jpeg);
    const QString plainPng = files.write(QStringLiteral("plain.png"), png);
    const auto afterStart = [&jpeg](const QByteArray &segments) { return jpeg.left(2) + segments + jpeg.mid(2); };

    // Comments "k0: v" ... "k4095: v", each a text of its own key to the
    // toolkit's reader.
    QByteArray comments;
    for (int i = 0; i < 4096; ++i) {
        comments += jpegbytes::withSegment(QByteArray(), 0xFE, "k" + QByteArray::number(i) + ": v");
    }
    const QImage commented =
        VtPhotoReader::read(files.write(QStringLiteral("comments.jpg"), afterStart(comments)), 0).image;
    ASSERT_FALSE(commented.isNull());
    EXPECT_EQ(commented.convertToFormat(QImage::Format_RGB32),
              VtPhotoReader::read(plainJpeg, 0).image.convertToFormat(QImage::Format_RGB32));
    EXPECT_GT(commented.textKeys().size(), 100);
    EXPECT_LE(commented.textKeys().size(), 1024);

    const bool measured = memorytesting::resetPeakResident() && FreedMemoryReturns;
    // 2M empty APP3 segments in one run (8 MiB), 1M empty text chunks
    // (12 MiB); and 70000 empty APP3 segments each with a stray byte after
    // it.
    const QByteArray run = afterStart(QByteArray::fromHex("ffe30002").repeated(1 << 21));
    QByteArray texts = pngbytes::chunk("tEXt", QByteArray()).repeated(1 << 20);
    const QByteArray scattered = afterStart(QByteArray::fromHex("ffe3000200").repeated(70000));
    struct Row {
        const char *name;
        QString plain;
        QString path;
        Error error;
    };
    const Row rows[] = {
        {"JPEG of a run of empty segments", plainJpeg, files.write(QStringLiteral("run.jpg"), run), Error::None},
        {"PNG of a run of empty text chunks", plainPng,
         files.write(QStringLiteral("run.png"), pngWithChunks(png, texts)), Error::None},
        {"JPEG of scattered empty segments", plainJpeg, files.write(QStringLiteral("scattered.jpg"), scattered),
         Error::TooLarge},
    };
    texts = QByteArray();
    constexpr qint64 BudgetMiB = 48;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const VtPhotoReader::Declared declared = VtPhotoReader::declared(row.path, 0);
        EXPECT_EQ(declared.error, row.error) << declared.reason.toStdString();
        memorytesting::resetPeakResident();
        const qint64 before = memorytesting::peakResidentKiB();
        VtPhotoReader::Result read = VtPhotoReader::readWithin(row.path, 0, BudgetMiB << 20);
        const qint64 growth = memorytesting::peakResidentKiB() - before;
        ASSERT_EQ(read.error, row.error) << read.reason.toStdString();
        if (measured) {
            EXPECT_LT(growth, BudgetMiB * 1024) << "KiB of peak growth";
        }
        if (row.error != Error::None) {
            EXPECT_TRUE(read.reason.contains(QStringLiteral("separate runs"))) << read.reason.toStdString();
            continue;
        }
        EXPECT_EQ(declared.full, picture.size());
        EXPECT_EQ(read.image.convertToFormat(QImage::Format_RGB32),
                  VtPhotoReader::read(row.plain, 0).image.convertToFormat(QImage::Format_RGB32));
    }
}

// A camera RAW is counted as the RAW reader counts what LibRaw holds (the
// file's bytes, the raw plane, the developed image and its copy, the
// output and the picture handed on), from the sizes LibRaw reports once the
// file is opened: the header's count (which the engine host takes as the
// photo's share), the count of the file's bytes (the host's re-decode) and
// the bound of the read are one number at every scale option. A budget one
// byte short refuses a full-size read as too large before LibRaw unpacks
// (the peak grows by far less than the developed image), and a reduced
// read it refuses in full takes LibRaw's half-size development instead.
TEST(VtPhotoReader, CameraRawIsCountedAsLibRawHoldsIt)
{
    ScratchFiles files;
    dngfixture::DngRecipe recipe;
    recipe.scene = QImage(1200, 900, QImage::Format_RGB888);
    recipe.scene.fill(QColor(40, 90, 200));
    const QByteArray bytes = dngfixture::writeDng(recipe);
    const QString path = files.write("mosaic.dng", bytes);
    const qint64 imageBytes = qint64(1200) * 900 * 8; // LibRaw's developed image
    const bool measured = memorytesting::resetPeakResident() && FreedMemoryReturns;
    for (int scale : {0, 1, 2}) {
        SCOPED_TRACE(scale);
        const VtPhotoReader::Declared declared = VtPhotoReader::declared(path, scale);
        ASSERT_EQ(declared.error, Error::None) << declared.reason.toStdString();
        const qint64 held = declared.heldBytes;
        EXPECT_GT(held, qint64(bytes.size()) + qint64(1200) * 900 * 2) << "the file and the raw plane at least";
        EXPECT_EQ(VtPhotoReader::heldBytes(bytes, scale), held);
        EXPECT_EQ(VtPhotoReader::readWithin(path, scale, held).image.size(), declared.scaled);

        memorytesting::resetPeakResident();
        const qint64 before = memorytesting::peakResidentKiB();
        const VtPhotoReader::Result tight = VtPhotoReader::readWithin(path, scale, held - 1);
        const qint64 growth = memorytesting::peakResidentKiB() - before;
        if (scale == 0) {
            EXPECT_EQ(tight.error, Error::TooLarge) << tight.reason.toStdString();
            EXPECT_TRUE(tight.reason.contains(QStringLiteral("1200 x 900 pixels would hold")))
                << tight.reason.toStdString();
            if (measured) {
                EXPECT_LT(growth * 1024, imageBytes / 2) << "KiB of peak growth";
            }
        } else {
            EXPECT_EQ(tight.error, Error::None) << tight.reason.toStdString();
            EXPECT_EQ(tight.image.size(), declared.scaled);
            if (measured) {
                EXPECT_LT(growth * 1024, held) << "half-size development holds less";
            }
        }
    }
    // Any other photo has no such count.
    EXPECT_EQ(VtPhotoReader::heldBytes(encoded(QImage(64, 64, QImage::Format_RGB32), "png"), 0), 0);
}

// A 16000 x 16000 DNG would hold about 4.8 GB developed in full: refused
// as too large at full size from its header, read by half-size development
// at quarter size, and refused for a thumbnail's budget.
TEST(VtPhotoReader, HugeCameraRawIsRefusedOrReducedWithinItsBudget)
{
    ScratchFiles files;
    dngfixture::DngRecipe recipe;
    recipe.scene = pluginfixtures::quadrantScene(64, 48);
    recipe.declaredWidth = 16000;
    recipe.declaredHeight = 16000;
    const QString path = files.write("huge.dng", dngfixture::writeDng(recipe));
    const VtPhotoReader::Result full = VtPhotoReader::read(path, 0);
    EXPECT_EQ(full.error, Error::TooLarge) << full.reason.toStdString();
    EXPECT_TRUE(full.reason.contains(QStringLiteral("16000 x 16000 pixels would hold"))) << full.reason.toStdString();
    EXPECT_TRUE(full.reason.contains(QStringLiteral("above the 2048 MiB limit"))) << full.reason.toStdString();
    const VtPhotoReader::Result thumb = VtPhotoReader::readWithin(path, 2, VtPhotoReader::ThumbnailBudgetBytes);
    EXPECT_EQ(thumb.error, Error::TooLarge) << thumb.reason.toStdString();
    const VtPhotoReader::Declared quarter = VtPhotoReader::declared(path, 2);
    EXPECT_GT(quarter.heldBytes, qint64(16000) * 16000 * 2) << "the whole raw plane is unpacked";
    EXPECT_LT(quarter.heldBytes, qint64(VtPhotoReader::AllocationLimitMiB) << 20);
}

namespace {

void appendLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.append(char(value >> (8 * i)));
    }
}

// A palette BMP of `bits` (8 or 4) per pixel, `compression` 0 (plain rows)
// or run-length (1 for 8 bits, 2 for 4), of `pixels` as the file stores
// them: bottom row first.
QByteArray paletteBmp(int width, int height, int bits, int compression, const QByteArray &pixels)
{
    const int colours = 1 << bits;
    const int headers = 14 + 40 + 4 * colours;
    QByteArray bmp("BM");
    appendLe(bmp, quint32(headers + pixels.size()), 4);
    appendLe(bmp, 0, 4);
    appendLe(bmp, quint32(headers), 4);
    appendLe(bmp, 40, 4);
    appendLe(bmp, quint32(width), 4);
    appendLe(bmp, quint32(height), 4);
    appendLe(bmp, 1, 2);
    appendLe(bmp, quint32(bits), 2);
    appendLe(bmp, quint32(compression), 4);
    appendLe(bmp, quint32(pixels.size()), 4);
    appendLe(bmp, 2835, 4);
    appendLe(bmp, 2835, 4);
    appendLe(bmp, quint32(colours), 4);
    appendLe(bmp, 0, 4);
    for (int i = 0; i < colours; ++i) {
        // Colour 0 is a dark blue, every other one its own colour.
        appendLe(bmp, i == 0 ? 0x00102040u : quint32(0x00FFFFFF & (i * 0x2F1D0B + 0x30A050)), 4);
    }
    return bmp + pixels;
}

// A run-length BMP (24 x 12, 8 or 4 bits per pixel) that leaves pixels
// out three ways: a skip (the delta escape, right and up), an end of line
// before the line is full and an end of the bitmap before the last line;
// and the same picture as plain rows, each left-out pixel index 0.
struct GappedBmp {
    QByteArray runLength;
    QByteArray plain;
};

GappedBmp gappedBmp(int bits)
{
    constexpr int W = 24;
    constexpr int H = 12;
    std::vector<uchar> picture(size_t(W) * H, 0); // bottom row first, as stored
    QByteArray rle;
    int x = 0;
    int y = 0;
    const auto run = [&](int count, int index) {
        rle.append(char(count)).append(char(bits == 8 ? index : index << 4 | index));
        std::fill_n(picture.begin() + y * W + x, count, uchar(index));
        x += count;
    };
    const auto literal = [&](const std::vector<int> &indices) {
        rle.append('\0').append(char(indices.size()));
        QByteArray packed;
        for (size_t i = 0; i < indices.size(); ++i) {
            picture[size_t(y * W + x)] = uchar(indices[i]);
            ++x;
            if (bits == 8) {
                packed.append(char(indices[i]));
            } else if (i % 2 == 0) {
                packed.append(char(indices[i] << 4));
            } else {
                packed[packed.size() - 1] = char(packed[packed.size() - 1] | indices[i]);
            }
        }
        rle.append(packed);
        if (packed.size() % 2 == 1) {
            rle.append('\0'); // runs of literals end on a word
        }
    };
    const auto endOfLine = [&] {
        rle.append('\0').append('\0');
        x = 0;
        ++y;
    };
    run(W, 1);
    endOfLine();
    literal({2, 3, 4, 5, 6, 7, 3});
    run(W - 7, 8);
    endOfLine();
    run(5, 9);
    rle.append('\0').append('\2').append(char(7)).append(char(2)); // skip 7 right, 2 up
    x += 7;
    y += 2;
    run(W - x, 10);
    endOfLine();
    run(10, 11); // the rest of the line left out
    endOfLine();
    for (const int index : {12, 13, 14}) {
        run(W, index);
        endOfLine();
    }
    run(7, 15);
    rle.append('\0').append('\1'); // the rest of the bitmap left out

    const int stride = ((W * bits + 31) / 32) * 4;
    QByteArray rows(stride * H, '\0');
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) {
            const uchar index = picture[size_t(r * W + c)];
            if (bits == 8) {
                rows[r * stride + c] = char(index);
            } else {
                rows[r * stride + c / 2] = char(rows[r * stride + c / 2] | (c % 2 == 0 ? index << 4 : index));
            }
        }
    }
    return {paletteBmp(W, H, bits, bits == 8 ? 1 : 2, rle), paletteBmp(W, H, bits, 0, rows)};
}

// Leaves the allocator's free blocks of every small size full of 0xAB, so
// that a picture allocated next and not written over shows it.
void dirtyHeap()
{
    for (size_t size = 16; size <= 8192; size += 16) {
        std::vector<void *> blocks;
        for (int i = 0; i < 8; ++i) {
            blocks.push_back(std::malloc(size));
            std::memset(blocks.back(), 0xAB, size);
        }
        for (void *block : blocks) {
            std::free(block);
        }
    }
}

} // namespace

// The pixels a run-length BMP leaves out (a skip, an end of line or of the
// bitmap) are palette index 0, the same on every read: the toolkit's reader
// left them as the allocator handed them out, a different picture each
// time. Every road a photo is read by gives the picture the same BMP with
// plain rows and index 0 in those pixels gives.
TEST(VtPhotoReader, PixelsARunLengthBmpLeavesOutAreIndexZero)
{
    ScratchFiles files;
    for (const int bits : {8, 4}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        const GappedBmp bmp = gappedBmp(bits);
        const QString path = files.write(QStringLiteral("gaps%1.bmp").arg(bits), bmp.runLength);
        const QString plainPath = files.write(QStringLiteral("plain%1.bmp").arg(bits), bmp.plain);
        for (const int scale : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale);
            const VtPhotoReader::Result plain = VtPhotoReader::read(plainPath, scale);
            ASSERT_EQ(plain.error, Error::None) << plain.reason.toStdString();
            ASSERT_EQ(plain.image.size(), QSize(24 >> scale, 12 >> scale));
            const VtPhotoReader::Packed plainPacked = VtPhotoReader::readPacked(plainPath, scale);
            ASSERT_NE(plainPacked.dib, nullptr);
            const auto expectPlain = [&](const char *road, const VtPhotoReader::Result &read) {
                ASSERT_EQ(read.error, Error::None) << road << ": " << read.reason.toStdString();
                EXPECT_TRUE(read.image == plain.image) << road;
            };
            const auto expectPlainPacked = [&](const char *road, const VtPhotoReader::Packed &read) {
                ASSERT_EQ(read.error, Error::None) << road << ": " << read.reason.toStdString();
                ASSERT_EQ(read.bytes, plainPacked.bytes) << road;
                EXPECT_EQ(std::memcmp(read.dib.get(), plainPacked.dib.get(), read.bytes), 0) << road;
            };
            for (int again = 0; again < 3; ++again) {
                dirtyHeap();
                expectPlain("read", VtPhotoReader::read(path, scale));
                dirtyHeap();
                expectPlain("thumbnail", VtPhotoReader::readWithin(path, scale, VtPhotoReader::ThumbnailBudgetBytes));
                dirtyHeap();
                expectPlain("bytes", VtPhotoReader::decode(bmp.runLength, path, scale));
                dirtyHeap();
                expectPlainPacked("packed read", VtPhotoReader::readPacked(path, scale));
                dirtyHeap();
                expectPlainPacked("packed bytes", VtPhotoReader::decodePacked(bmp.runLength, path, scale));
            }
        }
    }
}

// A read given a stop that is never stopped reads its file through the
// stop's view: every kind of photo, at every scale, gives the same picture
// to the bit as a read without a stop (metadata left out, orientation, a
// RAW's preview and development included), and its reads went through the
// view, where a stop acts. A stop stopped before the read ends it at once
// with Error::Stopped and no picture, whatever the photo.
TEST(VtPhotoReader, AStopNeverStoppedChangesNoPictureAndAStoppedOneEndsTheRead)
{
    using imageplugins::ReadStop;
    ScratchFiles files;
    const QImage picture = texture(301, 203);
    const QByteArray png = encoded(picture, "png");
    QByteArray text(1 << 20, 'x');
    text.replace(0, 8, QByteArrayLiteral("Comment\0"));
    dngfixture::DngRecipe raw;
    raw.scene = scene(96, 64);
    const struct {
        const char *name;
        QByteArray bytes;
    } photos[] = {
        {"baseline.jpg", encoded(picture, "jpg")},
        {"progressive.jpg", progressive(picture)},
        {"turned.jpg", jpegbytes::withSegment(encoded(picture, "jpg"), 0xE1, exifOrientation(6))},
        {"plain.png", png},
        {"heavy.png", pngWithChunks(png, pngbytes::chunk("tEXt", text).repeated(6))},
        {"grey.png", encoded(greyTexture(301, 203), "png")},
        {"plain.bmp", encoded(picture, "bmp")},
        {"plain.tif", encoded(picture, "tif")},
        {"photo.heic", heiffixture::encodeHeif(picture)},
        {"developed.dng", dngfixture::writeDng(raw)},
        {"preview.dng", dngfixture::writeDng(dngWithPreview(scene(128, 96)))},
    };
    constexpr qint64 budget = qint64(VtPhotoReader::AllocationLimitMiB) << 20;
    for (const auto &photo : photos) {
        const QString path = files.write(QString::fromLatin1(photo.name), photo.bytes);
        for (int scale : {0, 1, 2}) {
            SCOPED_TRACE(std::string(photo.name) + " at scale " + std::to_string(scale));
            const VtPhotoReader::Result plain = VtPhotoReader::readWithin(path, scale, budget);
            ASSERT_EQ(plain.error, VtPhotoReader::Error::None) << plain.reason.toStdString();
            const ReadStop stop = ReadStop::make();
            const VtPhotoReader::Result watched = VtPhotoReader::readWithin(path, scale, budget, stop);
            ASSERT_EQ(watched.error, VtPhotoReader::Error::None) << watched.reason.toStdString();
            EXPECT_EQ(watched.format, plain.format);
            EXPECT_EQ(watched.image.format(), plain.image.format());
            EXPECT_TRUE(watched.image == plain.image) << "the picture changed with a stop never stopped";
            EXPECT_GT(stop.steps(ReadStop::Step::BlockRead), 0) << "the decoder did not read through the stop";

            const ReadStop stopped = ReadStop::make();
            stopped.stop();
            const VtPhotoReader::Result none = VtPhotoReader::readWithin(path, scale, budget, stopped);
            EXPECT_EQ(none.error, VtPhotoReader::Error::Stopped);
            EXPECT_TRUE(none.image.isNull());
            EXPECT_EQ(stopped.steps(ReadStop::Step::BlockRead) + stopped.steps(ReadStop::Step::DecoderReport), 0);
        }
    }
}
