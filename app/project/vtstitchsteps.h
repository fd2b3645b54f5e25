#pragma once
// The steps of one stitch, the same for every host of the engine: decode
// the photos into the host, hand them over, arrange them (automatic grid of
// at most MaxColumns x MaxRows) and stitch the arranged grid on a black
// background. The facade runs them on its own context; the test host, the
// engine tests and the benchmarks run the engine steps on contexts over
// callbacks of their own, whose photos they hold their own way. Each engine
// step returns the engine's StitchResult and writes only the outputs it is
// given; what a host checks between the steps stays the host's.
//
// Thread contract: the steps run on the thread that drives the context.

#include "StitchEngine.h"
#include "vtphotoreader.h"

#include <QString>
#include <QStringList>

#include <vector>

class VtEngineHost;

class VtStitchSteps {
public:
    // The largest grid the arrangement may choose.
    static constexpr int32_t MaxColumns = 4;
    static constexpr int32_t MaxRows = 4;

    // Decodes every photo of `paths` into `host` at the scale option as
    // VtEngineHost::decodePhotos does (the failure outputs are its own) and
    // gives their decoded sizes, one per path, in `sizes`; on failure
    // `sizes` is left alone.
    static bool decode(VtEngineHost &host, const QStringList &paths, int scaleOption,
                       std::vector<StitchImageSize> *sizes, int *failedIndex = nullptr, QString *reason = nullptr,
                       VtPhotoReader::Error *failedError = nullptr);
    // Hands the photos of `paths`, decoded at `sizes` (one per path), to the
    // context; the engine's own size check applies.
    static int32_t handOver(CStitchContext *ctx, const QStringList &paths, const StitchImageSize *sizes);
    // Arranges the handed-over photos of `paths`: `order` receives them in
    // the engine's order, `cols` and `rows` the grid the engine chose.
    static int32_t arrange(CStitchContext *ctx, const QStringList &paths, QStringList *order, int32_t *cols,
                           int32_t *rows);
    // Stitches the arranged cols x rows grid on black into the outputs, as
    // StitchEngine_Stitch gives them; `kept` (when given) receives the
    // photos kept, in grid order, when the engine dropped some.
    static int32_t stitch(CStitchContext *ctx, int32_t *cols, int32_t *rows, QStringList *kept, STITCH_HANDLE *result,
                          RECT **areas, int32_t *areaCount, uint16_t ***seams, int32_t *seamCount, RECT *crop);
};
