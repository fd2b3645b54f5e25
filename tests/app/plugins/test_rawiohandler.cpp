// The camera RAW reader, through QImageReader and through the handler, on
// small DNG files written by the test-side writer.

#include "imagefilelimits.h"
#include "qrawplugin.h"
#include "rawiohandler.h"

#include "support_dngwriter.h"
#include "support_peakmemory.h"
#include "support_pluginfixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <memory>
#include <thread>
#include <vector>

using namespace pluginfixtures;
using dngfixture::DngRecipe;
using dngfixture::Preview;

namespace {

// Development stretches the tones (the brightest percent goes to white)
// and interpolates the mosaic: quadrant centres stay within this of the
// scene's colours.
constexpr int kDevelopedTolerance = 40;
// A JPEG or bitmap preview of solid quadrants, scaled down smoothly.
constexpr int kPreviewTolerance = 24;

DngRecipe quadrantDng(Preview preview = Preview::None, int orientation = 1)
{
    DngRecipe recipe;
    recipe.scene = quadrantScene(64, 48);
    recipe.orientation = orientation;
    recipe.preview = preview;
    recipe.previewImage = quadrantScene(32, 24);
    return recipe;
}

std::unique_ptr<QImageIOHandler> handlerFor(QIODevice *device)
{
    QRawPlugin plugin;
    return std::unique_ptr<QImageIOHandler>(plugin.create(device, "dng"));
}

const char *previewName(Preview p)
{
    return p == Preview::None ? "no preview" : p == Preview::Jpeg ? "JPEG preview" : "bitmap preview";
}

// Restores the process-wide allocation limit of image readers.
class ScopedAllocationLimit {
public:
    explicit ScopedAllocationLimit(int megabytes) : m_previous(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~ScopedAllocationLimit() { QImageReader::setAllocationLimit(m_previous); }

private:
    int m_previous;
};

} // namespace

TEST(RawIOHandler, CapabilitiesFollowNameAndDevice)
{
    using Caps = QImageIOPlugin::Capabilities;
    const Caps read(QImageIOPlugin::CanRead);
    QRawPlugin plugin;
    QBuffer dng;
    dng.setData(dngfixture::writeDng(quadrantDng()));
    dng.open(QIODevice::ReadOnly);
    QBuffer text;
    text.setData(QByteArray("not a photo at all, only some words").repeated(8));
    text.open(QIODevice::ReadOnly);
    StreamDevice stream(dngfixture::writeDng(quadrantDng()));
    QBuffer writeOnly;
    writeOnly.open(QIODevice::WriteOnly);

    struct Row {
        const char *what;
        QIODevice *device;
        QByteArray format;
        Caps expected;
    } rows[] = {
        {"nef by name", nullptr, "nef", read},
        {"upper-case name", nullptr, "NEF", Caps()},
        {"upper-case name, DNG device", &dng, "DNG", Caps()},
        {"tiff by name", &text, "tiff", read},
        {"tif by name", nullptr, "tif", read},
        {"jpg", &dng, "jpg", Caps()},
        {"no name, no device", nullptr, "", Caps()},
        {"DNG by content", &dng, "", read},
        {"text by content", &text, "", Caps()},
        {"a stream is never readable", &stream, "", Caps()},
        {"write-only device", &writeOnly, "", Caps()},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(plugin.capabilities(row.device, row.format), row.expected) << row.what;
    }
    EXPECT_EQ(dng.pos(), 0) << "a content check leaves the device where it was";

    auto handler = handlerFor(&dng);
    EXPECT_TRUE(handler->canRead());
    EXPECT_EQ(handler->format(), QByteArray("raw"));
    EXPECT_FALSE(handlerFor(&text)->canRead());
    QImage image;
    EXPECT_FALSE(handlerFor(&stream)->read(&image));
}

// The requested size chooses the source: a request the embedded preview
// exceeds on either side is served from it, anything else is developed.
TEST(RawIOHandler, RequestedSizeChoosesPreviewOrDevelopment)
{
    struct Row {
        QSize scaled; // invalid: none asked for
        bool fromPreview;
        QSize result;
    } rows[] = {
        {{16, 12}, true, {16, 12}},  {{31, 24}, true, {31, 24}},    {{32, 23}, true, {32, 23}},
        {{32, 24}, false, {32, 24}}, {{100, 80}, false, {100, 80}}, {{}, false, {64, 48}},
        {{-1, 12}, false, {64, 48}}, // a negative side falls back to the full size
    };
    ScratchFiles files;
    for (Preview preview : {Preview::Jpeg, Preview::Bitmap}) {
        const QString path = files.write(QStringLiteral("quadrants-%1.dng").arg(int(preview)),
                                         dngfixture::writeDng(quadrantDng(preview)));
        for (const Row &row : rows) {
            const std::string what = std::string(previewName(preview)) + ", request " +
                                     std::to_string(row.scaled.width()) + "x" + std::to_string(row.scaled.height());
            MessageLog log;
            QImageReader reader(path);
            if (row.scaled.isValid() || row.scaled.width() < 0) {
                reader.setScaledSize(row.scaled);
            }
            const QImage image = reader.read();
            ASSERT_EQ(image.size(), row.result) << what << ": " << reader.errorString().toStdString();
            EXPECT_EQ(image.format(), QImage::Format_RGB32) << what;
            EXPECT_EQ(log.contains(QtDebugMsg, "Using thumbnail"), row.fromPreview) << what;
            EXPECT_EQ(log.contains(QtDebugMsg, "Decoding raw data"), !row.fromPreview) << what;
            EXPECT_EQ(cornerQuadrants(image), (std::vector<int>{0, 1, 2, 3})) << what;
        }
    }
}

TEST(RawIOHandler, DevelopsTheSceneColours)
{
    ScratchFiles files;
    QImageReader reader(files.write("plain.dng", dngfixture::writeDng(quadrantDng())));
    EXPECT_EQ(reader.size(), QSize(64, 48));
    const QImage image = reader.read();
    ASSERT_EQ(image.size(), QSize(64, 48)) << reader.errorString().toStdString();
    EXPECT_TRUE(colourNear(image, 16, 12, kTopLeft, kDevelopedTolerance));
    EXPECT_TRUE(colourNear(image, 48, 12, kTopRight, kDevelopedTolerance));
    EXPECT_TRUE(colourNear(image, 16, 36, kBottomLeft, kDevelopedTolerance));
    EXPECT_TRUE(colourNear(image, 48, 36, kBottomRight, kDevelopedTolerance));
}

TEST(RawIOHandler, PreviewKeepsItsColours)
{
    ScratchFiles files;
    for (Preview preview : {Preview::Jpeg, Preview::Bitmap}) {
        QImageReader reader(
            files.write(QStringLiteral("p%1.dng").arg(int(preview)), dngfixture::writeDng(quadrantDng(preview))));
        reader.setScaledSize(QSize(16, 12));
        const QImage image = reader.read();
        ASSERT_EQ(image.size(), QSize(16, 12)) << previewName(preview);
        EXPECT_TRUE(colourNear(image, 4, 3, kTopLeft, kPreviewTolerance)) << previewName(preview);
        EXPECT_TRUE(colourNear(image, 12, 3, kTopRight, kPreviewTolerance)) << previewName(preview);
        EXPECT_TRUE(colourNear(image, 4, 9, kBottomLeft, kPreviewTolerance)) << previewName(preview);
        EXPECT_TRUE(colourNear(image, 12, 9, kBottomRight, kPreviewTolerance)) << previewName(preview);
    }
}

// Developed images, JPEG previews and bitmap previews all come back turned
// upright by the photo's orientation, and the reported size is the upright
// one.
TEST(RawIOHandler, EverySourceIsTurnedUpright)
{
    ScratchFiles files;
    for (Preview preview : {Preview::None, Preview::Jpeg, Preview::Bitmap}) {
        for (const TurnedScene &row : turnedScenes()) {
            const std::string what =
                std::string(previewName(preview)) + ", orientation " + std::to_string(row.orientation);
            const QString path = files.write(QStringLiteral("o%1-%2.dng").arg(row.orientation).arg(int(preview)),
                                             dngfixture::writeDng(quadrantDng(preview, row.orientation)));
            QImageReader reader(path);
            reader.setAutoTransform(true);
            EXPECT_EQ(reader.size(), row.size) << what;
            if (preview != Preview::None) {
                // Smaller than the preview: served from it.
                reader.setScaledSize(row.size / 4);
            }
            const QImage image = reader.read();
            ASSERT_EQ(image.size(), preview == Preview::None ? row.size : row.size / 4)
                << what << ": " << reader.errorString().toStdString();
            EXPECT_EQ(cornerQuadrants(image), row.corners) << what;
        }
    }
}

// Previews LibRaw would unpack unsafely or hand back inconsistent are
// passed over: the request is developed instead. A one-sample preview comes
// back from LibRaw labelled with three colours but a third of the bytes; a
// preview directory that lost its compression tag is unpacked by LibRaw past
// the end of its own buffer.
TEST(RawIOHandler, UnusablePreviewsAreDevelopedInstead)
{
    DngRecipe grey = quadrantDng(Preview::Bitmap);
    grey.previewImage = QImage(32, 24, QImage::Format_Grayscale8);
    grey.previewImage.fill(128);
    DngRecipe noCompression = quadrantDng(Preview::Bitmap, 6);
    QByteArray noCompressionFile = dngfixture::writeDng(noCompression);
    const qsizetype firstDirectory = qFromLittleEndian<quint32>(noCompressionFile.constData() + 4);
    const qsizetype compressionTag = noCompressionFile.indexOf(QByteArray("\x03\x01\x03\x00", 4), firstDirectory);
    ASSERT_GT(compressionTag, 0);
    noCompressionFile[compressionTag] = char(0xfc); // tag 259 becomes the unknown 508

    struct Row {
        const char *what;
        QByteArray file;
        QSize scaled;
        std::vector<int> corners;
    } rows[] = {
        {"one-sample preview", dngfixture::writeDng(grey), {16, 12}, {0, 1, 2, 3}},
        {"preview without compression tag", noCompressionFile, {12, 16}, {2, 0, 3, 1}},
    };
    for (const Row &row : rows) {
        MessageLog log;
        QBuffer buffer;
        buffer.setData(row.file);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "dng");
        reader.setScaledSize(row.scaled);
        const QImage image = reader.read();
        EXPECT_EQ(image.size(), row.scaled) << row.what;
        EXPECT_TRUE(log.contains(QtDebugMsg, "Decoding raw data")) << row.what;
        EXPECT_EQ(cornerQuadrants(image), row.corners) << row.what;
    }
}

