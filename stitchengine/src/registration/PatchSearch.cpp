#include "registration/PatchSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {
constexpr int kNoDifference = (1 << 28) - 1;
// Above this difference (24 per sample on average) a winner is rejected
// unless the model is affine.
constexpr int kRotationDifferenceLimit = 4608;
// The fixed bounds: the least variance of the patch and of a window.
constexpr double kFixedVariance = 64.0;
// The faint bounds: the least variance of a patch; a window's least
// variance and the winner's difference limit as parts of the patch's.
constexpr double kFaintVariance = 4.0;
constexpr double kFaintWindowShare = 0.25;
constexpr double kFaintDifferencePerDeviation = 576.0; // 3 per sample
// The faint bounds' winner differs from the patch by at most this part of
// the median window's difference.
constexpr double kFaintDistinctShare = 0.5;
} // namespace

void CutPatch(const uint8_t *bits, int stride, int x0, int y0, uint8_t *pPatch)
{
    for (int r = 0; r < kPatchSide; ++r) {
        std::memcpy(pPatch + r * kPatchSide * 3, bits + static_cast<ptrdiff_t>(y0 + r) * stride + 3 * x0,
                    kPatchSide * 3);
    }
}

namespace {

int PatchWindowDifferencePlain(const uint8_t *pWindow, int stride, const int wm[3], const int16_t *z)
{
    int d = 0;
    for (int pr = 0; pr < kPatchSide; ++pr) {
        const uint8_t *p = pWindow + static_cast<ptrdiff_t>(pr) * stride;
        const int16_t *zr = z + pr * kPatchSide * 3;
        for (int i = 0; i < kPatchSide * 3; ++i) {
            d += std::abs((p[i] - wm[i % 3]) - zr[i]);
        }
    }
    return d;
}

#if defined(__SSE2__)
int PatchWindowDifferenceSse2(const uint8_t *pWindow, int stride, const int wm[3], const int16_t *z)
{
    // A window row is 24 bytes: three runs of 8, whose channels start at
    // blue, red and green in turn. Every term fits 16 bits (|term| <= 510)
    // and each lane adds 24 of them (<= 12240), so the sum is exact.
    const short b = short(wm[0]), g = short(wm[1]), r = short(wm[2]);
    const __m128i mean0 = _mm_setr_epi16(b, g, r, b, g, r, b, g);
    const __m128i mean1 = _mm_setr_epi16(r, b, g, r, b, g, r, b);
    const __m128i mean2 = _mm_setr_epi16(g, r, b, g, r, b, g, r);
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;
    for (int pr = 0; pr < kPatchSide; ++pr) {
        const uint8_t *p = pWindow + static_cast<ptrdiff_t>(pr) * stride;
        const int16_t *zr = z + pr * kPatchSide * 3;
        const __m128i means[3] = {mean0, mean1, mean2};
        for (int k = 0; k < 3; ++k) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + 8 * k));
            const __m128i words = _mm_unpacklo_epi8(bytes, zero);
            const __m128i patch = _mm_loadu_si128(reinterpret_cast<const __m128i *>(zr + 8 * k));
            const __m128i term = _mm_sub_epi16(_mm_sub_epi16(words, means[k]), patch);
            sum = _mm_add_epi16(sum, _mm_max_epi16(term, _mm_sub_epi16(zero, term)));
        }
    }
    // Eight lane sums, each at most 12240, added as 32-bit values.
    const __m128i pairs = _mm_madd_epi16(sum, _mm_set1_epi16(1));
    const __m128i high = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128i all = _mm_add_epi32(high, _mm_shuffle_epi32(high, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(all);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) int PatchWindowDifferenceAvx2(const uint8_t *pWindow, int stride, const int wm[3],
                                                              const int16_t *z)
{
    // Two window rows (48 bytes) at a time as three runs of 16: the first
    // row's bytes 0 ... 15; its bytes 16 ... 23 with the second row's bytes
    // 0 ... 7; the second row's bytes 8 ... 23. The zero-mean patch holds
    // the same 48 values one after another, and the runs' channels start at
    // blue, green and red. Each lane adds 12 terms of at most 510.
    const short b = short(wm[0]), g = short(wm[1]), r = short(wm[2]);
    const __m256i meanFirst = _mm256_setr_epi16(b, g, r, b, g, r, b, g, r, b, g, r, b, g, r, b);
    const __m256i meanMiddle = _mm256_setr_epi16(g, r, b, g, r, b, g, r, b, g, r, b, g, r, b, g);
    const __m256i meanLast = _mm256_setr_epi16(r, b, g, r, b, g, r, b, g, r, b, g, r, b, g, r);
    __m256i sum = _mm256_setzero_si256();
    for (int pr = 0; pr < kPatchSide; pr += 2) {
        const uint8_t *p0 = pWindow + static_cast<ptrdiff_t>(pr) * stride;
        const uint8_t *p1 = p0 + stride;
        const int16_t *zr = z + pr * kPatchSide * 3;
        const __m256i first = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p0)));
        const __m256i middle =
            _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p0 + 16)),
                                                    _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p1))));
        const __m256i last = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p1 + 8)));
        const __m256i termFirst = _mm256_sub_epi16(_mm256_sub_epi16(first, meanFirst),
                                                   _mm256_loadu_si256(reinterpret_cast<const __m256i *>(zr)));
        const __m256i termMiddle = _mm256_sub_epi16(_mm256_sub_epi16(middle, meanMiddle),
                                                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(zr + 16)));
        const __m256i termLast = _mm256_sub_epi16(_mm256_sub_epi16(last, meanLast),
                                                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(zr + 32)));
        sum = _mm256_add_epi16(sum, _mm256_abs_epi16(termFirst));
        sum = _mm256_add_epi16(sum, _mm256_abs_epi16(termMiddle));
        sum = _mm256_add_epi16(sum, _mm256_abs_epi16(termLast));
    }
    // Sixteen lane sums, each at most 6120, added as 32-bit values.
    const __m256i pairs = _mm256_madd_epi16(sum, _mm256_set1_epi16(1));
    __m128i all = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
    all = _mm_add_epi32(all, _mm_shuffle_epi32(all, _MM_SHUFFLE(1, 0, 3, 2)));
    all = _mm_add_epi32(all, _mm_shuffle_epi32(all, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(all);
}

#endif

using WindowDifference = int (*)(const uint8_t *, int, const int *, const int16_t *);

// The body the form takes: the widest the processor runs for the vector
// form, the plain loop for the plain one.
WindowDifference DifferenceOn(kernels::Form form)
{
    if (form == kernels::Form::Plain) {
        return PatchWindowDifferencePlain;
    }
#if defined(__x86_64__) || defined(__i386__)
    if (TheCpu().bAvx2) {
        return PatchWindowDifferenceAvx2;
    }
#endif
#if defined(__SSE2__)
    return PatchWindowDifferenceSse2;
#else
    return PatchWindowDifferencePlain;
#endif
}

} // namespace

