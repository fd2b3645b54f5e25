// The seam finder: cost map, cheapest path and its storage on the record.
// The band blending along the path is in SeamBlend.cpp, the editing of a
// stored seam in SeamEdit.cpp.

#include "composition/SeamFinder.h"

#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Largest map side a SeamPath can describe: columns must stay below the gap
// mark and [0] = rows + 2 must fit 16 bits.
constexpr int kMaxMapWidth = 0xFFFF;
constexpr int kMaxMapHeight = 0xFFFF - 2;

uint16_t *EmptyPath()
{
    uint16_t *pPath = new uint16_t[1];
    pPath[0] = 0;
    return pPath;
}

// The cheapest of the up to three cells above (or below) column c. In column
// 0 a tie between columns 0 and 1 goes to column 1; in the last column a tie
// goes to the same column; in between the same column wins ties and the left
// neighbour beats the right one.
inline int ChooseNeighbour(const int32_t *pPrev, int c, int nWidth, int32_t *pBest)
{
    if (nWidth == 1) {
        *pBest = pPrev[0];
        return 0;
    }
    if (c == 0) {
        if (pPrev[1] <= pPrev[0]) {
            *pBest = pPrev[1];
            return 1;
        }
        *pBest = pPrev[0];
        return 0;
    }
    if (c == nWidth - 1) {
        if (pPrev[c] <= pPrev[c - 1]) {
            *pBest = pPrev[c];
            return c;
        }
        *pBest = pPrev[c - 1];
        return c - 1;
    }
    int nBest = c;
    int32_t best = pPrev[c];
    if (pPrev[c - 1] < best) {
        best = pPrev[c - 1];
        nBest = c - 1;
    }
    if (pPrev[c + 1] < best) {
        best = pPrev[c + 1];
        nBest = c + 1;
    }
    *pBest = best;
    return nBest;
}

// The cost of a path's first cell: an uncovered one costs 65535.
inline int32_t StartCost(uint16_t v)
{
    return v == kSeamUncovered ? int32_t(kSeamUncovered) : SeamStepCost(v);
}

// One step of the dynamic programme: the costs of map row `pMapRow` from the
// costs of the row before it. Returns false when no cell is reachable.
// Columns nFirst .. nEnd - 1 of one row step; true when any was reached.
bool StepColumns(const uint16_t *pMapRow, const int32_t *pPrev, int32_t *pCur, uint16_t *pPred, int nWidth, int nFirst,
                 int nEnd)
{
    bool bAny = false;
    for (int c = nFirst; c < nEnd; ++c) {
        if (pMapRow[c] == kSeamUncovered) {
            pCur[c] = kSeamUnreachable;
            pPred[c] = static_cast<uint16_t>(c);
            continue;
        }
        int32_t best;
        const int nFrom = ChooseNeighbour(pPrev, c, nWidth, &best);
        pPred[c] = static_cast<uint16_t>(nFrom);
        if (best == kSeamUnreachable) {
            pCur[c] = kSeamUnreachable;
        } else {
            pCur[c] = best + SeamStepCost(pMapRow[c]);
            bAny = true;
        }
    }
    return bAny;
}

bool StepRow(const uint16_t *pMapRow, const int32_t *pPrev, int32_t *pCur, uint16_t *pPred, int nWidth)
{
    return StepColumns(pMapRow, pPrev, pCur, pPred, nWidth, 0, nWidth);
}

#if defined(__x86_64__) || defined(__i386__)
#define SEAMFINDER_AVX2 1

