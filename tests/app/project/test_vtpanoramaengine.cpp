// The engine facade against the scripted fake engine: decoding and the size
// check, the photo loader's DIB, the result converter, and the calls it
// makes of the engine with the answers it passes on.

#include "importimageplugins.h"
#include "support_dngwriter.h"
#include "support_jpegbytes.h"
#include "support_peakmemory.h"
#include "support_pngbytes.h"
#include "support_project.h"
#include "support_qimage.h"
#include "vtpanoramaengine.h"
#include "vtstitchmessages.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>
#include <QtEndian>

#include <cstdlib>
#include <vector>

#include <zlib.h>

using projecttesting::ProjectTest;
using projecttesting::quadrants;

namespace {

struct SizeCase {
    const char *name;
    std::vector<StitchImageSize> sizes;
    bool ok;
    int error; // expected error when not ok
};

class FacadeTest : public ProjectTest {};

} // namespace

TEST(FacadeSizes, CheckInputSizesTable)
{
    const SizeCase cases[] = {
        {"200 x 199 is under 40000 pixels", {{200, 199}, {200, 199}}, false, STITCH_E_TOOSMALL},
        {"200 x 200 passes", {{200, 200}, {200, 200}}, true, 0},
        {"widths 100 and 120 spread exactly a fifth", {{100, 1000}, {120, 1000}}, false, STITCH_E_SIZEDIFFER},
        {"widths 100 and 119 pass", {{100, 1000}, {119, 1000}}, true, 0},
        {"heights 1000 and 1250 with equal widths", {{1000, 1000}, {1000, 1250}}, false, STITCH_E_SIZEDIFFER},
        {"the smallest sides come from different photos", {{200, 230}, {230, 199}}, false, STITCH_E_TOOSMALL},
        {"large photos do not overflow the area", {{70000, 70000}, {70001, 70001}}, true, 0},
        {"a zero side is too small", {{0, 500}, {500, 500}}, false, STITCH_E_TOOSMALL},
    };
    for (const SizeCase &c : cases) {
        int error = 12345;
        const bool ok = VtPanoramaEngine::checkInputSizes(c.sizes.data(), static_cast<int>(c.sizes.size()), &error);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(error, c.ok ? 12345 : c.error) << c.name;
    }
    int error = 12345;
    EXPECT_FALSE(VtPanoramaEngine::checkInputSizes(nullptr, 0, &error));
    const StitchImageSize one = {500, 500};
    EXPECT_FALSE(VtPanoramaEngine::checkInputSizes(&one, 0, &error));
    EXPECT_EQ(error, 12345) << "no sizes leave the code alone";
}

TEST_F(FacadeTest, PhotoLoaderPacksBottomUpBgrRowsPaddedToFourBytes)
{
    QImage picture(5, 2, QImage::Format_RGB888);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x) {
            picture.setPixelColor(x, y, QColor(10 * x + 1, 100 + y, 200 + x));
        }
    }
    const QString path = write(QStringLiteral("five.png"), picture);
    VtEngineHost host;
    ASSERT_TRUE(host.decodePhoto(path, SCALE_ORIGINAL));
    STITCH_HANDLE handle = nullptr;
    ASSERT_EQ(VtEngineHost::imageAsDib(&path, &handle, &host), STITCH_OK);
    ASSERT_NE(handle, nullptr);
    const auto *dib = static_cast<const uint8_t *>(handle);
    EXPECT_EQ(qFromLittleEndian<quint32>(dib), 40u);
    EXPECT_EQ(qFromLittleEndian<quint32>(dib + 4), 5u);
    EXPECT_EQ(qFromLittleEndian<quint32>(dib + 8), 2u);
    EXPECT_EQ(dib[12], 1);
    EXPECT_EQ(dib[14], 24);
    EXPECT_EQ(qFromLittleEndian<quint32>(dib + 16), 0u);
    EXPECT_EQ(qFromLittleEndian<quint32>(dib + 20), 32u) << "stride 16 times 2 rows";
    EXPECT_EQ(qFromLittleEndian<quint32>(dib + 24), 72u);
    EXPECT_EQ(qFromLittleEndian<quint32>(dib + 28), 72u);
    EXPECT_EQ(qFromLittleEndian<quint32>(dib + 32), 0u);
    for (int i = 0; i < 2; ++i) {
        const int y = 1 - i; // the first row is the bottom row
        for (int x = 0; x < 5; ++x) {
            const uint8_t *px = dib + 40 + 16 * i + 3 * x;
            EXPECT_EQ(px[0], 200 + x) << "blue at " << x << "," << y;
            EXPECT_EQ(px[1], 100 + y) << "green at " << x << "," << y;
            EXPECT_EQ(px[2], 10 * x + 1) << "red at " << x << "," << y;
        }
    }
    VtEngineHost::freeImage(&handle, &host);
    EXPECT_EQ(handle, nullptr);

    const QString unknown = m_dir.filePath(QStringLiteral("never-decoded.png"));
    handle = reinterpret_cast<STITCH_HANDLE>(0x1);
    EXPECT_EQ(VtEngineHost::imageAsDib(&unknown, &handle, &host), STITCH_E_BADINPUT);
    EXPECT_EQ(handle, nullptr);
}

