// Auto-crop: the rectangle of a composed canvas whose pixels are covered by
// photos, so that the ragged borders of the warped photos and the
// background between them fall outside it. The edges are first searched in
// the outer fifths of the canvas; when the rectangle found so holds any
// uncovered pixel (photos that wander further than a fifth), the largest
// fully covered rectangle is taken instead. The canvas then becomes the
// result, which can later be cut to its crop.

#include "composition/ResultCrop.h"

#include "composition/ComposeParts.h"
#include "composition/CompositionState.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#define STITCH_UNIT "StitchBlend"

namespace {

using composeparts::StageTimer;

// The first bit of [i, n) of the row that equals bValue, or n. Whole bytes
// (and words of eight bytes) of the other value are stepped over at once;
// bits from n on are never looked at.
int NextBit(const BYTE *pRow, int i, int n, bool bValue)
{
    const BYTE skip = bValue ? 0x00 : 0xFF;
    const uint64_t skipWord = bValue ? 0 : ~uint64_t(0);
    while (i < n) {
        if ((i & 7) == 0) {
            while (i + 64 <= n) {
                uint64_t word;
                std::memcpy(&word, pRow + (i >> 3), sizeof word);
                if (word != skipWord) {
                    break;
                }
                i += 64;
            }
            while (i + 8 <= n && pRow[i >> 3] == skip) {
                i += 8;
            }
            if (i >= n) {
                break;
            }
        }
        if (bool((pRow[i >> 3] >> (i & 7)) & 1) == bValue) {
            return i;
        }
        ++i;
    }
    return n;
}

// The set bits of the first n bits of the row.
int CountBits(const BYTE *pRow, int n)
{
    int nCount = 0;
    int i = 0;
    for (; i + 64 <= n; i += 64) {
        uint64_t word;
        std::memcpy(&word, pRow + (i >> 3), sizeof word);
        nCount += __builtin_popcountll(word);
    }
    for (; i + 8 <= n; i += 8) {
        nCount += __builtin_popcount(pRow[i >> 3]);
    }
    if (i < n) {
        nCount += __builtin_popcount(unsigned(pRow[i >> 3]) & ((1u << (n - i)) - 1));
    }
    return nCount;
}

// Bit reads along the rows or the columns of a mask: line i is row i when
// bRows, else column i. Rows are read a byte or a word at a time on the
// vector form, bit by bit in the plain form (the reference the faster reads
// are compared with).
class MaskLines {
public:
    MaskLines(const CMask &mask, bool bRows, kernels::Form form) : m_mask(mask), m_bRows(bRows), m_form(form) {}

