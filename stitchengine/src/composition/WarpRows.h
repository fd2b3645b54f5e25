#pragma once
// The warps' sampling (PhotoWarp.cpp), over a run of at most 64
// neighbouring panorama pixels of one row whose photo positions the
// projection's batch forms (Projection.h) have mapped: the bilinear sampler
// that writes the run's pixels and says which it wrote, and the run's mask
// bits. The sampler has a plain form and an AVX2 form that gives the same
// bits: the same rounding by the floating-point environment, exact integer
// weights. The caller takes kernels::Best() unless it compares the two.

#include "base/KernelForm.h"
#include "base/Platform.h"

#include <cstdint>

namespace warprows {

// The sampler's runs (base/KernelForm.h); its vector form is AVX2, where the
// processor has it, and the plain form otherwise.
using kernels::kRun;

// The photo as the sampler reads it: a 24-bit image, rows as stored, and
// the three colour tables (blue, green, red), skipped when bIdentity says
// they leave every value as it is.
struct Photo {
    const BYTE *pBits;
    int nStride;
    int nWidth;
    int nHeight;
    const uint8_t *pLut[3];
    int nBrightness;
    bool bIdentity;
};

// Bilinear sample of photo position (u, w) into out (blue, green, red): each
// source byte through its table, weights in 1/256 steps, one 16-bit shift,
// the brightness offset added and the value clamped. False, nothing written,
// where the position has no full 2 x 2 neighbourhood or is not finite.
bool SampleAt(const Photo &photo, double u, double w, BYTE *out);

// The photo's pixels through its tables, into pOut (rows of the photo's
// stride; the padding is left).
void ApplyTables(const Photo &photo, BYTE *pOut);

// Samples lanes 0 .. n - 1 (n <= kRun) into consecutive 24-bit pixels from
// pOut; bit k of the result is set when lane k was written.
uint64_t SampleRun(const Photo &photo, const double *u, const double *w, int n, BYTE *pOut,
                   kernels::Form form = kernels::Best());

// Sets the n mask bits of a run starting at bit nBit of a mask row wherever
// bits has them.
void SetRunBits(BYTE *pMaskRow, uint32_t nBit, uint64_t bits, int n);

} // namespace warprows
