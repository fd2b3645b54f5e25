#pragma once
// ViewerHolderWidget: what the two viewer holders (ImageViewerWidget and
// BAImageViewerWidget) share around their viewers: the idle cursor timer,
// the full-screen flag, the pointer and key handling, and the user-command
// connections and fit-mode dispatch their alike-named signals make.
//
// The class has no meta-object of its own, so each holder's meta-object
// still names QWidget as its base; the cursor slots stay in the holders and
// call in here. GUI thread only.

#include "graphicsimageviewer.h"

#include <QList>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

class ViewerHolderWidget : public QWidget {
protected:
    explicit ViewerHolderWidget(QWidget *parent) : QWidget(parent, Qt::WindowFlags()) {}

    // The cursor is never hidden: the timer only marks the pointer idle.
    // Starts the timer when asked to restart or when it is not running.
    void startCursorTimer(bool restartTimer);
    void startCursorTimerIfIdle() { startCursorTimer(false); }
    void stopCursorTimer() { m_cursorTimer.stop(); }
    // Stops the timer and turns a blank cursor into the arrow.
    void restoreCursor();

    // Presses go on to the parent; a release restores the cursor; a move
    // without the left or right button restores it and restarts the timer;
    // mouse events are ignored, keys accepted, and Tab keeps the focus.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

    // The user-command signals (zoom, scroll, fit) of a holder to one
    // viewer's slots, and the viewer's draggedOut back to the holder.
    template <class Holder>
    static QList<QMetaObject::Connection> connectUserCommands(Holder *holder, GraphicsImageViewer *viewer);
    // FIT_WINDOW, FIT_WIDTH and FIT_ORIGINAL emit the holder's fit signal;
    // FIT_FREE emits nothing.
    template <class Holder>
    static void emitFitMode(Holder *holder, ImageFitMode mode);

    QTimer m_cursorTimer;
    int m_cursorTimeout = 1000;
    bool m_fullscreen = false;
};

template <class Holder>
QList<QMetaObject::Connection> ViewerHolderWidget::connectUserCommands(Holder *holder, GraphicsImageViewer *viewer)
{
    return {
        connect(holder, &Holder::zoomIn, viewer, &GraphicsImageViewer::zoomIn),
        connect(holder, &Holder::zoomOut, viewer, &GraphicsImageViewer::zoomOut),
        connect(holder, &Holder::zoomInCursor, viewer, &GraphicsImageViewer::zoomInCursor),
        connect(holder, &Holder::zoomOutCursor, viewer, &GraphicsImageViewer::zoomOutCursor),
        connect(holder, &Holder::scrollUp, viewer, &GraphicsImageViewer::scrollUp),
        connect(holder, &Holder::scrollDown, viewer, &GraphicsImageViewer::scrollDown),
        connect(holder, &Holder::scrollLeft, viewer, &GraphicsImageViewer::scrollLeft),
        connect(holder, &Holder::scrollRight, viewer, &GraphicsImageViewer::scrollRight),
        connect(holder, &Holder::fitWindow, viewer, &GraphicsImageViewer::setFitWindow),
        connect(holder, &Holder::fitWidth, viewer, &GraphicsImageViewer::setFitWidth),
        connect(holder, &Holder::fitOriginal, viewer, &GraphicsImageViewer::setFitOriginal),
        connect(viewer, &GraphicsImageViewer::draggedOut, holder, &Holder::draggedOut),
    };
}

template <class Holder>
void ViewerHolderWidget::emitFitMode(Holder *holder, ImageFitMode mode)
{
    switch (mode) {
    case FIT_WINDOW:
        emit holder->fitWindow();
        break;
    case FIT_WIDTH:
        emit holder->fitWidth();
        break;
    case FIT_ORIGINAL:
        emit holder->fitOriginal();
        break;
    case FIT_FREE:
        break;
    }
}
