/*
 * Serves a stitching engine through a table of static callbacks that find the host again through
 * its user pointer. Photos are read into packed device-independent bitmaps kept by path. Many
 * photos can be read at once on helper threads, limited by a shared byte budget, and a photo that
 * fails stops the photos after it from being kept. A photo whose compressed bytes were kept can
 * have its pixels dropped and decoded again later, either in bulk or on demand when the engine
 * loads it. Blocks handed to the engine are counted in a process-wide table, so they stay alive
 * until the engine frees them, even after the host lets them go.
 */
#include "vtenginehost.h"

#include "vtdib.h"
#include "vtimagememory.h"
#include "vtjpegcheck.h"
#include "vtphotoreader.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

// The decoded bytes photos being read at once may hold together. A photo
// larger than the whole budget is read alone.
class VtEngineHost::DecodeBudget {
public:
    // A budget of 0 or less is raised to 1, so the comparison in acquire() always has a positive
    // limit.
    explicit DecodeBudget(qint64 bytes) : m_bytes(std::max<qint64>(bytes, 1)) {}

    void setBytes(qint64 bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bytes = std::max<qint64>(bytes, 1);
    }

    // A photo is let in when it fits beside what is already being read, or when nothing is being
    // read. For example, with a budget of 100 and 60 in flight, a cost of 50 waits, while a cost
    // of 500 with nothing in flight goes ahead alone instead of waiting forever.
    void acquire(qint64 cost)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_free.wait(lock, [&] { return m_inFlight == 0 || m_inFlight + cost <= m_bytes; });
        m_inFlight += cost;
        m_peak = std::max(m_peak, m_inFlight);
    }

    qint64 inFlight()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_inFlight;
    }

    qint64 peak()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_peak;
    }

    // The peak restarts from what is in flight now, so peak() reports the largest total of the
    // batch that follows.
    void resetPeak()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_peak = m_inFlight;
    }

    // Every waiter is woken, since waiters of different costs may fit once bytes come back.
    void release(qint64 cost)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_inFlight -= cost;
        }
        m_free.notify_all();
    }

private:
    qint64 m_bytes;
    qint64 m_inFlight = 0;
    qint64 m_peak = 0;
    std::mutex m_mutex;
    std::condition_variable m_free;
};

// One photo's share of the budget, given back however its decoding ends.
namespace {

// The constructor can block until the budget admits the photo. The destructor returns the share on
// every path out of the scope, exceptions included.
class DecodeShare {
public:
    DecodeShare(VtEngineHost::DecodeBudget &budget, qint64 cost) : m_budget(budget), m_cost(cost)
    {
        m_budget.acquire(m_cost);
    }
    ~DecodeShare() { m_budget.release(m_cost); }
    DecodeShare(const DecodeShare &) = delete;
    DecodeShare &operator=(const DecodeShare &) = delete;

private:
    VtEngineHost::DecodeBudget &m_budget;
    const qint64 m_cost;
};

} // namespace

// pUser is this host, and each static callback casts it back to reach the host's photos.
VtEngineHost::VtEngineHost() : m_budget(std::make_unique<DecodeBudget>(DefaultDecodeBudget))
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

namespace {

// The photos' packed blocks handed to the engine and not yet given back:
// each entry keeps its block alive (also after the host let go of the
// photo) and counts the loads that hold it. Process-wide, since the engine
// calls the loader and its release with the newest host of any context.
struct HandedOut {
    // A shared owner of the photo's block, so resetting or replacing the host's copy does not free
    // pixels the engine still reads.
    std::shared_ptr<void> block;
    int loads = 0;
};

std::mutex &handedOutMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<const void *, HandedOut> &handedOut()
{
    static std::unordered_map<const void *, HandedOut> blocks;
    return blocks;
}

} // namespace

// The compressed bytes are kept only when they are smaller than the decoded block. For example, a
// 2 MB file decoded to 36 MB keeps its file bytes. A photo without them cannot be released later.
VtEngineHost::PackedPhoto VtEngineHost::packed(VtPhotoReader::Packed &&read, QByteArray &&source, int scaleOption)
{
    PackedPhoto photo;
    if (!read.dib) {
        return photo;
    }
    photo.dib = std::move(read.dib);
    photo.bytes = read.bytes;
    photo.size = read.size;
    if (!source.isEmpty() && size_t(source.size()) < photo.bytes) {
        photo.source = std::move(source);
        photo.scaleOption = scaleOption;
    }
    return photo;
}

