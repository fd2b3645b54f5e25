#include "vtpanoramaengine.h"

#include "vtphotoreader.h"

#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int DibHeaderBytes = 40;
constexpr int MaxArrangedColumns = 4;
constexpr int MaxArrangedRows = 4;
constexpr int64_t SmallestArea = 40000;
constexpr double LargestSpread = 0.2;

int32_t read32(const uint8_t *p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint16_t read16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The spread of a side is computed in single precision and compared in
// double: a spread of exactly one fifth lies just above 0.2 and fails.
bool spreadTooLarge(int64_t smallest, int64_t largest)
{
    const float spread = static_cast<float>(largest - smallest) / static_cast<float>(smallest);
    return static_cast<double>(spread) > LargestSpread;
}

} // namespace

VtPanoramaEngine::VtPanoramaEngine(int stitchMode, int scaleOption)
    : m_stitchMode(stitchMode), m_scaleOption(scaleOption)
{
    m_context = StitchEngine_Create(stitchMode, SCALE_ORIGINAL, 0, &callbacks(), &m_createStatus);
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
    auto fail = [error](int code) {
        if (error) {
            *error = code;
        }
        return QImage();
    };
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
            return fail(sizeError);
        }
    }
    int failedIndex = -1;
    VtPhotoReader::Error failedError = VtPhotoReader::Error::None;
    if (!decodePhotos(paths, m_scaleOption, &failedIndex, nullptr, &failedError)) {
        m_failure.photo = paths.value(failedIndex);
        m_failure.photoError = failedError;
        return fail(STITCH_E_BADINPUT);
    }
    for (int i = 0; i < count; ++i) {
        const QSize size = photoSize(paths.at(i));
        sizes[static_cast<size_t>(i)] = {size.width(), size.height()};
    }
    int sizeError = STITCH_OK;
    if (!checkInputSizes(sizes.data(), count, &sizeError)) {
        return count > 0 ? fail(sizeError) : QImage();
    }

    int code = StitchEngine_SetImages(m_context, count, paths, sizes.data());
    if (code != STITCH_OK) {
        return fail(code);
    }
    QStringList arranged = paths;
    code = StitchEngine_Arrange(m_context, &arranged, &m_cols, &m_rows, true, MaxArrangedColumns, MaxArrangedRows);
    if (code != STITCH_OK) {
        return fail(code);
    }
    if (orderedPaths) {
        *orderedPaths = arranged;
    }
    // A grid with fewer cells than photos would leave photos out unseen.
    if (static_cast<int64_t>(m_cols) * m_rows < count || m_cols <= 0 || m_rows <= 0) {
        return fail(STITCH_E_GEOMETRY);
    }

    QStringList kept;
    kept.reserve(static_cast<qsizetype>(m_cols) * m_rows);
    STITCH_HANDLE result = nullptr;
    RECT area = m_validArea;
    code = StitchEngine_Stitch(m_context, 0, &m_cols, &m_rows, &kept, &result, &m_areas, &m_areaCount, &m_seams,
                               &m_seamCount, &area);
    if (code != STITCH_OK) {
        return fail(code);
    }
    QImage image = dibToImage(result);
    if (image.isNull()) {
        // Success with no usable bitmap is no result.
        return fail(STITCH_E_FORMAT);
    }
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
    return image;
}

QImage VtPanoramaEngine::refine(ControlPointPair pairs[3], StitchCell cell, bool vertical, RECT *validArea)
{
    STITCH_HANDLE result = nullptr;
    RECT *areas = m_areas;
    int32_t areaCount = m_areaCount;
    uint16_t **seams = m_seams;
    int32_t seamCount = m_seamCount;
    RECT area = m_validArea;
    const int code = StitchEngine_SetControlPoints(m_context, pairs, cell, !vertical, &result, &areas, &areaCount,
                                                   &seams, &seamCount, &area);
    if (code != STITCH_OK) {
        return QImage();
    }
    m_areas = areas;
    m_areaCount = areaCount;
    m_seams = seams;
    m_seamCount = seamCount;
    QImage image = dibToImage(result);
    if (image.isNull()) {
        return image;
    }
    m_validArea = area;
    if (validArea) {
        *validArea = area;
    }
    return image;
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
    if (code != STITCH_OK || !changed || !*changed || !result) {
        return QImage();
    }
    return dibToImage(result);
}

int VtPanoramaEngine::checkSeam(StitchCell cell, bool toRight, const BlendPointEdit &edit, bool *changed,
                                uint16_t **seamSlot)
{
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
    for (int i = 0; i < count; ++i) {
        rects.append(m_areas[i]);
    }
    return rects;
}

QImage VtPanoramaEngine::dibToImage(const void *dib)
{
    if (!dib) {
        return QImage();
    }
    const auto *header = static_cast<const uint8_t *>(dib);
    const int32_t headerSize = read32(header);
    const int32_t width = read32(header + 4);
    const int32_t height = read32(header + 8);
    const uint16_t bitCount = read16(header + 14);
    const uint32_t colours = static_cast<uint32_t>(read32(header + 32));
    if (headerSize != DibHeaderBytes || bitCount != 24 || width <= 0 || height <= 0 || colours > 256) {
        return QImage();
    }
    const size_t stride = (static_cast<size_t>(width) * 24 + 31) / 32 * 4;
    const uint8_t *rows = header + DibHeaderBytes + 4 * static_cast<size_t>(colours);
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) {
        return image;
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *src = rows + stride * static_cast<size_t>(height - 1 - y);
        auto *dst = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int32_t x = 0; x < width; ++x, src += 3) {
            dst[x] = qRgba(src[2], src[1], src[0], 255);
        }
    }
    return image;
}

bool VtPanoramaEngine::checkInputSizes(const StitchImageSize *sizes, int count, int *error)
{
    if (!sizes || count <= 0) {
        return false;
    }
    auto setError = [error](int code) {
        if (error) {
            *error = code;
        }
        return false;
    };
    int64_t minWidth = std::numeric_limits<int64_t>::max();
    int64_t minHeight = std::numeric_limits<int64_t>::max();
    int64_t maxWidth = 0;
    int64_t maxHeight = 0;
    for (int i = 0; i < count; ++i) {
        minWidth = std::min<int64_t>(minWidth, sizes[i].nWidth);
        maxWidth = std::max<int64_t>(maxWidth, sizes[i].nWidth);
        minHeight = std::min<int64_t>(minHeight, sizes[i].nHeight);
        maxHeight = std::max<int64_t>(maxHeight, sizes[i].nHeight);
    }
    if (minWidth <= 0 || minHeight <= 0 || minWidth * minHeight < SmallestArea) {
        return setError(STITCH_E_TOOSMALL);
    }
    if (spreadTooLarge(minWidth, maxWidth) || spreadTooLarge(minHeight, maxHeight)) {
        return setError(STITCH_E_SIZEDIFFER);
    }
    return true;
}
