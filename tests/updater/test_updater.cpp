// The update check: version comparison, the choice of the feed entry, what
// is offered and what is refused, and the prompts' answers. Each check runs
// against feedserver.py on 127.0.0.1.

#include "downloader.h"
#include "qsimpleupdater.h"
#include "support_updater.h"
#include "updater.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace updatertesting;

namespace {

TEST(UpdaterVersions, IsNewerVersionComparesDottedPartsAsNumbers)
{
    const struct {
        const char *candidate;
        const char *current;
        bool newer;
    } rows[] = {
        {"2.1.0", "2.0.9", true},
        {"2.0.0.120", "2.0.0.120", false},
        {"2.0.0.121", "2.0.0.120", true},
        {"2.0.0.1", "2.0.0", true},
        {"2.0", "2.0.0", false},
        {"", "1.0", false},
        {"1.0", "", true},
        // The last part reads 0, which is smaller than 120.
        {"2.0.0.120a", "2.0.0.120", false},
        // Numbers, not text: 10 is above 9.
        {"10.0", "9.9", true},
        {"1.9", "1.10", false},
        // A part that does not fit an int reads 0.
        {"99999999999.0", "1.0", false},
    };
    // The streamed pair goes into the failure message, so a failing row names its own two strings.
    for (const auto &row : rows) {
        EXPECT_EQ(Updater::isNewerVersion(QString::fromLatin1(row.candidate), QString::fromLatin1(row.current)),
                  row.newer)
            << row.candidate << " against " << row.current;
    }
}

// An Updater on the local server's feed, running as Skylace 2.0.0.120.
class UpdaterTest : public ::testing::Test {
protected:
    // Every fixture test relies on these steps, in this order: the server must be up before
    // anything is written to it or trusted. The installer payload is then served as setup.bin, and
    // downloads go to a folder inside the temporary directory.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isRunning());
        m_server.trustOnlyServer();
        m_server.writeFile(QStringLiteral("setup.bin"), m_payload);
        // Only entries on channel 1 are taken: FirstEntryOfTheSameModuleAndChannelIsUsed shows
        // that an entry moved to channel 2 is passed over.
        m_updater.setChannel(1);
        m_updater.setDownloadDir(m_scratch.path() + QLatin1String("/Downloads"));
    }

    // Built with url(), not httpUrl(), so the download address is the one the updater accepts; the
    // http variant is refused in FeedsThatOfferNothingShowNothing.
    QString download() const { return m_server.url(QStringLiteral("/files/setup.bin")); }
    // This is the SHA-256 of the payload as 64 hex digits. Later tests show that upper case still
    // passes, while 63 digits or non-hex characters are refused.
    QString checksum() const { return sha256Hex(m_payload); }

    // Serves `document` as the feed and checks it; true when checkingFinished
    // came.
    bool check(const QByteArray &document, const QString &path = QStringLiteral("/files/update.json"))
    {
        // The feed is always written as update.json, whatever `path` asks for. A different path,
        // such as /files/absent.json or a redirect route, therefore tests how the updater handles
        // an address that does not lead straight to the file.
        m_server.writeFile(QStringLiteral("update.json"), document);
        return checkAt(m_server.url(path));
    }
    bool checkAt(const QString &url)
    {
        m_updater.setUrl(url);
        // The spy exists before checkForUpdates runs, so an emission during the call is still
        // counted.
        SignalSpy<QString> finished(&m_updater, &Updater::checkingFinished);
        m_updater.checkForUpdates();
        // This is true only once exactly one checkingFinished has arrived, and false if waitFor
        // gives up first.
        return waitFor([&] { return finished.count() == 1; });
    }
    // The "Version ... has been released!" prompts.
    QList<UpdatePrompt> offers() const
    {
        QList<UpdatePrompt> result;
        // Only the "has been released" prompts count as offers. The "latest version" box and any
        // other prompt are left out.
        for (const UpdatePrompt &p : m_hooks.prompts) {
            if (p.text.contains(QLatin1String("has been released"))) {
                result.append(p);
            }
        }
        return result;
    }
    int downloadRequests() const
    {
        int count = 0;
        // Any request whose path contains setup.bin counts, so a /redirect/setup.bin hop and the
        // file it leads to are counted separately.
        for (const QJsonObject &request : m_server.requests()) {
            count += request.value(QLatin1String("path")).toString().contains(QLatin1String("setup.bin")) ? 1 : 0;
        }
        return count;
    }

