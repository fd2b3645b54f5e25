#pragma once
// Helpers of the update checker's tests: the application object, the local
// HTTPS feed server (feedserver.py) with a certificate made for the test,
// and hooks that answer the prompts and record what would have been
// browsed, launched or quit.

#include "updaterhooks.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMessageBox>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>

class QApplication;

namespace updatertesting {

// The application under test calls itself "Skylace" 2.0.0.120.
inline constexpr char kAppName[] = "Skylace";
inline constexpr char kAppVersion[] = "2.0.0.120";

// The process's QApplication, made on first use.
QApplication *application();

// Runs the event loop until `done` holds or `timeoutMs` passes; returns done().
bool waitFor(const std::function<bool()> &done, int timeoutMs = 15000);

// A self-signed certificate for IP 127.0.0.1 and feedserver.py serving a
// scratch folder over https (and a plain http port, to prove it is never
// asked). The server ends with the object.
class FeedServer {
public:
    FeedServer();
    ~FeedServer();
    FeedServer(const FeedServer &) = delete;
    FeedServer &operator=(const FeedServer &) = delete;

    bool isRunning() const { return m_httpsPort > 0; }
    // Makes the toolkit trust this server's certificate and nothing else.
    void trustOnlyServer() const;
    QString certificatePath() const;

    // "https://127.0.0.1:PORT" + path, and the same on the plain http port.
    QString url(const QString &path) const;
    QString httpUrl(const QString &path) const;
    // Writes a file the routes serve by name.
    void writeFile(const QString &name, const QByteArray &data) const;

    // Every request logged so far, oldest first: scheme, method, path, agent.
    QList<QJsonObject> requests() const;
    int requestCount(const QString &scheme) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_httpsPort = 0;
    int m_httpPort = 0;
};

// One feed document: {"linux": [entries...]}.
QByteArray feed(const QList<QJsonObject> &entries, const QString &platform = QStringLiteral("linux"));
// A feed entry for Skylace channel 1 with the given version and download.
QJsonObject entry(const QString &version, const QString &downloadUrl, const QString &sha256);
QString sha256Hex(const QByteArray &data);
// Bytes no two offsets of which agree in a short window, `size` long.
QByteArray installerBytes(int size);

// The peak resident memory of this process in KiB (VmHWM), and a reset of
// that peak to the present use (where the kernel allows it), so that one
// case's growth is measured from its own start.
qint64 peakMemoryKb();
void resetPeakMemory();

// The names of the partial downloads (".part") in `folder`.
QStringList partialFiles(const QString &folder);

// Installs hooks that never show, browse, launch or quit, and records each.
// Prompts are answered by `answer` (by default: Yes to a question of Yes/No,
// Cancel to OK/Cancel, else the default button).
class HookRecorder {
public:
    HookRecorder();

    std::function<QMessageBox::StandardButton(const UpdatePrompt &)> answer;
    bool launchResult = true;

    QList<UpdatePrompt> prompts;
    QList<QUrl> browsed;
    QStringList launched;
    int quits = 0;

    // The prompts with the given icon.
    QList<UpdatePrompt> withIcon(QMessageBox::Icon icon) const;

private:
    ScopedUpdaterHooks m_scope;
};

// Records each emission of one signal with its arguments.
template <typename... Args>
class SignalSpy {
public:
    template <typename Sender, typename Signal>
    SignalSpy(Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_receiver,
                         [this](Args... args) { m_calls.append(QVariantList{QVariant::fromValue(args)...}); });
    }
    qsizetype count() const { return m_calls.size(); }
    const QVariantList &at(qsizetype i) const { return m_calls.at(i); }

private:
    QObject m_receiver;
    QList<QVariantList> m_calls;
};

} // namespace updatertesting
