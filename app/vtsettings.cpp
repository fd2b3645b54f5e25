/*
 * Keeps the user's last folders and guide choice in an INI file under the application-data folder,
 * writing and syncing each value as it is set. Stored folders are checked on every read, so an
 * empty, missing or pseudo-filesystem folder gives the Pictures-or-home fallback instead. A second
 * INI beside the executable is read only for the update feed address, which is accepted only as an
 * absolute https URL with a host. Both holders are made on first use in function-local statics.
 */
#include "vtsettings.h"

#include "vtimagefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace {

const char kLastOpenDirKey[] = "/app/lastOpenDir";
const char kLastOpenTileDirKey[] = "/app/lastOpenTileDir";
const char kLastSaveDirKey[] = "/app/lastSaveDir";
const char kShowGuideKey[] = "/app/showGuide";
const char kUpdateUrlKey[] = "checkupdate/url";

} // namespace

VtSettings *VtSettings::instance()
{
    // Made once, on the first call; settingsFilePath runs then and creates the folder before
    // QSettings opens the file in it.
    static VtSettings *holder = new VtSettings(settingsFilePath());
    return holder;
}

VtSettings::VtSettings(const QString &fileName) : m_settings(new QSettings(fileName, QSettings::IniFormat))
{
    // Each sync then replaces the file whole, so an interrupted write cannot leave a half-written
    // INI behind.
    m_settings->setAtomicSyncRequired(true);
}

VtSettings::~VtSettings()
{
    delete m_settings;
}

QString VtSettings::settingsFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
    }
    return folder + QLatin1String("/VtSettings.ini");
}

QString VtSettings::fileName() const
{
    return m_settings->fileName();
}

QString VtSettings::folderFallback()
{
    // The system names the Pictures folder whether or not it exists; on a
    // first start without one, the home folder.
    const QStringList pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    // Only the last listed location is checked and offered.
    if (!pictures.isEmpty() && QDir(pictures.last()).exists()) {
        return pictures.last();
    }
    return QDir::homePath();
}

QString VtSettings::folder(const char *key) const
{
    const QString stored = m_settings->value(QLatin1String(key)).toString();
    // A folder in a pseudo-filesystem (stored by an older version, or by
    // hand) is never offered: a dialog listing it may never return.
    if (stored.isEmpty() || isPseudoFileSystemFolder(stored) || !QDir(stored).exists()) {
        return folderFallback();
    }
    return stored;
}

void VtSettings::write(const char *key, const QString &value)
{
    m_settings->setValue(QLatin1String(key), value);
    // Synced at once so that the value survives a crash before the settings object is destroyed.
    m_settings->sync();
}

void VtSettings::setLastOpenDir(const QString &folder)
{
    write(kLastOpenDirKey, folder);
}

void VtSettings::setLastOpenTileDir(const QString &folder)
{
    write(kLastOpenTileDirKey, folder);
}

void VtSettings::setLastSaveDir(const QString &folder)
{
    write(kLastSaveDirKey, folder);
}

QString VtSettings::lastOpenDir() const
{
    return folder(kLastOpenDirKey);
}

QString VtSettings::lastOpenTileDir() const
{
    return folder(kLastOpenTileDirKey);
}

QString VtSettings::lastSaveDir() const
{
    return folder(kLastSaveDirKey);
}

void VtSettings::setShowGuide(int value)
{
    write(kShowGuideKey, QString::number(value));
}

int VtSettings::showGuide() const
{
    // The default is text, like the decimal text setShowGuide writes; stored text that is not a
    // number reads as 0.
    return m_settings->value(QLatin1String(kShowGuideKey), QStringLiteral("1")).toInt();
}

QSettings *VtSettings::updateSettings()
{
    static QSettings *settings =
        new QSettings(QCoreApplication::applicationDirPath() + QLatin1String("/Settings.ini"), QSettings::IniFormat);
    return settings;
}

QString VtSettings::updateFeedUrl()
{
    return feedUrlFrom(*updateSettings());
}

QString VtSettings::feedUrlFrom(const QSettings &settings)
{
    const QString text = settings.value(QLatin1String(kUpdateUrlKey)).toString().trimmed();
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        return QString::fromLatin1(kDefaultUpdateFeedUrl);
    }
    return text;
}

QString productDisplayName()
{
    return QStringLiteral("Skylace");
}

QString copyrightText()
{
    return QStringLiteral("Copyright \u00A9 2025 The Skylace developers. All rights reserved.");
}

int updateChannel()
{
    return 1;
}
