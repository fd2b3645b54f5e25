#pragma once
// What the band blend's filters share (BandFilters.cpp and its vector
// forms): the mirrored edges, the expansion's taps, and the vector forms of
// reduce and expand written once over the vector width.
//
// The vector forms are templates over a lane type L that says how N 32-bit
// lanes are loaded, added, scaled, divided by 400 and stored
// (BandFiltersSse2.cpp: four lanes; BandFiltersAvx2.cpp: eight). Each of
// those files includes this header after switching its instruction set on,
// so every body here is compiled for that set; every function is in an
// anonymous namespace, so no body compiled for AVX2 can stand in for one a
// plain caller links to.
//
// The vector forms work in 32-bit lanes where the plain loops sum in 64
// bits; each one is taken only where no 32-bit sum can overflow (16-bit
// levels always: a sum is at most 400 x 32768; 32-bit levels after a check
// of their range), so both give the same integers. The division by 400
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

// The vector forms of reduce and expand at one width, for the kernels the
// blend uses (reduce 8 5 1, expand 8 8 5 2 1); the caller has checked the
// arrays and that the output is not empty.
struct VectorForms {
    void (*reduce)(const int16_t *pIn, int nWidth, int nHeight, int16_t *pOut, std::vector<int32_t> &rows);
    void (*expand16)(const int16_t *pIn, int nWidth, int nHeight, int16_t *pFine, int nFineWidth, int nSign,
                     const int *pKernel, std::vector<int32_t> &rows);
    void (*expand32)(const int32_t *pIn, int nWidth, int nHeight, int32_t *pFine, int nFineWidth, int nSign,
                     const int *pKernel, std::vector<int32_t> &rows);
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

// Index i of an n-sample axis, mirrored about the edge samples (-1 reads 1,
// n reads n - 2). An axis too short to mirror repeats its edge sample.
inline int Mirror(int i, int n)
{
    if (i < 0) {
        i = -i;
    }
    if (i >= n) {
        i = 2 * (n - 1) - i;
    }
    return std::clamp(i, 0, n - 1);
}

// Weights of the samples of a coarse axis that feed fine sample `k`, as
// (coarse index, tap) pairs; an even sample takes 8, 5, 5, 1, 1, an odd one
// 8, 8, 2, 2.
inline int ExpandTaps(int k, int n, const int *pKernel, int *pIndex, int *pTap)
{
    const int i = k >> 1;
    if ((k & 1) == 0) {
        const int offsets[5] = {0, -1, 1, -2, 2};
        for (int t = 0; t < 5; ++t) {
            pIndex[t] = Mirror(i + offsets[t], n);
            pTap[t] = pKernel[2 * std::abs(offsets[t])];
        }
        return 5;
    }
    // Distances on the fine grid: 1 to i and i + 1, 3 to i - 1 and i + 2.
    const int offsets[4] = {0, 1, -1, 2};
    const int distance[4] = {1, 1, 3, 3};
    for (int t = 0; t < 4; ++t) {
        pIndex[t] = Mirror(i + offsets[t], n);
        pTap[t] = pKernel[distance[t]];
    }
    return 4;
}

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

// Reduce of a 16-bit level with the kernel 8 5 1, N = L::kLanes outputs at
// a time. The row pass pairs neighbouring samples in one multiply-add:
// output j of a row is
// (1, 5) . (p[2j - 2], p[2j - 1]) + (8, 5) . (p[2j], p[2j + 1]) + p[2j + 2].
template <typename L>
void ReduceLanes(const int16_t *pIn, int nWidth, int nHeight, int16_t *pOut, std::vector<int32_t> &rows)
{
    using V = typename L::V;
    constexpr int N = L::kLanes;
    static const int kKernel[3] = {8, 5, 1};
    const int nOutWidth = nWidth >> 1;
    const int nOutHeight = nHeight >> 1;
    const int nInnerX1 = std::min(nOutWidth - 1, (nWidth - 3) / 2);
    rows.resize(size_t(nHeight) * nOutWidth);
    const V cLeft = L::Set1((5 << 16) | 1);
    const V cMiddle = L::Set1((5 << 16) | 8);
    const V cRight = L::Set1(1);
    for (int y = 0; y < nHeight; ++y) {
        const int16_t *pRow = pIn + size_t(y) * nWidth;
        int32_t *pSum = rows.data() + size_t(y) * nOutWidth;
        auto mirrored = [&](int j) {
            int32_t s = 0;
            for (int dx = -2; dx <= 2; ++dx) {
                s += kKernel[std::abs(dx)] * pRow[Mirror(2 * j + dx, nWidth)];
            }
            pSum[j] = s;
        };
        int j = 0;
        for (; j < nOutWidth && (j < 1 || j > nInnerX1); ++j) {
            mirrored(j);
        }
        // 2N samples from 2j - 2, 2j and 2j + 2 give outputs j .. j + N - 1.
        for (; j + (N - 1) <= nInnerX1 && 2 * j + (2 * N + 1) < nWidth; j += N) {
            const int16_t *p = pRow + 2 * j;
            const V s =
                L::Add(L::Add(L::MaddPairs(p - 2, cLeft), L::MaddPairs(p, cMiddle)), L::MaddPairs(p + 2, cRight));
            L::Store(pSum + j, s);
        }
        for (; j <= nInnerX1; ++j) {
            const int16_t *p = pRow + 2 * j;
            pSum[j] = 8 * p[0] + 5 * (p[-1] + p[1]) + (p[-2] + p[2]);
        }
        for (; j < nOutWidth; ++j) {
            mirrored(j);
        }
    }
    for (int i = 0; i < nOutHeight; ++i) {
        int16_t *pRow = pOut + size_t(i) * nOutWidth;
        if (i >= 1 && 2 * i + 2 < nHeight) {
            const int32_t *r0 = rows.data() + size_t(2 * i) * nOutWidth;
            const int32_t *rUp1 = r0 - nOutWidth;
            const int32_t *rUp2 = rUp1 - nOutWidth;
            const int32_t *rDown1 = r0 + nOutWidth;
            const int32_t *rDown2 = rDown1 + nOutWidth;
            int j = 0;
            for (; j + N <= nOutWidth; j += N) {
                const V s = L::Add(
                    L::Add(Times8<L>(L::Load(r0 + j)), Times5<L>(L::Add(L::Load(rUp1 + j), L::Load(rDown1 + j)))),
                    L::Add(L::Load(rUp2 + j), L::Load(rDown2 + j)));
                L::Store(pRow + j, L::Div400Small(s));
            }
            for (; j < nOutWidth; ++j) {
                const int32_t s = 8 * r0[j] + 5 * (rUp1[j] + rDown1[j]) + (rUp2[j] + rDown2[j]);
                pRow[j] = static_cast<int16_t>(s / 400);
            }
            continue;
        }
        for (int j = 0; j < nOutWidth; ++j) {
            int32_t s = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                s += kKernel[std::abs(dy)] * rows[size_t(Mirror(2 * i + dy, nHeight)) * nOutWidth + j];
            }
            pRow[j] = static_cast<int16_t>(s / 400);
        }
    }
}

