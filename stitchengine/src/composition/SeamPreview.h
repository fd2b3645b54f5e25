#pragma once
// The seam preview of one overlap of a stitched panorama: the seam is
// routed again through a dragged blend point and, unless the caller only
// probes, the neighbour's side of the overlap is pasted into the result
// image as it is (no blending). Runs on the caller's thread.

#include "model/StitchContext.h"

#include <cstdint>

// Edits the seam between pA (the cell's record) and pB (its neighbour to
// the right or below) through the dragged point of `edit` (not null). The
// caller sets *changed before the call; the edit clears it when it refuses
// the point or changes nothing. A dragged point on the overlap's border
// changes nothing (STITCH_OK). On a change that is more than a probe the result
// image is updated (made first when there is none) and handed out through
// *result when given. STITCH_OK, or the failure of the loads, the edit or
// the result image.
int PreviewSeamEdit(CStitchContext *ctx, int64_t cell, PairSide side, const CStitchImage *pA, const CStitchImage *pB,
                    const BlendPointEdit *edit, bool probeOnly, bool *changed, uint16_t **seamPath,
                    STITCH_HANDLE *result);
