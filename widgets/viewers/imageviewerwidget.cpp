/*
 * ImageViewerWidget holds a GraphicsImageViewer in a zero-margin layout, passes display, playback
 * and zoom requests to it, and forwards its signals. The m_inactive flag controls three signal
 * relays: activateViewer connects them and shows the viewer, and deactivateViewer closes the
 * image, hides the viewer and cuts the same relays. While inactive, the queries return defaults
 * without asking the viewer, and the next display call reactivates it. User-command connections
 * are kept in a list so disableInteraction can cut exactly those, while the lock toggles stay
 * connected. Images become pixmaps through paintableImage and pixmapOf, which avoid format
 * conversion for some formats.
 */
#include "imageviewerwidget.h"

#include <QMouseEvent>

ImageViewerWidget::ImageViewerWidget(QWidget *parent) : ViewerHolderWidget(parent)
{
    m_viewer = new GraphicsImageViewer(this);
    setUp();
}

ImageViewerWidget::ImageViewerWidget(GraphicsImageViewer *viewer, QWidget *parent) : ViewerHolderWidget(parent)
{
    // A null viewer is replaced by a new one; in both cases the viewer is reparented to this
    // widget.
    m_viewer = viewer ? viewer : new GraphicsImageViewer();
    m_viewer->setParent(this);
    setUp();
}

ImageViewerWidget::~ImageViewerWidget()
{
    stopCursorTimer();
    // The viewer is deleted here, before the base destructor runs, and the pointer is cleared.
    delete m_viewer;
    m_viewer = nullptr;
    delete m_layout;
    m_layout = nullptr;
}

void ImageViewerWidget::setUp()
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MouseTracking);
    m_layout = new QHBoxLayout();
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setLayout(m_layout);
    m_layout->addWidget(m_viewer);
    // The viewer starts hidden; activateViewer below shows it.
    m_viewer->hide();

    // These relays stay connected whether or not the viewer is active. The scale relays forward
    // only while this widget is visible, and playbackFinished only while the viewer is active.
    connect(m_viewer, &GraphicsImageViewer::scalingRequested, this, &ImageViewerWidget::scalingRequested);
    connect(m_viewer, &GraphicsImageViewer::scaleChanged, this, &ImageViewerWidget::onScaleChanged);
    connect(m_viewer, &GraphicsImageViewer::scaleRangeChanged, this, &ImageViewerWidget::onScaleRangeChanged);
    connect(m_viewer, &GraphicsImageViewer::playbackFinished, this, &ImageViewerWidget::onAnimationPlaybackFinished);
    connect(this, &ImageViewerWidget::setFilterNearest, m_viewer, &GraphicsImageViewer::setFilterNearest);
    connect(this, &ImageViewerWidget::setFilterBilinear, m_viewer, &GraphicsImageViewer::setFilterBilinear);
    // The viewer starts inactive so that activateViewer makes its
    // connections once.
    m_inactive = true;
    activateViewer();
    // Interaction is on from the start; its flag keeps later calls from adding the connections
    // twice.
    enableInteraction();
    connect(&m_cursorTimer, &QTimer::timeout, this, &ImageViewerWidget::hideCursor);
}

// ---------------------------------------------------------------- display

void ImageViewerWidget::prepareDisplay()
{
    // The first display after a deactivation reactivates the viewer. Otherwise a running animation
    // is stopped before new content replaces it.
    if (m_inactive) {
        activateViewer();
    } else if (m_viewer->hasAnimation()) {
        m_viewer->stopAnimation();
    }
}

bool ImageViewerWidget::showPixmap(std::unique_ptr<QPixmap> pixmap)
{
    // A null pointer returns false without activating the viewer.
    if (!pixmap) {
        return false;
    }
    prepareDisplay();
    m_viewer->showPixmap(std::move(pixmap));
    startCursorTimerIfIdle();
    return true;
}

bool ImageViewerWidget::showImage(const QImage &image)
{
    // The pointer is never null, so a null image still reaches the viewer as a null pixmap, and
    // true is returned.
    return showPixmap(std::make_unique<QPixmap>(pixmapOf(image)));
}

namespace {

bool allOpaque(const QImage &image)
{
    // Each row ANDs the alpha of all its pixels, which stays 0xff only if every pixel is opaque.
    // Alphas 255, 255 and 128 give 128, and false is returned after that row. An image with no
    // rows returns true.
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uint alpha = 0xff;
        for (int x = 0; x < image.width(); ++x) {
            alpha &= qAlpha(line[x]);
        }
        if (alpha != 0xff) {
            return false;
        }
    }
    return true;
}

