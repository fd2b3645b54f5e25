/*
 * Drives one stitch engine context for a set of photo paths: stitchPanorama checks declared sizes,
 * decodes, hands the sizes over, lets the engine arrange a grid and stitch, then releases the
 * decoded pictures. The result bitmap, overlap rectangles, seams and valid area are kept in
 * members that refit, the seam calls and overlapRects then work on; refit replaces them only when
 * the engine succeeds. m_failure records which photo or link caused a refusal. The static helpers
 * read 24-bit bottom-up DIBs into ARGB32 images and name the photo a size refusal is about.
 */
#include "vtpanoramaengine.h"

#include "vtphotoreader.h"
#include "vtpixelrows.h"
#include "vtstitchsteps.h"

#include <QtEndian>

#include <algorithm>
#include <vector>

namespace {

// The only header size dibLayout accepts: the pixel rows begin after these 40 bytes and a colour
// table of 4 bytes per entry.
constexpr int DibHeaderBytes = 40;

} // namespace

VtPanoramaEngine::VtPanoramaEngine(int stitchMode, int scaleOption)
    : m_stitchMode(stitchMode), m_scaleOption(scaleOption)
{
    // The engine is made at SCALE_ORIGINAL: the photos are scaled when they are decoded with
    // m_scaleOption, so they reach it already sized.
    m_context = StitchEngine_Create(stitchMode, SCALE_ORIGINAL, 0, &callbacks(), &m_createStatus);
    // A null context with no error status still counts as a failure, so a later stitch of any
    // photos reports a nonzero code.
    if (!m_context && m_createStatus == STITCH_OK) {
        m_createStatus = STITCH_E_SCRATCH;
    }
}

VtPanoramaEngine::~VtPanoramaEngine()
{
    if (m_context) {
        StitchEngine_Destroy(m_context);
    }
    releasePhotos();
}

QImage VtPanoramaEngine::stitch(const QStringList &paths, QStringList *orderedPaths, RECT *validArea, int *error)
{
    return stitchPanorama(paths, orderedPaths, validArea, error) ? dibToImage(m_result) : QImage();
}

bool VtPanoramaEngine::stitchPanorama(const QStringList &paths, QStringList *orderedPaths, RECT *validArea, int *error)
{
    auto fail = [error](int code) {
        if (error) {
            *error = code;
        }
        return false;
    };
    // Reset on every call, so a failure report never names a photo from an earlier call and
    // m_result is null after any failure.
    m_result = nullptr;
    m_failure = VtStitchFailure();
    m_failure.scratchFolder = StitchEngine_ScratchRoot();
    const int count = static_cast<int>(paths.size());
    if (count > 0 && !m_context) {
        return fail(m_createStatus);
    }
    std::vector<StitchImageSize> sizes(static_cast<size_t>(count), StitchImageSize{0, 0});
    // Sizes first: every photo's header is read and the sizes are checked
    // before a pixel is decoded, so that photos which cannot be stitched
    // together cost no decoding. A photo whose format tells its size only
    // by decoding is checked after decoding, with the others.
    bool allDeclared = true;
    for (int i = 0; i < count; ++i) {
        // Reads the header only; scaled is invalid when the format gives its size only by
        // decoding, which turns off the early size check below.
        const VtPhotoReader::Declared declared = VtPhotoReader::declared(paths.at(i), m_scaleOption);
        if (declared.error != VtPhotoReader::Error::None) {
            m_failure.photo = paths.at(i);
            m_failure.photoError = declared.error;
            return fail(STITCH_E_BADINPUT);
        }
        allDeclared = allDeclared && declared.scaled.isValid();
        sizes[static_cast<size_t>(i)] = {declared.scaled.width(), declared.scaled.height()};
    }
    if (allDeclared && count > 0) {
        int sizeError = STITCH_OK;
        if (!checkInputSizes(sizes.data(), count, &sizeError)) {
            // true: these sizes are only declared, so refuseSizes verifies the photos it would
            // blame before blaming their sizes.
            return fail(refuseSizes(paths, sizes, sizeError, true));
        }
    }
    int failedIndex = -1;
    VtPhotoReader::Error failedError = VtPhotoReader::Error::None;
    // Fills sizes with the decoded sizes; paths.value gives an empty path when no failed index was
    // written.
    if (!VtStitchSteps::decode(*this, paths, m_scaleOption, &sizes, &failedIndex, nullptr, &failedError)) {
        m_failure.photo = paths.value(failedIndex);
        m_failure.photoError = failedError;
        return fail(STITCH_E_BADINPUT);
    }
    int sizeError = STITCH_OK;
    if (!checkInputSizes(sizes.data(), count, &sizeError)) {
        // With no photos checkInputSizes refuses and this returns false without writing *error;
        // with photos the refusal names a photo through refuseSizes.
        return count > 0 && fail(refuseSizes(paths, sizes, sizeError, false));
    }

    int code = VtStitchSteps::handOver(m_context, paths, sizes.data());
    if (code != STITCH_OK) {
        return fail(code);
    }
    QStringList arranged;
    code = VtStitchSteps::arrange(m_context, paths, &arranged, &m_cols, &m_rows);
    if (code != STITCH_OK) {
        return fail(engineFailure(code));
    }
    // The arranged order is handed out even when a later step fails; a successful stitch may
    // replace it with the photos the engine kept.
    if (orderedPaths) {
        *orderedPaths = arranged;
    }
    // A grid with fewer cells than photos would leave photos out unseen.
    if (static_cast<int64_t>(m_cols) * m_rows < count || m_cols <= 0 || m_rows <= 0) {
        // For example 3 columns by 2 rows give 6 cells, too few for 7 photos; the product is taken
        // in 64 bits so a large grid cannot overflow.
        return fail(STITCH_E_GEOMETRY);
    }

    QStringList kept;
    STITCH_HANDLE result = nullptr;
    // Starts from the previous valid area; the engine writes the new one, which is stored only on
    // success.
    RECT area = m_validArea;
    code = VtStitchSteps::stitch(m_context, &m_cols, &m_rows, &kept, &result, &m_areas, &m_areaCount, &m_seams,
                                 &m_seamCount, &area);
    // Until a refit the engine loads no photo: their pictures go, and only
    // their files' bytes stay for the refits.
    releaseDecodedPhotos();
    if (code != STITCH_OK) {
        return fail(engineFailure(code));
    }
    if (!dibSize(result).isValid()) {
        // Success with no usable bitmap is no result.
        return fail(STITCH_E_FORMAT);
    }
    m_result = result;
    m_validArea = area;
    if (validArea) {
        *validArea = area;
    }
    if (orderedPaths && !kept.isEmpty()) {
        *orderedPaths = kept;
    }
    if (error) {
        *error = STITCH_OK;
    }
    return true;
}

