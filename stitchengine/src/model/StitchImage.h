#pragma once
// One record per photo, in parts: the photo and its pyramid, the pairs with
// its right and lower neighbours, its placement in the panorama, its
// composition slots and its arrangement candidates.

#include "StitchTypes.h"
#include "base/Matrix.h"

#include <QString>

#include <cstdint>
#include <limits>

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

// ---------------------------------------------------------------- the record's parts
//
// A record is its photo's parts side by side. Each part has the stage that
// writes it; the other stages only read it:
//   m_photo           PhotoSource        the level build (model/Pyramid.cpp)
//   m_right, m_below  PairLink           registration, model fitting, drift
//                                        correction, link confirmation, seams
//   m_place           Placement          global alignment, canvas layout,
//                                        colour balance, drift correction
//   m_slots           ComposeSlots       the compositors
//   m_arrange         ArrangeCandidates  the arrangement
// Two flags belong to the record itself: m_bInUse and m_bKeep.
//
// A part frees nothing itself: the record frees what its parts own (levels,
// seam paths, candidate lists). So a move takes a part's fields as they
// are, and std::swap exchanges two parts whole; a part that owns memory is
// not copied, since two records would then free the same memory.

// The base of a part that owns memory: moved, never copied.
struct MovedNotCopied {
    MovedNotCopied() = default;
    MovedNotCopied(MovedNotCopied &&) = default;
    MovedNotCopied &operator=(MovedNotCopied &&) = default;
};

// The photo and its pyramid. The level build fills it; the stages read the
// levels through CStitchImage::GetLevel.
struct PhotoSource : MovedNotCopied {
    // Pyramid levels 0 .. coarsest (packed 24-bit DIBs); null = not held.
    STITCH_HANDLE *phLevels = nullptr;
    int32_t nLevelsHeld = 0;
    // Level-0 size.
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    // Leading levels that may be released and loaded again (only level 0).
    int32_t nReloadable = 0;
    // The photo's path; level 0 is loaded again from it.
    QString strPath;

    // Frees the level array (the levels in it are freed first by
    // CStitchImage::FreeAllLevels) and clears the path.
    void Release();
};

// A photo's camera at a pyramid level, in pixels of that level: the centre
// of its pixel grid and its focal length.
struct LevelCamera {
    double dCx = 0.0;
    double dCy = 0.0;
    double dFocal = 0.0;
};

// The camera of `photo` at `nLevel` for the level-0 focal length `dFocal`.
inline LevelCamera CameraAtLevel(const PhotoSource &photo, double dFocal, int nLevel)
{
    const double dFactor = LevelFactor(nLevel);
    return LevelCamera{(photo.nWidth - 1) * 0.5 / dFactor, (photo.nHeight - 1) * 0.5 / dFactor, dFocal / dFactor};
}

// One neighbour pair as the record that heads it holds it: the pair with the
// photo to its right (for the last photo of a closed 360-degree row: with
// the first) or with the photo below it.
struct PairLink : MovedNotCopied {
    // Registration: the coarse offset (1 pair), the user's control points
    // (3, finest level) or the refined pairs.
    PairPointSet points;
    // Model fitting: the pair's transform.
    CMatrix3 transform;
    // The coarse pass: rotation angle (radians) and match score (larger is
    // better).
    double dAngle = 0.0;
    double dScore = 0.0;
    // Pair refinement: the overlap in this photo and in the neighbour
    // (level 0).
    RECT rcOverlap = {0, 0, 0, 0};
    RECT rcOverlapNb = {0, 0, 0, 0};
    // Drift correction: the brightness difference to the neighbour.
    int32_t nDiff = 0;
    // Model fitting: the residual of the pair's fit.
    double dResidual = 0.0;
    // The points were synthesised instead of measured.
    uint8_t bSynthetic = 0;
    // Seam finding: the pair's SeamPath, new[] (the grid keeps a row's seam
    // below in the row's first cell).
    uint16_t *pSeam = nullptr;
    // Link confirmation: how well the overlap agrees after registration
    // (LinkConfirmScore); NaN until measured or when the overlap is too
    // small to tell.
    double dConfirm = std::numeric_limits<double>::quiet_NaN();

    // Frees the SeamPath.
    void FreeSeam();
};

