#pragma once
// The stitch entry point's work, with an optional record of where the
// composition's time goes. StitchEngine_Stitch is this with no record;
// benchmarks hand one in to see the stages of the very same run.

#include "StitchEngine.h"

#include <functional>

struct ComposeTimings;

int32_t RunStitch(CStitchContext *ctx, COLORREF background, int32_t *cols, int32_t *rows, QStringList *keptPaths,
                  STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount, uint16_t ***seamPaths,
                  int32_t *seamCount, RECT *crop, ComposeTimings *pTimings);

// Runs `registerPhotos` and confirms every link of the registered grid
// (registration/LinkConfirm.h): 0 when every link holds, the photos that
// could not be placed taken out and the rest registered again where a row
// or column allows it; -5 when the layout cannot be confirmed (the
// context names the weakest link); or the registration's own failure.
int RegisterConfirmed(CStitchContext *ctx, const std::function<int()> &registerPhotos);

// StitchEngine_SetImages without its size check: for tests of stages that
// take photos of sizes the interface refuses (the check itself is tested
// through the interface).
int32_t HandOverImages(CStitchContext *ctx, int32_t count, const QStringList &paths, const StitchImageSize *sizes);
