/*
 * Tears down a context's records, scratch files and outputs, on a reset or when the grid shrinks.
 * It puts the records back into the caller's photo order by path, and saves and restores one
 * pair's points and all pair transforms around a trial. It also creates or frees the result canvas
 * held for the host. SnapshotPair and RestorePair walk ForEachNeighbourPair in the same order, so
 * saved transform i goes back to the pair it came from. RestorePair frees the snapshot's transform
 * array on every path, so each snapshot is restored once.
 */
#include "model/StitchContext.h"

#include "image/Image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#define STITCH_UNIT "StitchContext"

CStitchContext::~CStitchContext()
{
    // Deleting the records runs each record's destructor, which frees its levels, seam paths and
    // candidate lists. The seam list holds only pointers into those records, so deleting it
    // afterwards frees just the pointer array.
    delete[] m_grid.m_pRecords;
    delete[] m_pOverlapRects;
    delete[] m_ppSeamPaths;
}

void CStitchContext::Reset()
{
    RemoveAllScratch();
    m_witness.Clear();
    // The seam list points into the records: it must not keep dangling
    // pointers once they are gone.
    for (int i = 0; i < m_nSeamPaths && m_ppSeamPaths; ++i) {
        m_ppSeamPaths[i] = nullptr;
    }
    // Every record frees all the levels it holds (also records that were
    // dropped from the grid), its candidate lists and seam paths; delete[]
    // destroys them from the last to the first.
    m_grid.Allocate(0);
    m_features.Clear();
    // These hints describe the order applied last; with the photos gone they describe nothing.
    m_bOrderBlindToExposure = 0;
    m_arrangedAcross.clear();
    m_arrangedLinks.clear();
    // No records, no photos: a count of 0 always fits.
    const bool bEmptied = m_grid.SetCount(0);
    STITCH_ASSERT(bEmptied);
}

void CStitchContext::ReleaseRecord(CStitchImage &record)
{
    // The features are keyed by path, which stays set here: FreeAllLevels frees the levels and the
    // level array but not the path.
    m_features.Forget(record.m_photo.strPath);
    RemoveRecordScratch(record);
    record.FreeAllLevels();
    // Frees both candidate lists; the target cell stays.
    record.m_arrange.Free();
}

void CStitchContext::ReleaseDroppedRecords(int nOldCols, int nOldRows)
{
    int nFrom = 0;
    int nTo = 0;
    // Only records past the new count along the layout's axis are released. A strip going from 6
    // columns to 4 releases records 4 and 5; a tile grid going from 3 x 2 to 2 x 2 releases flat
    // indices 4 and 5 of the old 6.
    if (m_grid.m_nLayout == STITCH_VERTICAL) {
        nFrom = m_grid.m_nRows;
        nTo = nOldRows;
    } else if (m_grid.m_nLayout == STITCH_TILE) {
        nFrom = m_grid.m_nCols * m_grid.m_nRows;
        nTo = nOldCols * nOldRows;
    } else {
        nFrom = m_grid.m_nCols;
        nTo = nOldCols;
    }
    for (int i = std::max(nFrom, 0); i < nTo && i < m_grid.m_nCapacity; ++i) {
        ReleaseRecord(m_grid.m_pRecords[i]);
    }
}

int CStitchContext::ReorderByPaths(const QStringList &paths)
{
    if (m_grid.m_nCount > m_grid.m_nCapacity || paths.size() < m_grid.m_nCount) {
        return STITCH_E_BADINPUT;
    }
    CStitchImage *pRecords = m_grid.m_pRecords;
    // Fills each position in turn. A record already in place is kept; otherwise the first later
    // record with that path is swapped in. A path found nowhere leaves the position as it was.
    // Records B, A, C with paths A, B, C: i = 0 swaps in A from position 1, and the rest then
    // match.
    for (int i = 0; i < m_grid.m_nCount; ++i) {
        if (pRecords[i].m_photo.strPath == paths.at(i)) {
            continue;
        }
        for (int j = i + 1; j < m_grid.m_nCount; ++j) {
            if (pRecords[j].m_photo.strPath == paths.at(i)) {
                // Only the photo-bound parts move; pair links, placement and slots stay with
                // position i.
                pRecords[i].SwapForReorder(pRecords[j]);
                break;
            }
        }
    }
    return STITCH_OK;
}

