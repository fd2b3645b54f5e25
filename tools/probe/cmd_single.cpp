// skylace-probe single: one start of the single-instance application object.

#include "probe.h"

#include "singleapplication.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>

#include <unistd.h>

namespace {

int runSingle(const QStringList &all)
{
    // Drops the program name and the command name.
    probe::Options options(all.mid(2));
    const QString app = options.take(QStringLiteral("--app"));
    int hold = 0;
    int timeout = 1000;
    bool numbersOk = options.takeInt(QStringLiteral("--hold"), 0, INT_MAX, &hold);
    // takeInt runs before `&& numbersOk`, so --timeout is always taken out even when --hold
    // failed.
    numbersOk = options.takeInt(QStringLiteral("--timeout"), 1, INT_MAX, &timeout) && numbersOk;
    // Starts meant to race wait for one wall-clock moment (ms since the
    // epoch), so that they meet the guard within a millisecond or so.
    const QString startAtText = options.take(QStringLiteral("--start-at"));
    bool startAtOk = true;
    // Without --start-at this is 0, which the wait loop below never waits for.
    const qint64 startAt = startAtText.isEmpty() ? 0 : startAtText.toLongLong(&startAtOk);
    numbersOk = startAtOk && numbersOk;
    const bool later = options.flag(QStringLiteral("--later"));
    const QString send = options.take(QStringLiteral("--send"));
    if (app.isEmpty()) {
        return probe::fail(QStringLiteral("single: --app NAME is required"));
    }
    if (!numbersOk) {
        return probe::fail(QStringLiteral("single: --hold, --timeout and --start-at take milliseconds"));
    }
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("single: unknown option %1").arg(options.unknownOption()));
    }

    QCoreApplication::setApplicationName(app);
    // QCoreApplication-style constructors need argc and argv to stay valid for the object's life;
    // statics make that hold.
    static QByteArray program = all.value(0).toLocal8Bit();
    static char *argv[] = {program.data(), nullptr};
    static int argc = 1;
    SingleApplication::Options flags = SingleApplication::PerUser;
    if (later) {
        flags |= SingleApplication::NotifyLaterInstance;
    }
    // A second start without --later ends inside this constructor, exit code 0.
    for (qint64 now = QDateTime::currentMSecsSinceEpoch(); now < startAt; now = QDateTime::currentMSecsSinceEpoch()) {
        // Sleeps in steps of at most 50 ms up to the start moment: 120 ms away gives 50, 50 and
        // 20.
        QThread::usleep(static_cast<unsigned long>(std::min<qint64>(startAt - now, 50) * 1000));
    }
    SingleApplication single(argc, argv, later, flags, timeout);

    // Printed by every start that gets past the constructor, first or not.
    QJsonObject result{{QStringLiteral("first"), single.isFirstInstance()},
                       {QStringLiteral("instance"), qint64(single.instanceNumber())},
                       {QStringLiteral("pid"), QCoreApplication::applicationPid()},
                       {QStringLiteral("key"), single.instanceKey()},
                       {QStringLiteral("server"), single.serverName()}};
    // Only a later start sends, and it uses the same timeout as the guard.
    if (!single.isFirstInstance() && !send.isEmpty()) {
        result.insert(QStringLiteral("sent"), single.sendToFirstInstance(send.toUtf8(), timeout));
    }
    probe::printJson(result);
    // Later starts end here; only the first runs the event loop and reports events.
    if (!single.isFirstInstance()) {
        return 0;
    }

    QObject::connect(&single, &SingleApplication::instanceStarted, []() {
        probe::printJson({{QStringLiteral("event"), QStringLiteral("instanceStarted")}});
    });
    QObject::connect(&single, &SingleApplication::receivedMessage, [](quint32 instance, const QByteArray &message) {
        QJsonObject event{{QStringLiteral("event"), QStringLiteral("receivedMessage")},
                          {QStringLiteral("instance"), qint64(instance)},
                          {QStringLiteral("size"), qint64(message.size())}};
        // Messages over 256 bytes are reported by size only.
        if (message.size() <= 256) {
            event.insert(QStringLiteral("message"), QString::fromUtf8(message));
        }
        probe::printJson(event);
    });
    // Ends after --hold, or earlier when standard input is closed, so that a
    // caller can end it cleanly.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // read returns 0 at end of input and -1 on error. Either one disables the notifier, so it
    // stops firing, and quits. Bytes read are discarded.
    QObject::connect(&input, &QSocketNotifier::activated, &single, [&input]() {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    // With the default hold of 0 the loop quits at its first pass.
    QTimer::singleShot(hold, &single, &QCoreApplication::quit);
    // exec's return value is ignored; the command returns 0.
    single.exec();
    return 0;
}

} // namespace

SKYLACE_PROBE_COMMAND_OWNING_APP(
    "single", "single --app NAME [--hold MS] [--timeout MS] [--start-at EPOCH-MS] [--later] [--send TEXT]", runSingle);
