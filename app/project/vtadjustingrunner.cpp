#include "vtadjustingrunner.h"
#include "vthandover.h"

#include "VtAdjustingProcessor.h"
#include "vtadjustingthread.h"
#include "vtbgrdata.h"

#include <QMetaObject>

namespace {

// Above the runs' priority (0): the buffer is filled before any run reads it.
constexpr int FillPriority = 1;

} // namespace

VtAdjustingRunner::VtAdjustingRunner(QObject *parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
}

VtAdjustingRunner::~VtAdjustingRunner()
{
    // No signal may reach a receiver that is going away with this object.
    blockSignals(true);
    release();
}

bool VtAdjustingRunner::load(const QImage &image)
{
    release();
    if (image.isNull()) {
        return false;
    }
    // The buffer is made here and filled on the pool's thread, ahead of
    // every run: the GUI thread does nothing proportional to the picture.
    std::unique_ptr<VtBGRData> source(VtBGRData::create(image.width(), image.height()));
    if (!source || source->isNull()) {
        return false;
    }
    m_source = std::move(source);
    m_processor = std::make_unique<VtAdjustingProcessor>(m_source->width(), m_source->height());
    VtBGRData *target = m_source.get();
    VT_HANDED_OVER(static_cast<void *>(target));
    // First in the queue of the pool's one thread; a buffer that cannot be
    // filled is made null, and the runs on it deliver nothing.
    m_pool.start(
        [target, image] {
            VT_TAKEN_OVER(static_cast<void *>(target));
            target->fillFrom(image);
        },
        FillPriority);
    return true;
}

void VtAdjustingRunner::release()
{
    if (m_stop) {
        m_stop->store(true);
    }
    m_pool.clear();
    m_pool.waitForDone();
    ++m_generation;
    {
        std::lock_guard<std::mutex> lock(m_endMutex);
        m_ended = false;
        m_result = QImage();
    }
    m_running = false;
    m_waiting = false;
    m_stop.reset();
    m_processor.reset();
    m_source.reset();
    setBusy(false);
}

void VtAdjustingRunner::request(const VtAdjustingSettings &settings)
{
    if (!m_processor) {
        return;
    }
    m_settings = settings;
    setBusy(true);
    if (!m_running) {
        startRun();
        return;
    }
    // The running run shows settings older than these: not worth finishing.
    m_waiting = true;
    m_stop->store(true);
}

void VtAdjustingRunner::flush()
{
    while (m_running) {
        m_pool.waitForDone();
        if (!runEnded()) {
            // The pool is idle but the run left no outcome: nothing to wait for.
            m_running = false;
            m_waiting = false;
            setBusy(false);
        }
    }
}

void VtAdjustingRunner::startRun()
{
    m_waiting = false;
    // No run is going, so this does not wait for the processor.
    m_processor->setSettings(m_settings);
    m_stop = std::make_shared<std::atomic<bool>>(false);
    auto *worker = new VtAdjustingThread(m_processor.get(), m_settings, m_source.get(), m_stop);
    const quint64 generation = m_generation;
    // Direct: the outcome is kept on the pool thread, so flush() can take it
    // as soon as the pool is idle, without waiting for the event loop.
    connect(
        worker, &VtAdjustingThread::threadFinished, worker,
        [this, generation](const QImage &image) { store(generation, image); }, Qt::DirectConnection);
    VT_HANDED_OVER(static_cast<void *>(static_cast<QRunnable *>(worker)));
    VT_HANDED_OVER(static_cast<void *>(worker));
    m_running = true;
    m_pool.start(worker, 0);
    emit runStarted();
}

void VtAdjustingRunner::store(quint64 generation, const QImage &image)
{
    {
        std::lock_guard<std::mutex> lock(m_endMutex);
        m_ended = true;
        m_endGeneration = generation;
        m_result = image;
    }
    QMetaObject::invokeMethod(
        this, [this] { runEnded(); }, Qt::QueuedConnection);
}

bool VtAdjustingRunner::runEnded()
{
    QImage image;
    {
        std::lock_guard<std::mutex> lock(m_endMutex);
        if (!m_ended || m_endGeneration != m_generation) {
            return false;
        }
        m_ended = false;
        image = std::move(m_result);
        m_result = QImage();
    }
    m_running = false;
    if (!image.isNull()) {
        emit resultReady(image);
    }
    if (m_waiting) {
        startRun();
    } else {
        setBusy(false);
    }
    return true;
}

void VtAdjustingRunner::setBusy(bool busy)
{
    if (m_busy == busy) {
        return;
    }
    m_busy = busy;
    emit busyChanged(busy);
}
