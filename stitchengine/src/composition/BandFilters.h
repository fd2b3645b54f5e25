#pragma once
// The band blend's pyramid filters (SeamBlend.cpp): reduce (5 x 5 kernel,
// one division by 400 per sample), expand onto the even part of a finer
// level, and the weighted merge of two image levels. Every filter takes a
// kernels::Form (base/KernelForm.h): the plain loops, or the widest vector form the
// processor runs (AVX2 for reduce and expand, else SSE2; SSE2 for the
// merge), with the same values to the last bit.
//
// Levels are row-major arrays without padding (the width is the stride),
// except the finer level of an expansion, whose stride is its own width.

#include "base/KernelForm.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bandfilters {

// Row sums the filters reuse from call to call.
struct Scratch {
    std::vector<int64_t> rows;
    std::vector<int32_t> rows32;
};

// Level l + 1 from level l (w x h into (w >> 1) x (h >> 1)): taps
// pKernel[0..2] at distances 0, 1, 2, rows first, edges mirrored, one
// division by 400 (truncating). False for a missing array.
bool Reduce(const int16_t *pIn, int nWidth, int nHeight, int16_t *pOut, const int *pKernel, Scratch &scratch,
            kernels::Form form = kernels::Best());
bool Reduce(const int32_t *pIn, int nWidth, int nHeight, int32_t *pOut, const int *pKernel, Scratch &scratch,
            kernels::Form form = kernels::Best());

// The expansion of a coarse level (w x h) onto the even part of the finer
// one (2w x 2h samples, row stride nFineWidth), added to it with the sign
// given (-1 builds a Laplacian level, +1 collapses); the sum is taken to
// the finer level's type by wrapping, as a cast does. pKernel holds the
// taps at distances 0 .. 4 on the finer grid. False for a missing array.
bool ExpandInto(const int16_t *pIn, int nWidth, int nHeight, int16_t *pFine, int nFineWidth, int nSign,
                const int *pKernel, Scratch &scratch, kernels::Form form = kernels::Best());
bool ExpandInto(const int32_t *pIn, int nWidth, int nHeight, int32_t *pFine, int nFineWidth, int nSign,
                const int *pKernel, Scratch &scratch, kernels::Form form = kernels::Best());

// pResult[i] = (4096 - pWeight[i]) * pB[i] + pWeight[i] * pA[i] for n
// samples. The vector form needs every weight in 0 .. 4096 (as the blend's
// weights are); outside it, it takes the plain form.
void Merge(const int16_t *pA, const int16_t *pB, const int32_t *pWeight, int32_t *pResult, size_t n,
           kernels::Form form = kernels::Best());

} // namespace bandfilters
