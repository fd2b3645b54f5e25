#pragma once
// CStoreRecomposer recomposes a strip composition from its stored warped
// photos: it trims them (progress 0 to 20), then photo by photo seams each
// against the canvas and pastes it (the closed row only left of the
// perimeter; its first photo is seamed against the part past the perimeter
// at the end). It crops the second result to its canvas when that differs
// from the context's, and the canvas becomes the result image.

#include "base/Platform.h"

class CImage;
class CMask;
class CStitchImage;
struct CCompositionState;

class CStoreRecomposer {
public:
    explicit CStoreRecomposer(CCompositionState &state) : m_state(state) {}

    // STITCH_OK; STITCH_CANCELLED (the result and every seam released);
    // STITCH_E_INVALIDARG a failed trim or canvas; STITCH_E_MEMORY no memory
    // for the canvas or a seam; STITCH_E_BADINPUT a tile grid, no photo or a
    // photo not stored; or a seam's failure.
    int Recompose();
    // From the last triple down: each stored photo is cut where the overlap
    // of the next two begins (right edges along a row, bottom edges along a
    // column; round the ring in the closed row). STITCH_OK, STITCH_CANCELLED
    // or STITCH_E_INVALIDARG.
    int TrimStoredImages(int nFrom, int nTo);
    // Cuts stored photo n (along the row or down the column) back to where
    // rcNext and rcAfter begin to overlap; true also when nothing is cut.
    bool TrimStoredImage(int n, const RECT &rcNext, const RECT &rcAfter, bool bAlongRow);
    // The closed row's first photo seamed against the part of the passing
    // photo beyond the perimeter; its seamed overlap written to the canvas.
    int SeamWrapFromStore(CStitchImage *pPassing, CImage *pCanvas, CMask *pCanvasMask, int nFrom, int nTo);
    // m_hCanvas2 (placed at the context's canvas) cut to this state's canvas.
    int CropSecondResult();
    // Frees the result image, every right seam and every stored cost map.
    void ReleaseSeamResults();

private:
    CCompositionState &m_state;
};
