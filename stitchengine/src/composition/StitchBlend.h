#pragma once
// CStitchBlend turns the registered photos of one engine context into the
// panorama image: global alignment and straightening, canvas layout, drift
// correction, then a compositor that warps every photo onto the canvas,
// matches its colour to its neighbour, finds the seam against what is
// already there, pastes it through its mask and last crops the result to
// its valid area.
//
// The caller makes one object on its stack per composition, with the
// context and its finest pyramid level, calls Compose once and destroys it.
// Everything runs on the caller's thread; progress goes to the host.
//
// A recomposition is transactional: the photos' geometry and colour state
// is snapshotted and restored when a later step fails, and the previous
// composition's scratch results are moved aside by the compositor and
// either deleted (success) or put back (failure). The previous result image
// stays in the context until a new canvas replaces it.

#include "base/Matrix.h"
#include "base/Platform.h"
#include "model/BlendRecord.h"

#include <cstdint>
#include <memory>
#include <new>

class CImage;
class CMask;
class COverlapMatch;
class CSeamFinder;
class CStitchContext;
class CStitchImage;

// Wall time of the compositor's stages, in seconds; filled only when a
// caller hands CStitchBlend a record (benchmarks, the probe).
struct ComposeTimings {
    double dWarp = 0.0;
    double dColourMatch = 0.0;
    double dTrim = 0.0;
    double dScratchWrites = 0.0;
    double dSeam = 0.0;      // seam search and band blend
    double dBandBlend = 0.0; // of dSeam: the band blend
    double dCrop = 0.0;
    uint64_t nScratchBytes = 0;
};

class CStitchBlend {
public:
    // What a recomposition saves of one cell before it changes anything.
    struct SnapshotEntry {
        CMatrix3 mGlobal;
        RECT rcPanorama;
        int32_t nBrightness;
        int32_t nDiffRight;
        int32_t nDiffBelow;
        uint8_t lutBlue[256];
        uint8_t lutGreen[256];
        uint8_t lutRed[256];
    };

    // The composition results of one cell, moved aside while a compositor
    // runs.
    struct ResultEntry {
        RECT rcPanorama;
        int32_t nSlotImage;
        int32_t nSlotMask;
        int32_t nSlotMap;
        uint16_t *pSeamRight;
        RECT rcStrip;
        int32_t nSlotStripImageA;
        int32_t nSlotStripMaskA;
        int32_t nSlotStripImageB;
        int32_t nSlotStripMaskB;
        int32_t nSlotMapBelow;
        uint16_t *pSeamBelow;
        RECT rcWrap;
        int32_t nSlotWrapImage;
        int32_t nSlotWrapMask;
    };

    CStitchBlend(CStitchContext *pContext, unsigned nLevel);
    ~CStitchBlend();
    CStitchBlend(const CStitchBlend &) = delete;
    CStitchBlend &operator=(const CStitchBlend &) = delete;

    // 0 or a negative StitchResult. bRecompose: the photos were composed
    // before and the user's control points have re-fitted their transforms.
    int Compose(bool bRecompose);

    // Snapshot of every cell (new[]; the caller deletes it) and of the
    // context's two canvas RECTs, then the quiet colour balance; its result
    // is returned (the colour tables come back from the snapshot when it
    // fails).
    int SnapshotForRecompose(SnapshotEntry **ppSnapshot, RECT *prcCanvasSaved, RECT *prcCanvas);
    void RestoreSnapshot(const SnapshotEntry *pSnapshot, const RECT *prcCanvasSaved, const RECT *prcCanvas);
    // Moves every record's composition results into a new[] array (the
    // caller deletes it) and clears them in the records. 0, or -1001.
    int BackupResults(ResultEntry **ppBackup);
    // Deletes this run's results and puts the backup back.
    void RollBackResults(const ResultEntry *pBackup);
    // Deletes the backed-up results (scratch files and seam paths).
    void CommitResults(const ResultEntry *pBackup);

