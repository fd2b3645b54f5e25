// The installer download: size and time texts, the file under its final
// name, verification before anything is handed on, and every failure ending
// in the error box with nothing left to launch. Each download runs against
// feedserver.py on 127.0.0.1.

#include "downloader.h"
#include "support_updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace updatertesting;

namespace {

// Compared verbatim with the text of the Critical prompts.
constexpr char kCouldNotVerify[] = "The downloaded update could not be verified.";
constexpr char kCannotExecute[] = "Cannot execute downloaded package!";
constexpr char kNotSecure[] = "The update address is not secure.";

// Sizes are truncated, not rounded, and MB is the largest unit: 1048575 bytes is 1023.999 KB and
// reads 1023 KB, 5 * 1048576 + 524288 is 5.5 MB and reads 5 MB, and 5368709120 is 5 GiB and reads
// 5120 MB.
TEST(DownloaderTexts, SizeTextSwitchesUnitsAtEachPowerOf1024)
{
    const struct {
        qint64 bytes;
        const char *text;
    } rows[] = {
        {0, "0 bytes"},    {1023, "1023 bytes"},           {1024, "1 KB"},          {1048575, "1023 KB"},
        {1048576, "1 MB"}, {5 * 1048576 + 524288, "5 MB"}, {5368709120, "5120 MB"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(Downloader::sizeText(row.bytes), QString::fromLatin1(row.text)) << row.bytes;
    }
}

// Up to 60 s reads in seconds, 0 and 1.4 both giving 1 second; up to 120 minutes in minutes, 90 s
// rounding up to 2 minutes; beyond that in hours prefixed with about; infinity and NaN read
// unknown.
TEST(DownloaderTexts, TimeTextRoundsToTheUnitOfTheRemainingTime)
{
    const struct {
        double seconds;
        const char *text;
    } rows[] = {
        {30, "30 seconds"},        {1.4, "1 second"},
        {0, "1 second"},           {60, "60 seconds"},
        {61, "1 minute"},          {90, "2 minutes"},
        {7200, "120 minutes"},     {7201, "about 2 hours"},
        {36000, "about 10 hours"}, {std::numeric_limits<double>::infinity(), "unknown"},
        {std::nan(""), "unknown"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(Downloader::remainingText(row.seconds), QString::fromLatin1(row.text)) << row.seconds;
    }
}

// Received over elapsed gives 104857.6 bytes/s, and the 9437184 bytes left take 90 s at that rate,
// which reads 2 minutes by the rounding checked above.
TEST(DownloaderTexts, TimeTextEstimatesFromTheRateSoFar)
{
    // 1 MB of 10 MB in 10 s leaves 90 s.
    EXPECT_EQ(Downloader::timeRemainingText(1048576, 10485760, 10), QStringLiteral("2 minutes"));
    // Nothing received yet: no estimate, rather than a division by zero.
    EXPECT_EQ(Downloader::timeRemainingText(0, 10485760, 10), QStringLiteral("unknown"));
    // No time passed: the label is left as it is.
    EXPECT_TRUE(Downloader::timeRemainingText(1024, 4096, 0).isNull());
}

// One downloader takes every name in turn, so each rejected name must replace the valid one set
// before it; the empty name, the dot names and the names here with a slash or backslash all give
// kFallbackFileName.
TEST(DownloaderNames, UnusableFileNamesBecomeTheFallback)
{
    application();
    Downloader downloader;
    const struct {
        const char *given;
        const char *kept;
    } rows[] = {
        {"Skylace-2.1.0.run", "Skylace-2.1.0.run"},
        {"", kFallbackFileName},
        {".", kFallbackFileName},
        {"..", kFallbackFileName},
        {"../evil", kFallbackFileName},
        {"a\\b", kFallbackFileName},
    };
    for (const auto &row : rows) {
        downloader.setFileName(QString::fromLatin1(row.given));
        EXPECT_EQ(downloader.fileName(), QString::fromLatin1(row.kept)) << row.given;
    }
}

// The widgets are found by object name; before any download the Open button is both disabled and
// hidden.
TEST(DownloaderForm, ShowsItsPictureAndOffersNothingToOpenYet)
{
    application();
    Downloader downloader;
    const QPixmap picture = downloader.findChild<QLabel *>("updater_icon")->pixmap();
    EXPECT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(96, 96));
    auto *open = downloader.findChild<QPushButton *>("openButton");
    EXPECT_FALSE(open->isEnabled());
    EXPECT_TRUE(open->isHidden());
    EXPECT_EQ(downloader.windowTitle(), QStringLiteral("Updater"));
}

// A Downloader set up on a scratch download folder, with the served file's
// checksum expected.
class DownloaderTest : public ::testing::Test {
protected:
    // m_downloader is declared last, so it is built after the hooks are installed and destroyed
    // before they and the server go; the download folder is only named here, not created.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isRunning());
        m_server.trustOnlyServer();
        m_server.writeFile(QStringLiteral("setup.bin"), m_payload);
        m_folder = m_scratch.path() + QLatin1String("/Downloads");
        m_downloader.setDownloadDir(m_folder);
        m_downloader.setFileName(QStringLiteral("setup.bin"));
        m_downloader.setExpectedSha256(sha256Hex(m_payload));
    }

    // Starts a download of `url` and waits until it has ended one way or
    // another: finished, an error box, or the reply dropped.
    void download(const QString &url)
    {
        // EXPECT rather than ASSERT, so a download still running after the default 15 s is
        // reported and the checks after it still run.
        m_downloader.startDownload(QUrl(url));
        EXPECT_TRUE(waitFor([&] { return !m_downloader.isDownloading(); }));
    }

    QString finalPath() const { return m_folder + QLatin1String("/setup.bin"); }
    QString partialPath() const { return finalPath() + QLatin1String(".part"); }
    QString label(const char *name) const { return m_downloader.findChild<QLabel *>(name)->text(); }
    // A missing final file reads as empty, which then differs from m_payload.
    QByteArray finalBytes() const
    {
        QFile file(finalPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList errorTexts() const
    {
        QStringList texts;
        for (const UpdatePrompt &p : m_hooks.withIcon(QMessageBox::Critical)) {
            texts << p.text;
        }
        return texts;
    }

    FeedServer m_server;
    HookRecorder m_hooks;
    QTemporaryDir m_scratch;
    QString m_folder;
    // Large enough to arrive in many pieces.
    QByteArray m_payload = installerBytes(300 * 1024 + 17);
    Downloader m_downloader;
};

TEST_F(DownloaderTest, CompleteDownloadsAreRenamedVerifiedAndOffered)
{
    // With and without an announced size, and through a 307: the same bytes
    // under the final name, stale files of an earlier attempt gone.
    for (const char *route : {"/files/setup.bin", "/chunked/setup.bin", "/redirect/setup.bin"}) {
        SCOPED_TRACE(route);
        m_hooks.prompts.clear();
        QDir().mkpath(m_folder);
        // A stale partial file of the same name is planted first and must be gone afterwards.
        QFile stale(partialPath());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("left over from an earlier attempt");
        stale.close();
        SignalSpy<QString, QString> finished(&m_downloader, &Downloader::downloadFinished);
        // This id comes back as the first argument of downloadFinished, with the final path as the
        // second; a new spy for each route starts its count at zero.
        m_downloader.setUrlId(QStringLiteral("feed-id"));

        download(m_server.url(QString::fromLatin1(route)));

        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toString(), QStringLiteral("feed-id"));
        EXPECT_EQ(finished.at(0).at(1).toString(), finalPath());
        EXPECT_EQ(finalBytes(), m_payload);
        EXPECT_FALSE(QFile::exists(partialPath()));
        EXPECT_TRUE(errorTexts().isEmpty()) << errorTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(label("downloadLabel"), QStringLiteral("Download complete!"));
        // The install prompt came and was cancelled: nothing launched.
        EXPECT_EQ(m_hooks.withIcon(QMessageBox::Question).size(), 1);
        // The recorder's default answers Cancel to an OK/Cancel prompt, so nothing launches here.
        EXPECT_TRUE(m_hooks.launched.isEmpty());
        EXPECT_EQ(m_hooks.quits, 0);
    }
}

TEST_F(DownloaderTest, InstallPromptAnswers)
{
    // OK hands the verified file to the desktop and quits once it started;
    // a failed start shows the error box and keeps running; Cancel keeps the
    // file and offers "Open", and quits only for a mandatory update.
    const struct {
        const char *name;
        QMessageBox::StandardButton answer;
        bool mandatory;
        bool launchWorks;
        int launches;
        int quits;
        bool errorBox;
        bool openOffered;
    } rows[] = {
        {"OK", QMessageBox::Ok, false, true, 1, 1, false, false},
        {"OK, start fails", QMessageBox::Ok, false, false, 1, 0, true, false},
        {"Cancel", QMessageBox::Cancel, false, true, 0, 0, false, true},
        {"Cancel, mandatory", QMessageBox::Cancel, true, true, 0, 1, false, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        m_hooks.prompts.clear();
        m_hooks.launched.clear();
        m_hooks.quits = 0;
        m_hooks.launchResult = row.launchWorks;
        // Only the OK/Cancel install prompt gets the row's answer and any error box is closed; the
        // lambda is replaced before each row's download.
        m_hooks.answer = [&row](const UpdatePrompt &p) {
            return p.buttons.testFlag(QMessageBox::Ok) ? row.answer : QMessageBox::Close;
        };
        // The same downloader and final path serve every row, so each row downloads the file
        // afresh over the previous one.
        m_downloader.setMandatoryUpdate(row.mandatory);
        download(m_server.url(QStringLiteral("/files/setup.bin")));

        EXPECT_EQ(m_hooks.launched.size(), row.launches);
        if (!m_hooks.launched.isEmpty()) {
            EXPECT_EQ(m_hooks.launched.at(0), finalPath());
        }
        EXPECT_EQ(m_hooks.quits, row.quits);
        EXPECT_EQ(errorTexts().size(), row.errorBox ? 1 : 0);
        EXPECT_EQ(m_downloader.findChild<QPushButton *>("openButton")->isEnabled(), row.openOffered);
        EXPECT_EQ(finalBytes(), m_payload);
    }
}

TEST_F(DownloaderTest, FileReplacedAfterTheDownloadIsNotLaunched)
{
    // This download ends at the default Cancel, leaving the file and the Open button; the file is
    // then overwritten, so Open must verify again before launching and deletes what fails.
    download(m_server.url(QStringLiteral("/files/setup.bin")));
    ASSERT_EQ(finalBytes(), m_payload);
    QFile swapped(finalPath());
    ASSERT_TRUE(swapped.open(QIODevice::WriteOnly));
    swapped.write("something else");
    swapped.close();

    m_hooks.answer = [](const UpdatePrompt &) { return QMessageBox::Ok; };
    m_downloader.findChild<QPushButton *>("openButton")->click();
    EXPECT_TRUE(m_hooks.launched.isEmpty());
    EXPECT_EQ(errorTexts(), QStringList{QString::fromLatin1(kCouldNotVerify)});
    EXPECT_FALSE(QFile::exists(finalPath()));
}

TEST_F(DownloaderTest, WrongChecksumDeletesTheFileAndNeverLaunches)
{
    m_downloader.setExpectedSha256(sha256Hex("some other installer"));
    // Every OK is taken, so only the failed verification keeps the file from launching.
    m_hooks.answer = [](const UpdatePrompt &p) {
        return p.buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Close;
    };
    SignalSpy<QString, QString> finished(&m_downloader, &Downloader::downloadFinished);
    download(m_server.url(QStringLiteral("/files/setup.bin")));

    EXPECT_EQ(errorTexts(), QStringList{QString::fromLatin1(kCouldNotVerify)});
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(m_hooks.launched.isEmpty());
    EXPECT_FALSE(QFile::exists(finalPath()));
    EXPECT_FALSE(QFile::exists(partialPath()));
    EXPECT_NE(label("downloadLabel"), QStringLiteral("Download complete!"));
}

TEST_F(DownloaderTest, MissingChecksumRequestsNothing)
{
    // With no expected checksum the download is refused before it starts: this test's fresh server
    // logs no request at all.
    m_downloader.setExpectedSha256(QString());
    download(m_server.url(QStringLiteral("/files/setup.bin")));
    EXPECT_EQ(errorTexts(), QStringList{QString::fromLatin1(kCouldNotVerify)});
    EXPECT_EQ(m_server.requests().size(), 0);
}

TEST_F(DownloaderTest, FailedRequestsShowTheErrorBoxAndOfferNothing)
{
    // An http address is refused before any request, and an https one that
    // is redirected to http in the toolkit, both saying why; one that
    // redirects without end and a missing file fail in the toolkit.
    const struct {
        const char *name;
        QString url;
        const char *error;
    } rows[] = {
        {"plain http", m_server.httpUrl(QStringLiteral("/files/setup.bin")), kNotSecure},
        {"redirect to http", m_server.url(QStringLiteral("/to-http/setup.bin")), kNotSecure},
        {"redirect loop", m_server.url(QStringLiteral("/loop/0")), kCannotExecute},
        {"not found", m_server.url(QStringLiteral("/files/absent.bin")), kCannotExecute},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        m_hooks.prompts.clear();
        SignalSpy<QString, QString> finished(&m_downloader, &Downloader::downloadFinished);
        download(row.url);
        EXPECT_EQ(errorTexts(), QStringList{QString::fromLatin1(row.error)});
        EXPECT_EQ(finished.count(), 0);
        EXPECT_FALSE(QFile::exists(finalPath()));
        EXPECT_FALSE(QFile::exists(partialPath()));
        EXPECT_TRUE(m_hooks.launched.isEmpty());
        EXPECT_NE(label("downloadLabel"), QStringLiteral("Download complete!"));
    }
    EXPECT_EQ(m_server.requestCount(QStringLiteral("http")), 0);
    // Counts the log entries of the loop route, each redirect hop being one request.
    int loopHops = 0;
    for (const QJsonObject &request : m_server.requests()) {
        loopHops += request.value(QLatin1String("path")).toString().startsWith(QLatin1String("/loop/")) ? 1 : 0;
    }
    // The first request and at most five redirections.
    EXPECT_LE(loopHops, 6);
}

TEST_F(DownloaderTest, MandatoryUpdateQuitsWhenTheDownloadFails)
{
    // A failed mandatory download shows one error box and quits exactly once.
    m_downloader.setMandatoryUpdate(true);
    download(m_server.url(QStringLiteral("/files/absent.bin")));
    EXPECT_EQ(errorTexts().size(), 1);
    EXPECT_EQ(m_hooks.quits, 1);
}

TEST_F(DownloaderTest, UnwritableFolderOrNameFailsWithoutCompleting)
{
    // A download folder that cannot be made (a file stands in its way; the
    // tests may run as root, for whom permission bits do not count), and a
    // final name that a folder occupies so the rename fails.
    QFile blocker(m_scratch.path() + QLatin1String("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString blockedFolder = m_scratch.path() + QLatin1String("/blocker/Downloads");

    // The blocked folder runs first; the second pass points back at m_folder.
    for (const bool blockFolder : {true, false}) {
        SCOPED_TRACE(blockFolder ? "folder blocked" : "name blocked");
        m_hooks.prompts.clear();
        if (blockFolder) {
            m_downloader.setDownloadDir(blockedFolder);
        } else {
            m_downloader.setDownloadDir(m_folder);
            // mkpath also creates m_folder, and the folder with content at the final path makes
            // moving the finished file there fail.
            ASSERT_TRUE(QDir().mkpath(finalPath() + QLatin1String("/occupied")));
        }
        SignalSpy<QString, QString> finished(&m_downloader, &Downloader::downloadFinished);
        download(m_server.url(QStringLiteral("/chunked/setup.bin")));

        EXPECT_EQ(errorTexts(), QStringList{QString::fromLatin1(kCannotExecute)});
        EXPECT_EQ(finished.count(), 0);
        EXPECT_NE(label("downloadLabel"), QStringLiteral("Download complete!"));
        // Checked under downloadDir(), whichever folder the pass used.
        EXPECT_FALSE(QFile::exists(m_downloader.downloadDir() + QLatin1String("/setup.bin.part")));
        EXPECT_TRUE(m_hooks.launched.isEmpty());
    }
}

TEST_F(DownloaderTest, TimeTextReadsUnknownBeforeAnythingArrives)
{
    // No events are processed between the start and the checks, so the label and the visible
    // window are set as the download starts, before any reply data.
    m_downloader.startDownload(QUrl(m_server.url(QStringLiteral("/slow/setup.bin"))));
    EXPECT_EQ(label("timeLabel"), QStringLiteral("Time remaining: unknown"));
    EXPECT_TRUE(m_downloader.isVisible());
}

TEST_F(DownloaderTest, StopThenYesEndsQuietly)
{
    // The default answers Yes to the Yes/No stop question, so Stop ends the download; the wait for
    // progress puts the stop mid-transfer.
    for (const bool mandatory : {false, true}) {
        SCOPED_TRACE(mandatory ? "mandatory" : "optional");
        m_hooks.prompts.clear();
        m_hooks.quits = 0;
        m_downloader.setMandatoryUpdate(mandatory);
        SignalSpy<QString, QString> finished(&m_downloader, &Downloader::downloadFinished);
        m_downloader.startDownload(QUrl(m_server.url(QStringLiteral("/slow/setup.bin"))));
        auto *progress = m_downloader.findChild<QProgressBar *>("progressBar");
        ASSERT_TRUE(waitFor([&] { return progress->value() > 0; }));

        m_downloader.findChild<QPushButton *>("stopButton")->click();
        ASSERT_TRUE(waitFor([&] { return !m_downloader.isDownloading(); }));
        // One more pass of events lets work queued by the stop run before the checks.
        QCoreApplication::processEvents();

        // The stop question is the only prompt: neither an error box nor an install prompt follows
        // it.
        ASSERT_EQ(m_hooks.prompts.size(), 1);
        EXPECT_EQ(m_hooks.prompts.at(0).title, QStringLiteral("Updater"));
        EXPECT_TRUE(errorTexts().isEmpty());
        EXPECT_EQ(finished.count(), 0);
        EXPECT_FALSE(m_downloader.isVisible());
        EXPECT_FALSE(QFile::exists(finalPath()));
        EXPECT_FALSE(QFile::exists(partialPath()));
        EXPECT_EQ(m_hooks.quits, mandatory ? 1 : 0);
    }
}

TEST_F(DownloaderTest, StopThenNoKeepsDownloading)
{
    // No answers the stop question so the download goes on, and Cancel answers anything else, such
    // as the install prompt, so the finished file is not launched.
    m_hooks.answer = [](const UpdatePrompt &p) {
        return p.buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Cancel;
    };
    SignalSpy<QString, QString> finished(&m_downloader, &Downloader::downloadFinished);
    m_downloader.startDownload(QUrl(m_server.url(QStringLiteral("/slow/setup.bin"))));
    auto *progress = m_downloader.findChild<QProgressBar *>("progressBar");
    ASSERT_TRUE(waitFor([&] { return progress->value() > 0; }));
    m_downloader.findChild<QPushButton *>("stopButton")->click();
    // The whole file must still arrive within 30 s and match the payload byte for byte.
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 30000));
    EXPECT_EQ(finalBytes(), m_payload);
}

} // namespace
