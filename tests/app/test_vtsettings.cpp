/*
 * Checks the settings holder against INI files kept under a scoped home folder. Folder and guide
 * values written by the setters must be readable at once by a second holder. Folders that cannot
 * be used fall back at read time to the desktop-named Pictures folder, then ~/Pictures, then home,
 * without changing what is stored. Further tests cover the shared instance and its file path, and
 * which update feed addresses are accepted and from which file. Each test builds its own files, so
 * no state carries from one test to the next.
 */
#include "vtsettings.h"

#include "support_app.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Yields the whole file as UTF-8 text, or an empty string when it cannot be opened, so a missing
// file shows up as a failed contains check rather than an error.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Truncates and rewrites the file; a failed ASSERT_TRUE here returns from this helper only, not
// from the calling test.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
}

} // namespace

TEST(VtSettings, FolderKeysAreWrittenAtOnceAndReadBackByAnotherHolder)
{
    apptesting::ScopedHome home;
    const QString file = home.path() + QLatin1String("/VtSettings.ini");
    const QString open = home.path() + QLatin1String("/open");
    // The comma checks that the value survives the INI format, where QSettings would otherwise
    // read an unquoted comma-separated value back as a list.
    const QString tiles = home.path() + QLatin1String("/tiles, with comma");
    const QString save = home.path() + QLatin1String("/save");
    // The folders must exist, since a stored folder that does not exist is replaced by the
    // fallback when read.
    for (const QString &folder : {open, tiles, save}) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    {
        VtSettings settings(file);
        settings.setLastOpenDir(open);
        settings.setLastOpenTileDir(tiles);
        settings.setLastSaveDir(save);
        settings.setShowGuide(2);
        // Written and synced by the setters, not by the destructor.
        const QString text = readAll(file);
        EXPECT_TRUE(text.contains(QLatin1String("[app]"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("showGuide=2"))) << text.toStdString();
        // A second holder opened while the first still lives can only see these values if each
        // setter has already reached the file.
        VtSettings other(file);
        EXPECT_EQ(other.lastOpenDir(), open);
        EXPECT_EQ(other.lastOpenTileDir(), tiles);
        EXPECT_EQ(other.lastSaveDir(), save);
        EXPECT_EQ(other.showGuide(), 2);
    }
    // With both holders gone, a raw reader checks the stored layout: the keys live in the app
    // group, and showGuide is kept as text.
    QSettings raw(file, QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("/app/showGuide")).toString(), QStringLiteral("2"));
    EXPECT_EQ(raw.value(QStringLiteral("/app/lastSaveDir")).toString(), save);
}