// Every load of a photo hands the engine the host's one packed block, no
// copy. The block lives until the engine gives back its last load, also
// when the host lets go of the photo in between, and a photo decoded again
// is a block of its own.
TEST_F(FacadeTest, EveryLoadOfAPhotoIsTheHostsOneBlockUntilTheLastIsGivenBack)
{
    const QString path = write(QStringLiteral("quadrants.png"), projecttesting::quadrants(6, 4));
    const size_t bytes = 40 + 20 * 4;
    const int heldBefore = VtEngineHost::heldLoads();
    QByteArray packed;
    STITCH_HANDLE first = nullptr;
    STITCH_HANDLE second = nullptr;
    {
        VtEngineHost host;
        ASSERT_TRUE(host.decodePhoto(path, SCALE_ORIGINAL));
        ASSERT_EQ(VtEngineHost::imageAsDib(&path, &first, &host), STITCH_OK);
        ASSERT_EQ(VtEngineHost::imageAsDib(&path, &second, &host), STITCH_OK);
        EXPECT_EQ(first, second) << "no copy per load";
        EXPECT_EQ(VtEngineHost::heldLoads(), heldBefore + 2);
        packed = QByteArray(static_cast<const char *>(first), int(bytes));

        // Given back once, the other load still holds the block; released
        // by the host, the photo is decoded anew for the next load.
        VtEngineHost::freeImage(&first, &host);
        EXPECT_EQ(first, nullptr);
        host.releasePhotos();
        ASSERT_TRUE(host.decodePhoto(path, SCALE_ORIGINAL));
        STITCH_HANDLE third = nullptr;
        ASSERT_EQ(VtEngineHost::imageAsDib(&path, &third, &host), STITCH_OK);
        EXPECT_NE(third, second);
        EXPECT_EQ(QByteArray(static_cast<const char *>(third), int(bytes)), packed);
        VtEngineHost::freeImage(&third, &host);
    }
    // The host is gone; the load still held reads the photo as it was.
    EXPECT_EQ(VtEngineHost::heldLoads(), heldBefore + 1);
    EXPECT_EQ(QByteArray(static_cast<const char *>(second), int(bytes)), packed);
    VtEngineHost::freeImage(&second, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(VtEngineHost::heldLoads(), heldBefore);

    // A block the loader did not hand out is the runtime's to free.
    STITCH_HANDLE other = VtEngineHost::alloc(64);
    VtEngineHost::freeImage(&other, nullptr);
    EXPECT_EQ(other, nullptr);
}

// Between engine runs a photo is held as its file's bytes: released, it
// comes back to the bit from them, on the engine's load or all at once, also
// when the file is gone. A photo whose file is larger than its picture stays
// decoded.
TEST_F(FacadeTest, ReleasedPhotosComeBackToTheBitFromTheBytesKept)
{
    // A little noise keeps the JPEG's own rounding in the picture.
    QImage picture = projecttesting::quadrants(300, 200);
    for (int i = 0; i < 300; ++i) {
        picture.setPixelColor((i * 37) % 300, (i * 53) % 200, QColor(i % 256, (3 * i) % 256, (7 * i) % 256));
    }
    const QByteArray turned = fixtures::jpegWithOrientation(picture, 6);
    struct Case {
        const char *name;
        int scale;
        bool released;
    };
    const Case cases[] = {
        {"turned.jpg", SCALE_ORIGINAL, true},
        {"turned.jpg", SCALE_HALF, true},
        {"flat.png", SCALE_QUARTER, true},
        {"plain.bmp", SCALE_ORIGINAL, false}, // its file outweighs the packed picture
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " at scale " << c.scale);
        const QString name = QString::fromLatin1(c.name);
        QString path;
        if (name.endsWith(QLatin1String(".jpg"))) {
            path = m_dir.filePath(name);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(turned), turned.size());
        } else {
            path = write(name, picture);
        }
        VtEngineHost host;
        ASSERT_TRUE(host.decodePhotos({path}, c.scale));
        const QImage decoded = host.photo(path);
        ASSERT_FALSE(decoded.isNull());
        auto load = [&]() {
            STITCH_HANDLE handle = nullptr;
            EXPECT_EQ(VtEngineHost::imageAsDib(&path, &handle, &host), STITCH_OK);
            if (!handle) {
                return QByteArray();
            }
            const int stride = (3 * decoded.width() + 3) & ~3;
            const QByteArray bytes(static_cast<const char *>(handle), 40 + stride * decoded.height());
            VtEngineHost::freeImage(&handle, &host);
            return bytes;
        };
        const QByteArray loaded = load();

        host.releaseDecodedPhotos();
        EXPECT_EQ(host.decodedPhotoCount(), c.released ? 0 : 1);
        EXPECT_EQ(host.photoSize(path), decoded.size()) << "the size stays known";
        ASSERT_TRUE(QFile::remove(path));
        EXPECT_EQ(load(), loaded) << "decoded on the engine's load";
        EXPECT_EQ(host.decodedPhotoCount(), 1);

        host.releaseDecodedPhotos();
        EXPECT_TRUE(host.restoreDecodedPhotos());
        EXPECT_EQ(host.decodedPhotoCount(), 1);
        EXPECT_EQ(host.photo(path), decoded);
        EXPECT_EQ(load(), loaded);
    }
}

// Photos read into memory whole decode exactly as the file they came from.
TEST_F(FacadeTest, ThePhotoReadersBytesDecodeAsTheirFile)
{
    const QString png = write(QStringLiteral("bytes.png"), projecttesting::quadrants(64, 48));
    const QString jpeg = write(QStringLiteral("bytes.jpg"), projecttesting::quadrants(64, 48));
    for (const QString &path : {png, jpeg}) {
        for (int scale : {SCALE_ORIGINAL, SCALE_HALF}) {
            QByteArray source;
            const VtPhotoReader::Result read = VtPhotoReader::read(path, scale, &source);
            ASSERT_FALSE(read.image.isNull());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(source, file.readAll()) << "what was decoded is the file";
            EXPECT_EQ(VtPhotoReader::decode(source, path, scale).image, read.image);
            EXPECT_EQ(VtPhotoReader::read(path, scale).image, read.image);
        }
    }
    // Damaged bytes are refused as the damaged file is.
    QFile file(jpeg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray cut = file.readAll().left(200);
    const VtPhotoReader::Result damaged = VtPhotoReader::decode(cut, jpeg, SCALE_ORIGINAL);
    EXPECT_TRUE(damaged.image.isNull());
    EXPECT_EQ(damaged.error, VtPhotoReader::Error::Damaged);
    EXPECT_EQ(VtPhotoReader::decode(QByteArray(), jpeg, SCALE_ORIGINAL).error, VtPhotoReader::Error::Damaged);
}

TEST_F(FacadeTest, DecodingSeveralPhotosStopsAtTheFirstRefusedInListOrder)
{
    // More photos than threads, so that some thread reads several.
    QStringList good;
    for (int i = 0; i < 24; ++i) {
        good << write(QStringLiteral("photo%1.png").arg(i), projecttesting::quadrants(8 + i, 6));
    }
    const QString missing = m_dir.filePath(QStringLiteral("missing.png"));
    const QString damaged = m_dir.filePath(QStringLiteral("damaged.png"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
    }
    const struct {
        const char *name;
        QStringList paths;
        int failed; // -1: all read
        const char *reason;
    } cases[] = {
        {"all read", good, -1, ""},
        {"one missing in the middle", good.mid(0, 5) + QStringList{missing} + good.mid(5), 5, "missing"},
        {"a damaged one before a missing one", good.mid(0, 3) + QStringList{damaged, missing} + good.mid(3), 3,
         "damaged"},
        {"the first missing", QStringList{missing} + good, 0, "missing"},
        {"nothing to read", QStringList(), -1, ""},
    };
    for (const auto &c : cases) {
        VtEngineHost host;
        int failed = -7;
        QString reason;
        const bool ok = host.decodePhotos(c.paths, SCALE_ORIGINAL, &failed, &reason);
        EXPECT_EQ(ok, c.failed < 0) << c.name;
        if (c.failed >= 0) {
            EXPECT_EQ(failed, c.failed) << c.name;
            EXPECT_TRUE(reason.startsWith(QLatin1String(c.reason))) << c.name << ": " << reason.toStdString();
        } else {
            EXPECT_EQ(failed, -7) << c.name << ": left alone on success";
        }
        const int kept = c.failed < 0 ? int(c.paths.size()) : c.failed;
        for (int i = 0; i < int(c.paths.size()); ++i) {
            const QString &path = c.paths.at(i);
            const int index = int(good.indexOf(path));
            const QSize expected = i < kept ? QSize(8 + index, 6) : QSize();
            EXPECT_EQ(host.photoSize(path), expected) << c.name << ", photo " << i;
        }
    }
}

TEST(FacadeDib, ResultConverterFlipsRowsAndMakesOpaquePixels)
{
    QImage picture(3, 2, QImage::Format_RGB888);
    picture.setPixelColor(0, 0, QColor(1, 2, 3));
    picture.setPixelColor(1, 0, QColor(4, 5, 6));
    picture.setPixelColor(2, 0, QColor(7, 8, 9));
    picture.setPixelColor(0, 1, QColor(250, 0, 10));
    picture.setPixelColor(1, 1, QColor(0, 250, 20));
    picture.setPixelColor(2, 1, QColor(30, 0, 250));
    void *dib = fakeengine::makeDib(picture, 24);
    const QImage image = VtPanoramaEngine::dibToImage(dib);
    std::free(dib);
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const QRgb expected = picture.pixel(x, y);
            EXPECT_EQ(image.pixel(x, y), qRgba(qRed(expected), qGreen(expected), qBlue(expected), 255))
                << x << "," << y;
        }
    }
}

