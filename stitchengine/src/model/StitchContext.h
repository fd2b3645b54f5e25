#pragma once
// The engine's project model: the context behind a StitchEngine handle, one
// record per photo with its pyramid levels, transforms, point sets, scratch
// slots and seam paths, the grid of records, and the two output lists of a
// composition (overlap rectangles and seam paths).

#include "StitchEngine.h"
#include "base/Matrix.h"
#include "base/Platform.h"
#include "image/EngineGlobals.h"
#include "image/ScratchFolder.h"
#include "image/ScratchStore.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <type_traits>

class CImage;
class CStitchContext;

enum StitchModel : int32_t {
    MODEL_ROTATION = 0,
    MODEL_AFFINE = 1,
    MODEL_FIXED_FOCAL = 2,
};

enum CompositorMode : int32_t {
    COMPOSITOR_STRIP = 1,
    COMPOSITOR_GRID = 2,
    COMPOSITOR_AFFINE = 3,
};

// Largest number of point pairs a pair's set holds.
constexpr int kMaxPairPoints = 40;

// Point pairs of one neighbour pair. A count of 1 is the coarse offset, 3 the
// user's control points (finest level), anything else refined pairs.
struct PairPointSet {
    int32_t nCount = 0;
    ControlPointPair pairs[kMaxPairPoints] = {};
};

// One entry of a record's neighbour candidate list (the arrangement's).
struct NeighbourCandidate {
    int32_t col = 0;
    int32_t row = 0;
    int32_t dx = 0; // the candidate's (0, 0) lies at (dx, dy) of this photo, coarsest level
    int32_t dy = 0;
    double cost = 0.0;
};

// A grid cell passed as one value: column in the low 32 bits, row in the high.
inline int64_t MakeCell(int32_t nCol, int32_t nRow)
{
    return static_cast<int64_t>((uint64_t(uint32_t(nRow)) << 32) | uint32_t(nCol));
}
inline int32_t CellCol(int64_t cell)
{
    return static_cast<int32_t>(uint32_t(uint64_t(cell)));
}
inline int32_t CellRow(int64_t cell)
{
    return static_cast<int32_t>(uint32_t(uint64_t(cell) >> 32));
}

// Scale between level 0 and `nLevel`: 2^level.
inline int32_t LevelFactor(int nLevel)
{
    return int32_t(1u << (unsigned(nLevel) & 31u));
}

// Occupied cells of a grid, as (column, row) pairs.
class CGridCellList {
public:
    int32_t *m_pCells = nullptr; // 2 x room ints
    int32_t m_nCount = 0;

    CGridCellList() = default;
    ~CGridCellList() { Free(); }
    CGridCellList(const CGridCellList &) = delete;
    CGridCellList &operator=(const CGridCellList &) = delete;

    // Room for n cells, count 0. A negative n is an allocation error.
    void Init(int n);
    void Free();
    void Clear() { m_nCount = 0; }
    int GetCount() const { return m_nCount; }
    // No bound check: the caller sizes the list.
    int Add(int nCol, int nRow);
    void GetAt(int nIndex, int *pnCol, int *pnRow) const;
    int Contains(int nCol, int nRow) const;
};

// The two pairs a record heads: with the photo to its right and with the
// photo below it.
enum class PairSide { Right, Below };

// The side that a flag of the form "to the right" names.
inline PairSide SideOf(bool bRight)
{
    return bRight ? PairSide::Right : PairSide::Below;
}

// The record's fields of one pair side, by reference. `Const` gives the view
// of a const record.
template <bool Const>
struct PairSideFields {
    template <typename T>
    using Ref = std::conditional_t<Const, const T &, T &>;
    Ref<PairPointSet> points;
    Ref<CMatrix3> transform;
    Ref<double> dAngle;
    Ref<double> dScore;
    Ref<RECT> rcOverlap;   // the pair's overlap in this photo (level 0)
    Ref<RECT> rcOverlapNb; // the same overlap in the neighbour
    Ref<int32_t> nDiff;
    Ref<double> dResidual;
    Ref<uint8_t> bSynthetic;
    Ref<uint16_t *> pSeam;
};
using PairSideView = PairSideFields<false>;
using ConstPairSideView = PairSideFields<true>;

