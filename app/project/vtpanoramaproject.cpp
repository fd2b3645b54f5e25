#include "vtpanoramaproject.h"

#include "vtimagememory.h"
#include "vtpanoramaengine.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The window's modes, sizes and success code are the engine's numbers.
template <typename Window, typename Engine>
constexpr bool sameNumber(Window window, Engine engine)
{
    return static_cast<int32_t>(window) == static_cast<int32_t>(engine);
}

static_assert(sameNumber(VtStitch::Horizontal, STITCH_HORIZONTAL) && sameNumber(VtStitch::Vertical, STITCH_VERTICAL) &&
                  sameNumber(VtStitch::Full360, STITCH_360) && sameNumber(VtStitch::Tiles, STITCH_TILE),
              "the window's stitch modes are the engine's");
static_assert(sameNumber(VtStitch::Original, SCALE_ORIGINAL) && sameNumber(VtStitch::Half, SCALE_HALF) &&
                  sameNumber(VtStitch::Quarter, SCALE_QUARTER),
              "the window's output sizes are the engine's scale options");
static_assert(sameNumber(VtStitch::Succeeded, STITCH_OK), "success is the engine's STITCH_OK");

constexpr uint16_t NoSeamValue = 0xFFFF;
constexpr int LargestSideDifference = 200;

double distance(const QPoint &a, const QPoint &b)
{
    const double dx = static_cast<double>(b.x()) - a.x();
    const double dy = static_cast<double>(b.y()) - a.y();
    return std::sqrt(dx * dx + dy * dy);
}

// A copy of a packed DIB in a block of its own, or null.
std::shared_ptr<void> copyDib(const void *dib)
{
    const QSize size = VtPanoramaEngine::dibSize(dib);
    if (!size.isValid()) {
        return nullptr;
    }
    const uint32_t colours = qFromLittleEndian<quint32>(static_cast<const uint8_t *>(dib) + 32);
    const size_t stride = (static_cast<size_t>(size.width()) * 3 + 3) & ~static_cast<size_t>(3);
    const size_t bytes = 40 + 4 * static_cast<size_t>(colours) + stride * static_cast<size_t>(size.height());
    void *block = std::malloc(bytes);
    if (!block) {
        return nullptr;
    }
    std::memcpy(block, dib, bytes);
    return std::shared_ptr<void>(block, &std::free);
}

POINT enginePoint(const QPoint &p)
{
    return POINT{p.x(), p.y()};
}

} // namespace

VtPanoramaProject::VtPanoramaProject() = default;

VtPanoramaProject::~VtPanoramaProject() = default;

VtPanoramaProject &VtPanoramaProject::instance()
{
    static VtPanoramaProject project;
    return project;
}

VtPanoramaEngine *VtPanoramaProject::newEngine(VtStitch::Mode stitchMode, VtStitch::Scale scaleOption)
{
    // The engine serves every context with the newest callback table: the
    // old facade must be gone before the next one is made, also one that
    // release() handed to the release thread.
    VtImageMemory::waitForReleasedMemory();
    m_engine.reset();
    dropCropped();
    m_engine = std::make_unique<VtPanoramaEngine>(stitchMode, scaleOption);
    return m_engine.get();
}

void VtPanoramaProject::deleteEngine()
{
    m_engine.reset();
    dropCropped();
}

void VtPanoramaProject::release()
{
    // Freeing the engine context with its photos, and the result however it
    // is held, takes longer the larger the panorama: it is done on the
    // release thread, which then gives the heap back. A picture a frame
    // still shares stays with the frame.
    VtImageMemory::releaseFreeMemoryLater([engine = std::shared_ptr<VtPanoramaEngine>(std::move(m_engine)),
                                           dib = std::move(m_ownDib), result = std::move(m_result),
                                           cropped = std::move(m_cropped)]() mutable {
        engine.reset();
        dib.reset();
        result = QImage();
        cropped = QImage();
    });
    m_engine.reset();
    m_ownDib.reset();
    m_result = QImage();
    m_cropped = QImage();
    m_hasImage = false;
    m_areas.clear();
    m_outlines.clear();
    m_validRect = QRect();
    m_engineValidRect = QRect();
    m_croppedRect = QRect();
    m_refitCrop = RefitCrop::None;
    m_inputPaths.clear();
    m_orderedPaths.clear();
}

void VtPanoramaProject::returnFreedMemory()
{
    // The process keeps freed heap for the next pictures (see
    // VtImageMemory); a whole panorama's worth is given back, so that the
    // next step starts from what is held, not from what a stitch once
    // needed.
    VtImageMemory::releaseFreeMemory();
}