TEST(FacadeDib, PartOfTheResultIsConvertedAsTheWholeConversionIsCut)
{
    // 7 pixels wide: 24-bit rows carry padding.
    const QImage picture = projecttesting::quadrants(7, 5);
    void *dib = fakeengine::makeDib(picture, 24);
    const QImage whole = VtPanoramaEngine::dibToImage(dib);
    ASSERT_FALSE(whole.isNull());
    const QRect rects[] = {
        QRect(),             // the whole picture
        QRect(0, 0, 7, 5),   // the whole picture, named
        QRect(2, 1, 3, 3),   // inside
        QRect(5, 3, 4, 4),   // over the bottom right corner: 0 outside
        QRect(-2, -1, 4, 3), // over the top left corner
        QRect(10, 10, 2, 2), // wholly outside
        QRect(1, 1, 0, 3),   // empty
    };
    for (const QRect &rect : rects) {
        const QImage part = VtPanoramaEngine::dibToImage(dib, rect);
        const QImage expected = whole.copy(rect);
        EXPECT_EQ(part.isNull(), expected.isNull()) << rect.x() << "," << rect.y() << " " << rect.width();
        EXPECT_EQ(part.format(), expected.format());
        EXPECT_EQ(part, expected) << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
    }
    EXPECT_EQ(VtPanoramaEngine::dibSize(dib), QSize(7, 5));
    EXPECT_FALSE(VtPanoramaEngine::dibSize(nullptr).isValid());

    // Only the exact conversion counts as the same picture.
    EXPECT_TRUE(VtPanoramaEngine::dibEquals(dib, whole));
    QImage changed = whole;
    changed.setPixel(6, 4, qRgba(1, 2, 3, 255));
    EXPECT_FALSE(VtPanoramaEngine::dibEquals(dib, changed));
    EXPECT_FALSE(VtPanoramaEngine::dibEquals(dib, whole.convertToFormat(QImage::Format_RGB32)));
    EXPECT_FALSE(VtPanoramaEngine::dibEquals(dib, whole.copy(0, 0, 7, 4)));
    EXPECT_FALSE(VtPanoramaEngine::dibEquals(nullptr, whole));
    std::free(dib);
}

TEST(FacadeDib, ResultConverterRefusesMalformedHeaders)
{
    const QImage picture = projecttesting::quadrants(4, 3);
    struct Case {
        const char *name;
        int bitCount;
        int offset; // header field to overwrite, -1 none
        int32_t value;
    };
    const Case cases[] = {
        {"8 bits", 8, -1, 0},
        {"zero width", 24, 4, 0},
        {"negative height", 24, 8, -3},
        {"a 12-byte header", 24, 0, 12},
        {"a palette larger than 256 entries", 24, 32, 100000},
    };
    for (const Case &c : cases) {
        auto *dib = static_cast<uint8_t *>(fakeengine::makeDib(picture, c.bitCount));
        if (c.offset >= 0) {
            qToLittleEndian<qint32>(c.value, dib + c.offset);
        }
        // The block holds exactly its own rows: a converter that read it as
        // something else would read past it (the sanitizer build sees that).
        EXPECT_TRUE(VtPanoramaEngine::dibToImage(dib).isNull()) << c.name;
        std::free(dib);
    }
    EXPECT_TRUE(VtPanoramaEngine::dibToImage(nullptr).isNull());
}