class CStitchImage {
public:
    // Pyramid levels 0 .. coarsest (packed 24-bit DIBs); null = not held.
    STITCH_HANDLE *m_phLevels = nullptr;
    int32_t m_nLevelsHeld = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    // Leading levels that may be released and loaded again (only level 0).
    int32_t m_nReloadable = 0;
    QString m_strSource;
    uint8_t m_bInUse = 1;
    uint8_t m_bKeep = 1;
    uint8_t m_bColourReference = 0;
    PairPointSet m_ptsRight;
    PairPointSet m_ptsBelow;
    CMatrix3 m_mGlobal;
    CMatrix3 m_mRight;
    CMatrix3 m_mBelow;
    double m_dAngleRight = 0.0;
    double m_dAngleBelow = 0.0;
    uint8_t m_lutBlue[256] = {};
    uint8_t m_lutGreen[256] = {};
    uint8_t m_lutRed[256] = {};
    double m_dScoreRight = 0.0;
    double m_dScoreBelow = 0.0;
    RECT m_rcOverlapRight = {0, 0, 0, 0};
    RECT m_rcOverlapRightNb = {0, 0, 0, 0};
    RECT m_rcOverlapBelow = {0, 0, 0, 0};
    RECT m_rcOverlapBelowNb = {0, 0, 0, 0};
    int32_t m_nBrightness = 0;
    int32_t m_nDiffRight = 0;
    int32_t m_nDiffBelow = 0;
    double m_dResidualRight = 0.0;
    double m_dResidualBelow = 0.0;
    uint8_t m_bSyntheticRight = 0;
    uint8_t m_bSyntheticBelow = 0;
    RECT m_rcPanorama = {0, 0, 0, 0};
    int32_t m_nSlotImage = -1;
    int32_t m_nSlotMask = -1;
    int32_t m_nSlotMap = -1;
    uint16_t *m_pSeamRight = nullptr; // SeamPath of the right pair, new[]
    RECT m_rcStrip = {0, 0, 0, 0};
    int32_t m_nSlotStripImageA = -1;
    int32_t m_nSlotStripMaskA = -1;
    int32_t m_nSlotStripImageB = -1;
    int32_t m_nSlotStripMaskB = -1;
    int32_t m_nSlotMapBelow = -1;
    uint16_t *m_pSeamBelow = nullptr; // SeamPath of the pair below (grid), new[]
    RECT m_rcWrap = {0, 0, 0, 0};
    int32_t m_nSlotWrapImage = -1;
    int32_t m_nSlotWrapMask = -1;
    NeighbourCandidate *m_pCandRight = nullptr; // new[]
    NeighbourCandidate *m_pCandBelow = nullptr; // new[]
    int32_t m_nCandRight = 0;
    int32_t m_nCandBelow = 0;
    int32_t m_nTargetCol = -1;
    int32_t m_nTargetRow = -1;
    // How well the overlap with the right and the lower neighbour agrees
    // after the registration (LinkConfirmScore); NaN until measured or when
    // the overlap is too small to tell.
    double m_dConfirmRight = std::numeric_limits<double>::quiet_NaN();
    double m_dConfirmBelow = std::numeric_limits<double>::quiet_NaN();

