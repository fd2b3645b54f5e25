#include "support_fakeengine.h"

#include <QtEndian>

#include <cstdlib>
#include <cstring>
#include <deque>

// The fake's context. Create stores layout, which sets Arrange's default grid. result holds the
// bitmap built with hostAlloc. overlaps and seamTable back the pointers that report hands to the
// caller.
class CStitchContext {
public:
    int32_t layout = 0;
    STITCH_HANDLE result = nullptr;
    std::vector<RECT> overlaps;
    // A deque does not move its existing elements on push_back, so the data pointers already
    // placed in seamTable or handed out by FinetunePreview stay valid while more seams are added.
    std::deque<std::vector<uint16_t>> seamStore; // stable addresses
    std::vector<uint16_t *> seamTable;
};

namespace fakeengine {

namespace {

// Process-wide state shared by every context. reset() replaces the script and the record but not
// s_callbacks, which keeps the table from the last successful Create.
Script s_script;
Record s_record;
StitchCallbacks s_callbacks = {};

void note(const char *name)
{
    s_record.calls.emplace_back(name);
}

// operator[] creates an empty queue on first use, and an empty queue answers STITCH_OK. After
// pushCodes(Op::Stitch, {-5}), the next Stitch gets -5 and the one after it succeeds.
int32_t nextCode(Op op)
{
    auto &queue = s_script.codes[op];
    if (queue.empty()) {
        return STITCH_OK;
    }
    const int32_t code = queue.front();
    queue.pop_front();
    return code;
}

// Packs `image` as a 40-byte header, an optional grey palette, then the rows bottom-up. The
// allocator is a parameter so results can come from the host's pfnAlloc while makeDib can use
// malloc.
void *buildDib(const QImage &source, int bitCount, void *(*allocate)(size_t))
{
    const bool grey = bitCount == 8;
    const QImage image = source.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const int width = image.width();
    const int height = image.height();
    // Each row is padded up to a multiple of 4 bytes. Width 5 at 24 bits gives (120 + 31) / 32 * 4
    // = 16 bytes, so the 15 pixel bytes get one byte of padding.
    const size_t stride = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
    const size_t palette = grey ? 256 * 4 : 0;
    auto *block = static_cast<uint8_t *>(allocate(40 + palette + stride * static_cast<size_t>(height)));
    if (!block) {
        return nullptr;
    }
    // Zeroing clears the row padding and every header field not written below, and it makes each
    // palette entry's fourth byte 0.
    std::memset(block, 0, 40 + palette + stride * static_cast<size_t>(height));
    qToLittleEndian<quint32>(40, block);
    qToLittleEndian<quint32>(static_cast<uint32_t>(width), block + 4);
    qToLittleEndian<quint32>(static_cast<uint32_t>(height), block + 8);
    qToLittleEndian<quint16>(1, block + 12);
    qToLittleEndian<quint16>(static_cast<uint16_t>(bitCount), block + 14);
    qToLittleEndian<quint32>(static_cast<uint32_t>(stride * static_cast<size_t>(height)), block + 20);
    qToLittleEndian<quint32>(grey ? 256 : 0, block + 32);
    for (size_t i = 0; grey && i < 256; ++i) {
        // The palette is a grey ramp: entry i has blue, green and red all equal to i.
        block[40 + 4 * i] = block[41 + 4 * i] = block[42 + 4 * i] = static_cast<uint8_t>(i);
    }
    uint8_t *rows = block + 40 + palette;
    for (int i = 0; i < height; ++i) {
        // The block's first row is the image's last scanline. For 24-bit rows, each pixel's bytes
        // are swapped from RGB to BGR.
        const uchar *src = image.constScanLine(height - 1 - i);
        uint8_t *dst = rows + stride * static_cast<size_t>(i);
        if (grey) {
            std::memcpy(dst, src, static_cast<size_t>(width));
            continue;
        }
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return block;
}

// Uses the table from the last Create. If that table has no pfnAlloc, the fake falls back to
// malloc, and hostFree makes the matching choice.
void *hostAlloc(size_t size)
{
    if (s_callbacks.pfnAlloc) {
        return s_callbacks.pfnAlloc(static_cast<uint32_t>(size));
    }
    return std::malloc(size);
}

void hostFree(void *block)
{
    if (s_callbacks.pfnFree) {
        s_callbacks.pfnFree(block);
    } else {
        std::free(block);
    }
}

// Reads back what the loader handed over. A null handle returns at once with only path, code and
// nullHandle set. Pixels are decoded only for 24-bit blocks with positive dimensions, and they are
// read starting right after a 40-byte header.
LoadedPhoto inspect(const QString &path, int32_t code, STITCH_HANDLE handle)
{
    LoadedPhoto photo;
    photo.path = path;
    photo.code = code;
    photo.nullHandle = handle == nullptr;
    if (!handle) {
        return photo;
    }
    const auto *block = static_cast<const uint8_t *>(handle);
    photo.headerSize = static_cast<int32_t>(qFromLittleEndian<quint32>(block));
    photo.width = static_cast<int32_t>(qFromLittleEndian<quint32>(block + 4));
    photo.height = static_cast<int32_t>(qFromLittleEndian<quint32>(block + 8));
    photo.bitCount = qFromLittleEndian<quint16>(block + 14);
    photo.sizeImage = qFromLittleEndian<quint32>(block + 20);
    photo.xPelsPerMeter = static_cast<int32_t>(qFromLittleEndian<quint32>(block + 24));
    if (photo.bitCount == 24 && photo.width > 0 && photo.height > 0) {
        // This rounding matches buildDib at 24 bits: width 5 gives (15 + 3) & ~3 = 16.
        const size_t stride = (static_cast<size_t>(photo.width) * 3 + 3) & ~static_cast<size_t>(3);
        photo.image = QImage(photo.width, photo.height, QImage::Format_RGB888);
        for (int y = 0; y < photo.height; ++y) {
            const uint8_t *src = block + 40 + stride * static_cast<size_t>(photo.height - 1 - y);
            uchar *dst = photo.image.scanLine(y);
            for (int x = 0; x < photo.width; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
    }
    return photo;
}

// Freeing with hostFree keeps the free paired with the hostAlloc that built the bitmap.
void releaseResult(CStitchContext *ctx)
{
    if (ctx->result) {
        hostFree(ctx->result);
        ctx->result = nullptr;
    }
}

// Fills the context's outputs from `out` and hands them to the caller.
int32_t report(CStitchContext *ctx, const Outputs &out, STITCH_HANDLE *result, RECT **overlapRects,
               int32_t *overlapCount, uint16_t ***seamPaths, int32_t *seamCount, RECT *crop)
{
    // The old bitmap is released before the new one is built. If the build fails, the call returns
    // STITCH_E_MEMORY with ctx->result null and leaves the caller's outputs unwritten. With
    // noBitmap set, *result becomes null while the call still succeeds.
    releaseResult(ctx);
    if (!out.noBitmap) {
        ctx->result = buildDib(out.image, out.bitCount, &hostAlloc);
        if (!ctx->result) {
            return STITCH_E_MEMORY;
        }
    }
    ctx->overlaps = out.overlaps;
    // Clearing seamStore drops every earlier seam, including any from FinetunePreview, so seam
    // pointers handed out before this call no longer point at live data.
    ctx->seamStore.clear();
    ctx->seamTable.clear();
    for (const Seam &seam : out.seams) {
        if (seam) {
            ctx->seamStore.push_back(*seam);
            ctx->seamTable.push_back(ctx->seamStore.back().data());
        } else {
            ctx->seamTable.push_back(nullptr);
        }
    }
    *result = ctx->result;
    // Empty lists are handed out as a null pointer with a count of 0. Each output pointer is
    // optional except result, which the callers check before calling report.
    if (overlapRects) {
        *overlapRects = ctx->overlaps.empty() ? nullptr : ctx->overlaps.data();
    }
    if (overlapCount) {
        *overlapCount = static_cast<int32_t>(ctx->overlaps.size());
    }
    if (seamPaths) {
        *seamPaths = ctx->seamTable.empty() ? nullptr : ctx->seamTable.data();
    }
    if (seamCount) {
        *seamCount = static_cast<int32_t>(ctx->seamTable.size());
    }
    if (crop) {
        *crop = out.crop;
    }
    return STITCH_OK;
}

} // namespace

// Codes are appended, so those pushed earlier are answered first.
void Script::pushCodes(Op op, std::initializer_list<int32_t> values)
{
    for (int32_t v : values) {
        codes[op].push_back(v);
    }
}

// Every counter and list returns to its default, including liveContexts.
Script &reset()
{
    s_script = Script();
    s_record = Record();
    return s_script;
}

Script &script()
{
    return s_script;
}

const Record &record()
{
    return s_record;
}

// Uses malloc whatever table Create was given, so callers release the block with free.
void *makeDib(const QImage &image, int bitCount)
{
    return buildDib(image, bitCount, &std::malloc);
}

} // namespace fakeengine

using namespace fakeengine;

// The status follows a fixed precedence: a null table gives STITCH_E_INVALIDARG before any
// scripted failure is considered. A successful Create overwrites s_callbacks, so every context
// uses the most recent table.
CStitchContext *StitchEngine_Create(int32_t layoutType, int32_t scaleOption, int32_t creationMode,
                                    const StitchCallbacks *callbacks, int32_t *status)
{
    note("Create");
    s_record.createLayout = layoutType;
    s_record.createScale = scaleOption;
    s_record.createMode = creationMode;
    if (status) {
        *status = !callbacks ? STITCH_E_INVALIDARG : s_script.createFails ? s_script.createStatus : STITCH_OK;
    }
    if (!callbacks || s_script.createFails) {
        return nullptr;
    }
    s_callbacks = *callbacks;
    s_record.callbacks = *callbacks;
    auto *ctx = new CStitchContext;
    ctx->layout = layoutType;
    ++s_record.created;
    ++s_record.liveContexts;
    return ctx;
}

QString StitchEngine_ScratchRoot()
{
    return s_script.scratchRoot;
}

// The name is noted even for a null context, but only real deletions change the counters and
// destroyThread.
void StitchEngine_Destroy(CStitchContext *ctx)
{
    note("Destroy");
    if (!ctx) {
        return;
    }
    releaseResult(ctx);
    delete ctx;
    ++s_record.destroyed;
    --s_record.liveContexts;
    s_record.destroyThread = std::this_thread::get_id();
}

// The arguments are recorded before validation, so rejected calls can still be inspected. At most
// max(count, 0) sizes are copied. Loading then walks every entry of paths, not `count` of them.
int32_t StitchEngine_SetImages(CStitchContext *ctx, int32_t count, const QStringList &paths,
                               const StitchImageSize *sizes)
{
    note("SetImages");
    s_record.setImagesCount = count;
    s_record.setImagesPaths = paths;
    s_record.setImagesSizes.assign(sizes, sizes ? sizes + std::max(count, 0) : sizes);
    if (!ctx || count <= 0 || paths.isEmpty() || !sizes) {
        return STITCH_E_BADINPUT;
    }
    for (const QString &path : paths) {
        STITCH_HANDLE handle = reinterpret_cast<STITCH_HANDLE>(0x1); // the loader must overwrite it
        const int32_t code = s_callbacks.pfnLoadImage(&path, &handle, s_callbacks.pUser);
        // The block is inspected only when the loader reports success. On failure, the line that
        // follows records whether the loader left the handle null.
        s_record.loaded.push_back(inspect(path, code, code == STITCH_OK ? handle : nullptr));
        if (code != STITCH_OK) {
            s_record.loaded.back().nullHandle = handle == nullptr;
            return code;
        }
        s_callbacks.pfnFreeImage(&handle, s_callbacks.pUser);
    }
    // The SetImages queue is consumed only after every photo has loaded and been freed.
    return nextCode(Op::SetImages);
}

void StitchEngine_FreeResult(CStitchContext *ctx)
{
    note("FreeResult");
    if (ctx) {
        releaseResult(ctx);
    }
}

// This, SetOrder and the other Op::Other entry points share one queue, so their pushed codes are
// consumed in call order across all of them.
int32_t StitchEngine_RemoveImages(CStitchContext *, int32_t, const int32_t *)
{
    note("RemoveImages");
    return nextCode(Op::Other);
}

int32_t StitchEngine_SetOrder(CStitchContext *, QStringList *)
{
    note("SetOrder");
    return nextCode(Op::Other);
}

// The grid outputs are written only when autoGrid is set; otherwise the caller's cols and rows are
// left as given.
int32_t StitchEngine_Arrange(CStitchContext *ctx, QStringList *paths, int32_t *cols, int32_t *rows, bool autoGrid,
                             int32_t maxCols, int32_t maxRows)
{
    note("Arrange");
    s_record.arrangePaths = paths ? *paths : QStringList();
    s_record.arrangeAutoGrid = autoGrid;
    s_record.arrangeMaxCols = maxCols;
    s_record.arrangeMaxRows = maxRows;
    if (!ctx || !cols || !rows) {
        return STITCH_E_INVALIDARG;
    }
    const int32_t code = nextCode(Op::Arrange);
    if (code != STITCH_OK) {
        return code;
    }
    if (paths && !s_script.arrangeOrder.empty()) {
        QStringList ordered;
        for (int index : s_script.arrangeOrder) {
            // value() gives an empty string for an out-of-range index. arrangeOrder {2, 0, 1}
            // turns a, b, c into c, a, b.
            ordered.append(paths->value(index));
        }
        *paths = ordered;
    }
    if (autoGrid) {
        const int32_t count = paths ? static_cast<int32_t>(paths->size()) : 0;
        // A scripted grid is used if either dimension is non-zero. Otherwise the count decides:
        // three paths give 3 × 1, or 1 × 3 for STITCH_VERTICAL.
        if (s_script.gridCols > 0 || s_script.gridRows > 0) {
            *cols = s_script.gridCols;
            *rows = s_script.gridRows;
        } else {
            *cols = ctx->layout == STITCH_VERTICAL ? 1 : count;
            *rows = ctx->layout == STITCH_VERTICAL ? count : 1;
        }
    }
    return STITCH_OK;
}

int32_t StitchEngine_Stitch(CStitchContext *ctx, COLORREF background, int32_t *cols, int32_t *rows,
                            QStringList *keptPaths, STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount,
                            uint16_t ***seamPaths, int32_t *seamCount, RECT *crop)
{
    note("Stitch");
    s_record.stitchBackground = background;
    // A null cols or rows is recorded as -1.
    s_record.stitchCols = cols ? *cols : -1;
    s_record.stitchRows = rows ? *rows : -1;
    s_record.stitchCropGiven = crop != nullptr;
    if (!ctx || !result) {
        return STITCH_E_INVALIDARG;
    }
    const int32_t code = nextCode(Op::Stitch);
    if (code != STITCH_OK) {
        return code;
    }
    const Outputs &out = s_script.stitch;
    // The kept paths are written only when the script has some, and the grid only when both
    // scripted dimensions are positive. In every other case the caller's values stay as they were.
    if (keptPaths && !out.keptPaths.isEmpty()) {
        *keptPaths = out.keptPaths;
    }
    if (cols && rows && out.cols > 0 && out.rows > 0) {
        *cols = out.cols;
        *rows = out.rows;
    }
    return report(ctx, out, result, overlapRects, overlapCount, seamPaths, seamCount, crop);
}

int32_t StitchEngine_GetControlPoints(CStitchContext *ctx, StitchCell cell, bool toRight, ControlPointPair out[3])
{
    note("GetControlPoints");
    s_record.getControlPoints.push_back(ControlPointCall{cell, toRight, {}});
    if (!ctx || !out) {
        return STITCH_E_INVALIDARG;
    }
    const int32_t code = nextCode(Op::GetControlPoints);
    if (code != STITCH_OK) {
        return code;
    }
    // A scripted function takes over completely, and its return value becomes the call's code.
    if (s_script.controlPoints) {
        return s_script.controlPoints(cell, toRight, out);
    }
    std::copy(s_script.points.begin(), s_script.points.end(), out);
    return STITCH_OK;
}

int32_t StitchEngine_SetControlPoints(CStitchContext *ctx, ControlPointPair pairs[3], StitchCell cell, bool toRight,
                                      STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount,
                                      uint16_t ***seamPaths, int32_t *seamCount, RECT *crop)
{
    note("SetControlPoints");
    ControlPointCall call{cell, toRight, {}};
    // The recorded pairs are taken before the halving below, so they show what the caller sent.
    if (pairs) {
        std::copy(pairs, pairs + 3, call.pairs.begin());
    }
    s_record.setControlPoints.push_back(call);
    if (!ctx || !pairs || !result) {
        return STITCH_E_INVALIDARG;
    }
    // Integer division truncates toward zero: 7 becomes 3 and -7 becomes -3. This runs before the
    // code check, so a scripted failure still leaves the pairs halved.
    for (int k = 0; k < 3; ++k) {
        pairs[k].ptImage.x /= 2;
        pairs[k].ptImage.y /= 2;
        pairs[k].ptNeighbour.x /= 2;
        pairs[k].ptNeighbour.y /= 2;
    }
    const int32_t code = nextCode(Op::SetControlPoints);
    if (code != STITCH_OK) {
        return code;
    }
    return report(ctx, s_script.refit, result, overlapRects, overlapCount, seamPaths, seamCount, crop);
}

int32_t StitchEngine_FinetunePreview(CStitchContext *ctx, StitchCell cell, bool toRight, const BlendPointEdit *edit,
                                     bool probeOnly, bool *changed, uint16_t **seamPath, STITCH_HANDLE *result)
{
    note("FinetunePreview");
    PreviewCall call;
    call.cell = cell;
    call.toRight = toRight;
    call.edit = edit ? *edit : BlendPointEdit{};
    call.probeOnly = probeOnly;
    call.changedGiven = changed != nullptr;
    call.seamSlotGiven = seamPath != nullptr;
    call.resultGiven = result != nullptr;
    s_record.previews.push_back(call);
    if (!ctx || !edit) {
        return STITCH_E_INVALIDARG;
    }
    const int32_t code = nextCode(Op::FinetunePreview);
    if (code != STITCH_OK) {
        return code;
    }
    if (changed) {
        *changed = s_script.previewChanged;
    }
    // The seam goes into seamStore but not into seamTable. It stays valid only until the next
    // report clears the store.
    if (seamPath && s_script.previewSeam) {
        ctx->seamStore.push_back(*s_script.previewSeam);
        *seamPath = ctx->seamStore.back().data();
    }
    // The new bitmap is always 24-bit. A failed allocation hands out a null result while the call
    // still returns STITCH_OK.
    if (result && !probeOnly && s_script.previewChanged) {
        // The re-blend pastes onto the kept result; the fake replaces it.
        releaseResult(ctx);
        ctx->result = buildDib(s_script.preview, 24, &hostAlloc);
        *result = ctx->result;
    }
    return STITCH_OK;
}

int32_t StitchEngine_RefineControlPoint(CStitchContext *, StitchCell, bool, double, const POINT *, POINT *)
{
    note("RefineControlPoint");
    return nextCode(Op::Other);
}

int32_t StitchEngine_SetControlPointList(CStitchContext *, ControlPointPair *, int32_t, StitchCell, bool,
                                         STITCH_HANDLE *, RECT **, int32_t *, uint16_t ***, int32_t *, RECT *)
{
    note("SetControlPointList");
    return nextCode(Op::Other);
}

int32_t StitchEngine_GetFiveControlPoints(CStitchContext *, StitchCell, bool, ControlPointPair *, int32_t *outCount)
{
    note("GetFiveControlPoints");
    // The count is zeroed before the code is taken, so it is 0 even when the call fails.
    if (outCount) {
        *outCount = 0;
    }
    return nextCode(Op::Other);
}

int32_t StitchEngine_StitchAuto(CStitchContext *, COLORREF, const StitchImageSize *, int32_t *, int32_t *,
                                QStringList *, int32_t *, STITCH_HANDLE *, RECT *, RECT **, int32_t *, uint16_t ***,
                                int32_t *)
{
    // Only the name is noted and a code returned; the fake writes none of the outputs.
    note("StitchAuto");
    return nextCode(Op::Other);
}

// This call is counted instead of noted, and it answers only from the script, not from any earlier
// call on the context.
int32_t StitchEngine_GetFailedLink(const CStitchContext *ctx, QString *photoA, QString *photoB, double *score)
{
    ++s_record.failedLinkReads;
    if (!ctx) {
        return STITCH_E_INVALIDARG;
    }
    if (s_script.failedLinkA.isEmpty() || s_script.failedLinkB.isEmpty()) {
        return STITCH_E_BADINPUT;
    }
    if (photoA) {
        *photoA = s_script.failedLinkA;
    }
    if (photoB) {
        *photoB = s_script.failedLinkB;
    }
    if (score) {
        *score = s_script.failedLinkScore;
    }
    return STITCH_OK;
}
