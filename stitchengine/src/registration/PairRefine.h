#pragma once
// Refinement of the point pairs of every neighbour pair, one pyramid level
// at a time: corners of the neighbour found again in the current photo by
// the patch search, a direction filter and (from the second level on) a
// point-pair RANSAC; synthetic pairs from the prediction where matching
// fails. Keeps each pair's overlap rectangles up to date and removes photos
// that almost coincide with a neighbour from rows and columns.
//
// Runs on the engine's calling thread; the registration driver creates one
// refiner for a whole registration. Reseeds the engine's random generator
// before every pair refined from the model.

#include "base/Platform.h"
#include "model/StitchContext.h"
#include "registration/PatchSearch.h"

#include <cstdint>
#include <utility>
#include <vector>

class CImage;
class CMatrix3;

class CPairRefiner {
public:
    explicit CPairRefiner(CStitchContext *pContext) : m_pContext(pContext) {}
    ~CPairRefiner() = default;

    // Refines every pair of the level: from the coarse offsets on the first
    // level refined, from the fitted pair transforms on every later one.
    // STITCH_OK, STITCH_CANCELLED when the host cancels, STITCH_E_BADINPUT
    // when a level image cannot be loaded.
    int RefineLevel(int nLevel, bool bFirstLevel, int nFrom, int nTo);
    // The pairs of `offsets` marked PairMeasure::FaintToo are measured with
    // the patch search's fixed and faint bounds on every level, each level
    // keeping the set that holds more points; the others with the faint
    // bounds only where the fixed ones match too few.
    void MeasureFaintToo(const std::vector<ProposedOffset> &offsets);
    int RefineFromCoarse(int nLevel, int nFrom, int nTo);
    int RefineFromModel(int nLevel, int nFrom, int nTo);

    int RefinePairFromCoarse(int64_t cellA, int64_t cellB, int nLevel, PairSide side);
    int RefinePairFromModel(int64_t cellA, int64_t cellB, int nLevel, PairSide side);

    // Moves the point q of the current photo onto the neighbour's point p at
    // level 0, searching within `nRadius`. STITCH_OK or STITCH_E_BADINPUT.
    int SnapControlPoint(int64_t cell, PairSide side, int nRadius, POINT p, POINT *pQ);

    // The 8 x 8 patch search in a locked 24-bit image; see PatchSearch.h.
    double PatchSearch(CImage *pImage, const uint8_t *pPatch, const RECT &rc, POINT *pPoint,
                       PatchBounds bounds = PatchBounds::Fixed) const;

    // Keeps the pairs that move the right way: x1 >= x2 and |y1 - y2| < h / 4
    // for a right pair, y1 >= y2 and |x1 - x2| < w / 4 for a below pair.
    static void FilterPairs(PairPointSet &set, int nWidth, int nHeight, PairSide side);

    // Three synthetic pairs from rectangle R of the neighbour: moved by an
    // offset, turned by the coarse angle about A's centre, or by the model.
    static void SynthesizePairs(PairPointSet &set, const RECT &rc, PairSide side, int dx, int dy);
    static void SynthesizePairsTurned(PairPointSet &set, const RECT &rc, PairSide side, double dAngle, int dx, int dy,
                                      double cx, double cy);
    void SynthesizePairsFromModel(PairPointSet &set, const RECT &rc, PairSide side, const CMatrix3 &t,
                                  const LevelCamera &camA, const LevelCamera &camB) const;

    // Keeps the inliers of a point-pair RANSAC; true when more than 2 remain.
    bool RansacFilter(PairPointSet &set, const LevelCamera &camA, const LevelCamera &camB) const;

    // Overlap rectangles (level 0) of a pair from its coarse offset.
    static void UpdateOverlapFromCoarse(CStitchImage &a, const CStitchImage &b, PairSide side, int nLevel);
    // Overlap rectangles from the mean offset of the pairs, and the marking
    // of a photo that almost coincides with its neighbour.
    void UpdateOverlapFromPairs(const PairPointSet &set, int nLevel, CStitchImage &a, CStitchImage &b,
                                PairSide side) const;
    // Whether B placed at (dx, dy) of A (level 0) shows what A shows there,
    // by the link confirmation's measure at the coarsest level.
    bool CoincidenceConfirmed(CStitchImage &a, CStitchImage &b, int dx, int dy, PairSide side) const;

    // Removal of a redundant photo (rows, columns and the closed 360 row):
    // 1 when a photo was removed and the gap bridged, 0 when nothing was
    // removed, or the error of the bridged registration.
    int RemoveRedundantImage(int64_t cellA, int64_t cellB, int nLevel, PairSide side);
    // Registers P -> B (after a removal) from the bridged offset.
    int RefineBridgedPair(int dx, int dy, int64_t cellP, int64_t cellB, int nLevel, PairSide side);

    // The mean offset x1 - x2, y1 - y2 of a set (truncating; 0 for none).
    static POINT MeanOffset(const PairPointSet &set);

private:
    // Runs `refine` over the pairs of the level in visiting order with the
    // progress protocol; `bRemoval` adds the redundant-photo step.
    template <typename Refine>
    int VisitPairs(int nLevel, int nFrom, int nTo, bool bRemoval, Refine refine);
    // Holds both level images of the pair A -> B while
    // measure(images, A's side view, A, B) rewrites A's points of the side,
    // then sets the pair's overlap from them. STITCH_OK, or STITCH_E_BADINPUT
    // when a record or a level image is missing.
    template <typename Measure>
    int MeasurePair(int64_t cellA, int64_t cellB, int nLevel, PairSide side, Measure measure);

    // Gives back level 0 of every photo that none of `upcoming` (the pairs
    // still to refine, in order) needs soon; see VisitPairs.
    void ReleaseUnneededLevel0(const std::vector<std::pair<int64_t, int64_t>> &upcoming);

    bool MeasuresFaintToo(const CStitchImage &a, const CStitchImage &b, PairSide side) const;

    CStitchContext *m_pContext;
    // The pairs measured with both bounds (MeasureFaintToo).
    std::vector<ProposedOffset> m_faintToo;
    // While a walk over level 0 lasts, the pairs leave level 0 held and the
    // walk gives it back.
    bool m_bKeepLevel0 = false;
};