std::optional<VtStitch::Mode> VtPanoramaProject::stitchMode() const
{
    if (!m_engine) {
        return std::nullopt;
    }
    return static_cast<VtStitch::Mode>(m_engine->stitchMode());
}

VtStitch::Scale VtPanoramaProject::scaleOption() const
{
    return m_engine ? static_cast<VtStitch::Scale>(m_engine->scaleOption()) : VtStitch::Original;
}

bool VtPanoramaProject::stitch(const QStringList &paths, RECT *validArea, int *error)
{
    if (!m_engine) {
        return false;
    }
    m_inputPaths = paths;
    m_orderedPaths.clear();
    m_ownDib.reset();
    m_result = QImage();
    m_hasImage = false;
    dropCropped();
    RECT area = {0, 0, 0, 0};
    if (!m_engine->stitchPanorama(paths, &m_orderedPaths, &area, error)) {
        // The arrangement may have ordered the photos before the stitch failed.
        m_orderedPaths.clear();
        return false;
    }
    if (validArea) {
        *validArea = area;
    }
    takeResult(area, true);
    returnFreedMemory();
    return true;
}

bool VtPanoramaProject::finetune(const VtFinetuneArea &record)
{
    if (!m_engine) {
        return false;
    }
    const int hA = record.sizeA.height();
    const int hB = record.sizeB.height();
    ControlPointPair pairs[3];
    for (int k = 0; k < 3; ++k) {
        const POINT a = {record.pointsA[k].x(), hA - record.pointsA[k].y()};
        const POINT b = {record.pointsB[k].x(), hB - record.pointsB[k].y()};
        pairs[k] = record.vertical ? ControlPointPair{b, a} : ControlPointPair{a, b};
    }
    // The engine releases its bitmap when it composes anew, also when the
    // refit then fails: a result held only there is copied first.
    std::shared_ptr<void> kept = m_ownDib;
    if (!m_hasImage && !kept) {
        kept = copyDib(m_engine->resultDib());
    }
    RECT area = {0, 0, 0, 0};
    if (!m_engine->refit(pairs, makeStitchCell(record.column, record.row), record.vertical, &area)) {
        if (!m_hasImage) {
            m_ownDib = kept;
        }
        return false;
    }
    m_ownDib.reset();
    m_result = QImage();
    m_hasImage = false;
    dropCropped();
    // A crop the user applied stays, cut to the valid pixels of the new
    // result: a refit moves the valid area's edges by a few pixels, and the
    // sides the user chose must not go with them. Only a crop that no longer
    // meets the new valid area gives way to the engine's.
    const bool userCrop = m_validRect != m_engineValidRect;
    const QRect crop = m_validRect;
    takeResult(area, m_engine->stitchMode() != STITCH_TILE);
    const QRect fitting = crop & m_engineValidRect;
    if (!userCrop) {
        m_refitCrop = RefitCrop::None;
    } else if (!fitting.isEmpty()) {
        m_validRect = fitting;
        m_refitCrop = RefitCrop::Kept;
    } else {
        m_refitCrop = RefitCrop::Reset;
    }
    returnFreedMemory();
    return true;
}

void VtPanoramaProject::takeResult(const RECT &validArea, bool outlines)
{
    dropCropped();
    m_validRect = toTopDown(validArea, resultSize().height());
    m_engineValidRect = m_validRect;
    rebuildAreas();
    if (outlines) {
        rebuildSeamOutlines();
    }
}

const void *VtPanoramaProject::resultDib() const
{
    if (m_ownDib) {
        return m_ownDib.get();
    }
    return m_engine ? m_engine->resultDib() : nullptr;
}

QSize VtPanoramaProject::resultSize() const
{
    if (m_hasImage) {
        return m_result.size();
    }
    const QSize size = VtPanoramaEngine::dibSize(resultDib());
    return size.isValid() ? size : QSize(0, 0);
}

QImage VtPanoramaProject::result() const
{
    return m_hasImage ? m_result : VtPanoramaEngine::dibToImage(resultDib());
}

VtStitchFailure VtPanoramaProject::stitchFailure() const
{
    return m_engine ? m_engine->failure() : VtStitchFailure();
}

