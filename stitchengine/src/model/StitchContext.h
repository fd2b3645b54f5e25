#pragma once
// The engine's project model: the context behind a StitchEngine handle, with
// the grid of photo records (model/ImageGrid.h, model/StitchImage.h) and the
// two output lists of a composition (overlap rectangles and seam paths).

#include "StitchTypes.h"
#include "base/Matrix.h"
#include "base/Platform.h"
#include "image/EngineGlobals.h"
#include "image/ScratchFolder.h"
#include "image/ScratchStore.h"
#include "model/ControlPoints.h"
#include "model/FeatureStore.h"
#include "model/ImageGrid.h"
#include "model/StitchImage.h"
#include "model/WitnessStore.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

enum StitchModel : int32_t {
    MODEL_ROTATION = 0,
    MODEL_AFFINE = 1,
    MODEL_FIXED_FOCAL = 2,
};

enum CompositorMode : int32_t {
    COMPOSITOR_STRIP = 1,
    COMPOSITOR_GRID = 2,
    COMPOSITOR_AFFINE = 3,
};

// The weakest link the last stitch could not confirm: the photos' paths and
// its score; empty when every link held.
struct UnconfirmedLink {
    QString strPathA;
    QString strPathB;
    double dScore = 0.0;

    void Clear()
    {
        strPathA.clear();
        strPathB.clear();
        dScore = 0.0;
    }
};

// What SnapshotPair saves of a pair and of the grid's pair transforms.
struct PairSnapshot {
    PairPointSet pts;
    int32_t nModel = 0;
    double dFocal = 0.0;
    double *pTransforms = nullptr; // n x 9 doubles
    int32_t nTransforms = 0;

    PairSnapshot() = default;
    ~PairSnapshot() { delete[] pTransforms; }
    PairSnapshot(const PairSnapshot &) = delete;
    PairSnapshot &operator=(const PairSnapshot &) = delete;
};

// How the refinement measures a pair's points: with the patch search's
// fixed bounds (the faint ones only where those match too few), or with
// both and the set that keeps more points (content faint enough, as under
// fog, that the few patches the fixed bounds take match by chance).
enum class PairMeasure { Fixed, FaintToo };

// An offset a pair is given rather than found by the registration's own
// search: the one the photos' own features give a pair whose registered
// link could not be confirmed (the correlation search found its offset
// nowhere it looks), or the one the arrangement found reaching further
// across than the registration looks. B's origin in A at the coarsest
// level. The coarse pass takes it for that pair instead of searching; the
// link is then confirmed as any other. A link the features prove at the
// coarse pass's offset, which the refinement lost, is also measured again
// with the faint bounds (PairMeasure::FaintToo).
struct ProposedOffset {
    QString strPathA;
    QString strPathB;
    PairSide side = PairSide::Right;
    POINT at = {0, 0};
    PairMeasure measure = PairMeasure::Fixed;
};

class CStitchContext {
public:
    int32_t m_nCompositor = COMPOSITOR_STRIP;
    int32_t m_nScaleOption = 0;
    uint8_t m_bDriftCorrection = 1;
    uint8_t m_bAutoGrid = 1;
    int32_t m_nModel = MODEL_ROTATION;
    double m_dFocal = 0.0;
    int32_t m_bFinetune = 0;
    CImageGrid m_grid;
    COLORREF m_crBackground = 0xFFFFFF;
    STITCH_HANDLE m_hCanvas2 = nullptr;
    STITCH_HANDLE m_hResult = nullptr;
    RECT m_rcCanvas = {0, 0, 0, 0};
    RECT m_rcCanvasSaved = {0, 0, 0, 0};
    RECT m_rcCrop = {0, 0, 0, 0};
    RECT *m_pOverlapRects = nullptr;    // new[]
    uint16_t **m_ppSeamPaths = nullptr; // new[]; points into the records
    int32_t m_nSeamPaths = 0;
    int32_t m_nCoarsestLevel = -1;
    int32_t m_nFinestLevel = -1;
    CScratchStore m_scratch;
    // This context's own scratch folder under the shared root, and its path
    // (empty while none is held).
    CScratchFolder m_tempFolder;
    QString m_strTempFolder;
    int32_t m_nDetectLevel = -1;
    UnconfirmedLink m_unconfirmed;
    // The feature witness's look at each photo, kept from the hand-over to
    // the next (a cache: looking at a photo changes nothing else).
    mutable CWitnessStore m_witness;
    // A row, column or ring the arrangement could only order without photos
    // it set aside: it holds m_nArrangedCount photos, the first
    // m_nArrangedKept of them ordered, the rest to be dropped by the stitch
    // of that shape. 0 and 0 when nothing is to be dropped.
    int32_t m_nArrangedCount = 0;
    int32_t m_nArrangedKept = 0;
    // The order applied last holds only blind to the photos' exposure: the
    // arrangement found its links matching copies of the photos on a
    // logarithmic scale (image/LogScale.h), and the registration's coarse
    // pass aligns the pairs on such copies too.
    uint8_t m_bOrderBlindToExposure = 0;
    // The links of the order applied last where the arrangement reached
    // further across the line than its usual windows to find them, or found
    // it only past links the photos' features refuted (a repeated pattern
    // matched a period off more cheaply than the true neighbours): the
    // registration's coarse pass starts those links where the arrangement
    // found them, which its own search may miss the same way.
    std::vector<ProposedOffset> m_arrangedAcross;
    // Every link of the row, column or ring order applied last, where the
    // arrangement found it (the coarsest level): a link the registration
    // put elsewhere and the confirmation refuses is tried there again where
    // the photos' features prove that place (registration/LinkConfirm.h).
    std::vector<ProposedOffset> m_arrangedLinks;
    // The photos' scale-invariant features, found where a check needs them
    // (registration/FeatureMatch.h); gone with the photos.
    CFeatureStore m_features;

