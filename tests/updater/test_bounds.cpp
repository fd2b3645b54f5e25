// What a broken or hostile server can cost: feeds and downloads that are
// too long, endless or silent each end in bounded time and memory, leave no
// partial file and start nothing. Each runs against feedserver.py on
// 127.0.0.1, with the time limits shortened through UpdateSafety::limits.

#include "downloader.h"
#include "support_peakmemory.h"
#include "support_updater.h"
#include "updater.h"
#include "updatesafety.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace updatertesting;

namespace {

// Compared verbatim with the text of the Critical prompts, so they must match the code under test
// character for character.
constexpr char kCouldNotVerify[] = "The downloaded update could not be verified.";
constexpr char kCannotExecute[] = "Cannot execute downloaded package!";
constexpr char kNotSecure[] = "The update address is not secure.";
// The most a bounded request may add to the process's peak memory.
constexpr qint64 kMemoryGrowthKb = 50 * 1024;

// Each test gets its own server, certificate, hook recorder and scratch folder; members are built
// in declaration order, so the hooks are in place before any Updater or Downloader the test body
// makes.
class BoundsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Trust has to be set again for every test because each FeedServer makes a new
        // certificate; the Downloads folder is only named here, not created.
        ASSERT_TRUE(m_server.isRunning());
        m_server.trustOnlyServer();
        m_folder = m_scratch.path() + QLatin1String("/Downloads");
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
};

TEST_F(BoundsTest, FeedsBeyondTheLimitsEndAsAFailedCheck)
{
    // A valid feed offering an update, padded to `size` bytes.
    const auto paddedFeed = [this](qint64 size) {
        QByteArray document = feed(
            {entry(QStringLiteral("2.1.0"), m_server.url(QStringLiteral("/files/setup.bin")), sha256Hex("installer"))});
        // Trailing spaces keep the document valid JSON while bringing its length to exactly size,
        // which is expected to exceed the unpadded length.
        document.append(QByteArray(size - document.size(), ' '));
        return document;
    };
    // Read from a default Limits before any scope is set, so the two files sit exactly at and one
    // byte over the feed cap that every row keeps, since rows change only the timeouts.
    const qint64 cap = UpdateSafety::Limits().feedBytes;
    m_server.writeFile(QStringLiteral("under.json"), paddedFeed(cap));
    m_server.writeFile(QStringLiteral("over.json"), paddedFeed(cap + 1));

    const struct {
        const char *name;
        const char *path;
        int transferTimeoutMs;
        int feedTimeoutMs;
        bool offered;
    } rows[] = {
        // The limit itself is still read.
        {"at the cap, no length", "/chunked/under.json", 30000, 60000, true},
        {"over the cap, announced", "/files/over.json", 30000, 60000, false},
        {"over the cap, no length", "/chunked/over.json", 30000, 60000, false},
        {"endless", "/endless", 30000, 60000, false},
        // Bytes keep coming, but the whole request has a deadline.
        {"trickling without end", "/trickle", 30000, 1500, false},
        // Headers, then nothing.
        {"silent", "/silent", 700, 60000, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        UpdateSafety::Limits limits;
        limits.transferTimeoutMs = row.transferTimeoutMs;
        limits.feedTimeoutMs = row.feedTimeoutMs;
        // The row's limits hold only while scope lives, that is for this pass; prompts of earlier
        // rows are cleared so the count checked below is this row's alone.
        UpdateSafety::ScopedLimits scope(limits);
        m_hooks.prompts.clear();
        // Declining the offer keeps the check from going on to a download, so only the feed
        // request is timed and measured.
        m_hooks.answer = [](const UpdatePrompt &) { return QMessageBox::No; };

        Updater updater;
        updater.setChannel(1);
        updater.setUrl(m_server.url(QString::fromLatin1(row.path)));
        SignalSpy<QString> finished(&updater, &Updater::checkingFinished);
        // The peak is reset before the baseline is read, so the difference taken later is the
        // growth during this check alone.
        memorytesting::resetPeakResident();
        const qint64 peakBefore = memorytesting::peakResidentKiB();
        QElapsedTimer clock;
        clock.start();
        updater.checkForUpdates();
        // This ASSERT ends the whole test, not only the row, when checkingFinished has not come in
        // 20 s; a finish between 10 s and 20 s still fails the time check after it.
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 20000));

        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_LT(memorytesting::peakResidentKiB() - peakBefore, kMemoryGrowthKb);
        EXPECT_EQ(updater.updateAvailable(), row.offered);
        // Only the at-the-cap row offers the update, and then exactly one prompt is seen; every
        // other row ends with none.
        EXPECT_EQ(m_hooks.prompts.size(), row.offered ? 1 : 0);
    }
}

// How one download went: how long it took, how much it added to the
// process's peak memory, and whether it ended at all.
struct DownloadRun {
    qint64 elapsedMs = 0;
    qint64 peakGrowthKb = 0;
    // Stays false when the downloader is still busy after runDownload's 30 s wait, and elapsedMs
    // then reads about 30000.
    bool ended = false;
};

