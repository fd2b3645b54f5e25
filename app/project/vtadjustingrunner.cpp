#include "vtadjustingrunner.h"

#include "VtAdjustingProcessor.h"
#include "vtadjustingthread.h"
#include "vtbgrdata.h"

#include <QMetaObject>

// The pool hands the worker over under Qt's own mutexes, which
// ThreadSanitizer cannot see: tell it that everything done to the worker
// before the start happens before its run, which takes the worker over on
// its own address.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_release(void *address);
#define VT_HANDED_OVER(object) __tsan_release(object)
#else
#define VT_HANDED_OVER(object)
#endif

VtAdjustingRunner::VtAdjustingRunner(QObject *parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
    m_trailing.setSingleShot(true);
    // A coarse timer may fire early, which would start two runs closer
    // together than the interval.
    m_trailing.setTimerType(Qt::PreciseTimer);
    connect(&m_trailing, &QTimer::timeout, this, &VtAdjustingRunner::startRun);
}

VtAdjustingRunner::~VtAdjustingRunner()
{
    release();
}

bool VtAdjustingRunner::load(const QImage &image)
{
    release();
    if (image.isNull()) {
        return false;
    }
    std::unique_ptr<VtBGRData> source(VtBGRData::fromImage(image));
    if (!source || source->isNull()) {
        return false;
    }
    m_source = std::move(source);
    m_processor = std::make_unique<VtAdjustingProcessor>(m_source->width(), m_source->height());
    m_lastStart.invalidate();
    return true;
}

void VtAdjustingRunner::release()
{
    m_trailing.stop();
    m_pool.clear();
    m_pool.waitForDone();
    ++m_generation;
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_hasResult = false;
        m_result = QImage();
    }
    m_processor.reset();
    m_source.reset();
}

void VtAdjustingRunner::request(const VtAdjustingSettings &settings)
{
    if (!m_processor) {
        return;
    }
    m_settings = settings;
    const qint64 since = m_lastStart.isValid() ? m_lastStart.elapsed() : qint64(m_intervalMs);
    if (since >= m_intervalMs) {
        startRun();
        return;
    }
    if (!m_trailing.isActive()) {
        m_trailing.start(int(m_intervalMs - since));
    }
}

void VtAdjustingRunner::flush()
{
    if (m_trailing.isActive()) {
        startRun();
    }
    m_pool.waitForDone();
    deliver();
}

void VtAdjustingRunner::startRun()
{
    m_trailing.stop();
    if (!m_processor) {
        return;
    }
    m_processor->setSettings(m_settings);
    auto *worker = new VtAdjustingThread(m_processor.get(), m_settings, m_source.get());
    const quint64 generation = m_generation;
    // Direct: the result is kept on the pool thread, so flush() can take it
    // as soon as the pool is idle, without waiting for the event loop.
    connect(
        worker, &VtAdjustingThread::threadFinished, worker,
        [this, generation](const QImage &image) { store(generation, image); }, Qt::DirectConnection);
    VT_HANDED_OVER(static_cast<void *>(static_cast<QRunnable *>(worker)));
    VT_HANDED_OVER(static_cast<void *>(worker));
    m_pool.start(worker, 0);
    m_lastStart.start();
    emit runStarted();
}

void VtAdjustingRunner::store(quint64 generation, const QImage &image)
{
    if (image.isNull()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_hasResult = true;
        m_resultGeneration = generation;
        m_result = image;
    }
    QMetaObject::invokeMethod(this, &VtAdjustingRunner::deliver, Qt::QueuedConnection);
}

void VtAdjustingRunner::deliver()
{
    QImage image;
    quint64 generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        if (!m_hasResult) {
            return;
        }
        m_hasResult = false;
        generation = m_resultGeneration;
        image = std::move(m_result);
        m_result = QImage();
    }
    if (generation != m_generation || image.isNull()) {
        return;
    }
    emit resultReady(image);
}
