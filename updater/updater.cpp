/*
 * Checks one update feed over https and, when it names a newer version, asks the user and then
 * opens a page or hands the installer to the owned Downloader. checkForUpdates sends the request,
 * watchFeed bounds it in size and time, and readFeed gathers its body into m_bodies as data
 * arrives. onReply takes that body, picks the entry for this platform, module and channel, and
 * passes the outcome to setUpdateAvailable, which prompts and acts. A request dropped for its size
 * is recognised in onReply by its missing m_bodies entry.
 */
#include "updater.h"

#include "downloader.h"
#include "updaterhooks.h"
#include "updatesafety.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QTimer>
#include <QUrl>

namespace {

// What the toolkit may hold of a feed beyond what has been read from it.
constexpr qint64 kFeedReadBuffer = 64 * 1024;

} // namespace

// The user agent starts as "<application name>/<application version>", and the module name and
// version start as the application's own. The Downloader has no parent and is deleted in the
// destructor; the network manager is a child of this object.
Updater::Updater(QObject *parent)
    : QObject(parent), m_userAgent(QStringLiteral("%1/%2").arg(QCoreApplication::applicationName(),
                                                               QCoreApplication::applicationVersion())),
      m_platformKey(defaultPlatformKey()), m_moduleName(QCoreApplication::applicationName()),
      m_moduleVersion(QCoreApplication::applicationVersion()), m_downloader(new Downloader()),
      m_manager(new QNetworkAccessManager(this))
{
    // Redirections are followed by the toolkit, never from https to http.
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // The feed request and the download send the same agent; setUserAgentString updates both.
    m_downloader->setUserAgentString(m_userAgent);
    connect(m_manager, &QNetworkAccessManager::finished, this, &Updater::onReply);
    connect(m_downloader, &Downloader::downloadFinished, this, &Updater::downloadFinished);
}

Updater::~Updater()
{
    delete m_downloader;
}

QString Updater::defaultPlatformKey()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

bool Updater::useCustomInstallProcedures() const
{
    return m_downloader->useCustomInstallProcedures();
}

QString Updater::downloadDir() const
{
    return m_downloader->downloadDir();
}

// Example: "1.10" against "1.9" compares 1 with 1, then 10 with 9, so it is newer. "1.2.0" against
// "1.2" is newer only because it has more parts, while "1.2" against "1.2.0" is not. "1.x" against
// "1.0" reads x as 0 and is not newer.
bool Updater::isNewerVersion(const QString &candidate, const QString &current)
{
    const QStringList a = candidate.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QStringList b = current.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const qsizetype shared = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < shared; ++i) {
        // toInt gives 0 for anything that is not a base-10 int.
        const int x = a.at(i).toInt(nullptr, 10);
        const int y = b.at(i).toInt(nullptr, 10);
        if (x != y) {
            return x > y;
        }
    }
    return a.size() > b.size();
}

void Updater::checkForUpdates()
{
    const QUrl address(m_url, QUrl::TolerantMode);
    if (!UpdateSafety::isSecureAddress(address)) {
        // Nothing is requested; the check ends as a failed one would, from
        // the event loop.
        QMetaObject::invokeMethod(this, &Updater::finishWithoutUpdate, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(address);
    request.setMaximumRedirectsAllowed(UpdateSafety::kMaximumRedirects);
    if (!m_userAgent.isEmpty()) {
        request.setRawHeader("User-Agent", m_userAgent.toUtf8());
    }
    // The feed comes as it is: the size limit counts the bytes that arrive,
    // and nothing small can unpack into something large.
    request.setRawHeader("Accept-Encoding", "identity");
    // The transfer timeout ends the request when no data moves for that long; the deadline timer
    // set in watchFeed bounds the whole request, however slowly data trickles in.
    request.setTransferTimeout(UpdateSafety::limits().transferTimeoutMs);
    watchFeed(m_manager->get(request));
}

void Updater::watchFeed(QNetworkReply *reply)
{
    // With a bounded read buffer the toolkit stops taking data from the socket once 64 KiB is
    // waiting, so the readyRead handler must drain it for the request to go on.
    reply->setReadBufferSize(kFeedReadBuffer);
    m_bodies.insert(reply, QByteArray());
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply]() {
        // An announced length over the limit ends the request at once.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > UpdateSafety::limits().feedBytes) {
            dropFeed(reply);
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply]() { readFeed(reply); });
    // The timer is the reply's child, so it dies with the reply and cannot fire against a deleted
    // one; its abort ends the reply with an error.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(UpdateSafety::limits().feedTimeoutMs);
}

