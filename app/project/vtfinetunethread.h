#pragma once

#include "vtpanoramaproject.h"

#include <QImage>
#include <QRunnable>
#include <QThread>

// Refits the panorama with the user's control points off the GUI thread.
//
// Thread contract: the main window creates it on the GUI thread with the
// control-point record, connects QThread::finished to deleteLater and to
// its busy dialog, and starts it with QThread::start; run() refits and
// recomposes on the worker's own thread while the GUI thread waits in the
// modal dialog. The project and its facade are used without a lock:
// nothing else may touch them until the worker has finished. The outcome
// comes back once through threadFinished, queued to a receiver on the GUI
// thread, before QThread::finished. A refit cannot be cancelled.
class VtFinetuneThread : public QThread, public QRunnable {
    Q_OBJECT
public:
    // The project is not owned and must outlive the run; the record is copied.
    VtFinetuneThread(VtPanoramaProject *project, const VtFinetuneArea &area);
    ~VtFinetuneThread() override;

    void run() override;

signals:
    // The new panorama cut to its valid rectangle, or a null image when the
    // refit failed; errorCode is always 0.
    void threadFinished(QImage image, int errorCode);

private:
    VtPanoramaProject *m_project;
    VtFinetuneArea m_area;
};
