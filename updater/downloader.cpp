/*
 * Downloads one update installer over https into a partial file, checks its SHA-256, renames it
 * into place and offers to start it, while a progress window is shown. startDownload checks the
 * address and the hash text, sends the request and connects the reply. onReadyRead appends each
 * chunk through writeAvailable, which enforces the length and free-disk limits, and finished
 * verifies the file and hands over to installUpdate and openDownload. Failures after the request
 * go through failDownload, which drops the reply and the partial file before showing the error via
 * updaterHooks. m_reply is the shared state: clearUp nulls it first, and handlers that find it
 * null or from another sender do nothing.
 */
#include "downloader.h"

#include "skylaceresources.h"
#include "ui_downloader.h"
#include "updaterhooks.h"
#include "updatesafety.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QIcon>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QStorageInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// What the toolkit may hold of a download beyond what has been written.
constexpr qint64 kDownloadReadBuffer = 1 << 20;
// How often (in bytes written) the disk's free space is looked at.
constexpr qint64 kDiskCheckInterval = 4 << 20;

} // namespace

// The download folder defaults to Downloads under the home directory until setDownloadDir changes
// it.
Downloader::Downloader(QWidget *parent)
    : QWidget(parent), m_ui(new Ui::Downloader), m_manager(new QNetworkAccessManager(this)),
      m_downloadDir(QDir::homePath() + QLatin1String("/Downloads/"))
{
    // The form's picture is a built-in resource.
    skylace::initResources();
    m_ui->setupUi(this);
    // Redirections are followed by the toolkit, never from https to http.
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);

    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowIcon(QIcon());
    // The Open button stays hidden until the user declines the install prompt in installUpdate.
    m_ui->openButton->setEnabled(false);
    m_ui->openButton->hide();
    connect(m_ui->stopButton, &QPushButton::clicked, this, &Downloader::cancelDownload);
    connect(m_ui->openButton, &QPushButton::clicked, this, &Downloader::installUpdate);
    // Quitting mid-download leaves no partial file behind.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Downloader::abandon);
    setFixedSize(minimumSizeHint());
}

Downloader::~Downloader()
{
    // Destroying the window mid-download removes the partial file, as quitting does.
    abandon();
    delete m_ui;
}

void Downloader::abandon()
{
    // With no reply running there is nothing to remove, and a finished download's file is left
    // alone.
    if (!m_reply) {
        return;
    }
    m_abandoned = true;
    clearUp();
    QFile::remove(partialPath());
}

QString Downloader::downloadDir() const
{
    return m_downloadDir.absolutePath();
}

void Downloader::setDownloadDir(const QString &downloadDir)
{
    // The comparison is against the text as given, so a relative path is set again even when it
    // names the same folder.
    if (m_downloadDir.absolutePath() != downloadDir) {
        m_downloadDir.setPath(downloadDir);
    }
}

void Downloader::setUrlId(const QString &url)
{
    m_urlId = url;
}

void Downloader::setFileName(const QString &file)
{
    // A name that is empty, a dot entry, or that holds a separator or NUL is replaced by the fixed
    // fallback name. The partial path and the final path are both built from this name.
    const bool unusable = file.isEmpty() || file == QLatin1String(".") || file == QLatin1String("..") ||
                          file.contains(QLatin1Char('/')) || file.contains(QLatin1Char('\\')) ||
                          file.contains(QChar(0));
    m_fileName = unusable ? QString::fromLatin1(kFallbackFileName) : file;
}

void Downloader::setUserAgentString(const QString &agent)
{
    m_userAgent = agent;
}

void Downloader::setUseCustomInstallProcedures(bool custom)
{
    m_useCustomInstallProcedures = custom;
}

void Downloader::setMandatoryUpdate(bool mandatory_update)
{
    m_mandatoryUpdate = mandatory_update;
}

void Downloader::setExpectedSha256(const QString &sha256)
{
    m_expectedSha256 = sha256;
}

QString Downloader::partialPath() const
{
    // Both paths come from m_fileName and m_downloadDir, so changing either while a download runs
    // makes later writes and the final rename use other files.
    return m_downloadDir.filePath(m_fileName + QLatin1String(kPartialSuffix));
}

QString Downloader::finalPath() const
{
    return m_downloadDir.filePath(m_fileName);
}