void Updater::readFeed(QNetworkReply *reply)
{
    const auto body = m_bodies.find(reply);
    if (body == m_bodies.end() || !reply->isOpen()) {
        return;
    }
    body->append(reply->readAll());
    if (body->size() > UpdateSafety::limits().feedBytes) {
        dropFeed(reply);
    }
}

void Updater::dropFeed(QNetworkReply *reply)
{
    // The request's end arrives in onReply, which finds no body.
    if (m_bodies.remove(reply) > 0) {
        // Because the entry is removed first, a later call for the same reply, from
        // metaDataChanged or readyRead, finds nothing and aborts nothing again.
        reply->abort();
    }
}

void Updater::finishWithoutUpdate()
{
    setUpdateAvailable(false);
    emit checkingFinished(m_url);
}

void Updater::onReply(QNetworkReply *reply)
{
    // The reply is deleted later, not now, because it is still read below while the manager's
    // finished signal is being delivered.
    reply->deleteLater();
    // Collects what arrived after the last readyRead, so the body is whole before it is taken; for
    // a dropped feed this does nothing.
    readFeed(reply);
    const bool bodyKept = m_bodies.contains(reply);
    const QByteArray body = m_bodies.take(reply);
    // Failures, feeds over the size or time limit, refused redirections (to
    // http, or too many) and redirections the toolkit did not follow all end
    // as no update.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!bodyKept || reply->error() != QNetworkReply::NoError || (status >= 300 && status < 400)) {
        finishWithoutUpdate();
        return;
    }
    // A followed redirection names the feed's address from now on.
    const QUrl finalUrl = reply->url();
    // From here on, checkingFinished and appcastDownloaded carry the final address, which can
    // differ from the address the QSimpleUpdater registry holds this Updater under. An address
    // that isSecureAddress rejects is never stored.
    if (UpdateSafety::isSecureAddress(finalUrl) && finalUrl != QUrl(m_url, QUrl::TolerantMode)) {
        m_url = finalUrl.toString();
    }

    // The raw body goes to the caller unparsed; no entry is read, and updateAvailable keeps its
    // earlier value.
    if (m_useCustomAppcast) {
        emit appcastDownloaded(m_url, body);
        emit checkingFinished(m_url);
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isNull()) {
        finishWithoutUpdate();
        return;
    }
    // A root that is not an object, or a platform key that is missing or not an array, yields an
    // empty list and so no matching entry.
    const QJsonArray entries = document.object().value(m_platformKey).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        // The first entry matching both module-name and channel wins; a missing channel reads as 0
        // and so never matches the default channel 1.
        if (entry.value(QLatin1String("module-name")).toString() != m_moduleName ||
            entry.value(QLatin1String("channel")).toInt() != m_channel) {
            continue;
        }
        m_openUrl = entry.value(QLatin1String("open-url")).toString();
        m_changelog = entry.value(QLatin1String("changelog")).toString();
        m_downloadUrl = entry.value(QLatin1String("download-url")).toString();
        m_latestVersion = entry.value(QLatin1String("latest-version")).toString();
        m_sha256 = entry.value(QLatin1String("sha256")).toString();
        // Without the key, the flag keeps its earlier value, whether it came from
        // setMandatoryUpdate or from an earlier check.
        if (entry.contains(QLatin1String("mandatory-update"))) {
            m_mandatoryUpdate = entry.value(QLatin1String("mandatory-update")).toBool();
        }
        m_entryOffered = entryCanBeOffered();
        break;
    }
    setUpdateAvailable(m_entryOffered && isNewerVersion(m_latestVersion, m_moduleVersion));
    emit checkingFinished(m_url);
}

bool Updater::entryCanBeOffered() const
{
    // When an open-url is present, it alone decides. Otherwise the download address must be
    // secure, and a SHA-256 is needed only when the Downloader will fetch the file; with the
    // Downloader disabled, the address is only opened in a browser.
    if (!m_openUrl.isEmpty()) {
        return UpdateSafety::isSecureAddress(m_openUrl);
    }
    if (!UpdateSafety::isSecureAddress(m_downloadUrl)) {
        return false;
    }
    return !m_downloaderEnabled || UpdateSafety::isSha256Text(m_sha256);
}

