// Reading photos for stitching: sizes at every scale option, orientation,
// and every kind of file that must be refused, with the reason it is
// refused. The fixtures are generated here, small, one per fault.

#include "vtphotoreader.h"

#include "importimageplugins.h"
#include "support_pluginfixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>

#include <gtest/gtest.h>

using pluginfixtures::ScratchFiles;

namespace
{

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

} // namespace

TEST(VtPhotoReader, ScaleOptionsHalveAndQuarterTheDecodedSize)
{
    ScratchFiles files;
    struct Row {
        const char *format;
        int width, height;
    };
    for (const Row &row : { Row { "jpg", 101, 61 }, Row { "png", 101, 61 }, Row { "bmp", 101, 61 } }) {
        const QString path = files.write(
            QStringLiteral("photo.%1").arg(row.format), encoded(scene(row.width, row.height), row.format));
        for (int scale : { 0, 1, 2 }) {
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