QImage VtPanoramaProject::croppedResult() const
{
    if (m_cropped.isNull() || m_croppedRect != m_validRect) {
        m_cropped = QImage();
        m_cropped = m_hasImage ? m_result.copy(m_validRect) : VtPanoramaEngine::dibToImage(resultDib(), m_validRect);
        m_croppedRect = m_validRect;
    }
    return m_cropped;
}

void VtPanoramaProject::setResultImage(const QImage &image)
{
    // Either way the result is this picture now (re-blends change the
    // engine's bitmap in place).
    dropCropped();
    if (!m_hasImage && VtPanoramaEngine::dibEquals(resultDib(), image)) {
        return;
    }
    m_result = image;
    m_hasImage = true;
    m_ownDib.reset();
}

uint16_t **VtPanoramaProject::seamArrays() const
{
    return m_engine ? m_engine->seams() : nullptr;
}

QImage VtPanoramaProject::blendSeam(const VtGridCell &cell, bool toRight, const VtBlendPointEdit &edit, bool probeOnly,
                                    bool *changed, uint16_t **seamSlot)
{
    if (!m_engine) {
        return QImage();
    }
    const BlendPointEdit engineEdit = {enginePoint(edit.dragged), enginePoint(edit.fixedFirst),
                                       enginePoint(edit.fixedSecond)};
    QImage blended =
        m_engine->blendSeam(makeStitchCell(cell.column, cell.row), toRight, engineEdit, probeOnly, changed, seamSlot);
    if (!blended.isNull()) {
        // Pasted onto the bitmap the result is made from.
        dropCropped();
    }
    return blended;
}

bool VtPanoramaProject::overlapCell(int index, bool vertical, int32_t *column, int32_t *row) const
{
    if (!m_engine || index < 0) {
        return false;
    }
    int32_t x = 0;
    int32_t y = 0;
    switch (m_engine->stitchMode()) {
    case STITCH_HORIZONTAL:
    case STITCH_360:
        x = index;
        break;
    case STITCH_VERTICAL:
        y = index;
        break;
    case STITCH_TILE: {
        const int32_t cols = m_engine->gridColumns();
        const int32_t rows = m_engine->gridRows();
        if (vertical || cols <= 1) {
            // The overlaps between the first photos of neighbouring rows
            // follow the rows × (cols − 1) overlaps inside the rows; a single
            // column has only these.
            y = index - rows * std::max(cols - 1, 0);
        } else {
            x = index % (cols - 1);
            y = index / (cols - 1);
        }
        break;
    }
    default:
        return false;
    }
    if (column) {
        *column = x;
    }
    if (row) {
        *row = y;
    }
    return true;
}

bool VtPanoramaProject::isVerticalOverlap(int index) const
{
    if (!m_engine) {
        return false;
    }
    switch (m_engine->stitchMode()) {
    case STITCH_VERTICAL:
        return true;
    case STITCH_TILE: {
        const int32_t cols = m_engine->gridColumns();
        const int32_t rows = m_engine->gridRows();
        return cols <= 1 || (rows * (cols - 1) <= index && index < rows * cols - 1);
    }
    default:
        return false;
    }
}

int VtPanoramaProject::queryAreaControlPoints(int index, bool vertical)
{
    int32_t column = 0;
    int32_t row = 0;
    if (!overlapCell(index, vertical, &column, &row)) {
        return STITCH_E_INVALIDARG;
    }
    ControlPointPair pairs[3] = {};
    return m_engine->queryControlPoints(makeStitchCell(column, row), vertical, pairs);
}

