#pragma once
// The tone operations, one family a file, for callers that use several:
// the tone object and its sRGB tables, histograms, automatic gain and
// levels, brightness, contrast and luma sharpening.

#include "ImageDescriptor.h"
#include "SharpenLuma.h"
#include "SrgbTables.h"
#include "ToneAutoGain.h"
#include "ToneAutoLevels.h"
#include "ToneBrightness.h"
#include "ToneContrast.h"
#include "ToneHistogram.h"
#include "ToneObject.h"
