#pragma once
// The stitch entry point's work, with an optional record of where the
// composition's time goes. StitchEngine_Stitch is this with no record;
// benchmarks hand one in to see the stages of the very same run.

#include "StitchEngine.h"

struct ComposeTimings;

int32_t RunStitch(CStitchContext *ctx, COLORREF background, int32_t *cols, int32_t *rows, QStringList *keptPaths,
                  STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount, uint16_t ***seamPaths,
                  int32_t *seamCount, RECT *crop, ComposeTimings *pTimings);
