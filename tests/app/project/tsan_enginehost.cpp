// The engine host's photo decoding under ThreadSanitizer: several reader
// threads fill their own slots while the calling thread waits, then the
// calling thread keeps what they read.

#include "vtenginehost.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

TEST(EngineHostThreads, PhotosDecodedTogetherArriveWholeAndInPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList paths;
    for (int i = 0; i < 20; ++i) {
        QImage picture(16 + i, 12, QImage::Format_RGB32);
        picture.fill(qRgb(10 * i, 255 - 10 * i, 7));
        const QString path = dir.filePath(QStringLiteral("photo%1.png").arg(i));
        ASSERT_TRUE(picture.save(path));
        paths << path;
    }
    for (int round = 0; round < 5; ++round) {
        VtEngineHost host;
        ASSERT_TRUE(host.decodePhotos(paths, 0));
        for (int i = 0; i < 20; ++i) {
            const QImage photo = host.photo(paths.at(i));
            ASSERT_EQ(photo.size(), QSize(16 + i, 12)) << i;
            EXPECT_EQ(photo.pixel(3, 5), qRgb(10 * i, 255 - 10 * i, 7)) << i;
        }
    }
}
