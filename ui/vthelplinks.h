#pragma once
// Addresses of the maker's help pages: the online guide, the FAQ and the
// support page, in the language of the system locale. Opening them is the
// caller's business (QDesktopServices::openUrl).
//
// Thread contract: GUI thread; the tables are built once on first use and
// only read afterwards.

#include <QLocale>
#include <QMap>
#include <QString>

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
