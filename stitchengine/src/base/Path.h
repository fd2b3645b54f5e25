#pragma once
// Which form of a kernel runs. Every kernel with a fast form has a plain
// form beside it, the straightforward loops kept as the reference, and
// takes a Path: Best() unless the caller compares the two. The dispatch
// asks the processor (base/CpuFeatures.h) for the instruction set of each
// vector body and takes the widest one it runs, the plain form where it
// runs none; both paths give the same bits (stitchengine/README.md: the
// house pattern).

#include "base/CpuFeatures.h"

enum class Path {
    Plain,  // the straightforward loops, the reference
    Vector, // the widest vector form the processor runs; the same bits, sooner
};

// The processor runs a vector form (SSE2 at least).
inline bool HasVector()
{
    return TheCpu().bSse2;
}

// The vector path where the processor runs a vector form, else the plain one.
inline Path Best()
{
    return HasVector() ? Path::Vector : Path::Plain;
}