    // Members are destroyed in reverse order, so m_updater goes first, while the server and
    // scratch directory it uses still exist.
    FeedServer m_server;
    HookRecorder m_hooks;
    QTemporaryDir m_scratch;
    // The installer is 64 * 1024 = 65536 bytes.
    QByteArray m_payload = installerBytes(64 * 1024);
    Updater m_updater;
};

// The windows entry (4.0.0) is on another platform, and channel2 (3.0.0) is on another channel.
// Among the rest, 2.1.0 is chosen even though the later 2.2.0 is higher: the first match wins, not
// the highest version.
TEST_F(UpdaterTest, FirstEntryOfTheSameModuleAndChannelIsUsed)
{
    QJsonObject channel2 = entry(QStringLiteral("3.0.0"), download(), checksum());
    channel2.insert(QStringLiteral("channel"), 2);
    QJsonObject otherPlatform = entry(QStringLiteral("4.0.0"), download(), checksum());
    QJsonObject document{
        {QStringLiteral("windows"), QJsonArray{otherPlatform}},
        {QStringLiteral("linux"), QJsonArray{channel2, entry(QStringLiteral("2.1.0"), download(), checksum()),
                                             entry(QStringLiteral("2.2.0"), download(), checksum())}}};
    // Answering No makes this test about what is shown, not what is downloaded.
    m_hooks.answer = [](const UpdatePrompt &) { return QMessageBox::No; };
    ASSERT_TRUE(check(QJsonDocument(document).toJson()));

    EXPECT_TRUE(m_updater.updateAvailable());
    EXPECT_EQ(m_updater.latestVersion(), QStringLiteral("2.1.0"));
    ASSERT_EQ(offers().size(), 1);
    EXPECT_EQ(offers().at(0).text, QStringLiteral("<h3>Version 2.1.0 of Skylace has been released!</h3>"));
    EXPECT_EQ(offers().at(0).textFormat, Qt::RichText);
    EXPECT_EQ(offers().at(0).informativeText, QStringLiteral("Would you like to download the update now?"));
    // Declining an optional update changes nothing more.
    EXPECT_EQ(m_hooks.quits, 0);
    EXPECT_EQ(downloadRequests(), 0);
}

// The feed offers exactly the running version, so isNewerVersion returns false and no prompt
// appears. The one request still shows the agent string.
TEST_F(UpdaterTest, RequestCarriesTheApplicationsUserAgent)
{
    ASSERT_TRUE(check(feed({entry(QStringLiteral("2.0.0.120"), download(), checksum())})));
    const QList<QJsonObject> requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).value(QLatin1String("agent")).toString(), QStringLiteral("Skylace/2.0.0.120"));
    // The same version: nothing to offer, nothing shown.
    EXPECT_FALSE(m_updater.updateAvailable());
    EXPECT_TRUE(m_hooks.prompts.isEmpty());
}