// Asking the size opens the file once; the reads after it reuse the opened
// file and develop anew each time.
TEST(RawIOHandler, SizeThenRepeatedReads)
{
    QBuffer buffer;
    buffer.setData(dngfixture::writeDng(quadrantDng(Preview::Jpeg, 6)));
    buffer.open(QIODevice::ReadOnly);
    auto handler = handlerFor(&buffer);
    EXPECT_EQ(handler->option(QImageIOHandler::Size).toSize(), QSize(48, 64));
    EXPECT_EQ(handler->option(QImageIOHandler::ImageFormat).toInt(), int(QImage::Format_RGB32));
    for (QSize scaled : {QSize(-1, -1), QSize(12, 16), QSize(-1, -1)}) {
        handler->setOption(QImageIOHandler::ScaledSize, scaled);
        QImage image;
        ASSERT_TRUE(handler->read(&image)) << scaled.width();
        EXPECT_EQ(image.size(), scaled.isValid() ? scaled : QSize(48, 64));
    }
}

TEST(RawIOHandler, UnopenableDataGivesNoSize)
{
    QBuffer buffer;
    buffer.setData(QByteArray("II*\0\x08\0\0\0", 8) + QByteArray(64, '\0'));
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(3);
    auto handler = handlerFor(&buffer);
    EXPECT_EQ(handler->option(QImageIOHandler::Size).toSize(), QSize(-1, -1));
    EXPECT_EQ(buffer.pos(), 3) << "a failed open puts the device back";
    QImage image;
    EXPECT_FALSE(handler->read(&image));
    EXPECT_TRUE(image.isNull());
}