int CStitchContext::ReorderByPaths(const QStringList &paths, int nCols, int nRows)
{
    // Taken in 64 bits so a large shape cannot overflow int before the capacity check.
    const int64_t nCount = int64_t(nCols) * nRows;
    if (nCols < 0 || nRows < 0 || nCount > m_grid.m_nCapacity || paths.size() < nCount ||
        !m_grid.SetShape(nCols, nRows, int(nCount))) {
        return STITCH_E_BADINPUT;
    }
    // A cancelled stitch may have cleared m_bKeep for photos it found redundant; every record of
    // the restored shape is kept again.
    for (int i = 0; i < m_grid.m_nCount; ++i) {
        m_grid.m_pRecords[i].m_bKeep = 1;
    }
    return ReorderByPaths(paths);
}

int CStitchContext::PairTransformCount() const
{
    int n = 0;
    m_grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [&n](const NeighbourPair &) { ++n; });
    return n;
}

int CStitchContext::SnapshotPair(int64_t cell, PairSide side, PairSnapshot &snapshot) const
{
    const CStitchImage *pRecord = m_grid.GetAt(CellCol(cell), CellRow(cell));
    if (pRecord == nullptr) {
        return STITCH_E_BADINPUT;
    }
    const int n = PairTransformCount();
    // Zero-filled, so a pair without a heading record saves an all-zero transform. The old array
    // is freed only after this allocation.
    double *pTransforms = n > 0 ? new double[size_t(n) * 9]() : nullptr;
    delete[] snapshot.pTransforms;
    snapshot.pTransforms = pTransforms;
    snapshot.nTransforms = n;
    snapshot.pts = pRecord->Side(side).points;
    snapshot.nModel = m_nModel;
    snapshot.dFocal = m_dFocal;
    int i = 0;
    m_grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [pTransforms, &i](const NeighbourPair &pair) {
        if (pair.pA) {
            std::memcpy(pTransforms + 9 * i, pair.pA->Side(pair.side).transform.m, sizeof(double) * 9);
        }
        // Counts every visited pair, including those without a heading record, so the indices
        // match RestorePair's walk.
        ++i;
    });
    return STITCH_OK;
}

int CStitchContext::RestorePair(int64_t cell, PairSide side, bool bTransformsUntouched, PairSnapshot &snapshot)
{
    CStitchImage *pRecord = m_grid.GetAt(CellCol(cell), CellRow(cell));
    if (pRecord == nullptr) {
        // Even a refused restore frees the snapshot's transforms.
        delete[] snapshot.pTransforms;
        snapshot.pTransforms = nullptr;
        snapshot.nTransforms = 0;
        return STITCH_E_BADINPUT;
    }
    pRecord->Side(side).points = snapshot.pts;
    m_nModel = snapshot.nModel;
    m_dFocal = snapshot.dFocal;
    // When the caller left the transforms untouched, copying them back is skipped.
    if (!bTransformsUntouched && snapshot.pTransforms) {
        const double *pTransforms = snapshot.pTransforms;
        const int n = snapshot.nTransforms;
        int i = 0;
        m_grid.ForEachNeighbourPair(
            PairOrder::RightByRowsBelowByColumns, [pTransforms, n, &i](const NeighbourPair &pair) {
                // Guards against a grid that now yields more pairs than were saved.
                if (pair.pA && i < n) {
                    std::memcpy(pair.pA->Side(pair.side).transform.m, pTransforms + 9 * i, sizeof(double) * 9);
                }
                ++i;
            });
    }
    delete[] snapshot.pTransforms;
    snapshot.pTransforms = nullptr;
    snapshot.nTransforms = 0;
    return STITCH_OK;
}

void CStitchContext::FreeResults()
{
    if (m_hCanvas2) {
        g_pfnFree(m_hCanvas2);
        m_hCanvas2 = nullptr;
    }
    if (m_hResult) {
        g_pfnFree(m_hResult);
        m_hResult = nullptr;
    }
    RemoveAllScratch();
}

bool CStitchContext::PrepareResultImage()
{
    // Refused when a result is already held or the host has no prepare callback.
    if (m_hResult != nullptr || g_pfnPrepareResult == nullptr) {
        return false;
    }
    // The canvas size comes from the rectangle: left 10, right 110 gives a width of 100.
    const int nWidth = m_rcCanvas.right - m_rcCanvas.left;
    const int nHeight = m_rcCanvas.bottom - m_rcCanvas.top;
    if (nWidth <= 0 || nHeight <= 0) {
        return false;
    }
    CImage canvas;
    if (canvas.Create(nWidth, nHeight, 24) != 0) {
        return false;
    }
    m_hResult = canvas.Detach();
    // Any nonzero return from the host means it refused the canvas.
    if (g_pfnPrepareResult(m_hResult, g_pHostUser) != 0) {
        // Refused: the blank canvas is nobody's result.
        g_pfnFree(m_hResult);
        m_hResult = nullptr;
        return false;
    }
    return true;
}
