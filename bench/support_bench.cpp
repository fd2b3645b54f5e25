#include "support_bench.h"

#include "support_scratch.h"

#include <QDir>
#include <QImageReader>

namespace benchsupport {

fixtures::Bgr24 fromImage(const QImage &source)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    fixtures::Bgr24 out(rgb.width(), rgb.height());
    for (int y = 0; y < out.height; ++y) {
        const uchar *src = rgb.constScanLine(y);
        uint8_t *dst = out.row(y);
        for (int x = 0; x < out.width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return out;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

QStringList setFiles(const QString &set)
{
    QStringList paths;
    const QString folder = fixtures::panoramaSet(set);
    if (folder.isEmpty()) {
        return paths;
    }
    const QDir dir(folder);
    for (const QString &name : dir.entryList({"*.jpg", "*.JPG", "*.jpeg", "*.png"}, QDir::Files, QDir::Name)) {
        paths << dir.filePath(name);
    }
    return paths;
}

std::vector<fixtures::Bgr24> readSet(const QString &set, int divisor)
{
    std::vector<fixtures::Bgr24> photos;
    for (const QString &path : setFiles(set)) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        if (divisor > 1) {
            QSize size = reader.size();
            if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
                size.transpose();
            }
            reader.setScaledSize(size / divisor);
        }
        photos.push_back(fromImage(reader.read()));
    }
    return photos;
}

} // namespace benchsupport
