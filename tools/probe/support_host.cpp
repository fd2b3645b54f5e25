/*
 * Implements an engine host whose callback table points at its static functions, with the host
 * itself as the user pointer. decode reads a photo and keeps it under its path; loadImage later
 * looks it up by that same path and packs it into a DIB, which freeImage releases. Memory handles
 * are plain malloc addresses: lock returns the handle unchanged and unlock only reports 1. A path
 * must therefore be decoded before the engine asks to load it.
 */
#include "support_host.h"

#include "vtdib.h"
#include "vtphotoreader.h"

#include <cstdlib>

namespace probe
{

EngineHost::EngineHost()
{
    // loadImage recovers this host from the user pointer, so the host must outlive every context
    // made over these callbacks.
    m_callbacks.pUser = this;
    m_callbacks.pfnProgress = &EngineHost::progress;
    m_callbacks.pfnLoadImage = &EngineHost::loadImage;
    m_callbacks.pfnFreeImage = &EngineHost::freeImage;
    m_callbacks.pfnPrepareResult = &EngineHost::prepareResult;
    m_callbacks.pfnAlloc = &EngineHost::alloc;
    m_callbacks.pfnLock = &EngineHost::lock;
    m_callbacks.pfnUnlock = &EngineHost::unlock;
    m_callbacks.pfnFree = &EngineHost::free;
}

bool EngineHost::decode(const QString &path, int scaleOption, QString *error)
{
    VtPhotoReader::Result result = VtPhotoReader::read(path, scaleOption);
    if (result.image.isNull()) {
        if (error) {
            *error = result.reason;
        }
        return false;
    }
    // Decoding a path again replaces the image kept for it.
    m_images.insert(path, std::move(result.image));
    return true;
}

void EngineHost::progress(uint32_t, char *, void *) { }

int32_t EngineHost::loadImage(const QString *path, STITCH_HANDLE *out, void *user)
{
    // *out is cleared first, so every later failure leaves no handle behind.
    if (!out) {
        return STITCH_E_BADINPUT;
    }
    *out = nullptr;
    const auto *host = static_cast<const EngineHost *>(user);
    if (!host || !path) {
        return STITCH_E_BADINPUT;
    }
    const QImage image = host->image(*path);
    if (image.isNull()) {
        return STITCH_E_BADINPUT;
    }
    *out = VtDib::pack(image);
    // A pack that yields nothing is reported as bad input, the same as an unknown path.
    return *out ? STITCH_OK : STITCH_E_BADINPUT;
}

void EngineHost::freeImage(STITCH_HANDLE *slot, void *)
{
    if (slot && *slot) {
        // Clearing the slot makes a second call on it do nothing.
        std::free(*slot);
        *slot = nullptr;
    }
}

int32_t EngineHost::prepareResult(STITCH_HANDLE, void *)
{
    // Nothing is prepared; 0 is returned.
    return 0;
}

STITCH_HANDLE EngineHost::alloc(uint32_t size)
{
    return std::malloc(size);
}

void *EngineHost::lock(STITCH_HANDLE handle)
{
    return handle;
}

int32_t EngineHost::unlock(STITCH_HANDLE)
{
    return 1;
}

void EngineHost::free(STITCH_HANDLE handle)
{
    std::free(handle);
}

} // namespace probe