// StepRow on eight columns at a time: the same choice among the three
// neighbours (same column first, then the left one, then the right one,
// each taken only when strictly cheaper), the same 32-bit sums; the first
// and last columns keep their own tie rules in the plain loop.
__attribute__((target("avx2"))) bool StepRowAvx2(const uint16_t *pMapRow, const int32_t *pPrev, int32_t *pCur,
                                                 uint16_t *pPred, int nWidth)
{
    if (nWidth < 10) {
        return StepRow(pMapRow, pPrev, pCur, pPred, nWidth);
    }
    // Column 0, with its own tie rule.
    bool bAny = StepColumns(pMapRow, pPrev, pCur, pPred, nWidth, 0, 1);
    const __m256i unreachable = _mm256_set1_epi32(kSeamUnreachable);
    const __m256i uncovered = _mm256_set1_epi32(kSeamUncovered);
    const __m256i eight = _mm256_set1_epi32(8);
    __m256i column = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
    __m256i any = _mm256_setzero_si256();
    int c = 1;
    for (; c + 8 <= nWidth - 1; c += 8) {
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pPrev + c - 1));
        const __m256i same = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pPrev + c));
        const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pPrev + c + 1));
        const __m256i v = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(pMapRow + c)));
        __m256i best = same;
        __m256i from = column;
        const __m256i takeLeft = _mm256_cmpgt_epi32(best, left);
        best = _mm256_blendv_epi8(best, left, takeLeft);
        from = _mm256_blendv_epi8(from, _mm256_sub_epi32(column, _mm256_set1_epi32(1)), takeLeft);
        const __m256i takeRight = _mm256_cmpgt_epi32(best, right);
        best = _mm256_blendv_epi8(best, right, takeRight);
        from = _mm256_blendv_epi8(from, _mm256_add_epi32(column, _mm256_set1_epi32(1)), takeRight);
        // d + (d * d >> 5): d * d of a 16-bit d fits 32 unsigned bits.
        const __m256i step = _mm256_add_epi32(v, _mm256_srli_epi32(_mm256_mullo_epi32(v, v), 5));
        const __m256i isUncovered = _mm256_cmpeq_epi32(v, uncovered);
        const __m256i isUnreachable = _mm256_or_si256(isUncovered, _mm256_cmpeq_epi32(best, unreachable));
        const __m256i cost = _mm256_blendv_epi8(_mm256_add_epi32(best, step), unreachable, isUnreachable);
        any = _mm256_or_si256(any, _mm256_andnot_si256(isUnreachable, _mm256_set1_epi32(-1)));
        from = _mm256_blendv_epi8(from, column, isUncovered);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(pCur + c), cost);
        const __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(from), _mm256_extracti128_si256(from, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pPred + c), packed);
        column = _mm256_add_epi32(column, eight);
    }
    bAny = bAny || !_mm256_testz_si256(any, any);
    // The last columns, the rightmost with its own tie rule.
    return StepColumns(pMapRow, pPrev, pCur, pPred, nWidth, c, nWidth) || bAny;
}
#endif

// One step in the form given: the AVX2 form where the processor runs it,
// else the plain loop.
bool StepRowOn(kernels::Form form, const uint16_t *pMapRow, const int32_t *pPrev, int32_t *pCur, uint16_t *pPred,
               int nWidth)
{
#if defined(SEAMFINDER_AVX2)
    if (form == kernels::Form::Vector && TheCpu().bAvx2) {
        return StepRowAvx2(pMapRow, pPrev, pCur, pPred, nWidth);
    }
#endif
    (void)form;
    return StepRow(pMapRow, pPrev, pCur, pPred, nWidth);
}

// The first column of the smallest reachable cost; column 0 when none is.
int ArgMin(const int32_t *pRow, int nWidth)
{
    int nBest = 0;
    int32_t best = kSeamUnreachable;
    for (int c = 0; c < nWidth; ++c) {
        if (pRow[c] < best) {
            best = pRow[c];
            nBest = c;
        }
    }
    return nBest;
}

// A new slot for a record field; the file of the slot it held before goes.
int ReplaceSlot(CStitchContext *pContext, int32_t &nField)
{
    if (nField >= 0) {
        pContext->RemoveScratchFile(nField);
    }
    nField = pContext->m_scratch.NewSlot();
    return nField;
}

bool RectInside(const RECT &rc, int nWidth, int nHeight)
{
    return rc.left >= 0 && rc.top >= 0 && rc.left <= rc.right && rc.top <= rc.bottom && rc.right <= nWidth &&
           rc.bottom <= nHeight;
}

} // namespace

CSeamFinder::CSeamFinder(CStitchContext *pContext, CImage *pImageA, CMask *pMaskA, CImage *pImageB, CMask *pMaskB)
    : m_pImageA(pImageA), m_pMaskA(pMaskA), m_pImageB(pImageB), m_pMaskB(pMaskB), m_pContext(pContext)
{
    SetRectEmpty(&m_rcOverlapA);
    SetRectEmpty(&m_rcOverlapB);
}

CSeamFinder::~CSeamFinder()
{
    FreeBand();
    FreePyramids();
    FreePath();
}