void Downloader::removeDownloadFiles()
{
    // The file is closed first so that the next write reopens it. It opens in append mode, so a
    // leftover file would otherwise be extended.
    m_partFile.close();
    QFile::remove(finalPath());
    QFile::remove(partialPath());
}

void Downloader::startDownload(const QUrl &url)
{
    m_ui->progressBar->setRange(0, 100);
    m_ui->progressBar->setValue(0);
    m_ui->stopButton->setText(tr("Stop"));
    m_ui->downloadLabel->setText(tr("Downloading updates"));
    m_ui->timeLabel->setText(tr("Time remaining") + QLatin1String(": ") + tr("unknown"));
    m_ui->openButton->setEnabled(false);
    m_ui->openButton->hide();

    // Any earlier reply is dropped before the new one starts. The last verified path is forgotten,
    // so openDownload cannot start an older file.
    clearUp();
    m_verifiedPath.clear();
    // An empty name goes through setFileName so that the fallback name is used.
    if (m_fileName.isEmpty()) {
        setFileName(QString());
    }

    // Nothing is requested from an address that is not https, and nothing
    // is fetched that could not be checked afterwards.
    if (!UpdateSafety::isSecureAddress(url)) {
        showError(tr("The update address is not secure."), AfterError::KeepRunning);
        return;
    }
    if (!UpdateSafety::isSha256Text(m_expectedSha256)) {
        showError(tr("The downloaded update could not be verified."), AfterError::KeepRunning);
        return;
    }

    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(UpdateSafety::kMaximumRedirects);
    if (!m_userAgent.isEmpty()) {
        request.setRawHeader("User-Agent", m_userAgent.toUtf8());
    }
    // The file comes as it is, so that its length is the announced one.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(UpdateSafety::limits().transferTimeoutMs);
    // The counters are reset before the request; m_nextDiskCheck at 0 makes the first chunk check
    // the disk.
    m_abandoned = false;
    m_written = 0;
    m_nextDiskCheck = 0;
    m_reply = m_manager->get(request);
    // The toolkit reads ahead only this far; the rest waits in the network.
    m_reply->setReadBufferSize(kDownloadReadBuffer);
    // The start time is in whole seconds, so timeRemainingText gives no estimate during the first
    // second.
    m_startTime = QDateTime::currentSecsSinceEpoch();

    if (!m_downloadDir.exists()) {
        m_downloadDir.mkpath(QStringLiteral("."));
    }
    // Leftovers of an earlier run under the same name are removed before any chunk arrives. The
    // reply's signals are connected in this same call, before control returns to the event loop,
    // so none is missed.
    removeDownloadFiles();

    connect(m_reply, &QNetworkReply::downloadProgress, this, &Downloader::updateProgress);
    connect(m_reply, &QNetworkReply::readyRead, this, &Downloader::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &Downloader::finished);
    connect(m_reply, &QNetworkReply::redirected, this, &Downloader::onRedirected);

    showNormal();
}

void Downloader::clearUp()
{
    m_partFile.close();
    if (m_reply) {
        // m_reply is cleared before the reply is closed and disconnected, so a handler reached
        // meanwhile finds no current download. deleteLater lets this run from inside the reply's
        // own signal.
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->close();
        reply->deleteLater();
    }
}

void Downloader::onRedirected(const QUrl &url)
{
    // Each redirection is held to the same address test as the first request.
    if (!UpdateSafety::isSecureAddress(url)) {
        failDownload(tr("The update address is not secure."), AfterError::KeepRunning);
        return;
    }
    // The download starts over at the new address: whatever the first
    // address left behind goes.
    removeDownloadFiles();
    m_written = 0;
    m_nextDiskCheck = 0;
    m_startTime = QDateTime::currentSecsSinceEpoch();
    // The bar starts over; updateProgress ignores the progress of the redirecting response itself.
    m_ui->progressBar->setRange(0, 100);
    m_ui->progressBar->setValue(0);
}

void Downloader::onReadyRead()
{
    // Any refusal by writeAvailable ends the download and removes the partial file: a file that
    // cannot be opened, too many bytes, too little disk or a short write.
    if (!writeAvailable()) {
        failDownload(tr("Cannot execute downloaded package!"));
    }
}

