#pragma once
// A scripted stand-in for the stitch engine: every StitchEngine_* entry
// point of StitchEngine.h, answering what the test scripted and recording
// every argument. Link `skylace_fakeengine` instead of the engine library.
//
// Use:
//     fakeengine::Script &script = fakeengine::reset(); // a clean slate per test
//     script.arrangeOrder = {2, 0, 1};                 // Arrange's order
//     script.stitch.image = someImage;                 // Stitch's result bitmap
//     script.stitch.overlaps = {RECT{...}};
//     script.pushCodes(fakeengine::Op::Stitch, {-5}); // the next Stitch fails
//     ... run the code under test ...
//     const fakeengine::Record &seen = fakeengine::record();
//
// Behaviour, like the engine's:
// - Create returns null when scripted to (createFails, with createStatus as
//   its status) or given no table,
//   else a context; the table is copied into process-wide storage.
// - SetImages calls pfnLoadImage for every path (recording the code and the
//   DIB's header and pixels) and gives each block back through pfnFreeImage.
//   A null context, no paths or no sizes give -3.
// - Arrange writes the paths back in `arrangeOrder` (indices into the given
//   list; empty keeps the order) and, with the automatic grid, the scripted
//   grid (0 × 0: count × 1, or 1 × count for layout 1).
// - Stitch and SetControlPoints, on success, build the scripted bitmap with
//   pfnAlloc (owned by the context: freed with pfnFree when replaced or on
//   Destroy) and hand out context-owned copies of the overlap array and the
//   seam table; on failure they touch no output. SetControlPoints rewrites the
//   caller's pairs in place (every coordinate halved), as the engine scales
//   them to its working level.
// - GetControlPoints answers through `controlPoints` (default: 0 and
//   `points`).
// - FinetunePreview sets *changed to `previewChanged`, replaces the seam slot
//   with `previewSeam` when one is scripted, and, outside probe-only mode
//   with a change and a result output, makes `preview` the context's result
//   bitmap and hands it out.
// - GetFailedLink answers the scripted link when both its photos are set
//   (-3 otherwise), whatever was called before it, and counts the reads in
//   `failedLinkReads` (not in `calls`).
// - Each operation's code is the next pushed for it, or 0 when none is left;
//   a failing code is returned before any output is touched
//   (SetControlPoints has rewritten the pairs by then; SetImages first loads
//   every photo, and a loader failure ends it with the loader's code).
// - Not thread-safe: one engine caller at a time, as with the real engine.
//   The record may be read from another thread once the caller has finished
//   (after QThread::wait, for instance).

#include "StitchEngine.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace fakeengine {

enum class Op {
    SetImages,
    Arrange,
    Stitch,
    GetControlPoints,
    SetControlPoints,
    FinetunePreview,
    Other, // every other entry point that returns a code
};

// A seam path as the engine stores it: word 0 the number of words
// (header included), word 1 the offset, then the values; nullopt is a null
// entry of the table.
using Seam = std::optional<std::vector<uint16_t>>;

// What a successful Stitch or SetControlPoints reports.
struct Outputs {
    QImage image;          // packed as a bottom-up DIB of `bitCount` bits
    int bitCount = 24;     // 24, or 8 for a grey DIB with a 256-entry palette
    bool noBitmap = false; // report success with a null bitmap
    std::vector<RECT> overlaps;
    std::vector<Seam> seams;
    RECT crop = {0, 0, 0, 0};
    QStringList keptPaths; // Stitch writes these into its path list
    int32_t cols = 0;      // Stitch writes the grid when non-zero
    int32_t rows = 0;
};

struct Script {
    bool createFails = false;
    // Why a scripted Create failure failed, and the scratch root reported.
    int32_t createStatus = STITCH_E_SCRATCH;
    QString scratchRoot = QStringLiteral("/cache/Panorama");
    std::vector<int> arrangeOrder;
    int32_t gridCols = 0;
    int32_t gridRows = 0;
    Outputs stitch;
    Outputs refit;
    std::array<ControlPointPair, 3> points = {};
    std::function<int32_t(StitchCell cell, bool toRight, ControlPointPair out[3])> controlPoints;
    bool previewChanged = true;
    QImage preview;
    Seam previewSeam;
    // The link GetFailedLink names: photo A, photo B and the score.
    QString failedLinkA;
    QString failedLinkB;
    double failedLinkScore = 0.0;

    std::map<Op, std::deque<int32_t>> codes;
    void pushCodes(Op op, std::initializer_list<int32_t> values);
};

// One photo the fake loaded through pfnLoadImage.
struct LoadedPhoto {
    QString path;
    int32_t code = 0;
    bool nullHandle = true;
    int32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int bitCount = 0;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    QImage image; // the rows read back top-down as RGB888
};

struct ControlPointCall {
    StitchCell cell = 0;
    bool toRight = false;
    std::array<ControlPointPair, 3> pairs = {}; // SetControlPoints: as received
};

struct PreviewCall {
    StitchCell cell = 0;
    bool toRight = false;
    BlendPointEdit edit = {};
    bool probeOnly = false;
    bool changedGiven = false;
    bool seamSlotGiven = false;
    bool resultGiven = false;
};

struct Record {
    std::vector<std::string> calls; // entry point names in call order
    int32_t createLayout = -1;
    int32_t createScale = -1;
    int32_t createMode = -1;
    StitchCallbacks callbacks = {};
    int created = 0;
    int destroyed = 0;
    int liveContexts = 0;
    // The thread of the last Destroy.
    std::thread::id destroyThread;

    int32_t setImagesCount = 0;
    QStringList setImagesPaths;
    std::vector<StitchImageSize> setImagesSizes;
    std::vector<LoadedPhoto> loaded;

    QStringList arrangePaths;
    bool arrangeAutoGrid = false;
    int32_t arrangeMaxCols = 0;
    int32_t arrangeMaxRows = 0;

    COLORREF stitchBackground = 0xFFFFFFFF;
    int32_t stitchCols = 0;
    int32_t stitchRows = 0;
    bool stitchCropGiven = false;

    std::vector<ControlPointCall> getControlPoints;
    std::vector<ControlPointCall> setControlPoints;
    std::vector<PreviewCall> previews;

    int failedLinkReads = 0;
};

// Clears the script and the record and returns the script.
Script &reset();
Script &script();
const Record &record();

// A packed DIB block of `image` as the engine would make it (malloc'd;
// release with free). Exposed for tests that feed converters directly.
void *makeDib(const QImage &image, int bitCount);

} // namespace fakeengine
