// Start-up helpers and the main window in its photo-selection state: the
// translation table and the built-in English texts, the first size and
// position, the menus' actions and the stitch failure texts.

#include "StitchEngine.h"
#include "mainwindow.h"
#include "startup.h"
#include "support_messageboxes.h"
#include "support_ui.h"
#include "vthelplinks.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace {

// translationSuffix maps a language to a file suffix; languages not in the table, the C locale
// included, fall back to "_en".
TEST(StartupTest, TranslationSuffixPerLanguage)
{
    const struct {
        QLocale::Language language;
        const char *suffix;
    } cases[] = {
        {QLocale::Arabic, "_ae"},
        {QLocale::Chinese, "_cn"},
        {QLocale::Danish, "_da"},
        {QLocale::Dutch, "_du"},
        {QLocale::French, "_fr"},
        {QLocale::German, "_de"},
        {QLocale::Greek, "_gr"},
        {QLocale::Italian, "_it"},
        {QLocale::Japanese, "_jp"},
        {QLocale::NorwegianBokmal, "_no"},
        {QLocale::Portuguese, "_pr"},
        {QLocale::Russian, "_ru"},
        {QLocale::Spanish, "_sp"},
        {QLocale::Swedish, "_sw"},
        {QLocale::Turkish, "_tk"},
        // Languages without a translation of their own, English included.
        {QLocale::English, "_en"},
        {QLocale::Korean, "_en"},
        {QLocale::Polish, "_en"},
        {QLocale::NorwegianNynorsk, "_en"},
        {QLocale::C, "_en"},
    };
    for (const auto &c : cases) {
        // Streaming the enum value names the language whose case failed.
        EXPECT_EQ(skylace::translationSuffix(c.language), QLatin1String(c.suffix)) << c.language;
    }
}

// Korean has no translation of its own, so the English tables load; they are installed by
// loadTranslators, since translate() finds them here, and they are removed at the end so later
// tests do not read them.
TEST(StartupTest, EnglishTranslatorsLoadAndGiveTheMenuTexts)
{
    uitesting::application();
    QTranslator app;
    QTranslator update;
    ASSERT_TRUE(skylace::loadTranslators(QLocale::Korean, &app, &update));
    // The English table also rewords source texts: "E&xit" comes out as "Quit", and message ids
    // such as "IDS_SAVE_PANRAMA" come out as their English text.
    EXPECT_EQ(QCoreApplication::translate("MainWindow", "E&xit"), QStringLiteral("Quit"));
    EXPECT_EQ(QCoreApplication::translate("MainWindow", "IDS_SAVE_PANRAMA"), QStringLiteral("Save Panorama"));
    EXPECT_EQ(QCoreApplication::translate("MainWindow", "IDS_SAVE_PROMPT"),
              QStringLiteral("Your changes will be lost if you don\u2019t save them."));
    EXPECT_EQ(QCoreApplication::translate("QObject", "IDS_DOUBLE_CLICK"), QStringLiteral("Double click"));
    EXPECT_EQ(QCoreApplication::translate("MainWindow", "Ctrl+H"), QStringLiteral("Ctrl+H"));
    // The update table must load as well; its English text is the same as the source text.
    EXPECT_FALSE(update.isEmpty());
    EXPECT_EQ(QCoreApplication::translate("Updater", "No updates are available for the moment"),
              QStringLiteral("No updates are available for the moment"));
    QCoreApplication::removeTranslator(&app);
    QCoreApplication::removeTranslator(&update);
}

// loadToolkitTranslator reports whether a toolkit table was found for the locale; the rows expect
// one for German, French and Japanese and none for English, Polish or C.
TEST(StartupTest, ToolkitSpeaksTheTableLanguagesItHasTextsFor)
{
    // The toolkit's standard buttons and key names follow the program's
    // language; English, and languages the program has no texts in, keep
    // the toolkit's own English.
    uitesting::application();
    const struct {
        QLocale locale;
        bool loaded;
        const char *cancel;
        const char *save;
    } rows[] = {
        {QLocale(QLocale::German, QLocale::Germany), true, "Abbrechen", "Strg+S"},
        {QLocale(QLocale::German, QLocale::Austria), true, "Abbrechen", "Strg+S"},
        {QLocale(QLocale::French, QLocale::France), true, "Annuler", nullptr},
        {QLocale(QLocale::Japanese, QLocale::Japan), true, "\u30AD\u30E3\u30F3\u30BB\u30EB", nullptr},
        {QLocale(QLocale::English, QLocale::UnitedStates), false, "Cancel", "Ctrl+S"},
        {QLocale(QLocale::Polish, QLocale::Poland), false, "Cancel", "Ctrl+S"},
        {QLocale::c(), false, "Cancel", "Ctrl+S"},
    };
    for (const auto &row : rows) {
        // SCOPED_TRACE adds the locale name to each failure in this row.
        SCOPED_TRACE(row.locale.name().toStdString());
        QTranslator toolkit;
        EXPECT_EQ(skylace::loadToolkitTranslator(row.locale, &toolkit), row.loaded);
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        // The mnemonic '&' is removed before comparing, since translations may place it anywhere
        // in the text.
        EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
                  QString::fromUtf8(row.cancel));
        // Rows without a save-key name (French, Japanese) check only the Cancel text.
        if (row.save != nullptr) {
            EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText),
                      QString::fromUtf8(row.save));
        }
        // Removed before the next row so one row's table never answers for the next.
        QCoreApplication::removeTranslator(&toolkit);
    }
}

