#include "vtadjustingthread.h"

#include "VtAdjustingProcessor.h"
#include "vtbgrdata.h"

// A thread pool hands its runnables over under Qt's own mutexes, which
// ThreadSanitizer cannot see (Qt is not built for it). Tell it what the
// pool guarantees: everything the constructor did happens before run().
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#define VT_HANDED_OVER(object) __tsan_release(object)
#define VT_TAKEN_OVER(object) __tsan_acquire(object)
#else
#define VT_HANDED_OVER(object)
#define VT_TAKEN_OVER(object)
#endif

VtAdjustingThread::VtAdjustingThread(VtAdjustingProcessor *processor, const VtAdjustingSettings &settings,
                                     const VtBGRData *source)
    : m_processor(processor), m_settings(settings), m_buffer(source ? source->clone() : nullptr)
{
    VT_HANDED_OVER(this);
}

VtAdjustingThread::~VtAdjustingThread() = default;

void VtAdjustingThread::run()
{
    VT_TAKEN_OVER(this);
    if (!m_processor || !m_buffer || m_buffer->isNull()) {
        emit threadFinished(QImage());
        return;
    }
    m_processor->process(m_buffer->pixels(), m_buffer->width(), m_buffer->height(), m_buffer->stride());
    // The clone's own bytes, with red and blue in the toolkit's order.
    emit threadFinished(m_buffer->takeImage());
}
