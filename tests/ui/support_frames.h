#pragma once
// Frame tests: a grab of a frame written to the tests' output folder, so a
// run can be looked at afterwards.

#include <QDir>
#include <QWidget>

namespace frametesting {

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
