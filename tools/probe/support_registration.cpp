/*
 * Every photo is decoded at full size (scale option 0) and its size recorded, then the context is
 * created over the host's callbacks and given the paths with their sizes in the same order. Each
 * failure returns null with a message.
 */
#include "support_registration.h"

#include <vector>

namespace probe {

CStitchContext *openRegistrationContext(EngineHost &host, int layout, const QStringList &paths, QString *error,
                                        int creationMode)
{
    std::vector<StitchImageSize> sizes;
    for (const QString &path : paths) {
        QString message;
        // Decoding stops at the first unreadable photo; `error` is written without a check, so it
        // must not be null.
        if (!host.decode(path, 0, &message)) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, message);
            return nullptr;
        }
        const QSize size = host.photoSize(path);
        sizes.push_back(StitchImageSize{size.width(), size.height()});
    }
    CStitchContext *ctx = StitchEngine_Create(layout, 0, creationMode, &host.callbacks());
    if (ctx == nullptr) {
        *error = QStringLiteral("the engine could not make its temporary folder");
        return nullptr;
    }
    const int32_t result = StitchEngine_SetImages(ctx, int32_t(paths.size()), paths, sizes.data());
    if (result != STITCH_OK) {
        // A context whose hand-over failed is destroyed here, so the caller only ever owns one
        // that holds its photos.
        StitchEngine_Destroy(ctx);
        *error = QStringLiteral("handing over the photos failed with %1").arg(result);
        return nullptr;
    }
    return ctx;
}

} // namespace probe
