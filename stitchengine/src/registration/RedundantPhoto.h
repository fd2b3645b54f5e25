#pragma once
// Taking a photo that almost coincides with its neighbour out of its row or
// column (or the closed 360 row): the records behind it move forward one
// cell and the line shrinks by one. The pair refiner then registers the
// photo before it directly against the photo after it.

#include "base/Platform.h"
#include "model/StitchContext.h"

#include <cstdint>

// A neighbour within this share of the photo's width (height, in a column)
// of where the photo lies nearly coincides with it: a second shot of the
// same view, taken out of the line when the content bears it out.
constexpr double kCoincidentShare = 0.1;

// The pair left to register after a removal: P, the photo before the one
// taken out, against B, now in the next cell, starting from `offset` (level
// pixels).
struct RedundantBridge {
    int64_t cellP = 0;
    int64_t cellB = 0;
    POINT offset{0, 0};
};

// For the pair A -> B at the level: when A is marked redundant, takes it out
// and fills `*pBridge` (1); otherwise 0. A marked photo at the end of a row
// or column simply leaves the grid (0). Never for the affine model, grids,
// or two photos.
int TakeOutRedundantPhoto(CStitchContext &context, int64_t cellA, int64_t cellB, int nLevel, PairSide side,
                          RedundantBridge *pBridge);

// The bridged offset P -> B at the level, through A; rewrites P's overlap
// against B.
POINT BridgeOverlap(CStitchImage &p, const CStitchImage &a, const CStitchImage &b, int nLevel, PairSide side);
