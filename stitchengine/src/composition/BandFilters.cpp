// The band blend's pyramid filters: the plain loops and their SSE2 forms.
//
// The vector forms work in 32-bit lanes where the plain loops sum in 64
// bits; each one is taken only where no 32-bit sum can overflow (16-bit
// levels always: a sum is at most 400 x 32768; 32-bit levels after a check
// of their range), so both give the same integers. The division by 400
// truncates toward zero in both: a 16-bit level's sums (below 2^24) divide
// in single precision, a 32-bit level's in double precision; a quotient
// that is not whole lies at least 1/400 from the next whole number, far
// more than the rounding of either division, so the truncation is exact.

#include "composition/BandFilters.h"

#include <algorithm>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BANDFILTERS_SSE2 1
#endif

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

} // namespace

namespace {
#if defined(BANDFILTERS_SSE2)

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

// 5x and 8x in 32-bit lanes.
__attribute__((target("sse2"))) inline __m128i Times5(__m128i v)
{
    return _mm_add_epi32(_mm_slli_epi32(v, 2), v);
}

__attribute__((target("sse2"))) inline __m128i Times8(__m128i v)
{
    return _mm_slli_epi32(v, 3);
}

// s / 400, truncating, for |s| < 2^24 (exact in single precision).
__attribute__((target("sse2"))) inline __m128i Div400Small(__m128i s)
{
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(s), _mm_set1_ps(400.0f)));
}

// s / 400, truncating, for any 32-bit s (exact in double precision).
__attribute__((target("sse2"))) inline __m128i Div400(__m128i s)
{
    const __m128d d400 = _mm_set1_pd(400.0);
    const __m128i lo = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(s), d400));
    const __m128i hi = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_srli_si128(s, 8)), d400));
    return _mm_unpacklo_epi64(lo, hi);
}

// Four 16-bit samples from p, widened to 32-bit lanes.
__attribute__((target("sse2"))) inline __m128i Load4x16(const int16_t *p)
{
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
    return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
}

// Four 32-bit lanes to 16-bit samples at p, each wrapped as a cast wraps.
__attribute__((target("sse2"))) inline void Store4x16(int16_t *p, __m128i v)
{
    v = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packs_epi32(v, v));
}

