/*
 * Frees and reloads the memory a photo record owns: seam paths, candidate lists and pyramid
 * levels. Level 0 goes back to, and comes again from, the host's image callbacks; other levels are
 * freed through g_pfnFree. GetLevel restores a missing level on demand, reloading level 0 from the
 * photo's path and rebuilding a reduced level. SwapForReorder moves only what is bound to the
 * photo, while SwapAll exchanges whole records.
 */
#include "model/StitchImage.h"

#include "image/EngineGlobals.h"

#include <utility>

void PhotoSource::Release()
{
    delete[] phLevels;
    phLevels = nullptr;
    strPath = QString();
}

void PairLink::FreeSeam()
{
    delete[] pSeam;
    pSeam = nullptr;
}

void ArrangeCandidates::Free()
{
    delete[] pCandRight;
    delete[] pCandBelow;
    pCandRight = nullptr;
    pCandBelow = nullptr;
    nCandRight = 0;
    nCandBelow = 0;
}

CStitchImage::~CStitchImage()
{
    m_right.FreeSeam();
    m_below.FreeSeam();
    m_arrange.Free();
    // Levels go before m_photo.Release deletes the array holding their handles; the other order
    // would lose every held level.
    FreeAllLevels();
    m_photo.Release();
}

void CStitchImage::SwapForReorder(CStitchImage &other)
{
    std::swap(m_photo, other.m_photo);
    // The below list and its count stay with the cell.
    std::swap(m_arrange.pCandRight, other.m_arrange.pCandRight);
    std::swap(m_arrange.nCandRight, other.m_arrange.nCandRight);
    std::swap(m_arrange.nTargetCol, other.m_arrange.nTargetCol);
    std::swap(m_arrange.nTargetRow, other.m_arrange.nTargetRow);
}

void CStitchImage::SwapAll(CStitchImage &other)
{
    std::swap(m_photo, other.m_photo);
    std::swap(m_bInUse, other.m_bInUse);
    std::swap(m_bKeep, other.m_bKeep);
    std::swap(m_right, other.m_right);
    std::swap(m_below, other.m_below);
    std::swap(m_place, other.m_place);
    std::swap(m_slots, other.m_slots);
    std::swap(m_arrange, other.m_arrange);
}

void CStitchImage::ReleaseLevel(int nLevel)
{
    // Only levels below nReloadable can be released, so with nReloadable 1 only level 0, which
    // GetLevel can load again.
    if (nLevel < 0 || nLevel >= m_photo.nReloadable || m_photo.phLevels == nullptr || nLevel >= m_photo.nLevelsHeld ||
        m_photo.phLevels[nLevel] == nullptr) {
        return;
    }
    FreeLevel(nLevel);
}

void CStitchImage::FreeLevel(int nLevel)
{
    if (nLevel < 0 || m_photo.phLevels == nullptr || nLevel >= m_photo.nLevelsHeld ||
        m_photo.phLevels[nLevel] == nullptr) {
        return;
    }
    if (nLevel == 0) {
        // Level 0 came from the host's loader and goes back there.
        if (g_pfnFreeImage) {
            // The host receives the slot's address; the slot is cleared below either way.
            g_pfnFreeImage(&m_photo.phLevels[0], g_pHostUser);
        }
    } else {
        g_pfnFree(m_photo.phLevels[nLevel]);
    }
    m_photo.phLevels[nLevel] = nullptr;
}

void CStitchImage::FreeAllLevels()
{
    if (m_photo.phLevels == nullptr) {
        return;
    }
    // FreeLevel skips empty entries, so a partly released pyramid is freed safely.
    for (int i = 0; i < m_photo.nLevelsHeld; ++i) {
        FreeLevel(i);
    }
    delete[] m_photo.phLevels;
    m_photo.phLevels = nullptr;
}

STITCH_HANDLE CStitchImage::GetLevel(int nLevel)
{
    if (m_photo.phLevels == nullptr || nLevel < 0 || nLevel >= m_photo.nLevelsHeld) {
        return nullptr;
    }
    if (m_photo.phLevels[nLevel] != nullptr) {
        return m_photo.phLevels[nLevel];
    }
    if (nLevel > 0) {
        return RebuildLevel(nLevel);
    }
    // Level 0 is fetched again from the photo's own path.
    STITCH_HANDLE hPhoto = nullptr;
    // On failure the slot stays null, so the next call tries the load again.
    if (g_pfnLoadImage == nullptr || g_pfnLoadImage(&m_photo.strPath, &hPhoto, g_pHostUser) != 0 || hPhoto == nullptr) {
        return nullptr;
    }
    m_photo.phLevels[0] = hPhoto;
    return hPhoto;
}