    int Lines() const { return int(m_bRows ? m_mask.Height() : m_mask.Width()); }
    int Length() const { return int(m_bRows ? m_mask.Width() : m_mask.Height()); }
    bool Bit(int nLine, int i) const
    {
        return m_bRows ? m_mask.GetBit(uint32_t(nLine), uint32_t(i)) != 0
                       : m_mask.GetBit(uint32_t(i), uint32_t(nLine)) != 0;
    }
    int Count(int nLine) const
    {
        if (m_bRows && m_form == kernels::Form::Vector) {
            return CountBits(m_mask.Row(uint32_t(nLine)), Length());
        }
        int n = 0;
        for (int i = 0; i < Length(); ++i) {
            n += Bit(nLine, i) ? 1 : 0;
        }
        return n;
    }
    // The set bits form at most one unbroken run.
    bool SingleRun(int nLine) const
    {
        if (m_bRows && m_form == kernels::Form::Vector) {
            const BYTE *pRow = m_mask.Row(uint32_t(nLine));
            const int n = Length();
            const int nStart = NextBit(pRow, 0, n, true);
            const int nEnd = NextBit(pRow, nStart, n, false);
            return NextBit(pRow, nEnd, n, true) == n;
        }
        int nRuns = 0;
        bool bPrevious = false;
        for (int i = 0; i < Length(); ++i) {
            const bool b = Bit(nLine, i);
            if (b && !bPrevious && ++nRuns > 1) {
                return false;
            }
            bPrevious = b;
        }
        return true;
    }
    // Every bit in [from, to) is set (true for an empty interval).
    bool Full(int nLine, int nFrom, int nTo) const
    {
        if (m_bRows && m_form == kernels::Form::Vector) {
            return nFrom >= nTo || NextBit(m_mask.Row(uint32_t(nLine)), nFrom, nTo, false) == nTo;
        }
        for (int i = nFrom; i < nTo; ++i) {
            if (!Bit(nLine, i)) {
                return false;
            }
        }
        return true;
    }

private:
    const CMask &m_mask;
    bool m_bRows;
    kernels::Form m_form;
};

// The first edges along one direction: the first line of the outer fifth
// at the start that qualifies, and one past the last qualifying line of the
// outer fifth at the end. bWhole: a line qualifies only when it is covered
// across its whole length; otherwise a single run of at least 99 % of the
// fifth-line's count.
void OuterEdges(const MaskLines &lines, bool bWhole, int *pStart, int *pEnd)
{
    const int n = lines.Lines();
    const int n15 = n / 5;
    const int n45 = int(4LL * n / 5);
    const auto qualifies = [&](int nLine, int nThreshold) {
        return lines.SingleRun(nLine) && lines.Count(nLine) >= nThreshold;
    };
    if (n <= 4) {
        *pStart = 0;
    } else {
        const int t1 = bWhole ? lines.Length() : 99 * lines.Count(n15) / 100;
        *pStart = n15;
        for (int i = 0; i < n15; ++i) {
            if (qualifies(i, t1)) {
                *pStart = i;
                break;
            }
        }
    }
    if (n45 >= n - 1) {
        *pEnd = n;
    } else {
        const int t2 = bWhole ? lines.Length() : 99 * lines.Count(n45) / 100;
        *pEnd = n45 + 1;
        for (int i = n - 1; i > n45; --i) {
            if (qualifies(i, t2)) {
                *pEnd = i + 1;
                break;
            }
        }
    }
}

// The cross edges: the first line of the start fifth, and one past the last
// line of the end fifth, that is full over [from, to) of the other
// direction.
void CrossEdges(const MaskLines &lines, int nFrom, int nTo, int *pStart, int *pEnd)
{
    const int n = lines.Lines();
    const int n15 = n / 5;
    const int n45 = int(4LL * n / 5);
    if (n <= 4) {
        *pStart = 0;
    } else {
        *pStart = n15;
        for (int i = 0; i < n15; ++i) {
            if (lines.Full(i, nFrom, nTo)) {
                *pStart = i;
                break;
            }
        }
    }
    if (n45 >= n - 1) {
        *pEnd = n;
    } else {
        *pEnd = n45 + 1;
        for (int i = n - 1; i > n45; --i) {
            if (lines.Full(i, nFrom, nTo)) {
                *pEnd = i + 1;
                break;
            }
        }
    }
}

// Moves [start, end) onto lines that are full over [from, to): an edge on
// a full line grows outwards over the full lines beyond it; an edge on a
// line that is not full moves inwards to the nearest full line. A fully
// covered line is therefore never cut off, and without any full line the
// edges stay.
void RefineEdges(const MaskLines &lines, int nFrom, int nTo, int *pStart, int *pEnd)
{
    int nStart = *pStart;
    int nEnd = *pEnd;
    if (nStart >= nEnd) {
        return;
    }
    if (lines.Full(nStart, nFrom, nTo)) {
        while (nStart > 0 && lines.Full(nStart - 1, nFrom, nTo)) {
            --nStart;
        }
    } else {
        for (int i = nStart + 1; i < nEnd; ++i) {
            if (lines.Full(i, nFrom, nTo)) {
                nStart = i;
                break;
            }
        }
    }
    if (lines.Full(nEnd - 1, nFrom, nTo)) {
        while (nEnd < lines.Lines() && lines.Full(nEnd, nFrom, nTo)) {
            ++nEnd;
        }
    } else {
        for (int i = nEnd - 2; i >= nStart; --i) {
            if (lines.Full(i, nFrom, nTo)) {
                nEnd = i + 1;
                break;
            }
        }
    }
    if (nStart < nEnd) {
        *pStart = nStart;
        *pEnd = nEnd;
    }
}

// A crop of the outer fifths' rule that is fully covered stays when it
// keeps at least this share of the largest covered rectangle's area.
constexpr double kCropSlack = 0.98;

int64_t Area(const RECT &rc)
{
    return int64_t(rc.right - rc.left) * (rc.bottom - rc.top);
}

// Every pixel of the rectangle is covered (an empty rectangle is not).
bool FullyCovered(const MaskLines &rows, const RECT &rc)
{
    if (rc.left >= rc.right || rc.top >= rc.bottom) {
        return false;
    }
    for (int y = rc.top; y < rc.bottom; ++y) {
        if (!rows.Full(y, rc.left, rc.right)) {
            return false;
        }
    }
    return true;
}

// The heights of the covered runs ending in a row, from those ending in the
// row above: from column x on, a bit at a time. Returns the tallest of them,
// at least nTallest.
inline int StepHeightsBitwise(const BYTE *pRow, int x, int nWidth, int *h, int nTallest)
{
    for (; x < nWidth; ++x) {
        h[x] = (pRow[x >> 3] >> (x & 7)) & 1 ? h[x] + 1 : 0;
        nTallest = std::max(nTallest, h[x]);
    }
    return nTallest;
}

// The same, a mask byte at a time where a byte is all set or all clear.
inline int StepHeights(const BYTE *pRow, int nWidth, int *h)
{
    int nTallest = 0;
    int x = 0;
    for (; x + 8 <= nWidth; x += 8) {
        const unsigned b = pRow[x >> 3];
        if (b == 0xFF) {
            for (int i = 0; i < 8; ++i) {
                h[x + i] += 1;
                nTallest = std::max(nTallest, h[x + i]);
            }
        } else if (b == 0) {
            for (int i = 0; i < 8; ++i) {
                h[x + i] = 0;
            }
        } else {
            for (int i = 0; i < 8; ++i) {
                h[x + i] = (b >> i) & 1 ? h[x + i] + 1 : 0;
                nTallest = std::max(nTallest, h[x + i]);
            }
        }
    }
    return StepHeightsBitwise(pRow, x, nWidth, h, nTallest);
}

// The largest rectangle of set bits: per row the heights of the covered
// runs ending there, and the largest rectangle under that profile with a
// stack of rising heights. The first of equal areas (lowest bottom row,
// then leftmost) stays. Empty when no bit is set.
//
// In the vector form the heights are updated a mask byte at a time and the
// stack pass is skipped for a row where no rectangle can matter: every
// rectangle ending in the row is at most its tallest height times its set
// bits, and one no larger than the best so far cannot replace it, nor can
// one smaller than nLowerBound, the area of a covered rectangle known
// beforehand (the largest is at least that large, and the first rectangle
// of the largest area is then met all the same).
RECT LargestCoveredRect(const CMask &mask, kernels::Form form, int64_t nLowerBound)
{
    const int nWidth = int(mask.Width());
    const int nHeight = int(mask.Height());
    std::vector<int> heights(size_t(nWidth) + 1, 0); // the last stays 0 and empties the stack
    std::vector<int> rising;
    rising.reserve(size_t(nWidth) + 1);
    int64_t nBestArea = 0;
    RECT best;
    SetRectEmpty(&best);
    int *h = heights.data();
    for (int y = 0; y < nHeight; ++y) {
        const BYTE *pRow = mask.Row(uint32_t(y));
        if (form == kernels::Form::Plain) {
            StepHeightsBitwise(pRow, 0, nWidth, h, 0);
        } else {
            const int64_t nBound = int64_t(StepHeights(pRow, nWidth, h)) * CountBits(pRow, nWidth);
            if (nBound <= nBestArea || nBound < nLowerBound) {
                continue;
            }
        }
        rising.clear();
        for (int x = 0; x <= nWidth; ++x) {
            const int hx = h[x];
            while (!rising.empty() && h[rising.back()] >= hx) {
                const int nRunHeight = h[rising.back()];
                rising.pop_back();
                const int nLeft = rising.empty() ? 0 : rising.back() + 1;
                const int64_t nArea = int64_t(nRunHeight) * (x - nLeft);
                if (nArea > nBestArea) {
                    nBestArea = nArea;
                    SetRect(&best, nLeft, y - nRunHeight + 1, x, y + 1);
                }
            }
            rising.push_back(x);
        }
    }
    return best;
}

// The tallest band of rows covered across the whole width; empty when no
// row is.
RECT TallestFullBand(const MaskLines &rows)
{
    const int nWidth = rows.Length();
    int nBestStart = 0;
    int nBestHeight = 0;
    int nStart = 0;
    for (int y = 0; y < rows.Lines(); ++y) {
        if (!rows.Full(y, 0, nWidth)) {
            nStart = y + 1;
        } else if (y + 1 - nStart > nBestHeight) {
            nBestStart = nStart;
            nBestHeight = y + 1 - nStart;
        }
    }
    RECT band;
    SetRectEmpty(&band);
    if (nBestHeight > 0) {
        SetRect(&band, 0, nBestStart, nWidth, nBestStart + nBestHeight);
    }
    return band;
}

} // namespace

