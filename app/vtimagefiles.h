#pragma once
// Which files count as photos, and the modal dialogs for opening photos
// and saving the panorama. All dialogs run on the GUI thread.

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QWidget;

// Suffixes without the dot, lower case, in the order of the readers:
// JPEG, BMP, PNG and TIFF; HEIF; camera RAW.
const QStringList &commonImageSuffixes();
const QStringList &heifImageSuffixes();
const QStringList &rawImageSuffixes();

// True when the text after the last dot of the file name is in the list,
// ignoring case. A name without a dot has no suffix and matches nothing.
bool isCommonImageFile(const QString &path);
bool isHeifImageFile(const QString &path);
bool isRawImageFile(const QString &path);
bool isSupportedImageFile(const QString &path);

// The open dialog's filter.
QString openImageFilter();
// The save dialog's filters, separated by ";;", and the one chosen when
// the caller gives none.
QString saveImageFilters();
QString defaultSaveImageFilter();
// The suffix a save filter stands for ("jpg", "png", "bmp", "gif"), or an
// empty text for any other filter.
QString defaultSuffixForFilter(const QString &filter);
// "All Images (...)" followed by one filter per format, built from reader
// format names (lower-cased; "xpm" and "xbm" left out).
QString imageFormatsFilter(const QList<QByteArray> &formats);

// True for a folder in one of the system's pseudo-filesystems (/proc, /sys,
// /dev, after resolving links): listing them can block for good, and no
// photo or panorama belongs there.
bool isPseudoFileSystemFolder(const QString &folder);

// Each returns the dialog's exec result (QDialog::Accepted or Rejected) and
// fills its output only when the dialog was accepted. An empty start folder
// leaves the dialog's own choice; one in a pseudo-filesystem is replaced by
// the home folder.
int getOpenImageFileNames(QWidget *parent, QStringList &files, const QString &startFolder, QFileDialog::FileMode mode);
// The default suffix follows the chosen filter while the dialog is open, so
// a typed name without suffix gets it before the dialog's own overwrite
// question is asked.
int getSaveImageFileName(QWidget *parent, QString &file, const QString &startFolder,
                         const QString &initialFilter = QString());
int chooseFolder(QWidget *parent, QString &folder, const QString &startFolder);
int getOpenImageFileNamesByFormats(QWidget *parent, QStringList &files, const QString &startFolder,
                                   QFileDialog::FileMode mode);

// A path in `folder` that names no existing file: the name itself, else
// base_1.suffix, base_2.suffix ... (base_1, base_2 ... for a name without
// a suffix).
QString uniqueFilePath(const QString &fileName, const QString &folder);