bool Downloader::writeAvailable()
{
    if (!m_reply) {
        return false;
    }
    // The partial file is opened on the first chunk, not at start, and stays open across chunks
    // until clearUp or finished closes it.
    if (!m_partFile.isOpen()) {
        m_partFile.setFileName(partialPath());
        if (!m_partFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
            return false;
        }
    }
    const QByteArray data = m_reply->readAll();
    // An empty read is not an error; finished() calls this once more to drain what is left.
    if (data.isEmpty()) {
        return true;
    }
    const qint64 after = m_written + data.size();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 announced = length.isValid() ? length.toLongLong() : -1;
    // With a Content-Length, the total may not exceed it: an announced 10 MiB with 9.5 MiB written
    // and a 1 MiB chunk gives 10.5 MiB, so the download fails. Without one, the cap from
    // UpdateSafety::limits() applies.
    if (announced >= 0 ? after > announced : after > UpdateSafety::limits().unannouncedDownloadBytes) {
        return false;
    }
    if (m_written >= m_nextDiskCheck) {
        // With a length, what is still to come must fit; without one, the
        // next stretch until the disk is looked at again.
        const qint64 incoming = announced >= 0 ? announced - m_written : kDiskCheckInterval;
        if (!diskKeepsEnoughFree(incoming)) {
            return false;
        }
        // Example: a 50 MiB file first checks for 50 MiB beyond the minimum, then checks again
        // once about 4 MiB is written, this time for the remaining 46 MiB.
        m_nextDiskCheck = m_written + kDiskCheckInterval;
    }
    // A short write counts as a failure; m_written moves only after the whole chunk is written.
    if (m_partFile.write(data) != data.size()) {
        return false;
    }
    m_written = after;
    return true;
}

bool Downloader::diskKeepsEnoughFree(qint64 incoming) const
{
    // Free space is read for the volume that holds the download folder; an unreadable or unready
    // volume counts as full.
    const QStorageInfo storage(m_downloadDir.absolutePath());
    if (!storage.isValid() || !storage.isReady()) {
        return false;
    }
    // What is left after the incoming bytes must stay at or above the configured minimum.
    return storage.bytesAvailable() - incoming >= UpdateSafety::limits().minimumFreeDiskBytes;
}

void Downloader::updateProgress(qint64 received, qint64 total)
{
    // Progress reported for a response that only redirects is ignored; onRedirected has already
    // reset the bar for the next address.
    if (m_reply && m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()) {
        return;
    }
    m_ui->progressBar->setMinimum(0);
    // Without a known total, the bar gets the range 0 to 0, which the toolkit shows as a busy
    // indicator, and no time is estimated.
    if (total <= 0) {
        m_ui->progressBar->setMaximum(0);
        m_ui->progressBar->setValue(-1);
        m_ui->downloadLabel->setText(tr("Downloading Updates") + QLatin1String("..."));
        m_ui->timeLabel->setText(QStringLiteral("%1: %2").arg(tr("Time Remaining"), tr("Unknown")));
        return;
    }
    m_ui->progressBar->setMaximum(100);
    // The percentage uses integer arithmetic: 3 MiB of 12 MiB gives 25.
    m_ui->progressBar->setValue(static_cast<int>(received * 100 / total));
    calculateSizes(received, total);
    calculateTimeRemaining(received, total);
}

QString Downloader::sizeText(qint64 bytes)
{
    // Units are binary and truncated: 1536 bytes reads "1 KB" and 5,000,000 bytes reads "4 MB".
    if (bytes < 1024) {
        return tr("%1 bytes").arg(bytes);
    }
    if (bytes < 1048576) {
        return tr("%1 KB").arg(bytes / 1024);
    }
    return tr("%1 MB").arg(bytes / 1048576);
}

void Downloader::calculateSizes(qint64 received, qint64 total)
{
    m_ui->downloadLabel->setText(tr("Downloading updates") + QLatin1String(" (") + sizeText(received) +
                                 QLatin1Char(' ') + tr("of") + QLatin1Char(' ') + sizeText(total) + QLatin1Char(')'));
}

