// GraphicsImageViewer: where the image sits in the view, that is its
// geometry, the zoom and the fit modes.

#include "graphicsimageviewer.h"

#include <QCursor>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Along one axis: how far the view moves so that an image larger than the
// view shows no gap before its first or after its last pixel (0: no move).
int edgeShift(int nFirst, int nLast, int nViewSize)
{
    // Acts only when the image spans more than the view. With a view of 800: image 100..1099 has a
    // gap before it, so the shift is 100; image -500..499 ends inside the view, so the shift is
    // 499 - 800 = -301; image -100..899 covers the view, so the shift is 0.
    if (nLast - nFirst > nViewSize - 1) {
        if (nFirst > 0) {
            return nFirst;
        }
        if (nViewSize - 1 >= nLast) {
            return nLast - nViewSize;
        }
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------- geometry

QSize GraphicsImageViewer::displayedSize() const
{
    // The item's bounding rect after its own scale, in scene units and rounded; a 1000x600 pixmap
    // at scale 0.5 gives 500x300.
    const QRectF r = m_pixmapItem.mapRectToScene(m_pixmapItem.boundingRect());
    return QSize(qRound(r.width()), qRound(r.height()));
}

bool GraphicsImageViewer::imageFitsViewport() const
{
    // With no pixmap there is nothing to scroll, so it counts as fitting and a drag only watches
    // for a drag-out.
    if (!m_pixmap) {
        return true;
    }
    const QSize shown = displayedSize();
    return viewport()->width() >= shown.width() && viewport()->height() >= shown.height();
}

QPoint GraphicsImageViewer::viewportCenter() const
{
    // A viewport of 801x600 gives (400, 299).
    return QPoint((viewport()->width() - 1) / 2, (viewport()->height() - 1) / 2);
}

QPointF GraphicsImageViewer::visibleSceneCenter() const
{
    return mapToScene(viewport()->rect()).boundingRect().center();
}

void GraphicsImageViewer::centerImageIfFits()
{
    if (!m_pixmap) {
        return;
    }
    QPointF c = visibleSceneCenter();
    const QSize shown = displayedSize();
    // Each axis is handled on its own. An axis where the image fits snaps to the scene rect's
    // center; a larger axis keeps its current position.
    if (viewport()->width() >= shown.width()) {
        c.setX(sceneRect().center().x());
    }
    if (viewport()->height() >= shown.height()) {
        c.setY(sceneRect().center().y());
    }
    centerOn(c);
}

void GraphicsImageViewer::clampImageEdges()
{
    if (!m_pixmap) {
        return;
    }
    const QRect r = scaledImageRect();
    const QPointF c = visibleSceneCenter();
    const int dx = edgeShift(r.left(), r.right(), width());
    const int dy = edgeShift(r.top(), r.bottom(), height());
    // centerOn is skipped when neither axis needs a shift.
    if (dx != 0 || dy != 0) {
        centerOn(c.x() + dx, c.y() + dy);
    }
}

void GraphicsImageViewer::setImageScale(float scale)
{
    if (!m_pixmap) {
        return;
    }
    // Clamps to [m_minScale, m_maxScale]: with 0.25 and 8, a request of 10 gives 8 and 0.1 gives
    // 0.25. Because the max is taken last, m_minScale wins if it is above m_maxScale.
    const float s = static_cast<float>(std::max(std::min(m_maxScale, static_cast<double>(scale)), m_minScale));
    m_pixmapItem.setScale(s);
    m_pixmapItem.setTransformationMode(currentTransformationMode());
    m_pixmapItem.setVisible(true);
    emit scaleChanged(s);
}

void GraphicsImageViewer::computeFitWindowScale()
{
    // An empty image or an empty viewport has no fit: keep the last one
    // rather than divide by zero or fit to nothing.
    if (!m_pixmap || m_pixmap->isNull() || viewport()->width() <= 0 || viewport()->height() <= 0) {
        return;
    }
    // The scale that fills the viewport along each axis, times m_dpr; the smaller one fits the
    // whole image. A 1920x1080 viewport at dpr 1 and a 3840x1440 image give sx 0.5 and sy 0.75, so
    // the fit is 0.5.
    const float sx = static_cast<float>(m_dpr * viewport()->width() / m_pixmap->width());
    const float sy = static_cast<float>(m_dpr * viewport()->height() / m_pixmap->height());
    m_fitWindowScale = std::min(sx, sy);
    // When expansion is on, a small image's fit scale is capped at m_expandLimit, which
    // readSettings sets to 4.0.
    if (m_expandImage && m_fitWindowScale > m_expandLimit) {
        m_fitWindowScale = m_expandLimit;
    }
}

void GraphicsImageViewer::updateZoomRange()
{
    computeFitWindowScale();
    // Zooming out stops at 1 for an image that fits, and at the fit-window scale otherwise. In a
    // lock mode, a lower locked scale lowers this minimum so the locked scale stays reachable.
    m_minScale = imageFits() ? 1.0 : m_fitWindowScale;
    if (m_lockMode != LOCK_NONE && m_minScale > m_lockedScale) {
        m_minScale = m_lockedScale;
    }
    emit scaleRangeChanged(m_minScale, m_maxScale);
}

void GraphicsImageViewer::applyFitWindow()
{
    if (!m_pixmap) {
        return;
    }
    // Without expansion, an image that fits is shown at scale 1 through applyScale, which respects
    // the anchor mode.
    if (imageFits() && !m_expandImage) {
        applyScale(1.0f);
        return;
    }
    if (currentScale() != m_fitWindowScale) {
        m_pixmapItem.setVisible(true);
        setImageScale(static_cast<float>(m_fitWindowScale));
    }
    // The view is centered on the image's own center, mapped into the scene.
    centerOn(m_pixmapItem.mapToScene(m_pixmapItem.boundingRect().center()));
}

void GraphicsImageViewer::applyFitWidth()
{
    if (!m_pixmap || viewport()->width() <= 0) {
        return;
    }
    // Fits the width only: a 1000 px viewport and a 2000 px image give 0.5. A 400 px image gives
    // 2.5, which is cut to 1 without expansion and otherwise capped at m_expandLimit.
    float s = static_cast<float>(m_dpr * viewport()->width() / m_pixmap->width());
    if (!m_expandImage && s > 1.0f) {
        s = 1.0f;
    }
    if (s > m_expandLimit) {
        s = static_cast<float>(m_expandLimit);
    }
    if (s != currentScale()) {
        m_pixmapItem.setVisible(true);
        setImageScale(s);
    }
    centerImageIfFits();
    // For an image taller than the viewport, the view moves to scene y 0 and keeps its x, before
    // the edge clamp below runs.
    if (viewport()->height() < displayedSize().height()) {
        centerOn(visibleSceneCenter().x(), 0);
    }
    clampImageEdges();
}

void GraphicsImageViewer::applyScale(float scale)
{
    if (!m_pixmap) {
        return;
    }
    // ANCHOR_TOP scales directly and shows the top of a tall image. ANCHOR_CENTER keeps the
    // viewport center fixed. Any other mode keeps the point under the cursor fixed.
    switch (m_anchorMode) {
    case ANCHOR_TOP:
        setImageScale(scale);
        centerImageIfFits();
        if (viewport()->height() < displayedSize().height()) {
            centerOn(sceneRect().center().x(), 0);
        }
        break;
    case ANCHOR_CENTER:
        setZoomAnchor(viewportCenter());
        zoomAtAnchor(scale);
        centerImageIfFits();
        break;
    default:
        setZoomAnchor(mapFromGlobal(QCursor::pos()));
        zoomAtAnchor(scale);
        centerImageIfFits();
        break;
    }
    clampImageEdges();
}

void GraphicsImageViewer::applyFitMode()
{
    switch (m_fitMode) {
    case FIT_WIDTH:
        applyFitWidth();
        break;
    case FIT_ORIGINAL:
        applyScale(1.0f);
        break;
    case FIT_WINDOW:
        applyFitWindow();
        break;
    // FIT_FREE leaves the scale and the position as they are.
    case FIT_FREE:
        break;
    }
}

void GraphicsImageViewer::setZoomAnchor(QPoint viewportPoint)
{
    m_anchorViewportPoint = viewportPoint;
    // Records which image point lies under the viewport point, so zoomAtAnchor can bring that
    // point back under the same spot after scaling.
    m_anchorImagePoint = m_pixmapItem.mapFromScene(mapToScene(viewportPoint));
}

void GraphicsImageViewer::zoomAtAnchor(float scale)
{
    // An equal scale returns early and requests no scaling. Requests out of range still go on, and
    // setImageScale clamps them.
    if (static_cast<double>(scale) == currentScale()) {
        return;
    }
    const QPointF c = visibleSceneCenter();
    setImageScale(scale);
    const QPoint q = mapFromScene(m_pixmapItem.mapToScene(m_anchorImagePoint));
    // After scaling, the anchored image point shows at q. Moving the center by q minus the anchor
    // puts it back: anchor (100,100) and q (150,120) move the center by (50,20).
    centerOn(c.x() - (m_anchorViewportPoint.x() - q.x()), c.y() - (m_anchorViewportPoint.y() - q.y()));
    requestScaling();
}

// ---------------------------------------------------------------- zoom

void GraphicsImageViewer::updateFitModeAfterZoom()
{
    // Exact float equality is used here. Zooming out past the minimum, which can equal
    // m_fitWindowScale, clamps to it exactly and so returns to FIT_WINDOW.
    m_fitMode = (m_pixmapItem.scale() == m_fitWindowScale) ? FIT_WINDOW : FIT_FREE;
}

void GraphicsImageViewer::zoomStep(double factor, bool atCursor)
{
    // Steps multiply the current scale. With m_zoomStep 0.2 at scale 1.5, zooming in gives 1.8 and
    // zooming out gives 1.2. An out step then an in step from 1.0 gives 0.96, not 1.0.
    const float target = static_cast<float>(factor * currentScale());
    // The cursor is used as the anchor only when the pointer is over the widget; otherwise the
    // viewport center is used.
    if (atCursor && testAttribute(Qt::WA_UnderMouse)) {
        setZoomAnchor(mapFromGlobal(QCursor::pos()));
    } else {
        setZoomAnchor(viewportCenter());
    }
    zoomAtAnchor(target);
    centerImageIfFits();
    clampImageEdges();
    updateFitModeAfterZoom();
}

void GraphicsImageViewer::zoomIn()
{
    zoomStep(1.0 + m_zoomStep, false);
}

void GraphicsImageViewer::zoomOut()
{
    zoomStep(1.0 - m_zoomStep, false);
}

void GraphicsImageViewer::zoomInCursor()
{
    zoomStep(1.0 + m_zoomStep, true);
}

void GraphicsImageViewer::zoomOutCursor()
{
    zoomStep(1.0 - m_zoomStep, true);
}

void GraphicsImageViewer::zoom(float scale)
{
    // NaN and infinities are no scale.
    if (!std::isfinite(scale)) {
        return;
    }
    setZoomAnchor(viewportCenter());
    zoomAtAnchor(scale);
    centerImageIfFits();
    // Finite values outside the range were already clamped by setImageScale inside zoomAtAnchor.
    clampImageEdges();
    updateFitModeAfterZoom();
}

// ---------------------------------------------------------------- fit modes

void GraphicsImageViewer::setFitMode(ImageFitMode mode)
{
    // A pending rescale from a resize and any running scroll animation are stopped before the new
    // mode is applied.
    if (m_rescaleTimer->isActive()) {
        m_rescaleTimer->stop();
    }
    stopScrollTimelines();
    m_fitMode = mode;
    applyFitMode();
    requestScaling();
}

void GraphicsImageViewer::setFitOriginal()
{
    setFitMode(FIT_ORIGINAL);
    requestScaling();
}

void GraphicsImageViewer::setFitWidth()
{
    setFitMode(FIT_WIDTH);
    requestScaling();
}

void GraphicsImageViewer::setFitWindow()
{
    setFitMode(FIT_WINDOW);
    requestScaling();
}

void GraphicsImageViewer::setExpandImage(bool mode)
{
    m_expandImage = mode;
    // The fit scale and the minimum depend on m_expandImage, so they are recomputed before the fit
    // mode is applied again.
    if (m_pixmap) {
        updateZoomRange();
    }
    applyFitMode();
    requestScaling();
}

void GraphicsImageViewer::readSettings()
{
    // Each call resets these to the same fixed values.
    m_expandLimit = 4.0;
    m_expandImage = true;
    m_smoothAnimation = true;
    m_smoothUpscale = true;
    m_keepFitMode = false;
    m_zoomStep = 0.2;
    m_defaultFitMode = FIT_WINDOW;
    m_anchorMode = ANCHOR_CENTER;
    // The fit mode is applied last, so it uses the expand limit, the anchor mode and the filter
    // set above.
    onFullscreenModeChanged(m_fullscreen);
    if (m_pixmap) {
        updateZoomRange();
    }
    setScalingFilter(FILTER_BILINEAR);
    setFitMode(m_defaultFitMode);
}
