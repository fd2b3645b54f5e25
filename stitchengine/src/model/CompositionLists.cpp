// The two output lists of a composition: the overlap rectangles and the seam
// paths of the neighbour pairs.

#include "model/StitchContext.h"

#include <algorithm>

namespace {

RECT Intersect(const RECT &a, const RECT &b)
{
    RECT r;
    IntersectRect(&r, &a, &b);
    return r;
}

} // namespace

// Replaces the previous overlap list, which the context owns in m_pOverlapRects; the returned
// pointer stays valid until the next call. The rectangles are shifted into canvas coordinates by
// subtracting the canvas's left and top.
int CStitchContext::BuildOverlapRects(RECT **ppRects, int *pnCount)
{
    delete[] m_pOverlapRects;
    m_pOverlapRects = nullptr;
    const CImageGrid &g = m_grid;
    // Clamping to the capacity keeps the loops from reading past the record array.
    const int n = std::min(g.m_nCount, g.m_nCapacity);
    CStitchImage *pRecords = g.m_pRecords;
    int nRects = 0;
    RECT *pRects = nullptr;
    const int dx = -m_rcCanvas.left;
    const int dy = -m_rcCanvas.top;

    if (g.m_nLayout == STITCH_TILE) {
        if (!g.AllCellsInUse()) {
            if (pnCount) {
                *pnCount = 0;
            }
            if (ppRects) {
                *ppRects = nullptr;
            }
            return STITCH_E_BADINPUT;
        }
        // With 3 rows of 4 photos: 3 * 3 = 9 pairs within rows, plus 2 * 2 = 4 slots between rows,
        // gives 13.
        nRects = g.m_nRows * (g.m_nCols - 1) + 2 * (g.m_nRows - 1);
        pRects = new RECT[size_t(std::max(nRects, 0))];
        int k = 0;
        g.ForEachNeighbourPair(PairOrder::RightByRows, [pRects, &k](const NeighbourPair &pair) {
            pRects[k++] = Intersect(pair.pA->m_rcPanorama, pair.pB->m_rcPanorama);
        });
        // Between the rows: the first photos' places, then the rows' strips
        // (which the first photo of each row holds).
        const int nBetween = g.m_nRows - 1;
        // k is captured by value and is the index just past the within-row pairs. Row r's photo
        // overlap goes to k + r and its strip overlap to k + nBetween + r.
        g.ForEachNeighbourPair(PairOrder::BelowByColumns, [pRects, k, nBetween](const NeighbourPair &pair) {
            if (pair.InStrip(PairSide::Below)) {
                pRects[k + pair.nRow] = Intersect(pair.pA->m_rcPanorama, pair.pB->m_rcPanorama);
                pRects[k + nBetween + pair.nRow] = Intersect(pair.pA->m_rcStrip, pair.pB->m_rcStrip);
            }
        });
        for (int i = 0; i < nRects; ++i) {
            OffsetRect(&pRects[i], dx, dy);
        }
    } else if (g.m_nLayout == STITCH_360) {
        // One slot per photo: slots 0 to n-2 hold neighbour pairs, and slot n-1 holds the pair
        // that closes the ring.
        nRects = n;
        pRects = new RECT[size_t(std::max(nRects, 0))];
        for (int i = 0; i + 1 < n; ++i) {
            RECT r = Intersect(pRecords[i].m_rcPanorama, pRecords[i + 1].m_rcPanorama);
            if (r.right > m_rcCanvas.right) {
                // This pair lies across the closing edge: it offers no seam.
                SetRectEmpty(&r);
                // Also nulls any entry in the seam list that pointed at the dropped path.
                ReplaceSeamPath(pRecords[i].m_pSeamRight, nullptr);
            } else {
                RECT clipped = Intersect(r, m_rcCanvas);
                r = clipped;
                OffsetRect(&r, dx, dy);
            }
            pRects[i] = r;
        }
        if (n > 0) {
            // The last photo's wrapped rectangle is intersected with the first photo, and the
            // result is not clipped to the canvas.
            RECT r = Intersect(pRecords[n - 1].m_rcWrap, pRecords[0].m_rcPanorama);
            OffsetRect(&r, dx, dy);
            pRects[n - 1] = r;
        }
    } else {
        // n-1 neighbour pairs, which is zero for 0 or 1 photos; a zero-length new[] is valid.
        nRects = std::max(n - 1, 0);
        pRects = new RECT[size_t(nRects)];
        for (int i = 0; i < nRects; ++i) {
            pRects[i] = Intersect(pRecords[i].m_rcPanorama, pRecords[i + 1].m_rcPanorama);
            OffsetRect(&pRects[i], dx, dy);
        }
    }
    m_pOverlapRects = pRects;
    if (ppRects) {
        *ppRects = pRects;
    }
    if (pnCount) {
        *pnCount = nRects;
    }
    return STITCH_OK;
}