// Recomposes with the control pairs and returns the whole new result as ARGB32, or a null image
// when the refit failed.
QImage VtPanoramaEngine::refine(ControlPointPair pairs[3], StitchCell cell, bool vertical, RECT *validArea)
{
    return refit(pairs, cell, vertical, validArea) ? dibToImage(m_result) : QImage();
}

bool VtPanoramaEngine::refit(ControlPointPair pairs[3], StitchCell cell, bool vertical, RECT *validArea)
{
    // The recomposition loads every photo: they are decoded again from the
    // bytes kept, beforehand and several at once, and released afterwards.
    // When that fails the engine is not asked, and its bitmap stays.
    if (!restoreDecodedPhotos()) {
        // Photos restored before the failure are released again, so between runs they take only
        // the room of their kept bytes.
        releaseDecodedPhotos();
        return false;
    }
    STITCH_HANDLE result = nullptr;
    // The engine writes into copies: the overlap and seam members change only when it succeeds,
    // the valid area only when the bitmap is usable too.
    RECT *areas = m_areas;
    int32_t areaCount = m_areaCount;
    uint16_t **seams = m_seams;
    int32_t seamCount = m_seamCount;
    RECT area = m_validArea;
    // The engine takes the opposite of vertical, as queryControlPoints also passes it.
    const int code = StitchEngine_SetControlPoints(m_context, pairs, cell, !vertical, &result, &areas, &areaCount,
                                                   &seams, &seamCount, &area);
    releaseDecodedPhotos();
    // The engine releases its previous bitmap when it composes anew, and a
    // recomposition may fail after that.
    m_result = nullptr;
    if (code != STITCH_OK) {
        return false;
    }
    // Areas and seams are taken once the engine succeeds, even when the bitmap below proves
    // unusable.
    m_areas = areas;
    m_areaCount = areaCount;
    m_seams = seams;
    m_seamCount = seamCount;
    if (!dibSize(result).isValid()) {
        return false;
    }
    m_result = result;
    m_validArea = area;
    if (validArea) {
        *validArea = area;
    }
    return true;
}

int VtPanoramaEngine::queryControlPoints(const StitchCell &cell, bool vertical, ControlPointPair out[3])
{
    return StitchEngine_GetControlPoints(m_context, cell, !vertical, out);
}

QImage VtPanoramaEngine::blendSeam(StitchCell cell, bool toRight, const BlendPointEdit &edit, bool probeOnly,
                                   bool *changed, uint16_t **seamSlot)
{
    STITCH_HANDLE result = nullptr;
    const int code =
        StitchEngine_FinetunePreview(m_context, cell, toRight, &edit, probeOnly, changed, seamSlot, &result);
    // A null image when the engine failed, reported no change, was given no changed flag or
    // returned no bitmap; m_result then stays as it was.
    if (code != STITCH_OK || !changed || !*changed || !result) {
        return QImage();
    }
    // The re-blend is pasted onto the context's kept result (or onto a new
    // canvas when it held none): that is the current result now.
    m_result = result;
    return dibToImage(result);
}

