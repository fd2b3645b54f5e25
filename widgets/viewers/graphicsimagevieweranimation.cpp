// GraphicsImageViewer: animated images, frame by frame on a timer.

#include "graphicsimageviewer.h"

#include <QTimer>

#include <algorithm>
#include <memory>

// ---------------------------------------------------------------- animation

void GraphicsImageViewer::showMovieFrame()
{
    // Every frame change passes through here: timer ticks, stepping and seeking. The hook, if set,
    // may change the pixmap in place before listeners get it. frameChanged is emitted even for a
    // null frame, and that frame is then not shown.
    QPixmap frame = m_movie->currentPixmap();
    if (m_frameHook) {
        m_frameHook(&frame, m_frameHookData);
    }
    emit frameChanged(m_movie->currentFrameNumber(), frame.toImage());
    if (frame.isNull()) {
        return;
    }
    // A frame with the same size as the current pixmap goes to setFramePixmap. A frame of another
    // size, or the first frame when there is no pixmap, goes to setPixmapInternal instead.
    if (m_pixmap && frame.size() == m_pixmap->size()) {
        setFramePixmap(std::make_unique<QPixmap>(frame));
    } else {
        setPixmapInternal(std::make_unique<QPixmap>(frame));
    }
}

void GraphicsImageViewer::showAnimation(std::unique_ptr<QMovieProxy> movie)
{
    // A null or invalid movie leaves the current image on screen, because closeImage is reached
    // only after this check.
    if (!movie || !movie->isValid()) {
        return;
    }
    closeImage();
    m_movie = std::move(movie);
    // Rewinding to frame 0 makes the first frame shown and the delay reported below belong to the
    // start of the animation.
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
    // durationChanged carries the delay of the first frame and the total frame count.
    emit durationChanged(m_movie->nextFrameDelay(), m_movie->frameCount());
    // Fitting needs a pixmap to measure, so it is skipped when the first frame was null.
    if (m_pixmap) {
        fitNewImage();
    }
    startAnimation();
}

void GraphicsImageViewer::startAnimation()
{
    // A movie of zero or one frames has nothing to advance, so no timer starts and no
    // animationPaused signal is emitted.
    if (!m_movie || m_movie->frameCount() <= 1) {
        return;
    }
    // stopAnimation emits animationPaused(true) first, so every restart sends true and then false.
    stopAnimation();
    emit animationPaused(false);
    // A negative delay is clamped to 0, so the next tick comes as soon as the event loop runs.
    m_animationTimer->start(std::max(0, m_movie->nextFrameDelay()));
}

void GraphicsImageViewer::stopAnimation()
{
    if (!m_movie) {
        return;
    }
    // The pause signal is emitted even when the timer was not running.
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
    // Only a change from off to on restarts playback. This resumes an animation that stopped on
    // its last frame while looping was off.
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
    // With 10 frames, n = 9 is the last frame. Without looping, the method returns without
    // starting the timer again; with looping, it rewinds to frame 0.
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
    // showMovieFrame emits frameChanged first, so m_movie is checked again before the timer
    // restarts with the delay of the frame now shown.
    if (m_movie) {
        m_animationTimer->start(std::max(0, m_movie->nextFrameDelay()));
    }
}

bool GraphicsImageViewer::showAnimationFrame(int frame)
{
    // An out-of-range frame returns false and leaves the movie where it is.
    if (!m_movie || frame < 0 || frame >= m_movie->frameCount()) {
        return false;
    }
    const int current = m_movie->currentFrameNumber();
    if (frame == current) {
        return true;
    }
    // Only a rewind to frame 0 and single steps forward are used, so seeking from frame 7 to frame
    // 3 takes one rewind and three steps.
    if (frame < current) {
        m_movie->jumpToFrame(0);
    }
    while (m_movie->currentFrameNumber() != frame) {
        if (!m_movie->jumpToNextFrame()) {
            // If a step fails, the loop stops early; the frame it reached is still shown and true
            // is returned.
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
    // Steps past the last frame wrap to 0: with 5 frames, frame 4 goes to frame 0.
    showAnimationFrame(current + 1 >= m_movie->frameCount() ? 0 : current + 1);
}

void GraphicsImageViewer::prevFrame()
{
    if (!m_movie) {
        return;
    }
    const int current = m_movie->currentFrameNumber();
    // From frame 0 this wraps to the last frame, frameCount() - 1.
    showAnimationFrame(current == 0 ? m_movie->frameCount() - 1 : current - 1);
}
