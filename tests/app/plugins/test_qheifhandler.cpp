// The HEIF reader and writer, through QImageReader/QImageWriter and through
// the handler itself, on files written by libheif's own encoder.

#include "qheifhandler.h"
#include "qheifplugin.h"

#include "support_heifwriter.h"
#include "support_pluginfixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <memory>

using namespace pluginfixtures;

namespace {

// Lossy HEVC with 4:2:0 chroma: quadrant centres stay within this of the
// written colour.
constexpr int kHeifTolerance = 24;

// Builds a 24-byte ftyp box: size, type, the given major brand, a zero minor version, then mif1
// and heic. Only the major brand differs between rows.
QByteArray ftypHead(const char *brand)
{
    QByteArray head("\0\0\0\x18"
                    "ftyp",
                    8);
    head.append(brand, 4);
    head.append(QByteArray("\0\0\0\0mif1heic", 12));
    return head;
}

// Four quadrant centres of a w × h upright image, in scene order.
void expectQuadrants(const QImage &image, const QRgb (&expected)[4], int tolerance)
{
    const int w = image.width();
    const int h = image.height();
    EXPECT_TRUE(colourNear(image, w / 4, h / 4, expected[0], tolerance));
    EXPECT_TRUE(colourNear(image, 3 * w / 4, h / 4, expected[1], tolerance));
    EXPECT_TRUE(colourNear(image, w / 4, 3 * h / 4, expected[2], tolerance));
    EXPECT_TRUE(colourNear(image, 3 * w / 4, 3 * h / 4, expected[3], tolerance));
}

// Creates the handler straight from the plug-in, without QImageReader, so tests can call
// navigation and option methods directly; the caller owns it.
std::unique_ptr<QImageIOHandler> handlerFor(QIODevice *device)
{
    QHeifPlugin plugin;
    return std::unique_ptr<QImageIOHandler>(plugin.create(device, "heic"));
}

const QByteArray &quadrantFile()
{
    // Encoded once and shared by every test that reads the plain 64 × 48 scene.
    static const QByteArray file = heiffixture::encodeHeif(quadrantScene(64, 48));
    return file;
}

} // namespace

TEST(QHeifHandler, SniffsTheMajorBrandOnly)
{
    // heic and heix give heic, hevc and hevx give heics, and mif1 and msf1 give heif and heifs.
    // avif, an 11-byte head cut inside the major brand, and a box type other than ftyp give an
    // empty format.
    struct Row {
        QByteArray head;
        QByteArray expected;
    } rows[] = {
        {ftypHead("mif1"), "heif"},
        {ftypHead("msf1"), "heifs"},
        {ftypHead("heic"), "heic"},
        {ftypHead("heix"), "heic"},
        {ftypHead("hevc"), "heics"},
        {ftypHead("hevx"), "heics"},
        {ftypHead("avif"), ""},
        {ftypHead("mif1").left(11), ""},
        {QByteArray("\0\0\0\x18"
                    "fty_mif1",
                    12),
         ""},
    };
    for (const Row &row : rows) {
        QBuffer buffer;
        buffer.setData(row.head);
        buffer.open(QIODevice::ReadOnly);
        // sniffFormat is static and takes the device. The position check shows that it peeks
        // rather than reads, so a reader that calls it can still decode from the start.
        EXPECT_EQ(QHeifHandler::sniffFormat(&buffer), row.expected) << row.head.toHex().toStdString();
        EXPECT_EQ(buffer.pos(), 0) << "the sniff only peeks";

        auto handler = handlerFor(&buffer);
        EXPECT_EQ(handler->canRead(), !row.expected.isEmpty());
        if (!row.expected.isEmpty()) {
            EXPECT_EQ(handler->format(), row.expected);
        }
    }
}

