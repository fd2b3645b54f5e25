#pragma once
// Automatic levels: the automatic-gain curve applied to a picture.

#include "ImageDescriptor.h"
#include "ToneObject.h"

#include <cstdint>

// Apply the automatic-gain curve (formats 1 and 2).
int32_t ToneAdjustAutoLevels(CToneAdjust *tone, const ImageDescriptor *image);
int32_t ToneAdjustAutoLevelsArea(CToneAdjust *tone, const ImageAreaDescriptor *image);
