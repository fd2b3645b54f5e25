#pragma once

#include <QImage>
#include <QRunnable>
#include <QStringList>
#include <QThread>

class VtPanoramaProject;

// Stitches a photo list through the panorama project off the GUI thread.
//
// Thread contract: the main window creates it on the GUI thread (after the
// project's newEngine), connects QThread::finished to deleteLater and to
// its busy dialog, and starts it with QThread::start; run() stitches on the
// worker's own thread while the GUI thread waits in the modal dialog. The
// project and its facade are used without a lock: nothing else may touch
// them until the worker has finished. The outcome comes back once through
// threadFinished, queued to a receiver on the GUI thread, before
// QThread::finished. A stitch cannot be cancelled.
class VtStitchThread : public QThread, public QRunnable {
    Q_OBJECT
public:
    // The project is not owned and must outlive the run.
    VtStitchThread(VtPanoramaProject *project, const QStringList &paths);
    ~VtStitchThread() override;

    void run() override;

signals:
    // The panorama cut to its valid rectangle, or a null image with the
    // engine's StitchResult code (0 when there was nothing to stitch).
    void threadFinished(QImage image, int errorCode);

private:
    VtPanoramaProject *m_project;
    QStringList m_paths;
};
