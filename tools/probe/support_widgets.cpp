/*
 * Builds the application objects the widget commands run in and answers their message boxes.
 * WindowApplication points XDG_DATA_HOME and XDG_CONFIG_HOME into its temporary folder before it
 * makes the WidgetApplication, then installs English translators. BoxAnswerer polls for the active
 * modal message box and clicks each one once.
 */
#include "support_widgets.h"

#include "skylaceresources.h"
#include "startup.h"
#include "vtphotoreader.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>

namespace probe {

WidgetApplication::WidgetApplication(const QStringList &all, bool photoLimit)
    : m_program(all.value(0).toLocal8Bit()), m_argv{m_program.data(), nullptr}, m_app(m_argc, m_argv)
{
    skylace::initResources();
    if (photoLimit) {
        VtPhotoReader::installAllocationLimit();
    }
}

WindowApplication::WindowApplication(const QStringList &all)
{
    // Without a temporary folder no application is made, and isValid reports false.
    if (!m_settings.isValid()) {
        return;
    }
    // The environment is set before the application exists, so the settings paths are read from
    // the temporary folder.
    qputenv("XDG_DATA_HOME", (m_settings.path() + QLatin1String("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_settings.path() + QLatin1String("/config")).toLocal8Bit());
    m_app = std::make_unique<WidgetApplication>(all);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Skylace"));
    m_appTranslator = std::make_unique<QTranslator>();
    m_updateTranslator = std::make_unique<QTranslator>();
    skylace::loadTranslators(QLocale::English, m_appTranslator.get(), m_updateTranslator.get());
}

// The translators go before the application they are installed in.
WindowApplication::~WindowApplication() = default;

BoxAnswerer::BoxAnswerer()
{
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A box already answered is skipped, so one still closing is neither clicked nor recorded
        // twice; the QPointer turns null once that box is destroyed.
        if (!box || box == m_answered) {
            return;
        }
        m_answered = box;
        m_texts.append(box->text());
        QAbstractButton *press = box->defaultButton();
        if (!press) {
            // A box with no buttons at all is recorded but not clicked.
            press = box->buttons().value(0);
        }
        if (press) {
            press->click();
        }
    });
    // Every 10 ms, but the timer fires only while an event loop runs.
    m_timer.start(10);
}

} // namespace probe
