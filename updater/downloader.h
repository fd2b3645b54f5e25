#pragma once
// Downloads the installer an update names, shows the progress in a small
// window, verifies the file against the feed's SHA-256 and offers to start
// it.
//
// Thread contract: GUI thread only. The owning Updater creates one and calls
// startDownload; the download runs on the toolkit's network signals, and the
// result comes back as downloadFinished once the file is complete, verified
// and under its final name. Stop (cancelDownload) can end it at any time.
// Prompts, launching and quitting go through updaterHooks().
//
// The file is written as it arrives, never held whole in memory, and the
// download ends as a failure when it goes past its announced length, past
// UpdateSafety::limits().unannouncedDownloadBytes without one, when its disk
// would keep less than minimumFreeDiskBytes free, or when nothing arrives
// for transferTimeoutMs. Every failure, a cancel and the application's quit
// remove the partial file.

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;

namespace Ui {
class Downloader;
}

// The suffix of a download that is not complete yet.
inline constexpr char kPartialSuffix[] = ".part";
// The file name used when the download address names none.
inline constexpr char kFallbackFileName[] = "QSU_Update.bin";

class Downloader : public QWidget {
    Q_OBJECT

public:
    explicit Downloader(QWidget *parent = nullptr);
    ~Downloader() override;

    QString urlId() const { return m_urlId; }
    QString fileName() const { return m_fileName; }
    QString userAgentString() const { return m_userAgent; }
    QString expectedSha256() const { return m_expectedSha256; }
    bool useCustomInstallProcedures() const { return m_useCustomInstallProcedures; }
    bool mandatoryUpdate() const { return m_mandatoryUpdate; }
    // The download folder's absolute path.
    QString downloadDir() const;
    // Points the download folder at `downloadDir` when its absolute path
    // differs from it.
    void setDownloadDir(const QString &downloadDir);
    // True while a download is running.
    bool isDownloading() const { return m_reply != nullptr; }

    // "1023 bytes", "1 KB" (from 1024), "1 MB" (from 1048576); truncated.
    static QString sizeText(qint64 bytes);
    // The estimate for `seconds` still to go: "about %1 hours" above two
    // hours, "%1 minutes" above a minute, else "%1 seconds" (rounded; "about
    // one hour", "1 minute", "1 second" for one). An infinite or undefined
    // estimate reads "unknown".
    static QString remainingText(double seconds);
    // The estimate after `elapsedSeconds` with `received` of `total` bytes;
    // a null text when no time has passed yet (the label is left alone).
    static QString timeRemainingText(qint64 received, qint64 total, qint64 elapsedSeconds);

signals:
    // The file is complete, verified and at `filepath`.
    void downloadFinished(const QString &url, const QString &filepath);

public slots:
    void setUrlId(const QString &url);
    // Starts (or restarts) the download. Only an https address is requested,
    // and only when a SHA-256 to check the file against has been set.
    void startDownload(const QUrl &url);
    // The file's name in the download folder; an empty name, "." or "..", or
    // one that holds a path separator becomes kFallbackFileName.
    void setFileName(const QString &file);
    void setUserAgentString(const QString &agent);
    void setUseCustomInstallProcedures(bool custom);
    void setMandatoryUpdate(bool mandatory_update);
    // The SHA-256 (64 hex digits) the finished file must have.
    void setExpectedSha256(const QString &sha256);

private slots:
    void finished();
    bool openDownload();
    void installUpdate();
    void cancelDownload();
    void calculateSizes(qint64 received, qint64 total);
    void updateProgress(qint64 received, qint64 total);
    void calculateTimeRemaining(qint64 received, qint64 total);
    void onReadyRead();
    void onRedirected(const QUrl &url);
    void clearUp();
    // Ends a running download quietly and removes its partial file (Stop,
    // the application's quit, destruction).
    void abandon();

private:
    QString partialPath() const;
    QString finalPath() const;
    void removeDownloadFiles();
    // Appends what the reply has to the partial file; false on any failure
    // or when a limit is passed.
    bool writeAvailable();
    // Whether the download folder's disk keeps enough free space after
    // `incoming` more bytes.
    bool diskKeepsEnoughFree(qint64 incoming) const;
    // How an error box ends: a failed download of a mandatory update quits;
    // an update that cannot be trusted (not secure, not verified) never
    // does, or a broken feed would close the program at every start.
    enum class AfterError { QuitIfMandatory, KeepRunning };
    // Drops the reply and the partial file, then shows the error box.
    void failDownload(const QString &message, AfterError after = AfterError::QuitIfMandatory);
    // The critical "Error" box.
    void showError(const QString &message, AfterError after = AfterError::QuitIfMandatory);
    void quitIfMandatory();

    Ui::Downloader *m_ui;
    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_reply;
    QFile m_partFile;
    QString m_urlId;
    QString m_fileName;
    QDir m_downloadDir;
    QString m_userAgent;
    QString m_expectedSha256;
    // The finished file this download verified; only it is ever launched.
    QString m_verifiedPath;
    qint64 m_startTime = 0;
    // Bytes written to the partial file by this attempt.
    qint64 m_written = 0;
    // m_written at which the disk's free space is looked at next.
    qint64 m_nextDiskCheck = 0;
    // The running download was ended on purpose: its end is no failure.
    bool m_abandoned = false;
    bool m_useCustomInstallProcedures = false;
    bool m_mandatoryUpdate = false;
};