// Cut short or with bytes flipped, a file is refused or read at the size
// asked for, never a crash. Flips go where they change the file's structure:
// the directories after the pixel strips.
TEST(RawIOHandler, DamagedFilesAreRefusedCleanly)
{
    for (Preview preview : {Preview::None, Preview::Jpeg, Preview::Bitmap}) {
        const QByteArray file = dngfixture::writeDng(quadrantDng(preview, 6));
        const qsizetype firstDirectory = qFromLittleEndian<quint32>(file.constData() + 4);
        ASSERT_GT(firstDirectory, 8);
        ASSERT_LT(firstDirectory, file.size());

        struct Case {
            std::string name;
            QByteArray data;
            QSize scaled;
        };
        std::vector<Case> cases;
        for (qsizetype cut : {qsizetype(0), qsizetype(7), qsizetype(8), qsizetype(100), file.size() / 3,
                              file.size() / 2, firstDirectory, file.size() - 200, file.size() - 1}) {
            for (QSize scaled : {QSize(), QSize(12, 16)}) {
                cases.push_back({"cut at " + std::to_string(cut), pluginfixtures::truncated(file, cut), scaled});
            }
        }
        int n = 0;
        for (qsizetype at = firstDirectory; at < file.size(); at += 5, ++n) {
            cases.push_back(
                {"flipped at " + std::to_string(at), byteFlipped(file, at), n % 2 ? QSize(12, 16) : QSize()});
        }
        for (qsizetype at : {qsizetype(0), qsizetype(2), qsizetype(4), qsizetype(600), file.size() / 2}) {
            cases.push_back({"flipped at " + std::to_string(at), byteFlipped(file, at), QSize()});
        }

        for (const Case &c : cases) {
            QBuffer buffer;
            buffer.setData(c.data);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, "dng");
            if (c.scaled.isValid()) {
                reader.setScaledSize(c.scaled);
            }
            const QImage image = reader.read();
            if (!image.isNull() && c.scaled.isValid()) {
                EXPECT_EQ(image.size(), c.scaled) << previewName(preview) << ", " << c.name;
            }
            if (c.name.rfind("cut", 0) == 0 && c.data.size() < firstDirectory) {
                EXPECT_TRUE(image.isNull()) << previewName(preview) << ", " << c.name;
            }
        }
    }
}

