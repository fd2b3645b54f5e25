#include "updaterhooks.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>

UpdaterHooks UpdaterHooks::defaults()
{
    UpdaterHooks hooks;
    hooks.prompt = [](const UpdatePrompt &prompt) {
        QMessageBox box(prompt.parent);
        box.setIcon(prompt.icon);
        if (!prompt.title.isEmpty()) {
            box.setWindowTitle(prompt.title);
        }
        box.setTextFormat(prompt.textFormat);
        box.setText(prompt.text);
        box.setInformativeText(prompt.informativeText);
        box.setStandardButtons(prompt.buttons);
        if (prompt.defaultButton != QMessageBox::NoButton) {
            box.setDefaultButton(prompt.defaultButton);
        }
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };
    hooks.browse = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    // The desktop opens the file with what is registered for its type; no
    // shell and no command line is involved, and the file is never made
    // executable here.
    hooks.launch = [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    hooks.quit = []() { QCoreApplication::quit(); };
    return hooks;
}

UpdaterHooks &updaterHooks()
{
    static UpdaterHooks hooks = UpdaterHooks::defaults();
    return hooks;
}

ScopedUpdaterHooks::ScopedUpdaterHooks(UpdaterHooks hooks) : m_previous(updaterHooks())
{
    updaterHooks() = std::move(hooks);
}

ScopedUpdaterHooks::~ScopedUpdaterHooks()
{
    updaterHooks() = std::move(m_previous);
}