int CSeamFinder::HalfBand(int nMapWidth, int nFinestLevel)
{
    const int nShift = std::clamp(nFinestLevel, 0, 31);
    return std::min(std::max(128 >> nShift, nMapWidth >> 3), (nMapWidth - 1) >> 1);
}

void CSeamFinder::SetPath(uint16_t *pPath)
{
    FreePath();
    m_pPath = pPath;
    m_bOwnsPath = true;
}

void CSeamFinder::FreePath()
{
    if (m_bOwnsPath) {
        delete[] m_pPath;
    }
    m_pPath = nullptr;
    m_bOwnsPath = false;
}

bool CSeamFinder::OverlapFits() const
{
    const CImage *images[2] = {m_pImageA, m_pImageB};
    const CMask *masks[2] = {m_pMaskA, m_pMaskB};
    const RECT *rects[2] = {&m_rcOverlapA, &m_rcOverlapB};
    for (int i = 0; i < 2; ++i) {
        if (!images[i] || !masks[i] || !images[i]->Bits() || images[i]->BitCount() != 24 || !masks[i]->Bits()) {
            return false;
        }
        const int nWidth = std::min<int64_t>(images[i]->Width(), masks[i]->Width());
        const int nHeight = std::min<int64_t>(std::abs(images[i]->Height()), masks[i]->Height());
        if (!RectInside(*rects[i], nWidth, nHeight)) {
            return false;
        }
    }
    return true;
}

bool CSeamFinder::MapFitsOverlap(int nWidth, int nHeight) const
{
    const RECT *rects[2] = {&m_rcOverlapA, &m_rcOverlapB};
    for (const RECT *pRc : rects) {
        const int64_t nAcross =
            m_side == PairSide::Right ? int64_t(pRc->right) - pRc->left : int64_t(pRc->bottom) - pRc->top;
        const int64_t nAlong =
            m_side == PairSide::Right ? int64_t(pRc->bottom) - pRc->top : int64_t(pRc->right) - pRc->left;
        if (nWidth > nAcross || nHeight > nAlong) {
            return false;
        }
    }
    return true;
}

namespace {

inline uint16_t Difference(const BYTE *pA, const BYTE *pB)
{
    return static_cast<uint16_t>(std::abs(pA[0] - pB[0]) + std::abs(pA[1] - pB[1]) + std::abs(pA[2] - pB[2]));
}

} // namespace

uint16_t *CSeamFinder::BuildCostMapPlain() const
{
    const int nW0 = m_rcOverlapA.right - m_rcOverlapA.left;
    const int nH0 = m_rcOverlapA.bottom - m_rcOverlapA.top;
    uint16_t *pMap = new uint16_t[size_t(nW0) * size_t(nH0)];
    for (int y = 0; y < nH0; ++y) {
        const int nRowA = m_rcOverlapA.top + y;
        const int nRowB = m_rcOverlapB.top + y;
        const BYTE *pA = m_pImageA->Row(nRowA) + 3 * m_rcOverlapA.left;
        const BYTE *pB = m_pImageB->Row(nRowB) + 3 * m_rcOverlapB.left;
        for (int x = 0; x < nW0; ++x, pA += 3, pB += 3) {
            uint16_t v = kSeamUncovered;
            if (m_pMaskA->GetBit(nRowA, m_rcOverlapA.left + x) && m_pMaskB->GetBit(nRowB, m_rcOverlapB.left + x)) {
                v = Difference(pA, pB);
            }
            if (m_side == PairSide::Right) {
                pMap[size_t(y) * nW0 + x] = v;
            } else {
                pMap[size_t(x) * nH0 + y] = v;
            }
        }
    }
    return pMap;
}

