#pragma once
// A test host for the engine: photos held in memory by path, handed out as
// packed 24-bit DIBs, with every handle it gives out tracked so that a test
// can tell what the engine still holds, and every progress report recorded.
//
// Every photo load is handed out in read-only pages: the program's host
// hands the engine its own one block of each photo for every load, so the
// engine must never write a loaded photo, and here a write ends the test.

#include "StitchEngine.h"
#include "support_fixtures.h"
#include "vtdib.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <sys/mman.h>
#include <vector>

namespace enginetest {

// Width and height of a packed DIB.
inline int dibWidth(const void *dib)
{
    return static_cast<const int32_t *>(dib)[1];
}
inline int dibHeight(const void *dib)
{
    return static_cast<const int32_t *>(dib)[2];
}
inline const uint8_t *dibBits(const void *dib)
{
    return static_cast<const uint8_t *>(dib) + 40;
}
inline int dibStride(const void *dib)
{
    return (3 * dibWidth(dib) + 3) & ~3;
}

class EngineHost {
public:
    std::map<QString, fixtures::Bgr24> photos;
    std::set<void *> liveLoaded; // level-0 blocks the engine has not given back
    std::set<void *> liveAlloc;  // pfnAlloc blocks not yet freed
    std::vector<int> progress;
    int loads = 0;
    int cancelAtReport = -1; // set the cancel byte at this report (0-based)
    // The loader fails by an exception: it runs out of memory (bad_alloc) or
    // meets something else it cannot handle (any other exception).
    enum class Throw { Nothing, BadAlloc, Other };
    Throw throwOnLoad = Throw::Nothing;
    int throwFromLoad = 0; // the loads before this one (counted in `loads`) do not throw
    // The progress callback fails the same ways, once: at this report
    // (0-based, counted in `progress`), which it records first.
    Throw throwOnProgress = Throw::Nothing;
    int throwAtReport = -1;
    int prepareResult = 0; // what pfnPrepareResult answers
    int prepareCalls = 0;
    int allocFill = -1; // pfnAlloc blocks come filled with this byte (-1: as malloc gives them)

    // pfnAlloc and pfnFree carry no host, so blocks are counted by the
    // newest host alive. A host that goes while another lives hands the
    // blocks it still counts to the newest one left (they may be another
    // context's, still in use); the last host frees what is left.
    EngineHost() { hosts().push_back(this); }
    ~EngineHost()
    {
        for (void *p : liveLoaded) {
            releaseLoaded(p);
        }
        std::vector<EngineHost *> &alive = hosts();
        alive.erase(std::find(alive.begin(), alive.end(), this));
        if (alive.empty()) {
            for (void *p : liveAlloc) {
                std::free(p);
            }
        } else {
            alive.back()->liveAlloc.insert(liveAlloc.begin(), liveAlloc.end());
        }
    }
    EngineHost(const EngineHost &) = delete;
    EngineHost &operator=(const EngineHost &) = delete;

    void add(const QString &path, fixtures::Bgr24 photo) { photos[path] = std::move(photo); }

    StitchCallbacks callbacks()
    {
        StitchCallbacks cb;
        cb.pUser = this;
        cb.pfnProgress = &EngineHost::onProgress;
        cb.pfnLoadImage = &EngineHost::onLoad;
        cb.pfnFreeImage = &EngineHost::onFreeImage;
        cb.pfnPrepareResult = &EngineHost::onPrepareResult;
        cb.pfnAlloc = &EngineHost::onAlloc;
        cb.pfnLock = &EngineHost::onLock;
        cb.pfnUnlock = &EngineHost::onUnlock;
        cb.pfnFree = &EngineHost::onFree;
        return cb;
    }

    // The packed bottom-up 24-bit DIB of the photo, from malloc, made as the
    // program's photo loader makes it.
    static void *makeDib(const fixtures::Bgr24 &photo)
    {
        if (photo.width <= 0 || photo.height <= 0) {
            // An empty photo still reaches the engine, as a bare header of
            // its size, so that the engine's own check refuses it.
            auto *block = static_cast<int32_t *>(std::calloc(1, 40));
            block[0] = 40;
            block[1] = photo.width;
            block[2] = photo.height;
            reinterpret_cast<uint16_t *>(block)[6] = 1;  // planes
            reinterpret_cast<uint16_t *>(block)[7] = 24; // bits per pixel
            return block;
        }
        const QImage view(photo.pixels.data(), photo.width, photo.height, photo.stride, QImage::Format_BGR888);
        return VtDib::pack(view);
    }