TEST(QHeifHandler, CapabilitiesFollowNameAndDevice)
{
    using Caps = QImageIOPlugin::Capabilities;
    QHeifPlugin plugin;
    QBuffer heif;
    heif.setData(ftypHead("heic"));
    heif.open(QIODevice::ReadOnly);
    QBuffer other;
    other.setData(QByteArray(32, 'x'));
    other.open(QIODevice::ReadWrite);
    QBuffer writeOnly;
    writeOnly.open(QIODevice::WriteOnly);

    // Format names match case-sensitively, so HEIC gives nothing even over a heic device. Without
    // a device, a known name offers both reading and writing. With a device, reading needs heif
    // content and writing needs a writable device, so the read-only buffer only reads and the
    // ReadWrite buffer only writes.
    struct Row {
        QIODevice *device;
        QByteArray format;
        Caps expected;
    } rows[] = {
        {nullptr, "heic", Caps(QImageIOPlugin::CanRead | QImageIOPlugin::CanWrite)},
        {nullptr, "heifs", Caps(QImageIOPlugin::CanRead | QImageIOPlugin::CanWrite)},
        {nullptr, "", Caps()},
        {nullptr, "HEIC", Caps()},
        {&heif, "HEIC", Caps()},
        {&heif, "png", Caps()},
        {&heif, "", Caps(QImageIOPlugin::CanRead)},
        {&heif, "heic", Caps(QImageIOPlugin::CanRead)},
        {&other, "", Caps(QImageIOPlugin::CanWrite)},
        {&writeOnly, "heif", Caps(QImageIOPlugin::CanWrite)},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(plugin.capabilities(row.device, row.format), row.expected)
            << row.format.constData() << (row.device ? " with a device" : " without a device");
    }
}

TEST(QHeifHandler, ReadsSizeFormatAndColours)
{
    ScratchFiles files;
    QImageReader reader(files.write("quadrants.heic", quadrantFile()));
    // size() is asked before read(), so the handler must report it without the decode.
    EXPECT_EQ(reader.size(), QSize(64, 48));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(64, 48));
    // The result is RGBA8888 even for a scene without alpha, and the sampled alpha is opaque.
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
    expectQuadrants(image, {kTopLeft, kTopRight, kBottomLeft, kBottomRight}, kHeifTolerance);
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 255);
}

TEST(QHeifHandler, ReadsAnAlphaChannel)
{
    // Columns 0 to 31 are made fully transparent; ARGB32 gives the encoder an alpha channel to
    // write.
    QImage scene = quadrantScene(64, 48).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < scene.height(); ++y) {
        for (int x = 0; x < scene.width() / 2; ++x) {
            scene.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
    }
    ScratchFiles files;
    QImageReader reader(files.write("alpha.heic", heiffixture::encodeHeif(scene)));
    const QImage image = reader.read();
    ASSERT_EQ(image.size(), QSize(64, 48)) << reader.errorString().toStdString();
    EXPECT_TRUE(image.hasAlphaChannel());
    // (8, 10) lies in the transparent half and (56, 10) in the opaque one; lossy coding may move
    // alpha by up to 8.
    EXPECT_LE(qAlpha(image.pixel(8, 10)), 8);
    EXPECT_GE(qAlpha(image.pixel(56, 10)), 247);
    EXPECT_TRUE(colourNear(image, 48, 12, kTopRight, kHeifTolerance));
}

// libheif applies the file's rotation itself: the image and its size come
// back turned.
TEST(QHeifHandler, AppliesTheOrientation)
{
    ScratchFiles files;
    for (const TurnedScene &row : turnedScenes()) {
        heiffixture::HeifRecipe recipe;
        recipe.images = {quadrantScene(64, 48)};
        recipe.orientation = row.orientation;
        QImageReader reader(
            files.write(QStringLiteral("turned-%1.heic").arg(row.orientation), heiffixture::encodeHeif(recipe)));
        // Size is checked before read() here too, so the turned size must already be reported
        // before decoding.
        reader.setAutoTransform(true);
        EXPECT_EQ(reader.size(), row.size) << row.orientation;
        const QImage image = reader.read();
        ASSERT_EQ(image.size(), row.size) << row.orientation;
        EXPECT_EQ(cornerQuadrants(image), row.corners) << "orientation " << row.orientation;
    }
}

