#pragma once
// CResultCrop: the crop of a composed canvas and the result it becomes.
// AutoCrop finds the rectangle of a canvas's coverage mask that photos
// cover; HandOverCanvas stores that rectangle as the context's crop and
// makes the canvas the context's result image; CropResult and CropToRect
// cut the result image down to a rectangle.

#include "base/KernelForm.h"
#include "base/Platform.h"

class CImage;
class CMask;
struct CCompositionState;

class CResultCrop {
public:
    explicit CResultCrop(const CCompositionState &state) : m_state(state) {}

    // The crop RECT (canvas pixels) of a composed canvas's coverage mask.
    RECT *AutoCrop(RECT *pOut, const CMask *pCanvasMask) const;
    // Crops a composed canvas (locked) and hands its image over as the
    // result: the canvas is unlocked and detached, the old result freed.
    void HandOverCanvas(CImage *pCanvas, const CMask *pCanvasMask);
    // The result image cut to the context's m_rcCrop (or a RECT) in a new
    // block that replaces it; the crop becomes the whole result.
    // STITCH_E_BADINPUT no result to attach, STITCH_E_INVALIDARG no new image
    // or nothing of the RECT inside the result. Only the composition driver's
    // variants of the same names call them; no entry point does.
    int CropResult();
    int CropToRect(const RECT *pRect);

    // The form of AutoCrop's mask reads; in the plain form bit by bit
    // throughout, the reference its faster reads are compared with.
    kernels::Form m_form = kernels::Best();

private:
    const CCompositionState &m_state;
};
