/*
 * Builds localised help page addresses from the site base, the language segment table and the
 * product's page paths, and keeps the process-wide function that opens them. pageUrl is the single
 * join: the three public address functions differ only in the path they pass. The tables and the
 * opener are function-local statics built on first call.
 */
#include "vthelplinks.h"

#include <QDesktopServices>

namespace {

// English, whether chosen or fallen back to, gets no segment (base + path). Any other listed
// language gets base + segment + "/" + path, so German with the guide path gives base +
// "de/panorama/guide".
QString pageUrl(const QString &path)
{
    const QMap<QLocale::Language, QString> &segments = helpLanguageSegments();
    QLocale::Language language = QLocale().language();
    if (!segments.contains(language)) {
        // Languages without pages of their own (and the C locale) get the
        // English pages.
        language = QLocale::English;
    }
    if (language == QLocale::English) {
        return QStringLiteral("%1%2").arg(helpSiteBase(), path);
    }
    return QStringLiteral("%1%2/%3").arg(helpSiteBase(), segments.value(language), path);
}

} // namespace

QString helpSiteBase()
{
    return QStringLiteral("https://www.skylace.invalid/");
}

const ProductPages &productPages()
{
    static const ProductPages pages{QStringLiteral("panorama"), QStringLiteral("panorama/guide"),
                                    QStringLiteral("faq/panorama"), QStringLiteral("support")};
    return pages;
}

const QMap<QLocale::Language, QString> &helpLanguageSegments()
{
    static const QMap<QLocale::Language, QString> segments{
        {QLocale::Arabic, QStringLiteral("ar")},          {QLocale::Chinese, QStringLiteral("tw")},
        {QLocale::Danish, QStringLiteral("dk")},          {QLocale::Dutch, QStringLiteral("nl")},
        {QLocale::English, QStringLiteral("en")},         {QLocale::French, QStringLiteral("fr")},
        {QLocale::German, QStringLiteral("de")},          {QLocale::Greek, QStringLiteral("gr")},
        {QLocale::Italian, QStringLiteral("it")},         {QLocale::Japanese, QStringLiteral("jp")},
        {QLocale::NorwegianBokmal, QStringLiteral("no")}, {QLocale::Portuguese, QStringLiteral("pt")},
        {QLocale::Spanish, QStringLiteral("es")},         {QLocale::Swedish, QStringLiteral("se")},
        {QLocale::Turkish, QStringLiteral("tr")},
    };
    return segments;
}

QString onlineHelpUrl()
{
    return pageUrl(productPages().guidePath);
}

QString faqUrl()
{
    return pageUrl(productPages().faqPath);
}

QString supportUrl()
{
    return pageUrl(productPages().supportPath);
}

HelpPageOpener &helpPageOpener()
{
    // Returned by reference, so a replacement stored through it is used by every later caller.
    static HelpPageOpener opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}
