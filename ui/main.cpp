/*
 * Starts the program as a single-instance application, runs the image-memory and photo-reader
 * setup, and applies the font, style and translators before the main window is built. The window
 * is shown, centred on the primary screen's free area, and an update check is queued to start once
 * the event loop runs.
 */
#include "importimageplugins.h"
#include "mainwindow.h"
#include "qsimpleupdater.h"
#include "singleapplication.h"
#include "skylaceresources.h"
#include "startup.h"
#include "vtimagememory.h"
#include "vtphotoreader.h"
#include "vtsettings.h"

#include <QApplication>
#include <QFont>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

static QTranslator *appTranslator = new QTranslator;
static QTranslator *updateTranslator = new QTranslator;
static QTranslator *toolkitTranslator = new QTranslator;

static void setupTranslators()
{
    skylace::loadTranslators(skylace::systemUiLanguage(), appTranslator, updateTranslator);
    skylace::loadToolkitTranslator(QLocale(), toolkitTranslator);
}

int main(int argc, char *argv[])
{
    SingleApplication app(argc, argv, false, SingleApplication::PerUser, 1000);
    // Linux has no version resource: the version comes from the build.
    QCoreApplication::setApplicationVersion(QStringLiteral(SKYLACE_VERSION));
    VtImageMemory::shareOneHeap();
    VtPhotoReader::installAllocationLimit();
    skylace::initResources();

    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    QGuiApplication::setApplicationDisplayName(productDisplayName());
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    // Runs before the window is built, since the window's constructor takes its menu texts through
    // tr().
    setupTranslators();

    MainWindow window;
    window.show();
    // The timer fires only after app.exec starts, with the window already on screen; capturing
    // window by reference holds because it lives until main returns.
    QTimer::singleShot(10, &window, [&window]() { window.updater()->checkForUpdates(VtSettings::updateFeedUrl()); });
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        window.move(skylace::centredPosition(screen->availableGeometry().size(), window.geometry().size()));
    }
    return app.exec();
}
