#pragma once
// CPhotoWarp maps one photo onto its place in the panorama: every panorama
// pixel of the photo's blend record is mapped back into the photo (row and
// closed row: cylinder about the vertical axis; column: cylinder about the
// horizontal axis; grid: the projection's surface) and sampled bilinearly
// through the photo's colour tables. It reads the composition's state (the
// blend records, level, radius and axis) and writes only its out image and
// mask.

#include "base/Platform.h"
#include "composition/WarpRows.h"

class CImage;
class CMask;
class CStitchImage;
struct CCompositionState;

class CPhotoWarp {
public:
    // The inner loops take their vector form where the processor has one
    // unless told to take the plain one (the tests compare the two).
    explicit CPhotoWarp(const CCompositionState &state, kernels::Form form = kernels::Best())
        : m_state(state), m_form(form)
    {
    }

    // The photo is a locked 24-bit image of its working level; d its cell
    // index. The out image (locked, background-filled) and mask belong to
    // the caller once handed out, also when the warp fails later.
    // STITCH_OK; STITCH_CANCELLED; STITCH_E_INVALIDARG for a photo that is
    // not 24-bit or a cell without a blend record, or when the out image
    // cannot be created; STITCH_E_GEOMETRY for a place without area or
    // spans; STITCH_E_MEMORY when the image or mask cannot be allocated.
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

private:
    int WarpFrame(int nKind, CImage *pPhoto, CStitchImage *pRecord, int d, CImage **ppOut, CMask **ppMask,
                  bool *pbLocked, int nFrom, int nTo);

    const CCompositionState &m_state;
    kernels::Form m_form;
};
