// The built-in translations as the program loads them: every language's
// program and update-checker files against the English pair's entries, the
// translators that start-up installs per language, and a missing file.

#include "skylaceresources.h"
#include "startup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>

#include <iostream>
#include <vector>

namespace {

QCoreApplication *application()
{
    if (QCoreApplication::instance() == nullptr) {
        // QCoreApplication keeps references to argc and argv, so they are statics that outlive
        // this call; the application is created only once and never deleted.
        static int argc = 1;
        static char name[] = "tests_translations";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    skylace::initResources();
    return QCoreApplication::instance();
}

// One message of an English .ts file: its context name, its source text, and its English
// translation, which may be empty.
struct Entry {
    QString context;
    QString source;
    QString english;
};

// The entries of an English .ts file that lrelease compiles (texts the
// sources no longer hold are marked and left out).
std::vector<Entry> englishEntries(const QString &set)
{
    // The path joins the SKYLACE_TRANSLATIONS_DIR macro with the set, so "update" gives
    // ".../update_en.ts".
    QFile file(QStringLiteral(SKYLACE_TRANSLATIONS_DIR "/") + set + QStringLiteral("_en.ts"));
    // EXPECT rather than ASSERT: a file that fails to open yields no entries, which the caller's
    // non-empty assertion then reports.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    std::vector<Entry> entries;
    QXmlStreamReader xml(&file);
    QString context;
    Entry entry;
    bool live = true;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        // Each <name> element sets the context for the messages that follow, <source> starts a new
        // entry with no English text, and <translation> completes it; elements nested deeper are
        // skipped as they come.
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            entry = Entry{context, xml.readElementText(), QString()};
        } else if (xml.name() == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            // Only translations not typed "vanished" or "obsolete" are kept, so a marked entry is
            // read but never pushed.
            live = type != QLatin1String("vanished") && type != QLatin1String("obsolete");
            entry.english = xml.readElementText();
            if (live) {
                entries.push_back(entry);
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return entries;
}

QSet<QString> placeholders(const QString &text)
{
    // Matches only a percent sign and a single digit, so "%10" is taken as "%1".
    static const QRegularExpression marker(QStringLiteral("%\\d"));
    // A set, so order and repetition do not count: "%2 of %1" matches "%1 and %2".
    QSet<QString> found;
    for (auto it = marker.globalMatch(text); it.hasNext();) {
        found.insert(it.next().captured());
    }
    return found;
}

// An accelerator is a single '&' before a character ("E&xit"); "&&" is a
// plain ampersand.
bool hasAccelerator(QString text)
{
    // The parameter is a copy, so removing "&&" leaves the caller's text intact. "Save && E&xit"
    // still holds an '&' and returns true; "A && B" returns false.
    return text.remove(QStringLiteral("&&")).contains(QLatin1Char('&'));
}

// 16 suffixes, ending with English, in the same order as the 16 languages of the start-up test
// below.
const char *const kSuffixes[] = {"_ae", "_cn", "_da", "_du", "_fr", "_de", "_gr", "_it",
                                 "_jp", "_no", "_pr", "_ru", "_sp", "_sw", "_tk", "_en"};

TEST(TranslationsTest, EveryLanguageTranslatesEveryEnglishEntry)
{
    application();
    const struct {
        const char *set;
        const char *prefix;
    } sets[] = {{"panorama", ":/qm/panorama"}, {"update", ":/update/update"}};
    for (const auto &set : sets) {
        const std::vector<Entry> entries = englishEntries(QLatin1String(set.set));
        ASSERT_FALSE(entries.empty()) << set.set;
        for (const char *suffix : kSuffixes) {
            // For example ":/qm/panorama" and "_de" give ":/qm/panorama_de.qm".
            const QString path = QLatin1String(set.prefix) + QLatin1String(suffix) + QStringLiteral(".qm");
            QTranslator translator;
            ASSERT_TRUE(translator.load(path)) << path.toStdString();
            int translated = 0;
            for (const Entry &entry : entries) {
                const QByteArray context = entry.context.toUtf8();
                const QByteArray source = entry.source.toUtf8();
                const QString text = translator.translate(context.constData(), source.constData());
                const std::string where = path.toStdString() + " " + context.toStdString() + " '" +
                                          source.toStdString() + "' -> '" + text.toStdString() + "'";
                // QTranslator answers an empty string for a message it does not hold, so an empty
                // text means the entry is missing.
                EXPECT_FALSE(text.isEmpty()) << where;
                // Sources starting with "IDS_" are keys, not readable text, so a translation
                // identical to the key counts as untranslated.
                if (entry.source.startsWith(QLatin1String("IDS_"))) {
                    EXPECT_NE(text, entry.source) << where;
                }
                // When the English file leaves the translation empty, the source text is what
                // users see, so its placeholders and accelerator are the reference.
                const QString english = entry.english.isEmpty() ? entry.source : entry.english;
                EXPECT_EQ(placeholders(text), placeholders(english)) << where;
                if (hasAccelerator(english)) {
                    EXPECT_TRUE(hasAccelerator(text)) << where;
                }
                // Only informs the printed summary; the expectations above already fail on each
                // missing entry.
                translated += text.isEmpty() ? 0 : 1;
            }
            std::cout << set.set << suffix << ": " << translated << " of " << entries.size() << " entries translated"
                      << std::endl;
        }
    }
}

TEST(TranslationsTest, StartUpInstallsBothTranslatorsForEveryTableLanguage)
{
    application();
    const QLocale::Language languages[] = {
        QLocale::Arabic,   QLocale::Chinese,         QLocale::Danish,     QLocale::Dutch,
        QLocale::French,   QLocale::German,          QLocale::Greek,      QLocale::Italian,
        QLocale::Japanese, QLocale::NorwegianBokmal, QLocale::Portuguese, QLocale::Russian,
        QLocale::Spanish,  QLocale::Swedish,         QLocale::Turkish,    QLocale::English,
    };
    const char *const updateSource = "No updates are available for the moment";
    QSet<QString> fileMenus;
    for (QLocale::Language language : languages) {
        const std::string name = QLocale::languageToString(language).toStdString();
        QTranslator app;
        QTranslator update;
        // The lookups below use QCoreApplication::translate, so both translators must be installed
        // by this call.
        ASSERT_TRUE(skylace::loadTranslators(language, &app, &update)) << name;
        // Each file carries its own language, so a file built from another
        // language's table shows here.
        EXPECT_EQ(QLocale(app.language()).language(), language) << name;
        EXPECT_EQ(QLocale(update.language()).language(), language) << name;
        const QString fileMenu = QCoreApplication::translate("MainWindow", "IDS_FILE");
        EXPECT_NE(fileMenu, QStringLiteral("IDS_FILE")) << name;
        fileMenus.insert(fileMenu);
        const QString updateText = QCoreApplication::translate("Updater", updateSource);
        EXPECT_FALSE(updateText.isEmpty()) << name;
        if (language != QLocale::English) {
            // English is skipped because its update text may equal the source.
            EXPECT_NE(updateText, QLatin1String(updateSource)) << name;
        }
        // Each language's translators are removed before the next is loaded, so an earlier one
        // cannot answer for a later one.
        QCoreApplication::removeTranslator(&app);
        QCoreApplication::removeTranslator(&update);
    }
    // Nearly every language has its own word for the file menu (Italian
    // keeps the English one).
    EXPECT_GE(fileMenus.size(), 14);
}

TEST(TranslationsTest, AFileThatDoesNotLoadLeavesTheSourceTexts)
{
    application();
    QTranslator app;
    QTranslator update;
    // No "_xx" files exist, so loading fails and both translators stay empty.
    EXPECT_FALSE(skylace::loadTranslators(QStringLiteral("_xx"), &app, &update));
    EXPECT_TRUE(app.isEmpty());
    EXPECT_TRUE(update.isEmpty());
    // With nothing loaded, the key and the source text come back unchanged.
    EXPECT_EQ(QCoreApplication::translate("MainWindow", "IDS_FILE"), QStringLiteral("IDS_FILE"));
    EXPECT_EQ(QCoreApplication::translate("Updater", "Error"), QStringLiteral("Error"));
    QCoreApplication::removeTranslator(&app);
    QCoreApplication::removeTranslator(&update);
}

} // namespace
