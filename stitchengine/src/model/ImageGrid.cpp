/*
 * Holds the record grid and a small list of occupied cells. CGridCellList stores (column, row)
 * pairs in one new[] array sized by Init, and Add does no bounds check. The CImageGrid shape
 * setters keep the columns times rows and the count within the allocated records. GetAt maps a
 * cell to its row-major record, or to null. CollectCells and IsComplete build on GetAt to find the
 * run of used cells from the start of the grid.
 */
#include "model/ImageGrid.h"

#include <algorithm>
#include <cstdint>
#include <new>

void CGridCellList::Init(int n)
{
    if (n < 0) {
        // The throw comes before Free, so a refused size leaves the old cells in place.
        throw std::bad_array_new_length();
    }
    Free();
    // Each cell takes two ints, column then row.
    m_pCells = new int32_t[size_t(n) * 2];
    m_nCount = 0;
}

void CGridCellList::Free()
{
    delete[] m_pCells;
    m_pCells = nullptr;
    m_nCount = 0;
}

int CGridCellList::Add(int nCol, int nRow)
{
    m_pCells[2 * m_nCount] = nCol;
    m_pCells[2 * m_nCount + 1] = nRow;
    return ++m_nCount;
}

void CGridCellList::GetAt(int nIndex, int *pnCol, int *pnRow) const
{
    *pnCol = m_pCells[2 * nIndex];
    *pnRow = m_pCells[2 * nIndex + 1];
}

int CGridCellList::Contains(int nCol, int nRow) const
{
    // This is a linear scan, so a check over every cell grows with the square of the count.
    for (int i = 0; i < m_nCount; ++i) {
        if (m_pCells[2 * i] == nCol && m_pCells[2 * i + 1] == nRow) {
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- CImageGrid

CStitchImage *CImageGrid::GetAt(int nCol, int nRow) const
{
    if (m_pRecords == nullptr || nCol < 0 || nCol >= m_nCols || nRow < 0 || nRow >= m_nRows) {
        return nullptr;
    }
    // The index is 64-bit, so a large row times the column count cannot overflow int.
    const int64_t nIndex = int64_t(nRow) * m_nCols + nCol;
    // This guards against a shape that reaches past the allocated records.
    if (nIndex >= m_nCapacity) {
        return nullptr;
    }
    CStitchImage *pRecord = &m_pRecords[nIndex];
    return pRecord->m_bInUse ? pRecord : nullptr;
}

bool CImageGrid::SetShape(int nCols, int nRows)
{
    // The product is 64-bit, so for example 65536 x 65536 is refused rather than wrapping to zero.
    if (nCols < 0 || nRows < 0 || int64_t(nCols) * nRows > m_nCapacity) {
        return false;
    }
    m_nCols = nCols;
    m_nRows = nRows;
    return true;
}

bool CImageGrid::SetShape(int nCols, int nRows, int nCount)
{
    // All or nothing: if the count or the shape is refused, neither changes.
    if (nCount < 0 || nCount > m_nCapacity || !SetShape(nCols, nRows)) {
        return false;
    }
    m_nCount = nCount;
    return true;
}

bool CImageGrid::SetCount(int nCount)
{
    if (nCount < 0 || nCount > m_nCapacity) {
        return false;
    }
    m_nCount = nCount;
    return true;
}

bool CImageGrid::SetLine(int nCount)
{
    return m_nLayout == STITCH_VERTICAL ? SetShape(1, nCount, nCount) : SetShape(nCount, 1, nCount);
}

bool CImageGrid::KeepLeading(int nKept)
{
    if (m_nLayout == STITCH_TILE) {
        return false;
    }
    // Only the line's length changes; the other dimension stays as it was.
    return m_nLayout == STITCH_VERTICAL ? SetShape(m_nCols, nKept, nKept) : SetShape(nKept, m_nRows, nKept);
}

bool CImageGrid::AllCellsInUse() const
{
    for (int r = 0; r < m_nRows; ++r) {
        for (int c = 0; c < m_nCols; ++c) {
            if (GetAt(c, r) == nullptr) {
                return false;
            }
        }
    }
    return true;
}

void CImageGrid::CollectCells(CGridCellList &list) const
{
    // There is room for at least one cell, because the first cell is added even when the count is
    // 0.
    list.Init(std::max(m_nCount, 1));
    int nFirstRow = 0;
    // The first row whose column 0 is in use. If there is none, the cell (0, m_nRows), outside the
    // grid, is still added.
    while (nFirstRow < m_nRows && GetAt(0, nFirstRow) == nullptr) {
        ++nFirstRow;
    }
    list.Add(0, nFirstRow);
    if (m_nCount < 2 || m_nCols <= 0) {
        return;
    }
    // k walks row-major indices from 1 and stops at the first cell outside the grid, not in use,
    // or already listed. For example, with 3 columns and a count of 4, it adds (1,0), (2,0) and
    // (0,1).
    for (int64_t k = 1; list.GetCount() < m_nCount; ++k) {
        const int nCol = int(k % m_nCols);
        const int64_t nRow = k / m_nCols;
        if (nRow >= m_nRows || GetAt(nCol, int(nRow)) == nullptr || list.Contains(nCol, int(nRow))) {
            break;
        }
        list.Add(nCol, int(nRow));
    }
}

bool CImageGrid::IsComplete() const
{
    // Only tile grids of at least 2 x 2 can be complete.
    if (m_nLayout != STITCH_TILE || m_nCols < 2 || m_nRows < 2) {
        return false;
    }
    // Every row, and every column, holds a record in use.
    const auto everyLineUsed = [this](bool bRows) {
        const int nLines = bRows ? m_nRows : m_nCols;
        const int nAlong = bRows ? m_nCols : m_nRows;
        for (int i = 0; i < nLines; ++i) {
            bool bAny = false;
            for (int k = 0; k < nAlong && !bAny; ++k) {
                bAny = (bRows ? GetAt(k, i) : GetAt(i, k)) != nullptr;
            }
            if (!bAny) {
                return false;
            }
        }
        return true;
    };
    if (!everyLineUsed(true) || !everyLineUsed(false)) {
        return false;
    }
    CGridCellList list;
    CollectCells(list);
    // The grid is complete when that row-major run reaches every one of the m_nCount photos.
    return list.GetCount() == m_nCount;
}

QStringList CImageGrid::HeldPaths() const
{
    QStringList paths;
    if (m_pRecords == nullptr) {
        return paths;
    }
    // The min keeps a count above the capacity from reading past the records.
    const int nHeld = std::min(m_nCount, m_nCapacity);
    paths.reserve(nHeld);
    for (int i = 0; i < nHeld; ++i) {
        paths.append(m_pRecords[i].m_photo.strPath);
    }
    return paths;
}

void CImageGrid::ReleaseLevel(int nLevel)
{
    for (int i = 0; i < m_nCapacity; ++i) {
        if (m_pRecords[i].m_bInUse) {
            m_pRecords[i].FreeLevel(nLevel);
        }
    }
}

void CImageGrid::Allocate(int n)
{
    // The old records are destroyed first. If n is zero or less, or new throws, the grid is left
    // with no records and a capacity of 0.
    delete[] m_pRecords;
    m_pRecords = nullptr;
    m_nCapacity = 0;
    if (n > 0) {
        m_pRecords = new CStitchImage[size_t(n)];
        m_nCapacity = n;
    }
}
