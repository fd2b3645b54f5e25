#include "vtimagememory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace VtImageMemory {

void keepFreedBlocks()
{
#if defined(__GLIBC__)
    // 32 MiB is the largest heap threshold the C library accepts.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
#endif
}

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace VtImageMemory
