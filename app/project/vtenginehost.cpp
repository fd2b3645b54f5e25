#include "vtenginehost.h"

#include "vtdib.h"
#include "vtphotoreader.h"

#include <cstdlib>

VtEngineHost::VtEngineHost()
{
    m_callbacks.pUser = this;
    m_callbacks.pfnProgress = &VtEngineHost::progress;
    m_callbacks.pfnLoadImage = &VtEngineHost::imageAsDib;
    m_callbacks.pfnFreeImage = &VtEngineHost::freeImage;
    m_callbacks.pfnPrepareResult = &VtEngineHost::prepareResult;
    m_callbacks.pfnAlloc = &VtEngineHost::alloc;
    m_callbacks.pfnLock = &VtEngineHost::lock;
    m_callbacks.pfnUnlock = &VtEngineHost::unlock;
    m_callbacks.pfnFree = &VtEngineHost::free;
}

VtEngineHost::~VtEngineHost() = default;

bool VtEngineHost::decodePhoto(const QString &path, int scaleOption, QString *reason)
{
    VtPhotoReader::Result read = VtPhotoReader::read(path, scaleOption);
    if (read.image.isNull()) {
        if (reason) {
            *reason = read.reason.isEmpty() ? VtPhotoReader::errorText(read.error) : read.reason;
        }
        return false;
    }
    m_photos.insert(path, std::move(read.image));
    return true;
}

QSize VtEngineHost::photoSize(const QString &path) const
{
    const auto it = m_photos.constFind(path);
    return it == m_photos.constEnd() ? QSize() : it->size();
}

void VtEngineHost::progress(uint32_t, char *, void *) {}

int32_t VtEngineHost::imageAsDib(const QString *path, STITCH_HANDLE *out, void *user)
{
    if (!out) {
        return STITCH_E_BADINPUT;
    }
    *out = nullptr;
    const auto *host = static_cast<const VtEngineHost *>(user);
    if (!host || !path) {
        return STITCH_E_BADINPUT;
    }
    const auto it = host->m_photos.constFind(*path);
    if (it == host->m_photos.constEnd() || it->isNull()) {
        return STITCH_E_BADINPUT;
    }
    *out = VtDib::pack(*it);
    return *out ? STITCH_OK : STITCH_E_BADINPUT;
}

void VtEngineHost::freeImage(STITCH_HANDLE *slot, void *)
{
    if (slot && *slot) {
        std::free(*slot);
        *slot = nullptr;
    }
}

int32_t VtEngineHost::prepareResult(STITCH_HANDLE, void *)
{
    return 0;
}

STITCH_HANDLE VtEngineHost::alloc(uint32_t size)
{
    return std::malloc(size);
}

void *VtEngineHost::lock(STITCH_HANDLE handle)
{
    return handle;
}

int32_t VtEngineHost::unlock(STITCH_HANDLE)
{
    return 1;
}

void VtEngineHost::free(STITCH_HANDLE handle)
{
    std::free(handle);
}
