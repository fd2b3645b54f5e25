#pragma once
// The process-wide registry of update checkers: one Updater per feed
// address, created on first use. Settings and checks are applied by address;
// each Updater's signals are repeated here with the same names.
//
// Thread contract: GUI thread only. instance() makes the object on first
// use; it lives until the process ends.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class Updater;

class QSimpleUpdater : public QObject {
    Q_OBJECT

public:
    static QSimpleUpdater *instance();
    ~QSimpleUpdater() override;

    // The Updater of `url` (compared case-sensitively), made on first use.
    Updater *updaterForUrl(const QString &url);

    bool getNotifyOnUpdate(const QString &url);
    bool getNotifyOnFinish(const QString &url);
    bool getUpdateAvailable(const QString &url);
    bool getDownloaderEnabled(const QString &url);
    bool usesCustomAppcast(const QString &url);
    bool usesCustomInstallProcedures(const QString &url);
    bool getMandatoryUpdate(const QString &url);
    QString getOpenUrl(const QString &url);
    QString getChangelog(const QString &url);
    QString getModuleName(const QString &url);
    QString getDownloadUrl(const QString &url);
    QString getPlatformKey(const QString &url);
    QString getLatestVersion(const QString &url);
    QString getModuleVersion(const QString &url);
    QString getUserAgentString(const QString &url);
    QString getDownloadDir(const QString &url);

signals:
    void checkingFinished(const QString &url);
    void appcastDownloaded(const QString &url, const QByteArray &data);
    void downloadFinished(const QString &url, const QString &filepath);

public slots:
    void checkForUpdates(const QString &url);
    void setModuleName(const QString &url, const QString &name);
    void setModuleChannel(const QString &url, int channel);
    void setNotifyOnUpdate(const QString &url, bool notify);
    void setNotifyOnFinish(const QString &url, bool notify);
    void setPlatformKey(const QString &url, const QString &platform);
    void setModuleVersion(const QString &url, const QString &version);
    void setDownloaderEnabled(const QString &url, bool enabled);
    void setUserAgentString(const QString &url, const QString &agent);
    void setUseCustomAppcast(const QString &url, bool customAppcast);
    void setUseCustomInstallProcedures(const QString &url, bool custom);
    void setMandatoryUpdate(const QString &url, bool mandatory_update);
    void setDownloadDir(const QString &url, const QString &downloadDir);

private:
    QSimpleUpdater() = default;

    // Equal indexes: the address and its Updater.
    QStringList m_urls;
    QList<Updater *> m_updaters;
};
