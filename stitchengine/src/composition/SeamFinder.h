#pragma once
// CSeamFinder joins two overlapping warped photos along a seam.
//
// Image A is what is already composed (or the left or upper neighbour),
// image B the photo being added. Inside their overlap the finder builds a
// cost map of colour differences, finds the cheapest path through it by
// dynamic programming, keeps the path as a SeamPath on an image record,
// saves the cost map to a scratch slot for later editing, and rewrites
// image B inside the overlap: pasting B through its mask afterwards gives
// A's pixels on A's side of the seam, B's on B's side and a three-level
// Laplacian-pyramid blend in a band around the seam. Mask B gains every
// overlap pixel that now carries A's colour.
//
// Cost map: 16-bit values, map width x map height, row-major; a cell holds
// |dB| + |dG| + |dR| (0 .. 765) where both masks are set, else 0xFFFF. For a
// left/right pair map row = y offset and map column = x offset inside the
// overlap; a top/bottom pair's map is transposed (row = x, column = y), so
// the map's width always runs across the seam and its height along it.
//
// SeamPath: an array of 16-bit entries with room for map height + 2:
//   [0] number of meaningful entries (rows covered + 2),
//   [1] the last map row covered,
//   [2 + i] the map column of the seam in map row [1] - i, or 0xFFFF for a
//           row without a seam point (a gap).
// The empty path is {0}. The spare room up to map height + 2 entries is part
// of the contract: EditSeam copies an edited path over the stored array.
//
// Threads: a finder runs on its caller's thread (a compositor's, or the GUI
// thread for the fine-tune preview) and shares nothing. The images must stay
// locked and the masks alive for the finder's lifetime; callers build one
// finder per pair and destroy it afterwards.

#include "StitchTypes.h"
#include "base/KernelForm.h"
#include "base/Platform.h"
#include "model/StitchImage.h"

#include <cstdint>

class CImage;
class CMask;
class CStitchContext;

// Marks a cell that no path reaches. Accumulated costs stay far below it
// (at most 65535 for the first row and SeamStepCost(765) = 19052 for each
// of at most 65533 more: under 1.25e9), so a costly path is never mistaken
// for an unreachable one.
constexpr int32_t kSeamUnreachable = 0x7FFFFFFF;
// A cost-map cell outside one of the two masks, and a SeamPath gap.
constexpr uint16_t kSeamUncovered = 0xFFFF;

// What a path pays for crossing a covered cost-map cell whose colour
// difference is v (0 .. 765). Small differences count as they are; large
// ones grow with their square, so that a seam takes a long way round
// through photos that agree roughly rather than cut across a short stretch
// where they disagree outright (a parallax step, a moved object), which no
// blending hides.
inline int32_t SeamStepCost(uint16_t v)
{
    const int64_t d = v;
    return static_cast<int32_t>(d + ((d * d) >> 5));
}

// A seam cell whose cost is at most this joins a linear weight ramp.
constexpr int kSeamSimilarCost = 45;
// Fewest covered rows of a seam worth keeping.
constexpr int kSeamMinRows = 32;

class CSeamFinder {
public:
    CSeamFinder(CStitchContext *pContext, CImage *pImageA, CMask *pMaskA, CImage *pImageB, CMask *pMaskB);
    ~CSeamFinder();
    CSeamFinder(const CSeamFinder &) = delete;
    CSeamFinder &operator=(const CSeamFinder &) = delete;

    // Finds, stores and blends the seam of one pair. The overlap is in
    // panorama pixels; the left and top of placeA and placeB are where
    // pixel (0, 0) of image A and of image B lie; `side` says where B lies
    // from A (Right: a left/right pair, Below: a top/bottom one). The seam
    // goes to `pRecord` (its right seam, or its lower seam for a top/bottom
    // pair of the grid).
    // STITCH_OK (also when no seam is made), STITCH_CANCELLED,
    // STITCH_E_INVALIDARG a missing argument, STITCH_E_BADINPUT the cost map
    // cannot be stored, or a failure of the blending.
    int Run(const RECT *pOverlap, const RECT *pPlaceA, const RECT *pPlaceB, CStitchImage *pRecord, PairSide side,
            int nProgressFrom, int nProgressTo);

