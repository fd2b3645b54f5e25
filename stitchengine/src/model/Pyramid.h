#pragma once
// The pyramid level reduction. The level build (CStitchImage::BuildLevels,
// CImageGrid::BuildLevels, CStitchContext::CalcLevelRange) is in Pyramid.cpp.

#include "base/KernelForm.h"

#include <cstdint>

// One output row of a halved 24-bit image: each blue, green and red byte of
// output pixel j is the rounded mean (a + b + c + d + 2) >> 2 of the 2 x 2
// block at columns 2j, 2j + 1 of the rows `pTop` and `pBottom`. The vector
// path uses the processor's byte shuffles (SSSE3) where it has them, with
// the plain form's bytes. Reads no byte beyond column
// 2 x nDestWidth - 1 and writes none beyond output pixel nDestWidth - 1.
void HalveBgr24Row(const uint8_t *pTop, const uint8_t *pBottom, uint8_t *pDest, int nDestWidth,
                   kernels::Form form = kernels::Best());
