// Removal of a photo that almost coincides with its neighbour: the records
// behind it move forward one cell, the row or column shrinks by one, and the
// photo before it is registered directly against the photo after it.

#include "image/Image.h"
#include "model/LevelPair.h"
#include "registration/PairRefine.h"
#include "registration/PatchSearch.h"
#include "registration/RosenfeldCorner.h"
#include "registration/MatchRansac.h"

#include <algorithm>

namespace {

constexpr int kMaxCorners = 40;
constexpr int kBridgeRadius = 11;

RECT &overlapOf(CStitchImage &r, bool bRight) { return bRight ? r.m_rcOverlapRight : r.m_rcOverlapBelow; }
RECT &overlapNbOf(CStitchImage &r, bool bRight) { return bRight ? r.m_rcOverlapRightNb : r.m_rcOverlapBelowNb; }
const RECT &overlapOf(const CStitchImage &r, bool bRight) { return bRight ? r.m_rcOverlapRight : r.m_rcOverlapBelow; }
const RECT &overlapNbOf(const CStitchImage &r, bool bRight)
{
    return bRight ? r.m_rcOverlapRightNb : r.m_rcOverlapBelowNb;
}

} // namespace

POINT CPairRefiner::BridgeOverlap(CStitchImage &p, const CStitchImage &a, const CStitchImage &b, int nLevel,
                                  bool bRight) const
{
    // A pair's offset is where its overlap starts in the first photo minus
    // where it starts in the second.
    const int dx = (overlapOf(p, bRight).left - overlapNbOf(p, bRight).left)
        + (overlapOf(a, bRight).left - overlapNbOf(a, bRight).left);
    const int dy = (overlapOf(p, bRight).top - overlapNbOf(p, bRight).top)
        + (overlapOf(a, bRight).top - overlapNbOf(a, bRight).top);
    const RECT rp{0, 0, p.m_nWidth - 1, p.m_nHeight - 1};
    const RECT rb{0, 0, b.m_nWidth - 1, b.m_nHeight - 1};
    RECT moved = rb;
    OffsetRect(&moved, dx, dy);
    IntersectRect(&overlapOf(p, bRight), &rp, &moved);
    moved = rp;
    OffsetRect(&moved, -dx, -dy);
    IntersectRect(&overlapNbOf(p, bRight), &rb, &moved);
    const int factor = LevelFactor(nLevel);
    return POINT{dx / factor, dy / factor};
}

int CPairRefiner::RemoveRedundantImage(int64_t cellA, int64_t cellB, int nLevel, bool bRight)
{
    CImageGrid &grid = m_pContext->m_grid;
    const int layout = grid.m_nLayout;
    if (m_pContext->m_nModel == MODEL_AFFINE || layout == 3 || grid.m_nCount == 2) {
        return 0;
    }
    const int a = CellCol(cellA), b = CellRow(cellA);
    const int c = CellCol(cellB), d = CellRow(cellB);
    CStitchImage *pA = grid.GetAt(a, b);
    CStitchImage *pB = grid.GetAt(c, d);
    if (pA == nullptr || pB == nullptr) {
        return 0;
    }
    if (pA->m_bKeep) {
        if (pB->m_bKeep) {
            return 0;
        }
        // A marked photo at the end of a row or column has no photo after it
        // to bridge to: it simply leaves the grid.
        if (layout == 0 && bRight && c == grid.m_nCols - 1) {
            --grid.m_nCols;
            --grid.m_nCount;
        } else if (layout == 1 && !bRight && d == grid.m_nRows - 1) {
            --grid.m_nRows;
            --grid.m_nCount;
        }
        return 0;
    }

    // A is marked: take it out and bridge the photo before it to B.
    const int index = bRight ? a : b;
    if (index == 0) {
        return 0; // never happens: the first photo is never marked
    }
    pB->m_bKeep = 1;
    const int64_t cellP = bRight ? MakeCell(a - 1, b) : MakeCell(a, b - 1);
    CStitchImage *pP = grid.GetAt(CellCol(cellP), CellRow(cellP));
    if (pP == nullptr) {
        return 0;
    }
    const POINT offset = BridgeOverlap(*pP, *pA, *pB, nLevel, bRight);
    // Move the records after A one cell forward and A to the last slot, by
    // exchanging neighbours: every record keeps its own resources.
    const int length = bRight ? grid.m_nCols : grid.m_nRows;
    for (int k = index; k + 1 < length; ++k) {
        grid.m_pRecords[k].SwapAll(grid.m_pRecords[k + 1]);
    }
    if (bRight) {
        --grid.m_nCols;
    } else {
        --grid.m_nRows;
    }
    --grid.m_nCount;
    const int newLength = bRight ? grid.m_nCols : grid.m_nRows;
    const int64_t cellNext = bRight ? MakeCell(index % newLength, b) : MakeCell(a, index % newLength);
    const int rc = RefineBridgedPair(offset.x, offset.y, cellP, cellNext, nLevel, bRight);
    return rc == 0 ? 1 : rc;
}