    static std::vector<EngineHost *> &hosts()
    {
        static std::vector<EngineHost *> alive;
        return alive;
    }
    static EngineHost *current() { return hosts().empty() ? nullptr : hosts().back(); }
    // Counts the blocks allocated from now on, as the newest host would.
    void makeCurrent()
    {
        std::vector<EngineHost *> &alive = hosts();
        alive.erase(std::find(alive.begin(), alive.end(), this));
        alive.push_back(this);
    }

private:
    static void onProgress(uint32_t percent, char *cancel, void *user)
    {
        auto *self = static_cast<EngineHost *>(user);
        const int report = int(self->progress.size());
        if (report == self->cancelAtReport) {
            *cancel = 1;
        }
        self->progress.push_back(int(percent));
        if (report == self->throwAtReport) {
            raise(self->throwOnProgress);
        }
    }
    static void raise(Throw kind)
    {
        if (kind == Throw::BadAlloc) {
            throw std::bad_alloc();
        }
        if (kind == Throw::Other) {
            throw std::runtime_error("the host cannot go on");
        }
    }
    static int32_t onLoad(const QString *path, STITCH_HANDLE *out, void *user)
    {
        auto *self = static_cast<EngineHost *>(user);
        if (self->loads >= self->throwFromLoad) {
            raise(self->throwOnLoad);
        }
        ++self->loads;
        const auto it = self->photos.find(*path);
        if (it == self->photos.end()) {
            *out = nullptr;
            return -3;
        }
        void *block = readOnlyCopy(makeDib(it->second));
        if (block == nullptr) {
            *out = nullptr;
            return -3;
        }
        self->liveLoaded.insert(block);
        *out = block;
        return 0;
    }
    // The DIB (from malloc, freed here) copied into pages of its own that
    // are then made read-only; null when they cannot be had.
    static void *readOnlyCopy(void *dib)
    {
        if (dib == nullptr) {
            return nullptr;
        }
        const bool empty = dibWidth(dib) <= 0 || dibHeight(dib) <= 0;
        const size_t bytes = 40 + (empty ? 0 : size_t(dibStride(dib)) * size_t(dibHeight(dib)));
        void *pages =
            ::mmap(nullptr, bytes + sizeof(size_t), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) {
            std::free(dib);
            return nullptr;
        }
        // The length goes in front of the block so that the release can
        // unmap it.
        *static_cast<size_t *>(pages) = bytes + sizeof(size_t);
        void *block = static_cast<char *>(pages) + sizeof(size_t);
        std::memcpy(block, dib, bytes);
        std::free(dib);
        ::mprotect(pages, bytes + sizeof(size_t), PROT_READ);
        return block;
    }
    static void releaseLoaded(void *block)
    {
        void *pages = static_cast<char *>(block) - sizeof(size_t);
        ::munmap(pages, *static_cast<const size_t *>(pages));
    }
    static void onFreeImage(STITCH_HANDLE *slot, void *user)
    {
        auto *self = static_cast<EngineHost *>(user);
        if (slot && *slot) {
            if (self->liveLoaded.erase(*slot) != 0) {
                releaseLoaded(*slot);
            } else {
                std::free(*slot);
            }
            *slot = nullptr;
        }
    }
    static int32_t onPrepareResult(STITCH_HANDLE, void *user)
    {
        auto *self = static_cast<EngineHost *>(user);
        ++self->prepareCalls;
        return self->prepareResult;
    }
    static STITCH_HANDLE onAlloc(uint32_t size)
    {
        void *p = std::malloc(size ? size : 1);
        if (p && current()) {
            current()->liveAlloc.insert(p);
            if (current()->allocFill >= 0) {
                std::memset(p, current()->allocFill, size);
            }
        }
        return p;
    }
    static void *onLock(STITCH_HANDLE h) { return h; }
    static int32_t onUnlock(STITCH_HANDLE) { return 1; }
    static void onFree(STITCH_HANDLE h)
    {
        if (h) {
            for (EngineHost *host : hosts()) {
                host->liveAlloc.erase(h);
            }
        }
        std::free(h);
    }
};

// A top-down copy of a packed 24-bit DIB's pixels.
inline fixtures::Bgr24 fromDib(const void *dib)
{
    fixtures::Bgr24 out(dibWidth(dib), dibHeight(dib));
    for (int y = 0; y < out.height; ++y) {
        std::memcpy(out.row(out.height - 1 - y), dibBits(dib) + size_t(y) * dibStride(dib), size_t(3) * out.width);
    }
    return out;
}

} // namespace enginetest
