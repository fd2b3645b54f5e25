#pragma once
// The vector steps of the band blend's filters (BandFilters.cpp), written
// once over the vector width.
//
// The vector steps are templates over a lane type L that says how N 32-bit
// lanes are loaded, added, scaled, divided by 400 and stored
// (BandFiltersSse2.cpp: four lanes; BandFiltersAvx2.cpp: eight). Each of
// those files includes this header after switching its instruction set on,
// so every body here is compiled for that set; every function is in an
// anonymous namespace, so no body compiled for AVX2 can stand in for one a
// plain caller links to.
//
// In the vector form every sum is in 32 bits (the plain loops that finish a
// row included) where the plain form sums in 64 bits; it is taken only
// where no 32-bit sum can overflow (16-bit levels always: a sum is at most
// 400 x 32768; 32-bit levels after a check of their range), so both give
// the same integers. The division by 400
// truncates toward zero in both: a 16-bit level's sums (below 2^24) divide
// in single precision, a 32-bit level's in double precision; a quotient
// that is not whole lies at least 1/400 from the next whole number, far
// more than the rounding of either division, so the truncation is exact.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#define BANDFILTERS_X86 1
#endif

namespace bandfilters {

// The vector steps of reduce and expand at one width, for the kernels the
// blend uses (reduce 8 5 1, expand 8 8 5 2 1). Each step does what it can
// from where it is told to start and returns the first sample it did not
// do; the plain loops (BandFilters.cpp) do the rest, the edges included.
// Sums are in 32 bits; the caller has checked they cannot overflow.
struct VectorForms {
    int (*reduceRow)(const int16_t *pRow, int nWidth, int j, int nInnerX1, int32_t *pSum);
    int (*reduceColumn)(const int32_t *const *r, int nOutWidth, int16_t *pOut);
    int (*expandRow16)(const int16_t *pRow, int i, int nInner1, int32_t *pSum);
    int (*expandRow32)(const int32_t *pRow, int i, int nInner1, int32_t *pSum);
    int (*expandColumn16)(const int32_t *const *r, int nTaps, int nOutWidth, int nSign, int16_t *pFine);
    int (*expandColumn32)(const int32_t *const *r, int nTaps, int nOutWidth, int nSign, int32_t *pFine);
};

#if defined(BANDFILTERS_X86)
// Four lanes (BandFiltersSse2.cpp), for a processor that runs SSE2.
extern const VectorForms kSse2Forms;
// Eight lanes (BandFiltersAvx2.cpp), for a processor that runs AVX2.
extern const VectorForms kAvx2Forms;
// The merge in SSE2 of the samples before the first weight outside
// 0 .. 4096 (in steps of eight); returns how many it did.
size_t MergeSse2(const int16_t *pA, const int16_t *pB, const int32_t *pWeight, int32_t *pResult, size_t n);
#endif

namespace {

// 2x, 5x and 8x in each 32-bit lane of L, by shifts and an add.
template <typename L>
typename L::V Times2(typename L::V v)
{
    return L::ShiftLeft(v, 1);
}

template <typename L>
typename L::V Times5(typename L::V v)
{
    return L::Add(L::ShiftLeft(v, 2), v);
}

template <typename L>
typename L::V Times8(typename L::V v)
{
    return L::ShiftLeft(v, 3);
}

// The reduce's row pass over one row of a 16-bit level, N = L::kLanes
// outputs at a time from output j, while all their taps lie inside the row.
// Neighbouring samples pair up in one multiply-add: output j is
// (1, 5) . (p[2j - 2], p[2j - 1]) + (8, 5) . (p[2j], p[2j + 1]) + p[2j + 2].
template <typename L>
int ReduceRowLanes(const int16_t *pRow, int nWidth, int j, int nInnerX1, int32_t *pSum)
{
    using V = typename L::V;
    constexpr int N = L::kLanes;
    const V cLeft = L::Set1((5 << 16) | 1);
    const V cMiddle = L::Set1((5 << 16) | 8);
    const V cRight = L::Set1(1);
    // 2N samples from 2j - 2, 2j and 2j + 2 give outputs j .. j + N - 1.
    for (; j + (N - 1) <= nInnerX1 && 2 * j + (2 * N + 1) < nWidth; j += N) {
        const int16_t *p = pRow + 2 * j;
        const V s = L::Add(L::Add(L::MaddPairs(p - 2, cLeft), L::MaddPairs(p, cMiddle)), L::MaddPairs(p + 2, cRight));
        L::Store(pSum + j, s);
    }
    return j;
}

// The reduce's column pass for an output row whose five row sums lie inside
// the level (r: the centre row, the rows one above and below, the rows two
// above and below), N outputs at a time from 0.
template <typename L>
int ReduceColumnLanes(const int32_t *const *r, int nOutWidth, int16_t *pOut)
{
    using V = typename L::V;
    constexpr int N = L::kLanes;
    int j = 0;
    for (; j + N <= nOutWidth; j += N) {
        const V s =
            L::Add(L::Add(Times8<L>(L::Load(r[0] + j)), Times5<L>(L::Add(L::Load(r[1] + j), L::Load(r[2] + j)))),
                   L::Add(L::Load(r[3] + j), L::Load(r[4] + j)));
        L::Store(pOut + j, L::Div400Small(s));
    }
    return j;
}

// The expansion's row pass over one coarse row, N coarse samples at a time
// from sample i while all their taps lie inside the row (up to nInner1): the
// even and odd fine sums side by side, interleaved.
template <typename L, typename T>
int ExpandRowLanes(const T *pRow, int i, int nInner1, int32_t *pSum)
{
    using V = typename L::V;
    constexpr int N = L::kLanes;
    for (; i + (N - 1) <= nInner1; i += N) {
        const T *p = pRow + i;
        const V m2 = L::Load(p - 2);
        const V m1 = L::Load(p - 1);
        const V c0 = L::Load(p);
        const V p1 = L::Load(p + 1);
        const V p2 = L::Load(p + 2);
        const V even = L::Add(L::Add(Times8<L>(c0), Times5<L>(L::Add(m1, p1))), L::Add(m2, p2));
        const V odd = L::Add(Times8<L>(L::Add(c0, p1)), Times2<L>(L::Add(m1, p2)));
        L::StoreInterleaved(pSum + 2 * i, even, odd);
    }
    return i;
}

// The expansion's column pass for one fine row, N samples at a time from 0:
// the row sums weighted 8 5 5 1 1 (nTaps 5, an even row) or 8 8 2 2 (an odd
// one), divided by 400 and added to the fine row with the sign given.
template <typename L, typename T>
int ExpandColumnLanes(const int32_t *const *r, int nTaps, int nOutWidth, int nSign, T *pFine)
{
    using V = typename L::V;
    constexpr int N = L::kLanes;
    int x = 0;
    for (; x + N <= nOutWidth; x += N) {
        V s;
        if (nTaps == 5) {
            s = L::Add(L::Add(Times8<L>(L::Load(r[0] + x)), Times5<L>(L::Add(L::Load(r[1] + x), L::Load(r[2] + x)))),
                       L::Add(L::Load(r[3] + x), L::Load(r[4] + x)));
        } else {
            s = L::Add(Times8<L>(L::Add(L::Load(r[0] + x), L::Load(r[1] + x))),
                       Times2<L>(L::Add(L::Load(r[2] + x), L::Load(r[3] + x))));
        }
        const V q = sizeof(T) == 2 ? L::Div400Small(s) : L::Div400(s);
        const V fine = L::Load(pFine + x);
        L::Store(pFine + x, nSign < 0 ? L::Sub(fine, q) : L::Add(fine, q));
    }
    return x;
}

// The table of one lane type's steps.
template <typename L>
constexpr VectorForms FormsOf()
{
    return VectorForms{ReduceRowLanes<L>,          ReduceColumnLanes<L>,          ExpandRowLanes<L, int16_t>,
                       ExpandRowLanes<L, int32_t>, ExpandColumnLanes<L, int16_t>, ExpandColumnLanes<L, int32_t>};
}

} // namespace

} // namespace bandfilters
