#pragma once
// The automatic gain: a gain and its curve derived from the histograms.

#include "ImageDescriptor.h"
#include "ToneObject.h"

#include <cstdint>

// Derives autoGain and autoGainCurve from the histograms and recorded size.
int32_t ToneAdjustAutoGain(CToneAdjust *tone);
