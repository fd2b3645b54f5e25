#pragma once

#include "VtAdjustingSettings.h"

#include <QImage>
#include <QRunnable>
#include <QThread>

#include <atomic>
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
// GUI thread. Runs still queued can be dropped with QThreadPool::clear(); a
// run given a stop flag ends early once the flag is set.
//
// The pixels are the worker's own clone, taken on the pool's thread when
// the run begins, so the GUI thread spends no time copying the picture; the
// source buffer must not change or go before the run has ended. The
// processor is shared: it applies the settings it holds, under its own
// mutex, and the caller sets them just before it queues the worker (the
// copy kept here is not consulted). The processor must outlive every run
// that will use it: before deleting it (or the source) the owner drops the
// queued runs and waits for the running one, pool.clear() and then
// pool.waitForDone().
class VtAdjustingThread : public QThread, public QRunnable {
    Q_OBJECT
public:
    // `stop`, when given, is read by the run: once it is true the run skips
    // or gives up its work and delivers a null image.
    VtAdjustingThread(VtAdjustingProcessor *processor, const VtAdjustingSettings &settings, const VtBGRData *source,
                      std::shared_ptr<const std::atomic<bool>> stop = nullptr);
    ~VtAdjustingThread() override;

    void run() override;

signals:
    // The adjusted picture in Format_RGB888, or a null image when the clone
    // could not be made (the processor is then not called) or the run was
    // stopped.
    void threadFinished(QImage image);

private:
    bool stopped() const { return m_stop && m_stop->load(std::memory_order_relaxed); }
    // The run's own copy of the source; null when it cannot be made or the
    // run was stopped while copying.
    std::unique_ptr<VtBGRData> copySource() const;

    VtAdjustingProcessor *m_processor;
    VtAdjustingSettings m_settings;
    const VtBGRData *m_source;
    std::shared_ptr<const std::atomic<bool>> m_stop;
};
