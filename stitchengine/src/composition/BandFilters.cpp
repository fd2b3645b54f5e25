// The band blend's pyramid filters: the plain loops, kept as the reference,
// and the choice of a vector form (BandFilterLanes.h: why the vector forms
// give the same integers).

#include "composition/BandFilters.h"

#include "composition/BandFilterLanes.h"

#include <algorithm>
#include <cstdlib>

namespace bandfilters {

namespace {

// Level l + 1 from level l (w x h into (w >> 1) x (h >> 1)): the 5 x 5 kernel
// 1 5 8 5 1 in both directions, rows first, one division by 400.
template <typename T>
bool ReducePlain(const T *pIn, int nWidth, int nHeight, T *pOut, const int *pKernel, std::vector<int64_t> &rows)
{
    if (!pIn || !pOut) {
        return false;
    }
    const int nOutWidth = nWidth >> 1;
    const int nOutHeight = nHeight >> 1;
    if (nOutWidth == 0 || nOutHeight == 0) {
        return true;
    }
    const int64_t k0 = pKernel[0];
    const int64_t k1 = pKernel[1];
    const int64_t k2 = pKernel[2];
    // Outputs whose five taps all lie inside the axis need no mirroring:
    // 1 <= j <= (n - 3) / 2. The sums are exact, so their order is free.
    const int nInnerX0 = 1;
    const int nInnerX1 = std::min(nOutWidth - 1, (nWidth - 3) / 2);
    // Row sums of every input row at the output columns.
    rows.resize(size_t(nHeight) * nOutWidth);
    for (int y = 0; y < nHeight; ++y) {
        const T *pRow = pIn + size_t(y) * nWidth;
        int64_t *pSum = rows.data() + size_t(y) * nOutWidth;
        auto mirrored = [&](int j) {
            int64_t s = 0;
            for (int dx = -2; dx <= 2; ++dx) {
                s += int64_t(pKernel[std::abs(dx)]) * pRow[Mirror(2 * j + dx, nWidth)];
            }
            pSum[j] = s;
        };
        int j = 0;
        for (; j < nOutWidth && (j < nInnerX0 || j > nInnerX1); ++j) {
            mirrored(j);
        }
        for (; j <= nInnerX1; ++j) {
            const T *p = pRow + 2 * j;
            pSum[j] = k0 * p[0] + k1 * (int64_t(p[-1]) + p[1]) + k2 * (int64_t(p[-2]) + p[2]);
        }
        for (; j < nOutWidth; ++j) {
            mirrored(j);
        }
    }
    for (int i = 0; i < nOutHeight; ++i) {
        T *pRow = pOut + size_t(i) * nOutWidth;
        if (i >= 1 && 2 * i + 2 < nHeight) {
            const int64_t *r0 = rows.data() + size_t(2 * i) * nOutWidth;
            const int64_t *rUp1 = r0 - nOutWidth;
            const int64_t *rUp2 = rUp1 - nOutWidth;
            const int64_t *rDown1 = r0 + nOutWidth;
            const int64_t *rDown2 = rDown1 + nOutWidth;
            for (int j = 0; j < nOutWidth; ++j) {
                const int64_t s = k0 * r0[j] + k1 * (rUp1[j] + rDown1[j]) + k2 * (rUp2[j] + rDown2[j]);
                pRow[j] = static_cast<T>(s / 400);
            }
            continue;
        }
        for (int j = 0; j < nOutWidth; ++j) {
            int64_t s = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                s += int64_t(pKernel[std::abs(dy)]) * rows[size_t(Mirror(2 * i + dy, nHeight)) * nOutWidth + j];
            }
            pRow[j] = static_cast<T>(s / 400);
        }
    }
    return true;
}

// The expansion of a coarse level (w x h) onto the even part of the finer
// one (2w x 2h samples), added to it with the sign given (-1 builds a
// Laplacian level, +1 collapses). A last odd column or row of the finer
// level is left alone.
template <typename TCoarse, typename TFine>
bool ExpandIntoPlain(const TCoarse *pIn, int nWidth, int nHeight, TFine *pFine, int nFineWidth, int nSign,
                     const int *pKernel, std::vector<int64_t> &rows)
{
    if (!pIn || !pFine) {
        return false;
    }
    const int nOutWidth = 2 * nWidth;
    const int nOutHeight = 2 * nHeight;
    if (nOutWidth == 0 || nOutHeight == 0) {
        return true;
    }
    rows.resize(size_t(nHeight) * nOutWidth);
    // The taps of every fine column, worked out once.
    struct Taps {
        int count;
        int index[5];
        int tap[5];
    };
    std::vector<Taps> columns(static_cast<size_t>(nOutWidth));
    for (int k = 0; k < nOutWidth; ++k) {
        columns[size_t(k)].count = ExpandTaps(k, nWidth, pKernel, columns[size_t(k)].index, columns[size_t(k)].tap);
    }
    // Coarse samples 2 .. n - 3 feed their two fine samples from inside the
    // axis; the integer sums do not depend on the order of their terms.
    const int64_t k0 = pKernel[0], k1 = pKernel[1], k2 = pKernel[2], k3 = pKernel[3], k4 = pKernel[4];
    const int nInner0 = 2;
    const int nInner1 = nWidth - 3;
    for (int y = 0; y < nHeight; ++y) {
        const TCoarse *pRow = pIn + size_t(y) * nWidth;
        int64_t *pSum = rows.data() + size_t(y) * nOutWidth;
        auto tapped = [&](int k) {
            const Taps &t = columns[size_t(k)];
            int64_t s = 0;
            for (int i = 0; i < t.count; ++i) {
                s += int64_t(t.tap[i]) * pRow[t.index[i]];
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
        for (int i = nInner0; i <= nInner1; ++i) {
            const TCoarse *p = pRow + i;
            pSum[2 * i] = k0 * p[0] + k2 * (int64_t(p[-1]) + p[1]) + k4 * (int64_t(p[-2]) + p[2]);
            pSum[2 * i + 1] = k1 * (int64_t(p[0]) + p[1]) + k3 * (int64_t(p[-1]) + p[2]);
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
        const int64_t *r[5];
        for (int t = 0; t < n; ++t) {
            r[t] = rows.data() + size_t(index[t]) * nOutWidth;
        }
        const int64_t t0 = tap[0], t1 = tap[1], t2 = tap[2], t3 = tap[3];
        if (n == 5) {
            const int64_t t4 = tap[4];
            for (int x = 0; x < nOutWidth; ++x) {
                const int64_t s = t0 * r[0][x] + t1 * r[1][x] + t2 * r[2][x] + t3 * r[3][x] + t4 * r[4][x];
                pRow[x] = static_cast<TFine>(pRow[x] + nSign * (s / 400));
            }
        } else {
            for (int x = 0; x < nOutWidth; ++x) {
                const int64_t s = t0 * r[0][x] + t1 * r[1][x] + t2 * r[2][x] + t3 * r[3][x];
                pRow[x] = static_cast<TFine>(pRow[x] + nSign * (s / 400));
            }
        }
    }
    return true;
}

void MergePlain(const int16_t *pA, const int16_t *pB, const int32_t *pWeight, int32_t *pResult, size_t nFrom, size_t n)
{
    for (size_t i = nFrom; i < n; ++i) {
        pResult[i] = (4096 - pWeight[i]) * pB[i] + pWeight[i] * pA[i];
    }
}

#if defined(BANDFILTERS_X86)

// The kernels the vector forms are written for: reduce 8 5 1, expand
// 8 8 5 2 1 (the blend's own).
bool IsReduceKernel(const int *k)
{
    return k[0] == 8 && k[1] == 5 && k[2] == 1;
}

bool IsExpandKernel(const int *k)
{
    return k[0] == 8 && k[1] == 8 && k[2] == 5 && k[3] == 2 && k[4] == 1;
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

// The path asks for a vector form and the processor runs one.
bool TakesVector(Path path)
{
    return path == Path::Vector && TheCpu().bSse2;
}

// The reduce and expand the vector path takes: the widest the processor
// runs.
const VectorForms &WidestForms()
{
    return TheCpu().bAvx2 ? kAvx2Forms : kSse2Forms;
}

#endif

} // namespace

bool Reduce(const int16_t *pIn, int nWidth, int nHeight, int16_t *pOut, const int *pKernel, Scratch &scratch, Path path)
{
#if defined(BANDFILTERS_X86)
    if (TakesVector(path) && pIn && pOut && IsReduceKernel(pKernel)) {
        if ((nWidth >> 1) > 0 && (nHeight >> 1) > 0) {
            WidestForms().reduce(pIn, nWidth, nHeight, pOut, scratch.rows32);
        }
        return true;
    }
#endif
    return ReducePlain(pIn, nWidth, nHeight, pOut, pKernel, scratch.rows);
}

bool Reduce(const int32_t *pIn, int nWidth, int nHeight, int32_t *pOut, const int *pKernel, Scratch &scratch, Path)
{
    // Once per seam (the weights): no vector form.
    return ReducePlain(pIn, nWidth, nHeight, pOut, pKernel, scratch.rows);
}

bool ExpandInto(const int16_t *pIn, int nWidth, int nHeight, int16_t *pFine, int nFineWidth, int nSign,
                const int *pKernel, Scratch &scratch, Path path)
{
#if defined(BANDFILTERS_X86)
    if (TakesVector(path) && pIn && pFine && IsExpandKernel(pKernel) && (nSign == 1 || nSign == -1)) {
        if (nWidth > 0 && nHeight > 0) {
            WidestForms().expand16(pIn, nWidth, nHeight, pFine, nFineWidth, nSign, pKernel, scratch.rows32);
        }
        return true;
    }
#endif
    return ExpandIntoPlain(pIn, nWidth, nHeight, pFine, nFineWidth, nSign, pKernel, scratch.rows);
}

bool ExpandInto(const int32_t *pIn, int nWidth, int nHeight, int32_t *pFine, int nFineWidth, int nSign,
                const int *pKernel, Scratch &scratch, Path path)
{
#if defined(BANDFILTERS_X86)
    if (TakesVector(path) && pIn && pFine && IsExpandKernel(pKernel) && (nSign == 1 || nSign == -1) && nWidth > 0 &&
        nHeight > 0 && Within(pIn, size_t(nWidth) * size_t(nHeight), kExpandLimit32)) {
        WidestForms().expand32(pIn, nWidth, nHeight, pFine, nFineWidth, nSign, pKernel, scratch.rows32);
        return true;
    }
#endif
    return ExpandIntoPlain(pIn, nWidth, nHeight, pFine, nFineWidth, nSign, pKernel, scratch.rows);
}

void Merge(const int16_t *pA, const int16_t *pB, const int32_t *pWeight, int32_t *pResult, size_t n, Path path)
{
    size_t i = 0;
#if defined(BANDFILTERS_X86)
    if (TakesVector(path)) {
        i = MergeSse2(pA, pB, pWeight, pResult, n);
    }
#else
    (void)path;
#endif
    MergePlain(pA, pB, pWeight, pResult, i, n);
}

} // namespace bandfilters
