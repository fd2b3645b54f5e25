#pragma once
// One record per photo: its pyramid levels, transforms, point sets with its
// neighbours, colour tables, scratch slots and seam paths.

#include "StitchEngine.h"
#include "base/Matrix.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <type_traits>

class CImage;
class CStitchContext;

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

// Scale between level 0 and `nLevel`: 2^level.
inline int32_t LevelFactor(int nLevel)
{
    return int32_t(1u << (unsigned(nLevel) & 31u));
}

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