void releaseKeptImage(void *kept)
{
    // Cleanup for the RGB32 wrapper: deletes the heap copy passed as its cleanup info once the
    // wrapper's data is released.
    delete static_cast<QImage *>(kept);
}

} // namespace

QImage ImageViewerWidget::paintableImage(const QImage &image)
{
    // A raster pixmap holds a QImage; kept in its own format it shares the
    // caller's pixels instead of converting them to the screen's.
    switch (image.format()) {
    // Only ARGB32 is considered. Every other format is returned as given.
    case QImage::Format_ARGB32:
        if (allOpaque(image)) {
            // Opaque ARGB32 pixels are RGB32 pixels: the same bytes, seen as
            // RGB32 (read-only, so a write would copy them), painted without
            // alpha. The view keeps the picture alive while it lives.
            return QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGB32,
                          &releaseKeptImage, new QImage(image));
        }
        // A single translucent pixel keeps the ARGB32 image as it is, so its alpha is painted.
        return image;
    default:
        return image;
    }
}

QPixmap ImageViewerWidget::pixmapOf(const QImage &image)
{
    const QImage paintable = paintableImage(image);
    // These three formats are converted with NoFormatConversion; every other format gets
    // QPixmap::fromImage's default conversion.
    switch (paintable.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
        return QPixmap::fromImage(paintable, Qt::NoFormatConversion);
    default:
        return QPixmap::fromImage(paintable);
    }
}

void ImageViewerWidget::replacePixmap(std::unique_ptr<QPixmap> pixmap)
{
    // A null pointer returns without activating the viewer.
    if (!pixmap) {
        return;
    }
    prepareDisplay();
    m_viewer->replacePixmap(std::move(pixmap));
    startCursorTimerIfIdle();
}

bool ImageViewerWidget::showAnimation(std::unique_ptr<QMovieProxy> movie)
{
    if (!movie) {
        return false;
    }
    prepareDisplay();
    m_viewer->showAnimation(std::move(movie));
    startCursorTimerIfIdle();
    return true;
}

double ImageViewerWidget::currentScale() const
{
    // While inactive these return defaults (scale 1, size 0x0, no image, a null rect) without
    // asking the viewer.
    return m_inactive ? 1.0 : m_viewer->currentScale();
}

QSize ImageViewerWidget::sourceSize() const
{
    return m_inactive ? QSize(0, 0) : m_viewer->sourceSize();
}

bool ImageViewerWidget::hasImage() const
{
    return m_inactive ? false : m_viewer->hasImage();
}

QRect ImageViewerWidget::scaledImageRect() const
{
    return m_inactive ? QRect() : m_viewer->scaledImageRect();
}

// ---------------------------------------------------------------- activation

void ImageViewerWidget::activateViewer()
{
    // String-based connects without UniqueConnection add a new link on each call. They stay single
    // only because this runs while inactive and deactivateViewer cuts the same three links.
    connect(m_viewer, SIGNAL(durationChanged(int, int)), this, SIGNAL(durationChanged(int, int)));
    connect(m_viewer, SIGNAL(frameChanged(int, QImage)), this, SIGNAL(frameChanged(int, QImage)));
    connect(m_viewer, SIGNAL(animationPaused(bool)), this, SIGNAL(animationPaused(bool)));
    m_viewer->show();
    m_inactive = false;
}

void ImageViewerWidget::deactivateViewer()
{
    // A repeated deactivation does nothing, so the image is not closed again and the links are not
    // cut twice.
    if (m_inactive) {
        return;
    }
    m_inactive = true;
    // The image is closed before the viewer is hidden and its relays cut.
    m_viewer->closeImage();
    m_viewer->hide();
    disconnect(m_viewer, SIGNAL(durationChanged(int, int)), this, SIGNAL(durationChanged(int, int)));
    disconnect(m_viewer, SIGNAL(frameChanged(int, QImage)), this, SIGNAL(frameChanged(int, QImage)));
    disconnect(m_viewer, SIGNAL(animationPaused(bool)), this, SIGNAL(animationPaused(bool)));
}

void ImageViewerWidget::enableInteraction()
{
    // The flag keeps repeated calls from stacking duplicate command connections.
    if (m_interactionConnected) {
        return;
    }
    // The lock toggles stay connected for good; the rest is cut by
    // disableInteraction.
    connect(this, &ImageViewerWidget::toggleLockZoom, m_viewer, &GraphicsImageViewer::toggleLockZoom,
            Qt::UniqueConnection);
    connect(this, &ImageViewerWidget::toggleLockView, m_viewer, &GraphicsImageViewer::toggleLockView,
            Qt::UniqueConnection);
    // connectUserCommands returns the connections it made; they are kept so disableInteraction can
    // cut exactly these.
    m_interactionConnections = connectUserCommands(this, m_viewer);
    m_viewer->enableMouseInteraction();
    m_interactionConnected = true;
}