__attribute__((target("sse2"))) inline __m128i Load4x32(const int32_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

__attribute__((target("sse2"))) inline void Store4x32(int32_t *p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

__attribute__((target("sse2"))) inline __m128i Load4(const int16_t *p)
{
    return Load4x16(p);
}

__attribute__((target("sse2"))) inline __m128i Load4(const int32_t *p)
{
    return Load4x32(p);
}

// Reduce of a 16-bit level with the kernel 8 5 1. The row pass pairs
// neighbouring samples in one multiply-add: output j of a row is
// (1, 5) . (p[2j - 2], p[2j - 1]) + (8, 5) . (p[2j], p[2j + 1]) + p[2j + 2].
__attribute__((target("sse2"))) void ReduceVector16(const int16_t *pIn, int nWidth, int nHeight, int16_t *pOut,
                                                    std::vector<int32_t> &rows)
{
    static const int kKernel[3] = {8, 5, 1};
    const int nOutWidth = nWidth >> 1;
    const int nOutHeight = nHeight >> 1;
    const int nInnerX1 = std::min(nOutWidth - 1, (nWidth - 3) / 2);
    rows.resize(size_t(nHeight) * nOutWidth);
    const __m128i cLeft = _mm_set1_epi32((5 << 16) | 1);
    const __m128i cMiddle = _mm_set1_epi32((5 << 16) | 8);
    const __m128i cRight = _mm_set1_epi32(1);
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
        // Eight samples from 2j - 2, 2j and 2j + 2 give outputs j .. j + 3.
        for (; j + 3 <= nInnerX1 && 2 * j + 9 < nWidth; j += 4) {
            const int16_t *p = pRow + 2 * j;
            const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p - 2));
            const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2));
            const __m128i s = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(l, cLeft), _mm_madd_epi16(m, cMiddle)),
                                            _mm_madd_epi16(r, cRight));
            Store4x32(pSum + j, s);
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
            for (; j + 4 <= nOutWidth; j += 4) {
                const __m128i s =
                    _mm_add_epi32(_mm_add_epi32(Times8(Load4x32(r0 + j)),
                                                Times5(_mm_add_epi32(Load4x32(rUp1 + j), Load4x32(rDown1 + j)))),
                                  _mm_add_epi32(Load4x32(rUp2 + j), Load4x32(rDown2 + j)));
                Store4x16(pRow + j, Div400Small(s));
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

// Expansion with the kernel 8 8 5 2 1, for a 16-bit level or a 32-bit one
// whose samples are small enough that no 32-bit sum overflows. Per row of
// the coarse level the even and odd fine samples are summed side by side
// and interleaved; per fine row the (mirrored) coarse rows are weighted
// 8 5 5 1 1 (even) or 8 8 2 2 (odd).
template <typename T>
__attribute__((target("sse2"))) void ExpandVector(const T *pIn, int nWidth, int nHeight, T *pFine, int nFineWidth,
                                                  int nSign, const int *pKernel, std::vector<int32_t> &rows)
{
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
        for (; i + 3 <= nInner1; i += 4) {
            const T *p = pRow + i;
            const __m128i m2 = Load4(p - 2);
            const __m128i m1 = Load4(p - 1);
            const __m128i c0 = Load4(p);
            const __m128i p1 = Load4(p + 1);
            const __m128i p2 = Load4(p + 2);
            const __m128i even =
                _mm_add_epi32(_mm_add_epi32(Times8(c0), Times5(_mm_add_epi32(m1, p1))), _mm_add_epi32(m2, p2));
            const __m128i odd = _mm_add_epi32(Times8(_mm_add_epi32(c0, p1)), _mm_slli_epi32(_mm_add_epi32(m1, p2), 1));
            Store4x32(pSum + 2 * i, _mm_unpacklo_epi32(even, odd));
            Store4x32(pSum + 2 * i + 4, _mm_unpackhi_epi32(even, odd));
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
        for (; x + 4 <= nOutWidth; x += 4) {
            __m128i s;
            if (n == 5) {
                s = _mm_add_epi32(_mm_add_epi32(Times8(Load4x32(r[0] + x)),
                                                Times5(_mm_add_epi32(Load4x32(r[1] + x), Load4x32(r[2] + x)))),
                                  _mm_add_epi32(Load4x32(r[3] + x), Load4x32(r[4] + x)));
            } else {
                s = _mm_add_epi32(Times8(_mm_add_epi32(Load4x32(r[0] + x), Load4x32(r[1] + x))),
                                  _mm_slli_epi32(_mm_add_epi32(Load4x32(r[2] + x), Load4x32(r[3] + x)), 1));
            }
            const __m128i q = sizeof(T) == 2 ? Div400Small(s) : Div400(s);
            const __m128i fine = Load4(pRow + x);
            const __m128i sum = nSign < 0 ? _mm_sub_epi32(fine, q) : _mm_add_epi32(fine, q);
            if constexpr (sizeof(T) == 2) {
                Store4x16(reinterpret_cast<int16_t *>(pRow + x), sum);
            } else {
                Store4x32(reinterpret_cast<int32_t *>(pRow + x), sum);
            }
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

// The AVX2 forms: the SSE2 forms' operations on eight lanes at a time, the
// same sums and the same divisions (single precision for 16-bit levels,
// double precision for 32-bit ones), so the same integers.

__attribute__((target("avx2"))) inline __m256i Times5x8(__m256i v)
{
    return _mm256_add_epi32(_mm256_slli_epi32(v, 2), v);
}

__attribute__((target("avx2"))) inline __m256i Times8x8(__m256i v)
{
    return _mm256_slli_epi32(v, 3);
}

__attribute__((target("avx2"))) inline __m256i Div400Smallx8(__m256i s)
{
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(s), _mm256_set1_ps(400.0f)));
}

__attribute__((target("avx2"))) inline __m256i Div400x8(__m256i s)
{
    const __m256d d400 = _mm256_set1_pd(400.0);
    const __m128i lo = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(s)), d400));
    const __m128i hi = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(s, 1)), d400));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

