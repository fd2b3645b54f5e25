#pragma once
// Addresses of the maker's help pages: the online guide, the FAQ and the
// support page, in the language of the system locale (the English pages for
// a language the site has no pages in). helpPageOpener() hands an address to
// the desktop's browser.
//
// Thread contract: GUI thread; the tables are built once on first use and
// only read afterwards.

#include <QLocale>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>

// One product's page paths on the maker's site.
struct ProductPages {
    QString productKey;
    QString guidePath;
    QString faqPath;
    QString supportPath;
};

// The site's base address, ending in exactly one "/".
QString helpSiteBase();
// This program's page paths.
const ProductPages &productPages();
// The site's language segment for each language it has pages in.
const QMap<QLocale::Language, QString> &helpLanguageSegments();

QString onlineHelpUrl();
QString faqUrl();
QString supportUrl();

// Opens a page in the desktop's browser; false when none could be opened.
// Starts as QDesktopServices::openUrl; tests put their own in its place.
using HelpPageOpener = std::function<bool(const QUrl &)>;
HelpPageOpener &helpPageOpener();
