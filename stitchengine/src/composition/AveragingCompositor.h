#pragma once
// CAveragingCompositor: the strip compositor's pass without seams, trimming
// or backup. Every photo is warped, colour-matched and stored in new slots,
// pasted whole and averaged over what is already there (the closed row's
// photos past the perimeter through a wrap canvas averaged in at the end).
// The canvas becomes the context's second result m_hCanvas2 and the new
// slots the records' m_slots[ComposeSlot::Image] and m_slots[ComposeSlot::Mask].

#include "base/Platform.h"

class CImage;
class CMask;
struct CCompositionState;

class CAveragingCompositor {
public:
    explicit CAveragingCompositor(CCompositionState &state) : m_state(state) {}

    // Needs the blend records and canvas of a layout. STITCH_OK or the first
    // failure (the records then keep their slots).
    int Compose();
    // As composeparts::PasteThroughMask, but where the destination bit is
    // already set each channel becomes (destination + source) >> 1.
    static void PasteAveraging(const RECT *pRegion, const RECT *pSrcPlace, const RECT *pDstPlace, CImage *pSrc,
                               CMask *pSrcMask, CImage *pDst, CMask *pDstMask);

private:
    CCompositionState &m_state;
};
