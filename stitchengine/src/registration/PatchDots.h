#pragma once
// The feature witness's window correlation at its core: the dot products of
// one patch with the patches of a grey photo at up to 8 places side by side,
// in the form given: the plain loops or their AVX2 form where the processor
// runs it, with the same bits.

#include "base/KernelForm.h"

#include <cstddef>
#include <cstdint>

// The patch's side in pixels.
constexpr int kPatchDotsSide = 9;
// The most places taken at once along a row, and the most rows of them.
constexpr int kPatchDotsLanes = 8;
constexpr int kPatchDotsRows = 4;

// The dot products of `patch` (kPatchDotsSide squared values, row by row)
// with the patches of the grey photo at `lanes` (1 … kPatchDotsLanes)
// places side by side in each of `rows` (1 … kPatchDotsRows) rows from
// `corner` (the top left pixel of the first place's patch; the photo's rows
// `stride` values apart), the place k of row r into sp[r * spStride + k].
// Each is summed alone, a product then a sum per pixel, row by row; only
// the pixels of those patches are read.
void PatchDots(int lanes, int rows, const uint16_t *corner, size_t stride, const double *patch, double *sp,
               size_t spStride, kernels::Form form = kernels::Best());