// initialWindowSize takes three quarters of the available size on each axis, never below the
// minimum; e.g. 1366x728 gives 1024.5x546, below 1080x560 on both axes, so the minimum is used.
TEST(StartupTest, FirstSizeIsThreeQuartersWithinTheMinimum)
{
    const QSize minimum(1080, 560);
    const struct {
        QSize available;
        QSize expected;
    } cases[] = {
        {QSize(1366, 728), QSize(1080, 560)},
        {QSize(1920, 1040), QSize(1440, 780)},
        // 3 x 1443 / 4 = 1082.25, 3 x 1042 / 4 = 781.5: halves round up.
        {QSize(1443, 1042), QSize(1082, 782)},
        {QSize(1366, 1040), QSize(1080, 780)},
    };
    // 1366x1040 shows the axes are held to the minimum separately: the width 1024.5 rises to 1080
    // while the height 780 stays.
    for (const auto &c : cases) {
        EXPECT_EQ(skylace::initialWindowSize(c.available, minimum), c.expected) << c.available.width();
    }
}

// centredPosition gives half the difference between the available size and the window size on each
// axis; e.g. (1920 − 1440) / 2 = 240 and (1040 − 780) / 2 = 130.
TEST(StartupTest, CentringFromTheScreenOrigin)
{
    EXPECT_EQ(skylace::centredPosition(QSize(1920, 1040), QSize(1440, 780)), QPoint(240, 130));
    // A window wider than the space gets a negative x: (1000 − 1080) / 2 = −40.
    EXPECT_EQ(skylace::centredPosition(QSize(1000, 560), QSize(1080, 560)), QPoint(-40, 0));
    // Odd differences truncate toward zero on both sides.
    EXPECT_EQ(skylace::centredPosition(QSize(1001, 561), QSize(1080, 562)), QPoint(-39, 0));
    // (1081 − 1080) / 2 truncates to 0, while (563 − 560) / 2 gives 1.
    EXPECT_EQ(skylace::centredPosition(QSize(1081, 563), QSize(1080, 560)), QPoint(0, 1));
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitesting::application();
        // A known display name, which the window title and the message box titles are expected to
        // show.
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Skylace"));
    }
};