// A decode that gives another size or byte count than the first one is refused, so a restored
// block always has the layout recorded for the photo.
bool VtEngineHost::restore(PackedPhoto &photo, const QString &path)
{
    if (photo.dib) {
        return true;
    }
    if (photo.source.isEmpty()) {
        return false;
    }
    VtPhotoReader::Packed read = VtPhotoReader::decodePacked(photo.source, path, photo.scaleOption);
    if (!read.dib || read.size != photo.size || read.bytes != photo.bytes) {
        return false;
    }
    photo.dib = std::move(read.dib);
    return true;
}

// Reads one photo on the calling thread without taking a budget share. A photo already kept under
// the same path is replaced.
bool VtEngineHost::decodePhoto(const QString &path, int scaleOption, QString *reason)
{
    QByteArray source;
    VtPhotoReader::Packed read = VtPhotoReader::readPacked(path, scaleOption, &source);
    if (!read.dib) {
        if (reason) {
            *reason = read.reason.isEmpty() ? VtPhotoReader::errorText(read.error) : read.reason;
        }
        return false;
    }
    m_photos.insert(path, packed(std::move(read), std::move(source), scaleOption));
    return true;
}

namespace {

// What decoding one photo holds at its peak: the full picture (formats
// that cannot decode reduced are decoded whole, then reduced), the reduced
// one and its packed copy, at four bytes per pixel, or the whole count
// where the header tells it (a camera RAW). Unknown sizes take the whole
// budget.
qint64 decodeCost(const VtPhotoReader::Declared &declared, qint64 budget)
{
    // For example, a full picture of 4000 x 3000 reduced to 2000 x 1500 costs 48,000,000 + 2 x
    // 12,000,000 bytes, that is 72,000,000 plus the decoder's own bytes.
    if (declared.heldBytes > 0) {
        return declared.heldBytes;
    }
    if (!declared.full.isValid() || !declared.scaled.isValid()) {
        return budget;
    }
    const qint64 full = qint64(declared.full.width()) * declared.full.height() * 4;
    const qint64 scaled = qint64(declared.scaled.width()) * declared.scaled.height() * 4;
    return full + 2 * scaled + declared.decoderBytes;
}

// Runs work() on `count` threads at most, this one among them, and returns
// when all have ended. The decoders' buffers, freed on the helper threads,
// go back to the system afterwards rather than stay with those threads'
// heaps.
void runOnThreads(int count, const std::function<void()> &work)
{
    // With a count of 0 no helper starts, and work() runs once on this thread and finds nothing to
    // do.
    const int threads = std::min(count, std::max(1, QThread::idealThreadCount()));
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) {
        helpers.emplace_back(work);
    }
    work();
    for (std::thread &helper : helpers) {
        helper.join();
    }
    if (!helpers.empty()) {
        VtImageMemory::releaseFreeMemory();
    }
}

} // namespace

