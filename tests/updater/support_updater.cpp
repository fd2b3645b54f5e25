/*
 * Sets up what the updater tests share: one process-wide QApplication, a polling wait that keeps
 * the event loop turning, and FeedServer, which makes a throwaway certificate with the openssl
 * tool, starts the feed server script on it and reads its two ports from the first line it prints.
 * Tests place served files under the temporary folder's root subfolder and read the server's
 * JSON-lines request log back to see what was asked. Free functions build feed documents,
 * checksums, repeatable payload bytes and memory readings. HookRecorder swaps the updater's
 * prompt, browse, launch and quit hooks for recorders while it lives.
 */
#include "support_updater.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>

#include <gtest/gtest.h>

namespace updatertesting {

QApplication *application()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return app;
    }
    // The argument count and vector are static because QApplication keeps references to them for
    // its whole life; locals would dangle once this function returns.
    static int argc = 1;
    static char name[] = "tests_updater";
    static char *argv[] = {name, nullptr};
    auto *app = new QApplication(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kAppName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kAppVersion));
    // Only the local server is ever asked, never through a proxy.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    return app;
}

// Tests done before the deadline, so a condition that already holds returns true at once, while an
// expired deadline returns false without one more test.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

FeedServer::FeedServer()
{
    application();
    const QString dir = m_dir.path();
    QDir().mkpath(dir + QLatin1String("/root"));

    QProcess openssl;
    openssl.start(QStringLiteral(SKYLACE_OPENSSL),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), dir + QLatin1String("/key.pem"), QStringLiteral("-out"),
                   dir + QLatin1String("/cert.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // On failure the test is marked failed and construction simply returns, leaving both ports at
    // zero so isRunning() is false and fixtures that assert it stop there.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        ADD_FAILURE() << "openssl could not make the certificate: " << openssl.readAllStandardError().constData();
        return;
    }

    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(SKYLACE_PYTHON),
                    {QStringLiteral(SKYLACE_FEEDSERVER), QStringLiteral("--cert"), dir + QLatin1String("/cert.pem"),
                     QStringLiteral("--key"), dir + QLatin1String("/key.pem"), QStringLiteral("--root"),
                     dir + QLatin1String("/root"), QStringLiteral("--log"), dir + QLatin1String("/requests.log"),
                     QStringLiteral("--idle"), QStringLiteral("120")});
    QByteArray line;
    QDeadlineTimer deadline(30000);
    while (!line.contains('\n') && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(100);
        line += m_process.readAllStandardOutput();
    }
    // The line must hold exactly two numbers, https first: "40123 40124" sets m_httpsPort to 40123
    // and m_httpPort to 40124; anything else, including an empty line from a server that exited,
    // fails the test with the ports left at zero.
    const QList<QByteArray> ports = line.trimmed().split(' ');
    if (ports.size() != 2) {
        ADD_FAILURE() << "the feed server did not start: " << line.constData();
        return;
    }
    m_httpsPort = ports.at(0).toInt();
    m_httpPort = ports.at(1).toInt();
}

FeedServer::~FeedServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString FeedServer::certificatePath() const
{
    return m_dir.path() + QLatin1String("/cert.pem");
}

void FeedServer::trustOnlyServer() const
{
    // Replaces the CA list of the process-wide default TLS configuration with this one
    // certificate, so system roots stop counting for any later connection built from the default;
    // nothing here restores the old list.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromPath(certificatePath()));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

QString FeedServer::url(const QString &path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_httpsPort).arg(path);
}

QString FeedServer::httpUrl(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_httpPort).arg(path);
}

void FeedServer::writeFile(const QString &name, const QByteArray &data) const
{
    QFile file(m_dir.path() + QLatin1String("/root/") + name);
    // ASSERT returns only from this helper, so a failed write marks the test failed while the
    // caller carries on; an existing file of that name is overwritten.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data), data.size());
}

// Reads the whole log on each call; a missing log gives an empty list, blank lines are skipped,
// and a line that does not parse yields an empty object.
QList<QJsonObject> FeedServer::requests() const
{
    QList<QJsonObject> result;
    QFile file(m_dir.path() + QLatin1String("/requests.log"));
    if (!file.open(QIODevice::ReadOnly)) {
        return result;
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty()) {
            result.append(QJsonDocument::fromJson(line).object());
        }
    }
    return result;
}

int FeedServer::requestCount(const QString &scheme) const
{
    int count = 0;
    for (const QJsonObject &request : requests()) {
        count += request.value(QLatin1String("scheme")).toString() == scheme ? 1 : 0;
    }
    return count;
}

QByteArray feed(const QList<QJsonObject> &entries, const QString &platform)
{
    QJsonArray array;
    for (const QJsonObject &e : entries) {
        array.append(e);
    }
    return QJsonDocument(QJsonObject{{platform, array}}).toJson();
}

QJsonObject entry(const QString &version, const QString &downloadUrl, const QString &sha256)
{
    QJsonObject e{{QStringLiteral("module-name"), QString::fromLatin1(kAppName)},
                  {QStringLiteral("channel"), 1},
                  {QStringLiteral("latest-version"), version},
                  {QStringLiteral("download-url"), downloadUrl},
                  {QStringLiteral("open-url"), QString()},
                  {QStringLiteral("changelog"), QStringLiteral("Fixes.")}};
    if (!sha256.isNull()) {
        e.insert(QStringLiteral("sha256"), sha256);
    }
    return e;
}

QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QByteArray installerBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // A fixed seed and a linear congruential step make the bytes repeatable for a given size, so a
    // served file and its expected checksum can be rebuilt apart; each byte is the top 8 bits of
    // the 32-bit state.
    quint32 state = 0x12345678u;
    for (int i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

qint64 peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // From "VmHWM:   51234 kB", mid(6) drops the label and trimming and splitting leave
            // "51234" first, giving 51234; -1 means the file or the line is absent.
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

void resetPeakMemory()
{
    // Where this file cannot be opened for writing, nothing happens and the peak keeps counting
    // from the process start, so later growth figures include earlier cases.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

QStringList partialFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

HookRecorder::HookRecorder() : m_scope(UpdaterHooks{})
{
    UpdaterHooks &hooks = updaterHooks();
    // Each prompt is recorded before it is answered, so a custom answer already finds it in
    // prompts. The default compares buttons exactly: Yes|No gives Yes, Ok|Cancel gives Cancel, and
    // any other set, such as Yes|No|Cancel, gives its default button, or Close when it has none.
    hooks.prompt = [this](const UpdatePrompt &prompt) {
        prompts.append(prompt);
        if (answer) {
            return answer(prompt);
        }
        if (prompt.buttons == (QMessageBox::Yes | QMessageBox::No)) {
            return QMessageBox::Yes;
        }
        if (prompt.buttons == (QMessageBox::Ok | QMessageBox::Cancel)) {
            return QMessageBox::Cancel;
        }
        return prompt.defaultButton != QMessageBox::NoButton ? prompt.defaultButton : QMessageBox::Close;
    };
    hooks.browse = [this](const QUrl &url) {
        browsed.append(url);
        return true;
    };
    // Every path is recorded even when launchResult is false, which is why a failed start still
    // counts as one launch.
    hooks.launch = [this](const QString &path) {
        launched.append(path);
        return launchResult;
    };
    hooks.quit = [this]() { ++quits; };
}

QList<UpdatePrompt> HookRecorder::withIcon(QMessageBox::Icon icon) const
{
    QList<UpdatePrompt> result;
    for (const UpdatePrompt &p : prompts) {
        if (p.icon == icon) {
            result.append(p);
        }
    }
    return result;
}

} // namespace updatertesting