TEST(QHeifHandler, ReadsThePrimaryOfSeveralImagesAndNavigates)
{
    // The two images differ in size and colour, and the second is primary, so the primary and each
    // jump can be told apart by size alone.
    QImage first(64, 48, QImage::Format_RGB888);
    first.fill(QColor(200, 30, 30));
    QImage second(32, 32, QImage::Format_RGB888);
    second.fill(QColor(30, 30, 200));
    heiffixture::HeifRecipe recipe;
    recipe.images = {first, second};
    recipe.primary = 1;
    QBuffer buffer;
    buffer.setData(heiffixture::encodeHeif(recipe));
    buffer.open(QIODevice::ReadOnly);
    auto handler = handlerFor(&buffer);

    // Before anything loads the file there is no current image; imageCount() loads it and selects
    // the primary, index 1.
    EXPECT_EQ(handler->currentImageNumber(), -1) << "nothing loaded yet";
    EXPECT_EQ(handler->imageCount(), 2);
    EXPECT_EQ(handler->currentImageNumber(), 1);
    // The Size option reports the current image, which is the 32 × 32 primary rather than the
    // first image.
    EXPECT_EQ(handler->option(QImageIOHandler::Size).toSize(), QSize(32, 32));

    QImage image;
    ASSERT_TRUE(handler->read(&image));
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_TRUE(colourNear(image, 16, 16, qRgb(30, 30, 200), kHeifTolerance));
    EXPECT_EQ(handler->currentImageNumber(), 1) << "reading does not advance";

    // Out-of-range jumps and a step past the last image fail and leave the index at 1.
    EXPECT_FALSE(handler->jumpToImage(-1));
    EXPECT_FALSE(handler->jumpToImage(2));
    EXPECT_FALSE(handler->jumpToNextImage());
    EXPECT_EQ(handler->currentImageNumber(), 1);

    ASSERT_TRUE(handler->jumpToImage(0));
    ASSERT_TRUE(handler->read(&image));
    EXPECT_EQ(image.size(), QSize(64, 48));
    EXPECT_TRUE(colourNear(image, 32, 24, qRgb(200, 30, 30), kHeifTolerance));
    EXPECT_TRUE(handler->jumpToNextImage());
    EXPECT_EQ(handler->currentImageNumber(), 1);
    EXPECT_EQ(handler->loopCount(), -1);
    // These are the values the handler reports for this two-image file: a loop count of -1 and a
    // delay of 100.
    EXPECT_EQ(handler->nextImageDelay(), 100);
}

// The returned image wraps libheif's plane: its rows are libheif's rows, and
// it stays valid after the handler is gone.
TEST(QHeifHandler, ImageOutlivesTheHandler)
{
    // The buffer and the handler live only in the inner block, so the checks after it read pixels
    // that outlived both.
    QImage image;
    {
        QBuffer buffer;
        buffer.setData(quadrantFile());
        buffer.open(QIODevice::ReadOnly);
        auto handler = handlerFor(&buffer);
        ASSERT_TRUE(handler->read(&image));
    }
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
    // The check is not for exactly 256 bytes, because libheif's row stride can be wider than 64
    // RGBA pixels.
    EXPECT_GE(image.bytesPerLine(), 64 * 4);
    EXPECT_TRUE(colourNear(image, 48, 36, kBottomRight, kHeifTolerance));
    // QImage copies share their data until written, so setting a pixel in the copy must detach it
    // and leave image unchanged.
    QImage copy = image;
    copy.setPixel(0, 0, qRgba(1, 2, 3, 255));
    EXPECT_NE(image.pixel(0, 0), copy.pixel(0, 0)) << "a write detaches from libheif's plane";
}

TEST(QHeifHandler, OptionsAndTheirDevices)
{
    QBuffer file;
    file.setData(quadrantFile());
    file.open(QIODevice::ReadOnly);
    StreamDevice stream(quadrantFile());
    auto onFile = handlerFor(&file);
    auto onStream = handlerFor(&stream);

    // The sequential stream has no size and cannot seek, and the handler withholds Size and
    // Quality for it; Animation is offered either way.
    for (auto option : {QImageIOHandler::Size, QImageIOHandler::Quality}) {
        EXPECT_TRUE(onFile->supportsOption(option));
        EXPECT_FALSE(onStream->supportsOption(option));
    }
    EXPECT_TRUE(onStream->supportsOption(QImageIOHandler::Animation));
    EXPECT_FALSE(onFile->supportsOption(QImageIOHandler::ScaledSize));
    EXPECT_FALSE(onFile->option(QImageIOHandler::Quality).isValid());
    EXPECT_FALSE(onStream->option(QImageIOHandler::Size).isValid());

    // A stream is still read whole.
    QImage image;
    EXPECT_TRUE(onStream->read(&image));
    EXPECT_EQ(image.size(), QSize(64, 48));
}

