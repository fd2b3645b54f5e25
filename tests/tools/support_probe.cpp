/*
 * Runs the probe executable named by the build as one child process per call and gathers its exit
 * code, its standard output both raw and parsed as a JSON object, and its standard error. The
 * other functions build on that: they shape argument lists for row runs, make a stray photo out of
 * a shared set, and turn the JSON path arrays the probe prints into file names that tests compare
 * by order.
 */
#include "support_probe.h"

#include "support_scratch.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>

#include <unistd.h>

namespace probetest {

ProbeRun runProbe(const QString &command, const QStringList &args, const ProbeOptions &options)
{
    // ScopedCacheHome sets XDG_CACHE_HOME in this process before the start, and the child inherits
    // it through both the default environment and systemEnvironment below, so each run gets its
    // own cache folder until the call returns.
    fixtures::ScopedCacheHome cache;
    QString program = QStringLiteral(SKYLACE_PROBE);
    QStringList arguments = QStringList{command} + args;
    // Only under root does this matter: setpriv drops both permission-override capabilities from
    // the bounding set, the probe path moves into setpriv's argument list ahead of the command,
    // and setpriv becomes the program.
    if (options.withoutOverride && geteuid() == 0) {
        arguments = QStringList{QStringLiteral("--bounding-set=-dac_override,-dac_read_search"), program} + arguments;
        program = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    }
    QProcess process;
    if (options.offscreen) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Removing the factor leaves widgets at scale 1 even when the calling shell sets one.
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    ProbeRun run;
    // A timed-out child is killed and waited for so it does not outlive the call; the run comes
    // back with exit code -1 and no output.
    if (!process.waitForFinished(options.timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash also yields -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    // Output that is not one JSON object gives an empty object here.
    run.json = QJsonDocument::fromJson(run.out).object();
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

ProbeRun runRow(const QString &road, int scale, const QStringList &photos)
{
    const bool facade = road == QStringLiteral("facade");
    // Any road but "facade" runs stitch, and any road but "auto" gets --mode 0, so "facade" runs
    // `facade --mode 0 --scale N photos...`.
    const QStringList mode = road == QStringLiteral("auto") ? QStringList{"--auto"} : QStringList{"--mode", "0"};
    return runProbe(facade ? road : QStringLiteral("stitch"),
                    mode + QStringList{"--scale", QString::number(scale)} + photos);
}

QStringList photosOf(const QString &set)
{
    return fixtures::panoramaPhotos(set);
}

QString makeStray(const QString &dir, const QString &from, QSize size, bool upright)
{
    // For "weir-row3/weir_1.jpg", the part before the first slash picks the set and the rest is
    // matched against file names.
    const QStringList source = photosOf(from.section('/', 0, 0));
    const auto it = std::find_if(source.begin(), source.end(), [&](const QString &path) {
        return QFileInfo(path).fileName() == from.section('/', 1);
    });
    if (it == source.end()) {
        return {};
    }
    QImageReader reader(*it);
    reader.setAutoTransform(upright);
    const QImage image = reader.read();
    const QString stray = QDir(dir).filePath(QStringLiteral("stray.jpg"));
    // The aspect ratio is ignored so the stray has exactly `size`; a failed read or save gives an
    // empty string.
    if (image.isNull() || !image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(stray, "JPG", 95)) {
        return {};
    }
    return stray;
}

QStringList namesOf(const QJsonArray &paths)
{
    QStringList out;
    for (const QJsonValue &v : paths) {
        out.append(QFileInfo(v.toString()).fileName());
    }
    return out;
}

QStringList keptNames(const ProbeRun &run)
{
    if (run.json.contains(QStringLiteral("kept"))) {
        return namesOf(run.json.value(QStringLiteral("kept")).toArray());
    }
    const QJsonArray grid = run.json.value(QStringLiteral("grid")).toArray();
    // With grid [3, 1], only the first three names of "order" are kept; a missing grid reads as 0
    // and gives an empty list.
    return namesOf(run.json.value(QStringLiteral("order")).toArray()).mid(0, grid.at(0).toInt() * grid.at(1).toInt());
}

QStringList numberedNames(const QStringList &photos)
{
    QStringList names = namesOf(QJsonArray::fromStringList(photos));
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(names.begin(), names.end(), numeric);
    return names;
}

bool sameLine(QStringList got, const QStringList &want, bool ring)
{
    // Lists of different sizes never match, and two empty lists match only each other.
    if (got.size() != want.size() || got.isEmpty()) {
        return got == want;
    }
    // Pass 0 tries `got` as it is and pass 1 tries it reversed; a line checks only shift 0. For
    // example, the ring [a, b, c] at shift 2 becomes [c, a, b].
    for (int pass = 0; pass < 2; ++pass) {
        for (int shift = 0; shift < (ring ? int(got.size()) : 1); ++shift) {
            if (got.mid(shift) + got.mid(0, shift) == want) {
                return true;
            }
        }
        std::reverse(got.begin(), got.end());
    }
    return false;
}

} // namespace probetest
