#pragma once
// Two doors into the entry points for benchmarks and tests. RunStitch is
// StitchEngine_Stitch with an optional record of where the composition's
// time goes (StitchEngine_Stitch is this with no record; benchmarks hand one
// in to see the stages of the very same run). HandOverImages is
// StitchEngine_SetImages without its size check, for tests of stages that
// take photos of sizes the interface refuses (the check itself is tested
// through the interface).

#include "StitchEngine.h"

struct ComposeTimings;

int32_t RunStitch(CStitchContext *ctx, COLORREF background, int32_t *cols, int32_t *rows, QStringList *keptPaths,
                  STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount, uint16_t ***seamPaths,
                  int32_t *seamCount, RECT *crop, ComposeTimings *pTimings);

int32_t HandOverImages(CStitchContext *ctx, int32_t count, const QStringList &paths, const StitchImageSize *sizes);