TEST_F(FacadeTest, StitchDrivesTheEngineInOrderAndReturnsItsResult)
{
    const QStringList paths = photos(3);
    script().arrangeOrder = {2, 0, 1};
    script().stitch.image = projecttesting::quadrants(40, 30);
    script().stitch.crop = {1, 2, 39, 28};
    script().stitch.overlaps = {{5, 0, 15, 30}, {20, 0, 30, 30}};
    {
        VtPanoramaEngine facade(STITCH_360, SCALE_ORIGINAL);
        QStringList ordered;
        RECT valid = {};
        int error = 99;
        const QImage image = facade.stitch(paths, &ordered, &valid, &error);
        EXPECT_EQ(error, STITCH_OK);
        ASSERT_EQ(image.size(), QSize(40, 30));
        EXPECT_EQ(image.format(), QImage::Format_ARGB32);
        EXPECT_EQ(image.pixel(0, 0), qRgb(200, 30, 30)) << "top row of the picture on top";
        EXPECT_EQ(ordered, (QStringList{paths[2], paths[0], paths[1]}));
        EXPECT_EQ(valid.left, 1);
        EXPECT_EQ(valid.bottom, 28);
        EXPECT_EQ(facade.overlapRects().size(), 2);
        EXPECT_EQ(facade.overlapRects().at(1).left, 20);
        EXPECT_EQ(facade.gridColumns(), 3);
        EXPECT_EQ(facade.gridRows(), 1);

        const fakeengine::Record &r = seen();
        EXPECT_EQ(r.calls, (std::vector<std::string>{"Create", "SetImages", "Arrange", "Stitch"}));
        EXPECT_EQ(r.createLayout, STITCH_360);
        EXPECT_EQ(r.createScale, SCALE_ORIGINAL);
        EXPECT_EQ(r.createMode, 0);
        EXPECT_EQ(r.callbacks.pUser, static_cast<void *>(static_cast<VtEngineHost *>(&facade)));
        for (const void *fn : {(const void *)r.callbacks.pfnProgress, (const void *)r.callbacks.pfnLoadImage,
                               (const void *)r.callbacks.pfnFreeImage, (const void *)r.callbacks.pfnPrepareResult,
                               (const void *)r.callbacks.pfnAlloc, (const void *)r.callbacks.pfnLock,
                               (const void *)r.callbacks.pfnUnlock, (const void *)r.callbacks.pfnFree}) {
            EXPECT_NE(fn, nullptr) << "all nine members are set";
        }
        EXPECT_EQ(r.setImagesPaths, paths);
        ASSERT_EQ(r.loaded.size(), 3u);
        for (const fakeengine::LoadedPhoto &photo : r.loaded) {
            EXPECT_EQ(photo.code, STITCH_OK);
            EXPECT_EQ(photo.width, 200);
            EXPECT_EQ(photo.height, 200);
            EXPECT_EQ(photo.sizeImage, 600u * 200u);
        }
        EXPECT_EQ(r.loaded[0].image.pixelColor(0, 199), QColor(30, 30, 200)) << "bottom left stays bottom left";
        EXPECT_TRUE(r.arrangeAutoGrid);
        EXPECT_EQ(r.arrangeMaxCols, 4);
        EXPECT_EQ(r.arrangeMaxRows, 4);
        EXPECT_EQ(r.stitchBackground, 0u);
        EXPECT_TRUE(r.stitchCropGiven);
    }
    EXPECT_EQ(seen().destroyed, 1);
    EXPECT_EQ(seen().liveContexts, 0);
}

TEST_F(FacadeTest, StitchFailuresGiveANullImageAndTheCode)
{
    const QStringList three = photos(3);
    struct Case {
        const char *name;
        fakeengine::Op op; // whose code is scripted
        int32_t code;
        int32_t gridCols, gridRows;
        bool noBitmap;
        int bitCount;
        int expected;
        const char *lastCall;
    };
    const Case cases[] = {
        {"set-up fails", fakeengine::Op::SetImages, STITCH_E_MEMORY, 0, 0, false, 24, STITCH_E_MEMORY, "SetImages"},
        {"arrangement fails", fakeengine::Op::Arrange, STITCH_E_NOLAYOUT, 0, 0, false, 24, STITCH_E_NOLAYOUT,
         "Arrange"},
        {"stitch fails", fakeengine::Op::Stitch, STITCH_E_GEOMETRY, 0, 0, false, 24, STITCH_E_GEOMETRY, "Stitch"},
        {"a grid with fewer cells than photos", fakeengine::Op::Other, 0, 2, 1, false, 24, STITCH_E_GEOMETRY,
         "Arrange"},
        {"success without a bitmap", fakeengine::Op::Other, 0, 0, 0, true, 24, STITCH_E_FORMAT, "Stitch"},
        {"an 8-bit result", fakeengine::Op::Other, 0, 0, 0, false, 8, STITCH_E_FORMAT, "Stitch"},
    };
    for (const Case &c : cases) {
        fakeengine::Script &s = fakeengine::reset();
        s.pushCodes(c.op, {c.code});
        s.gridCols = c.gridCols;
        s.gridRows = c.gridRows;
        s.stitch.image = projecttesting::quadrants(40, 30);
        s.stitch.noBitmap = c.noBitmap;
        s.stitch.bitCount = c.bitCount;
        VtPanoramaEngine facade(STITCH_HORIZONTAL, SCALE_ORIGINAL);
        int error = 0;
        RECT valid = {7, 7, 7, 7};
        EXPECT_TRUE(facade.stitch(three, nullptr, &valid, &error).isNull()) << c.name;
        EXPECT_EQ(error, c.expected) << c.name;
        EXPECT_EQ(valid.left, 7) << c.name << ": the valid area is left alone";
        EXPECT_EQ(seen().calls.back(), c.lastCall) << c.name;
    }
}

// A refused layout carries the two photos the engine could not join into
// the failure, whichever step refused it; the facade asks for them only
// after such a refusal, so no other failure (nor a success) is told of a
// link, and a refusal that named none names none.
TEST_F(FacadeTest, ARefusedLayoutCarriesTheLinkTheEngineNamed)
{
    const QStringList three = photos(3);
    struct Case {
        const char *name;
        fakeengine::Op op; // whose code is scripted
        int32_t code;
        bool named; // the engine names the link p2.png -> p0.png
        int reads;  // how often the facade asks for it
    };
    const Case cases[] = {
        {"arrangement refused", fakeengine::Op::Arrange, STITCH_E_NOLAYOUT, true, 1},
        {"stitch refused", fakeengine::Op::Stitch, STITCH_E_NOLAYOUT, true, 1},
        {"stitch refused, no link named", fakeengine::Op::Stitch, STITCH_E_NOLAYOUT, false, 1},
        {"arrangement fails otherwise", fakeengine::Op::Arrange, STITCH_E_GEOMETRY, true, 0},
        {"stitch fails otherwise", fakeengine::Op::Stitch, STITCH_E_MEMORY, true, 0},
        {"stitched", fakeengine::Op::Other, STITCH_OK, true, 0},
    };
    for (const Case &c : cases) {
        fakeengine::Script &s = fakeengine::reset();
        s.pushCodes(c.op, {c.code});
        s.stitch.image = projecttesting::quadrants(40, 30);
        if (c.named) {
            s.failedLinkA = three[2];
            s.failedLinkB = three[0];
        }
        VtPanoramaEngine facade(STITCH_HORIZONTAL, SCALE_ORIGINAL);
        int error = 1;
        EXPECT_EQ(facade.stitch(three, nullptr, nullptr, &error).isNull(), c.code != STITCH_OK) << c.name;
        EXPECT_EQ(error, c.code) << c.name;
        const bool carried = c.named && c.code == STITCH_E_NOLAYOUT;
        EXPECT_EQ(facade.failure().unjoinedPhoto, carried ? three[2] : QString()) << c.name;
        EXPECT_EQ(facade.failure().unjoinedNeighbour, carried ? three[0] : QString()) << c.name;
        EXPECT_EQ(seen().failedLinkReads, c.reads) << c.name;
    }
    // The next stitch of the same facade starts with no link named.
    fakeengine::Script &s = fakeengine::reset();
    s.pushCodes(fakeengine::Op::Stitch, {STITCH_E_NOLAYOUT, STITCH_E_MEMORY});
    s.failedLinkA = three[0];
    s.failedLinkB = three[1];
    VtPanoramaEngine facade(STITCH_HORIZONTAL, SCALE_ORIGINAL);
    int error = 0;
    EXPECT_TRUE(facade.stitch(three, nullptr, nullptr, &error).isNull());
    EXPECT_EQ(facade.failure().unjoinedPhoto, three[0]);
    EXPECT_TRUE(facade.stitch(three, nullptr, nullptr, &error).isNull());
    EXPECT_EQ(error, STITCH_E_MEMORY);
    EXPECT_TRUE(facade.failure().unjoinedPhoto.isEmpty());
    EXPECT_TRUE(facade.failure().unjoinedNeighbour.isEmpty());
}