RECT *CResultCrop::AutoCrop(RECT *pOut, const CMask *pCanvasMask) const
{
    const int nLayout = m_state.m_pContext ? m_state.m_pContext->m_grid.m_nLayout : -1;
    if (pCanvasMask == nullptr || pCanvasMask->Width() == 0 || pCanvasMask->Height() == 0 || nLayout < 0 ||
        nLayout > 3) {
        SetRectEmpty(pOut);
        return pOut;
    }
    const MaskLines rows(*pCanvasMask, true, m_form);
    const MaskLines columns(*pCanvasMask, false, m_form);
    int nLeft = 0;
    int nTop = 0;
    int nRight = int(pCanvasMask->Width());
    int nBottom = int(pCanvasMask->Height());
    switch (nLayout) {
    case STITCH_HORIZONTAL:
    case STITCH_TILE:
        OuterEdges(rows, false, &nTop, &nBottom);
        CrossEdges(columns, nTop, nBottom, &nLeft, &nRight);
        RefineEdges(rows, nLeft, nRight, &nTop, &nBottom);
        break;
    case STITCH_VERTICAL:
        OuterEdges(columns, false, &nLeft, &nRight);
        CrossEdges(rows, nLeft, nRight, &nTop, &nBottom);
        // Left and right grow over the full columns beyond them up to the
        // first column that is not full; when every column out to the
        // canvas edge is full the edge stays where it is.
        for (int x = nLeft - 1; x >= 0; --x) {
            if (!columns.Full(x, nTop, nBottom)) {
                nLeft = x + 1;
                break;
            }
        }
        for (int x = nRight; x < columns.Lines(); ++x) {
            if (!columns.Full(x, nTop, nBottom)) {
                nRight = x;
                break;
            }
        }
        break;
    default: // the closed 360 degree row keeps its whole width
        OuterEdges(rows, true, &nTop, &nBottom);
        break;
    }
    SetRect(pOut, nLeft, nTop, nRight, nBottom);
    // The edges above stop at the outer fifths even where the photos wander
    // further, so their rectangle may hold background or keep far less than
    // is covered; the crop is what the user keeps. It stays where it is
    // fully covered and within kCropSlack of the largest covered rectangle
    // (the closed row: the tallest band covered all round, which keeps the
    // whole width), else that rectangle replaces it.
    const bool bFullyCovered = FullyCovered(rows, *pOut);
    RECT covered;
    SetRectEmpty(&covered);
    if (nLayout == STITCH_360) {
        covered = TallestFullBand(rows);
    }
    if (IsRectEmpty(&covered)) {
        covered = LargestCoveredRect(*pCanvasMask, m_form, bFullyCovered ? Area(*pOut) : 0);
    }
    if (IsRectEmpty(&covered)) {
        return pOut;
    }
    if (bFullyCovered && double(Area(*pOut)) >= kCropSlack * double(Area(covered))) {
        return pOut;
    }
    *pOut = covered;
    return pOut;
}

