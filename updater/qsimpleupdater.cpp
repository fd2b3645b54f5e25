/*
 * Keeps one Updater per feed address, so callers can read and change its settings by address
 * alone. Every getter and setter goes through updaterForUrl, so touching an address registers a
 * new Updater with default settings, even when the call only reads a value. For example,
 * getUpdateAvailable on an address never checked returns false from a fresh Updater. The three
 * signals of each Updater are wired straight to this object's signals of the same name. A listener
 * therefore connects once here and tells feeds apart by the address argument.
 */
#include "qsimpleupdater.h"

#include "updater.h"

// A function-local static: it is built on the first call, with initialization that is thread-safe
// under the language rules, and destroyed after main returns, which is when the destructor below
// runs.
QSimpleUpdater *QSimpleUpdater::instance()
{
    static QSimpleUpdater updater;
    return &updater;
}

// The Updaters are made without a parent, so this registry is what releases them; each is handed
// to deleteLater rather than deleted at once.
QSimpleUpdater::~QSimpleUpdater()
{
    m_urls.clear();
    for (Updater *updater : std::as_const(m_updaters)) {
        updater->deleteLater();
    }
    m_updaters.clear();
}

Updater *QSimpleUpdater::updaterForUrl(const QString &url)
{
    if (!m_urls.contains(url, Qt::CaseSensitive)) {
        auto *updater = new Updater();
        updater->setUrl(url);
        m_urls.append(url);
        m_updaters.append(updater);
        // Signal-to-signal connections: each emission of the Updater is repeated by this object
        // with the same arguments.
        connect(updater, &Updater::checkingFinished, this, &QSimpleUpdater::checkingFinished);
        connect(updater, &Updater::downloadFinished, this, &QSimpleUpdater::downloadFinished);
        connect(updater, &Updater::appcastDownloaded, this, &QSimpleUpdater::appcastDownloaded);
    }
    return m_updaters.at(m_urls.indexOf(url));
}

bool QSimpleUpdater::getNotifyOnUpdate(const QString &url)
{
    return updaterForUrl(url)->notifyOnUpdate();
}

bool QSimpleUpdater::getNotifyOnFinish(const QString &url)
{
    return updaterForUrl(url)->notifyOnFinish();
}

bool QSimpleUpdater::getUpdateAvailable(const QString &url)
{
    return updaterForUrl(url)->updateAvailable();
}

bool QSimpleUpdater::getDownloaderEnabled(const QString &url)
{
    return updaterForUrl(url)->downloaderEnabled();
}

bool QSimpleUpdater::usesCustomAppcast(const QString &url)
{
    return updaterForUrl(url)->customAppcast();
}

bool QSimpleUpdater::usesCustomInstallProcedures(const QString &url)
{
    return updaterForUrl(url)->useCustomInstallProcedures();
}

bool QSimpleUpdater::getMandatoryUpdate(const QString &url)
{
    return updaterForUrl(url)->mandatoryUpdate();
}

QString QSimpleUpdater::getOpenUrl(const QString &url)
{
    return updaterForUrl(url)->openUrl();
}

QString QSimpleUpdater::getChangelog(const QString &url)
{
    return updaterForUrl(url)->changelog();
}

QString QSimpleUpdater::getModuleName(const QString &url)
{
    return updaterForUrl(url)->moduleName();
}

QString QSimpleUpdater::getDownloadUrl(const QString &url)
{
    return updaterForUrl(url)->downloadUrl();
}

QString QSimpleUpdater::getPlatformKey(const QString &url)
{
    return updaterForUrl(url)->platformKey();
}

QString QSimpleUpdater::getLatestVersion(const QString &url)
{
    return updaterForUrl(url)->latestVersion();
}

QString QSimpleUpdater::getModuleVersion(const QString &url)
{
    return updaterForUrl(url)->moduleVersion();
}

QString QSimpleUpdater::getUserAgentString(const QString &url)
{
    return updaterForUrl(url)->userAgentString();
}

QString QSimpleUpdater::getDownloadDir(const QString &url)
{
    return updaterForUrl(url)->downloadDir();
}

void QSimpleUpdater::checkForUpdates(const QString &url)
{
    updaterForUrl(url)->checkForUpdates();
}

void QSimpleUpdater::setModuleName(const QString &url, const QString &name)
{
    updaterForUrl(url)->setModuleName(name);
}

// The registry calls it a module channel; on the Updater it is the channel that a feed entry must
// match.
void QSimpleUpdater::setModuleChannel(const QString &url, int channel)
{
    updaterForUrl(url)->setChannel(channel);
}

void QSimpleUpdater::setNotifyOnUpdate(const QString &url, bool notify)
{
    updaterForUrl(url)->setNotifyOnUpdate(notify);
}

void QSimpleUpdater::setNotifyOnFinish(const QString &url, bool notify)
{
    updaterForUrl(url)->setNotifyOnFinish(notify);
}

void QSimpleUpdater::setPlatformKey(const QString &url, const QString &platform)
{
    updaterForUrl(url)->setPlatformKey(platform);
}

void QSimpleUpdater::setModuleVersion(const QString &url, const QString &version)
{
    updaterForUrl(url)->setModuleVersion(version);
}

void QSimpleUpdater::setDownloaderEnabled(const QString &url, bool enabled)
{
    updaterForUrl(url)->setDownloaderEnabled(enabled);
}

void QSimpleUpdater::setUserAgentString(const QString &url, const QString &agent)
{
    updaterForUrl(url)->setUserAgentString(agent);
}

void QSimpleUpdater::setUseCustomAppcast(const QString &url, bool customAppcast)
{
    updaterForUrl(url)->setUseCustomAppcast(customAppcast);
}

void QSimpleUpdater::setUseCustomInstallProcedures(const QString &url, bool custom)
{
    updaterForUrl(url)->setUseCustomInstallProcedures(custom);
}

void QSimpleUpdater::setMandatoryUpdate(const QString &url, bool mandatory_update)
{
    updaterForUrl(url)->setMandatoryUpdate(mandatory_update);
}

void QSimpleUpdater::setDownloadDir(const QString &url, const QString &downloadDir)
{
    updaterForUrl(url)->setDownloadDir(downloadDir);
}