// Starts the download and turns the event loop until isDownloading() goes false or 30 s pass,
// timing the run and measuring peak growth from a fresh reset.
DownloadRun runDownload(Downloader &downloader, const QString &url)
{
    DownloadRun run;
    memorytesting::resetPeakResident();
    const qint64 peakBefore = memorytesting::peakResidentKiB();
    QElapsedTimer clock;
    clock.start();
    downloader.startDownload(QUrl(url));
    run.ended = waitFor([&] { return !downloader.isDownloading(); }, 30000);
    run.elapsedMs = clock.elapsed();
    run.peakGrowthKb = memorytesting::peakResidentKiB() - peakBefore;
    return run;
}

TEST_F(BoundsTest, DownloadsBeyondTheLimitsFailAndLeaveNothing)
{
    // 1 << 20 = 1,048,576 repeatable bytes; its checksum is expected in every row, so only a
    // complete, unaltered copy could pass.
    const QByteArray payload = installerBytes(1 << 20);
    m_server.writeFile(QStringLiteral("setup.bin"), payload);

    // Every row allows qint64(96) << 20 = 100,663,296 bytes without an announced length, nearly
    // twice the 50 MiB memory bound; the disk rows demand 1 << 62 bytes free, and the silent row
    // cuts the transfer timeout to 700 ms.
    const struct {
        const char *name;
        const char *path;
        qint64 unannouncedBytes;
        qint64 minimumFree;
        int transferTimeoutMs;
    } rows[] = {
        // More than the process may hold: it must go to disk as it comes.
        {"endless, no length", "/endless", qint64(96) << 20, UpdateSafety::Limits().minimumFreeDiskBytes, 30000},
        {"longer than announced", "/longer/setup.bin", qint64(96) << 20, UpdateSafety::Limits().minimumFreeDiskBytes,
         30000},
        {"silent", "/silent", qint64(96) << 20, UpdateSafety::Limits().minimumFreeDiskBytes, 700},
        // No disk keeps this much free.
        {"disk would fill", "/files/setup.bin", qint64(96) << 20, qint64(1) << 62, 30000},
        {"disk would fill, no length", "/chunked/setup.bin", qint64(96) << 20, qint64(1) << 62, 30000},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        UpdateSafety::Limits limits;
        limits.unannouncedDownloadBytes = row.unannouncedBytes;
        limits.minimumFreeDiskBytes = row.minimumFree;
        limits.transferTimeoutMs = row.transferTimeoutMs;
        UpdateSafety::ScopedLimits scope(limits);
        m_hooks.prompts.clear();
        // OK is taken wherever it is offered and anything else is closed, so an error box is
        // dismissed rather than left waiting.
        m_hooks.answer = [](const UpdatePrompt &p) {
            return p.buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Close;
        };

        Downloader downloader;
        downloader.setDownloadDir(m_folder);
        downloader.setFileName(QStringLiteral("setup.bin"));
        downloader.setExpectedSha256(sha256Hex(payload));
        SignalSpy<QString, QString> finished(&downloader, &Downloader::downloadFinished);
        const DownloadRun run = runDownload(downloader, m_server.url(QString::fromLatin1(row.path)));

        // Every row has to end in exactly the generic download error, with no downloadFinished, no
        // partial or final file and nothing launched.
        ASSERT_TRUE(run.ended);
        EXPECT_LT(run.elapsedMs, 20000);
        EXPECT_LT(run.peakGrowthKb, kMemoryGrowthKb);
        EXPECT_EQ(errorTexts(), QStringList{QString::fromLatin1(kCannotExecute)});
        EXPECT_EQ(finished.count(), 0);
        EXPECT_EQ(partialFiles(m_folder), QStringList());
        EXPECT_FALSE(QFile::exists(m_folder + QLatin1String("/setup.bin")));
        EXPECT_TRUE(m_hooks.launched.isEmpty());
    }
}

TEST_F(BoundsTest, LargeDownloadGoesToDiskAsItArrives)
{
    // Twice the memory bound, under its announced length.
    QString checksum;
    {
        // The payload lives only in this block: 100 << 20 = 104,857,600 bytes, released once
        // written to disk and before runDownload resets the peak, so that copy is not part of the
        // measured growth.
        const QByteArray payload = installerBytes(100 << 20);
        checksum = sha256Hex(payload);
        m_server.writeFile(QStringLiteral("large.bin"), payload);
    }
    Downloader downloader;
    downloader.setDownloadDir(m_folder);
    downloader.setFileName(QStringLiteral("large.bin"));
    downloader.setExpectedSha256(checksum);
    SignalSpy<QString, QString> finished(&downloader, &Downloader::downloadFinished);
    const DownloadRun run = runDownload(downloader, m_server.url(QStringLiteral("/files/large.bin")));

    ASSERT_TRUE(run.ended);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(errorTexts().isEmpty()) << errorTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_LT(run.peakGrowthKb, kMemoryGrowthKb);
    // Hashes the file on disk, so the check covers what was written rather than what passed
    // through memory.
    EXPECT_EQ(UpdateSafety::sha256OfFile(m_folder + QLatin1String("/large.bin")), checksum);
}

