/*
 * Allocates and frees a blend record's row, column and angle buffers, sized from its bounds.
 */
#include "model/BlendRecord.h"

#include <new>

void CBlendRecord::Allocate(CBlendRecord &destination, const CBlendRecord &source)
{
    // The bounds are read before Free, so allocating a record from itself still sees its own
    // bounds.
    const RECT bounds = source.m_rcBounds;
    const int64_t nRows = int64_t(bounds.bottom) - bounds.top;
    const int64_t nColumns = int64_t(bounds.right) - bounds.left;
    if (nRows < 0 || nColumns < 0) {
        throw std::bad_array_new_length();
    }
    destination.Free();
    destination.m_rcBounds = bounds;
    destination.m_pRowBuffer = new SpanPair[size_t(nRows)];
    destination.m_pColumnBuffer = new SpanPair[size_t(nColumns)];
    destination.m_pAngleBuffer = new AnglePair[size_t(nColumns)];
}

void CBlendRecord::Free()
{
    delete[] m_pRowBuffer;
    delete[] m_pColumnBuffer;
    delete[] m_pAngleBuffer;
    m_pRowBuffer = nullptr;
    m_pColumnBuffer = nullptr;
    m_pAngleBuffer = nullptr;
}
