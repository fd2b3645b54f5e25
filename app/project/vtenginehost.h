#pragma once
// The host side of the stitch engine: the photos decoded for one stitch,
// kept by path as packed 24-bit DIBs, and the callback table through which
// the engine loads them and gets its memory. Handles are plain malloc
// addresses.
//
// Every photo is packed once, when it is decoded; the engine reloads a
// photo's full size many times during a stitch, and each load hands it that
// very block, no copy (the engine only reads the photos it loads and gives
// each load back through freeImage).
//
// Between engine runs a photo may be held as its file's bytes alone and is
// decoded again from them when the engine next needs it (see
// releaseDecodedPhotos).
//
// Thread contract: the engine calls the callbacks on the thread that called
// the engine. `decodePhotos` and `restoreDecodedPhotos` decode on several
// threads of their own, under a memory budget, and return after they have
// all ended. The photo map is filled on the calling thread before the
// engine first runs; afterwards its entries change (released, decoded
// again) only on the thread that drives the engine, never while another
// thread reads them. Only the table of the blocks the engine holds is
// locked: it is shared by every host of the process.

#include "StitchEngine.h"
#include "vtphotoreader.h"

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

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
    // Decodes every photo of `paths` as decodePhoto does, several at once
    // while the pictures being decoded together fit the decode budget (at
    // least one at a time), so that the memory a stitch needs follows its
    // largest photo rather than the number of threads. True when all were
    // read. Otherwise false with the first refused photo in list order in
    // `failedIndex`, its reason in `reason` and the kind of refusal in
    // `failedError` (each when given); the photos before it are kept, none
    // after it.
    bool decodePhotos(const QStringList &paths, int scaleOption, int *failedIndex = nullptr, QString *reason = nullptr,
                      VtPhotoReader::Error *failedError = nullptr);
    // The photo decoded under `path` as a top-down 24-bit image (a copy of
    // the packed pixels), or a null image (also while it is released).
    QImage photo(const QString &path) const;
    // Its size as decoded (orientation applied), or an invalid size; also
    // while the picture is released.
    QSize photoSize(const QString &path) const;
    void releasePhotos() { m_photos.clear(); }
    // Lets go of the decoded pictures of the photos whose file bytes are
    // kept (every photo whose file is smaller than its picture): between
    // engine runs the photos then take the room of their files. They are
    // decoded again from those very bytes, to the bit as before, by
    // restoreDecodedPhotos or when the engine loads one; the files on disk
    // are not read again, so photos moved or changed since do not matter.
    void releaseDecodedPhotos();
    // Decodes every released photo again from its kept bytes, several at
    // once as decodePhotos does. True when every photo the host keeps is
    // decoded; false when one can no longer be (memory), which leaves it
    // released.
    bool restoreDecodedPhotos();
    // The number of photos whose pictures are held decoded now.
    int decodedPhotoCount() const;

    // The most decoded bytes `decodePhotos` and `restoreDecodedPhotos` hold
    // in flight at once. Each photo takes its share before it is decoded
    // and gives it back however its decoding ends, so the shares in flight
    // are 0 whenever neither runs.
    static constexpr qint64 DefaultDecodeBudget = qint64(1) << 30;
    void setDecodeBudget(qint64 bytes);
    qint64 decodeBytesInFlight() const;
    // The most the last `decodePhotos` or `restoreDecodedPhotos` held in
    // flight at once: with a single photo, the share it was counted at.
    qint64 decodeBytesPeak() const;
    class DecodeBudget;

    // The table handed to the engine; pUser is this host.
    const StitchCallbacks &callbacks() const { return m_callbacks; }

    // The callbacks. imageAsDib hands out the packed DIB of the photo
    // decoded under *path itself (user is the host; a released photo is
    // decoded again first): 0, or -3 and a null handle when nothing was
    // decoded under the path or it cannot be decoded again. freeImage gives
    // such a load back; the block lives until its last load is given back,
    // also when the host lets go of the photo in between. A block the loader
    // did not hand out is freed with the runtime's free.
    static void progress(uint32_t percent, char *cancel, void *user);
    static int32_t imageAsDib(const QString *path, STITCH_HANDLE *out, void *user);
    static void freeImage(STITCH_HANDLE *slot, void *user);
    static int32_t prepareResult(STITCH_HANDLE image, void *user);
    static STITCH_HANDLE alloc(uint32_t size);
    static void *lock(STITCH_HANDLE handle);
    static int32_t unlock(STITCH_HANDLE handle);
    static void free(STITCH_HANDLE handle);
    // The loads handed out by imageAsDib and not yet given back, over every
    // host of the process.
    static int heldLoads();

private:
    // One photo as the engine loads it: the packed DIB (malloc'd, freed with
    // the last copy of the entry; null while released) and its size in bytes
    // and pixels, and the file's bytes it was decoded from with the scale
    // option, when they are kept.
    struct PackedPhoto {
        std::shared_ptr<void> dib;
        size_t bytes = 0;
        QSize size;
        QByteArray source;
        int scaleOption = 0;
    };
    // The photo as read, with the file's bytes when they take less room
    // than the picture.
    static PackedPhoto packed(VtPhotoReader::Packed &&read, QByteArray &&source, int scaleOption);
    // Decodes a released photo again from its kept bytes; false when it
    // cannot be, or does not come out at its recorded size.
    static bool restore(PackedPhoto &photo, const QString &path);

    QHash<QString, PackedPhoto> m_photos;
    StitchCallbacks m_callbacks;
    std::unique_ptr<DecodeBudget> m_budget;
    qint64 m_decodeBudget = DefaultDecodeBudget;
};
