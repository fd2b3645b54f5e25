#pragma once
// The control points of one overlap of a stitched panorama: three or five
// well-spread pairs read out of the pair's point set, and the re-fit of the
// grid from the user's own pairs.

#include "model/StitchContext.h"

#include <cstdint>

// Three well-spread pairs of `set` (at least three pairs; the finest level
// `nFinest`), at level 0: a set of exactly three (the user's) as it is,
// otherwise the extremes of the points in this photo among the pairs clear
// of the overlap's border, made distinct and non-collinear. `a` is the
// cell's record, `b` its neighbour's.
void PickThreeControlPoints(const PairPointSet &set, PairSide side, const CStitchImage &a, const CStitchImage &b,
                            int nFinest, ControlPointPair out[3]);

// Five pairs of `set` (at least three pairs), at level 0: a set of five as
// it is; from a larger set the three picks, the pair nearest to their
// farther corner and the pair nearest to the mean of the four; a set of
// three or four completed from neighbour points mapped into this photo
// through the pair transform. The stored set stays as it is.
void PickFiveControlPoints(const CStitchContext &ctx, const PairPointSet &set, PairSide side, const CStitchImage &a,
                           const CStitchImage &b, ControlPointPair out[5]);

// Re-fits the grid from the user's pairs of one overlap. Apply brings the
// pairs (level 0) to the finest level in place, refuses a triangle whose
// sides disagree, stores them as the pair's point set and fits the focal
// length (rotation model) and every pair transform again at the finest
// level. A failed Apply leaves the point set, model, focal length and
// transforms as they were; Undo takes back what an Apply changed, for a
// composition that fails after it or an exception out of either (and does
// nothing when nothing was changed).
class CUserPairFit {
public:
    CUserPairFit(CStitchContext *pContext, CStitchImage &image, int64_t cell, PairSide side);

    int Apply(ControlPointPair *pPairs, int nCount);
    void Undo();

private:
    CStitchContext *m_pContext;
    CStitchImage &m_image;
    int64_t m_cell;
    PairSide m_side;
    PairSnapshot m_snapshot;
    bool m_bTaken = false; // the snapshot holds what Apply changed
};
