/*
 * Keeps one process-wide set of dialog hooks and routes the application's two dialog calls through
 * it. askSaveImageFileName and askOpenImageFileNames call the hook in force, or the real dialog
 * when that hook is empty. ScopedFileDialogHooks swaps a set in for its lifetime and puts the
 * earlier set back, and answerSaveImageFileName builds a save hook that answers without showing
 * anything.
 */
#include "vtfiledialoghooks.h"

#include "vtimagefiles.h"

#include <QDialog>

#include <utility>

FileDialogHooks FileDialogHooks::defaults()
{
    FileDialogHooks hooks;
    hooks.saveImageFileName = &getSaveImageFileName;
    hooks.openImageFileNames = &getOpenImageFileNames;
    return hooks;
}

FileDialogHooks &fileDialogHooks()
{
    static FileDialogHooks hooks = FileDialogHooks::defaults();
    return hooks;
}

int askSaveImageFileName(QWidget *parent, QString &file, const QString &startFolder, const QString &initialFilter)
{
    const auto &hook = fileDialogHooks().saveImageFileName;
    return hook ? hook(parent, file, startFolder, initialFilter)
                : getSaveImageFileName(parent, file, startFolder, initialFilter);
}

int askOpenImageFileNames(QWidget *parent, QStringList &files, const QString &startFolder, QFileDialog::FileMode mode)
{
    const auto &hook = fileDialogHooks().openImageFileNames;
    return hook ? hook(parent, files, startFolder, mode) : getOpenImageFileNames(parent, files, startFolder, mode);
}

// The set in force is copied into m_previous before the new one is moved in, so nested scopes
// restore correctly only when destroyed in reverse order of creation.
ScopedFileDialogHooks::ScopedFileDialogHooks(FileDialogHooks hooks) : m_previous(fileDialogHooks())
{
    fileDialogHooks() = std::move(hooks);
}

ScopedFileDialogHooks::~ScopedFileDialogHooks()
{
    fileDialogHooks() = std::move(m_previous);
}

std::function<int(QWidget *, QString &, const QString &, const QString &)>
answerSaveImageFileName(const QString &path, QStringList *startFolders)
{
    // Only the path and the pointer are captured, so the list that startFolders points to must
    // outlive every call of the returned hook.
    return [path, startFolders](QWidget *, QString &file, const QString &startFolder, const QString &) {
        if (startFolders) {
            startFolders->append(startFolder);
        }
        if (path.isEmpty()) {
            return int(QDialog::Rejected);
        }
        file = path;
        return int(QDialog::Accepted);
    };
}