    // ---- Warps: one photo onto its place in the panorama ----
    // The photo is a locked 24-bit image of its working level; d its cell
    // index. The out image (locked, background-filled) and mask belong to
    // the caller once handed out, also when the warp fails later.
    // 0, -1 cancelled, -2 the out image cannot be created, -1001 the mask
    // cannot be allocated.
    int WarpRow(CImage *pPhoto, CStitchImage *pRecord, int d, CImage **ppOut, CMask **ppMask, bool *pbLocked, int nFrom,
                int nTo);
    int WarpColumn(CImage *pPhoto, CStitchImage *pRecord, int d, CImage **ppOut, CMask **ppMask, bool *pbLocked,
                   int nFrom, int nTo);
    int WarpGrid(CImage *pPhoto, CStitchImage *pRecord, int d, CImage **ppOut, CMask **ppMask, bool *pbLocked,
                 int nFrom, int nTo);

    // The warps' sampler: photo position (u, w) (columns, rows as stored)
    // of a locked 24-bit photo, each source byte through the record's
    // colour tables, bilinear in 1/256 steps, plus the brightness offset,
    // clamped. False (nothing written) where the position has no full 2 x 2
    // neighbourhood or is not finite.
    static bool SamplePhoto(const CImage &photo, const CStitchImage &record, int nBrightness, double u, double w,
                            BYTE *pOut);

    // ---- Strip compositor: row, column and closed 360 degree row ----
    int ComposeStrip();
    // A background-filled, locked 24-bit image and a clear mask of the
    // place's size. 0, -2 (no image), -1001 (no mask).
    int CreateCanvas(CImage **ppImage, CMask **ppMask, const RECT *pPlace, bool *pbLocked);
    // The canvas that takes the photos of the closed row past the perimeter.
    int CreateWrapCanvas(CImage **ppImage, CMask **ppMask, RECT *pWrapRect, bool *pbLocked);
    // Copies every source pixel of the region whose mask bit is set into the
    // destination and sets its bit there. The region is clipped to both
    // places.
    static void PasteThroughMask(const RECT *pRegion, const RECT *pSrcPlace, const RECT *pDstPlace, CImage *pSrc,
                                 CMask *pSrcMask, CImage *pDst, CMask *pDstMask);
    int MatchColourToPrevious(int nCol, int nRow, const RECT *pPhotoPlace, COverlapMatch *pWorkspace);
    int SeamToPrevious(int nCol, int nRow, const RECT *pPhotoPlace, const RECT *pWrapRect, CSeamFinder *pOnCanvas,
                       CSeamFinder *pOnWrap, int nFrom, int nTo);
    // Cuts the current photo back where the photo two places before still
    // reaches the overlap of the other two. True with a new image (locked)
    // and mask in the out arguments and the record's RECT updated.
    bool TrimAgainstSecondPrevious(int nCol, int nRow, bool bAlongRow, CImage *pImage, CMask *pMask, CImage **ppOut,
                                   CMask **ppOutMask);
    int CloseWrap(const RECT *pWrapRect, CImage *pWrapImage, CMask *pWrapMask, const RECT *pCanvasPlace,
                  CImage *pCanvas, CMask *pCanvasMask, int nFrom, int nTo);

    // ---- Grid compositor: the tile grid ----
    int ComposeGrid();
    // The seam of the photo at (nCol, nRow) placed at pPlace: with its left
    // neighbour (bLeftRight; pOtherPlace is where the canvas or row strip
    // lies), or, for the row strip placed at pPlace, with the row above
    // (pOtherPlace is that row's RECT; the seam goes to the row's first
    // photo). 0 when there is no neighbour, else the seam finder's result.
    int SeamInGrid(int nCol, int nRow, const RECT *pPlace, const RECT *pOtherPlace, CSeamFinder *pFinder,
                   bool bLeftRight, int nFrom, int nTo);
    // The progress windows of the grid: row nRow's (rowLo, rowHi) and cell
    // (nCol, nRow)'s (lo, hi). Rows after the first keep the last two fifths
    // of their window for the row strip's seam.
    static void GridProgressWindows(int nRows, int nCols, int nRow, int nCol, int *pnRowLo, int *pnRowHi, int *pnLo,
                                    int *pnHi);