    // One view over the twin fields of a side.
    PairSideView Side(PairSide side)
    {
        if (side == PairSide::Right) {
            return PairSideView{m_ptsRight,         m_mRight,     m_dAngleRight,    m_dScoreRight,     m_rcOverlapRight,
                                m_rcOverlapRightNb, m_nDiffRight, m_dResidualRight, m_bSyntheticRight, m_pSeamRight};
        }
        return PairSideView{m_ptsBelow,         m_mBelow,     m_dAngleBelow,    m_dScoreBelow,     m_rcOverlapBelow,
                            m_rcOverlapBelowNb, m_nDiffBelow, m_dResidualBelow, m_bSyntheticBelow, m_pSeamBelow};
    }
    ConstPairSideView Side(PairSide side) const
    {
        if (side == PairSide::Right) {
            return ConstPairSideView{m_ptsRight,        m_mRight,           m_dAngleRight, m_dScoreRight,
                                     m_rcOverlapRight,  m_rcOverlapRightNb, m_nDiffRight,  m_dResidualRight,
                                     m_bSyntheticRight, m_pSeamRight};
        }
        return ConstPairSideView{m_ptsBelow,        m_mBelow,           m_dAngleBelow, m_dScoreBelow,
                                 m_rcOverlapBelow,  m_rcOverlapBelowNb, m_nDiffBelow,  m_dResidualBelow,
                                 m_bSyntheticBelow, m_pSeamBelow};
    }

    CStitchImage() { InitCommon(); }
    // Frees both seam paths, the candidate lists, every level still held
    // and the common part.
    ~CStitchImage();
    CStitchImage(const CStitchImage &) = delete;
    CStitchImage &operator=(const CStitchImage &) = delete;

    void InitCommon();
    void DestroyCommon();
    // Exchanges the level arrays, held-level counts, sizes, reloadable counts
    // and source paths.
    void Swap(CStitchImage &other);
    // Exchanges every field.
    void SwapAll(CStitchImage &other);

    // Frees a reloadable level (below m_nReloadable): level 0 back to the
    // host's loader, others through pfnFree.
    void ReleaseLevel(int nLevel);
    // Frees any held level the same way.
    void FreeLevel(int nLevel);
    // Frees every level held, 0 .. coarsest, and the level array.
    void FreeAllLevels();
    void FreeCandidates();
    void FreeSeamPaths();

    // The level's DIB handle; level 0 is loaded again through the host when
    // it is not held, and a reduced level the build made but that was freed
    // since is made again from the level below, exactly as the build made
    // it. Null when the level cannot be supplied.
    STITCH_HANDLE GetLevel(int nLevel);
    // Makes a freed reduced level again by halving the level below (which
    // is fetched the same way); no progress is reported.
    STITCH_HANDLE RebuildLevel(int nLevel);
    // Loads the photo and builds levels 1 .. coarsest (progress a .. b).
    int BuildLevels(CStitchContext *pContext, int nFrom, int nTo);
    // Halves a 24-bit image into `destination` (w/2 x h/2), averaging every
    // 2 x 2 block with rounding.
    static int HalveLevel(CImage &source, CImage &destination, int nFrom, int nTo);
};

// The orders in which the stages walk the grid's neighbour pairs. Each stage
// keeps its own order, since its sums must come out the same to the bit.
enum class PairOrder {
    // The pairs of each row from left to right, row by row from the top;
    // then the pairs below, column by column from the left, each from the
    // top; last the closed 360-degree row's closing pair (its last column
    // with column 0). Registration, model fitting and the pair snapshot.
    RightByRowsBelowByColumns,
    // The same, but the pairs below row by row from the top, each row from
    // the left. The focal-length objective.
    RightByRowsBelowByRows,
    // Only the pairs of each row, row by row (no closing pair). Colour
    // balance's rows and row strip, the overlap and seam lists of a grid.
    RightByRows,
    // Only the pairs below, column by column from the left, each from the
    // top. Colour balance's column strip and reference column.
    BelowByColumns,
    // Cell by cell, row by row from the top, each row from the left: the
    // cell's pair to the right, then its pair below (no closing pair). The
    // drift measurement.
    RightThenBelowByCells,
    // RightByRowsBelowByColumns backwards, without the closing pair: the
    // pairs below column by column from the right, each from the bottom;
    // then the pairs of each row from the right, row by row from the
    // bottom. The strip chain of global alignment, built from its end.
    RightByRowsBelowByColumnsBackwards,
};

