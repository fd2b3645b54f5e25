// Removal of a photo that almost coincides with its neighbour from its row
// or column; the pair refiner registers the gap it leaves.

#include "registration/RedundantPhoto.h"

#include <algorithm>

#define STITCH_UNIT "RedundantPhoto"

namespace {

// The last photo of the grid's row (`along` Right) or column (Below) leaves
// the grid: the line and the count are one photo shorter. A shorter line
// of at least two photos always fits; were it refused, the photo would stay
// at the line's end and be stitched with the others.
void DropLastOfLine(CImageGrid &grid, PairSide along)
{
    const bool bShorter = along == PairSide::Right ? grid.SetShape(grid.m_nCols - 1, grid.m_nRows, grid.m_nCount - 1)
                                                   : grid.SetShape(grid.m_nCols, grid.m_nRows - 1, grid.m_nCount - 1);
    STITCH_ASSERT(bShorter);
}

} // namespace

int TakeOutRedundantPhoto(CStitchContext &context, int64_t cellA, int64_t cellB, int nLevel, PairSide side,
                          RedundantBridge *pBridge)
{
    CImageGrid &grid = context.m_grid;
    const int layout = grid.m_nLayout;
    if (context.m_nModel == MODEL_AFFINE || layout == STITCH_TILE || grid.m_nCount == 2) {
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
        if ((layout == STITCH_HORIZONTAL && side == PairSide::Right && c == grid.m_nCols - 1) ||
            (layout == STITCH_VERTICAL && side == PairSide::Below && d == grid.m_nRows - 1)) {
            DropLastOfLine(grid, side);
        }
        return 0;
    }

    // A is marked: take it out and bridge the photo before it to B.
    const int index = side == PairSide::Right ? a : b;
    if (index == 0) {
        return 0; // never happens: the first photo is never marked
    }
    pB->m_bKeep = 1;
    const int64_t cellP = side == PairSide::Right ? MakeCell(a - 1, b) : MakeCell(a, b - 1);
    CStitchImage *pP = grid.GetAt(CellCol(cellP), CellRow(cellP));
    if (pP == nullptr) {
        return 0;
    }
    const POINT offset = BridgeOverlap(*pP, *pA, *pB, nLevel, side);
    // Move the records after A one cell forward and A to the last slot, by
    // exchanging neighbours: every record keeps its own resources.
    const int length = side == PairSide::Right ? grid.m_nCols : grid.m_nRows;
    for (int k = index; k + 1 < length; ++k) {
        grid.m_pRecords[k].SwapAll(grid.m_pRecords[k + 1]);
    }
    DropLastOfLine(grid, side);
    const int newLength = side == PairSide::Right ? grid.m_nCols : grid.m_nRows;
    pBridge->cellP = cellP;
    pBridge->cellB = side == PairSide::Right ? MakeCell(index % newLength, b) : MakeCell(a, index % newLength);
    pBridge->offset = offset;
    return 1;
}

POINT BridgeOverlap(CStitchImage &p, const CStitchImage &a, const CStitchImage &b, int nLevel, PairSide side)
{
    // A pair's offset is where its overlap starts in the first photo minus
    // where it starts in the second.
    PairLink &pp = p.Side(side);
    const PairLink &pa = a.Side(side);
    const int dx = (pp.rcOverlap.left - pp.rcOverlapNb.left) + (pa.rcOverlap.left - pa.rcOverlapNb.left);
    const int dy = (pp.rcOverlap.top - pp.rcOverlapNb.top) + (pa.rcOverlap.top - pa.rcOverlapNb.top);
    const RECT rp{0, 0, p.m_photo.nWidth - 1, p.m_photo.nHeight - 1};
    const RECT rb{0, 0, b.m_photo.nWidth - 1, b.m_photo.nHeight - 1};
    RECT moved = rb;
    OffsetRect(&moved, dx, dy);
    IntersectRect(&pp.rcOverlap, &rp, &moved);
    moved = rp;
    OffsetRect(&moved, -dx, -dy);
    IntersectRect(&pp.rcOverlapNb, &rb, &moved);
    const int factor = LevelFactor(nLevel);
    return POINT{dx / factor, dy / factor};
}
