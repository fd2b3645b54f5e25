#include "graphicsimageviewer.h"

#include <QApplication>
#include <QCursor>
#include <QEasingCurve>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimeLine>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const QColor kBackground(34, 34, 34);
constexpr double kSceneSize = 200000.0;

QPoint roundedPosition(const QPointF &p)
{
    // qRound rounds half away from zero.
    return QPoint(qRound(p.x()), qRound(p.y()));
}

} // namespace

bool GraphicsImageViewer::s_pressed = false;

void registerViewerMetaTypes()
{
    qRegisterMetaType<ImageFitMode>("ImageFitMode");
    qRegisterMetaType<ScalingFilter>("ScalingFilter");
    qRegisterMetaType<ImageScrolling>("ImageScrolling");
    qRegisterMetaType<QMovieProxy *>("QMovieProxy*");
}

// The animation source's pointer type is known to the meta-type system
// from start-up on.
static const bool s_metaTypesRegistered = (registerViewerMetaTypes(), true);

GraphicsImageViewer::GraphicsImageViewer(QWidget *parent) : QGraphicsView(parent)
{
    Q_UNUSED(s_metaTypesRegistered);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(false);

    m_dpr = devicePixelRatioF();
    m_scrollTimeLineX = new QTimeLine(1000, this);
    m_scrollTimeLineY = new QTimeLine(1000, this);
    m_scrollTimeLineX->setObjectName(QStringLiteral("horizontalScrollTimeLine"));
    m_scrollTimeLineY->setObjectName(QStringLiteral("verticalScrollTimeLine"));
    for (QTimeLine *timeLine : {m_scrollTimeLineX, m_scrollTimeLineY}) {
        timeLine->setDuration(150);
        timeLine->setUpdateInterval(7);
        timeLine->setEasingCurve(QEasingCurve::OutSine);
        connect(timeLine, &QTimeLine::finished, this, &GraphicsImageViewer::onScrollTimelineFinished);
    }

    m_animationTimer = new QTimer(this);
    m_animationTimer->setSingleShot(true);
    m_rescaleTimer = new QTimer(this);
    m_rescaleTimer->setSingleShot(true);
    m_rescaleTimer->setInterval(80);

    m_dragThreshold = static_cast<int>(m_dpr * 4);

    m_pixmapItem.setTransformationMode(Qt::SmoothTransformation);
    m_pixmapItem.setScale(1.0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_scene = new QGraphicsScene();
    m_scene->setSceneRect(0, 0, kSceneSize, kSceneSize);
    m_scene->setBackgroundBrush(QBrush(kBackground, Qt::SolidPattern));
    m_scene->addItem(&m_pixmapItem);
    setFrameShape(QFrame::NoFrame);
    setScene(m_scene);

    connect(m_scrollTimeLineX, &QTimeLine::frameChanged, this, &GraphicsImageViewer::scrollToX);
    connect(m_scrollTimeLineY, &QTimeLine::frameChanged, this, &GraphicsImageViewer::scrollToY);
    connect(m_animationTimer, &QTimer::timeout, this, &GraphicsImageViewer::onAnimationTimer, Qt::UniqueConnection);
    connect(m_rescaleTimer, &QTimer::timeout, this, &GraphicsImageViewer::requestScaling);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int) { emit positionChanged(horizontalScrollBar()->value(), verticalScrollBar()->value()); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int) { emit positionChanged(horizontalScrollBar()->value(), verticalScrollBar()->value()); });

    readSettings();
}

GraphicsImageViewer::~GraphicsImageViewer()
{
    m_animationTimer->stop();
    m_movie.reset();
    m_pixmap.reset();
    // The item is a member: take it out of the scene before the scene goes.
    m_scene->removeItem(&m_pixmapItem);
    setScene(nullptr);
    delete m_scene;
}

// ---------------------------------------------------------------- queries

ImageFitMode GraphicsImageViewer::fitMode() const
{
    return m_fitMode;
}

QRect GraphicsImageViewer::scaledImageRect() const
{
    const QRectF r = m_pixmapItem.mapRectToScene(m_pixmapItem.boundingRect());
    return QRect(mapFromScene(r.topLeft()), mapFromScene(r.bottomRight()));
}

