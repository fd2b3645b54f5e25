// The save, read and adjusting workers: each result reaches the main thread
// queued, before QThread::finished, and the workers go away cleanly both
// when they run on their own thread and when a pool runs them.

#include "VtAdjustingProcessor.h"
#include "vtadjustingthread.h"
#include "vtbgrdata.h"
#include "vtimagereadthread.h"
#include "vtimagesavethread.h"

#include "support_pngbytes.h"
#include "support_workers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtEndian>

#include <atomic>
#include <cstring>
#include <memory>

namespace {

// 3 pixels wide: 9 bytes of pixels and 3 of padding in each 12-byte row.
std::unique_ptr<VtBGRData> threeWide()
{
    std::unique_ptr<VtBGRData> buffer(VtBGRData::create(3, 2));
    EXPECT_EQ(buffer->stride(), 12);
    const uchar rows[2][12] = {
        {10, 20, 200, 255, 128, 0, 0, 0, 0, 0xAB, 0xCD, 0xEF},
        {90, 40, 30, 1, 250, 60, 255, 255, 255, 0xAB, 0xCD, 0xEF},
    };
    for (int y = 0; y < 2; ++y) {
        std::memcpy(buffer->scanLine(y), rows[y], 12);
    }
    return buffer;
}

// What a receiver on the main thread saw, in order.
struct Log {
    QStringList events;
    bool resultOnMainThread = false;
    bool deleted = false;
};

// Starts `worker` on its own thread the way the main window does
// (finished -> deleteLater), with `connectResult` wiring its one signal to
// `log`, and spins the event loop until the worker has been deleted.
template <typename Worker, typename Connect>
void runOnOwnThread(Worker *worker, Log &log, Connect connectResult)
{
    QObject receiver;
    connectResult(worker, &receiver);
    QObject::connect(worker, &QThread::finished, &receiver, [&log] { log.events << QStringLiteral("finished"); });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    QObject::connect(worker, &QObject::destroyed, &receiver, [&log] { log.deleted = true; });
    worker->start();
    ASSERT_TRUE(workertesting::spinUntil([&log] { return log.deleted; }));
}

} // namespace

TEST(WorkerThreads, SaveResultArrivesQueuedBeforeFinished)
{
    workertesting::application();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(9, 5, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    struct Row {
        const char *name;
        QString path;
        bool saved;
    };
    const Row rows[] = {
        {"written", dir.filePath(QStringLiteral("a.png")), true},
        {"unknown suffix", dir.filePath(QStringLiteral("a.xyz")), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Log log;
        bool saved = !row.saved;
        QString error;
        runOnOwnThread(new VtImageSaveThread(image, row.path), log, [&](VtImageSaveThread *w, QObject *receiver) {
            QObject::connect(w, &VtImageSaveThread::saveFinished, receiver, [&](bool ok, const QString &message) {
                log.events << QStringLiteral("result");
                log.resultOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
                saved = ok;
                error = message;
            });
        });
        EXPECT_EQ(log.events, (QStringList{QStringLiteral("result"), QStringLiteral("finished")}));
        EXPECT_TRUE(log.resultOnMainThread);
        EXPECT_EQ(saved, row.saved);
        EXPECT_EQ(error.isEmpty(), row.saved);
        EXPECT_EQ(QFile::exists(row.path), row.saved);
    }
}

TEST(WorkerThreads, AdjustingResultArrivesQueuedBeforeFinished)
{
    workertesting::application();
    const auto source = threeWide();
    VtAdjustingProcessor processor(3, 2);
    Log log;
    QImage result;
    runOnOwnThread(new VtAdjustingThread(&processor, VtAdjustingSettings(), source.get()), log,
                   [&](VtAdjustingThread *w, QObject *receiver) {
                       QObject::connect(w, &VtAdjustingThread::threadFinished, receiver, [&](const QImage &image) {
                           log.events << QStringLiteral("result");
                           log.resultOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
                           result = image;
                       });
                   });
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("result"), QStringLiteral("finished")}));
    EXPECT_TRUE(log.resultOnMainThread);
    EXPECT_FALSE(result.isNull());
}

