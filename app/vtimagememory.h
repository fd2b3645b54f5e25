#pragma once
// How the process keeps the memory of large pictures. A stitch allocates
// and frees blocks of several megabytes again and again (photos loaded by
// the engine, warped photos, canvases, pyramid levels), on its worker and
// on the photo decoders' threads; what it frees is reused by the next
// blocks and given back to the system once a stitch or a panorama is over.
// Both calls are no-ops where the C library has no such settings.

#include <cstddef>
#include <functional>

namespace VtImageMemory {

// Every thread allocates from the one heap, so that memory freed by a
// thread that has ended is reused and can be given back. The program's main
// and the test host call it once, before any picture is read (and before a
// second thread allocates). It also sets the size from which a block gets
// a mapping of its own to at least kPrimedThreshold, so that smaller
// blocks freed and taken again reuse the heap.
constexpr size_t kPrimedThreshold = size_t(1) << 20;
void shareOneHeap();

// Gives the free memory of the heap back to the system (for instance the
// decoders' buffers after several threads read photos at once, or a whole
// panorama's once it is let go). It walks the whole heap, and takes longer
// the larger the heap: for workers.
void releaseFreeMemory();

// For the window's thread, which must not wait for either: runs `letGo`
// (which frees what it holds: a panorama's engine and pictures, say, whose
// freeing takes longer the larger they are) and then releaseFreeMemory, on
// the release thread, one request after the other. Returns at once.
void releaseFreeMemoryLater(std::function<void()> letGo = {});

// Waits until every request of releaseFreeMemoryLater is done (before what
// it frees may be needed again, or before memory is measured).
void waitForReleasedMemory();

} // namespace VtImageMemory
