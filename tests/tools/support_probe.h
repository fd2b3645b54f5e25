#pragma once
// Running the test host from the tests: one child process per call, with its
// own cache folder, its output kept whole and parsed as JSON where it is.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace probetest {

struct ProbeRun {
    int exitCode = -1; // -1 when the probe crashed or did not finish in time
    QByteArray out;    // standard output as written
    QJsonObject json;  // standard output as one JSON object, empty if it is not one
    QString errors;    // standard error
};

struct ProbeOptions {
    int timeoutMs = 600000;
    // The widget commands run on the offscreen platform at scale factor 1.
    bool offscreen = false;
    // Runs the probe without the capability to override file permissions,
    // so that a read-only folder is read-only even for root.
    bool withoutOverride = false;
};

// Runs `skylace-probe <command> <args...>`.
ProbeRun runProbe(const QString &command, const QStringList &args, const ProbeOptions &options = {});

// The photos of a shared set in file-name order, or an empty list when the
// sets are not there.
QStringList photosOf(const QString &set);

} // namespace probetest
