#pragma once
// The histograms of a picture's linear values, the input of the automatic
// gain.

#include "ImageDescriptor.h"
#include "ToneObject.h"

#include <cstdint>

// Histograms of the linear values, 256 bins each (formats 1 and 2).
int32_t ToneAdjustAnalyse(CToneAdjust *tone, const ImageDescriptor *image);
// The same over an area, recording the full size; `clear` false adds the
// counts to the histograms already there.
int32_t ToneAdjustAnalyseArea(CToneAdjust *tone, const ImageAreaDescriptor *image, bool clear);