    CStitchContext() = default;
    ~CStitchContext();
    CStitchContext(const CStitchContext &) = delete;
    CStitchContext &operator=(const CStitchContext &) = delete;

    // Coarsest and finest pyramid level from the photos' sizes.
    void CalcLevelRange(int nCount, const StitchImageSize *pSizes);

    // Scratch files, levels and records gone; count 0. Shape and level range stay.
    void Reset();
    // A photo the registration dropped: its scratch files, levels and lists.
    void ReleaseRecord(CStitchImage &record);
    void ReleaseDroppedRecords(int nOldCols, int nOldRows);
    // Puts the records into the order of `paths` (at least m_nCount entries).
    int ReorderByPaths(const QStringList &paths);
    // The same after a cancelled stitch: the caller's shape comes back first.
    int ReorderByPaths(const QStringList &paths, int nCols, int nRows);

    int SnapshotPair(int64_t cell, PairSide side, PairSnapshot &snapshot) const;
    int RestorePair(int64_t cell, PairSide side, bool bTransformsUntouched, PairSnapshot &snapshot);

    // The overlap list of the last composition (canvas pixels); replaces the
    // previous array. STITCH_OK, or STITCH_E_BADINPUT when a grid cell is
    // empty.
    int BuildOverlapRects(RECT **ppRects, int *pnCount);
    // The seam list: points at the records' SeamPaths (null = no seam).
    int BuildSeamPaths(uint16_t ***pppPaths, int *pnCount);
    // Frees the seam list (the paths stay with the records).
    void FreeSeamPathList();
    // Frees the SeamPath a record field holds, turns every entry of the seam
    // list that points at it into null, and stores pPath in the field.
    void ReplaceSeamPath(uint16_t *&pField, uint16_t *pPath);

    // Scratch files.
    void RemoveScratchFile(int nSlot);
    // Removes the files behind the slots; the slot numbers stay.
    void RemoveSlotFiles(const ComposeSlots &composeSlots);
    // Removes the record's files and sets its slots to -1.
    void RemoveRecordScratch(CStitchImage &record);
    void RemoveAllScratch();
    void FreeResults();

    // Makes this context's own scratch folder under "<cache>/Panorama"
    // (sweeping away the folders of contexts that no longer live) and
    // records its path in m_strTempFolder and the store; a folder held
    // already is kept while it exists. On failure the store's failure is
    // set to STITCH_E_SCRATCH or STITCH_E_SCRATCHFULL.
    bool EnsureTempFolder();
    // Removes this context's scratch folder with all files in it.
    void RemoveTempFolder();
    // An operation's result as the host sees it: a failure that followed a
    // failed scratch write is reported as that write's failure.
    int32_t WithScratchFailure(int32_t nResult) const
    {
        return nResult != STITCH_OK && nResult != STITCH_CANCELLED && m_scratch.Failure() != 0 ? m_scratch.Failure()
                                                                                               : nResult;
    }
    // A blank result canvas offered to the host when none is held.
    bool PrepareResultImage();

private:
    int PairTransformCount() const;
};