void CResultCrop::HandOverCanvas(CImage *pCanvas, const CMask *pCanvasMask)
{
    CStitchContext *ctx = m_state.m_pContext;
    pCanvas->Unlock();
    {
        StageTimer timer(m_state.m_pTimings ? &m_state.m_pTimings->dCrop : nullptr);
        AutoCrop(&ctx->m_rcCrop, pCanvasMask);
    }
    if (ctx->m_hResult) {
        g_pfnFree(ctx->m_hResult);
    }
    ctx->m_hResult = pCanvas->Detach();
}

int CResultCrop::CropToRect(const RECT *pRect)
{
    CStitchContext *ctx = m_state.m_pContext;
    CImage result;
    if (ctx->m_hResult == nullptr || result.Attach(ctx->m_hResult) != STITCH_OK || result.Lock() != STITCH_OK ||
        result.BitCount() != 24) {
        result.Release();
        return STITCH_E_BADINPUT;
    }
    // The part of the rectangle the result holds.
    const RECT rcImage = {0, 0, result.Width(), result.Height()};
    RECT rc;
    if (pRect == nullptr || !IntersectRect(&rc, pRect, &rcImage)) {
        result.Unlock();
        result.Release();
        return STITCH_E_INVALIDARG;
    }
    const int nWidth = rc.right - rc.left;
    const int nHeight = rc.bottom - rc.top;
    // The rectangle lies inside the result, so every row is copied whole.
    CImage cropped;
    if (cropped.CreateForRows(nWidth, nHeight, 24) != STITCH_OK || cropped.IsNull() || cropped.Lock() != STITCH_OK) {
        result.Unlock();
        result.Release();
        return STITCH_E_INVALIDARG;
    }
    for (int y = 0; y < nHeight; ++y) {
        std::memcpy(cropped.Row(y), result.Row(rc.top + y) + 3 * rc.left, size_t(3) * size_t(nWidth));
    }
    result.Unlock();
    result.Release();
    cropped.Unlock();
    g_pfnFree(ctx->m_hResult);
    ctx->m_hResult = cropped.Detach();
    // The result is its valid area now.
    ctx->m_rcCrop = RECT{0, 0, nWidth, nHeight};
    return STITCH_OK;
}

int CResultCrop::CropResult()
{
    const RECT rcCrop = m_state.m_pContext->m_rcCrop;
    return CropToRect(&rcCrop);
}
