#pragma once
// Helpers of the frame tests: one offscreen QApplication per process with the
// built-in resources registered, and a grab of a frame written to the
// tests' output folder so a run can be looked at afterwards.

#include "skylaceresources.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace frametesting {

inline QApplication *application()
{
    skylace::initResources();
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return app;
    }
    static int argc = 1;
    static char name[] = "tests_ui";
    static char *argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

// Writes `widget` as "<name>.png" into the grab folder; true when written.
inline bool saveGrab(QWidget *widget, const QString &name)
{
    const QString dir = QStringLiteral(SKYLACE_GRAB_DIR);
    if (!QDir().mkpath(dir)) {
        return false;
    }
    return widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

} // namespace frametesting
