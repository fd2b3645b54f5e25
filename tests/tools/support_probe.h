#pragma once
// Running the test host from the tests: one child process per call, with its
// own cache folder, its output kept whole and parsed as JSON where it is.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QSize>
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

// Runs `photos` as a row on one of the program's roads at size option
// `scale`: "stitch" (stitch --mode 0), "auto" (stitch --auto) or "facade"
// (facade --mode 0).
ProbeRun runRow(const QString &road, int scale, const QStringList &photos);

// The photos of a shared set in file-name order, or an empty list when the
// sets are not there.
QStringList photosOf(const QString &set);

// A photo of another scene left among a set's photos, as a user leaves one
// selected by mistake: `from` ("set/file") read (turned upright by its
// orientation when `upright`), resized to `size` and written into `dir` as
// "stray.jpg" at quality 95. Empty when it cannot be made (the photo not
// here, or not read or written).
QString makeStray(const QString &dir, const QString &from, QSize size, bool upright);

// The file names of a JSON array of paths, in its order.
QStringList namesOf(const QJsonArray &paths);

// The names of the photos a successful stitch kept, in its order: the
// stitch command's "kept"; the facade's first columns x rows photos of its
// order (the photos the panorama holds lead it, the ones left out behind).
QStringList keptNames(const ProbeRun &run);

// A set's photo names in the order of their numbers (mks_2 before mks_10).
QStringList numberedNames(const QStringList &photos);

// Whether `got` holds the names of `want` in the same order or reversed; a
// ring may also start at any of them.
bool sameLine(QStringList got, const QStringList &want, bool ring);

} // namespace probetest