    // Re-routes the stored seam of the pair whose first photo is `cell`
    // through a dragged point and blends image B along the new seam. The
    // overlap rectangles are in image A's and image B's pixels; `*ppSeam` is
    // the stored SeamPath, overwritten in place on success. *pbChanged
    // (set by the caller) is cleared when the edit is rejected or changes
    // nothing. STITCH_OK; STITCH_CANCELLED; STITCH_E_INVALIDARG a missing
    // argument or the blending failed; STITCH_E_BADINPUT no record, or no
    // readable cost map that fits the overlap.
    int EditSeam(int64_t cell, PairSide side, const RECT *pOverlapInA, const RECT *pOverlapInB,
                 const BlendPointEdit *pEdit, bool bCheckOnly, bool *pbChanged, uint16_t **ppSeam);

    // Flags, per seam row, the band cells of the similar stretch around the
    // seam cell. Needs the path, band width and seam rows. Returns STITCH_OK.
    int MarkBand(const uint16_t *pMap);
    // Blends the band channel by channel and copies A's side into B.
    // STITCH_OK, STITCH_CANCELLED, or STITCH_E_INVALIDARG when a filter step
    // was handed a missing array.
    int BlendBand(int nProgressFrom, int nProgressTo);

    // The cheapest top-to-bottom path through a map of width x height, as a
    // new[] SeamPath with room for height + 2 entries ({0} when no path).
    // Each row's step in the form given.
    static uint16_t *FindPath(const uint16_t *pMap, int nWidth, int nHeight, kernels::Form form = kernels::Best());
    // min(max(128 >> finest level, width >> 3), (width - 1) >> 1).
    static int HalfBand(int nMapWidth, int nFinestLevel);

    // The gradient form of a cost map, in place: every cell whose 3 x 3
    // neighbourhood (rows and columns clamped at the map's edges) is fully
    // covered becomes (|Gr| + |Gc|) >> 3, the Sobel responses across rows
    // and across columns of the map as it was; other cells keep their value.
    static void GradientCostMap(uint16_t *pMap, int nWidth, int nHeight);
    // The reduce and expand kernels with their tap counts (zero until a
    // blend starts).
    void GetKernels(const int **ppReduce, int *pnReduceTaps, const int **ppExpand, int *pnExpandTaps) const;
    // All three pyramids (image A, image B, weights) for the current band
    // width and seam rows, and the release of one of them (0 image A,
    // 1 image B, 2 weights) when it is allocated.
    void AllocPyramids();
    void ReleasePyramid(int nWhich);

    // What a run or an edit leaves behind, for the compositors and tests.
    const uint16_t *Seam() const { return m_pPath; }
    int MapWidth() const { return m_nMapWidth; }
    int MapHeight() const { return m_nMapHeight; }
    int HalfBandWidth() const { return m_nHalfBand; }
    const BYTE *BandFlags() const { return m_pBandFlags; }
    const int32_t *BandExtents() const { return m_pBandExtents; }

    // Where Run adds the wall time of its band blend, in seconds, when a
    // compositor is timed (null: not timed).
    double *m_pBlendSeconds = nullptr;
    // The form of the seam step throughout (cost map, row steps, level-0
    // fill, filters, write-back); kernels::Form::Plain runs the reference loops its
    // faster forms are compared with.
    kernels::Form m_form = kernels::Best();

private:
    CImage *m_pImageA;
    CMask *m_pMaskA;
    CImage *m_pImageB;
    CMask *m_pMaskB;
    CStitchContext *m_pContext;
    CStitchImage *m_pRecord = nullptr;
    uint16_t *m_pPath = nullptr;
    RECT m_rcOverlapA;
    RECT m_rcOverlapB;
    PairSide m_side = PairSide::Right;
    int16_t **m_ppPyramidA = nullptr;
    int16_t **m_ppPyramidB = nullptr;
    int32_t **m_ppPyramidWeight = nullptr;
    // The blended levels of the channel in work.
    int32_t **m_ppPyramidResult = nullptr;
    BYTE *m_pBandFlags = nullptr;
    int32_t *m_pBandExtents = nullptr;
    int m_nLevels = 3;
    int m_nMapWidth = 0;
    int m_nMapHeight = 0;
    int m_nHalfBand = 0;
    int m_nBandWidth = 0;
    int m_nSeamRows = 0;
    int m_nChannel = 0;
    int m_nReduceKernel[5] = {0, 0, 0, 0, 0};
    int m_nReduceTaps = 0;
    int m_nExpandKernel[5] = {0, 0, 0, 0, 0};
    int m_nExpandTaps = 0;
    // The path belongs to the finder until a record takes it.
    bool m_bOwnsPath = false;

