#pragma once
// An engine context over photos that its own test host holds, set up the
// way engine tests and benchmarks start: the photos held under their paths,
// handed over in a chosen order, the context destroyed with the session;
// and the lists a stitch hands back. The hand-over, the arrangement and the
// stitch are the program's own steps (VtStitchSteps). For engine tests and
// benchmarks, which reach the engine's internals (they link
// skylace_enginesession).

#include "StitchEngine.h"
#include "StitchEngineStitch.h"
#include "model/StitchContext.h"
#include "support_enginehost.h"
#include "support_fixtures.h"
#include "support_scratch.h"
#include "vtstitchsteps.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace enginetest {

// Photo k's path: "photo<k>".
inline QString photoPath(int k)
{
    return QStringLiteral("photo%1").arg(k);
}

// A rendered view's path: "view<k>".
inline QString viewPath(int k)
{
    return QStringLiteral("view%1").arg(k);
}

// What StitchEngine_StitchAuto hands back besides the kept photos (which
// come back in the session's paths); the shape goes in as cols x rows.
struct AutoOutputs {
    int32_t cols = 0;
    int32_t rows = 0;
    int32_t layout = -1;
    STITCH_HANDLE result = nullptr;
};

class EngineSession {
public:
    using PathOf = QString (*)(int k);

    explicit EngineSession(PathOf pathOf = photoPath) : m_pathOf(pathOf) {}
    ~EngineSession() { close(); }
    EngineSession(const EngineSession &) = delete;
    EngineSession &operator=(const EngineSession &) = delete;

    // Gives the host photo k under pathOf(k) and lists the photos in
    // `order` (photo numbers; every photo in turn when empty) in `paths`
    // and `sizes`. Photos handed in as a temporary list move to the host
    // when each is held once.
    void hold(std::vector<fixtures::Bgr24> photos, std::vector<int> order = {})
    {
        const bool once = order.empty();
        if (once) {
            for (int k = 0; k < int(photos.size()); ++k) {
                order.push_back(k);
            }
        }
        for (int k : order) {
            fixtures::Bgr24 &photo = photos[size_t(k)];
            paths.append(m_pathOf(k));
            sizes.push_back(StitchImageSize{photo.width, photo.height});
            host.add(m_pathOf(k), once ? std::move(photo) : photo);
        }
    }

    // A new context on the host's callbacks; false when none is made.
    bool create(int layout, int scale = 0, int creationMode = 0)
    {
        close();
        const StitchCallbacks callbacks = host.callbacks();
        ctx = StitchEngine_Create(layout, scale, creationMode, &callbacks);
        return ctx != nullptr;
    }

    // Hands the listed photos over and forgets the progress that reported;
    // what the hand-over returns.
    int handOver()
    {
        const int rc = checkSizes ? VtStitchSteps::handOver(ctx, paths, sizes.data())
                                  : HandOverImages(ctx, int(paths.size()), paths, sizes.data());
        host.progress.clear();
        return rc;
    }

    // hold, create and handOver: 0, -100 when no context is made, or what
    // StitchEngine_SetImages returns.
    int open(int layout, std::vector<fixtures::Bgr24> photos, std::vector<int> order = {}, int scale = 0,
             int creationMode = 0)
    {
        hold(std::move(photos), std::move(order));
        if (!create(layout, scale, creationMode)) {
            return -100;
        }
        return handOver();
    }

    // StitchEngine_StitchAuto of the listed photos into `out`, asking for
    // the layout (unless askLayout is false) and the result only.
    int stitchAuto(AutoOutputs &out, bool askLayout = true)
    {
        return StitchEngine_StitchAuto(ctx, 0, sizes.data(), &out.cols, &out.rows, &paths,
                                       askLayout ? &out.layout : nullptr, &out.result, nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
    }

    void close()
    {
        StitchEngine_Destroy(ctx);
        ctx = nullptr;
    }

    CStitchImage &at(int i) const { return ctx->m_grid.m_pRecords[i]; }

    // False: the photos are handed over without the interface's size check
    // (for stages that take photos of sizes the interface refuses).
    bool checkSizes = true;
    fixtures::ScopedCacheHome cache;
    EngineHost host;
    CStitchContext *ctx = nullptr;
    QStringList paths;
    std::vector<StitchImageSize> sizes;

private:
    PathOf m_pathOf;
};

// What a stitch hands back, in the form the host receives it. The blocks
// stay the engine's (freed with the host).
struct StitchOutputs {
    int32_t cols = 0;
    int32_t rows = 0;
    STITCH_HANDLE result = nullptr;
    RECT *rects = nullptr;
    int32_t rectCount = 0;
    uint16_t **seams = nullptr;
    int32_t seamCount = 0;
    RECT crop = {0, 0, 0, 0};

    // The program's arrangement of the handed-over `paths` into cols x rows
    // and `order` (when given).
    int arrange(CStitchContext *ctx, const QStringList &paths, QStringList *order = nullptr)
    {
        QStringList arranged;
        return VtStitchSteps::arrange(ctx, paths, order ? order : &arranged, &cols, &rows);
    }

    // The program's stitch into these outputs, from the shape in cols x rows.
    int stitch(CStitchContext *ctx, QStringList *kept = nullptr)
    {
        return VtStitchSteps::stitch(ctx, &cols, &rows, kept, &result, &rects, &rectCount, &seams, &seamCount, &crop);
    }
};

} // namespace enginetest