// One neighbour pair of the grid: the cell that heads it, the neighbour's
// cell, the side, and both records (null for a cell not in use).
struct NeighbourPair {
    int nCol;
    int nRow;
    int nNbCol;
    int nNbRow;
    PairSide side;
    CStitchImage *pA;
    CStitchImage *pB;

    // A pair of the strip along grid row 0 (`along` Right: the row's pairs
    // and a closed row's closing pair) or along grid column 0 (Below).
    bool InStrip(PairSide along) const { return side == along && (along == PairSide::Right ? nRow == 0 : nCol == 0); }
};

class CImageGrid {
public:
    CStitchImage *m_pRecords = nullptr; // row-major, new[]
    int32_t m_nLayout = 0;              // StitchMode
    int32_t m_nCols = 0;
    int32_t m_nRows = 0;
    int32_t m_nCount = 0;
    int32_t m_nCapacity = 0; // records allocated in m_pRecords

    // Null outside the grid, without records, or for a cell not in use.
    CStitchImage *GetAt(int nCol, int nRow) const;
    // Every cell of the columns x rows holds a record in use.
    bool AllCellsInUse() const;
    void CollectCells(CGridCellList &list) const;
    // The record of a listed cell; null for a cell not listed or not in use.
    CStitchImage *GetListed(const CGridCellList &cells, int nCol, int nRow) const
    {
        return cells.Contains(nCol, nRow) ? GetAt(nCol, nRow) : nullptr;
    }
    // Visits the records of the listed cells in list order from entry
    // `nFrom` on, skipping cells not in use: visit(CStitchImage &, col, row).
    template <typename Visit>
    void ForEachListedRecord(const CGridCellList &cells, int nFrom, Visit visit) const
    {
        for (int k = nFrom; k < cells.GetCount(); ++k) {
            int c = 0;
            int r = 0;
            cells.GetAt(k, &c, &r);
            if (CStitchImage *p = GetAt(c, r)) {
                visit(*p, c, r);
            }
        }
    }
    bool IsComplete() const;
    // Frees `nLevel` of every record in use.
    void ReleaseLevel(int nLevel);
    // Builds every photo's pyramid; 0, -1 (cancelled) or the first failure.
    int BuildLevels(int nReloadable, CStitchContext *pContext);
    // Allocates n default records (after the old ones were destroyed).
    void Allocate(int n);

    // Visits every neighbour pair inside the columns x rows in `order`,
    // whether its cells are in use or not: visit(const NeighbourPair &). A
    // visit may return an int: a non-zero result ends the walk and is
    // returned; otherwise the walk returns 0.
    template <typename Visit>
    int ForEachNeighbourPair(PairOrder order, Visit visit) const;

private:
    template <typename Visit>
    int VisitBelowByColumns(Visit &visit) const
    {
        for (int c = 0; c < m_nCols; ++c) {
            for (int r = 0; r + 1 < m_nRows; ++r) {
                if (const int n = VisitPair(c, r, c, r + 1, PairSide::Below, visit)) {
                    return n;
                }
            }
        }
        return 0;
    }
    template <typename Visit>
    int VisitPair(int nCol, int nRow, int nNbCol, int nNbRow, PairSide side, Visit &visit) const
    {
        const NeighbourPair pair = {nCol, nRow, nNbCol, nNbRow, side, GetAt(nCol, nRow), GetAt(nNbCol, nNbRow)};
        if constexpr (std::is_void_v<std::invoke_result_t<Visit &, const NeighbourPair &>>) {
            visit(pair);
            return 0;
        } else {
            return int(visit(pair));
        }
    }
};