    // Search, store and mark of Run (progress from .. to).
    int FindAndStore(int nFrom, int nTo);
    // The cost map of the overlap (transposed for a top/bottom pair); the
    // plain form reads each pixel's mask bits on their own.
    uint16_t *BuildCostMap() const;
    uint16_t *BuildCostMapPlain() const;
    // The stored overlaps lie inside both images and masks.
    bool OverlapFits() const;
    // The map fits the stored overlaps in its orientation.
    bool MapFitsOverlap(int nWidth, int nHeight) const;
    int StorePath(const uint16_t *pMap);
    void StoreOverlapCopies(CStitchImage *pRecord);
    void SetPath(uint16_t *pPath);
    void FreePath();
    void FreeBand()
    {
        delete[] m_pBandFlags;
        delete[] m_pBandExtents;
        m_pBandFlags = nullptr;
        m_pBandExtents = nullptr;
    }
    void FreePyramids();

    // EditSeam's route through the dragged point; sets the finder's path.
    int Route(const uint16_t *pMap, const uint16_t *pStored, const BlendPointEdit *pEdit, bool bCheckOnly,
              bool *pbChanged);

    // Band blending steps (SeamBlend.cpp).
    void BuildWeights(int32_t *pLevel0) const;
    void FillLevel0(int16_t *pA, int16_t *pB, bool bLastChannel);
    void WriteBack(const int32_t *pResult);
    // The same two steps walking each seam row's band cells with pointers;
    // FillLevel0Rows also writes the zeros of the cells outside the map and
    // of the gap rows, so its levels need no clearing first.
    template <PairSide side>
    void FillLevel0Rows(int16_t *pA, int16_t *pB, bool bLastChannel);
    template <PairSide side>
    void WriteBackRows(const int32_t *pResult);
    void CopySideOfA();
    // Calls row(r, nMapRow, nCol0, j0, j1) for every seam row r: its map row,
    // the map column of its band cell 0, and its band cells [j0, j1) that
    // lie inside the map (none, j0 = j1, where the seam leaves the map).
    template <typename Row>
    void ForEachSeamRow(Row row) const;
    // Calls visit(r, j, x, y) for every band cell j of seam row r that lies
    // inside the map, with (x, y) its position in the overlap.
    template <typename Visit>
    void ForEachBandCell(Visit visit) const;
    // The helpers below are inline so that the band blend (SeamBlend.cpp)
    // calls nothing back in SeamFinder.cpp.
    // Overlap position of map cell (column, row) in image A / image B.
    void MapToOverlap(int nMapCol, int nMapRow, int *pX, int *pY) const
    {
        if (m_side == PairSide::Right) {
            *pX = nMapCol;
            *pY = nMapRow;
        } else {
            *pX = nMapRow;
            *pY = nMapCol;
        }
    }
    // The path entry of map row `nRow` (kSeamUncovered outside the path).
    int SeamColumn(int nRow) const
    {
        if (!m_pPath || m_pPath[0] < 3 || nRow > int(m_pPath[1]) || nRow < FirstSeamRow()) {
            return kSeamUncovered;
        }
        return m_pPath[2 + (int(m_pPath[1]) - nRow)];
    }
    int FirstSeamRow() const { return int(m_pPath[1]) - (int(m_pPath[0]) - 3); }
    // Mask bits i .. i + 7 of a mask row, bit t for pixel i + t; only the
    // bytes holding those pixels are read.
    static unsigned EightMaskBits(const BYTE *pMaskRow, int i)
    {
        const unsigned lo = pMaskRow[i >> 3];
        if ((i & 7) == 0) {
            return lo;
        }
        const unsigned hi = pMaskRow[(i + 7) >> 3];
        return ((lo | (hi << 8)) >> (i & 7)) & 0xFF;
    }
};