void Updater::setUpdateAvailable(bool available)
{
    m_updateAvailable = available;

    UpdatePrompt box;
    box.icon = QMessageBox::Information;
    box.textFormat = Qt::RichText;
    if (available && (m_notifyOnUpdate || m_notifyOnFinish)) {
        // Feed text goes into rich text escaped, so it shows as written.
        box.text = QLatin1String("<h3>") +
                   tr("Version %1 of %2 has been released!")
                       .arg(m_latestVersion.toHtmlEscaped(), m_moduleName.toHtmlEscaped()) +
                   QLatin1String("</h3>");
        box.informativeText = m_mandatoryUpdate ? tr("Would you like to download the update now? This is a "
                                                     "mandatory update, exiting now will close the application.")
                                                : tr("Would you like to download the update now?");
        box.buttons = QMessageBox::Yes | QMessageBox::No;
        box.defaultButton = QMessageBox::Yes;
        // Declining quits the application only for a mandatory update; otherwise the offer simply
        // ends.
        if (updaterHooks().prompt(box) != QMessageBox::Yes) {
            if (m_mandatoryUpdate) {
                updaterHooks().quit();
            }
            return;
        }
        // The same order as entryCanBeOffered applies: the page, else the Downloader, else the
        // download address in a browser. Addresses are checked again here because this public slot
        // can be called with true without any check.
        if (!m_openUrl.isEmpty()) {
            if (UpdateSafety::isSecureAddress(m_openUrl)) {
                updaterHooks().browse(QUrl(m_openUrl, QUrl::StrictMode));
            }
        } else if (m_downloaderEnabled) {
            // These settings must be in place before startDownload, which sends its request only
            // when a SHA-256 is set; an empty last path segment becomes kFallbackFileName in
            // setFileName.
            m_downloader->setUrlId(m_url);
            m_downloader->setFileName(QUrl(m_downloadUrl).fileName());
            m_downloader->setMandatoryUpdate(m_mandatoryUpdate);
            m_downloader->setExpectedSha256(m_sha256);
            m_downloader->startDownload(QUrl(m_downloadUrl, QUrl::StrictMode));
        } else if (UpdateSafety::isSecureAddress(m_downloadUrl)) {
            updaterHooks().browse(QUrl(m_downloadUrl, QUrl::StrictMode));
        }
        return;
    }
    // With notifyOnFinish, this box also appears after a failed or dropped check, since
    // finishWithoutUpdate calls this method with false too.
    if (!available && m_notifyOnFinish) {
        box.text = QLatin1String("<h3>") +
                   tr("Congratulations! You are running the latest version of %1").arg(m_moduleName.toHtmlEscaped()) +
                   QLatin1String("</h3>");
        box.informativeText = tr("No updates are available for the moment");
        box.buttons = QMessageBox::Close;
        updaterHooks().prompt(box);
    }
}

void Updater::setUrl(const QString &url)
{
    m_url = url;
}

void Updater::setModuleName(const QString &name)
{
    m_moduleName = name;
}

void Updater::setNotifyOnUpdate(bool notify)
{
    m_notifyOnUpdate = notify;
}

void Updater::setNotifyOnFinish(bool notify)
{
    m_notifyOnFinish = notify;
}

void Updater::setUserAgentString(const QString &agent)
{
    m_userAgent = agent;
    m_downloader->setUserAgentString(agent);
}

void Updater::setModuleVersion(const QString &version)
{
    m_moduleVersion = version;
}

void Updater::setDownloaderEnabled(bool enabled)
{
    m_downloaderEnabled = enabled;
}

void Updater::setPlatformKey(const QString &platformKey)
{
    m_platformKey = platformKey;
}

void Updater::setUseCustomAppcast(bool customAppcast)
{
    m_useCustomAppcast = customAppcast;
}

void Updater::setUseCustomInstallProcedures(bool custom)
{
    m_downloader->setUseCustomInstallProcedures(custom);
}

void Updater::setMandatoryUpdate(bool mandatory_update)
{
    m_mandatoryUpdate = mandatory_update;
}

void Updater::setDownloadDir(const QString &downloadDir)
{
    m_downloader->setDownloadDir(downloadDir);
}

void Updater::setChannel(int channel)
{
    m_channel = channel;
}