int PatchWindowDifference(const uint8_t *pWindow, int stride, const int wm[3], const int16_t *z, kernels::Form form)
{
    return DifferenceOn(form)(pWindow, stride, wm, z);
}

double PatchSearchPixels(const uint8_t *bits, int stride, const uint8_t *pPatch, const RECT &rc, POINT *pPoint,
                         PatchModel model, PatchBounds bounds)
{
    const bool bFaint = bounds == PatchBounds::Faint;
    if (rc.right - rc.left < kPatchSide || rc.bottom - rc.top < kPatchSide) {
        return 0.0;
    }

    // Zero-mean patch.
    int mean[3];
    for (int ch = 0; ch < 3; ++ch) {
        int sum = 0;
        for (int i = 0; i < 64; ++i) {
            sum += pPatch[3 * i + ch];
        }
        mean[ch] = (sum + 32) >> 6;
    }
    int16_t z[192];
    int64_t squares = 0;
    for (int i = 0; i < 192; ++i) {
        z[i] = static_cast<int16_t>(pPatch[i] - mean[i % 3]);
        squares += static_cast<int64_t>(z[i]) * z[i];
    }
    const double patchVariance = static_cast<double>(squares) / 192.0;
    if (patchVariance < (bFaint ? kFaintVariance : kFixedVariance)) {
        return -1.0;
    }
    const double windowVariance = bFaint ? kFaintWindowShare * patchVariance : kFixedVariance;

    const WindowDifference pfnDifference = DifferenceOn(kernels::Best());
    const int wcols = rc.right - rc.left - kPatchSide + 1;
    const int wrows = rc.bottom - rc.top - kPatchSide + 1;
    const int spanW = rc.right - rc.left;

    // Sliding sums: first across 8 pixels of a row, then down 8 rows.
    // Per pixel column of the rectangle, per rectangle row: channel sums and
    // the sum of squares over 8 pixels to the right.
    const int rectRows = rc.bottom - rc.top;
    // Every entry of the row sums, differences and variances is written
    // before it is read.
    const std::unique_ptr<int[]> rowSum(new int[static_cast<size_t>(rectRows) * wcols * 4]);
    for (int r = 0; r < rectRows; ++r) {
        const uint8_t *row = bits + static_cast<ptrdiff_t>(rc.top + r) * stride + 3 * rc.left;
        int s[4] = {0, 0, 0, 0};
        for (int c = 0; c < spanW; ++c) {
            const uint8_t *p = row + 3 * c;
            s[0] += p[0];
            s[1] += p[1];
            s[2] += p[2];
            s[3] += p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
            if (c >= kPatchSide) {
                const uint8_t *q = row + 3 * (c - kPatchSide);
                s[0] -= q[0];
                s[1] -= q[1];
                s[2] -= q[2];
                s[3] -= q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
            }
            if (c >= kPatchSide - 1) {
                int *out = &rowSum[(static_cast<size_t>(r) * wcols + (c - kPatchSide + 1)) * 4];
                std::memcpy(out, s, sizeof(s));
            }
        }
    }

    const size_t nWindows = static_cast<size_t>(wcols) * wrows;
    const std::unique_ptr<int[]> difference(new int[nWindows]);
    const std::unique_ptr<double[]> variance(new double[nWindows]);
    std::vector<int> colSum(static_cast<size_t>(wcols) * 4, 0);
    for (int r = 0; r < rectRows; ++r) {
        for (int c = 0; c < wcols; ++c) {
            for (int k = 0; k < 4; ++k) {
                colSum[c * 4 + k] += rowSum[(static_cast<size_t>(r) * wcols + c) * 4 + k];
                if (r >= kPatchSide) {
                    colSum[c * 4 + k] -= rowSum[(static_cast<size_t>(r - kPatchSide) * wcols + c) * 4 + k];
                }
            }
        }
        if (r < kPatchSide - 1) {
            continue;
        }
        const int wy = r - kPatchSide + 1;
        for (int wx = 0; wx < wcols; ++wx) {
            const int *s = &colSum[wx * 4];
            const int mb = (s[0] + 32) >> 6;
            const int mg = (s[1] + 32) >> 6;
            const int mr = (s[2] + 32) >> 6;
            const size_t cell = static_cast<size_t>(wy) * wcols + wx;
            variance[cell] = (s[3] / 64.0 - static_cast<double>(mb * mb + mg * mg + mr * mr)) / 3.0;
            const int wm[3] = {mb, mg, mr};
            const uint8_t *p = bits + static_cast<ptrdiff_t>(rc.top + wy) * stride + 3 * (rc.left + wx);
            difference[cell] = pfnDifference(p, stride, wm, z);
        }
    }

    int smallest = kNoDifference;
    for (size_t i = 0; i < nWindows; ++i) {
        const int d = difference[i];
        if (d != 0 && d < smallest) {
            smallest = d;
        }
    }
    const int bound = static_cast<int>(1.5 * smallest);

    const int limit = wcols * wrows;
    int bestDistance = limit;
    int bestX = -1, bestY = -1, bestD = 0;
    for (int wy = 0; wy < wrows; ++wy) {
        for (int wx = 0; wx < wcols; ++wx) {
            const size_t cell = static_cast<size_t>(wy) * wcols + wx;
            const int d = difference[cell];
            if (d >= bound || variance[cell] < windowVariance) {
                continue;
            }
            if ((wx > 0 && d >= difference[cell - 1]) || (wx + 1 < wcols && d >= difference[cell + 1]) ||
                (wy > 0 && d >= difference[cell - wcols]) || (wy + 1 < wrows && d >= difference[cell + wcols])) {
                continue;
            }
            const int cx = rc.left + wx + 4;
            const int cy = rc.top + wy + 4;
            const int distance = std::abs(cx - pPoint->x) + std::abs(cy - pPoint->y);
            if (distance < bestDistance) {
                bestDistance = distance;
                bestX = cx;
                bestY = cy;
                bestD = d;
            }
        }
    }
    if (bestX < 0) {
        return -1.0;
    }
    pPoint->x = bestX;
    pPoint->y = bestY;
    if (!bFaint) {
        if (model != PatchModel::Affine && bestD > kRotationDifferenceLimit) {
            return -1.0;
        }
        return std::sqrt(patchVariance);
    }
    const double deviation = std::sqrt(patchVariance);
    if (model != PatchModel::Affine && bestD > kFaintDifferencePerDeviation * deviation) {
        return -1.0;
    }
    std::vector<int> sorted(difference.get(), difference.get() + nWindows);
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    if (bestD > kFaintDistinctShare * sorted[sorted.size() / 2]) {
        return -1.0;
    }
    return deviation;
}