uint16_t *CSeamFinder::BuildCostMap() const
{
    const int nW0 = m_rcOverlapA.right - m_rcOverlapA.left;
    const int nH0 = m_rcOverlapA.bottom - m_rcOverlapA.top;
    uint16_t *pMap = new uint16_t[size_t(nW0) * size_t(nH0)];
    // One overlap row at a time; a top/bottom pair's map row is a column
    // of the overlap, so its values go down a map column.
    std::vector<uint16_t> row(m_side == PairSide::Right ? 0 : size_t(nW0));
    for (int y = 0; y < nH0; ++y) {
        const int nRowA = m_rcOverlapA.top + y;
        const int nRowB = m_rcOverlapB.top + y;
        const BYTE *pA = m_pImageA->Row(nRowA) + 3 * m_rcOverlapA.left;
        const BYTE *pB = m_pImageB->Row(nRowB) + 3 * m_rcOverlapB.left;
        const BYTE *pMaskA = m_pMaskA->Row(uint32_t(nRowA));
        const BYTE *pMaskB = m_pMaskB->Row(uint32_t(nRowB));
        uint16_t *pOut = m_side == PairSide::Right ? pMap + size_t(y) * nW0 : row.data();
        // Blocks of eight pixels; one that both masks cover wholly is
        // taken without looking at single bits.
        for (int x0 = 0; x0 < nW0; x0 += 8) {
            const int x1 = std::min(x0 + 8, nW0);
            if (x1 - x0 == 8 && (EightMaskBits(pMaskA, m_rcOverlapA.left + x0) &
                                 EightMaskBits(pMaskB, m_rcOverlapB.left + x0)) == 0xFF) {
                for (int x = x0; x < x1; ++x) {
                    pOut[x] = Difference(pA + 3 * x, pB + 3 * x);
                }
                continue;
            }
            for (int x = x0; x < x1; ++x) {
                const int ax = m_rcOverlapA.left + x;
                const int bx = m_rcOverlapB.left + x;
                const bool bCovered = ((pMaskA[ax >> 3] >> (ax & 7)) & 1) && ((pMaskB[bx >> 3] >> (bx & 7)) & 1);
                pOut[x] = bCovered ? Difference(pA + 3 * x, pB + 3 * x) : kSeamUncovered;
            }
        }
        if (m_side == PairSide::Below) {
            for (int x = 0; x < nW0; ++x) {
                pMap[size_t(x) * nH0 + y] = row[size_t(x)];
            }
        }
    }
    return pMap;
}

uint16_t *CSeamFinder::FindPath(const uint16_t *pMap, int nWidth, int nHeight, kernels::Form form)
{
    if (!pMap || nWidth <= 0 || nHeight <= 0 || nWidth > kMaxMapWidth || nHeight > kMaxMapHeight) {
        return EmptyPath();
    }
    const int nHalf = nWidth >> 1;
    std::vector<char> usable(size_t(nHeight), 0);
    for (int r = 0; r < nHeight; ++r) {
        const uint16_t *pRow = pMap + size_t(r) * nWidth;
        int nCovered = 0;
        for (int c = 0; c < nWidth; ++c) {
            nCovered += pRow[c] != kSeamUncovered;
        }
        usable[r] = nCovered >= nHalf;
    }

    int e = 0;
    while (e < nHeight && !usable[e]) {
        ++e;
    }
    if (e == nHeight) {
        return EmptyPath();
    }
    int o = nHeight - 1;
    while (!usable[o]) {
        --o;
    }

    // A gap of unusable rows in the first half moves the start past it; one
    // in the second half ends the seam before it.
    int nStart = e;
    int nEnd = o;
    for (int r = e; r < o; ++r) {
        if (!usable[r]) {
            if (r - e < o - r) {
                nStart = r + 1;
            } else {
                nEnd = r - 1;
                break;
            }
        }
    }
    if (nStart >= nEnd) {
        return EmptyPath();
    }
    e = nStart;
    o = nEnd;

    // Predecessors of row r (e < r <= o) at (r - e - 1) * width. The forward
    // pass fills rows e + 1 .. u; a backward pass after an early stop fills
    // rows u + 1 .. o - 1 with predecessors one row down.
    std::vector<uint16_t> pred(size_t(o - e) * size_t(nWidth));
    auto predRow = [&](int r) { return pred.data() + size_t(r - e - 1) * nWidth; };
    std::vector<int32_t> prev(static_cast<size_t>(nWidth));
    std::vector<int32_t> cur(static_cast<size_t>(nWidth));

    for (int c = 0; c < nWidth; ++c) {
        prev[c] = StartCost(pMap[size_t(e) * nWidth + c]);
    }
    int u = o;
    bool bStopped = false;
    for (int r = e + 1; r <= o; ++r) {
        if (!StepRowOn(form, pMap + size_t(r) * nWidth, prev.data(), cur.data(), predRow(r), nWidth)) {
            u = r - 1;
            bStopped = true;
            break;
        }
        std::swap(prev, cur);
    }

    uint16_t *pPath = new uint16_t[size_t(nHeight) + 2]();
    pPath[0] = static_cast<uint16_t>(o - e + 3);
    pPath[1] = static_cast<uint16_t>(o);
    auto entry = [&](int r) -> uint16_t & { return pPath[2 + (o - r)]; };

    if (!bStopped) {
        int nCol = ArgMin(prev.data(), nWidth);
        entry(o) = static_cast<uint16_t>(nCol);
        for (int r = o; r > e; --r) {
            nCol = predRow(r)[nCol];
            entry(r - 1) = static_cast<uint16_t>(nCol);
        }
        return pPath;
    }

    // Early stop: the rows from u on are reached from row o upwards.
    const int nColU = ArgMin(prev.data(), nWidth);
    for (int c = 0; c < nWidth; ++c) {
        prev[c] = StartCost(pMap[size_t(o) * nWidth + c]);
    }
    int d = o;
    for (int r = o - 1; r >= u + 1; --r) {
        if (!StepRowOn(form, pMap + size_t(r) * nWidth, prev.data(), cur.data(), predRow(r), nWidth)) {
            break;
        }
        std::swap(prev, cur);
        d = r;
    }
    int nCol = ArgMin(prev.data(), nWidth);
    entry(d) = static_cast<uint16_t>(nCol);
    for (int r = d + 1; r <= o; ++r) {
        nCol = predRow(r - 1)[nCol];
        entry(r) = static_cast<uint16_t>(nCol);
    }
    for (int r = u + 1; r < d; ++r) {
        entry(r) = kSeamUncovered;
    }
    nCol = nColU;
    entry(u) = static_cast<uint16_t>(nCol);
    for (int r = u; r > e; --r) {
        nCol = predRow(r)[nCol];
        entry(r - 1) = static_cast<uint16_t>(nCol);
    }
    return pPath;
}

