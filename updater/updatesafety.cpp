/*
 * Keeps the process-wide limits, which ScopedLimits swaps in and restores by value, and implements
 * the address and checksum checks. fileMatchesSha256 first rejects any expected text that is not
 * 64 hex digits. It then hashes the file through sha256OfFile, whose empty result on an open or
 * read failure never matches.
 */
#include "updatesafety.h"

#include <QCryptographicHash>
#include <QFile>

namespace UpdateSafety {

Limits &limits()
{
    static Limits current;
    return current;
}

ScopedLimits::ScopedLimits(const Limits &limits) : m_previous(UpdateSafety::limits())
{
    UpdateSafety::limits() = limits;
}

ScopedLimits::~ScopedLimits()
{
    limits() = m_previous;
}

bool isSecureAddress(const QUrl &url)
{
    return url.isValid() && !url.isRelative() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool isSecureAddress(const QString &text)
{
    // StrictMode makes invalid characters give an invalid address instead of a repaired one.
    return isSecureAddress(QUrl(text, QUrl::StrictMode));
}

bool isSha256Text(const QString &text)
{
    if (text.size() != 64) {
        return false;
    }
    for (const QChar c : text) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                         (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex) {
            return false;
        }
    }
    return true;
}

QString sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the whole device; a read error part-way gives an empty text rather than a
    // partial hash.
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError) {
        return QString();
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool fileMatchesSha256(const QString &path, const QString &expected)
{
    if (!isSha256Text(expected)) {
        return false;
    }
    const QString actual = sha256OfFile(path);
    // Case is ignored, so upper-case digits from the feed match the lower-case hex from toHex.
    return !actual.isEmpty() && actual.compare(expected, Qt::CaseInsensitive) == 0;
}

} // namespace UpdateSafety
