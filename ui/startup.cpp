/*
 * Picks the program's translation files from the system language, installs the program's and the
 * toolkit's translators, and computes the main window's first size and centred position.
 * translationSuffix is the single table behind both loadTranslators overloads and
 * loadToolkitTranslator, so the toolkit falls back to English exactly when the program does. The
 * window helpers work on sizes only and touch no screen.
 */
#include "startup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cmath>

namespace skylace {

QLocale::Language systemUiLanguage()
{
    // QLocale() is the default locale, which is the system locale unless the program has set
    // another default.
    return QLocale().language();
}

QString translationSuffix(QLocale::Language language)
{
    switch (language) {
    case QLocale::Arabic:
        return QStringLiteral("_ae");
    case QLocale::Chinese:
        return QStringLiteral("_cn");
    case QLocale::Danish:
        return QStringLiteral("_da");
    case QLocale::Dutch:
        return QStringLiteral("_du");
    case QLocale::French:
        return QStringLiteral("_fr");
    case QLocale::German:
        return QStringLiteral("_de");
    case QLocale::Greek:
        return QStringLiteral("_gr");
    case QLocale::Italian:
        return QStringLiteral("_it");
    case QLocale::Japanese:
        return QStringLiteral("_jp");
    case QLocale::NorwegianBokmal:
        return QStringLiteral("_no");
    case QLocale::Portuguese:
        return QStringLiteral("_pr");
    case QLocale::Russian:
        return QStringLiteral("_ru");
    case QLocale::Spanish:
        return QStringLiteral("_sp");
    case QLocale::Swedish:
        return QStringLiteral("_sw");
    case QLocale::Turkish:
        return QStringLiteral("_tk");
    default:
        return QStringLiteral("_en");
    }
}

bool loadTranslators(QLocale::Language language, QTranslator *appTranslator, QTranslator *updateTranslator)
{
    return loadTranslators(translationSuffix(language), appTranslator, updateTranslator);
}

bool loadTranslators(const QString &suffix, QTranslator *appTranslator, QTranslator *updateTranslator)
{
    // Both files are tried even when the first fails, so one missing file does not keep the
    // other's texts out.
    const bool app = appTranslator->load(QStringLiteral(":/qm/panorama") + suffix + QStringLiteral(".qm"));
    if (app) {
        QCoreApplication::installTranslator(appTranslator);
    }
    const bool update = updateTranslator->load(QStringLiteral(":/update/update") + suffix + QStringLiteral(".qm"));
    if (update) {
        QCoreApplication::installTranslator(updateTranslator);
    }
    return app && update;
}

bool loadToolkitTranslator(const QLocale &locale, QTranslator *translator)
{
    // Only the suffix decides: a language the program has no translation for maps to "_en" and so
    // gets no toolkit translation either.
    if (translationSuffix(locale.language()) == QLatin1String("_en")) {
        return false;
    }
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The locale's own file ("qtbase_de_AT", then "qtbase_de"); Portuguese
    // is shipped for Brazil only, which is closer than English.
    bool loaded = translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder);
    if (!loaded && locale.language() == QLocale::Portuguese) {
        loaded = translator->load(QStringLiteral("qtbase_pt_BR"), folder);
    }
    if (loaded) {
        QCoreApplication::installTranslator(translator);
    }
    return loaded;
}

QSize initialWindowSize(const QSize &available, const QSize &minimum)
{
    // Example: 1366 × 768 available gives 3 × 1366 × 0.25 = 1024.5, rounded to 1025, and 576; with
    // a minimum of 800 × 600 the result is 1025 × 600.
    const int width = static_cast<int>(std::lround((3 * available.width()) * 0.25));
    const int height = static_cast<int>(std::lround((3 * available.height()) * 0.25));
    return QSize(qMax(width, minimum.width()), qMax(height, minimum.height()));
}

QPoint centredPosition(const QSize &available, const QSize &window)
{
    // Integer halving truncates toward zero: 1920 × 1080 with a 1025 × 600 window gives (447,
    // 240), and a surplus of −5 gives −2.
    return QPoint((available.width() - window.width()) / 2, (available.height() - window.height()) / 2);
}

} // namespace skylace
