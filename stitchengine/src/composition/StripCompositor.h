#pragma once
// CStripCompositor composes the row, column and closed 360 degree row:
// photo by photo it warps, matches the colour to the previous photo, trims
// where the photo two places before still reaches, stores the warped photo
// in scratch slots, seams it against what is already composed and pastes it
// through its mask; the closed row keeps a second canvas for the photos past
// the perimeter and closes the ring at the end. Last it crops and hands the
// canvas to the context.
//
// CCompositionDriver runs it with the blend records and canvas of a layout,
// the perimeter set and the previous results backed up. Its steps serve the
// variants beside it too (CAveragingCompositor, CStoreRecomposer).

#include "base/Platform.h"

class CImage;
class CMask;
class COverlapMatch;
class CSeamFinder;
struct CCompositionState;
struct StripRun;

class CStripCompositor {
public:
    explicit CStripCompositor(CCompositionState &state) : m_state(state) {}

    // STITCH_OK, or the first failure (STITCH_CANCELLED, STITCH_E_INVALIDARG
    // image creation or attachment, STITCH_E_MEMORY no memory for the run or
    // a canvas, STITCH_E_BADINPUT level load, or a failure of colour match,
    // seam finding or the wrap step). On success the canvas is the context's
    // result.
    int Compose();

    // The canvas that takes the photos of the closed row past the perimeter.
    int CreateWrapCanvas(CImage **ppImage, CMask **ppMask, RECT *pWrapRect, bool *pbLocked);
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

private:
    int AddStripPhoto(int nCol, int nRow, int d, int nCells, StripRun &run);

    CCompositionState &m_state;
};