double GraphicsImageViewer::currentScale() const
{
    return m_pixmapItem.scale();
}

QSize GraphicsImageViewer::sourceSize() const
{
    return m_pixmap ? m_pixmap->size() : QSize(0, 0);
}

bool GraphicsImageViewer::hasImage() const
{
    return m_pixmap != nullptr;
}

bool GraphicsImageViewer::imageFits() const
{
    if (!m_pixmap) {
        return true;
    }
    return m_dpr * viewport()->width() >= m_pixmap->width() && m_dpr * viewport()->height() >= m_pixmap->height();
}

ScalingFilter GraphicsImageViewer::scalingFilter() const
{
    return m_scalingFilter;
}

QWidget *GraphicsImageViewer::viewWidget()
{
    return this;
}

QImage GraphicsImageViewer::pixmapImage() const
{
    return m_pixmap ? m_pixmap->toImage() : QImage();
}

void GraphicsImageViewer::removeSceneItem(QGraphicsItem *item)
{
    if (item && item->scene() == m_scene) {
        m_scene->removeItem(item);
    }
}

void GraphicsImageViewer::setFrameHook(FrameHook hook, void *userData)
{
    m_frameHook = hook;
    m_frameHookData = userData;
}

ImageScrolling GraphicsImageViewer::imageScrolling() const
{
    return SCROLL_ANIMATED;
}

// ---------------------------------------------------------------- geometry

QSize GraphicsImageViewer::displayedSize() const
{
    const QRectF r = m_pixmapItem.mapRectToScene(m_pixmapItem.boundingRect());
    return QSize(qRound(r.width()), qRound(r.height()));
}

bool GraphicsImageViewer::imageFitsViewport() const
{
    if (!m_pixmap) {
        return true;
    }
    const QSize shown = displayedSize();
    return viewport()->width() >= shown.width() && viewport()->height() >= shown.height();
}

QPoint GraphicsImageViewer::viewportCenter() const
{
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
    const int w = width();
    const int h = height();
    const QPointF c = visibleSceneCenter();
    int dx = 0;
    if (r.right() - r.left() > w - 1) {
        if (r.left() > 0) {
            dx = r.left();
        } else if (w - 1 >= r.right()) {
            dx = r.right() - w;
        }
    }
    int dy = 0;
    if (r.bottom() - r.top() > h - 1) {
        if (r.top() > 0) {
            dy = r.top();
        } else if (h - 1 >= r.bottom()) {
            dy = r.bottom() - h;
        }
    }
    if (dx != 0 || dy != 0) {
        centerOn(c.x() + dx, c.y() + dy);
    }
}

void GraphicsImageViewer::setImageScale(float scale)
{
    if (!m_pixmap) {
        return;
    }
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
    const float sx = static_cast<float>(m_dpr * viewport()->width() / m_pixmap->width());
    const float sy = static_cast<float>(m_dpr * viewport()->height() / m_pixmap->height());
    m_fitWindowScale = std::min(sx, sy);
    if (m_expandImage && m_fitWindowScale > m_expandLimit) {
        m_fitWindowScale = m_expandLimit;
    }
}

void GraphicsImageViewer::updateZoomRange()
{
    computeFitWindowScale();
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
    if (imageFits() && !m_expandImage) {
        applyScale(1.0f);
        return;
    }
    if (currentScale() != m_fitWindowScale) {
        m_pixmapItem.setVisible(true);
        setImageScale(static_cast<float>(m_fitWindowScale));
    }
    centerOn(m_pixmapItem.mapToScene(m_pixmapItem.boundingRect().center()));
}

void GraphicsImageViewer::applyFitWidth()
{
    if (!m_pixmap || viewport()->width() <= 0) {
        return;
    }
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
    case FIT_FREE:
        break;
    }
}

void GraphicsImageViewer::setZoomAnchor(QPoint viewportPoint)
{
    m_anchorViewportPoint = viewportPoint;
    m_anchorImagePoint = m_pixmapItem.mapFromScene(mapToScene(viewportPoint));
}

