/*
 * Answers icons and type names for file models from an entry's kind and name alone: roots get the
 * drive icon, directories the folder icon, anything else the file icon.
 */
#include "vtfileiconprovider.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

VtFileIconProvider *VtFileIconProvider::instance()
{
    static VtFileIconProvider *provider = new VtFileIconProvider;
    return provider;
}

QIcon VtFileIconProvider::icon(const QFileInfo &info) const
{
    if (info.isRoot()) {
        return icon(Drive);
    }
    return icon(info.isDir() ? Folder : File);
}

QString VtFileIconProvider::type(const QFileInfo &info) const
{
    if (info.isFile()) {
        // MatchExtension judges by the name only, so the file is never opened; a type without a
        // comment falls back to its MIME name.
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }
    // Drives, folders, links and the other kinds of entry are named without
    // a read.
    return QFileIconProvider::type(info);
}
