#pragma once
// The plain stitch as the test host runs it, for the probe's commands and
// the benchmarks: the program's stitch steps (VtStitchSteps) through the
// engine's public header. The photos are decoded by the program's engine
// host with their orientation applied (at 1/2 or 1/4 for scale 1 or 2, on
// several threads), handed to a context of scale option 0 (so half size
// gives a half-size panorama), arranged and stitched as the program does.
// Each step is its own call, so that a caller can time the steps or put its
// own between them; `stitchPhotos` runs them all.

#include "support_host.h"
#include "support_memory.h"

#include "StitchEngine.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

struct ComposeTimings;

namespace probe {

enum class StitchFailure {
    None,
    Usage,  // a photo could not be read: the message says which and why
    Engine, // an engine step failed: the code and the message
};

// One stitch: the decoded photos, the engine context over them and what the
// engine handed out. The context is destroyed with the run.
struct HostedStitch {
    EngineHost host;
    CStitchContext *ctx = nullptr;
    QStringList paths;                  // as decoded and handed over
    std::vector<StitchImageSize> sizes; // of `paths`, as decoded
    QStringList order;                  // as arranged
    QStringList kept;
    int32_t cols = 0;
    int32_t rows = 0;
    STITCH_HANDLE result = nullptr;
    RECT *overlaps = nullptr;
    int32_t overlapCount = 0;
    uint16_t **seams = nullptr;
    int32_t seamCount = 0;
    RECT crop = {0, 0, 0, 0};
    // The engine's code of the step that failed, and why it failed.
    int32_t code = STITCH_OK;
    QString message;

    HostedStitch() = default;
    HostedStitch(const HostedStitch &) = delete;
    HostedStitch &operator=(const HostedStitch &) = delete;
    ~HostedStitch() { StitchEngine_Destroy(ctx); }

    // Decodes `photos` at the scale option into the host, several at once,
    // and records them with their sizes. Usage with the first unreadable
    // photo in list order ("cannot read PATH: reason").
    StitchFailure decode(const QStringList &photos, int scale);
    // Makes the context of `mode` and creation mode `creation` over the
    // host's callbacks, or over `callbacks` when given.
    StitchFailure create(int mode, int creation, const StitchCallbacks *callbacks = nullptr);
    // Hands the decoded photos over.
    StitchFailure handOver();
    // Arranges them into `order`, `cols` and `rows`.
    StitchFailure arrange();
    // Stitches the arranged grid; with `timings` the composition's stages
    // of this very run are recorded there.
    StitchFailure stitch(ComposeTimings *timings = nullptr);

private:
    StitchFailure engineStep(int32_t result, const char *what);
};

// Decodes, creates a context of `mode` (creation mode 0), hands over,
// arranges and stitches `paths` at `scale` into `run`; stops at the first
// step that fails.
StitchFailure stitchPhotos(int mode, int scale, const QStringList &paths, HostedStitch &run);

// The result DIB's size (0 x 0 when it cannot be read).
void resultSize(STITCH_HANDLE hResult, int *pnWidth, int *pnHeight);
// The result DIB as a top-down RGB888 image cut to `crop` (rows counted
// from the bottom of the DIB), clipped to the result; null when nothing of
// it lies inside.
QImage croppedResult(STITCH_HANDLE hResult, const RECT &crop);
// Writes the result DIB cut to `crop` as croppedResult gives it to `path`,
// the format by the suffix, as QImage::save writes it. A JPEG is encoded
// straight from the DIB's rows, without the cut picture in between. False
// when nothing of the crop lies inside or the file cannot be written.
bool writeCroppedResult(STITCH_HANDLE hResult, const RECT &crop, const QString &path);

// A rectangle as [left, top, right, bottom].
QJsonArray rectArray(const RECT &rc);
// What the probe prints of every successful stitch: code 0, the result's
// width and height, the crop, the grid (cols, rows), the overlaps as
// rectArray gives them and the rows each seam covers (null for none).
QJsonObject stitchJson(const HostedStitch &run);

} // namespace probe