TEST_F(FacadeTest, BadPhotosEndTheRequestBeforeTheEngine)
{
    const QString good = photos(1).first();
    const QString small = write(QStringLiteral("small.png"), projecttesting::quadrants(200, 199));
    const QString narrow = write(QStringLiteral("narrow.png"), projecttesting::quadrants(240, 200));
    // A BMP that declares 60000 × 60000 pixels of 24 bits and holds none.
    QByteArray bomb(54, '\0');
    bomb[0] = 'B';
    bomb[1] = 'M';
    auto *h = reinterpret_cast<uint8_t *>(bomb.data());
    qToLittleEndian<qint32>(54, h + 2);
    qToLittleEndian<qint32>(54, h + 10);
    qToLittleEndian<qint32>(40, h + 14);
    qToLittleEndian<qint32>(60000, h + 18);
    qToLittleEndian<qint32>(60000, h + 22);
    h[26] = 1;
    h[28] = 24;
    const QString bombPath = m_dir.filePath(QStringLiteral("bomb.bmp"));
    {
        QFile f(bombPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bomb);
    }
    const QString missing = m_dir.filePath(QStringLiteral("missing.jpg"));
    struct Case {
        const char *name;
        QStringList paths;
        int expected;
        QString photo;
        VtPhotoReader::Error photoError;
    };
    // The refused photo is named with the kind of refusal; a size failure
    // names its photo with no refusal of the reader. Which refusal an
    // absurd header earns is the reader's call.
    constexpr auto kAnyRefusal = static_cast<VtPhotoReader::Error>(-1);
    const Case cases[] = {
        {"a missing file", {good, missing}, STITCH_E_BADINPUT, missing, VtPhotoReader::Error::Missing},
        {"an absurd declared size", {good, bombPath}, STITCH_E_BADINPUT, bombPath, kAnyRefusal},
        {"too small", {good, small}, STITCH_E_TOOSMALL, small, VtPhotoReader::Error::None},
        {"widths spread a fifth", {good, narrow}, STITCH_E_SIZEDIFFER, narrow, VtPhotoReader::Error::None},
    };
    for (const Case &c : cases) {
        fakeengine::reset();
        VtPanoramaEngine facade(STITCH_HORIZONTAL, SCALE_ORIGINAL);
        int error = 0;
        EXPECT_TRUE(facade.stitch(c.paths, nullptr, nullptr, &error).isNull()) << c.name;
        EXPECT_EQ(error, c.expected) << c.name;
        EXPECT_EQ(seen().calls, (std::vector<std::string>{"Create"})) << c.name;
        EXPECT_EQ(facade.failure().photo, c.photo) << c.name;
        if (c.photoError == kAnyRefusal) {
            EXPECT_NE(facade.failure().photoError, VtPhotoReader::Error::None) << c.name;
        } else {
            EXPECT_EQ(facade.failure().photoError, c.photoError) << c.name;
        }
    }

    fakeengine::reset();
    VtPanoramaEngine facade(STITCH_HORIZONTAL, SCALE_ORIGINAL);
    int error = 42;
    EXPECT_TRUE(facade.stitch({}, nullptr, nullptr, &error).isNull());
    EXPECT_EQ(error, 42) << "an empty list leaves the code alone";
}

TEST_F(FacadeTest, ReducedSizesDecodeSmallerPhotosForAnOriginalSizeContext)
{
    // 4001 × 3001 at half size is 2000 × 1500, at quarter size 1000 × 750.
    QImage big(4001, 3001, QImage::Format_RGB888);
    big.fill(QColor(90, 120, 150));
    const QString jpeg = write(QStringLiteral("big.jpg"), big);
    const QStringList paths = {jpeg, jpeg};
    const struct {
        int scale;
        QSize decoded;
    } cases[] = {{SCALE_HALF, {2000, 1500}}, {SCALE_QUARTER, {1000, 750}}};
    for (const auto &c : cases) {
        fakeengine::Script &s = fakeengine::reset();
        s.stitch.image = projecttesting::quadrants(8, 8);
        VtPanoramaEngine facade(STITCH_HORIZONTAL, c.scale);
        int error = 1;
        EXPECT_FALSE(facade.stitch(paths, nullptr, nullptr, &error).isNull());
        EXPECT_EQ(facade.scaleOption(), c.scale) << "the facade still answers the user's choice";
        EXPECT_EQ(seen().createScale, SCALE_ORIGINAL) << "the photos arrive reduced already";
        ASSERT_EQ(seen().setImagesSizes.size(), 2u);
        EXPECT_EQ(QSize(seen().setImagesSizes[0].nWidth, seen().setImagesSizes[0].nHeight), c.decoded);
        ASSERT_FALSE(seen().loaded.empty());
        EXPECT_EQ(QSize(seen().loaded[0].width, seen().loaded[0].height), c.decoded);
        EXPECT_EQ(facade.photoSize(jpeg), c.decoded);
    }
}

TEST_F(FacadeTest, APhotoOfUnknownSizeIsReadWholeAndScaled)
{
    // The icns reader cannot tell a size before it reads (and stores the
    // picture as a 256 × 256 icon).
    const QString icns = write(QStringLiteral("unsized.icns"), projecttesting::quadrants(256, 256));
    ASSERT_FALSE(QImageReader(icns).size().isValid());
    const struct {
        int scale;
        QSize size;
    } cases[] = {{SCALE_ORIGINAL, {256, 256}}, {SCALE_HALF, {128, 128}}, {SCALE_QUARTER, {64, 64}}};
    for (const auto &c : cases) {
        VtEngineHost host;
        ASSERT_TRUE(host.decodePhoto(icns, c.scale)) << c.scale;
        EXPECT_EQ(host.photoSize(icns), c.size) << c.scale;
        EXPECT_EQ(host.photo(icns).pixelColor(c.size.width() / 8, c.size.height() * 7 / 8), QColor(30, 30, 200))
            << "bottom left stays blue at scale " << c.scale;
    }
}