int VtPanoramaEngine::checkSeam(StitchCell cell, bool toRight, const BlendPointEdit &edit, bool *changed,
                                uint16_t **seamSlot)
{
    // Cleared first so it reads false when the engine returns without writing it; no result slot
    // is passed, so no bitmap is asked for and m_result stays.
    if (changed) {
        *changed = false;
    }
    return StitchEngine_FinetunePreview(m_context, cell, toRight, &edit, true, changed, seamSlot, nullptr);
}

QList<RECT> VtPanoramaEngine::overlapRects() const
{
    QList<RECT> rects;
    const int count = areaCount();
    rects.reserve(count);
    // Copied out of the engine's array, areaCount entries long.
    for (int i = 0; i < count; ++i) {
        rects.append(m_areas[i]);
    }
    return rects;
}

namespace {

// The layout of a 24-bit packed DIB: picture size, stride and the first
// (bottom) row. False when the block is not one.
bool dibLayout(const void *dib, int32_t *width, int32_t *height, size_t *stride, const uint8_t **rows)
{
    if (!dib) {
        return false;
    }
    // Fields are read little-endian at their header offsets: size at 0, width at 4, height at 8,
    // bit count at 14, colours used at 32.
    const auto *header = static_cast<const uint8_t *>(dib);
    const int32_t headerSize = qFromLittleEndian<qint32>(header);
    *width = qFromLittleEndian<qint32>(header + 4);
    *height = qFromLittleEndian<qint32>(header + 8);
    const uint16_t bitCount = qFromLittleEndian<quint16>(header + 14);
    const uint32_t colours = static_cast<uint32_t>(qFromLittleEndian<qint32>(header + 32));
    // A positive height is required, so only bottom-up DIBs pass; a table of more than 256 colours
    // is refused.
    if (headerSize != DibHeaderBytes || bitCount != 24 || *width <= 0 || *height <= 0 || colours > 256) {
        return false;
    }
    *stride = (static_cast<size_t>(*width) * 24 + 31) / 32 * 4;
    *rows = header + DibHeaderBytes + 4 * static_cast<size_t>(colours);
    // Rows are padded to 4 bytes: a width of 5 gives (120 + 31) / 32 * 4 = 16 bytes per row for 15
    // bytes of pixels.
    return true;
}

} // namespace

QSize VtPanoramaEngine::dibSize(const void *dib)
{
    int32_t width = 0;
    int32_t height = 0;
    size_t stride = 0;
    const uint8_t *rows = nullptr;
    return dibLayout(dib, &width, &height, &stride, &rows) ? QSize(width, height) : QSize();
}

QImage VtPanoramaEngine::dibToImage(const void *dib, const QRect &rect)
{
    int32_t width = 0;
    int32_t height = 0;
    size_t stride = 0;
    const uint8_t *rows = nullptr;
    if (!dibLayout(dib, &width, &height, &stride, &rows)) {
        return QImage();
    }
    const QRect whole(0, 0, width, height);
    // A null rectangle means the whole picture. Parts outside the DIB stay transparent black: for
    // rect (-2, 0, 10, 10) on an 8×8 DIB, inside is (0, 0, 8, 8) and image columns 0 and 1 stay 0.
    const QRect area = rect.isNull() ? whole : rect;
    QImage image(area.size(), QImage::Format_ARGB32);
    // Null when the image cannot be allocated.
    if (image.isNull()) {
        return image;
    }
    const QRect inside = area.intersected(whole);
    if (inside != area) {
        image.fill(0);
    }
    if (inside.isEmpty()) {
        return image;
    }
    // Row y of the picture is DIB row height - 1 - y; only the rows and
    // columns of the rectangle are read.
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const uint8_t *src =
            rows + stride * static_cast<size_t>(height - 1 - y) + 3 * static_cast<size_t>(inside.left());
        auto *dst = reinterpret_cast<QRgb *>(image.scanLine(y - area.top())) + (inside.left() - area.left());
        VtPixelRows::bgrToArgb(src, dst, inside.width());
    }
    return image;
}

bool VtPanoramaEngine::dibEquals(const void *dib, const QImage &image)
{
    int32_t width = 0;
    int32_t height = 0;
    size_t stride = 0;
    const uint8_t *rows = nullptr;
    // Only an ARGB32 image of exactly the DIB's size can match.
    if (!dibLayout(dib, &width, &height, &stride, &rows) || image.format() != QImage::Format_ARGB32 ||
        image.size() != QSize(width, height)) {
        return false;
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *src = rows + stride * static_cast<size_t>(height - 1 - y);
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int32_t x = 0; x < width; ++x, src += 3) {
            // Exact match: the DIB's blue, green, red bytes against the image pixel with alpha
            // 255.
            if (line[x] != qRgba(src[2], src[1], src[0], 255)) {
                return false;
            }
        }
    }
    return true;
}

