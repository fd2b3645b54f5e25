/*
 * Shows two image viewers side by side and keeps them in step. Each viewer's scale and scroll
 * reports come to onScaleChanged and onPositionChanged, which move the other viewer while its
 * reports are held back, so nothing echoes. The right viewer is the reference for scale, size and
 * scale range. deactivateViewer closes and hides both viewers, after which the queries return
 * neutral values until showPixmaps activates the widget again. The user-command connections are
 * made and removed as a group by enableInteraction and disableInteraction.
 */
#include "baimageviewerwidget.h"

#include <QMouseEvent>
#include <QScrollBar>

BAImageViewerWidget::BAImageViewerWidget(QWidget *parent) : ViewerHolderWidget(parent)
{
    m_leftViewer = new GraphicsImageViewer(this);
    m_rightViewer = new GraphicsImageViewer(this);
    setUp();
}

BAImageViewerWidget::BAImageViewerWidget(GraphicsImageViewer *left, GraphicsImageViewer *right, QWidget *parent)
    : ViewerHolderWidget(parent)
{
    // A null viewer is replaced by a new one, and both viewers are made children of this widget.
    m_leftViewer = left ? left : new GraphicsImageViewer();
    m_rightViewer = right ? right : new GraphicsImageViewer();
    m_leftViewer->setParent(this);
    m_rightViewer->setParent(this);
    setUp();
}

BAImageViewerWidget::~BAImageViewerWidget()
{
    stopCursorTimer();
    // A viewer going away still reports its scroll bars; the other one must
    // not follow any more.
    m_leftViewer->disconnect(this);
    m_rightViewer->disconnect(this);
    delete m_leftViewer;
    m_leftViewer = nullptr;
    delete m_rightViewer;
    m_rightViewer = nullptr;
    delete m_layout;
    m_layout = nullptr;
}

void BAImageViewerWidget::setUp()
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MouseTracking);
    m_layout = new QHBoxLayout();
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(1);
    setLayout(m_layout);
    m_layout->addWidget(m_leftViewer);
    wireViewer(m_leftViewer);
    m_layout->addWidget(m_rightViewer);
    wireViewer(m_rightViewer);
    m_layout->setStretchFactor(m_leftViewer, 1);
    m_layout->setStretchFactor(m_rightViewer, 1);

    // The right viewer is always shown; the left one is shown only if it was last chosen visible.
    m_rightViewer->show();
    if (m_leftViewerShown) {
        m_leftViewer->show();
    }
    // setUp leaves the widget active with user commands connected, and the cursor timer's timeout
    // goes to hideCursor.
    m_inactive = false;
    enableInteraction();
    connect(&m_cursorTimer, &QTimer::timeout, this, &BAImageViewerWidget::hideCursor);
}

void BAImageViewerWidget::wireViewer(GraphicsImageViewer *viewer)
{
    // Fits never enlarge a small image.
    viewer->setExpandImage(false);
    connect(viewer, &GraphicsImageViewer::scalingRequested, this, &BAImageViewerWidget::scalingRequested);
    connect(viewer, &GraphicsImageViewer::scaleChanged, this, &BAImageViewerWidget::onScaleChanged);
    connect(viewer, &GraphicsImageViewer::scaleRangeChanged, this, &BAImageViewerWidget::onScaleRangeChanged);
    connect(viewer, &GraphicsImageViewer::positionChanged, this, &BAImageViewerWidget::onPositionChanged);
    // The filter choices reach both viewers because each viewer is wired the same way.
    connect(this, &BAImageViewerWidget::setFilterNearest, viewer, &GraphicsImageViewer::setFilterNearest);
    connect(this, &BAImageViewerWidget::setFilterBilinear, viewer, &GraphicsImageViewer::setFilterBilinear);
}

// ---------------------------------------------------------------- display

bool BAImageViewerWidget::showPixmaps(const QPixmap *left, std::unique_ptr<QPixmap> right)
{
    // Both pixmaps are required; if either is missing, nothing changes and false is returned.
    if (!left || !right) {
        return false;
    }
    if (m_inactive) {
        // An inactive widget is woken with the left viewer visible as it was last chosen.
        activateViewer(m_leftViewerShown);
    }
    // The right viewer takes over the passed pixmap.
    m_rightViewer->showPixmap(std::move(right));
    // A deep copy: the caller keeps its pixmap, and painting on it later
    // does not change what the left viewer shows.
    m_leftViewer->showPixmap(std::make_unique<QPixmap>(left->copy()));
    startCursorTimerIfIdle();
    return true;
}