void ImageViewerWidget::disableInteraction()
{
    if (!m_interactionConnected) {
        return;
    }
    // std::as_const keeps the list from detaching while it is iterated.
    for (const QMetaObject::Connection &c : std::as_const(m_interactionConnections)) {
        disconnect(c);
    }
    m_interactionConnections.clear();
    m_viewer->disableMouseInteraction();
    m_interactionConnected = false;
}

// ---------------------------------------------------------------- slots

void ImageViewerWidget::onScaleChanged(double scale)
{
    // While hidden, scale changes are dropped and nothing here sends them again later.
    if (isVisible()) {
        emit scaleChanged(scale);
    }
}

void ImageViewerWidget::onScaleRangeChanged(double min, double max)
{
    if (isVisible()) {
        emit scaleRangeChanged(min, max);
    }
}

void ImageViewerWidget::onAnimationPlaybackFinished()
{
    if (!m_inactive) {
        emit playbackFinished();
    }
}

void ImageViewerWidget::setFitMode(ImageFitMode mode)
{
    emitFitMode(this, mode);
}

void ImageViewerWidget::slotZoomIn()
{
    emit zoomIn();
}

void ImageViewerWidget::slotZoomOut()
{
    emit zoomOut();
}

void ImageViewerWidget::slotZoom(double scale)
{
    // The double is narrowed to float, and zoom rejects values that are not finite. For example,
    // 1e40 becomes infinity as a float and is ignored.
    m_viewer->zoom(static_cast<float>(scale));
}

void ImageViewerWidget::closeImage()
{
    m_viewer->closeImage();
    showCursor();
}

void ImageViewerWidget::stopPlayback()
{
    // Only an active viewer with an animation is touched.
    if (!m_inactive && m_viewer->hasAnimation()) {
        m_viewer->stopAnimation();
    }
}

void ImageViewerWidget::startPlayback()
{
    if (!m_inactive && m_viewer->hasAnimation()) {
        m_viewer->startAnimation();
    }
}

void ImageViewerWidget::pauseResumePlayback()
{
    // These check only hasAnimation, not m_inactive.
    if (m_viewer->hasAnimation()) {
        m_viewer->togglePlayback();
    }
}

void ImageViewerWidget::frameStep()
{
    if (m_viewer->hasAnimation()) {
        // The step stops playback first, so the animation is left paused on the new frame.
        m_viewer->stopAnimation();
        m_viewer->nextFrame();
    }
}

void ImageViewerWidget::frameStepBack()
{
    if (m_viewer->hasAnimation()) {
        m_viewer->stopAnimation();
        m_viewer->prevFrame();
    }
}

void ImageViewerWidget::seek(int pos)
{
    if (m_viewer->hasAnimation()) {
        m_viewer->stopAnimation();
        // An out-of-range position leaves the frame unchanged, but playback has already stopped.
        m_viewer->showAnimationFrame(pos);
    }
}

void ImageViewerWidget::setLoopPlayback(bool mode)
{
    m_viewer->setLoopPlayback(mode);
}

void ImageViewerWidget::onFullscreenModeChanged(bool mode)
{
    // The viewer is told before the flag here is stored.
    m_viewer->onFullscreenModeChanged(mode);
    m_fullscreen = mode;
}

void ImageViewerWidget::hideCursorTimed(bool restartTimer)
{
    startCursorTimer(restartTimer);
}

void ImageViewerWidget::hideCursor()
{
    // Here hiding the cursor only stops the cursor timer.
    stopCursorTimer();
}

void ImageViewerWidget::showCursor()
{
    restoreCursor();
}

// These context-menu and settings handlers do nothing here.
void ImageViewerWidget::showContextMenu() {}

void ImageViewerWidget::hideContextMenu() {}

void ImageViewerWidget::showContextMenu(QPoint) {}

void ImageViewerWidget::readSettings() {}

// ---------------------------------------------------------------- events

void ImageViewerWidget::mouseMoveEvent(QMouseEvent *event)
{
    // With interaction cut off the event is left as it came (accepted).
    if (m_interactionConnected) {
        ViewerHolderWidget::mouseMoveEvent(event);
    }
}