TEST_F(BoundsTest, UntrustworthyUpdatesAreRefusedWithoutQuitting)
{
    // A mandatory update whose file fails verification, or whose download
    // is sent to http, shows why and keeps the program running; a failed
    // request of one still quits.
    const QByteArray payload = installerBytes(64 * 1024);
    m_server.writeFile(QStringLiteral("setup.bin"), payload);
    const struct {
        const char *name;
        QString download;
        QString sha256;
        const char *error;
        int quits;
    } rows[] = {
        {"wrong checksum", m_server.url(QStringLiteral("/files/setup.bin")), sha256Hex("another installer"),
         kCouldNotVerify, 0},
        {"redirected to http", m_server.url(QStringLiteral("/to-http/setup.bin")), sha256Hex(payload), kNotSecure, 0},
        {"not found", m_server.url(QStringLiteral("/files/absent.bin")), sha256Hex(payload), kCannotExecute, 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        m_hooks.prompts.clear();
        m_hooks.quits = 0;
        // Yes to the offer, OK to installing, Close to the error.
        m_hooks.answer = [](const UpdatePrompt &p) {
            if (p.buttons.testFlag(QMessageBox::Yes)) {
                return QMessageBox::Yes;
            }
            return p.buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Close;
        };
        QJsonObject mandatory = entry(QStringLiteral("2.1.0"), row.download, row.sha256);
        mandatory.insert(QStringLiteral("mandatory-update"), true);
        // Each row rewrites update.json with its own mandatory entry before a fresh Updater checks
        // it; the served setup.bin is the same for all rows.
        m_server.writeFile(QStringLiteral("update.json"), feed({mandatory}));

        Updater updater;
        updater.setChannel(1);
        updater.setDownloadDir(m_folder);
        updater.setUrl(m_server.url(QStringLiteral("/files/update.json")));
        updater.checkForUpdates();
        // Waits, up to the default 15 s, until some error has been shown and the downloader has
        // stopped, so the checks below see the settled state.
        ASSERT_TRUE(waitFor([&] { return !errorTexts().isEmpty() && !updater.downloader()->isDownloading(); }));

        EXPECT_EQ(errorTexts(), QStringList{QString::fromLatin1(row.error)});
        EXPECT_EQ(m_hooks.quits, row.quits);
        EXPECT_TRUE(m_hooks.launched.isEmpty());
        EXPECT_EQ(partialFiles(m_folder), QStringList());
        EXPECT_FALSE(QFile::exists(m_folder + QLatin1String("/setup.bin")));
        if (row.quits == 0) {
            // Nothing is left on screen whose Stop would quit.
            EXPECT_FALSE(updater.downloader()->isVisible());
        }
    }
    // No row, the redirect to http included, reached the server over plain http.
    EXPECT_EQ(m_server.requestCount(QStringLiteral("http")), 0);
}

#ifdef SKYLACE_PROBE
TEST_F(BoundsTest, QuittingMidDownloadLeavesNoPartialFile)
{
    const QByteArray payload = installerBytes(2 << 20);
    m_server.writeFile(QStringLiteral("setup.bin"), payload);
    m_server.writeFile(
        QStringLiteral("update.json"),
        feed({entry(QStringLiteral("2.1.0"), m_server.url(QStringLiteral("/slow/setup.bin")), sha256Hex(payload))}));
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The probe runs as its own process with HOME and XDG_DATA_HOME inside the scratch folder, so
    // whatever it saves lands there and goes with it, and the offscreen platform means it needs no
    // display.
    environment.insert(QStringLiteral("HOME"), m_scratch.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_scratch.path() + QLatin1String("/data"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    // The slow route of a 2 << 20 byte file together with --quit-mid-download makes the quit come
    // while bytes are still arriving.
    probe.start(QStringLiteral(SKYLACE_PROBE),
                {QStringLiteral("update"), m_server.url(QStringLiteral("/files/update.json")), QStringLiteral("--ca"),
                 m_server.certificatePath(), QStringLiteral("--version"), QStringLiteral("2.0.0"),
                 QStringLiteral("--accept"), QStringLiteral("--quit-mid-download")});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_LT(clock.elapsed(), 30000);
    // A non-zero exit prints the probe's stderr with the failure.
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().constData();
    const QJsonObject result = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    // Something had arrived when the program quit, and was gone once the
    // event loop returned.
    EXPECT_GT(result.value(QLatin1String("received")).toDouble(), 0);
    EXPECT_LT(result.value(QLatin1String("received")).toDouble(), payload.size());
    // toBool(true) makes a missing key count as true, so a report lacking partialLeft or verified
    // fails instead of passing.
    EXPECT_FALSE(result.value(QLatin1String("partialLeft")).toBool(true));
    EXPECT_FALSE(result.value(QLatin1String("verified")).toBool(true));
    // The reported folder is also inspected directly, apart from the probe's own partialLeft
    // answer.
    const QString folder = result.value(QLatin1String("folder")).toString();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(partialFiles(folder), QStringList());
    EXPECT_FALSE(QFile::exists(folder + QLatin1String("/setup.bin")));
}
#endif

} // namespace
