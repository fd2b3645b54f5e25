#pragma once
// How the process keeps the memory of large pictures. A stitch allocates
// and frees blocks of several megabytes again and again (photos loaded by
// the engine, warped photos, canvases, pyramid levels); each block the C
// library hands back to the system costs a page fault per 4 KiB when the
// next one is touched. Both calls are no-ops where the C library has no
// such settings.

namespace VtImageMemory {

// Blocks of up to 32 MiB come from the heap, and up to 512 MiB of freed
// heap stay with the process for the next blocks. The program's main and
// the test host call it once, before any picture is read.
void keepFreedBlocks();

// Gives the free memory of every heap back to the system (for instance the
// decoders' buffers after several threads read photos at once).
void releaseFreeMemory();

} // namespace VtImageMemory