void GraphicsImageViewer::zoomAtAnchor(float scale)
{
    if (static_cast<double>(scale) == currentScale()) {
        return;
    }
    const QPointF c = visibleSceneCenter();
    setImageScale(scale);
    const QPoint q = mapFromScene(m_pixmapItem.mapToScene(m_anchorImagePoint));
    centerOn(c.x() - (m_anchorViewportPoint.x() - q.x()), c.y() - (m_anchorViewportPoint.y() - q.y()));
    requestScaling();
}

// ---------------------------------------------------------------- zoom

void GraphicsImageViewer::updateFitModeAfterZoom()
{
    m_fitMode = (m_pixmapItem.scale() == m_fitWindowScale) ? FIT_WINDOW : FIT_FREE;
}

void GraphicsImageViewer::zoomStep(double factor, bool atCursor)
{
    const float target = static_cast<float>(factor * currentScale());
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
    clampImageEdges();
    updateFitModeAfterZoom();
}

// ---------------------------------------------------------------- fit modes

void GraphicsImageViewer::setFitMode(ImageFitMode mode)
{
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
    if (m_pixmap) {
        updateZoomRange();
    }
    applyFitMode();
    requestScaling();
}

void GraphicsImageViewer::readSettings()
{
    m_expandLimit = 4.0;
    m_expandImage = true;
    m_smoothAnimation = true;
    m_smoothUpscale = true;
    m_keepFitMode = false;
    m_zoomStep = 0.2;
    m_defaultFitMode = FIT_WINDOW;
    m_anchorMode = ANCHOR_CENTER;
    onFullscreenModeChanged(m_fullscreen);
    if (m_pixmap) {
        updateZoomRange();
    }
    setScalingFilter(FILTER_BILINEAR);
    setFitMode(m_defaultFitMode);
}

// ---------------------------------------------------------------- images

void GraphicsImageViewer::takePixmap(std::unique_ptr<QPixmap> pixmap)
{
    m_pixmap = std::shared_ptr<QPixmap>(pixmap.release());
    m_pixmap->setDevicePixelRatio(m_dpr);
    m_pixmapItem.setPixmap(*m_pixmap);
}

void GraphicsImageViewer::placePixmap(std::unique_ptr<QPixmap> pixmap)
{
    takePixmap(std::move(pixmap));
    m_pixmapItem.setVisible(true);
    m_pixmapItem.setOffset(kSceneSize / 2 - m_pixmap->width() / (2 * m_dpr),
                           kSceneSize / 2 - m_pixmap->height() / (2 * m_dpr));
    m_pixmapItem.setTransformOriginPoint(m_pixmapItem.boundingRect().center());
}

void GraphicsImageViewer::fitNewImage()
{
    updateZoomRange();
    if (!m_keepFitMode || m_fitMode == FIT_FREE) {
        m_fitMode = m_defaultFitMode;
    }
    if (m_lockMode != LOCK_NONE) {
        m_fitMode = FIT_FREE;
        applyScale(static_cast<float>(m_lockedScale));
        if (m_lockMode == LOCK_VIEW) {
            restoreViewCenter();
        }
    } else {
        applyFitMode();
    }
}

void GraphicsImageViewer::setFramePixmap(std::unique_ptr<QPixmap> pixmap)
{
    placePixmap(std::move(pixmap));
    m_pixmapItem.update();
}

void GraphicsImageViewer::setPixmapInternal(std::unique_ptr<QPixmap> pixmap)
{
    m_pixmapItem.setTransformationMode(m_scalingFilter == FILTER_NEAREST ? Qt::FastTransformation
                                                                         : Qt::SmoothTransformation);
    placePixmap(std::move(pixmap));
    fitNewImage();
    requestScaling();
    update();
}

void GraphicsImageViewer::showPixmap(std::unique_ptr<QPixmap> pixmap)
{
    closeImage();
    // An empty pixmap is no image: the view stays closed.
    if (pixmap && !pixmap->isNull()) {
        setPixmapInternal(std::move(pixmap));
    }
}

void GraphicsImageViewer::replacePixmap(std::unique_ptr<QPixmap> pixmap)
{
    if (!pixmap) {
        return;
    }
    if (pixmap->isNull()) {
        closeImage();
        return;
    }
    if (!m_pixmap) {
        // Nothing to keep: show it afresh.
        setPixmapInternal(std::move(pixmap));
        return;
    }
    takePixmap(std::move(pixmap));
    m_pixmapItem.update();
}

