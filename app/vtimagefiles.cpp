/*
 * Classifies photo files by suffix against three fixed lists, and builds the modal dialogs that
 * open photos, save panoramas and choose folders. Every dialog goes through prepareDialog, which
 * installs the icon provider that never reads files and redirects start folders inside /proc, /sys
 * or /dev to the home folder. Each dialog then runs modally and copies its selection out only on
 * acceptance. The save dialog keeps its default suffix in step with the chosen filter through
 * defaultSuffixForFilter, and uniqueFilePath probes the disk for the first free name.
 */
#include "vtimagefiles.h"

#include "vtfileiconprovider.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace {

// QFileInfo::suffix is the text after the last dot, so "a.tar.JPG" gives "JPG" and matches; a name
// ending in a dot gives an empty suffix and never matches.
bool hasSuffixIn(const QString &path, const QStringList &suffixes)
{
    const QString suffix = QFileInfo(path).suffix();
    return !suffix.isEmpty() && suffixes.contains(suffix, Qt::CaseInsensitive);
}

// defaultSuffixForFilter compares against these texts exactly, so a filter reported by the dialog
// must be character for character one of them to get a suffix.
const char kJpegFilter[] = "JPEG Image (*.jpeg *.jpg)";
const char kPngFilter[] = "PNG image (*.png)";
const char kBmpFilter[] = "Windows BMP image (*.bmp)";
const char kGifFilter[] = "GIF Image (*.gif)";

} // namespace

const QStringList &commonImageSuffixes()
{
    static const QStringList list{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("bmp"),
                                  QStringLiteral("png"), QStringLiteral("tif"),  QStringLiteral("tiff")};
    return list;
}

const QStringList &heifImageSuffixes()
{
    static const QStringList list{QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("heics"),
                                  QStringLiteral("heifs")};
    return list;
}

const QStringList &rawImageSuffixes()
{
    static const QStringList list{QStringLiteral("arw"), QStringLiteral("sr2"), QStringLiteral("srf"),
                                  QStringLiteral("nef"), QStringLiteral("nrw"), QStringLiteral("dng"),
                                  QStringLiteral("orf"), QStringLiteral("crw"), QStringLiteral("cr2"),
                                  QStringLiteral("cr3"), QStringLiteral("raw"), QStringLiteral("rw2"),
                                  QStringLiteral("pef"), QStringLiteral("raf"), QStringLiteral("mrw")};
    return list;
}

bool isCommonImageFile(const QString &path)
{
    return hasSuffixIn(path, commonImageSuffixes());
}

bool isHeifImageFile(const QString &path)
{
    return hasSuffixIn(path, heifImageSuffixes());
}

bool isRawImageFile(const QString &path)
{
    return hasSuffixIn(path, rawImageSuffixes());
}

bool isSupportedImageFile(const QString &path)
{
    return isCommonImageFile(path) || isHeifImageFile(path) || isRawImageFile(path);
}

QString openImageFilter()
{
    return QStringLiteral("(*.jpg *.jpeg *.png *.bmp *.tif *.tiff *.cr2 *.cr3 *.crw *.nef *.dng *.orf *.arw *.srf "
                          "*.sr2 *.rw2 *.nrw *.pef *.mrw *.raf *.heic)");
}

QString saveImageFilters()
{
    // QFileDialog splits name filters on ";;"; the JPEG filter comes first and is also the
    // default.
    return QStringLiteral("%1;;%2;;%3")
        .arg(QLatin1String(kJpegFilter), QLatin1String(kPngFilter), QLatin1String(kBmpFilter));
}

QString defaultSaveImageFilter()
{
    return QLatin1String(kJpegFilter);
}

QString defaultSuffixForFilter(const QString &filter)
{
    // An initial filter matching none of these yields an empty suffix, so a typed name is then
    // saved exactly as typed.
    if (filter == QLatin1String(kBmpFilter)) {
        return QStringLiteral("bmp");
    }
    if (filter == QLatin1String(kPngFilter)) {
        return QStringLiteral("png");
    }
    if (filter == QLatin1String(kJpegFilter)) {
        return QStringLiteral("jpg");
    }
    if (filter == QLatin1String(kGifFilter)) {
        return QStringLiteral("gif");
    }
    return QString();
}

QString imageFormatsFilter(const QList<QByteArray> &formats)
{
    QStringList names;
    // For example, the formats jpeg and png give "All Images (*.jpeg *.jpg *.png )" followed by
    // ";;jpeg (*.jpeg *.jpg);;png (*.png)".
    for (const QByteArray &format : formats) {
        const QString name = QString::fromLatin1(format).toLower();
        if (name != QLatin1String("xpm") && name != QLatin1String("xbm")) {
            names << name;
        }
    }
    QString filter = QStringLiteral("All Images (");
    for (const QString &name : names) {
        filter += QStringLiteral("*.%1 ").arg(name);
        if (name == QLatin1String("tiff")) {
            filter += QLatin1String("*.tif ");
        } else if (name == QLatin1String("jpeg")) {
            filter += QLatin1String("*.jpg ");
        }
    }
    filter += QLatin1Char(')');
    for (const QString &name : names) {
        filter += QStringLiteral(";;%1 (*.%1").arg(name);
        if (name == QLatin1String("tiff")) {
            filter += QLatin1String(" *.tif");
        } else if (name == QLatin1String("jpeg")) {
            filter += QLatin1String(" *.jpg");
        }
        filter += QLatin1Char(')');
    }
    return filter;
}