void CStitchContext::FreeSeamPathList()
{
    delete[] m_ppSeamPaths;
    m_ppSeamPaths = nullptr;
    m_nSeamPaths = 0;
}

// Frees the old path unless it is the same pointer. Any entry in the seam list pointing at it is
// nulled first, so the list never holds a freed pointer. Passing nullptr just drops the old path.
void CStitchContext::ReplaceSeamPath(uint16_t *&pField, uint16_t *pPath)
{
    if (pField && pField != pPath) {
        for (int i = 0; i < m_nSeamPaths && m_ppSeamPaths; ++i) {
            if (m_ppSeamPaths[i] == pField) {
                m_ppSeamPaths[i] = nullptr;
            }
        }
        delete[] pField;
    }
    pField = pPath;
}

// The list holds pointers to the records' own seam paths, not copies. FreeSeamPathList deletes
// only the pointer array.
int CStitchContext::BuildSeamPaths(uint16_t ***pppPaths, int *pnCount)
{
    FreeSeamPathList();
    const CImageGrid &g = m_grid;
    const int n = std::min(g.m_nCount, g.m_nCapacity);
    int nPaths = 0;
    uint16_t **ppPaths = nullptr;
    if (g.m_nLayout == STITCH_TILE) {
        if (!g.AllCellsInUse()) {
            if (pppPaths) {
                *pppPaths = nullptr;
            }
            if (pnCount) {
                *pnCount = 0;
            }
            return STITCH_E_BADINPUT;
        }
        // With 3 rows of 4 photos: 9 seams within rows plus 2 row seams gives 11, which is 12 - 1.
        nPaths = std::max(g.m_nRows * g.m_nCols - 1, 0);
        ppPaths = new uint16_t *[size_t(nPaths)];
        // Every pair within the rows, then the row seams (which the first
        // photo of each row holds).
        int k = 0;
        g.ForEachNeighbourPair(PairOrder::RightByRows,
                               [ppPaths, &k](const NeighbourPair &pair) { ppPaths[k++] = pair.pA->m_pSeamRight; });
        g.ForEachNeighbourPair(PairOrder::BelowByColumns, [ppPaths, &k](const NeighbourPair &pair) {
            if (pair.InStrip(PairSide::Below)) {
                ppPaths[k++] = pair.pA->m_pSeamBelow;
            }
        });
    } else {
        // In the 360 layout the last photo's right seam closes the ring, giving n paths; otherwise
        // there are n-1.
        nPaths = g.m_nLayout == STITCH_360 ? n : std::max(n - 1, 0);
        ppPaths = new uint16_t *[size_t(nPaths)];
        for (int i = 0; i < nPaths; ++i) {
            ppPaths[i] = g.m_pRecords[i].m_pSeamRight;
        }
    }
    m_ppSeamPaths = ppPaths;
    m_nSeamPaths = nPaths;
    if (pppPaths) {
        *pppPaths = ppPaths;
    }
    if (pnCount) {
        *pnCount = nPaths;
    }
    return STITCH_OK;
}
