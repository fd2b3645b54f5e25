#pragma once
// Which form of a kernel runs. Every kernel with a fast form has a plain
// form beside it, the straightforward loops kept as the reference, and
// takes a kernels::Form: kernels::Best() unless the caller compares the
// two. The dispatch asks the processor (base/CpuFeatures.h) for the
// instruction set of each vector body and takes the widest one it runs,
// the plain form where it runs none; both forms give the same bits
// (stitchengine/README.md: the house pattern).

#include "base/CpuFeatures.h"

namespace kernels {

enum class Form {
    Plain,  // the straightforward loops, the reference
    Vector, // the widest vector form the processor runs; the same bits, sooner
};

// The processor runs SSE2, the narrowest set a vector form is written in
// (the band filters', the row differences' and the patch search's). Best()
// takes the vector form from here on; each dispatch still asks for the set
// its own body needs and runs the plain loops where the processor lacks it.
inline bool HasSse2()
{
    return TheCpu().bSse2;
}

// The processor runs AVX2, the set of the kernels whose only vector form
// is in AVX2 (the warp's sampler, the projection's batch forms, the grey and
// corner rows, the seam step, the witness's patch dots): a test comparing
// their two forms needs it.
inline bool HasAvx2()
{
    return TheCpu().bAvx2;
}

// The vector form where the processor runs one, else the plain one.
inline Form Best()
{
    return HasSse2() ? Form::Vector : Form::Plain;
}

// The most neighbouring pixels of one row a batch kernel takes at once: the
// warp's sampler and the projection's batch forms work in runs of it.
constexpr int kRun = 64;

} // namespace kernels
