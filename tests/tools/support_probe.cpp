#include "support_probe.h"

#include "support_scratch.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <unistd.h>

namespace probetest {

ProbeRun runProbe(const QString &command, const QStringList &args, const ProbeOptions &options)
{
    fixtures::ScopedCacheHome cache;
    QString program = QStringLiteral(SKYLACE_PROBE);
    QStringList arguments = QStringList{command} + args;
    if (options.withoutOverride && geteuid() == 0) {
        arguments = QStringList{QStringLiteral("--bounding-set=-dac_override,-dac_read_search"), program} + arguments;
        program = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    }
    QProcess process;
    if (options.offscreen) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    ProbeRun run;
    if (!process.waitForFinished(options.timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.json = QJsonDocument::fromJson(run.out).object();
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

QStringList photosOf(const QString &set)
{
    const QString folder = fixtures::panoramaSet(set);
    if (folder.isEmpty()) {
        return {};
    }
    QStringList photos;
    const QDir dir(folder);
    for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
        photos << dir.filePath(file);
    }
    return photos;
}

} // namespace probetest