// Each row is a feed or an address that must end the check with no offer, no prompt and no
// download.
TEST_F(UpdaterTest, FeedsThatOfferNothingShowNothing)
{
    // This entry is lowercased "skylace", so the module name is compared with case.
    QJsonObject otherCase = entry(QStringLiteral("2.1.0"), download(), checksum());
    otherCase.insert(QStringLiteral("module-name"), QStringLiteral("skylace"));
    QJsonObject fractionalChannel = entry(QStringLiteral("2.1.0"), download(), checksum());
    // The channel is 1.5, which is not an integer, so it does not match channel 1.
    fractionalChannel.insert(QStringLiteral("channel"), 1.5);
    QJsonObject httpDownload =
        entry(QStringLiteral("2.1.0"), m_server.httpUrl(QStringLiteral("/files/setup.bin")), checksum());
    // The download address is valid here; only the page address is plain http.
    QJsonObject httpPage = entry(QStringLiteral("2.1.0"), download(), checksum());
    httpPage.insert(QStringLiteral("open-url"), m_server.httpUrl(QStringLiteral("/news")));
    // The checksum has 63 of the 64 hex digits needed.
    QJsonObject shortChecksum = entry(QStringLiteral("2.1.0"), download(), checksum().left(63));
    QJsonObject notHex = entry(QStringLiteral("2.1.0"), download(), QString(64, QLatin1Char('g')));

    const struct {
        const char *name;
        QByteArray document;
        const char *path;
    } rows[] = {
        {"module name in another case", feed({otherCase}), "/files/update.json"},
        {"channel not an integer", feed({fractionalChannel}), "/files/update.json"},
        {"no entries for this platform",
         feed({entry(QStringLiteral("2.1.0"), download(), checksum())}, QStringLiteral("windows")),
         "/files/update.json"},
        {"download over http", feed({httpDownload}), "/files/update.json"},
        {"page over http", feed({httpPage}), "/files/update.json"},
        {"no checksum", feed({entry(QStringLiteral("2.1.0"), download(), QString())}), "/files/update.json"},
        {"checksum too short", feed({shortChecksum}), "/files/update.json"},
        {"checksum not hex", feed({notHex}), "/files/update.json"},
        {"broken JSON", QByteArray("{\"linux\": [ {"), "/files/update.json"},
        {"JSON not an object", QByteArray("[1, 2]"), "/files/update.json"},
        {"not found", feed({entry(QStringLiteral("2.1.0"), download(), checksum())}), "/files/absent.json"},
        {"redirect loop", feed({entry(QStringLiteral("2.1.0"), download(), checksum())}), "/loop/0"},
        {"redirect to http", feed({entry(QStringLiteral("2.1.0"), download(), checksum())}), "/to-http/update.json"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new Updater, so a result from one row cannot carry into the next. The
        // fixture's m_updater is left unused here.
        Updater updater;
        updater.setChannel(1);
        m_server.writeFile(QStringLiteral("update.json"), row.document);
        updater.setUrl(m_server.url(QString::fromLatin1(row.path)));
        SignalSpy<QString> finished(&updater, &Updater::checkingFinished);
        updater.checkForUpdates();
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
        EXPECT_FALSE(updater.updateAvailable());
        EXPECT_TRUE(m_hooks.prompts.isEmpty());
    }
    // None of the rows reached the plain-http port, not even the redirect that points there.
    EXPECT_EQ(m_server.requestCount(QStringLiteral("http")), 0);
    EXPECT_EQ(downloadRequests(), 0);
}

// The feed is asked for under /redirect/, and the server answers with a redirect to
// /files/update.json.
TEST_F(UpdaterTest, FeedBehindARedirectionIsFollowedAndItsAddressKept)
{
    m_hooks.answer = [](const UpdatePrompt &) { return QMessageBox::No; };
    // This spy is made before check() makes its own, so both see the same single emission.
    SignalSpy<QString> finished(&m_updater, &Updater::checkingFinished);
    ASSERT_TRUE(
        check(feed({entry(QStringLiteral("2.1.0"), download(), checksum())}), QStringLiteral("/redirect/update.json")));
    EXPECT_EQ(offers().size(), 1);
    // Later checks and signals name the address the feed was found at.
    EXPECT_EQ(m_updater.url(), m_server.url(QStringLiteral("/files/update.json")));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toString(), m_updater.url());
}

// With a custom appcast the updater reads nothing from the feed: no version is taken and no prompt
// is shown. The exact bytes are sent out as the second argument of appcastDownloaded.
TEST_F(UpdaterTest, CustomAppcastHandsTheRawFeedOverUnread)
{
    const QByteArray document = feed({entry(QStringLiteral("2.1.0"), download(), checksum())});
    m_updater.setUseCustomAppcast(true);
    SignalSpy<QString, QByteArray> appcast(&m_updater, &Updater::appcastDownloaded);
    ASSERT_TRUE(check(document));
    ASSERT_EQ(appcast.count(), 1);
    EXPECT_EQ(appcast.at(0).at(1).toByteArray(), document);
    EXPECT_TRUE(m_hooks.prompts.isEmpty());
    EXPECT_TRUE(m_updater.latestVersion().isEmpty());
}

// The four addresses are plain http, ftp, a bare path and an empty string. Each one still finishes
// the check, but the server must log no request at all.
TEST_F(UpdaterTest, NoRequestLeavesForAnAddressThatIsNotHttps)
{
    m_server.writeFile(QStringLiteral("update.json"), feed({entry(QStringLiteral("2.1.0"), download(), checksum())}));
    for (const QString &url :
         {m_server.httpUrl(QStringLiteral("/files/update.json")), QStringLiteral("ftp://127.0.0.1/update.json"),
          QStringLiteral("/files/update.json"), QString()}) {
        SCOPED_TRACE(url.toStdString());
        ASSERT_TRUE(checkAt(url));
        EXPECT_FALSE(m_updater.updateAvailable());
    }
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_TRUE(m_hooks.prompts.isEmpty());
}

// The default trust store is replaced with the system CAs alone, so the server's certificate no
// longer validates. The check still finishes, with nothing offered.
TEST_F(UpdaterTest, UntrustedCertificateEndsTheCheck)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(configuration);
    ASSERT_TRUE(check(feed({entry(QStringLiteral("2.1.0"), download(), checksum())})));
    EXPECT_FALSE(m_updater.updateAvailable());
    EXPECT_TRUE(m_hooks.prompts.isEmpty());
    // The handshake failed before any request was read.
    EXPECT_TRUE(m_server.requests().isEmpty());
}