QString Downloader::remainingText(double seconds)
{
    // Infinity comes from timeRemainingText when nothing has arrived yet.
    if (std::isnan(seconds) || std::isinf(seconds)) {
        return tr("unknown");
    }
    // Rounded to the nearest unit, kept far from the integer's limit.
    const auto rounded = [](double units) { return static_cast<qint64>(std::min(units + 0.5, 1e15)); };
    // The thresholds are strict: 7200 s reads "120 minutes", 7201 s reads "about 2 hours", and 90
    // s rounds 1.5 up to "2 minutes". Anything under 1.5 s, including 0, reads "1 second".
    if (seconds > 7200) {
        const qint64 n = rounded(seconds / 3600);
        return n > 1 ? tr("about %1 hours").arg(n) : tr("about one hour");
    }
    if (seconds > 60) {
        const qint64 n = rounded(seconds / 60);
        return n > 1 ? tr("%1 minutes").arg(n) : tr("1 minute");
    }
    const qint64 n = rounded(seconds);
    return n > 1 ? tr("%1 seconds").arg(n) : tr("1 second");
}

QString Downloader::timeRemainingText(qint64 received, qint64 total, qint64 elapsedSeconds)
{
    // A null string, not an empty one, tells calculateTimeRemaining to leave the label as it was.
    if (elapsedSeconds <= 0) {
        return QString();
    }
    const double rate = static_cast<double>(received) / static_cast<double>(elapsedSeconds);
    if (rate <= 0) {
        // Nothing has arrived yet: no estimate is possible.
        return remainingText(std::numeric_limits<double>::infinity());
    }
    // Example: 2 MB in 4 s is 0.5 MB/s, so 8 MB still to come gives 16 s, shown as "16 seconds".
    return remainingText(static_cast<double>(total - received) / rate);
}

void Downloader::calculateTimeRemaining(qint64 received, qint64 total)
{
    const QString text = timeRemainingText(received, total, QDateTime::currentSecsSinceEpoch() - m_startTime);
    if (!text.isNull()) {
        m_ui->timeLabel->setText(tr("Time remaining") + QLatin1String(": ") + text);
    }
}

void Downloader::finished()
{
    QNetworkReply *reply = m_reply;
    // Only the current reply's signal is acted on; a reply that clearUp has already let go is
    // ignored.
    if (!reply || sender() != reply) {
        return;
    }
    // Stop sets m_abandoned and aborts the reply; the abort arrives here and is not reported as an
    // error.
    if (m_abandoned) {
        clearUp();
        QFile::remove(partialPath());
        return;
    }
    // A request the toolkit ended (nothing arrived for too long) is a
    // failure like any other; only Stop ends a download quietly.
    const QNetworkReply::NetworkError error = reply->error();
    // A redirection to a plain address that the toolkit refused is reported as unsafe, and the
    // program does not quit even for a mandatory update.
    if (error == QNetworkReply::InsecureRedirectError) {
        failDownload(tr("The update address is not secure."), AfterError::KeepRunning);
        return;
    }
    if (error != QNetworkReply::NoError) {
        failDownload(tr("Cannot execute downloaded package!"));
        return;
    }
    // A redirection the toolkit did not follow leaves no installer.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400) {
        failDownload(tr("Cannot execute downloaded package!"));
        return;
    }
    // Bytes still buffered in the reply are written before the file is flushed and closed, and
    // only the closed file is hashed.
    if (!writeAvailable() || !m_partFile.flush()) {
        failDownload(tr("Cannot execute downloaded package!"));
        return;
    }
    m_partFile.close();

    const QString part = partialPath();
    // On a hash mismatch the program keeps running and no file is left, because failDownload
    // removes the partial file.
    if (!UpdateSafety::fileMatchesSha256(part, m_expectedSha256)) {
        failDownload(tr("The downloaded update could not be verified."), AfterError::KeepRunning);
        return;
    }
    const QString target = finalPath();
    // Any older file with the final name is removed first, because QFile::rename does not
    // overwrite.
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        failDownload(tr("Cannot execute downloaded package!"));
        return;
    }
    // m_verifiedPath is set only here, after the hash check, and it is the file that openDownload
    // starts.
    m_verifiedPath = target;
    // Listeners hear of the file before the install prompt, which may quit the program.
    emit downloadFinished(m_urlId, target);
    installUpdate();
    clearUp();
    hide();
}

void Downloader::failDownload(const QString &message, AfterError after)
{
    // The reply is dropped and the file closed before the removal, so no later chunk recreates the
    // file.
    clearUp();
    QFile::remove(partialPath());
    showError(message, after);
}