TEST(QHeifHandler, WritesAndReadsBack)
{
    ScratchFiles files;
    // An empty file is written first only to get a path; the .heic suffix lets QImageWriter pick
    // the HEIF writer.
    const QString path = files.write("written.heic", QByteArray());
    QImageWriter writer(path);
    writer.setQuality(90);
    ASSERT_TRUE(writer.write(quadrantScene(64, 48))) << writer.errorString().toStdString();

    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("heic"));
    const QImage image = reader.read();
    ASSERT_EQ(image.size(), QSize(64, 48)) << reader.errorString().toStdString();
    expectQuadrants(image, {kTopLeft, kTopRight, kBottomLeft, kBottomRight}, kHeifTolerance);
}

// Quality reaches the encoder only as a number in 0..100; anything else
// leaves the last accepted one.
TEST(QHeifHandler, QualityAcceptsOnlyZeroToHundred)
{
    // The noise comes from a fixed-seed linear congruential generator. It is deterministic, so
    // equal settings give equal sizes, and it is hard to compress, so the file size tracks
    // quality.
    QImage noise(64, 64, QImage::Format_RGB888);
    uint32_t state = 12345;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            state = state * 1664525u + 1013904223u;
            // state >> 8 leaves 24 bits, which are taken as the pixel's red, green and blue.
            noise.setPixel(x, y, state >> 8);
        }
    }
    auto encodedSize = [&noise](std::initializer_list<QVariant> qualities) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        auto handler = handlerFor(&out);
        for (const QVariant &q : qualities) {
            // Options are applied in order, so a later rejected value must leave the earlier
            // accepted one in force.
            handler->setOption(QImageIOHandler::Quality, q);
        }
        EXPECT_TRUE(handler->write(noise));
        return out.data().size();
    };
    const qsizetype low = encodedSize({0});
    const qsizetype high = encodedSize({100});
    // At quality 0 the file must be under half its size at 100, which shows the setting reaches
    // the encoder at all.
    EXPECT_LT(low * 2, high) << "quality must reach the encoder";
    // 101, a string and -1 each follow an accepted 0, and equal sizes show that each was ignored.
    EXPECT_EQ(encodedSize({0, 101}), low);
    EXPECT_EQ(encodedSize({0, QStringLiteral("much")}), low);
    EXPECT_EQ(encodedSize({0, -1}), low);
}

TEST(QHeifHandler, WriteFailuresAreReported)
{
    MessageLog log;
    QHeifPlugin plugin;
    {
        std::unique_ptr<QImageIOHandler> handler(plugin.create(nullptr, "heic"));
        EXPECT_FALSE(handler->write(quadrantScene(8, 8)));
        EXPECT_TRUE(log.contains(QtWarningMsg, "QHeifHandler::write() device null before write"));
    }
    QBuffer readOnly;
    readOnly.setData(QByteArray("kept"));
    readOnly.open(QIODevice::ReadOnly);
    auto handler = handlerFor(&readOnly);
    EXPECT_FALSE(handler->write(QImage()));
    EXPECT_TRUE(log.contains(QtWarningMsg, "QHeifHandler::write() source image is null"));
    // The image encodes, but the read-only buffer takes none of it, and its contents stay as they
    // were.
    EXPECT_FALSE(handler->write(quadrantScene(16, 16)));
    EXPECT_TRUE(log.contains(QtWarningMsg, "QHeifHandler::write() failed to write image: not all data written"))
        << log.messages().join('\n').toStdString();
    EXPECT_EQ(readOnly.data(), QByteArray("kept"));
}

TEST(QHeifHandler, NullTargetAndEmptyDeviceFail)
{
    MessageLog log;
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    auto handler = handlerFor(&empty);
    EXPECT_FALSE(handler->read(nullptr));
    EXPECT_TRUE(log.contains(QtWarningMsg, "QHeifHandler::read() QImage to read into is null"));
    QImage image;
    // An empty device yields no context: a debug line comes from loadContext, then a warning from
    // read(), and the target stays null.
    EXPECT_FALSE(handler->read(&image));
    EXPECT_TRUE(image.isNull());
    EXPECT_TRUE(log.contains(QtDebugMsg, "QHeifHandler::loadContext() failed to read file data"));
    EXPECT_TRUE(log.contains(QtWarningMsg, "QHeifHandler::read() failed to create context"));
    EXPECT_EQ(handler->imageCount(), 0);
    EXPECT_FALSE(handler->jumpToImage(0));
}

