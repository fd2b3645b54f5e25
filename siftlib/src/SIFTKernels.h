#pragma once
// The scale space's row kernels in their forms: the plain loops and, where
// the processor runs it, AVX2 on eight lanes with the same sums in the same
// order, so the same bits (base/KernelForm.h).

#include "base/KernelForm.h"

namespace siftblur {

// One 11-tap sample of a row at x, the row's ends repeated beyond them.
float BlurSample(const float *row, int x, int width, const float kernel[11]);

struct Forms {
    // One row blurred along into out, the row's ends repeated.
    void (*blurRow)(float *out, const float *row, int width, const float kernel[11]);
    // out[x] = the 11 rows' samples at x weighted, summed from rows[0] on.
    void (*blurColumns)(float *out, const float *const rows[11], int width, const float kernel[11]);
};

extern const Forms kPlainForms;
// Null where the engine is built for another processor family.
extern const Forms *const kAvx2Forms;

inline const Forms &FormsFor(kernels::Form form)
{
    return form == kernels::Form::Vector && kAvx2Forms != nullptr && kernels::HasAvx2() ? *kAvx2Forms : kPlainForms;
}

} // namespace siftblur
