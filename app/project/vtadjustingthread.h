#pragma once

#include "VtAdjustingSettings.h"

#include <QImage>
#include <QRunnable>
#include <QThread>

#include <memory>

class VtAdjustingProcessor;
class VtBGRData;

// Applies the adjusting processor's settings to a private clone of a
// picture and hands the adjusted picture back.
//
// Thread contract: the adjusting frame creates it on the GUI thread and
// hands it to its QThreadPool of one thread; run() executes on the pool's
// thread and the pool deletes the worker afterwards (auto-delete stays on).
// The result comes back through threadFinished, queued to a receiver on the
// GUI thread. A run cannot be cancelled once it has started; runs still
// queued can be dropped with QThreadPool::clear().
//
// The pixels are the worker's own clone, taken in the constructor, so the
// source buffer may change or go as soon as the constructor returns. The
// processor is shared: it applies the settings it holds, under its own
// mutex, and the caller sets them just before it queues the worker (the
// copy kept here is not consulted). The processor must outlive every run
// that will use it: before deleting it the owner drops the queued runs and
// waits for the running one, pool.clear() and then pool.waitForDone().
class VtAdjustingThread : public QThread, public QRunnable {
    Q_OBJECT
public:
    VtAdjustingThread(VtAdjustingProcessor *processor, const VtAdjustingSettings &settings, const VtBGRData *source);
    ~VtAdjustingThread() override;

    void run() override;

signals:
    // The adjusted picture in Format_RGB888, or a null image when the clone
    // could not be made (the processor is then not called).
    void threadFinished(QImage image);

private:
    VtAdjustingProcessor *m_processor;
    VtAdjustingSettings m_settings;
    std::unique_ptr<VtBGRData> m_buffer;
};