// Threads claim indexes from a shared counter. firstFailed holds the lowest index that failed so
// far, and only the photos before it are kept; photos decoded at or after it are dropped with the
// vector. For example, with five paths where index 3 fails and then index 1 fails, firstFailed
// ends at 1, only photo 0 is kept, and the call returns false with index 1.
bool VtEngineHost::decodePhotos(const QStringList &paths, int scaleOption, int *failedIndex, QString *reason,
                                VtPhotoReader::Error *failedError)
{
    const int count = int(paths.size());
    struct Slot {
        PackedPhoto photo;
        QString reason;
        VtPhotoReader::Error error = VtPhotoReader::Error::None;
    };
    std::vector<Slot> decoded(size_t(std::max(count, 0)));
    std::atomic<int> next{0};
    // Photos after a refused one are not needed: they are not read.
    std::atomic<int> firstFailed{count};
    DecodeBudget &budget = *m_budget;
    budget.resetPeak();
    auto work = [&]() {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            // Indexes equal to firstFailed are still read, and a photo claimed before a lower
            // failure was known may already be decoded; both are simply not kept.
            if (i > firstFailed.load()) {
                continue;
            }
            Slot &slot = decoded[size_t(i)];
            const VtPhotoReader::Declared declared = VtPhotoReader::declared(paths.at(i), scaleOption);
            VtPhotoReader::Packed read;
            if (declared.error != VtPhotoReader::Error::None) {
                read.error = declared.error;
                read.reason = declared.reason;
            } else {
                // The share is held only while the photo is read and packed, and is returned at
                // the end of this block.
                const DecodeShare share(budget, decodeCost(declared, m_decodeBudget));
                QByteArray source;
                read = VtPhotoReader::readPacked(paths.at(i), scaleOption, &source);
                if (read.dib) {
                    slot.photo = packed(std::move(read), std::move(source), scaleOption);
                }
            }
            // A reader that gives no block but reports no error is counted as too large.
            if (!slot.photo.dib) {
                slot.error = read.error != VtPhotoReader::Error::None ? read.error : VtPhotoReader::Error::TooLarge;
                slot.reason = read.error != VtPhotoReader::Error::None
                                  ? (read.reason.isEmpty() ? VtPhotoReader::errorText(read.error) : read.reason)
                                  : VtPhotoReader::errorText(VtPhotoReader::Error::TooLarge);
                // Lowers firstFailed only when i is smaller. compare_exchange_weak reloads seen
                // when it loses a race, so the loop ends on the lowest index.
                int seen = firstFailed.load();
                while (i < seen && !firstFailed.compare_exchange_weak(seen, i)) {
                }
            }
        }
    };
    runOnThreads(count, work);
    const int failed = firstFailed.load();
    for (int i = 0; i < failed; ++i) {
        m_photos.insert(paths.at(i), std::move(decoded[size_t(i)].photo));
    }
    if (failed < count) {
        if (failedIndex) {
            *failedIndex = failed;
        }
        if (reason) {
            *reason = decoded[size_t(failed)].reason;
        }
        if (failedError) {
            *failedError = decoded[size_t(failed)].error;
        }
        return false;
    }
    return true;
}

// Only photos with kept bytes drop their pixels, since only those can be restored. Blocks the
// engine still holds stay alive through the handed-out table.
void VtEngineHost::releaseDecodedPhotos()
{
    bool released = false;
    for (PackedPhoto &photo : m_photos) {
        if (photo.dib && !photo.source.isEmpty()) {
            photo.dib.reset();
            released = true;
        }
    }
    if (released) {
        VtImageMemory::releaseFreeMemory();
    }
}

// The pointers into m_photos stay valid while the threads run, because nothing is added to or
// removed from it here; restore() only fills each photo's own block.
bool VtEngineHost::restoreDecodedPhotos()
{
    std::vector<std::pair<QString, PackedPhoto *>> released;
    for (auto it = m_photos.begin(); it != m_photos.end(); ++it) {
        if (!it->dib) {
            released.emplace_back(it.key(), &it.value());
        }
    }
    const int count = int(released.size());
    std::atomic<int> next{0};
    std::atomic<bool> allRestored{true};
    DecodeBudget &budget = *m_budget;
    budget.resetPeak();
    auto work = [&]() {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            PackedPhoto &photo = *released[size_t(i)].second;
            // The full picture the decoder may make before it reduces, the
            // reduced one and its packed copy, and the coefficients a
            // progressive JPEG keeps; for a camera RAW, its whole count as
            // the photo reader makes it.
            const int shift = photo.scaleOption == 1 ? 1 : photo.scaleOption == 2 ? 2 : 0;
            const qint64 scaled = qint64(photo.size.width()) * photo.size.height() * 4;
            const qint64 raw = VtPhotoReader::heldBytes(photo.source, photo.scaleOption);
            const qint64 cost =
                raw > 0 ? raw
                        : (scaled << (2 * shift)) + 2 * scaled + VtJpegCheck::wholeImageCoefficientBytes(photo.source);
            // The cost is capped at the budget, so a single photo never asks for more than the
            // limit.
            const DecodeShare share(budget, std::min(m_decodeBudget, cost));
            if (!restore(photo, released[size_t(i)].first)) {
                allRestored = false;
            }
        }
    };
    runOnThreads(count, work);
    return allRestored;
}

// Both copies change together: the plain value sizes the costs of unknown or oversized photos, and
// the budget object admits them.
void VtEngineHost::setDecodeBudget(qint64 bytes)
{
    m_decodeBudget = bytes;
    m_budget->setBytes(bytes);
}

qint64 VtEngineHost::decodeBytesInFlight() const
{
    return m_budget->inFlight();
}