// Nothing listens on port 1, so the check fails. Even with notify-on-finish set, the user sees the
// same box as for an up-to-date copy, not an error.
TEST_F(UpdaterTest, UnreachableFeedShowsNothingEvenWhenAskedToReport)
{
    // With notify-on-finish the only box is the "latest version" one.
    m_updater.setNotifyOnFinish(true);
    ASSERT_TRUE(checkAt(QStringLiteral("https://127.0.0.1:1/update.json")));
    ASSERT_EQ(m_hooks.prompts.size(), 1);
    EXPECT_EQ(m_hooks.prompts.at(0).text,
              QStringLiteral("<h3>Congratulations! You are running the latest version of Skylace</h3>"));

    m_updater.setNotifyOnFinish(false);
    m_hooks.prompts.clear();
    // With notify-on-finish cleared, the same failure shows nothing at all.
    ASSERT_TRUE(checkAt(QStringLiteral("https://127.0.0.1:1/update.json")));
    EXPECT_TRUE(m_hooks.prompts.isEmpty());
}

// The version string goes into the rich-text prompt escaped. "<b>" becomes "&lt;b&gt;", "&amp;"
// becomes "&amp;amp;", and "%2" stays as written instead of being filled in.
TEST_F(UpdaterTest, FeedTextShowsAsTextInThePrompt)
{
    QJsonObject e = entry(QStringLiteral("2.1.<b>x</b>&amp;%2"), download(), checksum());
    m_hooks.answer = [](const UpdatePrompt &) { return QMessageBox::No; };
    ASSERT_TRUE(check(feed({e})));
    ASSERT_EQ(offers().size(), 1);
    EXPECT_EQ(offers().at(0).text,
              QStringLiteral("<h3>Version 2.1.&lt;b&gt;x&lt;/b&gt;&amp;amp;%2 of Skylace has been released!</h3>"));
}

// An entry with open-url sends the user to that page, and only that page. The download address is
// never fetched.
TEST_F(UpdaterTest, PageEntryOpensTheBrowserAndDownloadsNothing)
{
    QJsonObject e = entry(QStringLiteral("2.1.0"), download(), checksum());
    e.insert(QStringLiteral("open-url"), QStringLiteral("https://127.0.0.1/news"));
    ASSERT_TRUE(check(feed({e})));
    EXPECT_EQ(m_hooks.browsed, QList<QUrl>{QUrl(QStringLiteral("https://127.0.0.1/news"))});
    EXPECT_FALSE(m_updater.downloader()->isDownloading());
    // The predicate never holds, so this only waits 200 ms. That gives a late download request
    // time to reach the server before it is counted.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(downloadRequests(), 0);
}

// With the downloader off, the entry is offered even with an empty checksum, which the "no
// checksum" row above refuses. Its download address goes to the browser instead of being fetched.
TEST_F(UpdaterTest, DisabledDownloaderOpensTheDownloadInTheBrowser)
{
    m_updater.setDownloaderEnabled(false);
    ASSERT_TRUE(check(feed({entry(QStringLiteral("2.1.0"), download(), QString())})));
    EXPECT_EQ(m_hooks.browsed, QList<QUrl>{QUrl(download())});
    EXPECT_EQ(downloadRequests(), 0);
}

// Refusing a mandatory update calls the quit hook once. The prompt's informative text also changes
// to mention the mandatory update.
TEST_F(UpdaterTest, DeclinedMandatoryUpdateQuits)
{
    QJsonObject e = entry(QStringLiteral("2.1.0"), download(), checksum());
    e.insert(QStringLiteral("mandatory-update"), true);
    m_hooks.answer = [](const UpdatePrompt &) { return QMessageBox::No; };
    ASSERT_TRUE(check(feed({e})));
    ASSERT_EQ(offers().size(), 1);
    EXPECT_TRUE(offers().at(0).informativeText.contains(QLatin1String("mandatory update")));
    EXPECT_EQ(m_hooks.quits, 1);
    EXPECT_EQ(downloadRequests(), 0);
}