// Runs one adjusting worker on a pool of one thread, as the adjusting frame
// does, and returns its image once the pool has deleted it.
QImage adjustOnPool(VtAdjustingProcessor &processor, const VtAdjustingSettings &settings, const VtBGRData *source,
                    std::shared_ptr<const std::atomic<bool>> stop = nullptr)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    auto *worker = new VtAdjustingThread(&processor, settings, source, std::move(stop));
    std::atomic<bool> deleted{false};
    // The pool deletes the worker on its own thread: record it right there.
    QObject::connect(worker, &QObject::destroyed, [&deleted] { deleted = true; });
    QObject receiver;
    QImage result;
    bool arrived = false;
    QObject::connect(worker, &VtAdjustingThread::threadFinished, &receiver, [&](const QImage &image) {
        result = image;
        arrived = true;
    });
    pool.start(worker);
    EXPECT_TRUE(workertesting::spinUntil([&] { return arrived; }));
    pool.waitForDone();
    EXPECT_TRUE(deleted.load()) << "the pool did not delete the worker";
    return result;
}

TEST(VtAdjustingThread, RunsOnAClone)
{
    workertesting::application();
    const auto source = threeWide();
    const auto pristine = std::unique_ptr<VtBGRData>(source->clone());
    struct Row {
        const char *name;
        int saturation;
    };
    for (const Row &row : {Row{"defaults", 0}, Row{"saturation -100", -100}}) {
        SCOPED_TRACE(row.name);
        VtAdjustingSettings settings;
        settings.saturation = row.saturation;
        VtAdjustingProcessor processor(3, 2);
        processor.setSettings(settings);
        const QImage image = adjustOnPool(processor, settings, source.get());
        ASSERT_EQ(image.size(), QSize(3, 2));
        EXPECT_EQ(image.format(), QImage::Format_RGB888);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const QRgb pixel = image.pixel(x, y);
                const uchar *bgr = source->scanLine(y) + 3 * x;
                if (row.saturation == 0) {
                    // Default settings change nothing.
                    EXPECT_EQ(pixel, qRgb(bgr[2], bgr[1], bgr[0])) << x << "," << y;
                } else {
                    EXPECT_EQ(qRed(pixel), qGreen(pixel)) << x << "," << y;
                    EXPECT_EQ(qGreen(pixel), qBlue(pixel)) << x << "," << y;
                }
            }
        }
        // The source buffer, padding included, is untouched.
        EXPECT_EQ(std::memcmp(source->pixels(), pristine->pixels(), 24), 0);
    }
}

// A buffer whose copy cannot be allocated.
class UnclonableBuffer : public VtBGRData {
public:
    VtBGRData *clone() const override { return new VtBGRData; }
};

TEST(VtAdjustingThread, FailedCloneOrAStopGivesANullImage)
{
    workertesting::application();
    VtAdjustingProcessor processor(3, 2);
    const UnclonableBuffer unclonable;
    EXPECT_TRUE(adjustOnPool(processor, VtAdjustingSettings(), &unclonable).isNull());
    EXPECT_TRUE(adjustOnPool(processor, VtAdjustingSettings(), nullptr).isNull());
    // A run made pointless before it began shows nothing, even with
    // settings that change nothing; a clear flag runs as usual.
    const auto source = threeWide();
    EXPECT_TRUE(adjustOnPool(processor, VtAdjustingSettings(), source.get(), std::make_shared<std::atomic<bool>>(true))
                    .isNull());
    EXPECT_FALSE(
        adjustOnPool(processor, VtAdjustingSettings(), source.get(), std::make_shared<std::atomic<bool>>(false))
            .isNull());
}