    // ---- Affine compositor: the affine creation mode ----
    // Every photo mapped by the first two rows of its m_mGlobal straight
    // into the canvas, neighbours feathered across narrow zones. 0, -1
    // cancelled, -2 no canvas or a level that cannot be attached, -3 a
    // missing level, -1001 no canvas mask.
    int ComposeAffine();
    // The blend zones of the photo at (nCol, nRow) placed at *pPlace: outer
    // (startL, startU, lastX, lastY): the first column of the left zone, the
    // first row of the upper zone, the last column and row the photo may
    // write; inner (endL, endU, startR, startD): the column after the left
    // zone, the row after the upper zone, the first column of the right
    // zone and the first row of the lower zone. A missing neighbour's zone
    // lies 2^30 away. *pPlace is clipped to the zones.
    void AffineBlendZones(const CStitchImage *pRecord, int nCol, int nRow, RECT *pPlace, RECT *pOuter,
                          RECT *pInner) const;
    // Draws one photo into the locked canvas and its coverage mask: the new
    // photo fades in across the left zone and, over covered pixels, across
    // the upper zone; elsewhere it overwrites. A transform without an
    // inverse draws nothing. 0, -1, -2 or -3.
    int WarpAffineFeathered(CStitchImage *pRecord, int nCol, int nRow, const RECT *pPlace, const RECT *pOuter,
                            const RECT *pInner, CImage *pCanvas, CMask *pCanvasMask, int nFrom, int nTo);

    // ---- Variants beside the compositors ----
    // The strip compositor's pass without seams, trimming or backup: every
    // photo warped, colour-matched and stored in new slots, pasted whole and
    // averaged over what is already there (the closed row's photos past the
    // perimeter through a wrap canvas averaged in at the end). The canvas
    // becomes the context's second result m_hCanvas2 and the new slots the
    // records' m_nSlotImage and m_nSlotMask. Needs the blend records and
    // canvas of a layout. 0 or the first failure (the records then keep
    // their slots).
    int ComposeWithoutSeams();
    // PasteThroughMask, but where the destination bit is already set each
    // channel becomes (destination + source) >> 1.
    static void PasteAveraging(const RECT *pRegion, const RECT *pSrcPlace, const RECT *pDstPlace, CImage *pSrc,
                               CMask *pSrcMask, CImage *pDst, CMask *pDstMask);
    // Recomposes from the stored warped photos: trims them (0 to 20), then
    // photo by photo seams each against the canvas and pastes it (the closed
    // row only left of the perimeter; its first photo is seamed against the
    // part past the perimeter at the end). Crops the second result to this
    // canvas when it differs from the context's. The canvas becomes the
    // result image. 0, -1 (the result and every seam released), -2 a failed
    // trim or canvas, -3 a photo not stored.
    int RecomposeFromStore();
    // From the last triple down: each stored photo is cut where the overlap
    // of the next two begins (right edges along a row, bottom edges along a
    // column; round the ring in the closed row). 0, -1 or -2.
    int TrimStoredImages(int nFrom, int nTo);
    // Cuts stored photo n (along the row or down the column) back to where
    // rcNext and rcAfter begin to overlap; true also when nothing is cut.
    bool TrimStoredImage(int n, const RECT &rcNext, const RECT &rcAfter, bool bAlongRow);
    // The closed row's first photo seamed against the part of the passing
    // photo beyond the perimeter; its seamed overlap written to the canvas.
    int SeamWrapFromStore(CStitchImage *pPassing, CImage *pCanvas, CMask *pCanvasMask, int nFrom, int nTo);
    // m_hCanvas2 (placed at the context's canvas) cut to this object's canvas.
    int CropSecondResult();
    // Frees the result image, every right seam and every stored cost map.
    void ReleaseSeamResults();
    // The result image cut to m_rcCrop (or a RECT) in a new block that
    // replaces it; the crop becomes the whole result. -3 no result to
    // attach, -2 no new image or nothing of the RECT inside the result.
    int CropResult();
    int CropToRect(const RECT *pRect);

