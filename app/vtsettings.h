#pragma once
// What the program remembers between runs, and the fixed product values.

#include <QString>

class QSettings;

// The address of the update feed when the installation names none.
inline constexpr char kDefaultUpdateFeedUrl[] = "https://updates.skylace.invalid/update/update.json";

// The user's last folders and the guide preference, kept in "VtSettings.ini"
// under the application-data folder; and the installation's read-only
// "Settings.ini" beside the executable, which may name the update feed.
//
// Thread contract: GUI thread only. The holders are made on first use
// without a lock and live until the process ends.
class VtSettings {
public:
    // The process-wide holder on the default file (settingsFilePath).
    static VtSettings *instance();
    // A holder on the given INI file; the process uses instance().
    explicit VtSettings(const QString &fileName);
    ~VtSettings();

    VtSettings(const VtSettings &) = delete;
    VtSettings &operator=(const VtSettings &) = delete;

    // "<application-data folder>/VtSettings.ini"; creates the folder when it
    // is missing.
    static QString settingsFilePath();
    QString fileName() const;

    // Each setter writes its key and syncs at once.
    void setLastOpenDir(const QString &folder);
    void setLastOpenTileDir(const QString &folder);
    void setLastSaveDir(const QString &folder);
    // The stored folder, or the folder fallback when it is empty, no longer
    // exists or lies in a pseudo-filesystem: the last Pictures location when
    // it exists, else the home folder. Reading never changes the stored
    // value.
    QString lastOpenDir() const;
    QString lastOpenTileDir() const;
    QString lastSaveDir() const;

    // Stored as decimal text; 1 when absent.
    void setShowGuide(int value);
    int showGuide() const;

    // The installation's "Settings.ini" in the executable's own folder
    // (QCoreApplication::applicationDirPath()), never in the working folder.
    // Needs the application object.
    static QSettings *updateSettings();
    // The feed address of updateSettings(); see feedUrlFrom.
    static QString updateFeedUrl();
    // The "checkupdate/url" of `settings` when it is an absolute https
    // address with a host, else kDefaultUpdateFeedUrl. The feed decides
    // which installer is downloaded, so nothing else is taken from a file.
    static QString feedUrlFrom(const QSettings &settings);

    static QString folderFallback();

private:
    QString folder(const char *key) const;
    void write(const char *key, const QString &value);

    QSettings *m_settings;
};

// "Skylace": the application's display name and window title.
QString productDisplayName();
// The one-line copyright notice of the About box.
QString copyrightText();
// The update checker's channel.
int updateChannel();
