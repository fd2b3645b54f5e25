#include "vtadjustingthread.h"
#include "vthandover.h"

#include "VtAdjustingProcessor.h"
#include "vtbgrdata.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

VtAdjustingThread::VtAdjustingThread(VtAdjustingProcessor *processor, const VtAdjustingSettings &settings,
                                     const VtBGRData *source, std::shared_ptr<const std::atomic<bool>> stop)
    : m_processor(processor), m_settings(settings), m_source(source), m_stop(std::move(stop))
{
    VT_HANDED_OVER(this);
}

VtAdjustingThread::~VtAdjustingThread() = default;

std::unique_ptr<VtBGRData> VtAdjustingThread::copySource() const
{
    // Copying a large picture into fresh memory takes a good part of a run:
    // a run that may be stopped copies in bands of rows and looks at its
    // flag between them. Any other buffer class copies itself.
    if (!m_stop || typeid(*m_source) != typeid(VtBGRData)) {
        return std::unique_ptr<VtBGRData>(m_source->clone());
    }
    constexpr int kBandRows = 64;
    std::unique_ptr<VtBGRData> copy(VtBGRData::create(m_source->width(), m_source->height()));
    if (!copy || copy->isNull() || copy->stride() != m_source->stride()) {
        return nullptr;
    }
    for (int y = 0; y < m_source->height(); y += kBandRows) {
        if (stopped()) {
            return nullptr;
        }
        const int rows = std::min(kBandRows, m_source->height() - y);
        std::memcpy(copy->scanLine(y), m_source->scanLine(y), size_t(rows) * size_t(m_source->stride()));
    }
    return copy;
}

void VtAdjustingThread::run()
{
    VT_TAKEN_OVER(this);
    if (!m_processor || !m_source || stopped()) {
        emit threadFinished(QImage());
        return;
    }
    std::unique_ptr<VtBGRData> buffer = copySource();
    if (!buffer || buffer->isNull() ||
        m_processor->process(buffer->pixels(), buffer->width(), buffer->height(), buffer->stride(), m_stop.get()) ==
            0) {
        emit threadFinished(QImage());
        return;
    }
    // The clone's own bytes, with red and blue in the toolkit's order.
    emit threadFinished(buffer->takeImage());
}
