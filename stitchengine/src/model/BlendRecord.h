#pragma once
// Where one photo lands in the panorama: its bounding RECT and, for every
// row and every column of that RECT, the span of panorama pixels the photo
// covers. The warps fill exactly the covered spans; in the closed 360
// degree row each column also carries the drift angles at its two ends.

#include "base/Platform.h"

#include <cstdint>

// An inclusive span of columns (row spans) or rows (column spans).
struct SpanPair {
    int32_t nMin;
    int32_t nMax;
};

// The drift angles at the top and bottom end of a column's span.
struct AnglePair {
    double dTop;
    double dBottom;
};

constexpr int32_t kSpanEmptyMin = 2147483647;
constexpr int32_t kSpanEmptyMax = -2147483647;

class CBlendRecord {
public:
    // Right and bottom exclusive.
    RECT m_rcBounds = {0, 0, 0, 0};
    // bottom - top row spans (row y at index y - top), right - left column
    // spans and column angle pairs (column x at index x - left). Reach them
    // through RowSpan, ColumnSpan and ColumnAngle, which take absolute
    // panorama coordinates.
    SpanPair *m_pRowBuffer = nullptr;
    SpanPair *m_pColumnBuffer = nullptr;
    AnglePair *m_pAngleBuffer = nullptr;

    CBlendRecord() = default;
    ~CBlendRecord() { Free(); }
    CBlendRecord(const CBlendRecord &) = delete;
    CBlendRecord &operator=(const CBlendRecord &) = delete;

    // Copies the source's bounds into the destination and gives the
    // destination fresh (uninitialised) span and angle buffers for them,
    // releasing any it had. A bounds RECT with a negative width or height
    // throws std::bad_array_new_length. The two may be the same record.
    static void Allocate(CBlendRecord &destination, const CBlendRecord &source);
    void Free();

    bool HasSpans() const { return m_pRowBuffer != nullptr; }

    SpanPair &RowSpan(int y) { return m_pRowBuffer[y - m_rcBounds.top]; }
    const SpanPair &RowSpan(int y) const { return m_pRowBuffer[y - m_rcBounds.top]; }
    SpanPair &ColumnSpan(int x) { return m_pColumnBuffer[x - m_rcBounds.left]; }
    const SpanPair &ColumnSpan(int x) const { return m_pColumnBuffer[x - m_rcBounds.left]; }
    AnglePair &ColumnAngle(int x) { return m_pAngleBuffer[x - m_rcBounds.left]; }
    const AnglePair &ColumnAngle(int x) const { return m_pAngleBuffer[x - m_rcBounds.left]; }
};
