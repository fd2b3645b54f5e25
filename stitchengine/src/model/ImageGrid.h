#pragma once
// The grid of photo records: cell lookup, the occupied-cell list and the
// walks over the neighbour pairs.

#include "StitchTypes.h"
#include "model/StitchImage.h"

#include <QStringList>

#include <cstdint>
#include <type_traits>

class CStitchContext;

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
    // The shape: m_nCols x m_nRows cells over the first records, row by
    // row, and m_nCount photos taking part (the cells, in a stitch; every
    // photo handed over, while they are arranged). Read anywhere, written
    // only by the shape operations below.
    int32_t m_nCols = 0;
    int32_t m_nRows = 0;
    int32_t m_nCount = 0;
    int32_t m_nCapacity = 0; // records allocated in m_pRecords

    // ---- The shape operations ----
    // Each refuses a negative value and more cells or photos than records
    // allocated: false, and the shape stays as it was. Every caller says
    // what a refusal means: a failure it returns, or, where its own checks
    // rule the refusal out, an engine assertion and a sound way on.
    // The columns and rows; the count stays.
    [[nodiscard]] bool SetShape(int nCols, int nRows);
    // The columns, rows and count.
    [[nodiscard]] bool SetShape(int nCols, int nRows, int nCount);
    // The count; the columns and rows stay.
    [[nodiscard]] bool SetCount(int nCount);
    // n photos in one line: a column of n for the column layout, a row of n
    // for every other.
    [[nodiscard]] bool SetLine(int nCount);
    // A row or column keeps its first nKept photos and lets the ones after
    // them go: its length (the rows of the column layout, the columns of
    // every other) and the count become nKept. Refused for the tile grid.
    [[nodiscard]] bool KeepLeading(int nKept);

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
    // Visits every record in use inside the columns x rows, row by row from
    // the top, each row from the left: visit(CStitchImage &, int nCell),
    // nCell = row * columns + column.
    template <typename Visit>
    void ForEachRecord(Visit visit) const
    {
        for (int r = 0; r < m_nRows; ++r) {
            for (int c = 0; c < m_nCols; ++c) {
                if (CStitchImage *p = GetAt(c, r)) {
                    visit(*p, r * m_nCols + c);
                }
            }
        }
    }
    bool IsComplete() const;
    // The paths of the records held, in the grid's order.
    QStringList HeldPaths() const;
    // Frees `nLevel` of every record in use.
    void ReleaseLevel(int nLevel);
    // Builds every photo's pyramid; STITCH_OK, STITCH_CANCELLED or the first
    // failure.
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