void Downloader::showError(const QString &message, AfterError after)
{
    UpdatePrompt box;
    box.icon = QMessageBox::Critical;
    box.title = tr("Error");
    box.text = message;
    box.buttons = QMessageBox::Close;
    box.parent = this;
    updaterHooks().prompt(box);
    // With QuitIfMandatory the window stays as it is, and the program quits only for a mandatory
    // update.
    if (after == AfterError::QuitIfMandatory) {
        quitIfMandatory();
    } else {
        // Nothing is left to stop: the window goes, rather than offer a
        // Stop that would quit for a mandatory update.
        hide();
    }
}

void Downloader::quitIfMandatory()
{
    if (m_mandatoryUpdate) {
        updaterHooks().quit();
    }
}

void Downloader::installUpdate()
{
    // With custom procedures nothing is shown or launched here; the downloadFinished signal is the
    // hand-over.
    if (m_useCustomInstallProcedures) {
        return;
    }
    m_ui->stopButton->setText(tr("Close"));
    m_ui->downloadLabel->setText(tr("Download complete!"));
    m_ui->timeLabel->setText(tr("The installer will open separately") + QLatin1String("..."));

    UpdatePrompt box;
    box.icon = QMessageBox::Question;
    box.buttons = QMessageBox::Ok | QMessageBox::Cancel;
    box.defaultButton = QMessageBox::Ok;
    box.informativeText = tr("Click \"OK\" to begin installing the update");
    const QString text = m_mandatoryUpdate
                             ? tr("In order to install the update, you may need to quit the application. This is a "
                                  "mandatory update, exiting now will close the application")
                             : tr("In order to install the update, you may need to quit the application.");
    box.text = QLatin1String("<h3>") + text + QLatin1String("</h3>");
    box.parent = this;
    // OK starts the verified installer and quits on success; if the start fails, the program keeps
    // running after the error.
    if (updaterHooks().prompt(box) == QMessageBox::Ok) {
        if (openDownload()) {
            updaterHooks().quit();
        }
        return;
    }
    // Declining quits for a mandatory update. Otherwise the Open button, which is also connected
    // to installUpdate, brings the prompt back.
    quitIfMandatory();
    m_ui->openButton->setEnabled(true);
    m_ui->openButton->show();
    m_ui->timeLabel->setText(tr("Click the \"Open\" button to apply the update"));
}

bool Downloader::openDownload()
{
    UpdatePrompt box;
    box.icon = QMessageBox::Critical;
    box.title = tr("Error");
    box.buttons = QMessageBox::Close;
    box.parent = this;
    // m_verifiedPath is empty until a download has passed the hash check in finished().
    if (m_fileName.isEmpty() || m_verifiedPath.isEmpty() || !QFileInfo::exists(m_verifiedPath)) {
        box.text = tr("Cannot find downloaded update!");
        updaterHooks().prompt(box);
        return false;
    }
    // Checked again right before it is started: the file may have been
    // replaced since the download.
    if (!UpdateSafety::fileMatchesSha256(m_verifiedPath, m_expectedSha256)) {
        // A file that no longer matches is deleted and forgotten, so Open cannot try it again.
        QFile::remove(m_verifiedPath);
        m_verifiedPath.clear();
        box.text = tr("The downloaded update could not be verified.");
        updaterHooks().prompt(box);
        return false;
    }
    if (!updaterHooks().launch(m_verifiedPath)) {
        box.text = tr("Cannot execute downloaded package!");
        updaterHooks().prompt(box);
        return false;
    }
    return true;
}

void Downloader::cancelDownload()
{
    // With no download running, the button (which reads Close after completion) only hides the
    // window, quitting first for a mandatory update.
    if (!m_reply || m_reply->isFinished()) {
        quitIfMandatory();
        hide();
        return;
    }
    UpdatePrompt box;
    box.icon = QMessageBox::Question;
    box.title = tr("Updater");
    box.buttons = QMessageBox::Yes | QMessageBox::No;
    box.text = m_mandatoryUpdate ? tr("Are you sure you want to cancel the download? This is a mandatory update, "
                                      "exiting now will close the application")
                                 : tr("Are you sure you want to cancel the download?");
    box.parent = this;
    // Any answer other than Yes leaves the download running.
    if (updaterHooks().prompt(box) != QMessageBox::Yes) {
        return;
    }
    hide();
    // m_reply is checked again after the question, because finished() or failDownload() clear it
    // and the download may have ended while the question was shown.
    if (m_reply) {
        // Its finished() sees the cancellation and removes the partial file.
        m_abandoned = true;
        m_reply->abort();
    }
    quitIfMandatory();
}
