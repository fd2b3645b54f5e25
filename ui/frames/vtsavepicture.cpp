/*
 * Runs the one save flow for a picture: it asks for a path starting in the last save folder,
 * builds the picture only after a name is chosen, writes it on a VtImageSaveThread while a
 * QWaitingDialog runs, and turns the thread's report into a SavePictureOutcome.
 */
#include "vtsavepicture.h"

#include "qwaitingdialog.h"
#include "vtfiledialoghooks.h"
#include "vtimagesavethread.h"
#include "vtsettings.h"

#include <QDialog>
#include <QFileInfo>

#include <memory>
#include <mutex>

SavePictureOutcome savePictureAs(QWidget *parent, const std::function<QImage()> &picture,
                                 VtImageSaver::Encoding encoding)
{
    SavePictureOutcome outcome;
    QString path;
    // A rejected dialog or an empty name returns the default outcome: Cancelled with an empty
    // path.
    if (askSaveImageFileName(parent, path, VtSettings::instance()->lastSaveDir(), QString()) != QDialog::Accepted ||
        path.isEmpty()) {
        return outcome;
    }
    outcome.path = path;

    struct Report {
        std::mutex lock;
        bool saved = false;
        QString error;
    };
    auto report = std::make_shared<Report>();
    QWaitingDialog dialog(parent);
    // The picture is made here, after the name is chosen, and handed to the thread when it is
    // built.
    std::unique_ptr<VtImageSaveThread> thread(new VtImageSaveThread(picture(), path, encoding));
    // With a direct connection the lambda runs in the thread that emits saveFinished, so the
    // report is shared and guarded by its mutex.
    QObject::connect(
        thread.get(), &VtImageSaveThread::saveFinished, thread.get(),
        [report](bool saved, const QString &error) {
            std::lock_guard<std::mutex> guard(report->lock);
            report->saved = saved;
            report->error = error;
        },
        Qt::DirectConnection);
    thread->start(QThread::InheritPriority);
    dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog.waitFor(thread.get());
    // Ensures run has returned before the report is read and before the unique_ptr destroys the
    // thread.
    thread->wait();

    std::lock_guard<std::mutex> guard(report->lock);
    // If saveFinished never came, saved stays false and the outcome is Failed with an empty error.
    if (!report->saved) {
        // A folder that took no file is not offered again.
        outcome.status = SavePictureOutcome::Failed;
        outcome.error = report->error;
        return outcome;
    }
    VtSettings::instance()->setLastSaveDir(QFileInfo(path).path());
    outcome.status = SavePictureOutcome::Saved;
    return outcome;
}
