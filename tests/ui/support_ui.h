#pragma once
// Helpers of the frame tests: one QApplication per process, made after HOME
// and the XDG folders point at a private temporary folder (the settings
// holder keeps the file it first sees), the resources registered; waiting
// on the event loop; small files written into scratch folders.

#include "skylaceresources.h"
#include "support_events.h"
#include "vtphotoreader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <functional>

namespace uitesting {

inline QString privateHome()
{
    static QTemporaryDir home;
    return home.path();
}

inline QApplication *application()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return app;
    }
    const QString home = privateHome();
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QLatin1String("/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QLatin1String("/.config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + QLatin1String("/.cache")).toLocal8Bit());
    QDir().mkpath(home + QLatin1String("/run"));
    QFile::setPermissions(home + QLatin1String("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (home + QLatin1String("/run")).toLocal8Bit());
    static int argc = 1;
    static char name[] = "tests_ui";
    static char *argv[] = {name, nullptr};
    auto *app = new QApplication(argc, argv);
    skylace::initResources();
    VtPhotoReader::installAllocationLimit();
    return app;
}

// Runs the event loop until `done` answers true or `ms` pass.
using testsupport::waitUntil;

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QImage gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 90));
        }
    }
    return image;
}

// `count` small PNGs named p00.png, p01.png, … in `folder`.
inline void writePngs(const QString &folder, int count)
{
    for (int i = 0; i < count; ++i) {
        gradient(16, 12).save(QStringLiteral("%1/p%2.png").arg(folder).arg(i, 2, 10, QLatin1Char('0')));
    }
}

} // namespace uitesting
