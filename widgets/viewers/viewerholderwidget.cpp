/*
 * Cursor-idle timing and input routing shared by the viewer holders: mouse events update the timer
 * and then fall through to the parent, while keys and Tab stay here.
 */
#include "viewerholderwidget.h"

#include <QKeyEvent>
#include <QMouseEvent>

void ViewerHolderWidget::startCursorTimer(bool restartTimer)
{
    // Without a restart request, a running timer keeps its deadline.
    if (restartTimer || !m_cursorTimer.isActive()) {
        m_cursorTimer.start(m_cursorTimeout);
    }
}

void ViewerHolderWidget::restoreCursor()
{
    m_cursorTimer.stop();
    if (cursor().shape() == Qt::BlankCursor) {
        setCursor(Qt::ArrowCursor);
    }
}

void ViewerHolderWidget::mousePressEvent(QMouseEvent *event)
{
    event->ignore();
}

void ViewerHolderWidget::mouseReleaseEvent(QMouseEvent *event)
{
    restoreCursor();
    startCursorTimerIfIdle();
    event->ignore();
}

void ViewerHolderWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton))) {
        restoreCursor();
        startCursorTimer(true);
    }
    event->ignore();
}

void ViewerHolderWidget::keyPressEvent(QKeyEvent *event)
{
    // Accepting the key stops it from reaching the parent widget.
    event->accept();
}

bool ViewerHolderWidget::focusNextPrevChild(bool)
{
    return false;
}