TEST_F(FacadeTest, TurnedPhotosArriveUpright)
{
    // A JPEG stored 300 × 200 with EXIF orientation 6 shows 200 × 300,
    // turned a quarter clockwise: the stored bottom-left corner (blue) is
    // the upright top-left one.
    const QByteArray jpeg = fixtures::jpegWithOrientation(projecttesting::quadrants(300, 200), 6);
    const QString path = m_dir.filePath(QStringLiteral("turned.jpg"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jpeg);
    }
    script().stitch.image = projecttesting::quadrants(8, 8);
    VtPanoramaEngine facade(STITCH_HORIZONTAL, SCALE_ORIGINAL);
    int error = 1;
    facade.stitch({path, path}, nullptr, nullptr, &error);
    EXPECT_EQ(error, STITCH_OK);
    ASSERT_FALSE(seen().loaded.empty());
    const QImage loaded = seen().loaded[0].image;
    ASSERT_EQ(loaded.size(), QSize(200, 300));
    const QColor topLeft = loaded.pixelColor(20, 20);
    EXPECT_GT(topLeft.blue(), 150) << "blue in the upright top left";
    EXPECT_LT(topLeft.red(), 80);
    const QColor topRight = loaded.pixelColor(180, 20);
    EXPECT_GT(topRight.red(), 150) << "red in the upright top right";
}

TEST_F(FacadeTest, RefineAndControlPointsUseTheDirectionOppositeToVertical)
{
    const QStringList paths = photos(2);
    script().stitch.image = projecttesting::quadrants(40, 30);
    script().stitch.crop = {0, 0, 40, 30};
    script().refit.image = projecttesting::quadrants(50, 30);
    script().refit.crop = {2, 2, 48, 28};
    VtPanoramaEngine facade(STITCH_HORIZONTAL, SCALE_ORIGINAL);
    int error = 1;
    ASSERT_FALSE(facade.stitch(paths, nullptr, nullptr, &error).isNull());

    ControlPointPair out[3] = {};
    script().points = {ControlPointPair{{1, 2}, {3, 4}}, ControlPointPair{{5, 6}, {7, 8}},
                       ControlPointPair{{9, 10}, {11, 12}}};
    const StitchCell cell = makeStitchCell(1, 2);
    EXPECT_EQ(facade.queryControlPoints(cell, true, out), STITCH_OK);
    EXPECT_EQ(out[2].ptNeighbour.y, 12);
    EXPECT_EQ(seen().getControlPoints.back().cell, (int64_t(2) << 32) | 1);
    EXPECT_FALSE(seen().getControlPoints.back().toRight);
    facade.queryControlPoints(cell, false, out);
    EXPECT_TRUE(seen().getControlPoints.back().toRight);

    ControlPointPair pairs[3] = {};
    RECT valid = {7, 7, 7, 7};
    script().pushCodes(fakeengine::Op::SetControlPoints, {STITCH_E_GEOMETRY});
    EXPECT_TRUE(facade.refine(pairs, cell, false, &valid).isNull());
    EXPECT_EQ(valid.left, 7) << "a failed refit leaves the output alone";
    EXPECT_TRUE(seen().setControlPoints.back().toRight);
    EXPECT_EQ(facade.refine(pairs, cell, true, &valid).size(), QSize(50, 30));
    EXPECT_FALSE(seen().setControlPoints.back().toRight);
    EXPECT_EQ(valid.left, 2);
}

TEST_F(FacadeTest, BlendSeamReturnsAnImageOnlyForAChangeWithABitmap)
{
    const QStringList paths = photos(2);
    script().stitch.image = projecttesting::quadrants(40, 30);
    script().preview = projecttesting::quadrants(40, 30);
    VtPanoramaEngine facade(STITCH_HORIZONTAL, SCALE_ORIGINAL);
    int error = 1;
    ASSERT_FALSE(facade.stitch(paths, nullptr, nullptr, &error).isNull());
    const BlendPointEdit edit = {{3, 4}, {-1, -1}, {-1, -1}};

    bool changed = false;
    EXPECT_EQ(facade.blendSeam(0, true, edit, false, &changed, nullptr).size(), QSize(40, 30));
    EXPECT_TRUE(changed);
    EXPECT_EQ(seen().previews.back().edit.ptDragged.y, 4);
    EXPECT_TRUE(seen().previews.back().resultGiven);

    script().previewChanged = false;
    EXPECT_TRUE(facade.blendSeam(0, true, edit, false, &changed, nullptr).isNull()) << "nothing changed";
    script().previewChanged = true;
    EXPECT_TRUE(facade.blendSeam(0, true, edit, false, nullptr, nullptr).isNull()) << "no changed flag";
    script().pushCodes(fakeengine::Op::FinetunePreview, {STITCH_E_INVALIDARG});
    EXPECT_TRUE(facade.blendSeam(0, true, edit, false, &changed, nullptr).isNull()) << "the engine refused";
    EXPECT_TRUE(facade.blendSeam(0, true, edit, true, &changed, nullptr).isNull()) << "probe only: no bitmap";

    changed = true;
    script().previewChanged = false;
    EXPECT_EQ(facade.checkSeam(0, false, edit, &changed, nullptr), STITCH_OK);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(seen().previews.back().probeOnly);
    EXPECT_FALSE(seen().previews.back().resultGiven);
}

// A context that could not be made fails the request at once with the
// engine's reason, before any photo is read, and names the scratch folder.
TEST_F(FacadeTest, AContextThatCouldNotBeMadeFailsWithTheEngineReason)
{
    const QStringList paths = photos(2) << m_dir.filePath(QStringLiteral("missing.jpg"));
    for (const int32_t status : {STITCH_E_SCRATCH, STITCH_E_SCRATCHFULL}) {
        fakeengine::reset();
        script().createFails = true;
        script().createStatus = status;
        script().scratchRoot = QStringLiteral("/home/someone/.cache/Skylace/Panorama");
        VtPanoramaEngine facade(STITCH_HORIZONTAL, SCALE_ORIGINAL);
        EXPECT_EQ(facade.context(), nullptr);
        int error = 0;
        EXPECT_TRUE(facade.stitch(paths, nullptr, nullptr, &error).isNull());
        EXPECT_EQ(error, status);
        EXPECT_EQ(facade.failure().scratchFolder, script().scratchRoot);
        EXPECT_TRUE(facade.failure().photo.isEmpty()) << "no photo was read";
        EXPECT_EQ(seen().calls, (std::vector<std::string>{"Create"}));
    }
}