int VtPanoramaProject::finetuneArea(int index, VtFinetuneArea *area)
{
    if (!area || !m_engine || index < 0 || index >= m_areas.size()) {
        return STITCH_E_INVALIDARG;
    }
    area->column = 0;
    area->row = 0;
    area->vertical = m_areas.at(index).vertical;
    if (!overlapCell(index, area->vertical, &area->column, &area->row)) {
        return STITCH_E_INVALIDARG;
    }

    const qsizetype n = m_orderedPaths.size();
    const qsizetype cols = m_engine->gridColumns();
    qsizetype a = -1;
    qsizetype b = -1;
    switch (m_engine->stitchMode()) {
    case STITCH_HORIZONTAL:
    case STITCH_360:
        a = index;
        b = n > 0 ? (index + 1) % n : -1;
        break;
    case STITCH_VERTICAL:
        a = index + 1;
        b = index;
        break;
    case STITCH_TILE:
        if (area->vertical) {
            a = (static_cast<qsizetype>(area->row) + 1) * cols;
            b = static_cast<qsizetype>(area->row) * cols;
        } else {
            a = static_cast<qsizetype>(area->row) * cols + area->column;
            b = n > 0 ? (a + 1) % n : -1;
        }
        break;
    default:
        break;
    }
    ControlPointPair pairs[3] = {};
    const int status = m_engine->queryControlPoints(makeStitchCell(area->column, area->row), area->vertical, pairs);
    if (a < 0 || a >= n || b < 0 || b >= n) {
        // An overlap beyond the grid (between whole rows) pairs no photos.
        return status != STITCH_OK ? status : STITCH_E_INVALIDARG;
    }
    area->pathA = m_orderedPaths.at(a);
    area->pathB = m_orderedPaths.at(b);
    area->sizeA = m_engine->photoSize(area->pathA);
    area->sizeB = m_engine->photoSize(area->pathB);
    if (status != STITCH_OK) {
        return status;
    }
    if (!area->sizeA.isValid() || !area->sizeB.isValid()) {
        return STITCH_E_BADINPUT;
    }
    const int hA = area->sizeA.height();
    const int hB = area->sizeB.height();
    for (int k = 0; k < 3; ++k) {
        // The engine's first point lies in A for a horizontal pair and in B
        // (the upper photo) for a vertical one.
        const POINT &inA = area->vertical ? pairs[k].ptNeighbour : pairs[k].ptImage;
        const POINT &inB = area->vertical ? pairs[k].ptImage : pairs[k].ptNeighbour;
        area->pointsA[k] = QPoint(inA.x, hA - inA.y);
        area->pointsB[k] = QPoint(inB.x, hB - inB.y);
    }
    return status;
}

void VtPanoramaProject::rebuildAreas()
{
    m_areas.clear();
    if (!m_engine) {
        return;
    }
    const QList<RECT> rects = m_engine->overlapRects();
    const int height = resultSize().height();
    for (int i = 0; i < rects.size(); ++i) {
        VtOverlapArea area;
        area.rect = toTopDown(rects.at(i), height);
        area.vertical = isVerticalOverlap(i);
        area.hasControlPoints = queryAreaControlPoints(i, area.vertical) == STITCH_OK;
        m_areas.append(area);
    }
}

void VtPanoramaProject::rebuildSeamOutlines()
{
    m_outlines.clear();
    if (!m_engine) {
        return;
    }
    uint16_t **seams = m_engine->seams();
    const int count = std::min<int>(static_cast<int>(m_areas.size()), m_engine->seamCount());
    for (int k = 0; k < count; ++k) {
        const VtOverlapArea &area = m_areas.at(k);
        VtSeamOutline outline;
        outline.vertical = area.vertical;
        outline.hasControlPoints = area.hasControlPoints;
        outline.path = seamPathPoints(seams[k], area.rect, area.vertical);
        m_outlines.append(outline);
    }
}

QList<QPoint> VtPanoramaProject::seamPathPoints(const uint16_t *seam, const QRect &rect, bool vertical)
{
    QList<QPoint> path;
    if (!seam || seam[0] <= 2) {
        return path;
    }
    const int words = seam[0];
    const int offset = seam[1];
    const int x1 = rect.left();
    const int y2 = rect.bottom();
    for (int n = 0; n + 2 < words; ++n) {
        const int v = seam[2 + n];
        if (v == NoSeamValue) {
            continue;
        }
        path.append(vertical ? QPoint(x1 + offset - n, y2 + 1 - v) : QPoint(x1 + v, y2 + 1 - offset + n));
    }
    return path;
}

QRect VtPanoramaProject::toTopDown(const RECT &rect, int height)
{
    return QRect(QPoint(rect.left, height - rect.bottom), QPoint(rect.right - 1, height - rect.top - 1));
}

bool VtPanoramaProject::isCollinear(const QPoint &p0, const QPoint &p1, const QPoint &p2)
{
    const double a = distance(p0, p1);
    const double b = distance(p1, p2);
    const double c = distance(p0, p2);
    return std::fabs(a + b + c - 2 * std::max({a, b, c})) <= 1.0;
}

bool VtPanoramaProject::trianglesDiffer(const QPoint p[3], const QPoint q[3])
{
    static const int sides[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (const auto &side : sides) {
        const auto lp = static_cast<int64_t>(distance(p[side[0]], p[side[1]]));
        const auto lq = static_cast<int64_t>(distance(q[side[0]], q[side[1]]));
        if (std::llabs(lp - lq) > LargestSideDifference) {
            return true;
        }
    }
    return false;
}
