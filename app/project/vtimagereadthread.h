#pragma once

#include <QImage>
#include <QRunnable>
#include <QString>
#include <QThread>

// Reads one image file off the GUI thread.
//
// Thread contract: its creator makes it on the GUI thread with the path,
// connects QThread::finished to deleteLater and starts it with
// QThread::start (or hands it to a QThreadPool, which deletes it after its
// run). run() reads on the worker's thread through VtPhotoReader: upright
// (the file's orientation applied), within the process-wide allocation
// limit, damaged files refused. The image comes back once through
// readFinished, queued to a receiver on the GUI thread, before
// QThread::finished. It cannot be cancelled.
class VtImageReadThread : public QThread, public QRunnable {
    Q_OBJECT
public:
    explicit VtImageReadThread(const QString &path);
    ~VtImageReadThread() override;

    void run() override;

signals:
    // The picture in Format_ARGB32, or a null image when the file could not
    // be read (missing, not an image, damaged, or above the allocation limit).
    void readFinished(QImage image);

private:
    QString m_path;
};
