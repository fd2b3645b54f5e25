#pragma once

#include "VtAdjustingSettings.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <mutex>

class VtAdjustingProcessor;
class VtBGRData;

// Runs the photo adjustments of one picture off the GUI thread: owns the
// picture's processor and its blue-green-red source buffer, a pool of one
// thread, and the throttle that starts at most one run per interval.
//
// Throttle: a request made at least one interval after the last start runs
// at once; a request made sooner is not lost: one trailing run starts when
// the interval is over, with the settings of the latest request.
//
// Results: each run belongs to the picture loaded when it started. Only the
// newest result of the current picture is delivered, through resultReady on
// the GUI thread; results of an earlier picture and null results are
// dropped.
//
// Lifetime: load(), release() and the destructor first drop the queued runs
// and wait for the running one, so no run ever outlives the processor or
// buffer it was given.
//
// Thread contract: made and used on the GUI thread (any thread with an
// event loop); the runs execute on the pool's thread and touch only their
// own clone of the buffer and the shared processor, whose mutex serialises
// them with setSettings.
class VtAdjustingRunner : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultIntervalMs = 300;

    explicit VtAdjustingRunner(QObject *parent = nullptr);
    ~VtAdjustingRunner() override;

    // Makes `image` the picture adjusted from now on (the previous one is
    // released first). False, with nothing loaded, for a null image or when
    // the buffer cannot be made.
    bool load(const QImage &image);
    // Drops queued runs, waits for the running one, discards undelivered
    // results and frees the processor and buffer. Nothing loaded afterwards.
    void release();
    bool isLoaded() const { return m_processor != nullptr; }

    // Asks for the loaded picture adjusted with `settings` (see Throttle).
    // Nothing happens while no picture is loaded.
    void request(const VtAdjustingSettings &settings);
    // Starts a waiting trailing run now, waits for every run and delivers
    // the newest result (resultReady) before it returns, so the caller then
    // holds the picture as the latest settings make it.
    void flush();
    // True while a trailing run waits for its turn.
    bool hasTrailingRun() const { return m_trailing.isActive(); }

    // The least time between two starts; 0 starts every request at once.
    void setInterval(int ms) { m_intervalMs = ms; }
    int interval() const { return m_intervalMs; }

signals:
    // A run was queued on the pool (GUI thread).
    void runStarted();
    // The newest adjusted picture of the current image (GUI thread).
    void resultReady(QImage image);

private:
    void startRun();
    // Pool thread: keeps the run's result for deliver().
    void store(quint64 generation, const QImage &image);
    // GUI thread: hands the kept result out if it is still current.
    void deliver();

    QThreadPool m_pool;
    QTimer m_trailing;
    QElapsedTimer m_lastStart; // invalid: no run yet for this picture
    int m_intervalMs = kDefaultIntervalMs;
    VtAdjustingSettings m_settings;
    std::unique_ptr<VtAdjustingProcessor> m_processor;
    std::unique_ptr<VtBGRData> m_source;
    // Counts pictures: a run carries the value of its picture.
    quint64 m_generation = 0;

    std::mutex m_resultMutex; // guards the three below
    bool m_hasResult = false;
    quint64 m_resultGeneration = 0;
    QImage m_result;
};
