// Writing image files: the format follows the suffix, and a failed write
// never touches what was there.

#include "vtimagesaver.h"

#include "support_scratch.h"
#include "support_workers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// A small picture with distinct corners, an odd width (padded 24-bit rows).
QImage corners()
{
    // Each corner gets its own colour, so a mirrored or flipped write would fail the lossless
    // comparison.
    QImage image(13, 7, QImage::Format_RGB32);
    image.fill(qRgb(40, 90, 160));
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(12, 0, qRgb(0, 255, 0));
    image.setPixel(0, 6, qRgb(0, 0, 255));
    image.setPixel(12, 6, qRgb(255, 255, 255));
    return image;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, so comparisons against the old bytes fail
    // instead of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The format the written bytes hold, decided from the content alone.
QByteArray formatOf(const QString &path)
{
    QImageReader reader(path);
    // Without this, the reader would trust the suffix; reading the content instead shows what the
    // bytes hold, named "png", "jpeg" or "bmp".
    reader.setDecideFormatFromContent(true);
    return reader.format();
}

} // namespace

TEST(VtImageSaver, FormatFollowsTheSuffix)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Row {
        const char *name;
        QByteArray format;
        bool lossless;
    };
    // "out.jpg" and "out.jpeg" must both give JPEG, and "UPPER.PNG" shows the suffix is matched
    // whatever its case.
    const Row rows[] = {
        {"out.png", "png", true}, {"out.jpg", "jpeg", false}, {"out.jpeg", "jpeg", false},
        {"out.bmp", "bmp", true}, {"UPPER.PNG", "png", true},
    };
    const QImage image = corners();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromLatin1(row.name));
        const VtImageSaver::Result result = VtImageSaver::save(image, path);
        EXPECT_TRUE(result.saved) << result.error.toStdString();
        EXPECT_TRUE(result.error.isEmpty());
        EXPECT_EQ(formatOf(path), row.format);
        const QImage back(path);
        ASSERT_EQ(back.size(), image.size());
        // JPEG is lossy, so only its size is checked.
        if (row.lossless) {
            // The file may read back in another format than the RGB32 source, so it is converted
            // before the comparison.
            EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image);
        }
    }
    // Nothing but the targets: no temporary file stays behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), int(std::size(rows)));
}

TEST(VtImageSaver, ReplacesAnExistingFileWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("old.bmp"));
    // A larger picture is written first; after the smaller save, the file must read as the 13 × 7
    // picture.
    QImage big(200, 100, QImage::Format_RGB32);
    big.fill(Qt::gray);
    ASSERT_TRUE(VtImageSaver::save(big, path).saved);
    ASSERT_TRUE(VtImageSaver::save(corners(), path).saved);
    EXPECT_EQ(QImage(path).size(), corners().size());
}

TEST(VtImageSaver, OptimizedProgressiveWritesAProgressiveJpeg)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    const QString plain = dir.filePath(QStringLiteral("plain.jpg"));
    const QString progressive = dir.filePath(QStringLiteral("progressive.jpg"));
    ASSERT_TRUE(VtImageSaver::save(image, plain).saved);
    // Only this save asks for a progressive encoding; the plain one uses the default.
    ASSERT_TRUE(VtImageSaver::save(image, progressive, VtImageSaver::Encoding::OptimizedProgressive).saved);
    // SOF2 (FF C2) starts a progressive frame, SOF0 (FF C0) a baseline one.
    const QByteArray sof2("\xFF\xC2", 2);
    EXPECT_FALSE(contents(plain).contains(sof2));
    EXPECT_TRUE(contents(progressive).contains(sof2));
    EXPECT_EQ(QImage(progressive).size(), image.size());
}