void BAImageViewerWidget::showRightPixmap(std::unique_ptr<QPixmap> pixmap, bool fresh)
{
    if (!pixmap) {
        return;
    }
    if (fresh) {
        m_rightViewer->showPixmap(std::move(pixmap));
    } else {
        m_rightViewer->replacePixmap(std::move(pixmap));
    }
    startCursorTimerIfIdle();
}

void BAImageViewerWidget::showLeftPixmap(std::unique_ptr<QPixmap> pixmap, bool fresh)
{
    if (fresh) {
        m_leftViewer->showPixmap(std::move(pixmap));
    } else {
        m_leftViewer->replacePixmap(std::move(pixmap));
    }
    startCursorTimerIfIdle();
}

double BAImageViewerWidget::currentScale() const
{
    // While inactive, the queries give 1.0, an empty size and a null rect instead of asking a
    // viewer whose image was closed.
    return m_inactive ? 1.0 : m_rightViewer->currentScale();
}

QSize BAImageViewerWidget::sourceSize() const
{
    return m_inactive ? QSize(0, 0) : m_rightViewer->sourceSize();
}

QRect BAImageViewerWidget::scaledImageRect() const
{
    return m_inactive ? QRect() : m_rightViewer->scaledImageRect();
}

// ---------------------------------------------------------------- activation

void BAImageViewerWidget::setLeftViewerVisible(bool show)
{
    // While inactive, the request is dropped and m_leftViewerShown keeps its old value.
    if (m_inactive) {
        return;
    }
    m_rightViewer->show();
    if (show) {
        m_leftViewer->show();
        // A newly shown left viewer takes the right viewer's scroll positions, so both start at
        // the same place.
        m_leftViewer->scrollTo(m_rightViewer->horizontalScrollBar()->value(),
                               m_rightViewer->verticalScrollBar()->value());
    } else {
        m_leftViewer->hide();
    }
    m_leftViewerShown = show;
}

void BAImageViewerWidget::activateViewer(bool showLeft)
{
    if (!m_inactive) {
        return;
    }
    m_rightViewer->show();
    // The left viewer is shown here without any change to m_leftViewerShown.
    if (showLeft) {
        m_leftViewer->show();
    }
    m_inactive = false;
}

void BAImageViewerWidget::deactivateViewer()
{
    if (m_inactive) {
        return;
    }
    m_inactive = true;
    // Both viewers lose their images and are hidden. A second call finds m_inactive set and does
    // nothing.
    for (GraphicsImageViewer *viewer : {m_rightViewer, m_leftViewer}) {
        viewer->closeImage();
        viewer->hide();
    }
}

void BAImageViewerWidget::enableInteraction()
{
    // A second call while connected returns early, so no connection is made twice.
    if (m_interactionConnected) {
        return;
    }
    for (GraphicsImageViewer *viewer : {m_rightViewer, m_leftViewer}) {
        // The lock and zoom connections are made on the first call only and are never removed, so
        // they keep working while interaction is disabled; only the user-command connections
        // collected here are undone. The zoom value is narrowed to float for the viewer, and with
        // the viewer as context, that connection ends when the viewer is destroyed.
        if (!m_lastingConnectionsMade) {
            connect(this, &BAImageViewerWidget::toggleLockZoom, viewer, &GraphicsImageViewer::toggleLockZoom);
            connect(this, &BAImageViewerWidget::toggleLockView, viewer, &GraphicsImageViewer::toggleLockView);
            connect(this, &BAImageViewerWidget::zoom, viewer,
                    [viewer](double scale) { viewer->zoom(static_cast<float>(scale)); });
        }
        m_interactionConnections += connectUserCommands(this, viewer);
        viewer->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        viewer->enableMouseInteraction();
    }
    m_lastingConnectionsMade = true;
    m_interactionConnected = true;
}

void BAImageViewerWidget::disableInteraction()
{
    if (!m_interactionConnected) {
        return;
    }
    for (const QMetaObject::Connection &c : std::as_const(m_interactionConnections)) {
        disconnect(c);
    }
    m_interactionConnections.clear();
    for (GraphicsImageViewer *viewer : {m_rightViewer, m_leftViewer}) {
        // The window system no longer delivers mouse events to the viewer,
        // and events sent to it directly are not acted on either.
        viewer->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        viewer->disableMouseInteraction();
    }
    m_interactionConnected = false;
}

