#pragma once
// The registration of every neighbour pair before composition. The coarse
// pass aligns each pair directly at the coarsest pyramid level (and makes a
// grid's offsets agree around every 2 x 2 block); then, level by level
// towards the working level, the pair points are refined, the focal length
// is estimated again (rotation model only) and the pair transforms are
// refitted; last, exposure and colour are balanced between neighbours.
//
// Runs on the caller's thread and starts no threads. Progress: 0 at the
// start, 0 .. 20 in the coarse pass, 20 .. 80 over the levels (each finer
// level three times the share of the one before), 80 .. 100 in the colour
// balance, then 100; a cancel at any report ends the run with
// STITCH_CANCELLED.

#include "model/StitchContext.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

class CImage;
class CPairAligner;

// The steps of a run, as an observer sees them.
enum class RegistrationStep {
    CoarsePass,    // level: the level of the coarse pass (the coarsest unless set finer)
    Refine,        // level: the level refined
    FocalEstimate, // level: the level estimated at (rotation model only)
    Fit,           // level: the level fitted
    ColourBalance, // level: the level the balance read
};

class CRegistration {
public:
    // Called after every step that succeeded.
    using StepObserver = std::function<void(RegistrationStep step, int nLevel)>;

    explicit CRegistration(CStitchContext *pContext) : m_pContext(pContext) {}
    ~CRegistration() = default;
    CRegistration(const CRegistration &) = delete;
    CRegistration &operator=(const CRegistration &) = delete;

    void SetObserver(StepObserver observer) { m_observer = std::move(observer); }

    // The whole registration with the context's model and focal length (the
    // rotation model estimates the focal length at every level). STITCH_OK,
    // STITCH_CANCELLED, STITCH_E_BADINPUT a level image missing, or the first
    // failure of a step; what the steps before wrote stays in the records.
    int Run();

    // Direct alignment of every neighbour pair at `nLevel`; sets the
    // start-finer flag when some pair overlaps by 13 pixels or less.
    int CoarsePass(int nLevel, bool *pbStartFiner);
    // `pAligner`, when given, is reloaded with the pair instead of a new
    // aligner being made for it.
    int AlignPairCoarse(CImage &a, CImage &b, PairSide side, CStitchImage &record, bool *pbStartFiner,
                        CPairAligner *pAligner = nullptr);
    // Where the features do not prove the coarse offset found, the window's
    // near edge (B on A, which the search never takes) where it scores
    // above the offset found, and, where the photos show features there,
    // the best offsets either side of it along the pair's direction
    // (`aligner` holds the pair, A's level image `a`) are witnessed, and the
    // one the features prove best (if any) is taken. Where they refute the
    // offset found, or show too few features there to tell (more than one)
    // and no more than half of those matched distinctly agree, and prove
    // none, the features are asked over the whole window.
    int WitnessCoarseOffset(const CPairAligner &aligner, CImage &a, CStitchImage &recordA, CStitchImage &recordB,
                            PairSide side, int nLevel, bool *pbStartFiner);
    // Makes the coarse offsets around every 2 x 2 block of a grid agree.
    void CloseGridLoops();

    // The inclusive window of offsets of B's origin in A searched for a pair
    // whose first photo is w x h at the level.
    static void CoarseWindow(int w, int h, PairSide side, int *pxMin, int *pyMin, int *pxMax, int *pyMax);

    // The level the loop starts at after the coarse pass.
    int FirstLevel() const { return m_nFirstLevel; }

    // Runs the coarse pass this many levels finer than the coarsest (not
    // finer than the working level), where photos whose overlaps shrink to
    // a few pixels at the coarsest level still show them. 0 unless set.
    void SetCoarseLevelsFiner(int nLevels) { m_nCoarseFiner = nLevels; }

    // The offsets the coarse pass takes for the pairs listed, unsearched.
    void SetProposedOffsets(std::vector<ProposedOffset> offsets) { m_proposed = std::move(offsets); }

    // The progress window (from, to) of each level of a loop from `nFirst`
    // down to `nFinest`: 20 .. 80 shared 1 : 3 : 9 ... in single precision,
    // truncated. Index 0 is the first (coarsest) level.
    static std::vector<std::pair<int, int>> LevelWindows(int nFirst, int nFinest);

private:
    bool Report(int nPercent);
    // The offset proposed for A -> B on `side`, or null.
    const ProposedOffset *Proposed(const CStitchImage &a, const CStitchImage &b, PairSide side) const;
    // The arrangement's offset for A -> B on `side` (CStitchContext::
    // m_arrangedAcross), or null.
    const ProposedOffset *Arranged(const CStitchImage &a, const CStitchImage &b, PairSide side) const;
    void Notify(RegistrationStep step, int nLevel)
    {
        if (m_observer) {
            m_observer(step, nLevel);
        }
    }

    CStitchContext *m_pContext;
    StepObserver m_observer;
    int m_nFirstLevel = -1;
    int m_nCoarseFiner = 0;
    std::vector<ProposedOffset> m_proposed;
    char m_bCancel = 0;
};