// A sensor declared far larger than its data: refused under the reader's
// allocation limit before LibRaw allocates, and by LibRaw's own checks
// without one.
TEST(RawIOHandler, AbsurdDeclaredSizeIsRefused)
{
    DngRecipe recipe = quadrantDng();
    recipe.declaredWidth = 60000;
    recipe.declaredHeight = 60000;
    const QByteArray file = dngfixture::writeDng(recipe);
    for (int limit : {QImageReader::allocationLimit(), 0}) {
        ScopedAllocationLimit scoped(limit);
        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "dng");
        EXPECT_TRUE(reader.read().isNull()) << "allocation limit " << limit;
    }
}

TEST(RawIOHandler, OversizedFileIsNotRead)
{
    ScratchFiles files;
    const QString path = files.write("huge.dng", dngfixture::writeDng(quadrantDng()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize((qint64(1) << 30) + 1)); // sparse: costs no disk
    auto handler = handlerFor(&file);
    EXPECT_FALSE(handler->canRead());
    EXPECT_EQ(handler->option(QImageIOHandler::Size).toSize(), QSize(-1, -1));
    QImage image;
    EXPECT_FALSE(handler->read(&image));
}

// Each reader has its own LibRaw object: several threads develop at once.
TEST(RawIOHandler, ThreadsReadAtOnce)
{
    const QByteArray file = dngfixture::writeDng(quadrantDng(Preview::Jpeg, 6));
    std::vector<QSize> sizes(6);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < sizes.size(); ++i) {
        threads.emplace_back([&, i] {
            QBuffer buffer;
            buffer.setData(file);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, "dng");
            if (i % 2) {
                reader.setScaledSize(QSize(12, 16));
            }
            sizes[i] = reader.read().size();
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(sizes[i], i % 2 ? QSize(12, 16) : QSize(48, 64)) << i;
    }
}

namespace {

// A mosaic DNG whose header declares `declared` while its strip holds only
// a small scene: LibRaw opens it with the declared sizes, so what reading
// it would hold can be counted without writing the file's hundreds of
// megabytes.
QByteArray declaredDng(QSize declared)
{
    DngRecipe recipe = quadrantDng();
    recipe.declaredWidth = declared.width();
    recipe.declaredHeight = declared.height();
    return dngfixture::writeDng(recipe);
}

RawReadPlan planFor(const QByteArray &file, QSize requested, qint64 budget)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return RawIOHandler::plan(&buffer, requested, budget);
}

constexpr qint64 MiB = qint64(1) << 20;

} // namespace