int CPairRefiner::RefineBridgedPair(int dx, int dy, int64_t cellP, int64_t cellB, int nLevel, bool bRight)
{
    CImageGrid &grid = m_pContext->m_grid;
    CStitchImage *pP = grid.GetAt(CellCol(cellP), CellRow(cellP));
    CStitchImage *pB = grid.GetAt(CellCol(cellB), CellRow(cellB));
    if (pP == nullptr || pB == nullptr) {
        return STITCH_E_BADINPUT;
    }
    PairPointSet &set = bRight ? pP->m_ptsRight : pP->m_ptsBelow;
    {
        CLevelPair images(pP, pB, nLevel);
        if (!images.Ok()) {
            return STITCH_E_BADINPUT;
        }
        CImage &imgP = images.A();
        CImage &imgB = images.B();
        uint8_t &synthetic = bRight ? pP->m_bSyntheticRight : pP->m_bSyntheticBelow;
        synthetic = 0;
        const int factor = LevelFactor(nLevel);
        const RECT nb = overlapNbOf(*pP, bRight);
        const RECT r{nb.left / factor, nb.top / factor, nb.right / factor, nb.bottom / factor};
        const bool thin = bRight ? r.right - r.left <= 12 : r.bottom - r.top <= 12;
        if (thin) {
            SynthesizePairs(set, r, bRight, dx, dy);
            synthetic = 1;
        } else {
            const RECT region{r.left + 4, r.top + 4, r.right - 3, r.bottom - 3};
            POINT corners[kMaxCorners];
            int n = 0;
            {
                CRosenfeldCorner detector(&imgB, region.left, region.right, region.top, region.bottom,
                                          CornerParams(4, 1));
                n = detector.GetCorners(kMaxCorners, corners);
                detector.Release();
            }
            if (n <= 2 || IsDegeneratePointSet(n, corners)) {
                SynthesizePairs(set, region, bRight, dx, dy);
                synthetic = 1;
            } else {
                set.nCount = 0;
                const RECT full = images.FullA();
                uint8_t patch[kPatchBytes];
                for (int i = 0; i < n && set.nCount < kMaxPairPoints; ++i) {
                    const POINT corner = corners[i];
                    if (corner.x - 4 < 0 || corner.y - 4 < 0 || corner.x + 4 > imgB.Width()
                        || corner.y + 4 > imgB.Height()) {
                        continue;
                    }
                    CutPatch(imgB.Bits(), imgB.Stride(), corner.x - 4, corner.y - 4, patch);
                    const POINT predicted{corner.x + dx, corner.y + dy};
                    const RECT wanted{predicted.x - kBridgeRadius, predicted.y - kBridgeRadius,
                                      predicted.x + kBridgeRadius, predicted.y + kBridgeRadius};
                    RECT search;
                    IntersectRect(&search, &wanted, &full);
                    POINT found = predicted;
                    if (PatchSearch(&imgP, patch, search, &found) >= 0.0) {
                        ControlPointPair &pair = set.pairs[set.nCount++];
                        pair.ptImage.x = found.x;
                        pair.ptImage.y = found.y;
                        pair.ptNeighbour.x = corner.x;
                        pair.ptNeighbour.y = corner.y;
                    }
                }
                FilterPairs(set, imgP.Width(), imgP.Height(), bRight);
                if (set.nCount <= 2) {
                    SynthesizePairs(set, region, bRight, dx, dy);
                    synthetic = 1;
                }
            }
        }
    }
    UpdateOverlapFromPairs(set, nLevel, *pP, *pB, bRight);
    return 0;
}
