#pragma once
// The icon provider of every file model the window makes (the folder tree,
// the file dialogs and their completers). It tells a file's icon and type
// from its name and its kind alone and never opens it: the toolkit's own
// provider reads the first bytes of a file whose name does not settle its
// type, and a read of some files never returns (/proc/kmsg, a pipe, a file
// on a stalled mount), which would hang the model's worker and the window
// that waits for it.
//
// Thread contract: the models call it from their own worker threads as
// well as from the GUI thread; it keeps no state of its own.

#include <QFileIconProvider>

class VtFileIconProvider : public QFileIconProvider {
public:
    // The process-wide provider. It is made on first use and never
    // destroyed: a model's worker may still ask it while the model goes.
    static VtFileIconProvider *instance();

    // The drive, folder or file icon, by the kind of the entry.
    QIcon icon(const QFileInfo &info) const override;
    using QFileIconProvider::icon;
    // "Drive", "Folder" or a type named by the file's suffix.
    QString type(const QFileInfo &info) const override;
};
