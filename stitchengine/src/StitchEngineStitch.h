#pragma once
// What the entry points share: the photo sizes they take, two doors into
// them for benchmarks and tests, and three with probes for tests. RunStitch
// is StitchEngine_Stitch with an optional record of where the composition's
// time goes (StitchEngine_Stitch is this with no record; benchmarks hand one
// in to see the stages of the very same run). HandOverImages is
// StitchEngine_SetImages without its size check, for tests of stages that
// take photos of sizes the interface refuses (the check itself is tested
// through the interface). RemoveRecords and ReorderRecords are
// StitchEngine_RemoveImages and StitchEngine_SetOrder with a probe called as
// their work starts (none from the entry points): neither calls back into
// the host, so a test's probe throws to see that no exception leaves them.
// SetControlPointsProbed is StitchEngine_SetControlPointList (and, with 3
// pairs, StitchEngine_SetControlPoints) with a probe called between the
// re-fit and its composition: the re-fit calls back into the host nowhere,
// so a test's probe throws to see that the re-fit is taken back.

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

using EntryProbe = void (*)();
int32_t RemoveRecords(CStitchContext *ctx, int32_t count, const int32_t *indices, EntryProbe probe);
int32_t ReorderRecords(CStitchContext *ctx, QStringList *paths, EntryProbe probe);
int32_t SetControlPointsProbed(CStitchContext *ctx, ControlPointPair *pairs, int32_t count, StitchCell cell,
                               bool toRight, STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount,
                               uint16_t ***seamPaths, int32_t *seamCount, RECT *crop, EntryProbe probe);
