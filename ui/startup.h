#pragma once
// Start-up helpers of the program: the translation suffix of a language and
// the first size and position of the main window, kept free of any window so
// that they can be checked on their own.

#include <QLocale>
#include <QPoint>
#include <QSize>
#include <QString>

class QTranslator;

namespace skylace {

// The language of the default locale.
QLocale::Language systemUiLanguage();

// The suffix of the built-in translation files for a language ("_de" for
// German); every language without its own translation reads "_en".
QString translationSuffix(QLocale::Language language);

// Loads ":/qm/panorama<suffix>" into appTranslator and
// ":/update/update<suffix>" into updateTranslator and installs each one that
// loaded; a file that does not load leaves its texts as they stand in the
// sources. Returns true when both files were loaded.
bool loadTranslators(QLocale::Language language, QTranslator *appTranslator, QTranslator *updateTranslator);
bool loadTranslators(const QString &suffix, QTranslator *appTranslator, QTranslator *updateTranslator);

// Loads the toolkit's own texts (its dialogs, standard buttons and key
// names: "qtbase_<language>.qm" in the toolkit's translations folder) for
// the locale and installs them, when the program itself has a translation
// of that language other than English. Returns true when one was installed;
// a language the toolkit has no file for stays in English.
bool loadToolkitTranslator(const QLocale &locale, QTranslator *translator);

// Three quarters of the available area, halves rounded away from zero,
// but never below minimum.
QSize initialWindowSize(const QSize &available, const QSize &minimum);

// The top-left corner that centres a window of the given size in the
// available area, measured from the screen's origin; a window larger than
// the area gets a negative coordinate.
QPoint centredPosition(const QSize &available, const QSize &window);

} // namespace skylace
