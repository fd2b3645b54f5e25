#pragma once
// The stitch modes (StitchMode: STITCH_HORIZONTAL, STITCH_VERTICAL,
// STITCH_360, STITCH_TILE) and the output size options (ScaleOption:
// SCALE_ORIGINAL, SCALE_HALF, SCALE_QUARTER) the photo-selection frames
// offer. They are the engine's own values, declared once in its header, so
// that a frame and the project can meet in one unit.

#include "StitchEngine.h"