template <typename Visit>
int CImageGrid::ForEachNeighbourPair(PairOrder order, Visit visit) const
{
    switch (order) {
    case PairOrder::BelowByColumns:
        return VisitBelowByColumns(visit);
    case PairOrder::RightThenBelowByCells:
        for (int r = 0; r < m_nRows; ++r) {
            for (int c = 0; c < m_nCols; ++c) {
                if (c + 1 < m_nCols) {
                    if (const int n = VisitPair(c, r, c + 1, r, PairSide::Right, visit)) {
                        return n;
                    }
                }
                if (r + 1 < m_nRows) {
                    if (const int n = VisitPair(c, r, c, r + 1, PairSide::Below, visit)) {
                        return n;
                    }
                }
            }
        }
        return 0;
    case PairOrder::RightByRowsBelowByColumnsBackwards:
        for (int c = m_nCols - 1; c >= 0; --c) {
            for (int r = m_nRows - 2; r >= 0; --r) {
                if (const int n = VisitPair(c, r, c, r + 1, PairSide::Below, visit)) {
                    return n;
                }
            }
        }
        for (int r = m_nRows - 1; r >= 0; --r) {
            for (int c = m_nCols - 2; c >= 0; --c) {
                if (const int n = VisitPair(c, r, c + 1, r, PairSide::Right, visit)) {
                    return n;
                }
            }
        }
        return 0;
    default:
        break;
    }
    for (int r = 0; r < m_nRows; ++r) {
        for (int c = 0; c + 1 < m_nCols; ++c) {
            if (const int n = VisitPair(c, r, c + 1, r, PairSide::Right, visit)) {
                return n;
            }
        }
    }
    if (order == PairOrder::RightByRows) {
        return 0;
    }
    if (order == PairOrder::RightByRowsBelowByRows) {
        for (int r = 0; r + 1 < m_nRows; ++r) {
            for (int c = 0; c < m_nCols; ++c) {
                if (const int n = VisitPair(c, r, c, r + 1, PairSide::Below, visit)) {
                    return n;
                }
            }
        }
    } else if (const int n = VisitBelowByColumns(visit)) {
        return n;
    }
    if (m_nLayout == STITCH_360 && m_nCols > 0) {
        return VisitPair(m_nCols - 1, 0, 0, 0, PairSide::Right, visit);
    }
    return 0;
}

// What SnapshotPair saves of a pair and of the grid's pair transforms.
struct PairSnapshot {
    PairPointSet pts;
    int32_t nModel = 0;
    double dFocal = 0.0;
    double *pTransforms = nullptr; // n x 9 doubles
    int32_t nTransforms = 0;

    PairSnapshot() = default;
    ~PairSnapshot() { delete[] pTransforms; }
    PairSnapshot(const PairSnapshot &) = delete;
    PairSnapshot &operator=(const PairSnapshot &) = delete;
};

class CStitchContext {
public:
    int32_t m_nCompositor = COMPOSITOR_STRIP;
    int32_t m_nScaleOption = 0;
    uint8_t m_bDriftCorrection = 1;
    uint8_t m_bAutoGrid = 1;
    int32_t m_nModel = MODEL_ROTATION;
    double m_dFocal = 0.0;
    int32_t m_bFinetune = 0;
    CImageGrid m_grid;
    COLORREF m_crBackground = 0xFFFFFF;
    STITCH_HANDLE m_hCanvas2 = nullptr;
    STITCH_HANDLE m_hResult = nullptr;
    RECT m_rcCanvas = {0, 0, 0, 0};
    RECT m_rcCanvasSaved = {0, 0, 0, 0};
    RECT m_rcCrop = {0, 0, 0, 0};
    RECT *m_pOverlapRects = nullptr;    // new[]
    uint16_t **m_ppSeamPaths = nullptr; // new[]; points into the records
    int32_t m_nSeamPaths = 0;
    int32_t m_nCoarsestLevel = -1;
    int32_t m_nFinestLevel = -1;
    CScratchStore m_scratch;
    // This context's own scratch folder under the shared root, and its path
    // (empty while none is held).
    CScratchFolder m_tempFolder;
    QString m_strTempFolder;
    int32_t m_nDetectLevel = -1;
    // The weakest link the last stitch could not confirm (source paths of
    // the pair and its score); empty when every link held.
    QString m_strUnconfirmedA;
    QString m_strUnconfirmedB;
    double m_dUnconfirmedScore = 0.0;

