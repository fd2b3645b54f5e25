#pragma once
// Saving a picture the one way the window saves: the save dialog starts in
// the last save folder, the file is written on a VtImageSaveThread while the
// busy dialog runs (the window stays painted and answers nothing else), and
// the folder is remembered only once the file has been written.

#include "vtimagesaver.h"

#include <QImage>
#include <QString>

#include <functional>

class QWidget;

struct SavePictureOutcome {
    enum Status { Cancelled, Saved, Failed };
    Status status = Cancelled;
    QString path;  // the chosen file; empty when cancelled
    QString error; // the writer's reason when failed
};

// Asks for a file name with `parent` as the dialog's parent; on a chosen
// name takes the picture from `picture` (so that work still pending can be
// finished after the dialog) and writes it. Shows no message: the caller
// reports a failure in its own words. GUI thread only.
SavePictureOutcome savePictureAs(QWidget *parent, const std::function<QImage()> &picture,
                                 VtImageSaver::Encoding encoding);
