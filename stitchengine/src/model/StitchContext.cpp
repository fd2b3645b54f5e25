#include "model/StitchContext.h"

#include "image/Image.h"
#include "model/Pyramid.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// ---------------------------------------------------------------- CGridCellList

void CGridCellList::Init(int n)
{
    if (n < 0) {
        throw std::bad_array_new_length();
    }
    Free();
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
    for (int i = 0; i < m_nCount; ++i) {
        if (m_pCells[2 * i] == nCol && m_pCells[2 * i + 1] == nRow) {
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- CStitchImage

CStitchImage::~CStitchImage()
{
    FreeSeamPaths();
    FreeCandidates();
    FreeAllLevels();
    DestroyCommon();
}

void CStitchImage::InitCommon()
{
    m_phLevels = nullptr;
    m_nLevelsHeld = 0;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nReloadable = 0;
    m_strSource.clear();
}

void CStitchImage::DestroyCommon()
{
    delete[] m_phLevels;
    m_phLevels = nullptr;
    m_strSource = QString();
}

void CStitchImage::Swap(CStitchImage &other)
{
    std::swap(m_phLevels, other.m_phLevels);
    std::swap(m_nLevelsHeld, other.m_nLevelsHeld);
    std::swap(m_nWidth, other.m_nWidth);
    std::swap(m_nHeight, other.m_nHeight);
    std::swap(m_nReloadable, other.m_nReloadable);
    m_strSource.swap(other.m_strSource);
}

void CStitchImage::SwapAll(CStitchImage &other)
{
    Swap(other);
    std::swap(m_bInUse, other.m_bInUse);
    std::swap(m_bKeep, other.m_bKeep);
    std::swap(m_bColourReference, other.m_bColourReference);
    std::swap(m_ptsRight, other.m_ptsRight);
    std::swap(m_ptsBelow, other.m_ptsBelow);
    std::swap(m_mGlobal, other.m_mGlobal);
    std::swap(m_mRight, other.m_mRight);
    std::swap(m_mBelow, other.m_mBelow);
    std::swap(m_dAngleRight, other.m_dAngleRight);
    std::swap(m_dAngleBelow, other.m_dAngleBelow);
    std::swap(m_lutBlue, other.m_lutBlue);
    std::swap(m_lutGreen, other.m_lutGreen);
    std::swap(m_lutRed, other.m_lutRed);
    std::swap(m_dScoreRight, other.m_dScoreRight);
    std::swap(m_dScoreBelow, other.m_dScoreBelow);
    std::swap(m_rcOverlapRight, other.m_rcOverlapRight);
    std::swap(m_rcOverlapRightNb, other.m_rcOverlapRightNb);
    std::swap(m_rcOverlapBelow, other.m_rcOverlapBelow);
    std::swap(m_rcOverlapBelowNb, other.m_rcOverlapBelowNb);
    std::swap(m_nBrightness, other.m_nBrightness);
    std::swap(m_nDiffRight, other.m_nDiffRight);
    std::swap(m_nDiffBelow, other.m_nDiffBelow);
    std::swap(m_dResidualRight, other.m_dResidualRight);
    std::swap(m_dResidualBelow, other.m_dResidualBelow);
    std::swap(m_bSyntheticRight, other.m_bSyntheticRight);
    std::swap(m_bSyntheticBelow, other.m_bSyntheticBelow);
    std::swap(m_rcPanorama, other.m_rcPanorama);
    std::swap(m_nSlotImage, other.m_nSlotImage);
    std::swap(m_nSlotMask, other.m_nSlotMask);
    std::swap(m_nSlotMap, other.m_nSlotMap);
    std::swap(m_pSeamRight, other.m_pSeamRight);
    std::swap(m_rcStrip, other.m_rcStrip);
    std::swap(m_nSlotStripImageA, other.m_nSlotStripImageA);
    std::swap(m_nSlotStripMaskA, other.m_nSlotStripMaskA);
    std::swap(m_nSlotStripImageB, other.m_nSlotStripImageB);
    std::swap(m_nSlotStripMaskB, other.m_nSlotStripMaskB);
    std::swap(m_nSlotMapBelow, other.m_nSlotMapBelow);
    std::swap(m_pSeamBelow, other.m_pSeamBelow);
    std::swap(m_rcWrap, other.m_rcWrap);
    std::swap(m_nSlotWrapImage, other.m_nSlotWrapImage);
    std::swap(m_nSlotWrapMask, other.m_nSlotWrapMask);
    std::swap(m_pCandRight, other.m_pCandRight);
    std::swap(m_pCandBelow, other.m_pCandBelow);
    std::swap(m_nCandRight, other.m_nCandRight);
    std::swap(m_nCandBelow, other.m_nCandBelow);
    std::swap(m_nTargetCol, other.m_nTargetCol);
    std::swap(m_nTargetRow, other.m_nTargetRow);
}

void CStitchImage::ReleaseLevel(int nLevel)
{
    if (nLevel < 0 || nLevel >= m_nReloadable || m_phLevels == nullptr || nLevel >= m_nLevelsHeld ||
        m_phLevels[nLevel] == nullptr) {
        return;
    }
    FreeLevel(nLevel);
}

void CStitchImage::FreeLevel(int nLevel)
{
    if (nLevel < 0 || m_phLevels == nullptr || nLevel >= m_nLevelsHeld || m_phLevels[nLevel] == nullptr) {
        return;
    }
    if (nLevel == 0) {
        // Level 0 came from the host's loader and goes back there.
        if (g_pfnFreeImage) {
            g_pfnFreeImage(&m_phLevels[0], g_pHostUser);
        }
    } else {
        g_pfnFree(m_phLevels[nLevel]);
    }
    m_phLevels[nLevel] = nullptr;
}

void CStitchImage::FreeAllLevels()
{
    if (m_phLevels == nullptr) {
        return;
    }
    for (int i = 0; i < m_nLevelsHeld; ++i) {
        FreeLevel(i);
    }
    delete[] m_phLevels;
    m_phLevels = nullptr;
}

void CStitchImage::FreeCandidates()
{
    delete[] m_pCandRight;
    delete[] m_pCandBelow;
    m_pCandRight = nullptr;
    m_pCandBelow = nullptr;
    m_nCandRight = 0;
    m_nCandBelow = 0;
}

void CStitchImage::FreeSeamPaths()
{
    delete[] m_pSeamRight;
    delete[] m_pSeamBelow;
    m_pSeamRight = nullptr;
    m_pSeamBelow = nullptr;
}

// ---------------------------------------------------------------- CImageGrid

CStitchImage *CImageGrid::GetAt(int nCol, int nRow) const
{
    if (m_pRecords == nullptr || nCol < 0 || nCol >= m_nCols || nRow < 0 || nRow >= m_nRows) {
        return nullptr;
    }
    const int64_t nIndex = int64_t(nRow) * m_nCols + nCol;
    if (nIndex >= m_nCapacity) {
        return nullptr;
    }
    CStitchImage *pRecord = &m_pRecords[nIndex];
    return pRecord->m_bInUse ? pRecord : nullptr;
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
    list.Init(std::max(m_nCount, 1));
    int nFirstRow = 0;
    while (nFirstRow < m_nRows && GetAt(0, nFirstRow) == nullptr) {
        ++nFirstRow;
    }
    list.Add(0, nFirstRow);
    if (m_nCount < 2 || m_nCols <= 0) {
        return;
    }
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
    if (m_nLayout != STITCH_TILE || m_nCols < 2 || m_nRows < 2) {
        return false;
    }
    for (int r = 0; r < m_nRows; ++r) {
        bool bAny = false;
        for (int c = 0; c < m_nCols && !bAny; ++c) {
            bAny = GetAt(c, r) != nullptr;
        }
        if (!bAny) {
            return false;
        }
    }
    for (int c = 0; c < m_nCols; ++c) {
        bool bAny = false;
        for (int r = 0; r < m_nRows && !bAny; ++r) {
            bAny = GetAt(c, r) != nullptr;
        }
        if (!bAny) {
            return false;
        }
    }
    CGridCellList list;
    CollectCells(list);
    return list.GetCount() == m_nCount;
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
    delete[] m_pRecords;
    m_pRecords = nullptr;
    m_nCapacity = 0;
    if (n > 0) {
        m_pRecords = new CStitchImage[size_t(n)];
        m_nCapacity = n;
    }
}

// ---------------------------------------------------------------- CStitchContext

CStitchContext::~CStitchContext()
{
    delete[] m_grid.m_pRecords;
    delete[] m_pOverlapRects;
    delete[] m_ppSeamPaths;
}

void CStitchContext::CalcLevelRange(int nCount, const StitchImageSize *pSizes)
{
    // Smallest photo area, an int32 product compared unsigned.
    uint32_t nArea = (1u << 28) - 1;
    for (int i = 0; i < nCount; ++i) {
        const uint32_t a = uint32_t(pSizes[i].nWidth) * uint32_t(pSizes[i].nHeight);
        nArea = std::min(nArea, a);
    }
    int nCoarsest = 0;
    if (nArea >= 3600) {
        nCoarsest = 1;
        while ((nArea >> (2 * nCoarsest)) >= 3600) {
            ++nCoarsest;
        }
    }
    const int nCap = m_nScaleOption == 0 ? 0 : m_nScaleOption == 1 ? 1 : 2;
    m_nCoarsestLevel = nCoarsest;
    m_nFinestLevel = std::min(nCoarsest, nCap);
}

int CStitchContext::CheckPhotoSizes(int nCount, const StitchImageSize *pSizes)
{
    int64_t nMinWidth = INT64_MAX;
    int64_t nMinHeight = INT64_MAX;
    int64_t nMaxWidth = 0;
    int64_t nMaxHeight = 0;
    for (int i = 0; i < nCount; ++i) {
        nMinWidth = std::min<int64_t>(nMinWidth, pSizes[i].nWidth);
        nMinHeight = std::min<int64_t>(nMinHeight, pSizes[i].nHeight);
        nMaxWidth = std::max<int64_t>(nMaxWidth, pSizes[i].nWidth);
        nMaxHeight = std::max<int64_t>(nMaxHeight, pSizes[i].nHeight);
    }
    if (nCount < 1 || nMinWidth <= 0 || nMinHeight <= 0) {
        return STITCH_E_TOOSMALL;
    }
    // The spread in single precision, as the facade measures it.
    auto spreadTooLarge = [](int64_t nSmallest, int64_t nLargest) {
        const float spread = float(nLargest - nSmallest) / float(nSmallest);
        return double(spread) > 0.2;
    };
    if (spreadTooLarge(nMinWidth, nMaxWidth) || spreadTooLarge(nMinHeight, nMaxHeight)) {
        return nMinWidth * nMinHeight < 40000 ? STITCH_E_TOOSMALL : STITCH_E_SIZEDIFFER;
    }
    return STITCH_OK;
}

void CStitchContext::Reset()
{
    RemoveAllScratch();
    // The seam list points into the records: it must not keep dangling
    // pointers once they are gone.
    for (int i = 0; i < m_nSeamPaths && m_ppSeamPaths; ++i) {
        m_ppSeamPaths[i] = nullptr;
    }
    // Every record frees all the levels it holds (also records that were
    // dropped from the grid), its candidate lists and seam paths; delete[]
    // destroys them from the last to the first.
    m_grid.Allocate(0);
    m_grid.m_nCount = 0;
}

void CStitchContext::ReleaseRecord(CStitchImage &record)
{
    RemoveRecordScratch(record);
    record.FreeAllLevels();
    record.FreeCandidates();
}

void CStitchContext::ReleaseDroppedRecords(int nOldCols, int nOldRows)
{
    int nFrom = 0;
    int nTo = 0;
    if (m_grid.m_nLayout == STITCH_VERTICAL) {
        nFrom = m_grid.m_nRows;
        nTo = nOldRows;
    } else if (m_grid.m_nLayout == STITCH_TILE) {
        return;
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
    for (int i = 0; i < m_grid.m_nCount; ++i) {
        if (pRecords[i].m_strSource == paths.at(i)) {
            continue;
        }
        for (int j = i + 1; j < m_grid.m_nCount; ++j) {
            if (pRecords[j].m_strSource == paths.at(i)) {
                pRecords[i].Swap(pRecords[j]);
                std::swap(pRecords[i].m_pCandRight, pRecords[j].m_pCandRight);
                std::swap(pRecords[i].m_nCandRight, pRecords[j].m_nCandRight);
                std::swap(pRecords[i].m_nTargetCol, pRecords[j].m_nTargetCol);
                std::swap(pRecords[i].m_nTargetRow, pRecords[j].m_nTargetRow);
                break;
            }
        }
    }
    return STITCH_OK;
}

int CStitchContext::ReorderByPaths(const QStringList &paths, int nCols, int nRows)
{
    const int64_t nCount = int64_t(nCols) * nRows;
    if (nCols < 0 || nRows < 0 || nCount > m_grid.m_nCapacity || paths.size() < nCount) {
        return STITCH_E_BADINPUT;
    }
    m_grid.m_nCols = nCols;
    m_grid.m_nRows = nRows;
    m_grid.m_nCount = int(nCount);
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
        ++i;
    });
    return STITCH_OK;
}

int CStitchContext::RestorePair(int64_t cell, PairSide side, bool bTransformsUntouched, PairSnapshot &snapshot)
{
    CStitchImage *pRecord = m_grid.GetAt(CellCol(cell), CellRow(cell));
    if (pRecord == nullptr) {
        delete[] snapshot.pTransforms;
        snapshot.pTransforms = nullptr;
        snapshot.nTransforms = 0;
        return STITCH_E_BADINPUT;
    }
    pRecord->Side(side).points = snapshot.pts;
    m_nModel = snapshot.nModel;
    m_dFocal = snapshot.dFocal;
    if (!bTransformsUntouched && snapshot.pTransforms) {
        const double *pTransforms = snapshot.pTransforms;
        const int n = snapshot.nTransforms;
        int i = 0;
        m_grid.ForEachNeighbourPair(
            PairOrder::RightByRowsBelowByColumns, [pTransforms, n, &i](const NeighbourPair &pair) {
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

namespace {

RECT Intersect(const RECT &a, const RECT &b)
{
    RECT r;
    IntersectRect(&r, &a, &b);
    return r;
}

} // namespace

int CStitchContext::BuildOverlapRects(RECT **ppRects, int *pnCount)
{
    delete[] m_pOverlapRects;
    m_pOverlapRects = nullptr;
    const CImageGrid &g = m_grid;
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
        nRects = g.m_nRows * (g.m_nCols - 1) + 2 * (g.m_nRows - 1);
        pRects = new RECT[size_t(std::max(nRects, 0))];
        int k = 0;
        g.ForEachNeighbourPair(PairOrder::RightByRows, [pRects, &k](const NeighbourPair &pair) {
            pRects[k++] = Intersect(pair.pA->m_rcPanorama, pair.pB->m_rcPanorama);
        });
        // Between the rows: the first photos' places, then the rows' strips
        // (which the first photo of each row holds).
        const int nBetween = g.m_nRows - 1;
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
        nRects = n;
        pRects = new RECT[size_t(std::max(nRects, 0))];
        for (int i = 0; i + 1 < n; ++i) {
            RECT r = Intersect(pRecords[i].m_rcPanorama, pRecords[i + 1].m_rcPanorama);
            if (r.right > m_rcCanvas.right) {
                // This pair lies across the closing edge: it offers no seam.
                SetRectEmpty(&r);
                ReplaceSeamPath(pRecords[i].m_pSeamRight, nullptr);
            } else {
                RECT clipped = Intersect(r, m_rcCanvas);
                r = clipped;
                OffsetRect(&r, dx, dy);
            }
            pRects[i] = r;
        }
        if (n > 0) {
            RECT r = Intersect(pRecords[n - 1].m_rcWrap, pRecords[0].m_rcPanorama);
            OffsetRect(&r, dx, dy);
            pRects[n - 1] = r;
        }
    } else {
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

void CStitchContext::RemoveScratchFile(int nSlot)
{
    if (nSlot >= 0 && !m_scratch.m_strFolder.isEmpty()) {
        QFile::remove(m_scratch.GetSlotPath(nSlot));
    }
}

void CStitchContext::RemoveRecordScratch(CStitchImage &record)
{
    int32_t *apSlots[] = {&record.m_nSlotImage,       &record.m_nSlotMask,       &record.m_nSlotMap,
                          &record.m_nSlotStripImageA, &record.m_nSlotStripMaskA, &record.m_nSlotStripImageB,
                          &record.m_nSlotStripMaskB,  &record.m_nSlotMapBelow,   &record.m_nSlotWrapImage,
                          &record.m_nSlotWrapMask};
    for (int32_t *pSlot : apSlots) {
        if (*pSlot != -1) {
            RemoveScratchFile(*pSlot);
            *pSlot = -1;
        }
    }
}

void CStitchContext::RemoveAllScratch()
{
    for (int i = 0; i < m_grid.m_nCapacity; ++i) {
        RemoveRecordScratch(m_grid.m_pRecords[i]);
    }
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

bool CStitchContext::EnsureTempFolder()
{
    int nErrno = 0;
    if (!m_tempFolder.Make(&nErrno)) {
        m_strTempFolder.clear();
        m_scratch.SetFolder(QString());
        m_scratch.NoteFailure(nErrno, CScratchFolder::Root());
        return false;
    }
    m_strTempFolder = m_tempFolder.Path();
    m_scratch.SetFolder(m_strTempFolder);
    return true;
}

void CStitchContext::RemoveTempFolder()
{
    m_tempFolder.Remove();
    m_strTempFolder.clear();
    m_scratch.SetFolder(QString());
}

// ---------------------------------------------------------------- point tests

namespace {

double Distance(const POINT &a, const POINT &b)
{
    const double dx = double(a.x) - double(b.x);
    const double dy = double(a.y) - double(b.y);
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

bool TestUserTriangle(const ControlPointPair pairs[3])
{
    static const int kSides[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (const auto &side : kSides) {
        const int nP = int(Distance(pairs[side[0]].ptImage, pairs[side[1]].ptImage));
        const int nQ = int(Distance(pairs[side[0]].ptNeighbour, pairs[side[1]].ptNeighbour));
        if (std::abs(nQ - nP) > 300) {
            return true;
        }
    }
    return false;
}

bool IsCollinear(const POINT &a, const POINT &b, const POINT &c)
{
    const double f = Distance(a, b);
    const double l = Distance(b, c);
    const double r = Distance(a, c);
    const double t = std::max(f, std::max(l, r));
    return std::fabs(f + l + r - 2 * t) < 1.0;
}

STITCH_HANDLE CStitchImage::GetLevel(int nLevel)
{
    if (m_phLevels == nullptr || nLevel < 0 || nLevel >= m_nLevelsHeld) {
        return nullptr;
    }
    if (m_phLevels[nLevel] != nullptr) {
        return m_phLevels[nLevel];
    }
    if (nLevel > 0) {
        return RebuildLevel(nLevel);
    }
    // Level 0 is fetched again from the photo's own path.
    STITCH_HANDLE hPhoto = nullptr;
    if (g_pfnLoadImage == nullptr || g_pfnLoadImage(&m_strSource, &hPhoto, g_pHostUser) != 0 || hPhoto == nullptr) {
        return nullptr;
    }
    m_phLevels[0] = hPhoto;
    return hPhoto;
}

STITCH_HANDLE CStitchImage::RebuildLevel(int nLevel)
{
    const bool bBelowHeld = m_phLevels[nLevel - 1] != nullptr;
    CImage source;
    if (source.Attach(GetLevel(nLevel - 1)) != 0 || source.Lock() != 0) {
        source.Detach();
        return nullptr;
    }
    CImage halved;
    const int nDestWidth = source.Width() / 2;
    const int nDestHeight = source.Height() / 2;
    if (source.BitCount() == 24 && halved.Create(nDestWidth, nDestHeight, 24) == 0 && halved.Lock() == 0) {
        // The rows the build halved, in the same way: the level comes back
        // to the bit as it was.
        const size_t nSrcStride = size_t(source.Stride());
        const size_t nDstStride = size_t(halved.Stride());
        for (int i = 0; i < nDestHeight; ++i) {
            const uint8_t *pTop = source.Bits() + nSrcStride * size_t(2 * i);
            HalveBgr24Row(pTop, pTop + nSrcStride, halved.Bits() + nDstStride * size_t(i), nDestWidth);
        }
        halved.Unlock();
        m_phLevels[nLevel] = halved.Detach();
    }
    source.Unlock();
    source.Detach();
    // Level 0 goes back to the host when it was loaded for this alone.
    if (!bBelowHeld) {
        ReleaseLevel(nLevel - 1);
    }
    return m_phLevels[nLevel];
}

int CStitchImage::HalveLevel(CImage &source, CImage &destination, int nFrom, int nTo)
{
    char bCancel = 0;
    if (ReportProgress(nFrom, &bCancel)) {
        return STITCH_CANCELLED;
    }
    if (source.Lock() != 0) {
        return STITCH_E_INVALIDARG;
    }
    const int nWidth = source.Width();
    const int nHeight = source.Height();
    const int nDestWidth = nWidth / 2;
    const int nDestHeight = nHeight / 2;
    if (source.BitCount() != 24 || destination.Create(nDestWidth, nDestHeight, 24) != 0) {
        source.Unlock();
        return STITCH_E_INVALIDARG;
    }
    if (destination.Lock() != 0) {
        source.Unlock();
        destination.Release();
        return STITCH_E_INVALIDARG;
    }
    const uint8_t *pSrc = source.Bits();
    uint8_t *pDst = destination.Bits();
    const size_t nSrcStride = size_t(source.Stride());
    const size_t nDstStride = size_t(destination.Stride());
    for (int i = 0; i < nDestHeight; ++i) {
        if (ReportProgress(nFrom + (i * (nTo - nFrom)) / nDestHeight, &bCancel)) {
            source.Unlock();
            destination.Unlock();
            return STITCH_CANCELLED;
        }
        const uint8_t *pTop = pSrc + nSrcStride * size_t(2 * i);
        HalveBgr24Row(pTop, pTop + nSrcStride, pDst + nDstStride * size_t(i), nDestWidth);
    }
    source.Unlock();
    destination.Unlock();
    return ReportProgress(nTo, &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}

int CStitchImage::BuildLevels(CStitchContext *pContext, int nFrom, int nTo)
{
    char bCancel = 0;
    if (ReportProgress(nFrom, &bCancel)) {
        return STITCH_CANCELLED;
    }
    if (m_strSource.isEmpty() || g_pfnLoadImage == nullptr) {
        return STITCH_E_BADINPUT;
    }
    STITCH_HANDLE hPhoto = nullptr;
    const int nLoad = g_pfnLoadImage(&m_strSource, &hPhoto, g_pHostUser);
    if (nLoad != 0) {
        return nLoad;
    }
    if (hPhoto == nullptr) {
        return STITCH_E_BADINPUT;
    }
    auto giveBack = [&hPhoto]() {
        if (hPhoto && g_pfnFreeImage) {
            g_pfnFreeImage(&hPhoto, g_pHostUser);
        }
        hPhoto = nullptr;
    };
    if (ReportProgress(nFrom + 2, &bCancel)) {
        giveBack();
        return STITCH_CANCELLED;
    }
    CImage level;
    if (level.Attach(hPhoto) != 0 || level.Lock() != 0) {
        level.Detach();
        giveBack();
        return STITCH_E_BADINPUT;
    }
    const int nWidth = level.Width();
    const int nHeight = level.Height();
    const int nBits = level.BitCount();
    level.Unlock();
    level.Detach();
    // A photo the host could not decode arrives as an empty image: nothing
    // can be registered on it.
    if (nWidth <= 0 || nHeight <= 0 || nBits != 24) {
        giveBack();
        return STITCH_E_BADINPUT;
    }
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    g_nMaxWidth = std::max(g_nMaxWidth, nWidth);
    g_nMaxHeight = std::max(g_nMaxHeight, nHeight);

    const int nCoarsest = std::max(pContext->m_nCoarsestLevel, 0);
    FreeAllLevels();
    m_phLevels = new STITCH_HANDLE[size_t(nCoarsest) + 1]();
    m_phLevels[0] = hPhoto;
    m_nLevelsHeld = 1;
    hPhoto = nullptr;

    const double dBase = nFrom + 2;
    const double dSpan = nTo - nFrom - 2;
    for (int L = 1; L <= nCoarsest; ++L) {
        const int nStart = int(dBase + dSpan * (1.0 - std::ldexp(1.0, 1 - L)));
        const int nEnd = int(dBase + dSpan * (1.0 - std::ldexp(1.0, -L)));
        if (ReportProgress(nStart, &bCancel)) {
            FreeLevel(0);
            return STITCH_CANCELLED;
        }
        CImage source;
        if (source.Attach(GetLevel(L - 1)) != 0) {
            return STITCH_E_BADINPUT;
        }
        CImage halved;
        const int nResult = HalveLevel(source, halved, nStart, nEnd);
        source.Detach();
        if (nResult != 0) {
            return nResult;
        }
        // Level 0 goes back to the host as soon as level 1 stands; it is
        // loaded again from its path when a stage needs it.
        if (L == 1) {
            FreeLevel(0);
        }
        m_phLevels[L] = halved.Detach();
        m_nLevelsHeld = L + 1;
        // Quarter size works on level 2 and up: level 1 is never read.
        if (L == 2 && pContext->m_nScaleOption == 2) {
            FreeLevel(1);
        }
    }
    return ReportProgress(nTo, &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}

int CImageGrid::BuildLevels(int nReloadable, CStitchContext *pContext)
{
    char bCancel = 0;
    ReportProgress(0, &bCancel);
    g_nMaxWidth = 0;
    g_nMaxHeight = 0;
    const int n = m_nCount;
    const int nRecords = std::min(m_nCount, m_nCapacity);
    int k = 0;
    for (int i = 0; i < nRecords; ++i) {
        CStitchImage &record = m_pRecords[i];
        if (m_nLayout == STITCH_TILE && !record.m_bInUse) {
            continue;
        }
        const int nFrom = k * 100 / n;
        const int nTo = (k + 1) * 100 / n;
        ++k;
        if (ReportProgress(nFrom, &bCancel)) {
            return STITCH_CANCELLED;
        }
        record.m_nReloadable = nReloadable;
        const int nResult = record.BuildLevels(pContext, nFrom, nTo);
        if (nResult != 0) {
            return nResult;
        }
    }
    return ReportProgress(100, &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}

bool CStitchContext::PrepareResultImage()
{
    if (m_hResult != nullptr || g_pfnPrepareResult == nullptr) {
        return false;
    }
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
    if (g_pfnPrepareResult(m_hResult, g_pHostUser) != 0) {
        // Refused: the blank canvas is nobody's result.
        g_pfnFree(m_hResult);
        m_hResult = nullptr;
        return false;
    }
    return true;
}