void GraphicsImageViewer::closeImage()
{
    stopScrollTimelines();
    m_pixmapItem.setPixmap(QPixmap());
    m_pixmapItem.setScale(1.0);
    m_pixmap.reset();
    stopAnimation();
    m_movie.reset();
    centerOn(sceneRect().center());
    viewport()->update();
}

// ---------------------------------------------------------------- locks

void GraphicsImageViewer::toggleLockZoom()
{
    if (!m_pixmap) {
        return;
    }
    if (m_lockMode == LOCK_ZOOM) {
        m_lockMode = LOCK_NONE;
    } else {
        m_lockMode = LOCK_ZOOM;
        m_fitMode = FIT_FREE;
        m_lockedScale = currentScale();
    }
}

bool GraphicsImageViewer::lockZoomEnabled()
{
    return m_lockMode == LOCK_ZOOM;
}

void GraphicsImageViewer::toggleLockView()
{
    if (!m_pixmap) {
        return;
    }
    if (m_lockMode == LOCK_VIEW) {
        m_lockMode = LOCK_NONE;
    } else {
        m_lockMode = LOCK_VIEW;
        m_fitMode = FIT_FREE;
        m_lockedScale = currentScale();
        saveViewCenter();
    }
}

bool GraphicsImageViewer::lockViewEnabled()
{
    return m_lockMode == LOCK_VIEW;
}

void GraphicsImageViewer::saveViewCenter()
{
    const QPointF p = mapToScene(viewportCenter());
    const QRectF r = m_pixmapItem.sceneBoundingRect();
    if (r.width() <= 0 || r.height() <= 0) {
        return;
    }
    m_relativeCenterX = std::clamp((p.x() + 1 - r.x()) / r.width(), 0.0, 1.0);
    m_relativeCenterY = std::clamp((p.y() + 1 - r.y()) / r.height(), 0.0, 1.0);
}

void GraphicsImageViewer::restoreViewCenter()
{
    const QRectF r = m_pixmapItem.sceneBoundingRect();
    centerOn(r.x() + r.width() * m_relativeCenterX, r.y() + r.height() * m_relativeCenterY);
    centerImageIfFits();
    clampImageEdges();
}

// ---------------------------------------------------------------- scrolling

void GraphicsImageViewer::stopScrollTimelines()
{
    for (QTimeLine *timeLine : {m_scrollTimeLineX, m_scrollTimeLineY}) {
        if (timeLine->state() == QTimeLine::Running) {
            timeLine->stop();
        }
    }
}

void GraphicsImageViewer::scrollUp()
{
    scrollAnimated(0, -m_scrollStep);
}

void GraphicsImageViewer::scrollDown()
{
    scrollAnimated(0, m_scrollStep);
}

void GraphicsImageViewer::scrollLeft()
{
    scrollAnimated(-m_scrollStep, 0);
}

void GraphicsImageViewer::scrollRight()
{
    scrollAnimated(m_scrollStep, 0);
}

void GraphicsImageViewer::scrollAnimated(int dx, int dy)
{
    const auto animate = [this](QTimeLine *timeLine, QScrollBar *bar, int direction) {
        if (direction == 0) {
            return;
        }
        const int v = bar->value();
        const int sign = direction > 0 ? 1 : -1;
        int target = v + sign * m_scrollStep;
        if (timeLine->state() == QTimeLine::Running) {
            const int end = timeLine->endFrame();
            const bool sameDirection = sign > 0 ? end >= v : end <= v;
            if (sameDirection) {
                target = end + sign * static_cast<int>(m_scrollStep * m_scrollAcceleration);
            }
        }
        timeLine->stop();
        timeLine->setFrameRange(v, target);
        timeLine->start();
    };
    animate(m_scrollTimeLineX, horizontalScrollBar(), dx);
    animate(m_scrollTimeLineY, verticalScrollBar(), dy);
    if (m_lockMode == LOCK_VIEW) {
        saveViewCenter();
    }
}

void GraphicsImageViewer::scrollToX(int x)
{
    horizontalScrollBar()->setValue(x);
    centerImageIfFits();
    clampImageEdges();
    update();
    QCoreApplication::processEvents();
}