// Expansion with the kernel 8 8 5 2 1, N = L::kLanes samples at a time, for
// a 16-bit level or a 32-bit one whose samples are small enough that no
// 32-bit sum overflows. Per row of the coarse level the even and odd fine
// samples are summed side by side and interleaved; per fine row the
// (mirrored) coarse rows are weighted 8 5 5 1 1 (even) or 8 8 2 2 (odd).
template <typename L, typename T>
void ExpandLanes(const T *pIn, int nWidth, int nHeight, T *pFine, int nFineWidth, int nSign, const int *pKernel,
                 std::vector<int32_t> &rows)
{
    using V = typename L::V;
    constexpr int N = L::kLanes;
    const int nOutWidth = 2 * nWidth;
    const int nOutHeight = 2 * nHeight;
    rows.resize(size_t(nHeight) * nOutWidth);
    const int nInner0 = 2;
    const int nInner1 = nWidth - 3;
    // The taps of the fine columns next to the edges (all of them when the
    // coarse row is too short for an inside stretch), worked out once.
    struct Taps {
        int count;
        int index[5];
        int tap[5];
    };
    const int nInsideFrom = nInner1 < nInner0 ? nOutWidth : 2 * nInner0;
    const int nInsideTo = nInner1 < nInner0 ? nOutWidth : 2 * (nInner1 + 1);
    Taps edgeTaps[16];
    std::vector<Taps> manyTaps;
    Taps *pEdgeTaps = edgeTaps;
    const int nEdge = nInsideFrom + (nOutWidth - nInsideTo);
    if (nEdge > 16) {
        manyTaps.resize(size_t(nEdge));
        pEdgeTaps = manyTaps.data();
    }
    auto edgeTapsOf = [&](int k) -> Taps & { return pEdgeTaps[k < nInsideFrom ? k : nInsideFrom + (k - nInsideTo)]; };
    for (int k = 0; k < nOutWidth; ++k) {
        if (k < nInsideFrom || k >= nInsideTo) {
            Taps &t = edgeTapsOf(k);
            t.count = ExpandTaps(k, nWidth, pKernel, t.index, t.tap);
        }
    }
    for (int y = 0; y < nHeight; ++y) {
        const T *pRow = pIn + size_t(y) * nWidth;
        int32_t *pSum = rows.data() + size_t(y) * nOutWidth;
        auto tapped = [&](int k) {
            const Taps &t = edgeTapsOf(k);
            int32_t s = 0;
            for (int i = 0; i < t.count; ++i) {
                s += t.tap[i] * int32_t(pRow[t.index[i]]);
            }
            pSum[k] = s;
        };
        if (nInner1 < nInner0) {
            for (int k = 0; k < nOutWidth; ++k) {
                tapped(k);
            }
            continue;
        }
        for (int k = 0; k < 2 * nInner0; ++k) {
            tapped(k);
        }
        int i = nInner0;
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
        for (; i <= nInner1; ++i) {
            const T *p = pRow + i;
            pSum[2 * i] = 8 * int32_t(p[0]) + 5 * (int32_t(p[-1]) + p[1]) + (int32_t(p[-2]) + p[2]);
            pSum[2 * i + 1] = 8 * (int32_t(p[0]) + p[1]) + 2 * (int32_t(p[-1]) + p[2]);
        }
        for (int k = 2 * (nInner1 + 1); k < nOutWidth; ++k) {
            tapped(k);
        }
    }
    int index[5];
    int tap[5];
    for (int k = 0; k < nOutHeight; ++k) {
        const int n = ExpandTaps(k, nHeight, pKernel, index, tap);
        T *pRow = pFine + size_t(k) * nFineWidth;
        const int32_t *r[5];
        for (int t = 0; t < n; ++t) {
            r[t] = rows.data() + size_t(index[t]) * nOutWidth;
        }
        int x = 0;
        for (; x + N <= nOutWidth; x += N) {
            V s;
            if (n == 5) {
                s = L::Add(
                    L::Add(Times8<L>(L::Load(r[0] + x)), Times5<L>(L::Add(L::Load(r[1] + x), L::Load(r[2] + x)))),
                    L::Add(L::Load(r[3] + x), L::Load(r[4] + x)));
            } else {
                s = L::Add(Times8<L>(L::Add(L::Load(r[0] + x), L::Load(r[1] + x))),
                           Times2<L>(L::Add(L::Load(r[2] + x), L::Load(r[3] + x))));
            }
            const V q = sizeof(T) == 2 ? L::Div400Small(s) : L::Div400(s);
            const V fine = L::Load(pRow + x);
            L::Store(pRow + x, nSign < 0 ? L::Sub(fine, q) : L::Add(fine, q));
        }
        for (; x < nOutWidth; ++x) {
            int32_t s = 0;
            for (int t = 0; t < n; ++t) {
                s += tap[t] * r[t][x];
            }
            pRow[x] = static_cast<T>(int64_t(pRow[x]) + nSign * (s / 400));
        }
    }
}

} // namespace

} // namespace bandfilters
