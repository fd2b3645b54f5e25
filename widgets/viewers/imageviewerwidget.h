#pragma once
// ImageViewerWidget: the widget the frames place in their layouts to show
// an image. It holds one GraphicsImageViewer (its own, or a task viewer the
// frame hands in), turns the frames' commands into calls or connections to
// it, forwards the viewer's scale reports only while it is visible, and can
// cut the user's zoom, scroll and fit commands off from the viewer.
//
// GUI thread only.

#include "graphicsimageviewer.h"
#include "viewerholderwidget.h"

#include <QHBoxLayout>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include <memory>

class ImageViewerWidget : public ViewerHolderWidget {
    Q_OBJECT
public:
    explicit ImageViewerWidget(QWidget *parent = nullptr);
    // Adopts `viewer`, made without a parent; the widget owns it from now on.
    explicit ImageViewerWidget(GraphicsImageViewer *viewer, QWidget *parent = nullptr);
    ~ImageViewerWidget() override;

    GraphicsImageViewer *viewer() const { return m_viewer; }

    // False for a null pointer (nothing happens). A null or empty pixmap
    // closes the image.
    bool showPixmap(std::unique_ptr<QPixmap> pixmap);
    // Shows `image` through pixmapOf: a large picture is not copied.
    bool showImage(const QImage &image);
    // A pixmap of `image` that shares its pixels wherever the toolkit's
    // raster pixmaps can paint them as they are: 32-bit pictures (an
    // ARGB32 one when every pixel is opaque) and 24-bit RGB. Any other
    // picture is converted as QPixmap::fromImage converts it. The pixmap only
    // reads the pixels; the caller may go on using `image` (a write to it
    // detaches it from the pixmap, as any shared QImage).
    static QPixmap pixmapOf(const QImage &image);
    // The picture pixmapOf wraps for `image`: the image itself, or an RGB32
    // view of an opaque ARGB32 one (which reads every pixel to find out).
    // Thread-safe: a worker makes it, and pixmapOf of the result then
    // costs the GUI thread nothing proportional to the picture.
    static QImage paintableImage(const QImage &image);
    // Swaps the image keeping scale and scroll position; a null pointer is
    // ignored.
    void replacePixmap(std::unique_ptr<QPixmap> pixmap);
    bool showAnimation(std::unique_ptr<QMovieProxy> movie);

    double currentScale() const;
    QSize sourceSize() const;
    bool hasImage() const;
    QRect scaledImageRect() const;
    ImageFitMode fitMode() const { return m_viewer->fitMode(); }
    double minScale() const { return m_viewer->minScale(); }
    double maxScale() const { return m_viewer->maxScale(); }
    ScalingFilter scalingFilter() const { return m_viewer->scalingFilter(); }
    bool lockZoomEnabled() const { return m_viewer->lockZoomEnabled(); }
    bool lockViewEnabled() const { return m_viewer->lockViewEnabled(); }
    void setExpandImage(bool mode) { m_viewer->setExpandImage(mode); }
    bool interactionEnabled() const { return m_interactionConnected; }
    void setFrameHook(GraphicsImageViewer::FrameHook hook, void *userData) { m_viewer->setFrameHook(hook, userData); }
    QImage pixmapImage() const { return m_viewer->pixmapImage(); }

    void activateViewer();
    void deactivateViewer();
    void enableInteraction();
    void disableInteraction();

signals:
    void scalingRequested(QSize size, ScalingFilter filter);
    void zoomIn();
    void zoomOut();
    void zoomInCursor();
    void zoomOutCursor();
    void scrollUp();
    void scrollDown();
    void scrollLeft();
    void scrollRight();
    void fitWindow();
    void fitWidth();
    void fitOriginal();
    void toggleTransparencyGrid();
    void draggedOut();
    void setFilterNearest();
    void setFilterBilinear();
    void playbackFinished();
    void toggleLockZoom();
    void toggleLockView();
    void scaleChanged(double scale);
    void scaleRangeChanged(double min, double max);
    void animationPaused(bool paused);
    void frameChanged(int frame, QImage image);
    void durationChanged(int nextFrameDelay, int frames);

public slots:
    void stopPlayback();
    void setFitMode(ImageFitMode mode);
    void closeImage();
    void hideCursor();
    void showCursor();
    void hideCursorTimed(bool restartTimer);
    void slotZoomIn();
    void slotZoomOut();
    void slotZoom(double scale);
    void pauseResumePlayback();
    void frameStep();
    void frameStepBack();
    void seek(int pos);
    void startPlayback();
    void showContextMenu();
    void hideContextMenu();
    void showContextMenu(QPoint pos);
    void onFullscreenModeChanged(bool mode);
    void readSettings();
    void setLoopPlayback(bool mode);

private slots:
    void onScaleChanged(double scale);
    void onScaleRangeChanged(double min, double max);
    void onAnimationPlaybackFinished();

protected:
    // Pointer moves count only while interaction is connected.
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void setUp();
    // Shared by showPixmap, replacePixmap and showAnimation.
    void prepareDisplay();

    QHBoxLayout *m_layout = nullptr;
    GraphicsImageViewer *m_viewer = nullptr;
    bool m_inactive = false;
    bool m_interactionConnected = false;
    QList<QMetaObject::Connection> m_interactionConnections;
};
