#pragma once

#include "VtAdjustingSettings.h"

#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>

class VtAdjustingProcessor;
class VtBGRData;

// Runs the photo adjustments of one picture off the GUI thread: owns the
// picture's processor and its blue-green-red source buffer and a pool of
// one thread, and makes the shown picture follow the last change.
//
// Scheduling: at most one run at a time and at most one request waiting.
// A request on an idle runner starts at once. A request while a run is
// going makes that run pointless: it is told to stop (it ends within a row
// and shows nothing), and the request waits with its settings; a later
// request replaces the waiting settings. When the run ends, the waiting
// request starts. So the picture of the last settings is shown about one
// run's time after the last change, however many changes came before.
//
// Busy: from a request until the picture of the latest settings has been
// delivered (or nothing is loaded any more); busyChanged reports both
// edges, after resultReady.
//
// Results: each run belongs to the picture loaded when it started. A run
// that ends normally delivers its picture through resultReady on the GUI
// thread; stopped runs, null results and results of an earlier picture are
// dropped.
//
// Lifetime: load(), release() and the destructor first stop the running run
// and wait for it, so no run ever outlives the processor or buffer it was
// given.
//
// Thread contract: made and used on the GUI thread (any thread with an
// event loop); the buffer is filled and the runs execute on the pool's
// thread, and they touch only the buffer (filled before any run), their own
// clone of it and the shared processor, which the GUI thread gives new
// settings only while no run is going.
class VtAdjustingRunner : public QObject {
    Q_OBJECT
public:
    explicit VtAdjustingRunner(QObject *parent = nullptr);
    ~VtAdjustingRunner() override;

    // Makes `image` the picture adjusted from now on (the previous one is
    // released first). The blue-green-red buffer is allocated here and
    // filled from `image` on the pool's thread before the first run, so
    // `image` must not change until then (a shared QImage copies itself
    // before it is written). False, with nothing loaded, for a null image
    // or when the buffer cannot be allocated; a buffer that cannot be filled
    // makes every run deliver nothing.
    bool load(const QImage &image);
    // Stops the running run and waits for it, forgets the waiting request
    // and frees the processor and buffer. Nothing loaded afterwards.
    void release();
    bool isLoaded() const { return m_processor != nullptr; }

    // Asks for the loaded picture adjusted with `settings` (see Scheduling).
    // Nothing happens while no picture is loaded.
    void request(const VtAdjustingSettings &settings);
    // Runs the waiting request, if any, and delivers the picture of the
    // latest settings (resultReady) before it returns, so the caller then
    // holds the picture as the latest settings make it. Waits on the GUI
    // thread: for a save, which needs that picture.
    void flush();
    // True from a request until the picture of the latest settings is
    // delivered.
    bool isBusy() const { return m_busy; }

signals:
    // A run was queued on the pool (GUI thread).
    void runStarted();
    // The adjusted picture of a run that ended normally (GUI thread).
    void resultReady(QImage image);
    // Busy began or ended (GUI thread).
    void busyChanged(bool busy);

private:
    void startRun();
    // Pool thread: keeps the ended run's picture (null when it stopped).
    void store(quint64 generation, const QImage &image);
    // GUI thread: takes the ended run's outcome, shows its picture and
    // starts the waiting request. False, doing nothing, when no run of the
    // current picture has ended.
    bool runEnded();
    void setBusy(bool busy);

    QThreadPool m_pool;
    VtAdjustingSettings m_settings; // of the latest request
    std::unique_ptr<VtAdjustingProcessor> m_processor;
    std::unique_ptr<VtBGRData> m_source;
    // Counts pictures: a run carries the value of its picture.
    quint64 m_generation = 0;
    bool m_running = false; // a run started whose end is not yet taken
    bool m_waiting = false; // a request newer than the running run
    bool m_busy = false;
    std::shared_ptr<std::atomic<bool>> m_stop; // of the running run

    std::mutex m_endMutex; // guards the three below
    bool m_ended = false;
    quint64 m_endGeneration = 0;
    QImage m_result;
};
