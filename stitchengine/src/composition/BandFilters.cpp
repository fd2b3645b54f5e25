// The band blend's pyramid filters: the plain loops, kept as the reference,
// which finish whatever the vector steps leave (BandFilterLanes.h: why both
// give the same integers).

#include "composition/BandFilters.h"

#include "composition/BandFilterLanes.h"

#include <algorithm>
#include <cstdlib>

namespace bandfilters {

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

// The row sums of the sum type S the filters keep in the scratch.
template <typename S>
std::vector<S> &RowsOf(Scratch &scratch);

template <>
std::vector<int64_t> &RowsOf(Scratch &scratch)
{
    return scratch.rows;
}

template <>
std::vector<int32_t> &RowsOf(Scratch &scratch)
{
    return scratch.rows32;
}

// The vector steps where pForms has one for the types given; each returns
// where the plain loop goes on (where it was told to start when there is
// no step).
template <typename T, typename S>
int VectorReduceRow(const VectorForms *, const T *, int, int j, int, S *)
{
    return j;
}

int VectorReduceRow(const VectorForms *pForms, const int16_t *pRow, int nWidth, int j, int nInnerX1, int32_t *pSum)
{
    return pForms ? pForms->reduceRow(pRow, nWidth, j, nInnerX1, pSum) : j;
}

template <typename S, typename T>
int VectorReduceColumn(const VectorForms *, const S *const *, int, T *)
{
    return 0;
}

int VectorReduceColumn(const VectorForms *pForms, const int32_t *const *r, int nOutWidth, int16_t *pOut)
{
    return pForms ? pForms->reduceColumn(r, nOutWidth, pOut) : 0;
}

template <typename T, typename S>
int VectorExpandRow(const VectorForms *, const T *, int i, int, S *)
{
    return i;
}

int VectorExpandRow(const VectorForms *pForms, const int16_t *pRow, int i, int nInner1, int32_t *pSum)
{
    return pForms ? pForms->expandRow16(pRow, i, nInner1, pSum) : i;
}

int VectorExpandRow(const VectorForms *pForms, const int32_t *pRow, int i, int nInner1, int32_t *pSum)
{
    return pForms ? pForms->expandRow32(pRow, i, nInner1, pSum) : i;
}

template <typename S, typename T>
int VectorExpandColumn(const VectorForms *, const S *const *, int, int, int, T *)
{
    return 0;
}

int VectorExpandColumn(const VectorForms *pForms, const int32_t *const *r, int nTaps, int nOutWidth, int nSign,
                       int16_t *pFine)
{
    return pForms ? pForms->expandColumn16(r, nTaps, nOutWidth, nSign, pFine) : 0;
}

int VectorExpandColumn(const VectorForms *pForms, const int32_t *const *r, int nTaps, int nOutWidth, int nSign,
                       int32_t *pFine)
{
    return pForms ? pForms->expandColumn32(r, nTaps, nOutWidth, nSign, pFine) : 0;
}

// Level l + 1 from level l (w x h into (w >> 1) x (h >> 1), neither empty):
// the 5 x 5 kernel 1 5 8 5 1 in both directions, rows first, one division
// by 400, with sums of type S. The vector steps of pForms, where given, do
// what they can of the inside of each pass; these loops do the rest.
template <typename T, typename S>
void ReduceLevel(const T *pIn, int nWidth, int nHeight, T *pOut, const int *pKernel, std::vector<S> &rows,
                 const VectorForms *pForms)
{
    const int nOutWidth = nWidth >> 1;
    const int nOutHeight = nHeight >> 1;
    const S k0 = pKernel[0];
    const S k1 = pKernel[1];
    const S k2 = pKernel[2];
    // Outputs whose five taps all lie inside the axis need no mirroring:
    // 1 <= j <= (n - 3) / 2. The sums are exact, so their order is free.
    const int nInnerX0 = 1;
    const int nInnerX1 = std::min(nOutWidth - 1, (nWidth - 3) / 2);
    // Row sums of every input row at the output columns.
    rows.resize(size_t(nHeight) * nOutWidth);
    for (int y = 0; y < nHeight; ++y) {
        const T *pRow = pIn + size_t(y) * nWidth;
        S *pSum = rows.data() + size_t(y) * nOutWidth;
        auto mirrored = [&](int j) {
            S s = 0;
            for (int dx = -2; dx <= 2; ++dx) {
                s += S(pKernel[std::abs(dx)]) * pRow[Mirror(2 * j + dx, nWidth)];
            }
            pSum[j] = s;
        };
        int j = 0;
        for (; j < nOutWidth && (j < nInnerX0 || j > nInnerX1); ++j) {
            mirrored(j);
        }
        j = VectorReduceRow(pForms, pRow, nWidth, j, nInnerX1, pSum);
        for (; j <= nInnerX1; ++j) {
            const T *p = pRow + 2 * j;
            pSum[j] = k0 * p[0] + k1 * (S(p[-1]) + p[1]) + k2 * (S(p[-2]) + p[2]);
        }
        for (; j < nOutWidth; ++j) {
            mirrored(j);
        }
    }
    for (int i = 0; i < nOutHeight; ++i) {
        T *pRow = pOut + size_t(i) * nOutWidth;
        if (i >= 1 && 2 * i + 2 < nHeight) {
            const S *r0 = rows.data() + size_t(2 * i) * nOutWidth;
            const S *rUp1 = r0 - nOutWidth;
            const S *rUp2 = rUp1 - nOutWidth;
            const S *rDown1 = r0 + nOutWidth;
            const S *rDown2 = rDown1 + nOutWidth;
            const S *const r[5] = {r0, rUp1, rDown1, rUp2, rDown2};
            for (int j = VectorReduceColumn(pForms, r, nOutWidth, pRow); j < nOutWidth; ++j) {
                const S s = k0 * r0[j] + k1 * (rUp1[j] + rDown1[j]) + k2 * (rUp2[j] + rDown2[j]);
                pRow[j] = static_cast<T>(s / 400);
            }
            continue;
        }
        for (int j = 0; j < nOutWidth; ++j) {
            S s = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                s += S(pKernel[std::abs(dy)]) * rows[size_t(Mirror(2 * i + dy, nHeight)) * nOutWidth + j];
            }
            pRow[j] = static_cast<T>(s / 400);
        }
    }
}