void GraphicsImageViewer::scrollToY(int y)
{
    verticalScrollBar()->setValue(y);
    centerImageIfFits();
    clampImageEdges();
    update();
    QCoreApplication::processEvents();
}

void GraphicsImageViewer::onScrollTimelineFinished()
{
    if (m_lockMode == LOCK_VIEW) {
        saveViewCenter();
    }
}

void GraphicsImageViewer::scrollTo(int x, int y)
{
    stopScrollTimelines();
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    centerImageIfFits();
    clampImageEdges();
    if (m_lockMode == LOCK_VIEW) {
        saveViewCenter();
    }
}

void GraphicsImageViewer::scrollBy(int dx, int dy)
{
    stopScrollTimelines();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
    centerImageIfFits();
    clampImageEdges();
    if (m_lockMode == LOCK_VIEW) {
        saveViewCenter();
    }
}

// ---------------------------------------------------------------- drawing

Qt::TransformationMode GraphicsImageViewer::currentTransformationMode() const
{
    if (m_forceFast) {
        return Qt::FastTransformation;
    }
    const double scale = currentScale();
    if (m_movie) {
        if (!m_smoothAnimation) {
            return Qt::FastTransformation;
        }
        if (scale > 1.0) {
            return m_smoothUpscale ? Qt::SmoothTransformation : Qt::FastTransformation;
        }
        return Qt::SmoothTransformation;
    }
    if (scale > 1.0 && !m_smoothUpscale) {
        return Qt::FastTransformation;
    }
    return m_scalingFilter == FILTER_NEAREST ? Qt::FastTransformation : Qt::SmoothTransformation;
}

void GraphicsImageViewer::setScalingFilter(ScalingFilter filter)
{
    if (filter == m_scalingFilter) {
        return;
    }
    m_scalingFilter = filter;
    m_pixmapItem.setTransformationMode(currentTransformationMode());
    if (filter == FILTER_NEAREST && m_pixmap) {
        m_pixmapItem.setVisible(true);
    }
    requestScaling();
}

void GraphicsImageViewer::setFilterNearest()
{
    setScalingFilter(FILTER_NEAREST);
}

void GraphicsImageViewer::setFilterBilinear()
{
    if (m_scalingFilter != FILTER_BILINEAR) {
        m_scalingFilter = FILTER_BILINEAR;
        m_pixmapItem.setTransformationMode(currentTransformationMode());
        requestScaling();
    }
}

void GraphicsImageViewer::requestScaling()
{
    if (!m_pixmap) {
        return;
    }
    const double scale = currentScale();
    if (scale == 1.0) {
        return;
    }
    if (!m_smoothUpscale && scale >= 1.0) {
        return;
    }
    if (m_movie) {
        return;
    }
    if (!(scale < m_scalingThreshold)) {
        return;
    }
    const QSize shown = displayedSize();
    emit scalingRequested(QSize(qRound(shown.width() * m_dpr), qRound(shown.height() * m_dpr)), m_scalingFilter);
}

void GraphicsImageViewer::onFullscreenModeChanged(bool mode)
{
    m_fullscreen = mode;
    m_scene->setBackgroundBrush(QBrush(kBackground, Qt::SolidPattern));
}

// ---------------------------------------------------------------- widget events

bool GraphicsImageViewer::holderVisible() const
{
    const QWidget *holder = parentWidget();
    return holder ? holder->isVisible() : isVisible();
}

void GraphicsImageViewer::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    m_pressReference = mapFromGlobal(QCursor::pos());
    if (!holderVisible()) {
        return;
    }
    stopScrollTimelines();
    if (m_pixmap) {
        updateZoomRange();
    }
    switch (m_fitMode) {
    case FIT_ORIGINAL:
    case FIT_FREE:
        centerImageIfFits();
        clampImageEdges();
        break;
    case FIT_WINDOW:
        applyFitWindow();
        break;
    case FIT_WIDTH:
        applyFitWidth();
        break;
    }
    update();
    m_rescaleTimer->start(80);
    if (m_lockMode == LOCK_VIEW) {
        saveViewCenter();
    }
}

