#pragma once
// The plain stitch of the probe's stitch command, for the commands that work
// on a stitched panorama: the program's road through the engine's public
// header. The photos are decoded with
// their orientation applied (at 1/2 or 1/4 for scale 1 or 2, handed to a
// context of scale option 0, so half size gives a half-size panorama),
// handed over, arranged (automatic grid, at most 4 x 4) and stitched on a
// black background.

#include "support_host.h"

#include "StitchEngine.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace probe {

struct StitchRun {
    EngineHost host;
    CStitchContext *ctx = nullptr;
    QStringList order;
    QStringList kept;
    int32_t cols = 0;
    int32_t rows = 0;
    STITCH_HANDLE result = nullptr;
    RECT *overlaps = nullptr;
    int32_t overlapCount = 0;
    uint16_t **seams = nullptr;
    int32_t seamCount = 0;
    RECT crop = {0, 0, 0, 0};

    StitchRun() = default;
    StitchRun(const StitchRun &) = delete;
    StitchRun &operator=(const StitchRun &) = delete;
    ~StitchRun() { StitchEngine_Destroy(ctx); }
};

enum class StitchFailure {
    None,
    Usage,  // a photo could not be read: `message` says which and why
    Engine, // an engine step failed: `code` and `message`
};

// Decodes `paths` at `scale` into `host` on several threads and gives their
// sizes in order; false with the first unreadable photo and why in `message`.
bool decodeForStitch(EngineHost &host, const QStringList &paths, int scale, std::vector<StitchImageSize> *sizes,
                     QString *message);

// Runs the stitch of `paths` in `mode` at `scale` into `run`. On failure
// `*code` holds the engine's code (for Engine) and `*message` the reason.
StitchFailure stitchPhotos(int mode, int scale, const QStringList &paths, StitchRun &run, int *code, QString *message);

// The result DIB's size (0 x 0 when it cannot be read).
void resultSize(STITCH_HANDLE hResult, int *pnWidth, int *pnHeight);

} // namespace probe
