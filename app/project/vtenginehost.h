#pragma once
// The host side of the stitch engine: the photos decoded for one stitch,
// kept by path, and the callback table through which the engine loads them
// as packed DIBs and gets its memory. Handles are plain malloc addresses.
//
// Thread contract: the engine calls the callbacks on the thread that called
// the engine. The photo map is filled before the engine first runs and only
// read afterwards; nothing here is locked.

#include "StitchEngine.h"

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

class VtEngineHost {
public:
    VtEngineHost();
    virtual ~VtEngineHost();
    VtEngineHost(const VtEngineHost &) = delete;
    VtEngineHost &operator=(const VtEngineHost &) = delete;

    // Decodes the photo at `path` at the scale option (0 full, 1 half,
    // 2 quarter: each side shifted right, orientation applied) and keeps it
    // under exactly that path. On failure nothing is kept and `reason`, when
    // given, says why.
    bool decodePhoto(const QString &path, int scaleOption, QString *reason = nullptr);
    // The photo decoded under `path`, or a null image.
    QImage photo(const QString &path) const { return m_photos.value(path); }
    // Its size as decoded (orientation applied), or an invalid size.
    QSize photoSize(const QString &path) const;
    void releasePhotos() { m_photos.clear(); }

    // The table handed to the engine; pUser is this host.
    const StitchCallbacks &callbacks() const { return m_callbacks; }

    // The callbacks. imageAsDib packs the photo decoded under *path (user is
    // the host) into a malloc'd 24-bit DIB: 0, or -3 and a null handle when
    // nothing was decoded under the path or the block cannot be allocated.
    static void progress(uint32_t percent, char *cancel, void *user);
    static int32_t imageAsDib(const QString *path, STITCH_HANDLE *out, void *user);
    static void freeImage(STITCH_HANDLE *slot, void *user);
    static int32_t prepareResult(STITCH_HANDLE image, void *user);
    static STITCH_HANDLE alloc(uint32_t size);
    static void *lock(STITCH_HANDLE handle);
    static int32_t unlock(STITCH_HANDLE handle);
    static void free(STITCH_HANDLE handle);

private:
    QHash<QString, QImage> m_photos;
    StitchCallbacks m_callbacks;
};