    CStitchContext() = default;
    ~CStitchContext();
    CStitchContext(const CStitchContext &) = delete;
    CStitchContext &operator=(const CStitchContext &) = delete;

    // Coarsest and finest pyramid level from the photos' sizes.
    void CalcLevelRange(int nCount, const StitchImageSize *pSizes);
    // Whether the engine takes photos of these sizes: 0; -7 for a photo
    // without pixels; and, when widths or heights spread by more than 20 %,
    // -7 if the smallest photo is under 40000 pixels, else -8 (the facade's
    // rules and codes). The pyramid follows the smallest photo, so a small
    // photo among large ones would have every search run on the large ones
    // nearly at full size, for minutes; a set of small photos alone is
    // cheap and taken.
    static int CheckPhotoSizes(int nCount, const StitchImageSize *pSizes);

    // Scratch files, levels and records gone; count 0. Shape and level range stay.
    void Reset();
    // A photo the registration dropped: its scratch files, levels and lists.
    void ReleaseRecord(CStitchImage &record);
    void ReleaseDroppedRecords(int nOldCols, int nOldRows);
    // Puts the records into the order of `paths` (at least m_nCount entries).
    int ReorderByPaths(const QStringList &paths);
    // The same after a cancelled stitch: the caller's shape comes back first.
    int ReorderByPaths(const QStringList &paths, int nCols, int nRows);

    int SnapshotPair(int64_t cell, PairSide side, PairSnapshot &snapshot) const;
    int RestorePair(int64_t cell, PairSide side, bool bTransformsUntouched, PairSnapshot &snapshot);

    // The overlap list of the last composition (canvas pixels); replaces the
    // previous array. 0, or -3 when a grid cell is empty.
    int BuildOverlapRects(RECT **ppRects, int *pnCount);
    // The seam list: points at the records' SeamPaths (null = no seam).
    int BuildSeamPaths(uint16_t ***pppPaths, int *pnCount);
    // Frees the seam list (the paths stay with the records).
    void FreeSeamPathList();
    // Frees the SeamPath a record field holds, turns every entry of the seam
    // list that points at it into null, and stores pPath in the field.
    void ReplaceSeamPath(uint16_t *&pField, uint16_t *pPath);

    // Scratch files.
    void RemoveScratchFile(int nSlot);
    void RemoveRecordScratch(CStitchImage &record);
    void RemoveAllScratch();
    void FreeResults();

    // Makes this context's own scratch folder under "<cache>/Panorama"
    // (sweeping away the folders of contexts that no longer live) and
    // records its path in m_strTempFolder and the store; a folder held
    // already is kept while it exists. On failure the store's failure is
    // set to STITCH_E_SCRATCH or STITCH_E_SCRATCHFULL.
    bool EnsureTempFolder();
    // Removes this context's scratch folder with all files in it.
    void RemoveTempFolder();
    // An operation's result as the host sees it: a failure that followed a
    // failed scratch write is reported as that write's failure.
    int32_t WithScratchFailure(int32_t nResult) const
    {
        return nResult != STITCH_OK && nResult != STITCH_CANCELLED && m_scratch.Failure() != 0 ? m_scratch.Failure()
                                                                                               : nResult;
    }
    // A blank result canvas offered to the host when none is held.
    bool PrepareResultImage();

private:
    int PairTransformCount() const;
};

// Rejects a user triangle whose matching sides differ by more than 300 pixels.
bool TestUserTriangle(const ControlPointPair pairs[3]);
// The two shorter sides of (a, b, c) add up to the longest within one pixel.
bool IsCollinear(const POINT &a, const POINT &b, const POINT &c);
