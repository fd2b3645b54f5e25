#pragma once
// QMovieProxy: an animation source a viewer can play, frame by frame. The
// viewer takes ownership of the source it is given and deletes it when the
// image is closed or replaced. Nothing in the program implements it yet; a
// source over QMovie, for instance, would fit these operations.

#include <QMetaType>
#include <QPixmap>

class QMovieProxy {
public:
    virtual ~QMovieProxy() = default;

    // The frame the source is on.
    virtual QPixmap currentPixmap() const = 0;
    // Goes to frame n (the viewer passes 0 to rewind).
    virtual void jumpToFrame(int n) = 0;
    // Number of the current frame, from 0.
    virtual int currentFrameNumber() const = 0;
    // Milliseconds until the next frame is due.
    virtual int nextFrameDelay() const = 0;
    virtual int frameCount() const = 0;
    // Whether the source can be played at all.
    virtual bool isValid() const = 0;
    // Advances one frame; false at the end or on a failure.
    virtual bool jumpToNextFrame() = 0;
};

Q_DECLARE_METATYPE(QMovieProxy *)
