#pragma once

#include <QImage>
#include <QRunnable>
#include <QString>
#include <QThread>

#include "vtimagesaver.h"

// Writes one image file off the GUI thread.
//
// Thread contract: a frame creates it on the GUI thread with the
// image and the target path, connects QThread::finished to deleteLater and
// starts it with QThread::start; run() then executes on the worker's own
// thread (or on a pool thread when a QThreadPool runs it, which deletes it
// afterwards). It writes through VtImageSaver, so a failed write leaves any
// old file intact, and reports once through saveFinished, which reaches a
// receiver on the GUI thread queued, before QThread::finished. It touches no
// widget, shows no message and cannot be cancelled: a write that has started
// runs to its end.
class VtImageSaveThread : public QThread, public QRunnable {
    Q_OBJECT
public:
    VtImageSaveThread(const QImage &image, const QString &path,
                      VtImageSaver::Encoding encoding = VtImageSaver::Encoding::Plain);
    ~VtImageSaveThread() override;

    void run() override;

signals:
    // saved is false when the file could not be written; error then holds
    // the writer's message, and any file that was there is unchanged.
    void saveFinished(bool saved, QString error);

private:
    QImage m_image;
    QString m_path;
    VtImageSaver::Encoding m_encoding;
};
