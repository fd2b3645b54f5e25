/*
 * Lists the image files of a shared photo set by name and reads them into memory as Bgr24 photos,
 * optionally shrunk by the decoder while reading. secondsSince measures elapsed time on the steady
 * clock.
 */
#include "support_bench.h"

#include "support_qimage.h"
#include "support_scratch.h"

#include <QDir>
#include <QImageReader>

namespace benchsupport {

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
            // The size is swapped for quarter-turned photos so it matches the upright picture. For
            // example, a stored 4000×3000 photo turned 90° asks for 1500×2000 at divisor 2.
            if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
                size.transpose();
            }
            reader.setScaledSize(size / divisor);
        }
        photos.push_back(fixtures::fromImage(reader.read()));
    }
    return photos;
}

} // namespace benchsupport