void GraphicsImageViewer::showEvent(QShowEvent *event)
{
    QGraphicsView::showEvent(event);
    QCoreApplication::processEvents();
    if (m_fitMode == FIT_ORIGINAL) {
        applyScale(1.0f);
    }
}

void GraphicsImageViewer::show()
{
    setMouseTracking(false);
    QWidget::show();
    setMouseTracking(true);
}

void GraphicsImageViewer::hide()
{
    setMouseTracking(false);
    QWidget::hide();
}

void GraphicsImageViewer::mousePressEvent(QMouseEvent *event)
{
    if (!m_pixmap || !m_mouseInteraction) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    QGraphicsView::mousePressEvent(event);
    if (event->isAccepted()) {
        // A scene item took the press.
        return;
    }
    const QPoint p = roundedPosition(event->position());
    m_lastPointerPos = p;
    m_pressReference = p;
    if (event->button() == Qt::RightButton) {
        setZoomAnchor(p);
    }
    s_pressed = true;
}

void GraphicsImageViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pixmap || !m_mouseInteraction) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
    if (!s_pressed || m_dragState == DragState::WheelZoom) {
        return;
    }
    const QPoint p = roundedPosition(event->position());
    if (event->buttons() & Qt::LeftButton) {
        if (m_dragState == DragState::Idle) {
            if (imageFitsViewport()) {
                m_dragState = DragState::DragOutWatch;
            } else {
                m_dragState = DragState::DragScroll;
                if (cursor().shape() != Qt::ClosedHandCursor) {
                    setCursor(Qt::ClosedHandCursor);
                }
            }
        }
        if (m_dragState == DragState::DragOutWatch) {
            if (std::abs(m_pressReference.x() - p.x()) > m_dragOutDistance ||
                std::abs(m_pressReference.y() - p.y()) > m_dragOutDistance) {
                m_dragState = DragState::Idle;
                emit draggedOut();
            }
        } else if (m_dragState == DragState::DragScroll) {
            if (imageFitsViewport()) {
                return;
            }
            scrollBy(m_lastPointerPos.x() - p.x(), m_lastPointerPos.y() - p.y());
            m_lastPointerPos = p;
            if (m_lockMode == LOCK_VIEW) {
                saveViewCenter();
            }
        }
    } else if (event->buttons() & Qt::RightButton) {
        if (m_dragState != DragState::DragZoom &&
            static_cast<double>(std::abs(m_pressReference.y() - p.y())) <= m_dragThreshold / m_dpr) {
            return;
        }
        if (cursor().shape() != Qt::SizeVerCursor) {
            setCursor(Qt::SizeVerCursor);
        }
        m_dragState = DragState::DragZoom;
        if (static_cast<qint64>(viewport()->width()) * viewport()->height() > m_largeViewportArea) {
            m_forceFast = true;
        }
        const int d = m_lastPointerPos.y() - p.y();
        const float step = static_cast<float>(d * 0.003);
        const float scale = static_cast<float>((1.0 + static_cast<double>(step) * m_dpr) * currentScale());
        m_fitMode = FIT_FREE;
        m_lastPointerPos = p;
        zoomAtAnchor(scale);
        centerImageIfFits();
        clampImageEdges();
        if (currentScale() == m_fitWindowScale) {
            m_fitMode = FIT_WINDOW;
        }
    } else {
        event->ignore();
    }
}

void GraphicsImageViewer::mouseReleaseEvent(QMouseEvent *event)
{
    s_pressed = false;
    if (!m_mouseInteraction) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    unsetCursor();
    if (m_forceFast) {
        m_forceFast = false;
        m_pixmapItem.setTransformationMode(currentTransformationMode());
    }
    if (!m_pixmap || m_dragState == DragState::Idle) {
        QGraphicsView::mouseReleaseEvent(event);
        event->ignore();
    }
    m_dragState = DragState::Idle;
}

void GraphicsImageViewer::wheelEvent(QWheelEvent *event)
{
    event->accept();
    if (event->phase() == Qt::ScrollBegin || event->phase() == Qt::ScrollEnd || !m_mouseInteraction) {
        return;
    }
    m_dragState = DragState::WheelZoom;
    const int delta = event->angleDelta().y();
    if (delta > 0) {
        zoomInCursor();
    } else if (delta < 0) {
        zoomOutCursor();
    }
    m_dragState = DragState::Idle;
}

