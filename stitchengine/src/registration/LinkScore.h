#pragma once
// How well a neighbour link of the arrangement holds up under direct
// alignment: used to break a row or column whose photos all link up in a
// cycle where the scene itself says the weakest link is.

class CPairAligner;
class CStitchImage;

// How well B placed at (dx, dy) in A agrees with A at `nLevel` (the
// coarsest): the best direct-alignment score (unturned) within one pixel of
// the offset. The score follows edges, so a dim or repetitive scene whose
// brightness differences are small everywhere still tells a true overlap
// from a false one. NaN when a level cannot be had. `pAligner` (optional):
// an aligner to load the pair into, its buffers kept from the last pair.
double CoarseLinkScore(int nLevel, CStitchImage &a, CStitchImage &b, int dx, int dy, CPairAligner *pAligner = nullptr);
