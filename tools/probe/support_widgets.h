#pragma once
// What the probe's widget commands share: the application they run in and
// waiting on its event loop.

#include "support_events.h"

#include <QApplication>
#include <QByteArray>
#include <QJsonArray>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <memory>

class QTranslator;

namespace probe {

// The widget application of one command, made from the whole command line
// (program name first) as the program makes its own: the program's
// resources registered and, unless `photoLimit` is false, the photo
// reader's allocation limit installed. It must outlive every widget of the
// command.
class WidgetApplication {
public:
    explicit WidgetApplication(const QStringList &all, bool photoLimit = true);
    WidgetApplication(const WidgetApplication &) = delete;
    WidgetApplication &operator=(const WidgetApplication &) = delete;

private:
    // The toolkit keeps the argument count and list for the application's
    // whole life.
    int m_argc = 1;
    QByteArray m_program;
    char *m_argv[2];
    QApplication m_app;
};

// The application of a command that drives the program's main window: the
// window's settings (it remembers folders) in a temporary folder of its own,
// so that the user's are not touched; the program's display name; its texts
// in English, whatever the system language.
class WindowApplication {
public:
    explicit WindowApplication(const QStringList &all);
    ~WindowApplication();
    WindowApplication(const WindowApplication &) = delete;
    WindowApplication &operator=(const WindowApplication &) = delete;
    // False, with no application made, when there is no temporary folder.
    bool isValid() const { return m_app != nullptr; }

private:
    QTemporaryDir m_settings;
    std::unique_ptr<WidgetApplication> m_app;
    std::unique_ptr<QTranslator> m_appTranslator;
    std::unique_ptr<QTranslator> m_updateTranslator;
};

// Runs the event loop until `done` answers true (true) or `ms` pass (false).
using testsupport::waitUntil;

// Records every message box that comes up while it lives and answers it
// with its default button (its first where it has none).
class BoxAnswerer {
public:
    BoxAnswerer();
    BoxAnswerer(const BoxAnswerer &) = delete;
    BoxAnswerer &operator=(const BoxAnswerer &) = delete;
    const QJsonArray &texts() const { return m_texts; }

private:
    QTimer m_timer;
    QPointer<QMessageBox> m_answered;
    QJsonArray m_texts;
};

// A left click on `target` at its point `at`: press and release posted to
// it, behind every event already waiting, as the window hands on a click of
// the platform's.
inline void postClick(QWidget *target, const QPoint &at)
{
    const QPointF global = target->mapToGlobal(at);
    QCoreApplication::postEvent(
        target, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        target, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

} // namespace probe
