// skylace-probe update: one update check against a feed, answering the
// offer itself, downloading and verifying the installer without starting it.
// With --quit-mid-download the application quits as soon as the first bytes
// of the download are on disk, and reports whether a partial file outlived
// the event loop.

#include "probe.h"

#include "downloader.h"
#include "updater.h"
#include "updaterhooks.h"
#include "vtsettings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace {

// Options are parsed before any QApplication exists, so a bad option fails without one. The check
// then runs inside the event loop until finish, the one-minute timer or the mid-download quit
// stops it, and the Updater's state is printed afterwards. A critical prompt also returns 0.
int runUpdate(const QStringList &all)
{
    probe::Options options(all.mid(2));
    const QString ca = options.take(QStringLiteral("--ca"));
    // The application version set below defaults to the build's SKYLACE_VERSION unless --version
    // gives another.
    const QString version = options.take(QStringLiteral("--version"), QStringLiteral(SKYLACE_VERSION));
    const bool accept = options.flag(QStringLiteral("--accept"));
    const bool quitMidDownload = options.flag(QStringLiteral("--quit-mid-download"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("update: unknown option %1").arg(options.unknownOption()));
    }
    if (options.positional().size() != 1) {
        return probe::fail(QStringLiteral("update: FEED_URL is required"));
    }
    const QString feedUrl = options.positional().at(0);

    // Static because QApplication keeps references to argc and argv for its whole lifetime. Only
    // the program name is passed, so the probe's own options never reach Qt's argument handling.
    static QByteArray program = all.value(0).toLocal8Bit();
    static char *argv[] = {program.data(), nullptr};
    static int argc = 1;
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(productDisplayName());
    QCoreApplication::setApplicationVersion(version);

    // Only the test host can trust a further certificate authority.
    if (!ca.isEmpty()) {
        // An empty list means the file could not be read or held no certificate in the default PEM
        // format.
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(ca);
        if (certificates.isEmpty()) {
            return probe::fail(QStringLiteral("update: no certificate in %1").arg(ca));
        }
        // The authority is added to the process-wide default before any request, so the feed
        // request and the download both accept it.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(certificates);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

    QString file;
    bool verified = false;
    // A zero-delay timer defers the quit until control is back in the event loop, so a prompt or
    // signal handler that calls finish still returns normally first.
    const auto finish = [&app]() { QTimer::singleShot(0, &app, &QCoreApplication::quit); };

    // The offer is answered as asked, the install prompt always with Cancel:
    // the probe never starts what it downloaded, and never quits early.
    UpdaterHooks hooks;
    hooks.prompt = [&](const UpdatePrompt &prompt) {
        // A critical box ends the run: its text goes to stderr and the box is answered with Close.
        if (prompt.icon == QMessageBox::Critical) {
            std::fprintf(stderr, "skylace-probe: update: %s\n", prompt.text.toLocal8Bit().constData());
            finish();
            return QMessageBox::Close;
        }
        // A prompt with a Yes button is the offer; --accept alone decides whether it is taken.
        if (prompt.buttons.testFlag(QMessageBox::Yes)) {
            return accept ? QMessageBox::Yes : QMessageBox::No;
        }
        return prompt.buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::Close;
    };
    // browse reports success without opening anything; launch returns false, so nothing downloaded
    // is run.
    hooks.browse = [](const QUrl &) { return true; };
    hooks.launch = [](const QString &) { return false; };
    hooks.quit = finish;
    // Declared before the updater, so the hooks stay installed until after the updater is
    // destroyed.
    ScopedUpdaterHooks scope(hooks);

    Updater updater;
    updater.setUrl(feedUrl);
    updater.setChannel(updateChannel());
    updater.setDownloadDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // When no download is running, the check ends the run here; otherwise downloadFinished does.
    QObject::connect(&updater, &Updater::checkingFinished, &app, [&]() {
        if (!updater.downloader()->isDownloading()) {
            finish();
        }
    });
    // verified becomes true only through this signal.
    QObject::connect(&updater, &Updater::downloadFinished, &app, [&](const QString &, const QString &path) {
        file = path;
        verified = true;
        finish();
    });
    bool timedOut = false;
    // A minute without a finish stops the loop directly, and the run then fails instead of
    // printing.
    QTimer::singleShot(60000, &app, [&]() {
        timedOut = true;
        app.quit();
    });

    const QDir folder(updater.downloadDir());
    // QDir::Hidden is included so that .part files whose names start with a dot are also found.
    const auto partialFiles = [&folder]() {
        return folder.entryInfoList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    };
    qint64 received = 0;
    QTimer watch;
    if (quitMidDownload) {
        // Polls every 10 ms and quits directly, not through finish, once the first .part file has
        // any bytes. The download is still in progress when the loop stops.
        QObject::connect(&watch, &QTimer::timeout, &app, [&]() {
            const QFileInfoList partial = partialFiles();
            if (!partial.isEmpty() && partial.first().size() > 0) {
                received = partial.first().size();
                watch.stop();
                QCoreApplication::quit();
            }
        });
        watch.start(10);
    }

    updater.checkForUpdates();
    app.exec();
    if (timedOut) {
        return probe::fail(QStringLiteral("update: no answer within a minute"));
    }
    // partialLeft is read after the loop has ended, so it shows whether a .part file outlived the
    // quit. received stays 0 unless the mid-download quit fired.
    probe::printJson({{QStringLiteral("available"), updater.updateAvailable()},
                      {QStringLiteral("latest"), updater.latestVersion()},
                      {QStringLiteral("file"), file},
                      {QStringLiteral("verified"), verified},
                      {QStringLiteral("folder"), folder.absolutePath()},
                      {QStringLiteral("received"), received},
                      {QStringLiteral("partialLeft"), !partialFiles().isEmpty()}});
    return 0;
}

} // namespace

SKYLACE_PROBE_COMMAND_OWNING_APP("update", "update FEED_URL --ca CERT [--version V] [--accept] [--quit-mid-download]",
                                 runUpdate);