    // The crop RECT (canvas pixels) of a composed canvas's coverage mask.
    RECT *AutoCrop(RECT *pOut, const CMask *pCanvasMask) const;

    // ---- State (read by tests and hosts) ----
    unsigned m_nLevel;
    int32_t m_lPerimeter = 0;
    double m_dRadius = 0.0;
    RECT m_rcCanvas;
    CBlendRecord *m_pBlendRecords = nullptr; // new[] of m_nBlendRecords
    int32_t m_nBlendRecords = 0;
    CVector3 *m_pAxis = nullptr;
    CStitchContext *m_pContext;
    // Optional stage timings (not owned).
    ComposeTimings *m_pTimings = nullptr;

private:
    int CellCount() const;
    int LayoutType() const;
    // Sets the perimeter and radius from the focal length and level.
    void SetPerimeter();
    // The compositor step of Compose.
    int RunCompositor();
    int AddStripPhoto(int nCol, int nRow, int d, int nCells, struct StripRun &run);
    int AddGridPhoto(int nCol, int nRow, int lo, int hi, struct GridRun &run);
    int WarpFrame(int nKind, CImage *pPhoto, CStitchImage *pRecord, int d, CImage **ppOut, CMask **ppMask,
                  bool *pbLocked, int nFrom, int nTo);
    void ReleaseIntermediateLevels();
    // Crops a composed canvas and hands its image over as the result.
    void HandOverCanvas(CImage *pCanvas, const CMask *pCanvasMask);
    // Ends a compositor run whose working state is already released: rolls
    // the results back on failure, otherwise commits them and reports 100.
    // Frees the backup; returns nResult.
    int SettleResults(int nResult, ResultEntry *pBackup);
    // One run of the strip or grid compositor: checks the blend records,
    // sets the perimeter, backs the results up into a new Run, composes
    // with compose(run) (running out of memory gives -1001), hands the
    // canvas over when it succeeded and settles the results. A Run holds
    // pBackup and canvas and releases its working state when destroyed.
    template <typename Run, typename Body>
    int RunWithBackup(Body compose);
};

template <typename Run, typename Body>
int CStitchBlend::RunWithBackup(Body compose)
{
    if (m_pBlendRecords == nullptr || CellCount() <= 0 || m_nBlendRecords < CellCount()) {
        return STITCH_E_BADINPUT;
    }
    SetPerimeter();
    std::unique_ptr<Run> run(new (std::nothrow) Run());
    if (!run) {
        return STITCH_E_MEMORY;
    }
    int nResult = BackupResults(&run->pBackup);
    if (nResult != STITCH_OK) {
        return nResult;
    }
    try {
        nResult = compose(*run);
    } catch (const std::bad_alloc &) {
        nResult = STITCH_E_MEMORY;
    }
    if (nResult == STITCH_OK) {
        HandOverCanvas(run->canvas.pImage, run->canvas.pMask);
        run->canvas.bLocked = false;
    }
    ResultEntry *pBackup = run->pBackup;
    run.reset();
    return SettleResults(nResult, pBackup);
}

// Sets the border pixels of a RECT in a locked 24-bit image to green (blue
// 0, green 255, red 0): rows top and bottom - 1, columns left and right - 1.
// Pixels outside the image are left out.
void DrawRectOutline(CImage *pImage, const RECT *pRect);
