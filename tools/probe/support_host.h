#pragma once
// The host services the engine relies on, as the application provides them:
// photos read by the program's photo reader (automatic orientation, the
// finite allocation limit, damaged and odd files refused, reduced for the
// half and quarter scale options), kept by path, and handed to the engine as
// packed 24-bit DIBs; memory from the runtime allocator with handles that
// are plain addresses.

#include "StitchEngine.h"

#include <QHash>
#include <QImage>
#include <QString>

namespace probe
{

class EngineHost
{
public:
    EngineHost();

    // Decodes the photo at `path` for the scale option (0 full, 1 half,
    // 2 quarter) and keeps it under exactly that path. False, with the
    // reason the photo was refused, when nothing could be read.
    bool decode(const QString &path, int scaleOption, QString *error = nullptr);
    // The decoded photo under `path`, or a null image.
    QImage image(const QString &path) const { return m_images.value(path); }

    // The callback table with this host as pUser.
    const StitchCallbacks &callbacks() const { return m_callbacks; }

    // The callbacks themselves.
    static void progress(uint32_t percent, char *cancel, void *user);
    // 0 and a DIB of the photo decoded under *path; -3 (and null) when no
    // photo was decoded under it or the block cannot be allocated.
    static int32_t loadImage(const QString *path, STITCH_HANDLE *out, void *user);
    static void freeImage(STITCH_HANDLE *slot, void *user);
    static int32_t prepareResult(STITCH_HANDLE image, void *user);
    static STITCH_HANDLE alloc(uint32_t size);
    static void *lock(STITCH_HANDLE handle);
    static int32_t unlock(STITCH_HANDLE handle);
    static void free(STITCH_HANDLE handle);

private:
    QHash<QString, QImage> m_images;
    StitchCallbacks m_callbacks;
};

} // namespace probe