int VtPanoramaEngine::refuseSizes(const QStringList &paths, const std::vector<StitchImageSize> &sizes, int code,
                                  bool declaredOnly)
{
    const int count = static_cast<int>(sizes.size());
    // When no photo can be named the code is passed on unchanged and m_failure gets no photo.
    const int named = sizeRefusedPhoto(sizes.data(), count, code);
    if (named < 0 || named >= paths.size()) {
        return code;
    }
    if (declaredOnly) {
        // When the sizes came only from headers, photo 0 and the named photo are checked again
        // through VtPhotoReader::verified; an error there is reported as bad input for that photo
        // instead of the size refusal.
        for (const int i : {0, named}) {
            const VtPhotoReader::Declared checked = VtPhotoReader::verified(paths.at(i), m_scaleOption);
            if (checked.error != VtPhotoReader::Error::None) {
                m_failure.photo = paths.at(i);
                m_failure.photoError = checked.error;
                return STITCH_E_BADINPUT;
            }
        }
    }
    const auto sizeOf = [&sizes](int i) { return QSize(sizes[size_t(i)].nWidth, sizes[size_t(i)].nHeight); };
    m_failure.photo = paths.at(named);
    m_failure.photoSize = sizeOf(named);
    // A size difference is measured against photo 0, so that photo is reported as the other one.
    if (code == STITCH_E_SIZEDIFFER) {
        m_failure.otherPhoto = paths.first();
        m_failure.otherSize = sizeOf(0);
    }
    return code;
}

int VtPanoramaEngine::engineFailure(int code)
{
    if (code == STITCH_E_NOLAYOUT) {
        // Written only when the engine named a link.
        StitchEngine_GetFailedLink(m_context, &m_failure.unjoinedPhoto, &m_failure.unjoinedNeighbour);
    }
    return code;
}

int VtPanoramaEngine::sizeRefusedPhoto(const StitchImageSize *sizes, int count, int error)
{
    if (!sizes || count <= 0) {
        return -1;
    }
    // The first photo with a side of zero or less or an area below STITCH_SMALLEST_AREA is named;
    // otherwise the one with the shortest side, the earliest on ties.
    if (error == STITCH_E_TOOSMALL) {
        int shortest = 0;
        for (int i = 0; i < count; ++i) {
            const int64_t width = sizes[i].nWidth;
            const int64_t height = sizes[i].nHeight;
            if (width <= 0 || height <= 0 || width * height < STITCH_SMALLEST_AREA) {
                return i;
            }
            if (std::min(width, height) < std::min<int64_t>(sizes[shortest].nWidth, sizes[shortest].nHeight)) {
                shortest = i;
            }
        }
        return shortest;
    }
    if (error != STITCH_E_SIZEDIFFER) {
        return -1;
    }
    // How far a photo's sides lie from the first photo's, as the check
    // measures a spread.
    const auto spread = [&sizes](int i) {
        // Relative difference of one side: 110 against 100 gives 10 / 100 = 0.1; the divisor is at
        // least 1.
        const auto side = [](int64_t a, int64_t b) {
            return static_cast<double>(std::max(a, b) - std::min(a, b)) /
                   static_cast<double>(std::max<int64_t>(1, std::min(a, b)));
        };
        return std::max(side(sizes[0].nWidth, sizes[i].nWidth), side(sizes[0].nHeight, sizes[i].nHeight));
    };
    // The first photo the engine refuses when paired with photo 0 alone is named; otherwise the
    // one whose sides lie farthest from photo 0's, the earliest on ties, or photo 0 when it is the
    // only one.
    int farthest = count > 1 ? 1 : 0;
    for (int i = 1; i < count; ++i) {
        const StitchImageSize pair[2] = {sizes[0], sizes[i]};
        int pairError = STITCH_OK;
        if (!checkInputSizes(pair, 2, &pairError) && pairError == STITCH_E_SIZEDIFFER) {
            return i;
        }
        if (spread(i) > spread(farthest)) {
            farthest = i;
        }
    }
    return farthest;
}

bool VtPanoramaEngine::checkInputSizes(const StitchImageSize *sizes, int count, int *error)
{
    // Null or empty input is refused without writing *error; *error is written only when the
    // engine refuses.
    if (!sizes || count <= 0) {
        return false;
    }
    const int32_t code = StitchEngine_CheckSizes(sizes, count);
    if (code != STITCH_OK && error) {
        *error = code;
    }
    return code == STITCH_OK;
}
