#pragma once
// The rows of the smoothed grey window (CImage::GetSmoothedGreyWindow), in
// the form given: the plain form is CImage::BGRToGreyRow,
// CImage::SmoothRow121 and the plain smoothing down the columns; the vector
// form their AVX2 forms where the processor runs them, with the same bytes.

#include "base/KernelForm.h"

#include <cstdint>

// The grey of n 24-bit pixels (CImage::BGRToGreyRow).
void ToGreyRow(const uint8_t *pIn, uint8_t *pOut, int n, kernels::Form form = kernels::Best());
// 1-2-1 along a grey row of n bytes (CImage::SmoothRow121).
void SmoothAlongRow121(const uint8_t *pIn, uint8_t *pOut, int n, kernels::Form form = kernels::Best());
// out[c] = (above[c] + 2 here[c] + below[c]) >> 2 for c = 0 … n - 1.
void SmoothColumns121(const uint8_t *above, const uint8_t *here, const uint8_t *below, uint8_t *pOut, int n,
                      kernels::Form form = kernels::Best());
