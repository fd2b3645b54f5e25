#pragma once
// The stitch entry point's work, with an optional record of where the
// composition's time goes. StitchEngine_Stitch is this with no record;
// benchmarks hand one in to see the stages of the very same run.

#include "StitchEngine.h"

#include <functional>

class CRegistration;
struct ComposeTimings;

int32_t RunStitch(CStitchContext *ctx, COLORREF background, int32_t *cols, int32_t *rows, QStringList *keptPaths,
                  STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount, uint16_t ***seamPaths,
                  int32_t *seamCount, RECT *crop, ComposeTimings *pTimings);

// Runs `registerPhotos` with a registration over the context and confirms
// every link of the registered grid (registration/LinkConfirm.h): 0 when
// every link holds, the photos that could not be placed taken out and the
// rest registered again where a row or column allows it; -5 when the layout
// cannot be confirmed (the context names the weakest link); or the
// registration's own failure. A grid whose rows the coarse pass put at one
// offset from each other is registered again from one level finer before
// anything is dropped or refused.
int RegisterConfirmed(CStitchContext *ctx, const std::function<int(CRegistration &)> &registerPhotos);

// StitchEngine_SetImages without its size check: for tests of stages that
// take photos of sizes the interface refuses (the check itself is tested
// through the interface).
int32_t HandOverImages(CStitchContext *ctx, int32_t count, const QStringList &paths, const StitchImageSize *sizes);
