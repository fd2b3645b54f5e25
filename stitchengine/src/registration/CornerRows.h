#pragma once
// The corner detector's per-row passes, in the form given: the plain loops
// or their AVX2 forms where the processor runs them, with the same results.

#include "base/KernelForm.h"

#include <cstdint>

// The corner response of the grey row `mid` at columns 1 … w - 1 (the rows
// hold w + 1 bytes; `up` and `down` are the rows above and below), written
// to out[1 … w - 1]; returns the largest of 0 and those responses.
int CornerResponseRow(const uint8_t *up, const uint8_t *mid, const uint8_t *down, int16_t *out, int w,
                      kernels::Form form = kernels::Best());

// The columns c of from … to (inclusive; from >= 1 and the rows hold
// to + 2 values) whose response is at least `threshold` and strictly greater
// than its left, right, upper and lower neighbours, ascending into `pCols`;
// returns how many.
int CornerMaximaRow(const int16_t *up, const int16_t *mid, const int16_t *down, int from, int to, int threshold,
                    int32_t *pCols, kernels::Form form = kernels::Best());