// Cut short or with bytes flipped, a file is refused (or read whole), never
// a crash or an image of a wrong size.
TEST(QHeifHandler, DamagedFilesAreRefusedCleanly)
{
    const QByteArray file = quadrantFile();
    ASSERT_GT(file.size(), 200);
    std::vector<std::pair<std::string, QByteArray>> damaged;
    // The cuts include the empty file, points inside the leading ftyp box, and points through the
    // rest of the file to one byte short of the end.
    for (qsizetype cut : {qsizetype(0), qsizetype(11), qsizetype(12), qsizetype(40), file.size() / 4, file.size() / 2,
                          file.size() - 40, file.size() - 1}) {
        damaged.emplace_back("cut at " + std::to_string(cut), pluginfixtures::truncated(file, cut));
    }
    // Starting at 16 keeps the size, type, major brand and minor version intact. Each flip at 16,
    // 45, 74 and so on gets its own copy.
    for (qsizetype at = 16; at < file.size(); at += 29) {
        damaged.emplace_back("flipped at " + std::to_string(at), byteFlipped(file, at));
    }
    for (const auto &[name, data] : damaged) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "heic");
        const QImage image = reader.read();
        // A flip in the coded data may still decode, and then only the size is held to the
        // original.
        if (!image.isNull()) {
            EXPECT_EQ(image.size(), QSize(64, 48)) << name;
        }
        if (name.rfind("cut", 0) == 0) {
            EXPECT_TRUE(image.isNull()) << name;
        }
    }
}

// A declared size that cannot be held is refused before decoding: by the
// reader's allocation limit, or by libheif's own bound on a side.
TEST(QHeifHandler, AbsurdDeclaredSizeIsRefused)
{
    // At four bytes per pixel, 30000 × 30000 is 3.6 × 10^9 bytes, past the reader's limit while
    // libheif still parses the file. At 60000 libheif refuses the context itself, so the message
    // differs.
    struct Row {
        quint32 side;
        const char *message;
    } rows[] = {
        {30000, "QHeifHandler::read() image too large: 30000 x 30000"},
        {60000, "QHeifHandler::read() failed to create context"},
    };
    for (const Row &row : rows) {
        MessageLog log;
        QBuffer buffer;
        // Only the declared size changes; the coded picture stays 64 × 48.
        buffer.setData(heiffixture::withDeclaredSize(quadrantFile(), row.side, row.side));
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "heic");
        EXPECT_TRUE(reader.read().isNull()) << row.side;
        EXPECT_TRUE(log.contains(QtWarningMsg, row.message)) << log.messages().join('\n').toStdString();
    }
}

// A file beyond the size bound is refused without reading it.
TEST(QHeifHandler, OversizedFileIsNotRead)
{
    ScratchFiles files;
    const QString path = files.write("huge.heic", quadrantFile());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The file grows to one byte past 2^30, and the expected warning shows that no context was
        // ever built.
        ASSERT_TRUE(f.resize((qint64(1) << 30) + 1)); // sparse: costs no disk
    }
    MessageLog log;
    QImageReader reader(path);
    EXPECT_TRUE(reader.read().isNull());
    EXPECT_TRUE(log.contains(QtWarningMsg, "QHeifHandler::read() failed to create context"));
}

// A declared size that fits the limit but is not the coded picture's (here
// 320 × 240 over a 64 × 48 picture) is a damaged file: a read sized by the
// declaration would stretch the picture into pixels it does not have.
TEST(QHeifHandler, DeclaredSizeOtherThanTheCodedPictureIsRefused)
{
    // The test runs once at the declared size and once with a scaled size, so scaling cannot hide
    // the mismatch.
    for (const QSize scaled : {QSize(), QSize(160, 120)}) {
        MessageLog log;
        QBuffer buffer;
        buffer.setData(heiffixture::withDeclaredSize(quadrantFile(), 320, 240));
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "heic");
        // size() reports the declaration; the mismatch is only found once the picture is decoded.
        EXPECT_EQ(reader.size(), QSize(320, 240));
        if (scaled.isValid()) {
            reader.setScaledSize(scaled);
        }
        EXPECT_TRUE(reader.read().isNull()) << "scaled to " << scaled.width();
        EXPECT_TRUE(
            log.contains(QtWarningMsg, "QHeifHandler::read() decoded size 64 x 48 differs from the declared 320 x 240"))
            << log.messages().join('\n').toStdString();
    }
}
