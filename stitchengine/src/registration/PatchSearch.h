#pragma once
// The 8 x 8 patch search of the pair refinement: compares a patch with every
// 8 x 8 window of a small rectangle after removing each side's mean colour
// and picks the locally best window nearest the predicted point.

#include "base/KernelForm.h"
#include "base/Platform.h"

#include <cstdint>

// Patch of 8 x 8 pixels, three bytes each (blue, green, red), rows one after
// another; the corner it was cut around is its pixel (4, 4).
constexpr int kPatchSide = 8;
constexpr int kPatchBytes = kPatchSide * kPatchSide * 3;

// How the winner's difference is bounded.
enum class PatchModel { Affine, Rotation };

// What a patch and its match must show. Fixed: a standard deviation of at
// least 8 in the patch and in the window, and (rotation models) a mean
// difference of at most 24 per sample. Faint: for content too faint for
// the fixed bounds (a pale specimen, a hazy distance); every bound follows
// the patch's own standard deviation s: s of at least 2, a window of at
// least s / 2, a difference of at most 3 s per sample (rotation models),
// and a winner that stands out from its surroundings: its difference at
// most half the median over the rectangle's windows, which a patch of
// grain alone does not reach.
enum class PatchBounds { Fixed, Faint };

// Search over a 24-bit pixel block (rows of `stride` bytes, as stored) inside
// `rc` (windows lie in columns left … right - 1 and rows top … bottom - 1;
// the caller clips it to the block). Returns 0 when the rectangle is too
// small (point untouched), -1 when rejected, otherwise the patch's standard
// deviation (at least 8, or 2 with the faint bounds). Use the point only
// after an accepted result.
double PatchSearchPixels(const uint8_t *bits, int stride, const uint8_t *pPatch, const RECT &rc, POINT *pPoint,
                         PatchModel model, PatchBounds bounds = PatchBounds::Fixed);

// The sum of absolute differences between the window whose top-left byte is
// `pWindow` (rows of `stride` bytes) less its mean colour `wm` (blue, green,
// red) and the zero-mean patch `z` (kPatchBytes values, as the patch's
// bytes), in the form given: the plain loop, or the widest vector form the
// processor runs (AVX2, else SSE2) with the same sum.
int PatchWindowDifference(const uint8_t *pWindow, int stride, const int wm[3], const int16_t *z,
                          kernels::Form form = kernels::Best());

// Cuts the 8 x 8 patch whose top-left pixel is (x0, y0) out of a pixel block.
void CutPatch(const uint8_t *bits, int stride, int x0, int y0, uint8_t *pPatch);
