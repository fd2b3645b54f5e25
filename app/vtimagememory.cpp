#include "vtimagememory.h"

// Any header of the C library defines __GLIBC__ where it is glibc; without
// one the checks below would never hold.
#include <cstdlib>

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The one thread that gives memory back for the window's thread.
struct Releaser {
    Releaser() { pool.setMaxThreadCount(1); }
    QThreadPool pool;
};

QThreadPool &releaser()
{
    static Releaser releaser;
    return releaser.pool;
}

} // namespace

namespace VtImageMemory {

void shareOneHeap()
{
#if defined(__GLIBC__)
    // One heap for every thread. A thread of its own (a stitch's worker, a
    // photo decoder) would otherwise get a heap of its own, whose free top
    // neither a later free nor releaseFreeMemory gives back: each stitch
    // left hundreds of megabytes resident in the heaps of threads long
    // gone. The threads that allocate pictures at once are few and allocate
    // little else.
    mallopt(M_ARENA_MAX, 1);
    // A block above the library's mapping threshold (128 KiB at first) is
    // a mapping of its own, faulted in page by page and unmapped when
    // freed, until the first such mapping freed raises the threshold to its
    // size (and the free top the heap keeps to twice that). Before then a
    // stitch's blocks of a few hundred kilobytes (a small photo's pyramid
    // levels, the composition's rows) are faulted in afresh each time and
    // the heap's top given back and taken again between them. One mapping
    // of a mebibyte freed here raises the threshold from the start; larger
    // ones freed later raise it further as before.
    static void *volatile primer = nullptr;
    primer = std::malloc(kPrimedThreshold);
    std::free(primer);
    primer = nullptr;
#endif
}

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void releaseFreeMemoryLater(std::function<void()> letGo)
{
    releaser().start([letGo = std::move(letGo)]() mutable {
        if (letGo) {
            letGo();
            // What it captured goes here too, not with the task.
            letGo = nullptr;
        }
        releaseFreeMemory();
    });
}

void waitForReleasedMemory()
{
    releaser().waitForDone();
}

} // namespace VtImageMemory
