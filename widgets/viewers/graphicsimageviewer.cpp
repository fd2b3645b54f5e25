// GraphicsImageViewer: construction, queries, the image shown, the zoom and
// view locks, and drawing. The rest of the class is in
// graphicsimageviewerzoom.cpp (geometry, zoom, fit modes),
// graphicsimageviewerinput.cpp (scrolling, widget events) and
// graphicsimagevieweranimation.cpp (animated images).

#include "graphicsimageviewer.h"

#include <QEasingCurve>
#include <QGraphicsScene>
#include <QScrollBar>
#include <QTimeLine>
#include <QTimer>

#include <algorithm>

namespace {

const QColor kBackground(34, 34, 34);
// Side of the fixed square scene; images are centred on (100000, 100000), half of it.
constexpr double kSceneSize = 200000.0;

} // namespace

// A single flag shared by all viewers.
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
    // Both time lines, made at 1000 ms, are set to 150 ms with 7 ms updates below; their frame
    // values drive scrollToX and scrollToY.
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

    // Drag threshold scaled by the ratio and truncated: ratio 1.5 gives 6, ratio 1.25 gives 5.
    m_dragThreshold = static_cast<int>(m_dpr * 4);

    m_pixmapItem.setTransformationMode(Qt::SmoothTransformation);
    m_pixmapItem.setScale(1.0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The viewer owns this parentless scene and deletes it in the destructor, after detaching it
    // from the view.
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
    // A change on either bar emits both values, so a listener always gets the full position.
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
    // Viewport corners of the item's scene rectangle, so the result reflects both the item scale
    // and the scroll position.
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
    // Compared in device pixels: an 800 × 600 viewport at ratio 2 takes 1600 × 1200, so a 1700 ×
    // 1000 image does not fit.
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
    // Detaches only items in this viewer's scene and never deletes them; null or foreign items are
    // ignored.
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

// ---------------------------------------------------------------- images

void GraphicsImageViewer::takePixmap(std::unique_ptr<QPixmap> pixmap)
{
    // The pixmap must not be null, as it is dereferenced; giving it the viewer's ratio makes its
    // logical size pixels ÷ ratio.
    m_pixmap = std::shared_ptr<QPixmap>(pixmap.release());
    m_pixmap->setDevicePixelRatio(m_dpr);
    m_pixmapItem.setPixmap(*m_pixmap);
}

void GraphicsImageViewer::placePixmap(std::unique_ptr<QPixmap> pixmap)
{
    takePixmap(std::move(pixmap));
    m_pixmapItem.setVisible(true);
    // Offset by half the logical size from the scene centre: a 4000 × 3000 pixmap at ratio 2 is
    // 2000 × 1500 logical, so the offset is (99000, 99250).
    m_pixmapItem.setOffset(kSceneSize / 2 - m_pixmap->width() / (2 * m_dpr),
                           kSceneSize / 2 - m_pixmap->height() / (2 * m_dpr));
    // Transform origin at the item's centre, so scaling keeps that centre in place.
    m_pixmapItem.setTransformOriginPoint(m_pixmapItem.boundingRect().center());
}

void GraphicsImageViewer::fitNewImage()
{
    updateZoomRange();
    // The fit mode returns to the default unless it is to be kept and is not FIT_FREE.
    if (!m_keepFitMode || m_fitMode == FIT_FREE) {
        m_fitMode = m_defaultFitMode;
    }
    // A lock wins over fitting for every new image: the locked scale is applied as FIT_FREE, and a
    // view lock also restores the saved relative centre.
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
    // Recentres the new pixmap with no fit, zoom-range update or scaling request, so the current
    // scale stays.
    placePixmap(std::move(pixmap));
    m_pixmapItem.update();
}

void GraphicsImageViewer::setPixmapInternal(std::unique_ptr<QPixmap> pixmap)
{
    // The filter sets the item's drawing mode before placement: nearest draws fast, bilinear
    // smooth.
    m_pixmapItem.setTransformationMode(m_scalingFilter == FILTER_NEAREST ? Qt::FastTransformation
                                                                         : Qt::SmoothTransformation);
    placePixmap(std::move(pixmap));
    // Fitting comes after placement, and the scaling request after fitting, so the request sees
    // the scale the fit produced.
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
    // A null pointer changes nothing; an empty pixmap closes the image.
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
    // Only the pixmap changes: offset, transform origin, scale and fit mode stay, so the view
    // keeps its place.
    takePixmap(std::move(pixmap));
    m_pixmapItem.update();
}

void GraphicsImageViewer::closeImage()
{
    // Clears what the next image would inherit: scroll animations, item scale (back to 1.0),
    // pixmap, animation and movie, and the scroll position, centred on the scene; the lock mode
    // stays.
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
    // Needs an image. The locks exclude each other: locking the zoom while the view is locked
    // replaces that lock, and the current scale becomes the locked one.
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
    // With no image shown the previous fractions are kept.
    if (r.width() <= 0 || r.height() <= 0) {
        return;
    }
    // Fraction of the image under the viewport centre, clamped to 0..1: left edge 99000, width
    // 2000, centre 99999 gives (99999 + 1 − 99000) ÷ 2000 = 0.5.
    m_relativeCenterX = std::clamp((p.x() + 1 - r.x()) / r.width(), 0.0, 1.0);
    m_relativeCenterY = std::clamp((p.y() + 1 - r.y()) / r.height(), 0.0, 1.0);
}

void GraphicsImageViewer::restoreViewCenter()
{
    const QRectF r = m_pixmapItem.sceneBoundingRect();
    // The same fractions of the current image's rectangle, so an image of another size keeps the
    // same relative spot before centerImageIfFits and clampImageEdges run.
    centerOn(r.x() + r.width() * m_relativeCenterX, r.y() + r.height() * m_relativeCenterY);
    centerImageIfFits();
    clampImageEdges();
}

// ---------------------------------------------------------------- drawing

Qt::TransformationMode GraphicsImageViewer::currentTransformationMode() const
{
    // Precedence: forced fast; for movies, fast when smooth animation is off, else smooth except
    // upscaling without smooth upscale; for stills, upscaling without smooth upscale is fast, else
    // the filter decides.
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
    // Recomputed through currentTransformationMode, so forced fast, movie and upscale settings
    // still win over the filter.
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
    // Unlike setScalingFilter, it leaves the item's visibility alone.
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
    // A scaled copy is asked for only for a still image at a scale other than 1.0 and below the
    // threshold, and, without smooth upscale, below 1.0 too; with the default threshold of 1.0
    // that means downscaling only.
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
    // Displayed size times the ratio, rounded: 1000 × 750 at ratio 1.25 asks for 1250 × 938.
    emit scalingRequested(QSize(qRound(shown.width() * m_dpr), qRound(shown.height() * m_dpr)), m_scalingFilter);
}

void GraphicsImageViewer::onFullscreenModeChanged(bool mode)
{
    m_fullscreen = mode;
    // The mode is stored; the brush is the same whichever the mode.
    m_scene->setBackgroundBrush(QBrush(kBackground, Qt::SolidPattern));
}