// What a read holds is counted from the sizes LibRaw reports on opening:
// developing in full holds at least the 16-bit raw plane and two images of
// four 16-bit samples a pixel (LibRaw's image and the copy green matching
// makes of it), so 18 bytes a pixel; half-size development a quarter of the
// images. The count grows with the sensor's area, and the road is the
// first that keeps within the budget (none at all for a 16000 x 16000
// sensor in full, whatever its file holds).
TEST(RawIOHandler, CountsWhatEachRoadHoldsFromTheOpenedSizes)
{
    struct Row {
        QSize sensor;
        QSize requested; // invalid: the full size
        qint64 budget;
        RawReadPlan::Road road;
    } rows[] = {
        {{16000, 16000}, {}, 2048 * MiB, RawReadPlan::Road::TooLarge},
        {{16000, 16000}, {4000, 4000}, 2048 * MiB, RawReadPlan::Road::HalfSize},
        {{16000, 16000}, {4000, 4000}, 256 * MiB, RawReadPlan::Road::TooLarge},
        {{20000, 20000}, {}, 2048 * MiB, RawReadPlan::Road::TooLarge},
        {{12000, 9000}, {}, 2048 * MiB, RawReadPlan::Road::Developed}, // 1858 MiB with this small file
        {{12000, 9000}, {}, 1536 * MiB, RawReadPlan::Road::TooLarge},
        {{12000, 9000}, {6000, 4500}, 2048 * MiB, RawReadPlan::Road::Developed},
        {{12000, 9000}, {3000, 2250}, 512 * MiB, RawReadPlan::Road::HalfSize},
        {{6000, 4000}, {}, 2048 * MiB, RawReadPlan::Road::Developed},
        {{6000, 4000}, {1500, 1000}, 256 * MiB, RawReadPlan::Road::HalfSize},
        {{6000, 4000}, {3001, 2000}, 256 * MiB, RawReadPlan::Road::TooLarge}, // wider than half: no half size
    };
    for (const Row &row : rows) {
        const std::string what = std::to_string(row.sensor.width()) + "x" + std::to_string(row.sensor.height()) +
                                 " asked " + std::to_string(row.requested.width()) + "x" +
                                 std::to_string(row.requested.height()) + " within " +
                                 std::to_string(row.budget >> 20) + " MiB";
        const QByteArray file = declaredDng(row.sensor);
        const RawReadPlan plan = planFor(file, row.requested, row.budget);
        EXPECT_EQ(plan.road, row.road) << what << ", " << (plan.bytes >> 20) << " MiB";
        const qint64 pixels = qint64(row.sensor.width()) * row.sensor.height();
        const RawReadPlan full = planFor(file, QSize(), 0);
        EXPECT_EQ(full.road, RawReadPlan::Road::Developed) << what;
        EXPECT_GE(full.bytes, 18 * pixels) << what;
        EXPECT_LE(full.bytes, 30 * pixels + file.size() + 128 * MiB) << what;
        if (plan.road == RawReadPlan::Road::HalfSize) {
            EXPECT_GE(plan.bytes, 2 * pixels + 8 * pixels / 4) << what << ": the raw plane and the half-size image";
            EXPECT_LT(plan.bytes, full.bytes / 2) << what;
        }
        if (plan.road == RawReadPlan::Road::TooLarge) {
            EXPECT_GT(plan.bytes, row.budget) << what;
        } else {
            EXPECT_LE(plan.bytes, row.budget) << what;
        }
    }
    // Twice the sides, about four times the count.
    const qint64 small = planFor(declaredDng({4000, 3000}), QSize(), 0).bytes;
    const qint64 large = planFor(declaredDng({8000, 6000}), QSize(), 0).bytes;
    EXPECT_GT(large, 3 * small);
    EXPECT_LT(large, 5 * small);
}

// A read whose count passes the device's budget is refused before LibRaw
// unpacks anything: nothing is developed and the target stays as it was.
// Within the budget the same file reads as before.
TEST(RawIOHandler, ReadPastTheBudgetIsRefusedUndeveloped)
{
    const QByteArray file = dngfixture::writeDng(quadrantDng());
    const qint64 needed = planFor(file, QSize(), 0).bytes;
    for (qint64 budget : {needed - 1, needed}) {
        MessageLog log;
        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        imageplugins::setDecodeBudget(&buffer, budget);
        auto handler = handlerFor(&buffer);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QImage before = image;
        const bool fits = budget >= needed;
        EXPECT_EQ(handler->read(&image), fits) << budget;
        EXPECT_EQ(log.contains(QtDebugMsg, "Decoding raw data"), fits) << budget;
        if (fits) {
            EXPECT_EQ(image.size(), QSize(64, 48));
        } else {
            EXPECT_EQ(image, before) << "the target stays as it was";
        }
    }
}