TEST_F(MainWindowTest, StartsInPhotoSelectionWithEverythingOff)
{
    MainWindow window;
    EXPECT_EQ(window.workflowState(), STATE_PHOTO_SELECTION);
    EXPECT_EQ(window.objectName(), QStringLiteral("MainWindow"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Skylace"));
    EXPECT_EQ(window.minimumSize(), QSize(1080, 560));
    // Each of the five actions must exist under its object name and start disabled, since no
    // photos are chosen yet.
    for (const char *name : {"saveAction", "actualSizeAction", "fitWindowAction", "zoomInAction", "zoomOutAction"}) {
        auto *action = window.findChild<QAction *>(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_FALSE(action->isEnabled()) << name;
    }
    EXPECT_TRUE(window.findChild<QAction *>(QStringLiteral("zoomInAction"))->autoRepeat());
    EXPECT_EQ(window.findChild<QAction *>(QStringLiteral("actualSizeAction"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+0")));
    EXPECT_EQ(window.findChild<QAction *>(QStringLiteral("fitWindowAction"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+9")));
    EXPECT_EQ(window.findChild<QAction *>(QStringLiteral("exitAction"))->shortcut(), QKeySequence(QKeySequence::Quit));
    // The menu bar holds three top-level menus.
    EXPECT_EQ(window.menuBar()->actions().size(), 3);
}

TEST_F(MainWindowTest, ExitClosesTheWindowInPhotoSelection)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(window.isVisible());
    // In photo selection the exit action hides the window without a message box.
    window.findChild<QAction *>(QStringLiteral("exitAction"))->trigger();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, HelpPagesOpenOrTheirAddressIsShown)
{
    // With a browser the page opens and nothing is shown; without one a
    // message gives the address.
    const struct {
        const char *action;
        QString (*address)();
    } entries[] = {{"onlineHelpAction", onlineHelpUrl}, {"faqAction", faqUrl}, {"ccsAction", supportUrl}};
    MainWindow window;
    window.show();
    // The current opener is kept so it can be put back after the loops, leaving the real one for
    // later tests.
    HelpPageOpener previous = helpPageOpener();
    for (const bool browser : {true, false}) {
        for (const auto &entry : entries) {
            SCOPED_TRACE(std::string(entry.action) + (browser ? " with a browser" : " without a browser"));
            QList<QUrl> opened;
            // The replacement records each address it is given and returns the loop's flag as
            // whether a browser opened.
            helpPageOpener() = [&](const QUrl &url) {
                opened << url;
                return browser;
            };
            // Records the message boxes shown while it lives, so each entry checks only its own
            // boxes.
            messageboxtesting::BoxAnswerer boxes;
            window.findChild<QAction *>(QLatin1String(entry.action))->trigger();
            QCoreApplication::processEvents();
            // Each action must hand exactly its own page address to the opener, with or without a
            // browser.
            EXPECT_EQ(opened, QList<QUrl>{QUrl(entry.address())});
            if (browser) {
                EXPECT_TRUE(boxes.seen().isEmpty());
            } else {
                ASSERT_EQ(boxes.seen().size(), 1);
                EXPECT_EQ(boxes.seen().at(0).text,
                          QStringLiteral("No web browser could be opened. The page is at ") + entry.address());
                EXPECT_EQ(boxes.seen().at(0).title, QStringLiteral("Skylace"));
            }
        }
    }
    helpPageOpener() = previous;
}

TEST_F(MainWindowTest, AboutTextIsNameVersionAndCopyright)
{
    // Set so aboutText includes a known version, and cleared afterwards so later tests do not see
    // it.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    const QString text = MainWindow::aboutText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Skylace<p></p>1.2.3<p></p>Copyright"))) << text.toStdString();
    QCoreApplication::setApplicationVersion(QString());
}

// Codes -2 and -3 share one text; -4, -5, the unknown -1001 and 0 all give the untranslated id
// "IDS_STITCH_FAILED".
TEST_F(MainWindowTest, EachStitchFailureHasOneText)
{
    const QString damaged = QStringLiteral("Some selected photos are not supported or damaged.");
    const struct {
        int code;
        QString text;
    } cases[] = {
        {-8, QStringLiteral("The selected photos do not have the same pixel size and therefore cannot be stitched.")},
        {-7, QStringLiteral("The selected photos are too small.")},
        {-3, damaged},
        {-2, damaged},
        {-4, QStringLiteral("IDS_STITCH_FAILED")},
        {-5, QStringLiteral("IDS_STITCH_FAILED")},
        {-1001, QStringLiteral("IDS_STITCH_FAILED")},
        {0, QStringLiteral("IDS_STITCH_FAILED")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MainWindow::stitchErrorText(c.code), c.text) << c.code;
    }
    // Photos that could not be joined in the chosen mode: they may be of
    // that mode and overlap too little or show too little in the overlaps,
    // or be of another mode. The text says what the mode needs first and
    // points to another mode only for photos that are not of it; other
    // codes ignore the mode.
    const struct {
        int mode;
        QString text;
    } modes[] = {
        {0,
         QStringLiteral("These photos could not be joined as a horizontal panorama. Each photo must overlap the next "
                        "one, with enough detail in the overlap to match them. If the photos do not form one row, "
                        "try another stitch mode.")},
        {1, QStringLiteral("These photos could not be joined as a vertical panorama. Each photo must overlap the next "
                           "one, with enough detail in the overlap to match them. If the photos do not form one "
                           "column, try another stitch mode.")},
        {2, QStringLiteral("These photos could not be joined as a 360° panorama. Each photo must overlap the next one, "
                           "and the last one the first, with enough detail in the overlap to match them. If the photos "
                           "do not go all the way round, try another stitch mode.")},
        {3, QStringLiteral("These photos could not be joined as a tile panorama. Each photo must overlap its "
                           "neighbours, with enough detail in the overlaps to match them. If the photos do not form a "
                           "grid of rows and columns, try another stitch mode.")},
    };
    for (const auto &m : modes) {
        // With a mode, -5 gives the mode's own text; -4 keeps the generic id whatever the mode.
        EXPECT_EQ(MainWindow::stitchErrorText(-5, m.mode), m.text) << m.mode;
        EXPECT_EQ(MainWindow::stitchErrorText(-4, m.mode), QStringLiteral("IDS_STITCH_FAILED")) << m.mode;
    }
}

// unplacedPhotosText compares the input with the placed photos in any order and names only the
// file names of the missing ones, in input order: b and c placed leave a.jpg and d.jpg, "2 of 4".
TEST_F(MainWindowTest, UnplacedPhotosAreCountedAndNamed)
{
    const QStringList input = {QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg"), QStringLiteral("/q/c.jpg"),
                               QStringLiteral("/q/d.jpg")};
    EXPECT_EQ(MainWindow::unplacedPhotosText(input, {input[1], input[2]}),
              QStringLiteral("2 of 4 photos could not be placed: a.jpg, d.jpg"));
    // Every photo placed (in another order), or no result at all: no note.
    EXPECT_TRUE(MainWindow::unplacedPhotosText(input, {input[3], input[2], input[1], input[0]}).isEmpty());
    EXPECT_TRUE(MainWindow::unplacedPhotosText(input, {}).isEmpty());
}

// A refused photo is named with why it was refused; a scratch failure names
// the cache folder; the details never change the text of another code.
TEST_F(MainWindowTest, StitchFailureTextsNameThePhotoOrTheCacheFolder)
{
    // The failure details carry the refused photo's path and the scratch folder; a code's text
    // uses the one it needs.
    VtStitchFailure refused;
    refused.photo = QStringLiteral("/photos/trip/IMG_0042.JPG");
    refused.scratchFolder = QStringLiteral("/home/someone/.cache/Skylace/Panorama");
    const struct {
        VtPhotoReader::Error error;
        QString reason;
    } reasons[] = {
        {VtPhotoReader::Error::Missing, QStringLiteral("the file no longer exists")},
        {VtPhotoReader::Error::NotRegularFile, QStringLiteral("it is not a regular file")},
        {VtPhotoReader::Error::Unreadable, QStringLiteral("the file cannot be opened")},
        {VtPhotoReader::Error::TooLarge, QStringLiteral("the photo is too large")},
        {VtPhotoReader::Error::Damaged, QStringLiteral("the file is damaged or its format is not supported")},
    };
    // Each reader error gives its own reason, and the photo is named by its file name alone, here
    // IMG_0042.JPG; the mode −1 is passed for these calls.
    for (const auto &r : reasons) {
        refused.photoError = r.error;
        EXPECT_EQ(MainWindow::stitchErrorText(STITCH_E_BADINPUT, -1, refused),
                  QStringLiteral("IMG_0042.JPG cannot be read: %1.").arg(r.reason));
    }
    // Both scratch codes name the full folder path: one says it cannot be written, the other that
    // its disk is full.
    EXPECT_EQ(MainWindow::stitchErrorText(STITCH_E_SCRATCH, -1, refused),
              QStringLiteral("The cache folder /home/someone/.cache/Skylace/Panorama cannot be written."));
    EXPECT_EQ(MainWindow::stitchErrorText(STITCH_E_SCRATCHFULL, -1, refused),
              QStringLiteral("The disk that holds the cache folder /home/someone/.cache/Skylace/Panorama is full."));
    // These codes give the same texts as without details, so the filled-in photo and folder are
    // ignored.
    EXPECT_EQ(MainWindow::stitchErrorText(STITCH_E_SIZEDIFFER, -1, refused),
              QStringLiteral("The selected photos do not have the same pixel size and therefore cannot be stitched."));
    EXPECT_EQ(MainWindow::stitchErrorText(STITCH_E_INVALIDARG, -1, refused),
              QStringLiteral("Some selected photos are not supported or damaged."));
}

// The dark sheet colours the palette; a sheet that cannot be opened leaves
// the palette and the style sheet as they were.
TEST_F(MainWindowTest, StyleSheetOrNothing)
{
    // The style sheet is cleared and the palette captured first, so a failed load can be compared
    // against exactly this state.
    qApp->setStyleSheet(QString());
    const QPalette before = QApplication::palette();
    EXPECT_FALSE(MainWindow::applyStyleSheetFrom(QStringLiteral(":/qss/no-such-sheet.css")));
    EXPECT_EQ(QApplication::palette(), before);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());

    // The sheet is loaded from the resources; its leading QPalette rule is applied to the
    // application palette, which turns the Window colour to #222222.
    ASSERT_TRUE(MainWindow::applyStyleSheetFrom(QStringLiteral(":/qss/psblack.css")));
    EXPECT_TRUE(qApp->styleSheet().startsWith(QStringLiteral("QPalette{background:#222222;}")));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(QStringLiteral("#222222")));
    // A window built after the dark sheet is applied still starts in photo selection.
    MainWindow window;
    EXPECT_EQ(window.workflowState(), STATE_PHOTO_SELECTION);
}

} // namespace
