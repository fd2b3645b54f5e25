// skylace-probe align A B [--vertical]: builds both photos' pyramids and
// aligns B against A directly at the coarsest level, with the search window
// of the registration's coarse pass. Prints the offset of B's origin in A
// (pixels of that level, engine row order), the angle and the score.

#include "probe.h"
#include "support_registration.h"

#include "image/Image.h"
#include "registration/PairAligner.h"
#include "registration/Registration.h"

#include <cmath>

static int alignCommand(const QStringList &args)
{
    probe::Options options(args);
    const bool vertical = options.flag(QStringLiteral("--vertical"));
    if (!options.unknownOption().isEmpty()) {
        return probe::fail(QStringLiteral("align: unknown option %1").arg(options.unknownOption()));
    }
    const QStringList paths = options.positional();
    if (paths.size() != 2) {
        return probe::fail(QStringLiteral("align: give exactly two photos"));
    }
    probe::EngineHost host;
    QString error;
    CStitchContext *ctx =
        probe::openRegistrationContext(host, vertical ? STITCH_VERTICAL : STITCH_HORIZONTAL, paths, &error);
    if (ctx == nullptr) {
        return probe::fail(QStringLiteral("align: %1").arg(error));
    }
    const int level = ctx->m_nCoarsestLevel;
    CImage a, b;
    const STITCH_HANDLE hA = ctx->m_grid.m_pRecords[0].GetLevel(level);
    const STITCH_HANDLE hB = ctx->m_grid.m_pRecords[1].GetLevel(level);
    if (hA == nullptr || hB == nullptr || a.Attach(hA) != 0 || b.Attach(hB) != 0 || a.Lock() != 0) {
        StitchEngine_Destroy(ctx);
        return probe::fail(QStringLiteral("align: the level images are not available"));
    }
    int xMin, yMin, xMax, yMax;
    CRegistration::CoarseWindow(a.Width(), a.Height(), vertical ? PairSide::Below : PairSide::Right, &xMin, &yMin,
                                &xMax, &yMax);
    a.Unlock();
    int dx = 0, dy = 0;
    double angle = 0, score = 0;
    {
        CPairAligner aligner(&a, &b);
        aligner.Search(xMin, yMin, xMax, yMax, &dx, &dy, &angle, &score);
    }
    a.Release();
    b.Release();
    StitchEngine_Destroy(ctx);

    QJsonObject json;
    json.insert(QStringLiteral("level"), level);
    json.insert(QStringLiteral("dx"), dx);
    json.insert(QStringLiteral("dy"), dy);
    json.insert(QStringLiteral("angle_deg"), angle * 180.0 / M_PI);
    json.insert(QStringLiteral("score"), score);
    probe::printJson(json);
    return 0;
}

SKYLACE_PROBE_COMMAND("align", "align A B [--vertical]", alignCommand);
