#include "model/StitchImage.h"

#include "image/EngineGlobals.h"

#include <utility>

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
