#pragma once
// How the process keeps the memory of large pictures. A stitch allocates
// and frees blocks of several megabytes again and again (photos loaded by
// the engine, warped photos, canvases, pyramid levels), on its worker and
// on the photo decoders' threads; what it frees is reused by the next
// blocks and given back to the system once a stitch or a panorama is over.
// Both calls are no-ops where the C library has no such settings.

namespace VtImageMemory {

// Every thread allocates from the one heap, so that memory freed by a
// thread that has ended is reused and can be given back. The program's main
// and the test host call it once, before any picture is read (and before a
// second thread allocates).
void shareOneHeap();

// Gives the free memory of the heap back to the system (for instance the
// decoders' buffers after several threads read photos at once, or a whole
// panorama's once it is let go). It walks the whole heap, and takes longer
// the larger the heap: for workers.
void releaseFreeMemory();

// releaseFreeMemory on a thread of its own, for the window's thread, which
// must not wait for it: returns at once. Calls made while one is still
// waiting to start are served by that one.
void releaseFreeMemoryLater();

// Waits until the memory asked back by releaseFreeMemoryLater is given back
// (before the memory is measured, for instance).
void waitForReleasedMemory();

} // namespace VtImageMemory
