#pragma once
// The update checker's ways out of the process: message boxes, the desktop's
// browser, handing a downloaded installer to the desktop, and quitting. Each
// is a replaceable function, so that tests and the test host can answer the
// prompts themselves and never browse, launch or quit.

#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// One message box as the update checker asks for it.
struct UpdatePrompt {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Empty: the box gets no window title of its own.
    QString title;
    QString text;
    QString informativeText;
    Qt::TextFormat textFormat = Qt::AutoText;
    QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QWidget *parent = nullptr;
};

struct UpdaterHooks {
    // Shows the box modally and returns the button chosen.
    std::function<QMessageBox::StandardButton(const UpdatePrompt &)> prompt;
    // Opens a web page in the desktop's browser.
    std::function<bool(const QUrl &)> browse;
    // Hands a verified local file to the desktop, which starts it.
    std::function<bool(const QString &)> launch;
    // Ends the application's event loop.
    std::function<void()> quit;

    // The real message box, browser, desktop launch and quit.
    static UpdaterHooks defaults();
};

// The hooks in force (GUI thread only). Starts as UpdaterHooks::defaults().
UpdaterHooks &updaterHooks();

// Puts `hooks` in force while it lives, then restores the ones before.
class ScopedUpdaterHooks {
public:
    explicit ScopedUpdaterHooks(UpdaterHooks hooks);
    ~ScopedUpdaterHooks();
    ScopedUpdaterHooks(const ScopedUpdaterHooks &) = delete;
    ScopedUpdaterHooks &operator=(const ScopedUpdaterHooks &) = delete;

private:
    UpdaterHooks m_previous;
};
