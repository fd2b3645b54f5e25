/*
 * Chooses the fast row path only where a cached processor check finds SSE4.1.
 */
#include "RowPaths.h"

bool HasVectorRows()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("sse4.1");
    return has;
#else
    return false;
#endif
}

RowPath BestRowPath()
{
    return HasVectorRows() ? RowPath::Fast : RowPath::Plain;
}