// The expansion of a coarse level (w x h, neither empty) onto the even part
// of the finer one (2w x 2h samples), added to it with the sign given (-1
// builds a Laplacian level, +1 collapses), with sums of type S. A last odd
// column or row of the finer level is left alone. The vector steps of
// pForms, where given, do what they can of each pass; these loops do the
// rest.
template <typename TCoarse, typename TFine, typename S>
void ExpandLevel(const TCoarse *pIn, int nWidth, int nHeight, TFine *pFine, int nFineWidth, int nSign,
                 const int *pKernel, std::vector<S> &rows, const VectorForms *pForms)
{
    const int nOutWidth = 2 * nWidth;
    const int nOutHeight = 2 * nHeight;
    rows.resize(size_t(nHeight) * nOutWidth);
    // Coarse samples 2 .. n - 3 feed their two fine samples from inside the
    // axis; the integer sums do not depend on the order of their terms.
    const S k0 = pKernel[0], k1 = pKernel[1], k2 = pKernel[2], k3 = pKernel[3], k4 = pKernel[4];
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
        const TCoarse *pRow = pIn + size_t(y) * nWidth;
        S *pSum = rows.data() + size_t(y) * nOutWidth;
        auto tapped = [&](int k) {
            const Taps &t = edgeTapsOf(k);
            S s = 0;
            for (int i = 0; i < t.count; ++i) {
                s += S(t.tap[i]) * pRow[t.index[i]];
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
        for (int i = VectorExpandRow(pForms, pRow, nInner0, nInner1, pSum); i <= nInner1; ++i) {
            const TCoarse *p = pRow + i;
            pSum[2 * i] = k0 * p[0] + k2 * (S(p[-1]) + p[1]) + k4 * (S(p[-2]) + p[2]);
            pSum[2 * i + 1] = k1 * (S(p[0]) + p[1]) + k3 * (S(p[-1]) + p[2]);
        }
        for (int k = 2 * (nInner1 + 1); k < nOutWidth; ++k) {
            tapped(k);
        }
    }
    int index[5];
    int tap[5];
    for (int k = 0; k < nOutHeight; ++k) {
        const int n = ExpandTaps(k, nHeight, pKernel, index, tap);
        TFine *pRow = pFine + size_t(k) * nFineWidth;
        const S *r[5];
        for (int t = 0; t < n; ++t) {
            r[t] = rows.data() + size_t(index[t]) * nOutWidth;
        }
        const int x0 = VectorExpandColumn(pForms, r, n, nOutWidth, nSign, pRow);
        const S t0 = tap[0], t1 = tap[1], t2 = tap[2], t3 = tap[3];
        if (n == 5) {
            const S t4 = tap[4];
            for (int x = x0; x < nOutWidth; ++x) {
                const S s = t0 * r[0][x] + t1 * r[1][x] + t2 * r[2][x] + t3 * r[3][x] + t4 * r[4][x];
                pRow[x] = static_cast<TFine>(int64_t(pRow[x]) + nSign * int64_t(s / 400));
            }
        } else {
            for (int x = x0; x < nOutWidth; ++x) {
                const S s = t0 * r[0][x] + t1 * r[1][x] + t2 * r[2][x] + t3 * r[3][x];
                pRow[x] = static_cast<TFine>(int64_t(pRow[x]) + nSign * int64_t(s / 400));
            }
        }
    }
}

void MergePlain(const int16_t *pA, const int16_t *pB, const int32_t *pWeight, int32_t *pResult, size_t nFrom, size_t n)
{
    for (size_t i = nFrom; i < n; ++i) {
        pResult[i] = (4096 - pWeight[i]) * pB[i] + pWeight[i] * pA[i];
    }
}

// The kernels the vector steps are written for: reduce 8 5 1, expand
// 8 8 5 2 1 (the blend's own).
bool IsReduceKernel(const int *k)
{
    return k[0] == 8 && k[1] == 5 && k[2] == 1;
}

bool IsExpandKernel(const int *k, int nSign)
{
    return k[0] == 8 && k[1] == 8 && k[2] == 5 && k[3] == 2 && k[4] == 1 && (nSign == 1 || nSign == -1);
}

// The largest |sample| of a level for which every 32-bit sum of an
// expansion stays in range: 400 times it must stay below 2^31.
constexpr int32_t kExpandLimit32 = 5000000;

bool Within(const int32_t *p, size_t n, int32_t limit)
{
    for (size_t i = 0; i < n; ++i) {
        if (p[i] > limit || p[i] < -limit) {
            return false;
        }
    }
    return true;
}

// The form asks for a vector form and the processor runs one.
bool TakesVector(kernels::Form form)
{
#if defined(BANDFILTERS_X86)
    return form == kernels::Form::Vector && TheCpu().bSse2;
#else
    (void)form;
    return false;
#endif
}

// The vector steps for a reduce or an expansion that may take them (the
// form asking, the processor running them, the blend's kernel): the widest
// the processor runs; else null.
const VectorForms *VectorFormsFor(kernels::Form form, bool bKernelFits)
{
#if defined(BANDFILTERS_X86)
    if (TakesVector(form) && bKernelFits) {
        return TheCpu().bAvx2 ? &kAvx2Forms : &kSse2Forms;
    }
#else
    (void)form;
    (void)bKernelFits;
#endif
    return nullptr;
}

// Runs a filter with 32-bit sums and the vector steps where they may be
// taken, else with 64-bit sums alone.
template <typename Run>
void WithSums(const VectorForms *pForms, Scratch &scratch, Run run)
{
    if (pForms) {
        run(RowsOf<int32_t>(scratch), pForms);
    } else {
        run(RowsOf<int64_t>(scratch), nullptr);
    }
}

} // namespace