namespace {

void appendBe32(QByteArray &out, uint32_t v)
{
    for (int i = 3; i >= 0; --i) {
        out.append(char(v >> (8 * i)));
    }
}

// A valid black RGB PNG of w × h pixels, 8 or 16 bits a sample, in little
// space: one row of zeros is deflated once, ending on a full flush, and
// those bytes repeat for every row.
QByteArray flatRgbPng(int w, int h, int bits = 8)
{
    std::vector<Bytef> row(size_t(1 + 3 * (bits / 8) * w), 0);
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<Bytef> out(deflateBound(&z, uLong(row.size())) + 64);
    z.next_in = row.data();
    z.avail_in = uInt(row.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    const QByteArray perRow(reinterpret_cast<const char *>(out.data()), qsizetype(out.size() - z.avail_out));
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    const QByteArray last(reinterpret_cast<const char *>(out.data()), qsizetype(out.size() - z.avail_out));
    deflateEnd(&z);
    QByteArray stream = QByteArray::fromHex("78da");
    stream.reserve(2 + perRow.size() * h + last.size() + 4);
    for (int y = 0; y < h; ++y) {
        stream += perRow;
    }
    stream += last;
    // Adler-32 of zeros: the sum stays 1, the sum of sums counts the bytes.
    appendBe32(stream, uint32_t(((uint64_t(row.size()) * uint64_t(h)) % 65521u) << 16 | 1u));
    QByteArray header;
    appendBe32(header, uint32_t(w));
    appendBe32(header, uint32_t(h));
    header.append(char(bits));
    header += QByteArray::fromHex("02000000"); // RGB, deflate, no filter, no interlace
    return QByteArray::fromHex("89504e470d0a1a0a") + pngbytes::chunk("IHDR", header) + pngbytes::chunk("IDAT", stream) +
           pngbytes::chunk("IEND", QByteArray());
}

} // namespace

// A photo far larger than the others is refused from its header: nothing
// is decoded, and the memory stays that of reading a few headers.
TEST_F(FacadeTest, SizesAreCheckedBeforeAnyPhotoIsDecoded)
{
    QStringList paths = photos(2, 1333, 750);
    const QString big = m_dir.filePath(QStringLiteral("flat.png"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_GT(f.write(flatRgbPng(23000, 23000)), 0);
    }
    ASSERT_EQ(QImageReader(big).size(), QSize(23000, 23000));
    paths.insert(1, big);
    const bool measured = memorytesting::resetPeakResident();
    const qint64 before = memorytesting::peakResidentKiB();
    for (int scale : {SCALE_ORIGINAL, SCALE_HALF}) {
        fakeengine::reset();
        VtPanoramaEngine facade(STITCH_HORIZONTAL, scale);
        int error = 0;
        EXPECT_TRUE(facade.stitch(paths, nullptr, nullptr, &error).isNull());
        EXPECT_EQ(error, STITCH_E_SIZEDIFFER) << "scale " << scale;
        EXPECT_EQ(seen().calls, (std::vector<std::string>{"Create"}));
        EXPECT_FALSE(facade.photoSize(paths.first()).isValid()) << "no photo was decoded";
    }
    if (measured) {
        EXPECT_LT(memorytesting::peakResidentKiB() - before, 200 * 1024) << "KiB of peak growth";
    }
}

// Photos decoded together stay within the decode budget: with room for
// one, they are read one at a time and the peak follows one photo.
TEST_F(FacadeTest, DecodingKeepsToTheMemoryBudget)
{
    // 16-bit samples decode into 8 bytes a pixel, 35 MB a photo (above the
    // size the C library serves from a thread's own heap, which would keep
    // the pages after the photo is freed), and are kept packed at 3 bytes a
    // pixel, 13 MB a photo.
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        const QString path = m_dir.filePath(QStringLiteral("flat%1.png").arg(i));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_GT(f.write(flatRgbPng(2100, 2100, 16)), 0);
        paths << path;
    }
    VtEngineHost host;
    host.setDecodeBudget(1);
    const bool measured = memorytesting::resetPeakResident();
    const qint64 before = memorytesting::peakResidentKiB();
    ASSERT_TRUE(host.decodePhotos(paths, SCALE_ORIGINAL));
    // One at a time: 79 MB kept and one 35 MB decode at most; all six at
    // once would reach 290 MB. The address sanitizer keeps freed blocks in
    // quarantine, so its peak says nothing of this.
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool freedMemoryReturns = false;
#else
    constexpr bool freedMemoryReturns = true;
#endif
    if (measured && freedMemoryReturns) {
        EXPECT_LT(memorytesting::peakResidentKiB() - before, 180 * 1024) << "KiB of peak growth";
    }
    for (const QString &path : paths) {
        EXPECT_EQ(host.photoSize(path), QSize(2100, 2100));
    }
}

namespace {

// The JPEG of `image` with its frame header claiming another size: the
// coded data cannot bear it out.
QByteArray jpegClaiming(const QImage &image, int width, int height)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, "jpg").write(image));
    return jpegbytes::withFrameSize(jpeg, width, height);
}

} // namespace

