#pragma once
// CAffineCompositor composes the engine's affine creation mode: every photo
// is mapped by the first two rows of its m_place.mGlobal straight into the
// canvas, and neighbours are feathered across narrow zones centred between
// them. No warped images, scratch slots or colour tables; no result backup.
// CCompositionDriver runs it with the blend records and canvas of a layout.

#include "base/Platform.h"

class CImage;
class CMask;
class CStitchImage;
struct CCompositionState;

class CAffineCompositor {
public:
    explicit CAffineCompositor(CCompositionState &state) : m_state(state) {}

    // STITCH_OK; STITCH_CANCELLED; STITCH_E_BADINPUT without blend records
    // or when a level is missing; STITCH_E_INVALIDARG when the canvas cannot
    // be made or a level cannot be attached; STITCH_E_MEMORY when there is no
    // memory for the canvas. On success the canvas is the context's result
    // and every level is released.
    int Compose();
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
    // inverse draws nothing. STITCH_OK, STITCH_CANCELLED, STITCH_E_INVALIDARG
    // (the level cannot be attached) or STITCH_E_BADINPUT (the level is
    // missing).
    int WarpAffineFeathered(CStitchImage *pRecord, int nCol, int nRow, const RECT *pPlace, const RECT *pOuter,
                            const RECT *pInner, CImage *pCanvas, CMask *pCanvasMask, int nFrom, int nTo);

private:
    CCompositionState &m_state;
};