bool Reduce(const int16_t *pIn, int nWidth, int nHeight, int16_t *pOut, const int *pKernel, Scratch &scratch,
            kernels::Form form)
{
    if (!pIn || !pOut) {
        return false;
    }
    if ((nWidth >> 1) <= 0 || (nHeight >> 1) <= 0) {
        return true;
    }
    WithSums(VectorFormsFor(form, IsReduceKernel(pKernel)), scratch, [&](auto &rows, const VectorForms *pForms) {
        ReduceLevel(pIn, nWidth, nHeight, pOut, pKernel, rows, pForms);
    });
    return true;
}

bool Reduce(const int32_t *pIn, int nWidth, int nHeight, int32_t *pOut, const int *pKernel, Scratch &scratch,
            kernels::Form)
{
    if (!pIn || !pOut) {
        return false;
    }
    if ((nWidth >> 1) <= 0 || (nHeight >> 1) <= 0) {
        return true;
    }
    // Once per seam (the weights): no vector form.
    ReduceLevel(pIn, nWidth, nHeight, pOut, pKernel, scratch.rows, nullptr);
    return true;
}

bool ExpandInto(const int16_t *pIn, int nWidth, int nHeight, int16_t *pFine, int nFineWidth, int nSign,
                const int *pKernel, Scratch &scratch, kernels::Form form)
{
    if (!pIn || !pFine) {
        return false;
    }
    if (nWidth <= 0 || nHeight <= 0) {
        return true;
    }
    WithSums(VectorFormsFor(form, IsExpandKernel(pKernel, nSign)), scratch, [&](auto &rows, const VectorForms *pForms) {
        ExpandLevel(pIn, nWidth, nHeight, pFine, nFineWidth, nSign, pKernel, rows, pForms);
    });
    return true;
}

bool ExpandInto(const int32_t *pIn, int nWidth, int nHeight, int32_t *pFine, int nFineWidth, int nSign,
                const int *pKernel, Scratch &scratch, kernels::Form form)
{
    if (!pIn || !pFine) {
        return false;
    }
    if (nWidth <= 0 || nHeight <= 0) {
        return true;
    }
    const VectorForms *pForms = VectorFormsFor(form, IsExpandKernel(pKernel, nSign));
    // 32-bit sums only where none can overflow.
    if (pForms && !Within(pIn, size_t(nWidth) * size_t(nHeight), kExpandLimit32)) {
        pForms = nullptr;
    }
    WithSums(pForms, scratch, [&](auto &rows, const VectorForms *pVector) {
        ExpandLevel(pIn, nWidth, nHeight, pFine, nFineWidth, nSign, pKernel, rows, pVector);
    });
    return true;
}

void Merge(const int16_t *pA, const int16_t *pB, const int32_t *pWeight, int32_t *pResult, size_t n, kernels::Form form)
{
    size_t i = 0;
#if defined(BANDFILTERS_X86)
    if (TakesVector(form)) {
        i = MergeSse2(pA, pB, pWeight, pResult, n);
    }
#else
    (void)form;
#endif
    MergePlain(pA, pB, pWeight, pResult, i, n);
}

} // namespace bandfilters