// Every refusal that comes from one photo names it, with the true reason: a
// photo too small on its own or beside the others, one whose size differs
// from the first photo's (or the first photo, when the others differ from
// it), and a header its data cannot bear out, which is damage rather than a
// size.
TEST_F(FacadeTest, SizeAndHeaderRefusalsNameTheirPhoto)
{
    const QStringList good = photos(3, 300, 200);
    const auto put = [this](const QString &name, const QByteArray &bytes) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return path;
    };
    const QString tiny = write(QStringLiteral("tiny.png"), quadrants(1, 1));
    const QString eight = write(QStringLiteral("eight.png"), quadrants(8, 8));
    const QString small = write(QStringLiteral("small.png"), quadrants(64, 48));
    const QString strip = put(QStringLiteral("strip.png"), pngbytes::flatPng(20000, 40, 0, 8));
    const QString wider = write(QStringLiteral("wider.png"), quadrants(400, 200));
    const QString claims = put(QStringLiteral("claims.jpg"), jpegClaiming(quadrants(300, 200), 20000, 20000));
    struct Case {
        const char *name;
        QStringList paths;
        int error;
        QString photo;
        VtPhotoReader::Error photoError;
        QSize size;
        QString other; // the photo a size is measured against
    };
    const Case cases[] = {
        {"1 x 1 among good ones", {good[0], tiny, good[1]}, STITCH_E_TOOSMALL, tiny, {}, {1, 1}, {}},
        {"8 x 8 among good ones", {good[0], good[1], eight}, STITCH_E_TOOSMALL, eight, {}, {8, 8}, {}},
        {"64 x 48 first", {small, good[0], good[1]}, STITCH_E_TOOSMALL, small, {}, {64, 48}, {}},
        {"20000 x 40 among good ones", {good[0], strip, good[1]}, STITCH_E_TOOSMALL, strip, {}, {20000, 40}, {}},
        {"20000 x 40 first", {strip, good[0], good[1]}, STITCH_E_TOOSMALL, strip, {}, {20000, 40}, {}},
        {"one wider photo", {good[0], good[1], wider, good[2]}, STITCH_E_SIZEDIFFER, wider, {}, {400, 200}, good[0]},
        {"a wider first photo", {wider, good[0], good[1]}, STITCH_E_SIZEDIFFER, good[0], {}, {300, 200}, wider},
        {"a damaged header claiming 20000 x 20000",
         {good[0], claims, good[1]},
         STITCH_E_BADINPUT,
         claims,
         VtPhotoReader::Error::Damaged,
         {},
         {}},
        {"a damaged header first",
         {claims, good[0], good[1]},
         STITCH_E_BADINPUT,
         claims,
         VtPhotoReader::Error::Damaged,
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fakeengine::reset();
        VtPanoramaEngine facade(STITCH_HORIZONTAL, SCALE_ORIGINAL);
        int error = 0;
        EXPECT_TRUE(facade.stitch(c.paths, nullptr, nullptr, &error).isNull());
        EXPECT_EQ(error, c.error);
        const VtStitchFailure &failure = facade.failure();
        EXPECT_EQ(failure.photo, c.photo);
        EXPECT_EQ(failure.photoError, c.photoError);
        EXPECT_EQ(failure.photoSize, c.size);
        EXPECT_EQ(failure.otherPhoto, c.other);
        const QString message = VtStitchMessages::stitchErrorText(error, STITCH_HORIZONTAL, failure);
        EXPECT_TRUE(message.contains(QFileInfo(c.photo).fileName())) << message.toStdString();
        if (c.error == STITCH_E_BADINPUT) {
            EXPECT_TRUE(message.contains(QStringLiteral("damaged"))) << message.toStdString();
        }
        if (!c.other.isEmpty()) {
            EXPECT_TRUE(message.contains(QFileInfo(c.other).fileName())) << message.toStdString();
        }
    }
}

// A photo whose decoding fails gives its share of the decode budget back
// like one that decoded: nothing stays in flight, and a later read of a
// photo as large as the whole budget goes ahead.
TEST_F(FacadeTest, FailedDecodesGiveTheirBudgetBack)
{
    QStringList paths = photos(3, 300, 200);
    const QString claims = m_dir.filePath(QStringLiteral("claims.jpg"));
    {
        QFile f(claims);
        const QByteArray bytes = jpegClaiming(quadrants(300, 200), 300, 400);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    paths.insert(2, claims);
    VtEngineHost host;
    int failed = -1;
    VtPhotoReader::Error error = VtPhotoReader::Error::None;
    EXPECT_FALSE(host.decodePhotos(paths, SCALE_ORIGINAL, &failed, nullptr, &error));
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(error, VtPhotoReader::Error::Damaged);
    EXPECT_EQ(host.decodeBytesInFlight(), 0);
    EXPECT_TRUE(host.decodePhotos(QStringList{paths[0], paths[1]}, SCALE_HALF));
    EXPECT_EQ(host.decodeBytesInFlight(), 0);
}

// A photo decoded again from its kept bytes (before a control-point re-fit)
// is counted as its first decode was: the full picture the decoder may make
// before it reduces (four times the half-size picture, sixteen times the
// quarter-size one), the reduced picture and its packed copy, and the
// coefficients a progressive JPEG keeps; a camera RAW, what the RAW reader
// counts LibRaw to hold (its raw plane, developed image and copies), far
// more than a JPEG of its size.
TEST_F(FacadeTest, ARedecodeIsCountedAsTheFirstDecode)
{
    const QImage picture = quadrants(800, 600);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(picture));
    }
    const QString path = m_dir.filePath(QStringLiteral("progressive.jpg"));
    // A mosaic DNG's 16-bit samples take less room than its packed picture
    // at full size: its bytes are kept and it is decoded again from them.
    dngfixture::DngRecipe recipe;
    recipe.scene = quadrants(400, 300).convertToFormat(QImage::Format_RGB888);
    const QByteArray dng = dngfixture::writeDng(recipe);
    const QString dngPath = m_dir.filePath(QStringLiteral("mosaic.dng"));
    for (const auto &[file, bytes] : {std::pair{path, jpeg}, std::pair{dngPath, dng}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    const qint64 coefficients = VtPhotoReader::declared(path, SCALE_ORIGINAL).decoderBytes;
    ASSERT_GT(coefficients, 0);
    struct Row {
        QString path;
        int scale;
        QSize full;
        qint64 expected;
    };
    std::vector<Row> rows;
    for (int scale : {SCALE_HALF, SCALE_QUARTER}) {
        const int shift = scale == SCALE_HALF ? 1 : 2;
        const qint64 reduced = qint64(800 >> shift) * (600 >> shift) * 4;
        rows.push_back({path, scale, {800, 600}, qint64(800) * 600 * 4 + 2 * reduced + coefficients});
    }
    const qint64 rawCount = VtPhotoReader::declared(dngPath, SCALE_ORIGINAL).heldBytes;
    EXPECT_GT(rawCount, qint64(400) * 300 * 18) << "the raw plane, the developed image and its copy at least";
    rows.push_back({dngPath, SCALE_ORIGINAL, {400, 300}, rawCount});
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.path.toStdString() << " at scale " << row.scale);
        VtEngineHost host;
        ASSERT_TRUE(host.decodePhotos({row.path}, row.scale));
        EXPECT_EQ(host.decodeBytesPeak(), row.expected);
        const qint64 first = host.decodeBytesPeak();
        host.releaseDecodedPhotos();
        ASSERT_EQ(host.decodedPhotoCount(), 0) << "the file's bytes are kept in its stead";
        ASSERT_TRUE(host.restoreDecodedPhotos());
        EXPECT_EQ(host.decodeBytesPeak(), first);
        EXPECT_EQ(host.decodeBytesInFlight(), 0);
    }
}