int CSeamFinder::Run(const RECT *pOverlap, const RECT *pPlaceA, const RECT *pPlaceB, CStitchImage *pRecord,
                     PairSide side, int nProgressFrom, int nProgressTo)
{
    if (!m_pContext || !pOverlap || !pPlaceA || !pPlaceB || !pRecord) {
        return STITCH_E_INVALIDARG;
    }
    char bCancel = 0;
    if (ReportProgress(uint32_t(nProgressFrom), &bCancel)) {
        return STITCH_CANCELLED;
    }
    m_side = side;
    m_pRecord = pRecord;
    const int64_t nW0 = int64_t(pOverlap->right) - pOverlap->left;
    const int64_t nH0 = int64_t(pOverlap->bottom) - pOverlap->top;
    if (nW0 <= 7 || nH0 <= 7) {
        return STITCH_OK;
    }
    m_nHalfBand = HalfBand(int(side == PairSide::Right ? nW0 : nH0), m_pContext->m_nFinestLevel);
    m_rcOverlapA = *pOverlap;
    OffsetRect(&m_rcOverlapA, -pPlaceA->left, -pPlaceA->top);
    m_rcOverlapB = *pOverlap;
    OffsetRect(&m_rcOverlapB, -pPlaceB->left, -pPlaceB->top);
    // An overlap that does not lie inside both images and masks (or one too
    // large for a SeamPath) gets no seam rather than reads past their ends.
    if (!OverlapFits() || (side == PairSide::Right ? nW0 : nH0) > kMaxMapWidth ||
        (side == PairSide::Right ? nH0 : nW0) > kMaxMapHeight) {
        return STITCH_OK;
    }

    const int nSplit = nProgressFrom + (nProgressTo - nProgressFrom) / 10;
    int nResult = FindAndStore(nProgressFrom, nSplit);
    if (nResult != STITCH_OK || !m_pPath) {
        return nResult;
    }
    {
        const auto start = std::chrono::steady_clock::now();
        nResult = BlendBand(nSplit, nProgressTo);
        if (m_pBlendSeconds) {
            *m_pBlendSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    if (nResult != STITCH_OK) {
        return nResult;
    }
    return ReportProgress(uint32_t(nProgressTo), &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}

int CSeamFinder::FindAndStore(int nFrom, int nTo)
{
    const int nW0 = m_rcOverlapA.right - m_rcOverlapA.left;
    const int nH0 = m_rcOverlapA.bottom - m_rcOverlapA.top;
    std::unique_ptr<uint16_t[]> map(m_form == kernels::Form::Plain ? BuildCostMapPlain() : BuildCostMap());
    m_nMapWidth = m_side == PairSide::Right ? nW0 : nH0;
    m_nMapHeight = m_side == PairSide::Right ? nH0 : nW0;

    char bCancel = 0;
    if (ReportProgress(uint32_t(nFrom + (nTo - nFrom) / 2), &bCancel)) {
        return STITCH_CANCELLED;
    }

    uint16_t *pPath = FindPath(map.get(), m_nMapWidth, m_nMapHeight, m_form);
    if (pPath[0] < kSeamMinRows + 2) {
        delete[] pPath;
        return STITCH_OK;
    }
    SetPath(pPath);
    const int nResult = StorePath(map.get());
    if (nResult != STITCH_OK) {
        FreePath();
        return nResult;
    }

    m_nBandWidth = 2 * m_nHalfBand + 1;
    m_nSeamRows = m_pPath[0] - 2;
    MarkBand(map.get());
    map.reset();
    return ReportProgress(uint32_t(nTo), &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}

int CSeamFinder::StorePath(const uint16_t *pMap)
{
    CStitchImage *pRecord = m_pRecord;
    CScratchStore &store = m_pContext->m_scratch;
    const bool bGridBelow = m_pContext->m_grid.m_nLayout == STITCH_TILE && m_side == PairSide::Below;
    if (bGridBelow) {
        StoreOverlapCopies(pRecord);
    }
    const int nSlot = ReplaceSlot(m_pContext, bGridBelow ? pRecord->m_slots[ComposeSlot::MapBelow]
                                                         : pRecord->m_slots[ComposeSlot::Map]);
    if (!store.SaveWordMap(nSlot, pMap, m_nMapWidth, m_nMapHeight)) {
        return STITCH_E_BADINPUT;
    }
    m_pContext->ReplaceSeamPath(bGridBelow ? pRecord->m_below.pSeam : pRecord->m_right.pSeam, m_pPath);
    m_bOwnsPath = false;
    return STITCH_OK;
}

void CSeamFinder::StoreOverlapCopies(CStitchImage *pRecord)
{
    const int nW0 = m_rcOverlapA.right - m_rcOverlapA.left;
    const int nH0 = m_rcOverlapA.bottom - m_rcOverlapA.top;
    CScratchStore &store = m_pContext->m_scratch;

    // Both sides of the overlap as they were before blending, cut to the
    // overlap; the fine-tune preview re-blends from these.
    auto copySide = [&](CImage *pSource, CMask *pSourceMask, const RECT &rc, CImage &copy, CMask &mask) {
        for (int y = 0; y < nH0; ++y) {
            for (int x = 0; x < nW0; ++x) {
                if (pSourceMask->GetBit(rc.top + y, rc.left + x)) {
                    mask.SetBit(y, x, true);
                }
            }
        }
        if (copy.CreateFilled(nW0, nH0, m_pContext->m_crBackground) != STITCH_OK) {
            return;
        }
        if (copy.Lock() != STITCH_OK) {
            return;
        }
        for (int y = 0; y < nH0; ++y) {
            std::copy_n(pSource->Row(rc.top + y) + 3 * rc.left, size_t(3) * nW0, copy.Row(y));
        }
        copy.Unlock();
    };

    CImage copyA;
    CImage copyB;
    CMask maskA(nW0, nH0);
    CMask maskB(nW0, nH0);
    copySide(m_pImageA, m_pMaskA, m_rcOverlapA, copyA, maskA);
    copySide(m_pImageB, m_pMaskB, m_rcOverlapB, copyB, maskB);

    // A copy that could not be made leaves its slot reserved but empty; the
    // preview then fails to load it.
    const int nSlotImageA = ReplaceSlot(m_pContext, pRecord->m_slots[ComposeSlot::StripImageA]);
    if (!copyA.IsNull()) {
        store.SaveImage(nSlotImageA, copyA);
    }
    const int nSlotImageB = ReplaceSlot(m_pContext, pRecord->m_slots[ComposeSlot::StripImageB]);
    if (!copyB.IsNull()) {
        store.SaveImage(nSlotImageB, copyB);
    }
    store.SaveMask(ReplaceSlot(m_pContext, pRecord->m_slots[ComposeSlot::StripMaskA]), maskA);
    store.SaveMask(ReplaceSlot(m_pContext, pRecord->m_slots[ComposeSlot::StripMaskB]), maskB);
}
