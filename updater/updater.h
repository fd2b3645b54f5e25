#pragma once
// Asks one update feed whether a newer version exists and offers it.
//
// Thread contract: GUI thread only. checkForUpdates sends the request; the
// answer is evaluated in onReply and ends with checkingFinished. The prompt
// runs a nested modal loop (through updaterHooks()) inside onReply. A
// download goes to the owned Downloader, whose result comes back as
// downloadFinished. Checks are neither queued nor cancelled.
//
// Only https addresses are requested, followed or offered, and a download
// is offered only with the installer's SHA-256 from the feed. A feed is read
// up to UpdateSafety::limits().feedBytes and for at most its feedTimeoutMs;
// longer, endless or silent feeds end as a failed check.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class Downloader;
class QNetworkAccessManager;
class QNetworkReply;

class Updater : public QObject {
    Q_OBJECT

public:
    explicit Updater(QObject *parent = nullptr);
    ~Updater() override;

    QString url() const { return m_url; }
    QString openUrl() const { return m_openUrl; }
    QString changelog() const { return m_changelog; }
    QString moduleName() const { return m_moduleName; }
    QString downloadUrl() const { return m_downloadUrl; }
    QString platformKey() const { return m_platformKey; }
    QString moduleVersion() const { return m_moduleVersion; }
    QString latestVersion() const { return m_latestVersion; }
    QString userAgentString() const { return m_userAgent; }
    // The installer's SHA-256 from the feed.
    QString sha256() const { return m_sha256; }
    bool customAppcast() const { return m_useCustomAppcast; }
    bool notifyOnUpdate() const { return m_notifyOnUpdate; }
    bool notifyOnFinish() const { return m_notifyOnFinish; }
    bool updateAvailable() const { return m_updateAvailable; }
    bool downloaderEnabled() const { return m_downloaderEnabled; }
    bool mandatoryUpdate() const { return m_mandatoryUpdate; }
    bool useCustomInstallProcedures() const;
    QString downloadDir() const;
    int channel() const { return m_channel; }
    Downloader *downloader() const { return m_downloader; }

    // The feed key for this platform: "windows" on Windows, else "linux".
    static QString defaultPlatformKey();
    // True when the dotted `candidate` is newer than `current`: parts are
    // compared as base-10 ints from the left (a part that is no such number
    // counts 0); when all shared parts are equal, the longer one is newer.
    static bool isNewerVersion(const QString &candidate, const QString &current);

signals:
    void checkingFinished(const QString &url);
    void downloadFinished(const QString &url, const QString &filepath);
    void appcastDownloaded(const QString &url, const QByteArray &data);

public slots:
    void checkForUpdates();
    void setUrl(const QString &url);
    void setModuleName(const QString &name);
    void setNotifyOnUpdate(bool notify);
    void setNotifyOnFinish(bool notify);
    void setUserAgentString(const QString &agent);
    void setModuleVersion(const QString &version);
    void setDownloaderEnabled(bool enabled);
    void setPlatformKey(const QString &platformKey);
    void setUseCustomAppcast(bool customAppcast);
    void setUseCustomInstallProcedures(bool custom);
    void setMandatoryUpdate(bool mandatory_update);
    void setDownloadDir(const QString &downloadDir);
    void setChannel(int channel);
    void onReply(QNetworkReply *reply);
    void setUpdateAvailable(bool available);

private:
    // Ends a check that found nothing.
    void finishWithoutUpdate();
    // Bounds one feed request in size and time and collects its body.
    void watchFeed(QNetworkReply *reply);
    // Moves what the reply has into its body; a body over the limit ends
    // the request (its answer is then a failed check).
    void readFeed(QNetworkReply *reply);
    void dropFeed(QNetworkReply *reply);
    // True when the entry just read may be offered: its page or its
    // download is an https address, and a download has its SHA-256.
    bool entryCanBeOffered() const;

    QString m_url;
    QString m_userAgent;
    bool m_useCustomAppcast = false;
    bool m_notifyOnUpdate = true;
    bool m_notifyOnFinish = false;
    bool m_updateAvailable = false;
    bool m_downloaderEnabled = true;
    bool m_mandatoryUpdate = false;
    int m_channel = 1;
    QString m_openUrl;
    QString m_platformKey;
    QString m_changelog;
    QString m_moduleName;
    QString m_downloadUrl;
    QString m_moduleVersion;
    QString m_latestVersion;
    QString m_sha256;
    // Whether the feed's matching entry passed entryCanBeOffered.
    bool m_entryOffered = false;
    // The bodies of the feed requests under way, read as they arrive. A
    // request missing here was ended for its size.
    QHash<QNetworkReply *, QByteArray> m_bodies;
    Downloader *m_downloader;
    QNetworkAccessManager *m_manager;
};
