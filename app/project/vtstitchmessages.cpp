/*
 * Turns a failed stitch's code, stitch mode and failure record into the warning text the window
 * shows, every text translated in the "MainWindow" context. stitchErrorText chooses the text by
 * the code. Where the record names the photos or the folder involved, the text names them (photos
 * by file name, the folder with native separators); otherwise it falls back to a general text. A
 * layout refusal goes through layoutModeText for the mode and layoutRefusalText for the unjoined
 * pair, and a read refusal takes its reason from photoRefusalText.
 */
#include "vtstitchmessages.h"

#include "StitchEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// The texts belong to the main window's translation context, where the
// window has always shown them.
namespace VtStitchMessages {

namespace {

// The refusal of photos that could not be joined in the chosen mode.
QString layoutModeText(int stitchMode)
{
    // The photos may be of the mode and yet not be joined (too little
    // overlap, too little detail in it), or be of another mode: the
    // text names both, the mode last.
    switch (stitchMode) {
    case STITCH_HORIZONTAL:
        return QCoreApplication::translate(
            "MainWindow",
            "These photos could not be joined as a horizontal panorama. Each photo must overlap the next "
            "one, with enough detail in the overlap to match them. If the photos do not form one row, try "
            "another stitch mode.");
    case STITCH_VERTICAL:
        return QCoreApplication::translate(
            "MainWindow",
            "These photos could not be joined as a vertical panorama. Each photo must overlap the next one, "
            "with enough detail in the overlap to match them. If the photos do not form one column, try "
            "another stitch mode.");
    case STITCH_360:
        return QCoreApplication::translate(
            "MainWindow",
            "These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and "
            "the last one the first, with enough detail in the overlap to match them. If the photos do not "
            "go all the way round, try another stitch mode.");
    case STITCH_TILE:
        return QCoreApplication::translate(
            "MainWindow",
            "These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, "
            "with enough detail in the overlaps to match them. If the photos do not form a grid of rows and "
            "columns, try another stitch mode.");
    // Any other mode, such as the header's default of -1, gets the general stitch failure text,
    // with no mode named.
    default:
        return QCoreApplication::translate("MainWindow", "IDS_STITCH_FAILED");
    }
}

// That refusal, with the link the engine could not join when it named one.
QString layoutRefusalText(int stitchMode, const VtStitchFailure &failure)
{
    const QString text = layoutModeText(stitchMode);
    // Both photos must be named for the pair sentence; with either one empty, the mode text stands
    // alone. Example: "/p/a.jpg" and "/p/b.jpg" give the mode text, a space, then "a.jpg could not
    // be joined to b.jpg."
    if (failure.unjoinedPhoto.isEmpty() || failure.unjoinedNeighbour.isEmpty()) {
        return text;
    }
    return text + QLatin1Char(' ') +
           QCoreApplication::translate("MainWindow", "%1 could not be joined to %2.")
               .arg(QFileInfo(failure.unjoinedPhoto).fileName(), QFileInfo(failure.unjoinedNeighbour).fileName());
}

} // namespace

QString stitchErrorText(int errorCode, int stitchMode, const VtStitchFailure &failure)
{
    switch (errorCode) {
    case STITCH_E_NOLAYOUT:
        return layoutRefusalText(stitchMode, failure);
    case STITCH_E_SIZEDIFFER:
        // The detailed text needs both paths. The two sizes are not checked and are printed as
        // width × height, for example 4000 × 3000 against 3000 × 2000.
        if (!failure.photo.isEmpty() && !failure.otherPhoto.isEmpty()) {
            return QCoreApplication::translate(
                       "MainWindow",
                       "%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of "
                       "different sizes cannot be stitched.")
                .arg(QFileInfo(failure.photo).fileName(), QString::number(failure.photoSize.width()),
                     QString::number(failure.photoSize.height()), QFileInfo(failure.otherPhoto).fileName(),
                     QString::number(failure.otherSize.width()), QString::number(failure.otherSize.height()));
        }
        return QCoreApplication::translate(
            "MainWindow", "The selected photos do not have the same pixel size and therefore cannot be stitched.");
    case STITCH_E_TOOSMALL:
        if (!failure.photo.isEmpty()) {
            return QCoreApplication::translate("MainWindow", "%1 is too small to be stitched (%2 × %3 pixels).")
                .arg(QFileInfo(failure.photo).fileName(), QString::number(failure.photoSize.width()),
                     QString::number(failure.photoSize.height()));
        }
        return QCoreApplication::translate("MainWindow", "The selected photos are too small.");
    case STITCH_E_BADINPUT:
        if (!failure.photo.isEmpty()) {
            // photoError completes the sentence through photoRefusalText, for example "b.jpg
            // cannot be read: the file is cut short."
            return QCoreApplication::translate("MainWindow", "%1 cannot be read: %2.")
                .arg(QFileInfo(failure.photo).fileName(), photoRefusalText(failure.photoError));
        }
        return QCoreApplication::translate("MainWindow", "Some selected photos are not supported or damaged.");
    // Gives the same text as a bad input with no named photo; the failure record is not read.
    case STITCH_E_INVALIDARG:
        return QCoreApplication::translate("MainWindow", "Some selected photos are not supported or damaged.");
    case STITCH_E_SCRATCH:
        // scratchFolder is inserted as given, with only its separators converted for the platform.
        return QCoreApplication::translate("MainWindow", "The cache folder %1 cannot be written.")
            .arg(QDir::toNativeSeparators(failure.scratchFolder));
    case STITCH_E_SCRATCHFULL:
        return QCoreApplication::translate("MainWindow", "The disk that holds the cache folder %1 is full.")
            .arg(QDir::toNativeSeparators(failure.scratchFolder));
    default:
        return QCoreApplication::translate("MainWindow", "IDS_STITCH_FAILED");
    }
}

QString photoRefusalText(VtPhotoReader::Error error)
{
    // Each reason starts in lower case and has no full stop, because it ends the sentence "%1
    // cannot be read: %2.".
    switch (error) {
    case VtPhotoReader::Error::Missing:
        return QCoreApplication::translate("MainWindow", "the file no longer exists");
    case VtPhotoReader::Error::NotRegularFile:
        return QCoreApplication::translate("MainWindow", "it is not a regular file");
    case VtPhotoReader::Error::Unreadable:
        return QCoreApplication::translate("MainWindow", "the file cannot be opened");
    case VtPhotoReader::Error::TooLarge:
        return QCoreApplication::translate("MainWindow", "the photo is too large");
    case VtPhotoReader::Error::CutShort:
        return QCoreApplication::translate("MainWindow", "the file is cut short");
    case VtPhotoReader::Error::Unsupported:
        return QCoreApplication::translate("MainWindow", "the picture is of a kind that cannot be read");
    // None, and any kind not listed, gets the general damaged-or-unsupported reason.
    default:
        return QCoreApplication::translate("MainWindow", "the file is damaged or its format is not supported");
    }
}

} // namespace VtStitchMessages