// Where the photo lands in the panorama and how its colours go there. Global
// alignment writes the transform, the canvas layout the rectangle (in
// panorama pixels; the strip compositor trims it), colour balance the
// tables and drift correction the brightness offset; the warps and
// compositors read them. The colour reference flag picks the photo whose
// tables the balance starts from, so it stands with the tables.
struct Placement {
    CMatrix3 mGlobal;
    RECT rcPanorama = {0, 0, 0, 0};
    uint8_t lutBlue[256] = {};
    uint8_t lutGreen[256] = {};
    uint8_t lutRed[256] = {};
    int32_t nBrightness = 0;
    uint8_t bColourReference = 0;
};

// A record's scratch slots of a composition, by what they hold.
enum class ComposeSlot : int {
    Image, // the warped photo
    Mask,  // its coverage mask
    Map,   // the seam difference map of the right pair
    // The two images and masks, cut to the overlap, of the seam between a
    // grid row strip and the canvas above.
    StripImageA,
    StripMaskA,
    StripImageB,
    StripMaskB,
    MapBelow, // the seam difference map of the pair below (grid)
    // The part of the closed 360-degree row's last photo beyond the
    // perimeter: its image and mask.
    WrapImage,
    WrapMask,
    Count
};

// What a composition keeps of a record: its scratch slots (-1: no file
// backs it) and the rectangles of the grid row strip (kept in the row's
// first cell) and of the wrap. The swap and the composition's backup take
// it whole and the removal of the files (CStitchContext::RemoveSlotFiles)
// walks the slots with ForEach, so a new slot is one entry of ComposeSlot.
struct ComposeSlots {
    int32_t anSlot[int(ComposeSlot::Count)];
    RECT rcStrip = {0, 0, 0, 0};
    RECT rcWrap = {0, 0, 0, 0};

    ComposeSlots() { Clear(); }

    int32_t &operator[](ComposeSlot slot) { return anSlot[int(slot)]; }
    int32_t operator[](ComposeSlot slot) const { return anSlot[int(slot)]; }
    // Visits every slot number in ComposeSlot's order: visit(int32_t).
    template <typename Visit>
    void ForEach(Visit visit) const
    {
        for (const int32_t nSlot : anSlot) {
            visit(nSlot);
        }
    }
    // Every slot -1; the files stay (CStitchContext::RemoveRecordScratch
    // removes them).
    void Clear()
    {
        for (int32_t &nSlot : anSlot) {
            nSlot = -1;
        }
    }
};

// The arrangement's neighbour candidates of the photo and the cell it chose
// for it.
struct ArrangeCandidates : MovedNotCopied {
    NeighbourCandidate *pCandRight = nullptr; // new[]
    NeighbourCandidate *pCandBelow = nullptr; // new[] (tile grid)
    int32_t nCandRight = 0;
    int32_t nCandBelow = 0;
    int32_t nTargetCol = -1;
    int32_t nTargetRow = -1;

    // Frees both lists; counts 0 (the target cell stays).
    void Free();
};

// ---------------------------------------------------------------- the record

class CStitchImage {
public:
    PhotoSource m_photo;
    // The grid cell holds this photo (CImageGrid::GetAt skips it when clear).
    uint8_t m_bInUse = 1;
    // Pair refinement clears it for a photo it finds redundant; the removal
    // then drops that photo from the grid.
    uint8_t m_bKeep = 1;
    PairLink m_right;
    PairLink m_below;
    Placement m_place;
    ComposeSlots m_slots;
    ArrangeCandidates m_arrange;

    PairLink &Side(PairSide side) { return side == PairSide::Right ? m_right : m_below; }
    const PairLink &Side(PairSide side) const { return side == PairSide::Right ? m_right : m_below; }

    CStitchImage() = default;
    // Frees both seam paths, the candidate lists, every level still held
    // and the level array.
    ~CStitchImage();
    CStitchImage(const CStitchImage &) = delete;
    CStitchImage &operator=(const CStitchImage &) = delete;

    // Exchanges what goes with the photo when the records are put in a new
    // order: the photo, its right candidate list and its target cell.
    void SwapForReorder(CStitchImage &other);
    // Exchanges every part.
    void SwapAll(CStitchImage &other);

    // Frees a reloadable level (below nReloadable): level 0 back to the
    // host's loader, others through pfnFree.
    void ReleaseLevel(int nLevel);
    // Frees any held level the same way.
    void FreeLevel(int nLevel);
    // Frees every level held, 0 .. coarsest, and the level array.
    void FreeAllLevels();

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
