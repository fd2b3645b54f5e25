#pragma once
// The checks every address and file of the update checker passes: the feed
// decides what ends up started on the user's machine, so only HTTPS
// addresses are requested and only a file whose SHA-256 matches the feed's
// is handed on.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace UpdateSafety {

// The number of redirections one request may follow.
inline constexpr int kMaximumRedirects = 5;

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