void GraphicsImageViewer::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

// ---------------------------------------------------------------- animation

void GraphicsImageViewer::showMovieFrame()
{
    QPixmap frame = m_movie->currentPixmap();
    if (m_frameHook) {
        m_frameHook(&frame, m_frameHookData);
    }
    emit frameChanged(m_movie->currentFrameNumber(), frame.toImage());
    if (frame.isNull()) {
        return;
    }
    if (m_pixmap && frame.size() == m_pixmap->size()) {
        setFramePixmap(std::make_unique<QPixmap>(frame));
    } else {
        setPixmapInternal(std::make_unique<QPixmap>(frame));
    }
}

void GraphicsImageViewer::showAnimation(std::unique_ptr<QMovieProxy> movie)
{
    if (!movie || !movie->isValid()) {
        return;
    }
    closeImage();
    m_movie = std::move(movie);
    m_movie->jumpToFrame(0);
    m_pixmapItem.setTransformationMode(m_smoothAnimation ? Qt::SmoothTransformation : Qt::FastTransformation);
    QPixmap frame = m_movie->currentPixmap();
    if (m_frameHook) {
        m_frameHook(&frame, m_frameHookData);
    }
    emit frameChanged(m_movie->currentFrameNumber(), frame.toImage());
    if (!frame.isNull()) {
        setFramePixmap(std::make_unique<QPixmap>(frame));
    }
    emit durationChanged(m_movie->nextFrameDelay(), m_movie->frameCount());
    if (m_pixmap) {
        fitNewImage();
    }
    startAnimation();
}

void GraphicsImageViewer::startAnimation()
{
    if (!m_movie || m_movie->frameCount() <= 1) {
        return;
    }
    stopAnimation();
    emit animationPaused(false);
    m_animationTimer->start(std::max(0, m_movie->nextFrameDelay()));
}

void GraphicsImageViewer::stopAnimation()
{
    if (!m_movie) {
        return;
    }
    emit animationPaused(true);
    m_animationTimer->stop();
}

void GraphicsImageViewer::togglePlayback()
{
    if (!m_movie) {
        return;
    }
    if (m_animationTimer->isActive()) {
        stopAnimation();
    } else {
        startAnimation();
    }
}

void GraphicsImageViewer::setLoopPlayback(bool mode)
{
    if (m_movie && mode && !m_loopPlayback) {
        startAnimation();
    }
    m_loopPlayback = mode;
}

void GraphicsImageViewer::onAnimationTimer()
{
    if (!m_movie) {
        return;
    }
    const int n = m_movie->currentFrameNumber();
    if (n + 1 == m_movie->frameCount()) {
        if (!m_loopPlayback) {
            emit animationPaused(true);
            emit playbackFinished();
            return;
        }
        m_movie->jumpToFrame(0);
    } else if (!m_movie->jumpToNextFrame()) {
        stopAnimation();
        return;
    }
    showMovieFrame();
    if (m_movie) {
        m_animationTimer->start(std::max(0, m_movie->nextFrameDelay()));
    }
}

bool GraphicsImageViewer::showAnimationFrame(int frame)
{
    if (!m_movie || frame < 0 || frame >= m_movie->frameCount()) {
        return false;
    }
    const int current = m_movie->currentFrameNumber();
    if (frame == current) {
        return true;
    }
    if (frame < current) {
        m_movie->jumpToFrame(0);
    }
    while (m_movie->currentFrameNumber() != frame) {
        if (!m_movie->jumpToNextFrame()) {
            break;
        }
    }
    showMovieFrame();
    return true;
}

void GraphicsImageViewer::nextFrame()
{
    if (!m_movie) {
        return;
    }
    const int current = m_movie->currentFrameNumber();
    showAnimationFrame(current + 1 >= m_movie->frameCount() ? 0 : current + 1);
}

void GraphicsImageViewer::prevFrame()
{
    if (!m_movie) {
        return;
    }
    const int current = m_movie->currentFrameNumber();
    showAnimationFrame(current == 0 ? m_movie->frameCount() - 1 : current - 1);
}