// A reduced read the full development would not fit takes a cheaper road
// that still serves it: LibRaw's half-size development for a request of at
// most half the size, else the embedded preview even when it is smaller
// than the request, else none. The picture comes back at the requested size with the
// scene's colours.
TEST(RawIOHandler, ReducedReadTakesTheRoadThatFitsTheBudget)
{
    DngRecipe bare;
    bare.scene = quadrantScene(640, 480);
    DngRecipe previewed = bare;
    previewed.preview = Preview::Jpeg;
    previewed.previewImage = quadrantScene(64, 48);
    struct Row {
        const char *what;
        QByteArray file;
        QSize requested;
        bool halfSize;
        bool fromPreview;
    } rows[] = {
        {"half without a preview", dngfixture::writeDng(bare), {320, 240}, true, false},
        {"quarter without a preview", dngfixture::writeDng(bare), {160, 120}, true, false},
        {"three quarters: half size cannot serve it", dngfixture::writeDng(bare), {480, 360}, false, false},
        {"quarter from a smaller preview: half size serves it",
         dngfixture::writeDng(previewed),
         {160, 120},
         true,
         false},
        {"three quarters from a smaller preview", dngfixture::writeDng(previewed), {480, 360}, false, true},
    };
    for (const Row &row : rows) {
        const RawReadPlan full = planFor(row.file, row.requested, 0);
        ASSERT_EQ(full.road, RawReadPlan::Road::Developed) << row.what;
        // Room for anything cheaper than developing in full.
        const qint64 budget = full.bytes - 1;
        const RawReadPlan within = planFor(row.file, row.requested, budget);
        MessageLog log;
        QBuffer buffer;
        buffer.setData(row.file);
        buffer.open(QIODevice::ReadOnly);
        imageplugins::setDecodeBudget(&buffer, budget);
        QImageReader reader(&buffer, "dng");
        reader.setScaledSize(row.requested);
        const QImage image = reader.read();
        if (!row.halfSize && !row.fromPreview) {
            EXPECT_EQ(within.road, RawReadPlan::Road::TooLarge) << row.what;
            EXPECT_TRUE(image.isNull()) << row.what;
            EXPECT_FALSE(log.contains(QtDebugMsg, "Decoding raw data")) << row.what;
            continue;
        }
        EXPECT_EQ(within.road, row.halfSize ? RawReadPlan::Road::HalfSize : RawReadPlan::Road::Preview) << row.what;
        ASSERT_EQ(image.size(), row.requested) << row.what << ": " << reader.errorString().toStdString();
        EXPECT_EQ(log.contains(QtDebugMsg, "RawIOHandler::read() developing at half size"), row.halfSize) << row.what;
        EXPECT_EQ(log.contains(QtDebugMsg, "Using thumbnail"), row.fromPreview) << row.what;
        EXPECT_EQ(cornerQuadrants(image), (std::vector<int>{0, 1, 2, 3})) << row.what;
        const int x = row.requested.width() / 4;
        const int y = row.requested.height() / 4;
        const int tolerance = row.fromPreview ? kPreviewTolerance : kDevelopedTolerance;
        EXPECT_TRUE(colourNear(image, x, y, kTopLeft, tolerance)) << row.what;
        EXPECT_TRUE(colourNear(image, 3 * x, 3 * y, kBottomRight, tolerance)) << row.what;
    }
}

// The file's bytes are held while LibRaw reads them, and a JPEG preview is
// counted at its own frame's size where that is larger on either side than
// its directory says: a 40 x 40, a 2000 x 100 and a 100 x 2000 directory over
// a 2000 x 2000 JPEG all count the 16 MB the JPEG decodes to. The sensor is
// declared 16000 x 16000, so that no development fits the budget and the
// preview is counted alone.
TEST(RawIOHandler, CountsTheFileAndThePreviewAsStored)
{
    DngRecipe padded = quadrantDng(Preview::Jpeg);
    padded.previewBytes = QByteArray(8 << 20, '\0');
    const QByteArray plain = dngfixture::writeDng(quadrantDng(Preview::Jpeg));
    EXPECT_GE(planFor(dngfixture::writeDng(padded), QSize(), 0).bytes - planFor(plain, QSize(), 0).bytes,
              (8 << 20) - plain.size());

    QByteArray frame;
    {
        QImage large(2000, 2000, QImage::Format_RGB32);
        large.fill(Qt::gray);
        QBuffer jpeg(&frame);
        jpeg.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&jpeg, "jpeg").write(large));
    }
    struct Row {
        const char *what;
        QSize directory;
        QByteArray stored; // empty: a JPEG of the directory's size
        qint64 atLeast;
        qint64 below;
    } rows[] = {
        {"as its directory says", {2000, 2000}, {}, qint64(2000) * 2000 * 4, qint64(64) << 20},
        {"a small preview", {40, 40}, {}, 0, qint64(1) << 20},
        {"larger on both sides", {40, 40}, frame, qint64(2000) * 2000 * 4, qint64(64) << 20},
        {"taller only", {2000, 100}, frame, qint64(2000) * 2000 * 4, qint64(64) << 20},
        {"wider only", {100, 2000}, frame, qint64(2000) * 2000 * 4, qint64(64) << 20},
    };
    for (const Row &row : rows) {
        DngRecipe recipe = quadrantDng(Preview::Jpeg);
        recipe.declaredWidth = 16000;
        recipe.declaredHeight = 16000;
        recipe.previewImage = QImage(row.directory, QImage::Format_RGB32);
        recipe.previewImage.fill(Qt::gray);
        recipe.previewBytes = row.stored;
        const QByteArray file = dngfixture::writeDng(recipe);
        const RawReadPlan counted = planFor(file, QSize(20, 20), 512 * MiB);
        EXPECT_EQ(counted.road, RawReadPlan::Road::Preview) << row.what;
        EXPECT_GE(counted.bytes, row.atLeast) << row.what;
        EXPECT_LT(counted.bytes, row.below) << row.what;
        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        imageplugins::setDecodeBudget(&buffer, 512 * MiB);
        QImageReader reader(&buffer, "dng");
        reader.setScaledSize(QSize(20, 20));
        EXPECT_EQ(reader.read().size(), QSize(20, 20)) << row.what << ": " << reader.errorString().toStdString();
    }
}