__attribute__((target("avx2"))) inline __m256i Load8(const int16_t *p)
{
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

__attribute__((target("avx2"))) inline __m256i Load8(const int32_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// Eight 32-bit lanes to 16-bit samples at p, each wrapped as a cast wraps.
__attribute__((target("avx2"))) inline void Store8x16(int16_t *p, __m256i v)
{
    v = _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p),
                     _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

__attribute__((target("avx2"))) inline void Store8x32(int32_t *p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}

__attribute__((target("avx2"))) void ReduceAvx2(const int16_t *pIn, int nWidth, int nHeight, int16_t *pOut,
                                                std::vector<int32_t> &rows)
{
    static const int kKernel[3] = {8, 5, 1};
    const int nOutWidth = nWidth >> 1;
    const int nOutHeight = nHeight >> 1;
    const int nInnerX1 = std::min(nOutWidth - 1, (nWidth - 3) / 2);
    rows.resize(size_t(nHeight) * nOutWidth);
    const __m256i cLeft = _mm256_set1_epi32((5 << 16) | 1);
    const __m256i cMiddle = _mm256_set1_epi32((5 << 16) | 8);
    const __m256i cRight = _mm256_set1_epi32(1);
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
        // Sixteen samples from 2j - 2, 2j and 2j + 2 give outputs j .. j + 7.
        for (; j + 7 <= nInnerX1 && 2 * j + 17 < nWidth; j += 8) {
            const int16_t *p = pRow + 2 * j;
            const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p - 2));
            const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
            const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 2));
            const __m256i s =
                _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(l, cLeft), _mm256_madd_epi16(m, cMiddle)),
                                 _mm256_madd_epi16(r, cRight));
            Store8x32(pSum + j, s);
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
            for (; j + 8 <= nOutWidth; j += 8) {
                const __m256i s =
                    _mm256_add_epi32(_mm256_add_epi32(Times8x8(Load8(r0 + j)),
                                                      Times5x8(_mm256_add_epi32(Load8(rUp1 + j), Load8(rDown1 + j)))),
                                     _mm256_add_epi32(Load8(rUp2 + j), Load8(rDown2 + j)));
                Store8x16(pRow + j, Div400Smallx8(s));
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

template <typename T>
__attribute__((target("avx2"))) void ExpandAvx2(const T *pIn, int nWidth, int nHeight, T *pFine, int nFineWidth,
                                                int nSign, const int *pKernel, std::vector<int32_t> &rows)
{
    const int nOutWidth = 2 * nWidth;
    const int nOutHeight = 2 * nHeight;
    rows.resize(size_t(nHeight) * nOutWidth);
    const int nInner0 = 2;
    const int nInner1 = nWidth - 3;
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
        for (; i + 7 <= nInner1; i += 8) {
            const T *p = pRow + i;
            const __m256i m2 = Load8(p - 2);
            const __m256i m1 = Load8(p - 1);
            const __m256i c0 = Load8(p);
            const __m256i p1 = Load8(p + 1);
            const __m256i p2 = Load8(p + 2);
            const __m256i even = _mm256_add_epi32(_mm256_add_epi32(Times8x8(c0), Times5x8(_mm256_add_epi32(m1, p1))),
                                                  _mm256_add_epi32(m2, p2));
            const __m256i odd =
                _mm256_add_epi32(Times8x8(_mm256_add_epi32(c0, p1)), _mm256_slli_epi32(_mm256_add_epi32(m1, p2), 1));
            // Within each 128-bit half: (e0 o0 e1 o1), (e2 o2 e3 o3).
            const __m256i lo = _mm256_unpacklo_epi32(even, odd);
            const __m256i hi = _mm256_unpackhi_epi32(even, odd);
            Store8x32(pSum + 2 * i, _mm256_permute2x128_si256(lo, hi, 0x20));
            Store8x32(pSum + 2 * i + 8, _mm256_permute2x128_si256(lo, hi, 0x31));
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
        for (; x + 8 <= nOutWidth; x += 8) {
            __m256i s;
            if (n == 5) {
                s = _mm256_add_epi32(_mm256_add_epi32(Times8x8(Load8(r[0] + x)),
                                                      Times5x8(_mm256_add_epi32(Load8(r[1] + x), Load8(r[2] + x)))),
                                     _mm256_add_epi32(Load8(r[3] + x), Load8(r[4] + x)));
            } else {
                s = _mm256_add_epi32(Times8x8(_mm256_add_epi32(Load8(r[0] + x), Load8(r[1] + x))),
                                     _mm256_slli_epi32(_mm256_add_epi32(Load8(r[2] + x), Load8(r[3] + x)), 1));
            }
            const __m256i q = sizeof(T) == 2 ? Div400Smallx8(s) : Div400x8(s);
            const __m256i fine = Load8(pRow + x);
            const __m256i sum = nSign < 0 ? _mm256_sub_epi32(fine, q) : _mm256_add_epi32(fine, q);
            if constexpr (sizeof(T) == 2) {
                Store8x16(reinterpret_cast<int16_t *>(pRow + x), sum);
            } else {
                Store8x32(reinterpret_cast<int32_t *>(pRow + x), sum);
            }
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

__attribute__((target("sse2"))) size_t MergeVector(const int16_t *pA, const int16_t *pB, const int32_t *pWeight,
                                                   int32_t *pResult, size_t n)
{
    const __m128i one = _mm_set1_epi16(4096);
    const __m128i upper = _mm_set1_epi32(4096);
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i w0 = Load4x32(pWeight + i);
        const __m128i w1 = Load4x32(pWeight + i + 4);
        const __m128i outside = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(w0, upper), _mm_cmpgt_epi32(w1, upper)),
                                             _mm_or_si128(_mm_cmplt_epi32(w0, zero), _mm_cmplt_epi32(w1, zero)));
        if (_mm_movemask_epi8(outside) != 0) {
            break; // the plain loop takes it from here
        }
        const __m128i w = _mm_packs_epi32(w0, w1);
        const __m128i rest = _mm_sub_epi16(one, w);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pA + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pB + i));
        // (B, A) . (4096 - w, w) per 32-bit lane.
        Store4x32(pResult + i, _mm_madd_epi16(_mm_unpacklo_epi16(b, a), _mm_unpacklo_epi16(rest, w)));
        Store4x32(pResult + i + 4, _mm_madd_epi16(_mm_unpackhi_epi16(b, a), _mm_unpackhi_epi16(rest, w)));
    }
    return i;
}

