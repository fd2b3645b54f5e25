// GraphicsImageViewer: scrolling, and the mouse, wheel, key, resize and
// show events.

#include "graphicsimageviewer.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimeLine>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

namespace {

// Turns the event's fractional position into whole viewport pixels, for example (10.5, -2.5)
// becomes (11, -3).
QPoint roundedPosition(const QPointF &p)
{
    // qRound rounds half away from zero.
    return QPoint(qRound(p.x()), qRound(p.y()));
}

} // namespace

// ---------------------------------------------------------------- scrolling

void GraphicsImageViewer::stopScrollTimelines()
{
    // Either axis may be running on its own; only running timelines are stopped.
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
    // Each axis has its own timeline, which animates its scroll bar from the current value. A zero
    // direction returns early, so a vertical step does not cancel a horizontal scroll that is
    // already running.
    const auto animate = [this](QTimeLine *timeLine, QScrollBar *bar, int direction) {
        if (direction == 0) {
            return;
        }
        const int v = bar->value();
        // Only the sign of dx or dy counts; the distance is always m_scrollStep. So
        // scrollAnimated(0, 5) and scrollAnimated(0, 500) move the same distance.
        const int sign = direction > 0 ? 1 : -1;
        int target = v + sign * m_scrollStep;
        // A new step in the same direction as a running scroll extends from that scroll's end by
        // an accelerated step. Example: step 100, acceleration 1.5, value 120 and end 200 give a
        // target of 350 rather than 220.
        if (timeLine->state() == QTimeLine::Running) {
            const int end = timeLine->endFrame();
            // A running scroll that heads the other way is replaced by a plain step from the
            // current value.
            const bool sameDirection = sign > 0 ? end >= v : end <= v;
            if (sameDirection) {
                target = end + sign * static_cast<int>(m_scrollStep * m_scrollAcceleration);
            }
        }
        // The timeline is stopped before its range changes and restarts from the bar's current
        // value, so the motion continues without a jump.
        timeLine->stop();
        timeLine->setFrameRange(v, target);
        timeLine->start();
    };
    animate(m_scrollTimeLineX, horizontalScrollBar(), dx);
    animate(m_scrollTimeLineY, verticalScrollBar(), dy);
    // In LOCK_VIEW the center is saved now and again when the timeline finishes, in
    // onScrollTimelineFinished.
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
    // Pending events run before returning, so the new position takes effect before the caller
    // continues.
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
    // A running scroll animation is stopped first so it cannot pull the view away from the
    // requested position.
    stopScrollTimelines();
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    // Centering runs before clamping. An axis where the image fits is centered, and an axis where
    // it is larger is then shifted to close any gap at its edges.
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

// ---------------------------------------------------------------- widget events

bool GraphicsImageViewer::holderVisible() const
{
    const QWidget *holder = parentWidget();
    // A parent's visibility decides when there is one; without a parent, the view's own visibility
    // is used.
    return holder ? holder->isVisible() : isVisible();
}

void GraphicsImageViewer::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // The press reference moves to the cursor on every resize, even when the holder is hidden.
    m_pressReference = mapFromGlobal(QCursor::pos());
    if (!holderVisible()) {
        return;
    }
    stopScrollTimelines();
    if (m_pixmap) {
        // The fit scale and the zoom limits depend on the viewport size, so they are recomputed
        // before the fit mode is applied again.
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
    // The 80 ms timer is restarted on every resize, so a run of resizes less than 80 ms apart
    // keeps pushing it back.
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
    // Tracking is off while the widget is shown and turned back on afterwards; hide turns it off
    // and leaves it off.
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
    // The base class sees the press first, so scene items can take it. Only a press that no item
    // accepts starts a drag.
    QGraphicsView::mousePressEvent(event);
    if (event->isAccepted()) {
        // A scene item took the press.
        return;
    }
    const QPoint p = roundedPosition(event->position());
    m_lastPointerPos = p;
    m_pressReference = p;
    if (event->button() == Qt::RightButton) {
        // A right press fixes the zoom anchor at the press point, so a vertical right-drag zooms
        // around it.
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
    // Moves do nothing unless a press started here, and they are ignored while a wheel zoom is in
    // progress.
    if (!s_pressed || m_dragState == DragState::WheelZoom) {
        return;
    }
    const QPoint p = roundedPosition(event->position());
    if (event->buttons() & Qt::LeftButton) {
        // The first left-drag move picks the mode. If the whole image fits, the drag only watches
        // for a drag-out; otherwise it scrolls and shows a closed hand.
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
            // A drag-out fires once the pointer is more than m_dragOutDistance from the press on
            // either axis. With a distance of 10 and a press at (100,100), (111,100) fires and
            // (110,100) does not. The state then returns to Idle, so the next move decides the
            // mode again.
            if (std::abs(m_pressReference.x() - p.x()) > m_dragOutDistance ||
                std::abs(m_pressReference.y() - p.y()) > m_dragOutDistance) {
                m_dragState = DragState::Idle;
                emit draggedOut();
            }
        } else if (m_dragState == DragState::DragScroll) {
            if (imageFitsViewport()) {
                return;
            }
            // Scrolls by the pointer's movement reversed. A move 5 px to the right lowers the
            // horizontal value by 5, so the image follows the pointer.
            scrollBy(m_lastPointerPos.x() - p.x(), m_lastPointerPos.y() - p.y());
            m_lastPointerPos = p;
            if (m_lockMode == LOCK_VIEW) {
                saveViewCenter();
            }
        }
    } else if (event->buttons() & Qt::RightButton) {
        // A right-drag starts zooming only after it moves more than m_dragThreshold / m_dpr
        // vertically from the press. Once in DragZoom, every move zooms.
        if (m_dragState != DragState::DragZoom &&
            static_cast<double>(std::abs(m_pressReference.y() - p.y())) <= m_dragThreshold / m_dpr) {
            return;
        }
        if (cursor().shape() != Qt::SizeVerCursor) {
            setCursor(Qt::SizeVerCursor);
        }
        m_dragState = DragState::DragZoom;
        // The qint64 product cannot overflow. Large viewports force the fast transformation mode
        // during the drag, and mouseReleaseEvent restores it.
        if (static_cast<qint64>(viewport()->width()) * viewport()->height() > m_largeViewportArea) {
            m_forceFast = true;
        }
        // Each move scales by 1 + 0.003 * d * m_dpr, where d is the upward movement since the last
        // move. At dpr 1, 10 px up zooms by 3% and 10 px down shrinks by 3%.
        const int d = m_lastPointerPos.y() - p.y();
        const float step = static_cast<float>(d * 0.003);
        const float scale = static_cast<float>((1.0 + static_cast<double>(step) * m_dpr) * currentScale());
        m_fitMode = FIT_FREE;
        m_lastPointerPos = p;
        zoomAtAnchor(scale);
        centerImageIfFits();
        clampImageEdges();
        // A drag that lands exactly on the fit-window scale returns the mode to FIT_WINDOW.
        if (currentScale() == m_fitWindowScale) {
            m_fitMode = FIT_WINDOW;
        }
    } else {
        event->ignore();
    }
}

void GraphicsImageViewer::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before anything else, so later moves are never treated as a drag, even with
    // interaction off.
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
    // A release that ends no drag goes to the base class and is then ignored, so it reaches the
    // parent. A release that ends a drag is kept here.
    if (!m_pixmap || m_dragState == DragState::Idle) {
        QGraphicsView::mouseReleaseEvent(event);
        event->ignore();
    }
    m_dragState = DragState::Idle;
}

void GraphicsImageViewer::wheelEvent(QWheelEvent *event)
{
    event->accept();
    // The begin and end phases of a gesture carry no zoom step. Every wheel event is accepted, so
    // the view never scrolls from the wheel and the parent never gets it.
    if (event->phase() == Qt::ScrollBegin || event->phase() == Qt::ScrollEnd || !m_mouseInteraction) {
        return;
    }
    // WheelZoom keeps mouseMoveEvent from acting during the zoom. Only the sign of the delta
    // counts, so each event makes at most one zoom step.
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
    // Accepting every key without handling it keeps keys away from QGraphicsView's default
    // handling and from the parent.
    event->accept();
}