qint64 VtEngineHost::decodeBytesPeak() const
{
    return m_budget->peak();
}

int VtEngineHost::decodedPhotoCount() const
{
    int count = 0;
    for (const PackedPhoto &photo : m_photos) {
        count += photo.dib ? 1 : 0;
    }
    return count;
}

// The rows start after the 40-byte header and are stored bottom-up, so image row y comes from
// stored row height - 1 - y; with a height of 3, row 0 is read from stored row 2. Format_BGR888
// matches the stored byte order, and only width x 3 bytes are copied, leaving out the row padding.
QImage VtEngineHost::photo(const QString &path) const
{
    const auto it = m_photos.constFind(path);
    if (it == m_photos.constEnd() || !it->dib) {
        return QImage();
    }
    const int width = it->size.width();
    const int height = it->size.height();
    const size_t stride = VtDib::stride(width);
    const auto *rows = static_cast<const uchar *>(it->dib.get()) + 40;
    QImage image(width, height, QImage::Format_BGR888);
    if (image.isNull()) {
        return image;
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(image.scanLine(y), rows + stride * size_t(height - 1 - y), size_t(width) * 3);
    }
    return image;
}

QSize VtEngineHost::photoSize(const QString &path) const
{
    const auto it = m_photos.constFind(path);
    return it == m_photos.constEnd() ? QSize() : it->size;
}

// Progress reports are ignored.
void VtEngineHost::progress(uint32_t, char *, void *) {}

// The block is entered in the handed-out table before it is returned, so freeImage() can tell it
// apart from blocks the engine allocated itself. If that entry cannot be made, the load fails and
// nothing is handed out.
int32_t VtEngineHost::imageAsDib(const QString *path, STITCH_HANDLE *out, void *user)
{
    if (!out) {
        return STITCH_E_BADINPUT;
    }
    *out = nullptr;
    auto *host = static_cast<VtEngineHost *>(user);
    if (!host || !path) {
        return STITCH_E_BADINPUT;
    }
    const auto it = host->m_photos.find(*path);
    // A released photo is decoded again from its kept bytes.
    if (it == host->m_photos.end() || !restore(*it, *path)) {
        return STITCH_E_BADINPUT;
    }
    // The engine gets the photo's own block, no copy: it only reads it.
    try {
        std::lock_guard<std::mutex> lock(handedOutMutex());
        HandedOut &held = handedOut()[it->dib.get()];
        held.block = it->dib;
        ++held.loads;
    } catch (const std::bad_alloc &) {
        return STITCH_E_BADINPUT;
    }
    *out = it->dib.get();
    return STITCH_OK;
}

// Blocks that are not in the table are released with std::free. When the last load of a block
// ends, its owner is moved out, so the block is freed after the mutex is released.
void VtEngineHost::freeImage(STITCH_HANDLE *slot, void *)
{
    if (!slot || !*slot) {
        return;
    }
    std::shared_ptr<void> last;
    bool handed = false;
    {
        std::lock_guard<std::mutex> lock(handedOutMutex());
        const auto it = handedOut().find(*slot);
        if (it != handedOut().end()) {
            handed = true;
            if (--it->second.loads == 0) {
                last = std::move(it->second.block);
                handedOut().erase(it);
            }
        }
    }
    if (!handed) {
        std::free(*slot);
    }
    *slot = nullptr;
}

// The total of all loads not yet freed, across every host.
int VtEngineHost::heldLoads()
{
    std::lock_guard<std::mutex> lock(handedOutMutex());
    int loads = 0;
    for (const auto &entry : handedOut()) {
        loads += entry.second.loads;
    }
    return loads;
}

// The result needs no preparation; 0 is returned in every case.
int32_t VtEngineHost::prepareResult(STITCH_HANDLE, void *)
{
    return 0;
}

STITCH_HANDLE VtEngineHost::alloc(uint32_t size)
{
    return VtDib::allocateLarge(size);
}

// Blocks are plain memory, so locking gives back the handle itself and unlocking always reports 1.
void *VtEngineHost::lock(STITCH_HANDLE handle)
{
    return handle;
}

int32_t VtEngineHost::unlock(STITCH_HANDLE)
{
    return 1;
}

// Releases with std::free, as freeImage() does for blocks that were not handed out.
void VtEngineHost::free(STITCH_HANDLE handle)
{
    std::free(handle);
}