#endif

void MergePlain(const int16_t *pA, const int16_t *pB, const int32_t *pWeight, int32_t *pResult, size_t nFrom, size_t n)
{
    for (size_t i = nFrom; i < n; ++i) {
        pResult[i] = (4096 - pWeight[i]) * pB[i] + pWeight[i] * pA[i];
    }
}

} // namespace

bool HasVector()
{
#if defined(BANDFILTERS_SSE2)
    static const bool bHas = __builtin_cpu_supports("sse2");
    return bHas;
#else
    return false;
#endif
}

bool HasAvx2()
{
#if defined(BANDFILTERS_SSE2)
    static const bool bHas = __builtin_cpu_supports("avx2");
    return bHas;
#else
    return false;
#endif
}

Path Best()
{
    return HasVector() ? Path::Vector : Path::Plain;
}

bool Reduce(const int16_t *pIn, int nWidth, int nHeight, int16_t *pOut, const int *pKernel, Scratch &scratch, Path path)
{
#if defined(BANDFILTERS_SSE2)
    if ((path == Path::Vector || path == Path::Sse2) && HasVector() && pIn && pOut && IsReduceKernel(pKernel)) {
        if ((nWidth >> 1) > 0 && (nHeight >> 1) > 0) {
            if (path == Path::Vector && HasAvx2()) {
                ReduceAvx2(pIn, nWidth, nHeight, pOut, scratch.rows32);
            } else {
                ReduceVector16(pIn, nWidth, nHeight, pOut, scratch.rows32);
            }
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
#if defined(BANDFILTERS_SSE2)
    if ((path == Path::Vector || path == Path::Sse2) && HasVector() && pIn && pFine && IsExpandKernel(pKernel) &&
        (nSign == 1 || nSign == -1)) {
        if (nWidth > 0 && nHeight > 0) {
            if (path == Path::Vector && HasAvx2()) {
                ExpandAvx2(pIn, nWidth, nHeight, pFine, nFineWidth, nSign, pKernel, scratch.rows32);
            } else {
                ExpandVector(pIn, nWidth, nHeight, pFine, nFineWidth, nSign, pKernel, scratch.rows32);
            }
        }
        return true;
    }
#endif
    return ExpandIntoPlain(pIn, nWidth, nHeight, pFine, nFineWidth, nSign, pKernel, scratch.rows);
}

bool ExpandInto(const int32_t *pIn, int nWidth, int nHeight, int32_t *pFine, int nFineWidth, int nSign,
                const int *pKernel, Scratch &scratch, Path path)
{
#if defined(BANDFILTERS_SSE2)
    if ((path == Path::Vector || path == Path::Sse2) && HasVector() && pIn && pFine && IsExpandKernel(pKernel) &&
        (nSign == 1 || nSign == -1) && nWidth > 0 && nHeight > 0 &&
        Within(pIn, size_t(nWidth) * size_t(nHeight), kExpandLimit32)) {
        if (path == Path::Vector && HasAvx2()) {
            ExpandAvx2(pIn, nWidth, nHeight, pFine, nFineWidth, nSign, pKernel, scratch.rows32);
        } else {
            ExpandVector(pIn, nWidth, nHeight, pFine, nFineWidth, nSign, pKernel, scratch.rows32);
        }
        return true;
    }
#endif
    return ExpandIntoPlain(pIn, nWidth, nHeight, pFine, nFineWidth, nSign, pKernel, scratch.rows);
}

void Merge(const int16_t *pA, const int16_t *pB, const int32_t *pWeight, int32_t *pResult, size_t n, Path path)
{
    size_t i = 0;
#if defined(BANDFILTERS_SSE2)
    if ((path == Path::Vector || path == Path::Sse2) && HasVector()) {
        i = MergeVector(pA, pB, pWeight, pResult, n);
    }
#else
    (void)path;
#endif
    MergePlain(pA, pB, pWeight, pResult, i, n);
}

} // namespace bandfilters