// ---------------------------------------------------------------- keeping in step

void BAImageViewerWidget::onScaleChanged(double scale)
{
    if (!isVisible()) {
        return;
    }
    // The follower's own reports (its scale and the scroll positions its
    // zoom moves) must not come back here.
    const bool rightBlocked = m_rightViewer->blockSignals(true);
    const bool leftBlocked = m_leftViewer->blockSignals(true);
    GraphicsImageViewer *follower = nullptr;
    // Only a call from one of the viewers has a follower; a call from anywhere else just emits
    // scaleChanged.
    if (sender() == m_rightViewer) {
        follower = m_leftViewer;
    } else if (sender() == m_leftViewer) {
        follower = m_rightViewer;
    }
    if (follower) {
        follower->zoom(static_cast<float>(scale));
        // The follower's viewport is repainted at once rather than on the next update.
        follower->viewport()->repaint();
    }
    m_rightViewer->blockSignals(rightBlocked);
    m_leftViewer->blockSignals(leftBlocked);
    emit scaleChanged(scale);
}

void BAImageViewerWidget::onScaleRangeChanged(double min, double max)
{
    // The range reported outside is the right viewer's alone, matching currentScale, which also
    // asks the right viewer.
    if (isVisible() && sender() == m_rightViewer) {
        emit scaleRangeChanged(min, max);
    }
}

// Reconnecting after disconnectPositions restores exactly one connection per viewer, because
// disconnect removes every matching connection, including the one wireViewer made.
void BAImageViewerWidget::connectPositions()
{
    connect(m_rightViewer, &GraphicsImageViewer::positionChanged, this, &BAImageViewerWidget::onPositionChanged);
    connect(m_leftViewer, &GraphicsImageViewer::positionChanged, this, &BAImageViewerWidget::onPositionChanged);
}

void BAImageViewerWidget::disconnectPositions()
{
    disconnect(m_rightViewer, &GraphicsImageViewer::positionChanged, this, &BAImageViewerWidget::onPositionChanged);
    disconnect(m_leftViewer, &GraphicsImageViewer::positionChanged, this, &BAImageViewerWidget::onPositionChanged);
}

void BAImageViewerWidget::onPositionChanged(int x, int y)
{
    if (!isVisible()) {
        return;
    }
    QObject *from = sender();
    // Off while the follower moves, so that its scroll bars do not echo.
    disconnectPositions();
    if (from == m_rightViewer) {
        // For example, when the right viewer scrolls to (120, 40), the left one is moved to (120,
        // 40). The left viewer's own positionChanged comes while it is disconnected and is lost,
        // so the right viewer is not moved back.
        m_leftViewer->scrollTo(x, y);
    } else if (from == m_leftViewer) {
        m_rightViewer->scrollTo(x, y);
    }
    connectPositions();
}

// ---------------------------------------------------------------- commands

void BAImageViewerWidget::setFitMode(ImageFitMode mode)
{
    emitFitMode(this, mode);
}

void BAImageViewerWidget::slotZoomIn()
{
    emit zoomIn();
}

void BAImageViewerWidget::slotZoomOut()
{
    emit zoomOut();
}

void BAImageViewerWidget::slotZoom(double scale)
{
    // zoom reaches every viewer through the lasting connections that enableInteraction makes.
    emit zoom(scale);
}

void BAImageViewerWidget::closeImage()
{
    m_rightViewer->closeImage();
    m_leftViewer->closeImage();
    showCursor();
}

void BAImageViewerWidget::onFullscreenModeChanged(bool mode)
{
    m_rightViewer->onFullscreenModeChanged(mode);
    m_leftViewer->onFullscreenModeChanged(mode);
    m_fullscreen = mode;
}

void BAImageViewerWidget::hideCursorTimed(bool restartTimer)
{
    startCursorTimer(restartTimer);
}

void BAImageViewerWidget::hideCursor()
{
    stopCursorTimer();
}

void BAImageViewerWidget::showCursor()
{
    restoreCursor();
}

void BAImageViewerWidget::showContextMenu() {}

void BAImageViewerWidget::hideContextMenu() {}

void BAImageViewerWidget::showContextMenu(QPoint) {}