namespace {

QByteArray jpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
}

// The quadrant scene mirrored left to right: a picture from it shows the
// corners 1, 0, 3, 2 where a developed one shows 0, 1, 2, 3.
QImage mirroredQuadrants(int w, int h)
{
    return quadrantScene(w, h).mirrored(true, false);
}

// `jpeg` with over a megabyte of application segments between its start
// and its frame header.
QByteArray withFrameBeyondFirstMegabyte(const QByteArray &jpeg)
{
    QByteArray padded = jpeg.left(2);
    const QByteArray segment = QByteArray("\xff\xef\xff\xff", 4) + QByteArray(0xfffd, 'p');
    for (int i = 0; i < 17; ++i) {
        padded += segment;
    }
    return padded + jpeg.mid(2);
}

struct ReadOutcome {
    QImage image;
    bool fromPreview = false;
    bool developed = false;
};

ReadOutcome readDng(const QByteArray &file, QSize scaled, qint64 budget = -1)
{
    MessageLog log;
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    if (budget >= 0) {
        imageplugins::setDecodeBudget(&buffer, budget);
    }
    QImageReader reader(&buffer, "dng");
    if (scaled.isValid()) {
        reader.setScaledSize(scaled);
    }
    ReadOutcome outcome;
    outcome.image = reader.read();
    outcome.developed = log.contains(QtDebugMsg, "Decoding raw data");
    outcome.fromPreview = !outcome.image.isNull() && !outcome.developed;
    return outcome;
}

} // namespace

// A preview stands for the photo only where its own picture is larger than
// the request: a directory claiming 640 x 480 over a 16 x 12 JPEG (on a
// 64 x 48 sensor) does not make the JPEG the full-size or half-size photo;
// the sensor is developed, or the read refused where developing does not
// fit. A JPEG whose frame is not found in its first megabyte is not taken
// at its directory's word.
TEST(RawIOHandler, APreviewSmallerThanItsDirectorySaysIsNotEnlargedIntoThePhoto)
{
    const QByteArray small = jpegOf(mirroredQuadrants(16, 12));
    DngRecipe lying = quadrantDng(Preview::Jpeg);
    lying.previewImage = QImage(640, 480, QImage::Format_RGB32);
    lying.previewImage.fill(Qt::black);
    lying.previewBytes = small;
    DngRecipe hidden = quadrantDng(Preview::Jpeg);
    hidden.previewImage = QImage(16, 12, QImage::Format_RGB32);
    hidden.previewImage.fill(Qt::black);
    hidden.previewBytes = withFrameBeyondFirstMegabyte(small);
    DngRecipe hiddenLying = lying;
    hiddenLying.previewBytes = hidden.previewBytes;
    const std::vector<int> developedCorners{0, 1, 2, 3};
    const std::vector<int> previewCorners{1, 0, 3, 2};
    struct Row {
        const char *what;
        DngRecipe recipe;
        QSize scaled; // invalid: the full size
        bool fromPreview;
    } rows[] = {
        {"lying, full size", lying, {}, false},
        {"lying, half size", lying, {32, 24}, false},
        {"lying, as large as its JPEG", lying, {16, 12}, false},
        {"lying, smaller than its JPEG", lying, {8, 6}, true},
        {"frame beyond the first megabyte", hidden, {8, 6}, false},
        {"lying, frame beyond the first megabyte", hiddenLying, {}, false},
    };
    for (const Row &row : rows) {
        const QByteArray file = dngfixture::writeDng(row.recipe);
        const QSize expected = row.scaled.isValid() ? row.scaled : QSize(64, 48);
        const RawReadPlan plan = planFor(file, row.scaled, 0);
        EXPECT_EQ(plan.road, row.fromPreview ? RawReadPlan::Road::Preview : RawReadPlan::Road::Developed) << row.what;
        const ReadOutcome read = readDng(file, row.scaled);
        ASSERT_EQ(read.image.size(), expected) << row.what;
        EXPECT_EQ(read.fromPreview, row.fromPreview) << row.what;
        EXPECT_EQ(cornerQuadrants(read.image), row.fromPreview ? previewCorners : developedCorners) << row.what;
        if (!row.fromPreview) {
            // No room to develop: refused, not served from the preview.
            const ReadOutcome tight = readDng(file, row.scaled, planFor(file, row.scaled, 0).bytes - 1);
            const bool halfSizeServes = row.scaled.isValid() && row.scaled.width() <= 32;
            EXPECT_EQ(tight.image.isNull(), !halfSizeServes) << row.what;
            EXPECT_FALSE(tight.fromPreview) << row.what;
        }
    }
}

