#pragma once
// The file dialogs as the frames and the main window call them: each is a
// replaceable function, so that tests and the test host can answer a dialog
// themselves instead of running a modal one. The defaults run the real
// dialogs of vtimagefiles.h. GUI thread only.

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

struct FileDialogHooks {
    // As getSaveImageFileName: the dialog's exec result; `file` is filled
    // only when accepted.
    std::function<int(QWidget *parent, QString &file, const QString &startFolder, const QString &initialFilter)>
        saveImageFileName;
    // As getOpenImageFileNames: the exec result; `files` filled only when
    // accepted.
    std::function<int(QWidget *parent, QStringList &files, const QString &startFolder, QFileDialog::FileMode mode)>
        openImageFileNames;

    // The real dialogs.
    static FileDialogHooks defaults();
};

// The hooks in force. Starts as FileDialogHooks::defaults().
FileDialogHooks &fileDialogHooks();

// The calls the application makes; a hook left empty falls back to the real
// dialog.
int askSaveImageFileName(QWidget *parent, QString &file, const QString &startFolder,
                         const QString &initialFilter = QString());
int askOpenImageFileNames(QWidget *parent, QStringList &files, const QString &startFolder, QFileDialog::FileMode mode);

// Puts `hooks` in force while it lives, then restores the ones before.
class ScopedFileDialogHooks {
public:
    explicit ScopedFileDialogHooks(FileDialogHooks hooks);
    ~ScopedFileDialogHooks();
    ScopedFileDialogHooks(const ScopedFileDialogHooks &) = delete;
    ScopedFileDialogHooks &operator=(const ScopedFileDialogHooks &) = delete;

private:
    FileDialogHooks m_previous;
};

// A save hook that answers every dialog as accepted with `path`, or as
// rejected when `path` is empty; the start folders it was asked with are
// appended to `startFolders` when given.
std::function<int(QWidget *, QString &, const QString &, const QString &)>
answerSaveImageFileName(const QString &path, QStringList *startFolders = nullptr);