// No answer is set here, yet the download goes ahead. The installer must arrive whole at the
// download directory under its own file name.
TEST_F(UpdaterTest, AcceptedUpdateIsDownloadedVerifiedAndReported)
{
    // The installer comes through a 307; the feed's checksum is in capitals.
    SignalSpy<QString, QString> finished(&m_updater, &Updater::downloadFinished);
    ASSERT_TRUE(check(feed(
        {entry(QStringLiteral("2.1.0"), m_server.url(QStringLiteral("/redirect/setup.bin")), checksum().toUpper())})));
    // The download runs after checkingFinished, so this waits separately for downloadFinished.
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    const QString expected = m_updater.downloadDir() + QLatin1String("/setup.bin");
    // The first argument is the feed address, not the installer's address.
    EXPECT_EQ(finished.at(0).at(0).toString(), m_server.url(QStringLiteral("/files/update.json")));
    EXPECT_EQ(finished.at(0).at(1).toString(), expected);
    QFile file(expected);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), m_payload);
    // Both requests went out as the application.
    for (const QJsonObject &request : m_server.requests()) {
        EXPECT_EQ(request.value(QLatin1String("agent")).toString(), QStringLiteral("Skylace/2.0.0.120"));
    }
    // A finished download is reported, but nothing is launched.
    EXPECT_TRUE(m_hooks.launched.isEmpty());
}

// The registry is one shared instance that keeps a separate updater per address. a and b differ
// only in letter case and still get two updaters.
TEST(UpdaterRegistry, OneUpdaterPerAddressAndItsSignalsRepeated)
{
    // The application object is set up before the singleton is used.
    application();
    QSimpleUpdater *registry = QSimpleUpdater::instance();
    EXPECT_EQ(registry, QSimpleUpdater::instance());
    const QString a = QStringLiteral("https://127.0.0.1:1/a.json");
    const QString b = QStringLiteral("https://127.0.0.1:1/A.json");
    registry->setModuleChannel(a, 7);
    registry->setPlatformKey(b, QStringLiteral("windows"));
    EXPECT_NE(registry->updaterForUrl(a), registry->updaterForUrl(b));
    EXPECT_EQ(registry->updaterForUrl(a)->channel(), 7);
    // A platform key set for b does not change a, which keeps linux.
    EXPECT_EQ(registry->getPlatformKey(a), QStringLiteral("linux"));
    EXPECT_EQ(registry->getPlatformKey(b), QStringLiteral("windows"));
    EXPECT_EQ(registry->getUserAgentString(a), QStringLiteral("Skylace/2.0.0.120"));

    HookRecorder hooks;
    SignalSpy<QString> finished(registry, &QSimpleUpdater::checkingFinished);
    // The address is unreachable, yet the registry still emits its own checkingFinished, naming
    // the address that was checked.
    registry->checkForUpdates(a);
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(finished.at(0).at(0).toString(), a);
}

#ifdef SKYLACE_PROBE
// The probe binary runs twice against the same feed: once declining, once accepting. Its JSON
// output is then checked.
TEST_F(UpdaterTest, ProbeChecksDownloadsAndVerifies)
{
    m_server.writeFile(QStringLiteral("update.json"), feed({entry(QStringLiteral("2.1.0"), download(), checksum())}));
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME and XDG_DATA_HOME point into the scratch directory, so anything the probe writes there
    // goes away with the test.
    environment.insert(QStringLiteral("HOME"), m_scratch.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_scratch.path() + QLatin1String("/data"));
    probe.setProcessEnvironment(environment);
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "declined");
        QStringList arguments{QStringLiteral("update"),    m_server.url(QStringLiteral("/files/update.json")),
                              QStringLiteral("--ca"),      m_server.certificatePath(),
                              QStringLiteral("--version"), QStringLiteral("2.0.0")};
        if (accept) {
            arguments << QStringLiteral("--accept");
        }
        probe.start(QStringLiteral(SKYLACE_PROBE), arguments);
        // This gives each run up to 60000 ms, that is, one minute.
        ASSERT_TRUE(probe.waitForFinished(60000));
        // If the exit code is not 0, the probe's stderr goes into the failure message.
        ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().constData();
        const QJsonObject result = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
        EXPECT_TRUE(result.value(QLatin1String("available")).toBool());
        EXPECT_EQ(result.value(QLatin1String("latest")).toString(), QStringLiteral("2.1.0"));
        // Only an accepted run downloads and verifies the file, so verified must match accept.
        EXPECT_EQ(result.value(QLatin1String("verified")).toBool(), accept);
        const QString file = result.value(QLatin1String("file")).toString();
        if (accept) {
            QFile downloaded(file);
            ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly)) << file.toStdString();
            EXPECT_EQ(downloaded.readAll(), m_payload);
        } else {
            // A declined run downloads nothing, so it names no file.
            EXPECT_TRUE(file.isEmpty());
        }
    }
}
#endif

} // namespace