// An embedded preview LibRaw cannot unpack or make into a picture (its
// strip cut to 16 bytes, or cut after its frame header), or whose bytes are
// no JPEG stream, gives way to development at a reduced size, as at full
// size; the read is counted with it. Where no development fits the budget
// the read is refused and the target stays as it was.
TEST(RawIOHandler, AnUnreadablePreviewGivesWayToDevelopment)
{
    const QByteArray jpeg = jpegOf(quadrantScene(32, 24));
    const qsizetype frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    ASSERT_GT(frame, 0);
    const qsizetype afterFrame = frame + 2 + (uchar(jpeg[frame + 2]) << 8 | uchar(jpeg[frame + 3]));
    struct Row {
        const char *what;
        QByteArray stored;
        RawReadPlan::Road planned;
    } rows[] = {
        {"strip of 16 bytes", jpeg.left(16), RawReadPlan::Road::Developed},
        {"strip cut after its frame header", jpeg.left(afterFrame), RawReadPlan::Road::Preview},
        {"no JPEG stream", QByteArray("\xff\xd8\xff\xe0 this is no JPEG stream", 28).repeated(20),
         RawReadPlan::Road::Developed},
    };
    DngRecipe bare = quadrantDng();
    const QByteArray bareFile = dngfixture::writeDng(bare);
    const QSize scaled(16, 12);
    const qint64 halfSize = planFor(bareFile, scaled, planFor(bareFile, scaled, 0).bytes - 1).bytes;
    for (const Row &row : rows) {
        DngRecipe recipe = quadrantDng(Preview::Jpeg);
        recipe.previewBytes = row.stored;
        const QByteArray file = dngfixture::writeDng(recipe);
        const RawReadPlan plan = planFor(file, scaled, 0);
        EXPECT_EQ(plan.road, row.planned) << row.what;
        EXPECT_GE(plan.bytes, planFor(bareFile, scaled, 0).bytes) << row.what << ": counted with its development";
        const ReadOutcome read = readDng(file, scaled);
        ASSERT_EQ(read.image.size(), scaled) << row.what;
        EXPECT_TRUE(read.developed) << row.what;
        EXPECT_EQ(cornerQuadrants(read.image), (std::vector<int>{0, 1, 2, 3})) << row.what;
        EXPECT_EQ(readDng(file, QSize()).image.size(), QSize(64, 48)) << row.what;

        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        imageplugins::setDecodeBudget(&buffer, halfSize - 1);
        auto handler = handlerFor(&buffer);
        handler->setOption(QImageIOHandler::ScaledSize, scaled);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QImage before = image;
        EXPECT_FALSE(handler->read(&image)) << row.what;
        EXPECT_EQ(image, before) << row.what << ": the target stays as it was";
    }
}

// LibRaw's half-size development is what the half-size road counts: a
// 1600 x 1200 DNG read at a quarter within a budget its full development
// does not fit grows the process's peak by no more than the half-size
// count (developed in full it holds about three times that).
TEST(RawIOHandler, TheHalfSizeRoadHoldsNoMoreThanItsCount)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own memory hides the decoder's";
#endif
    DngRecipe recipe;
    recipe.scene = QImage(1600, 1200, QImage::Format_RGB888);
    recipe.scene.fill(QColor(40, 90, 200));
    const QByteArray file = dngfixture::writeDng(recipe);
    const QSize scaled(400, 300);
    const qint64 budget = planFor(file, scaled, 0).bytes - 1;
    const RawReadPlan plan = planFor(file, scaled, budget);
    ASSERT_EQ(plan.road, RawReadPlan::Road::HalfSize);
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    imageplugins::setDecodeBudget(&buffer, budget);
    QImageReader reader(&buffer, "dng");
    reader.setScaledSize(scaled);
#if defined(__GLIBC__)
    malloc_trim(0); // freed memory the read could reuse unseen goes back first
#endif
    if (!memorytesting::resetPeakResident()) {
        GTEST_SKIP() << "the system does not let the peak be reset";
    }
    const qint64 before = memorytesting::peakResidentKiB();
    const QImage image = reader.read();
    const qint64 growth = memorytesting::peakResidentKiB() - before;
    ASSERT_EQ(image.size(), scaled) << reader.errorString().toStdString();
    EXPECT_LE(growth * 1024, plan.bytes) << "KiB of peak growth against " << (plan.bytes >> 10) << " KiB counted";
}
