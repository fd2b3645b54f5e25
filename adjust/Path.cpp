/*
 * Chooses the vector row form only where the processor reports SSE4.1.
 */
#include "Path.h"

bool HasVectorRows()
{
#if defined(__x86_64__) || defined(__i386__)
    // Asked once; the static keeps the answer for every later call.
    static const bool has = __builtin_cpu_supports("sse4.1");
    return has;
#else
    return false;
#endif
}

Path BestPath()
{
    return HasVectorRows() ? Path::Vector : Path::Plain;
}