// The owner's order of release: drop the queued runs, wait for the running
// one, then delete the processor. No run may touch the processor after
// that, and every worker is deleted exactly once: the ones that ran by the
// pool after their run, the dropped ones by clear().
TEST(VtAdjustingThread, ReleaseAfterClearAndWait)
{
    workertesting::application();
    const auto source = std::unique_ptr<VtBGRData>(VtBGRData::create(320, 240));
    std::memset(source->pixels(), 77, size_t(source->byteCount()));
    auto processor = std::make_unique<VtAdjustingProcessor>(320, 240);
    VtAdjustingSettings settings;
    settings.sharpness = 60;
    processor->setSettings(settings);

    QThreadPool pool;
    pool.setMaxThreadCount(1);
    constexpr int kRuns = 12;
    std::atomic<int> deleted{0};
    std::atomic<int> runs{0};
    std::atomic<bool> processorGone{false};
    std::atomic<int> lateRuns{0};
    for (int i = 0; i < kRuns; ++i) {
        auto *worker = new VtAdjustingThread(processor.get(), settings, source.get());
        QObject::connect(worker, &QObject::destroyed, [&deleted] { ++deleted; });
        // Direct: counted on the pool thread, the moment the run ends.
        QObject::connect(
            worker, &VtAdjustingThread::threadFinished, worker,
            [&] {
                ++runs;
                if (processorGone) {
                    ++lateRuns;
                }
            },
            Qt::DirectConnection);
        pool.start(worker);
    }
    pool.clear();
    pool.waitForDone();
    processorGone = true;
    processor.reset();
    workertesting::spinUntil([] { return true; });
    EXPECT_EQ(deleted.load(), kRuns);
    EXPECT_EQ(lateRuns.load(), 0);
    // The first worker went straight to the idle pool's thread, so clear()
    // could not drop it.
    EXPECT_GE(runs.load(), 1);
}

namespace {

// Reads `path` on a VtImageReadThread started the way a creator would,
// checking the result arrives queued before QThread::finished.
QImage readOnOwnThread(const QString &path)
{
    Log log;
    QImage result;
    runOnOwnThread(new VtImageReadThread(path), log, [&](VtImageReadThread *w, QObject *receiver) {
        QObject::connect(w, &VtImageReadThread::readFinished, receiver, [&](const QImage &image) {
            log.events << QStringLiteral("result");
            log.resultOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            result = image;
        });
    });
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("result"), QStringLiteral("finished")}));
    EXPECT_TRUE(log.resultOnMainThread);
    return result;
}

// A PNG whose header claims width x height; its pixel data is one row of a
// 1 x 1 picture, so only a reader that trusts the header would allocate.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(Qt::red);
    EXPECT_TRUE(one.save(&buffer, "PNG"));
    // Signature (8), IHDR length and type (8), then width and height.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    qToBigEndian(pngbytes::crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

} // namespace

TEST(VtImageReadThread, ReadsUprightInArgb32AndRefusesWhatItCannotHold)
{
    workertesting::application();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Stored 40 x 20 and tagged "rotate 90° clockwise": upright it is 20 x 40
    // with the stored top-left corner at the top right.
    QImage stored(40, 20, QImage::Format_RGB32);
    stored.fill(qRgb(20, 20, 220));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            stored.setPixel(x, y, qRgb(220, 20, 20));
        }
    }
    const QString rotated = dir.filePath(QStringLiteral("rotated.jpg"));
    QImageWriter writer(rotated);
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(stored)) << writer.errorString().toStdString();

    const QString plain = dir.filePath(QStringLiteral("plain.png"));
    ASSERT_TRUE(QImage(stored).convertToFormat(QImage::Format_RGB888).save(plain));

    const QString bomb = dir.filePath(QStringLiteral("bomb.png"));
    const QString garbage = dir.filePath(QStringLiteral("garbage.jpg"));
    for (const auto &[path, bytes] :
         {std::pair{bomb, pngClaiming(40000, 40000)}, std::pair{garbage, QByteArray("this is no picture at all")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    const QImage upright = readOnOwnThread(rotated);
    ASSERT_EQ(upright.size(), QSize(20, 40));
    EXPECT_EQ(upright.format(), QImage::Format_ARGB32);
    // JPEG is lossy: judge the corners by their dominant channel.
    EXPECT_GT(qRed(upright.pixel(15, 5)), 150);
    EXPECT_GT(qBlue(upright.pixel(5, 5)), 150);

    const QImage png = readOnOwnThread(plain);
    EXPECT_EQ(png.format(), QImage::Format_ARGB32);
    EXPECT_EQ(png, stored.convertToFormat(QImage::Format_ARGB32));

    for (const QString &path : {bomb, garbage, dir.filePath(QStringLiteral("absent.png"))}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(readOnOwnThread(path).isNull());
    }
}
