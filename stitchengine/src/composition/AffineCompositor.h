#pragma once
// CAffineCompositor composes the engine's affine creation mode: every photo
// is mapped by the first two rows of its m_mGlobal straight into the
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

    // 0, -1 cancelled, -2 no canvas or a level that cannot be attached, -3
    // a missing level, -1001 no canvas mask. On success the canvas is the
    // context's result and every level is released.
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
    // inverse draws nothing. 0, -1, -2 or -3.
    int WarpAffineFeathered(CStitchImage *pRecord, int nCol, int nRow, const RECT *pPlace, const RECT *pOuter,
                            const RECT *pInner, CImage *pCanvas, CMask *pCanvasMask, int nFrom, int nTo);

private:
    CCompositionState &m_state;
};
