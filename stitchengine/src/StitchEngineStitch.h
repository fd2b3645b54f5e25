#pragma once
// What the entry points share: the photo sizes they take, and two doors
// into them for benchmarks and tests. RunStitch is StitchEngine_Stitch with
// an optional record of where the composition's time goes
// (StitchEngine_Stitch is this with no record; benchmarks hand one in to
// see the stages of the very same run). HandOverImages is
// StitchEngine_SetImages without its size check, for tests of stages that
// take photos of sizes the interface refuses (the check itself is tested
// through the interface).

#include "StitchEngine.h"

struct ComposeTimings;

int32_t RunStitch(CStitchContext *ctx, COLORREF background, int32_t *cols, int32_t *rows, QStringList *keptPaths,
                  STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount, uint16_t ***seamPaths,
                  int32_t *seamCount, RECT *crop, ComposeTimings *pTimings);

// Whether the engine takes photos of these sizes: the result of
// StitchEngine_CheckSizes, but photos small alike (every side positive, no
// spread) are taken (STITCH_OK). The pyramid follows the smallest photo, so
// a small photo among large ones would have every search run on the large
// ones nearly at full size, for minutes; a set of small photos alone is
// cheap.
int32_t CheckPhotoSizes(int32_t count, const StitchImageSize *sizes);

int32_t HandOverImages(CStitchContext *ctx, int32_t count, const QStringList &paths, const StitchImageSize *sizes);