bool isPseudoFileSystemFolder(const QString &folder)
{
    if (folder.isEmpty()) {
        return false;
    }
    const QFileInfo info(folder);
    // canonicalFilePath resolves links, so a link pointing into /proc is caught; it is empty for a
    // path that does not exist, and then the cleaned absolute path is compared instead.
    QString path = info.canonicalFilePath();
    if (path.isEmpty()) {
        path = QDir::cleanPath(info.absoluteFilePath());
    }
    for (const QLatin1String root : {QLatin1String("/proc"), QLatin1String("/sys"), QLatin1String("/dev")}) {
        // The added slash keeps "/procfs" or "/device" from matching; only the root itself or
        // paths below it count.
        if (path == root || path.startsWith(root + QLatin1Char('/'))) {
            return true;
        }
    }
    return false;
}

namespace {

// Where a dialog asked to start in `folder` starts.
QString dialogStartFolder(const QString &folder)
{
    return isPseudoFileSystemFolder(folder) ? QDir::homePath() : folder;
}

// Gives the dialog's file model (its lists and its completer) the provider
// that never opens a file, then the start folder, if any.
void prepareDialog(QFileDialog &dialog, const QString &startFolder)
{
    // The provider is set before the directory, so the model listing the start folder has it from
    // its first listing.
    dialog.setIconProvider(VtFileIconProvider::instance());
    if (!startFolder.isEmpty()) {
        dialog.setDirectory(dialogStartFolder(startFolder));
    }
}

} // namespace

int getOpenImageFileNames(QWidget *parent, QStringList &files, const QString &startFolder, QFileDialog::FileMode mode)
{
    QFileDialog dialog(parent, QObject::tr("Open File"), QString(), openImageFilter());
    prepareDialog(dialog, startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mode);
    dialog.selectNameFilter(openImageFilter());
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        // On rejection files is left untouched, so the caller's earlier list survives a cancel.
        files = dialog.selectedFiles();
    }
    return result;
}

int getSaveImageFileName(QWidget *parent, QString &file, const QString &startFolder, const QString &initialFilter)
{
    QFileDialog dialog(parent, QObject::tr("Save File"), QString(), saveImageFilters());
    prepareDialog(dialog, startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QString filter = initialFilter.isEmpty() ? defaultSaveImageFilter() : initialFilter;
    dialog.selectNameFilter(filter);
    // Were the suffix added only after the dialog closed, the dialog would
    // ask about overwriting "pano" while "pano.jpg" is what gets replaced.
    dialog.setDefaultSuffix(defaultSuffixForFilter(dialog.selectedNameFilter()));
    // The lambda holds the dialog by reference; using the dialog as the connection's context ends
    // the connection when the dialog is destroyed.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &chosen) { dialog.setDefaultSuffix(defaultSuffixForFilter(chosen)); });
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        dialog.setDefaultSuffix(defaultSuffixForFilter(dialog.selectedNameFilter()));
        const QStringList selected = dialog.selectedFiles();
        // An accepted dialog with no selection leaves file unchanged while still returning
        // Accepted.
        if (!selected.isEmpty()) {
            file = selected.first();
        }
    }
    return result;
}

int chooseFolder(QWidget *parent, QString &folder, const QString &startFolder)
{
    // No title and no filters; the Directory file mode makes the accepted selection a folder.
    QFileDialog dialog(parent, QString(), QString(), QString());
    prepareDialog(dialog, startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        const QStringList selected = dialog.selectedFiles();
        if (!selected.isEmpty()) {
            folder = selected.first();
        }
    }
    return result;
}

int getOpenImageFileNamesByFormats(QWidget *parent, QStringList &files, const QString &startFolder,
                                   QFileDialog::FileMode mode)
{
    // The filters are rebuilt from the formats the installed image readers report on every call.
    QFileDialog dialog(parent, QObject::tr("Open File"), QString(),
                       imageFormatsFilter(QImageReader::supportedImageFormats()));
    prepareDialog(dialog, startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mode);
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        files = dialog.selectedFiles();
    }
    return result;
}

QString uniqueFilePath(const QString &fileName, const QString &folder)
{
    // Only the last dot splits base from suffix: "pano.v2.jpg" gives "pano.v2_1.jpg",
    // "pano.v2_2.jpg" and so on, while ".hidden" has an empty base and gives "_1.hidden".
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot); // with its dot
    // An empty folder yields the prefix "/", so the name is then looked for in the root.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QString candidate = prefix + fileName;
    // The counter starts at 1 and stops at the first candidate that QFileInfo::exists reports
    // absent; each probe is a check on the disk.
    for (qint64 n = 1; QFileInfo::exists(candidate); ++n) {
        candidate = prefix + base + QLatin1Char('_') + QString::number(n) + suffix;
    }
    return candidate;
}
