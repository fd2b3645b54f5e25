#pragma once
// CCompositionDriver turns the registered photos of one engine context into
// the panorama image: global alignment and straightening, canvas layout,
// drift correction, then a compositor (CStripCompositor, CGridCompositor or
// CAffineCompositor) that warps every photo onto the canvas, matches its
// colour to its neighbour, finds the seam against what is already there,
// pastes it through its mask and last crops the result to its valid area.
//
// The caller makes one object on its stack per composition, with the
// context and its finest pyramid level, calls Compose once and destroys it.
// Everything runs on the caller's thread; progress goes to the host.
//
// The driver is also the composition's transaction: the photos' geometry
// and colour state is snapshotted and restored when a later step fails, and
// around the strip and grid compositors the previous composition's scratch
// results are moved aside and either deleted (success) or put back
// (failure). The previous result image stays in the context until a new
// canvas replaces it.
//
// The state the pieces share (level, perimeter, canvas, blend records,
// axis, timings) is the driver's CCompositionState, handed to each piece.

#include "base/Matrix.h"
#include "base/Platform.h"
#include "composition/CompositionState.h"
#include "model/StitchImage.h"

#include <cstdint>

class CStitchContext;

class CCompositionDriver {
public:
    // What a recomposition saves of one cell before it changes anything:
    // its placement and the brightness differences to its neighbours.
    struct SnapshotEntry {
        Placement place;
        int32_t nDiffRight = 0;
        int32_t nDiffBelow = 0;
    };

    // The composition results of one cell, moved aside while a compositor
    // runs: its scratch slots with their rectangles, its place in the
    // panorama and its two seam paths.
    struct ResultEntry {
        ComposeSlots composeSlots;
        RECT rcPanorama = {0, 0, 0, 0};
        uint16_t *pSeamRight = nullptr;
        uint16_t *pSeamBelow = nullptr;
    };

    CCompositionDriver(CStitchContext *pContext, unsigned nLevel);
    CCompositionDriver(const CCompositionDriver &) = delete;
    CCompositionDriver &operator=(const CCompositionDriver &) = delete;

    // STITCH_OK or the failing step's StitchResult. bRecompose: the photos were composed
    // before and the user's control points have re-fitted their transforms.
    int Compose(bool bRecompose);

    // ---- The transaction ----
    // Snapshot of every cell (new[]; the caller deletes it) and of the
    // context's two canvas RECTs, then the quiet colour balance; its result
    // is returned (the colour tables come back from the snapshot when it
    // fails).
    int SnapshotForRecompose(SnapshotEntry **ppSnapshot, RECT *prcCanvasSaved, RECT *prcCanvas);
    void RestoreSnapshot(const SnapshotEntry *pSnapshot, const RECT *prcCanvasSaved, const RECT *prcCanvas);
    // Moves every record's composition results into a new[] array (the
    // caller deletes it) and clears them in the records. STITCH_OK, or
    // STITCH_E_MEMORY.
    int BackupResults(ResultEntry **ppBackup);
    // Deletes this run's results and puts the backup back.
    void RollBackResults(const ResultEntry *pBackup);
    // Deletes the backed-up results (scratch files and seam paths).
    void CommitResults(const ResultEntry *pBackup);

    // ---- Variants beside the compositors (see their types) ----
    // CAveragingCompositor: the strip pass without seams into the second
    // result. Needs the blend records and canvas of a layout.
    // No entry point calls this; the composition tests do.
    int ComposeWithoutSeams();
    // CStoreRecomposer: recomposes from the stored warped photos.
    // No entry point calls this; the composition tests do.
    int RecomposeFromStore();
    // CResultCrop: the result image cut to the context's crop RECT (or to a
    // RECT). A stitch hands the whole canvas out with its crop RECT instead
    // (CResultCrop::HandOverCanvas).
    // No entry point calls this; the composition tests do.
    int CropResult();
    // No entry point calls this; the composition tests do.
    int CropToRect(const RECT *pRect);

    // The state the pieces share (read by tests and hosts).
    CCompositionState &State() { return m_state; }
    const CCompositionState &State() const { return m_state; }

private:
    // The compositor step of Compose.
    int RunCompositor();
    void ReleaseIntermediateLevels();
    // Ends a compositor run whose working state is already released: rolls
    // the results back on failure, otherwise commits them and reports 100.
    // Frees the backup; returns nResult.
    int SettleResults(int nResult, ResultEntry *pBackup);
    // One run of the strip or grid compositor: checks the blend records,
    // sets the perimeter, backs the results up, composes with compose()
    // (which hands its canvas over when it succeeds; running out of memory
    // gives STITCH_E_MEMORY) and settles the results.
    template <typename Body>
    int RunWithBackup(Body compose);

    CCompositionState m_state;
};
