#pragma once
// Registration of every neighbour pair on the image pyramid with a focal
// length given by the caller: the coarse pass of direct alignment at the
// coarsest level, then level by level the pair point refinement and the
// model fit. It stands in for the full registration driver (which adds the
// focal-length estimate and the colour balance) in tests and test hosts.
//
// Runs on the caller's thread; reports progress 0 … 100 through the host.

#include "model/StitchContext.h"

#include <functional>

class CImage;

class CRegistration {
public:
    // Called after each level's refinement and fit.
    using LevelObserver = std::function<void(int nLevel)>;

    explicit CRegistration(CStitchContext *pContext) : m_pContext(pContext) {}

    // The coarse pass and the level loop with `dFocal` (level-0 pixels) as
    // the context's focal length. 0 or the first failure.
    int Run(double dFocal, const LevelObserver &onLevel = LevelObserver());

    // Direct alignment of every neighbour pair at `nLevel`; sets the
    // start-finer flag when some pair overlaps by 13 pixels or less.
    int CoarsePass(int nLevel, bool *pbStartFiner);
    int AlignPairCoarse(CImage &a, CImage &b, bool bHorizontal, CStitchImage &record, bool *pbStartFiner);
    // Makes the coarse offsets around every 2 x 2 block of a grid agree.
    void CloseGridLoops();

    // The inclusive window of offsets of B's origin in A searched for a pair
    // whose first photo is w x h at the level.
    static void CoarseWindow(int w, int h, bool bHorizontal, int *pxMin, int *pyMin, int *pxMax, int *pyMax);

    // The level the loop starts at after the coarse pass.
    int FirstLevel() const { return m_nFirstLevel; }

private:
    CStitchContext *m_pContext;
    int m_nFirstLevel = -1;
};
