#pragma once
// The checks every address and file of the update checker passes: the feed
// decides what ends up started on the user's machine, so only HTTPS
// addresses are requested and only a file whose SHA-256 matches the feed's
// is handed on.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtGlobal>

namespace UpdateSafety {

// The number of redirections one request may follow.
inline constexpr int kMaximumRedirects = 5;

// What the update checker may spend on one feed or one download. A feed is
// a few kilobytes and an installer a few hundred megabytes: anything far
// beyond comes from a broken or hostile server and ends the request.
struct Limits {
    // The most feed bytes read; a longer feed is a failed check.
    qint64 feedBytes = qint64(1) << 20;
    // A request that receives nothing for this long ends (feed and download).
    int transferTimeoutMs = 30000;
    // The whole feed request ends after this long.
    int feedTimeoutMs = 60000;
    // The most bytes of a download whose length is not announced.
    qint64 unannouncedDownloadBytes = qint64(2) << 30;
    // A download stops rather than leave less than this free on its disk.
    qint64 minimumFreeDiskBytes = qint64(1) << 30;
};

// The limits in force (GUI thread only). Tests and the test host shorten
// them through ScopedLimits.
Limits &limits();

// Puts `limits` in force while it lives, then restores the ones before.
class ScopedLimits {
public:
    explicit ScopedLimits(const Limits &limits);
    ~ScopedLimits();
    ScopedLimits(const ScopedLimits &) = delete;
    ScopedLimits &operator=(const ScopedLimits &) = delete;

private:
    Limits m_previous;
};

// True for an absolute "https" address with a host.
bool isSecureAddress(const QUrl &url);
bool isSecureAddress(const QString &text);

// True for exactly 64 hexadecimal digits (either case).
bool isSha256Text(const QString &text);

// The SHA-256 of the file as 64 lower-case hex digits, or an empty text when
// the file cannot be read.
QString sha256OfFile(const QString &path);

// True when the file can be read and its SHA-256 equals `expected` (case
// ignored). An expected text that is no checksum never matches.
bool fileMatchesSha256(const QString &path, const QString &expected);

} // namespace UpdateSafety
