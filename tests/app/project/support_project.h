#pragma once
// Helpers of the facade and project tests: photo files written into a
// temporary folder, and a fixture that gives every test a clean fake engine
// and a cache folder of its own.

#include "support_fakeengine.h"
#include "support_scratch.h"
#include "vtphotoreader.h"

#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace projecttesting {

// A picture whose quadrants differ in colour, so a flip or a turn shows.
inline QImage quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(200, 30, 30)); // top left red
    QPainter painter(&image);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(30, 200, 30));         // top right green
    painter.fillRect(0, height / 2, width / 2, height - height / 2, QColor(30, 30, 200));       // bottom left blue
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::white); // bottom right
    return image;
}

class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VtPhotoReader::installAllocationLimit();
        ASSERT_TRUE(m_dir.isValid());
        fakeengine::reset();
    }

    // Writes `image` as `name` (format from the suffix) and returns the path.
    QString write(const QString &name, const QImage &image)
    {
        const QString path = m_dir.filePath(name);
        QImageWriter writer(path);
        EXPECT_TRUE(writer.write(image)) << qPrintable(writer.errorString());
        return path;
    }

    // `count` PNG photos of `width` × `height`, named p0.png, p1.png, ...
    QStringList photos(int count, int width = 200, int height = 200)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            QImage image = quadrants(width, height);
            image.setPixelColor(0, 0, QColor(i, i, i));
            paths << write(QStringLiteral("p%1.png").arg(i), image);
        }
        return paths;
    }

    fakeengine::Script &script() { return fakeengine::script(); }
    const fakeengine::Record &seen() { return fakeengine::record(); }

    fixtures::ScopedCacheHome m_cache;
    QTemporaryDir m_dir;
};

} // namespace projecttesting