TEST(VtSettings, UnusableFoldersFallBackToPicturesWithoutChangingTheStoredValue)
{
    apptesting::ScopedHome home;
    const QString file = home.path() + QLatin1String("/VtSettings.ini");
    const QString pictures = home.path() + QLatin1String("/Pictures");
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QString deleted = home.path() + QLatin1String("/gone");
    const QString plainFile = home.path() + QLatin1String("/not-a-folder");
    ASSERT_TRUE(QDir().mkpath(deleted));
    writeFile(plainFile, "x");

    struct Row {
        const char *name;
        bool store;
        QString value;
    };
    // Each stored row puts the same value into all three folder keys; the "never stored" row
    // leaves the keys absent.
    const Row rows[] = {
        {"never stored", false, QString()},
        {"empty", true, QString()},
        {"deleted folder", true, deleted},
        {"names a file", true, plainFile},
        // Listing these may block a dialog for good.
        {"pseudo-filesystem /proc", true, QStringLiteral("/proc")},
        {"pseudo-filesystem /sys/kernel", true, QStringLiteral("/sys/kernel")},
        {"pseudo-filesystem /dev", true, QStringLiteral("/dev")},
    };
    for (const Row &row : rows) {
        // Starting each row without a file means no key from an earlier row is left over.
        QFile::remove(file);
        VtSettings settings(file);
        if (row.store) {
            settings.setLastOpenDir(row.value);
            settings.setLastOpenTileDir(row.value);
            settings.setLastSaveDir(row.value);
        }
        ASSERT_TRUE(QDir(deleted).removeRecursively());
        EXPECT_EQ(settings.lastOpenDir(), pictures) << row.name;
        EXPECT_EQ(settings.lastOpenTileDir(), pictures) << row.name;
        EXPECT_EQ(settings.lastSaveDir(), pictures) << row.name;
        if (row.store) {
            // The fallback happens only on reading: the stored string is still the value that was
            // set, even an empty one.
            EXPECT_EQ(QSettings(file, QSettings::IniFormat).value(QStringLiteral("/app/lastSaveDir")).toString(),
                      row.value)
                << row.name;
        }
        QDir().mkpath(deleted);
    }

    // The Pictures folder the user's desktop names wins over ~/Pictures.
    QDir().mkpath(home.path() + QLatin1String("/.config"));
    // QStandardPaths reads the desktop's Pictures folder from this file, with $HOME taken as the
    // scoped home.
    writeFile(home.path() + QLatin1String("/.config/user-dirs.dirs"), "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    ASSERT_TRUE(QDir().mkpath(home.path() + QLatin1String("/Bilder")));
    VtSettings settings(file);
    // ~/Pictures still exists here, so getting ~/Bilder shows that the desktop-named folder is
    // tried first.
    EXPECT_EQ(settings.lastOpenDir(), home.path() + QLatin1String("/Bilder"));
}

TEST(VtSettings, WithoutAPicturesFolderTheHomeFolderIsTheFallback)
{
    // A first start on a system whose Pictures folder was never made: the
    // folder the system names does not exist, whether it is the desktop's
    // own or ~/Pictures.
    apptesting::ScopedHome home;
    const QString file = home.path() + QLatin1String("/VtSettings.ini");
    // The first pass has no user-dirs file, so the system names ~/Pictures; the second pass names
    // ~/Bilder, which is never created.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named by the desktop" : "~/Pictures");
        if (named) {
            QDir().mkpath(home.path() + QLatin1String("/.config"));
            writeFile(home.path() + QLatin1String("/.config/user-dirs.dirs"), "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
        }
        VtSettings settings(file);
        EXPECT_EQ(settings.lastOpenDir(), home.path());
        EXPECT_EQ(settings.lastSaveDir(), home.path());
        // The fallback to home must not create the missing Pictures folder along the way.
        EXPECT_FALSE(QDir(home.path() + QLatin1String("/Pictures")).exists());
    }
}

TEST(VtSettings, ShowGuideDefaultsToOneAndKeepsWhatIsSet)
{
    apptesting::ScopedHome home;
    VtSettings settings(home.path() + QLatin1String("/VtSettings.ini"));
    EXPECT_EQ(settings.showGuide(), 1);
    // -3 shows that a value outside 0..2 is kept as set, with no clamping.
    for (int value : {0, 2, 1, -3}) {
        settings.setShowGuide(value);
        EXPECT_EQ(settings.showGuide(), value);
    }
}

TEST(VtSettings, HolderLivesUnderTheApplicationDataFolderWhichIsCreated)
{
    apptesting::application();
    apptesting::ScopedHome home;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ASSERT_TRUE(folder.startsWith(home.path())) << folder.toStdString();
    // The folder is absent beforehand, so the next call is seen creating it.
    ASSERT_FALSE(QDir(folder).exists());
    EXPECT_EQ(VtSettings::settingsFilePath(), folder + QLatin1String("/VtSettings.ini"));
    EXPECT_TRUE(QDir(folder).exists());
    // instance() returns one shared holder, the same pointer on every call.
    EXPECT_EQ(VtSettings::instance(), VtSettings::instance());
}

TEST(VtSettings, FeedAddressIsTakenOnlyWhenItIsHttpsWithAHost)
{
    apptesting::ScopedHome home;
    const QString defaultUrl = QString::fromLatin1(kDefaultUpdateFeedUrl);
    EXPECT_TRUE(defaultUrl.startsWith(QLatin1String("https://")));
    EXPECT_TRUE(defaultUrl.endsWith(QLatin1String("/update/update.json")));

    struct Row {
        const char *line; // nullptr: no key at all
        QString expected;
    };
    // Only an https scheme, in either letter case, with a non-empty host is taken. Plain http,
    // file, ftp, a scheme with no host, a bare path, an empty value or a missing key all give the
    // built-in default.
    const Row rows[] = {
        {nullptr, defaultUrl},
        {"url=https://feeds.example.org/update/update.json",
         QStringLiteral("https://feeds.example.org/update/update.json")},
        {"url=HTTPS://feeds.example.org/u.json", QStringLiteral("HTTPS://feeds.example.org/u.json")},
        {"url=http://feeds.example.org/update/update.json", defaultUrl},
        {"url=file:///tmp/update.json", defaultUrl},
        {"url=ftp://feeds.example.org/update.json", defaultUrl},
        {"url=https://", defaultUrl},
        {"url=/update/update.json", defaultUrl},
        {"url=", defaultUrl},
    };
    const QString file = home.path() + QLatin1String("/Settings.ini");
    for (const Row &row : rows) {
        // Each row rewrites the whole file under the checkupdate group, so no row sees an earlier
        // row's key.
        QByteArray text = "[checkupdate]\n";
        if (row.line) {
            text += row.line;
            text += '\n';
        }
        writeFile(file, text);
        const QSettings settings(file, QSettings::IniFormat);
        EXPECT_EQ(VtSettings::feedUrlFrom(settings), row.expected) << (row.line ? row.line : "(absent)");
    }
}

TEST(VtSettings, FeedAddressComesFromTheExecutablesFolderNotTheWorkingFolder)
{
    apptesting::application();
    apptesting::ScopedHome home;
    // The feed settings are looked up beside the executable; if a file already lies there, the
    // default could not be expected, so the test skips.
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1String("/Settings.ini");
    if (QFile::exists(beside)) {
        GTEST_SKIP() << "an installation file lies beside the test program";
    }
    writeFile(home.path() + QLatin1String("/Settings.ini"),
              "[checkupdate]\nurl=https://attacker.example/update/update.json\n");
    const QString previous = QDir::currentPath();
    // The working folder now holds a Settings.ini with a well-formed https feed. The holder must
    // still name the file beside the executable and keep the default feed.
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    EXPECT_EQ(VtSettings::updateSettings()->fileName(), beside);
    EXPECT_EQ(VtSettings::updateFeedUrl(), QString::fromLatin1(kDefaultUpdateFeedUrl));
    // EXPECT failures do not return early, so the previous working folder is always restored.
    QDir::setCurrent(previous);
}

TEST(VtSettings, ProductValues)
{
    EXPECT_EQ(productDisplayName(), QStringLiteral("Skylace"));
    EXPECT_EQ(updateChannel(), 1);
    EXPECT_TRUE(copyrightText().contains(QLatin1String("Skylace")));
    EXPECT_FALSE(copyrightText().contains(QLatin1Char('\n')));
}