TEST(VtImageSaver, FailuresReportAMessageAndKeepTheOldFile)
{
    workertesting::application();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString locked = dir.filePath(QStringLiteral("locked"));
    // The folder is created and filled before its permissions are lowered.
    ASSERT_TRUE(QDir().mkpath(locked));
    const QByteArray old("not an image, and it must stay so");
    // Each of these files holds the old bytes, which must survive a failed save.
    for (const QString &name : {QStringLiteral("old.xyz"), QStringLiteral("noSuffix"), QStringLiteral("old.png"),
                                QStringLiteral("locked/old.png")}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    // Read and execute only: existing files stay readable, but no entry can be created in the
    // folder, so no temporary file can be made beside the target.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));

    struct Row {
        const char *name;
        QString path;
        QImage image;
    };
    const Row rows[] = {
        {"unknown suffix", dir.filePath(QStringLiteral("old.xyz")), corners()},
        {"no suffix", dir.filePath(QStringLiteral("noSuffix")), corners()},
        {"missing folder", dir.filePath(QStringLiteral("absent/out.png")), corners()},
        {"read-only folder", dir.filePath(QStringLiteral("locked/old.png")), corners()},
        {"null image", dir.filePath(QStringLiteral("old.png")), QImage()},
    };
    {
        workertesting::ScopedNoPermissionOverride asAUser;
        if (!asAUser.holds()) {
            // Write permission is given back before skipping, so the temporary directory can still
            // remove the folder's contents.
            QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            GTEST_SKIP() << "this thread cannot give up overriding file permissions";
        }
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            const VtImageSaver::Result result = VtImageSaver::save(row.image, row.path);
            EXPECT_FALSE(result.saved);
            EXPECT_FALSE(result.error.isEmpty());
            // The "missing folder" target never existed, so this check only applies to rows whose
            // file was there.
            if (QFile::exists(row.path)) {
                EXPECT_EQ(contents(row.path), old);
            }
        }
    }
    // A failed save must not create the missing folder.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("absent"))));
    EXPECT_EQ(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.png")});
    // Write permission is restored so the temporary directory can be removed.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A full disk: the message carries the system's reason, and the old file
// stays whole with no temporary file left beside it.
TEST(VtImageSaver, FullDiskGivesTheSystemReasonAndKeepsTheOldFile)
{
    workertesting::application();
    fixtures::ScopedTmpfs disk(64);
    if (!disk.ok()) {
        GTEST_SKIP() << "no tmpfs: " << disk.error().toStdString();
    }
    const QString path = disk.path() + QStringLiteral("/panorama.png");
    const QByteArray old("the panorama saved before");
    // An old file is placed first, so the test can show that a failed save leaves it intact.
    ASSERT_TRUE(fixtures::writeAll(path, old));
    // Noise does not compress: far more than the disk holds.
    QImage big(400, 400, QImage::Format_RGB32);
    uint32_t state = 12345;
    for (int y = 0; y < big.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(big.scanLine(y));
        for (int x = 0; x < big.width(); ++x) {
            // A linear congruential step gives cheap noise that the PNG and JPEG writers cannot
            // shrink.
            state = state * 1664525u + 1013904223u;
            // state >> 8 keeps 24 bits for red, green and blue; the top byte is forced to 0xFF, so
            // every pixel is opaque.
            line[x] = 0xFF000000u | (state >> 8);
        }
    }
    // Both writers must fail on the full disk and keep the old file.
    for (const QString &name : {QStringLiteral("panorama.png"), QStringLiteral("panorama.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        const QString target = disk.path() + QLatin1Char('/') + name;
        // On the first pass only the PNG exists, so the JPEG target gets old bytes of its own to
        // keep.
        if (!QFile::exists(target)) {
            ASSERT_TRUE(fixtures::writeAll(target, old));
        }
        VtImageSaver::Result result;
        {
#if defined(__SANITIZE_ADDRESS__)
            // The toolkit's PNG writer leaks a row buffer when libpng gives
            // up mid-write (its error jump passes the delete); that is the
            // toolkit's leak, not the saver's.
            __lsan::ScopedDisabler toolkitLeaksOnWriteErrors;
#endif
            result = VtImageSaver::save(big, target);
        }
        EXPECT_FALSE(result.saved);
        // The message must contain the system's text for ENOSPC, decoded as the C library gives it
        // in the local 8-bit encoding.
        EXPECT_TRUE(result.error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << result.error.toStdString();
        EXPECT_EQ(contents(target), old);
    }
    // Exactly the two targets stay, listed in name order.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("panorama.jpg"), QStringLiteral("panorama.png")}));
}

// A replaced file keeps its permission bits; a file nobody may write to is
// not replaced, whoever runs the program.
TEST(VtImageSaver, ReplacedFileKeepsItsModeAndReadOnlyFilesStay)
{
    workertesting::application();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray old("the panorama saved before");
    // The four modes differ in their group and other bits, so a saver that dropped or reset them
    // would fail.
    for (const mode_t mode : {mode_t(0640), mode_t(0604), mode_t(0660), mode_t(0600)}) {
        // The mode is formatted in octal, so 0640 gives "kept-640.png".
        const QString path = dir.filePath(QStringLiteral("kept-%1.png").arg(mode, 0, 8));
        ASSERT_TRUE(fixtures::writeAll(path, old));
        // `writeAll` creates the file under the process umask, so the mode under test is set
        // afterwards.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        ASSERT_TRUE(VtImageSaver::save(corners(), path).saved);
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // Masking with 07777 keeps the permission and special bits and drops the file-type bits of
        // st_mode.
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(QImage(path).size(), corners().size());
    }

    const QString readOnly = dir.filePath(QStringLiteral("read-only.png"));
    ASSERT_TRUE(fixtures::writeAll(readOnly, old));
    // With 0444 no one holds a write bit; both the contents and the mode are checked after the
    // refused save.
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const VtImageSaver::Result result = VtImageSaver::save(corners(), readOnly);
    EXPECT_FALSE(result.saved);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(contents(readOnly), old);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(readOnly).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0444));
}
