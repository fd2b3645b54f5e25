#pragma once
// GraphicsImageViewer: the zoomable, scrollable view of one image. The
// pixmap is shown by one QGraphicsPixmapItem centred in a large fixed scene;
// the view keeps an identity transform, so scene units are logical viewport
// pixels and the viewer's scale is the item's own scale (1.0 = one image
// pixel per device pixel). It fits the image to the window or its width,
// shows it at actual size, zooms by steps around the viewport centre or the
// pointer, scrolls with short eased animations, can lock the zoom or the
// whole view across image changes, and plays animation sources.
//
// GUI thread only. Images come in as owned pointers: the viewer takes the
// object. A null or empty (0 × 0) pixmap counts as no image.

#include "qmovieproxy.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QMetaType>
#include <QPixmap>

#include <memory>

class QGraphicsScene;
class QTimeLine;
class QTimer;

enum ImageFitMode : int { FIT_WINDOW = 0, FIT_WIDTH = 1, FIT_ORIGINAL = 2, FIT_FREE = 3 };
enum ScalingFilter : int { FILTER_NEAREST = 0, FILTER_BILINEAR = 1 };
// How the viewer scrolls; the viewer always answers SCROLL_ANIMATED.
enum ImageScrolling : int { SCROLL_NONE = 0, SCROLL_ANIMATED = 2 };

Q_DECLARE_METATYPE(ImageFitMode)
Q_DECLARE_METATYPE(ScalingFilter)
Q_DECLARE_METATYPE(ImageScrolling)

// Registers the viewer's enumerations and "QMovieProxy*" with the meta-type
// system (also done by the first viewer made).
void registerViewerMetaTypes();

class GraphicsImageViewer : public QGraphicsView {
    Q_OBJECT
public:
    // Lock modes.
    enum { LOCK_NONE = 0, LOCK_ZOOM = 1, LOCK_VIEW = 2 };
    // Anchors of applyScale.
    enum { ANCHOR_TOP = 0, ANCHOR_CENTER = 1, ANCHOR_CURSOR = 2 };

    using FrameHook = void (*)(QPixmap *frame, void *userData);

    explicit GraphicsImageViewer(QWidget *parent = nullptr);
    ~GraphicsImageViewer() override;

    virtual ImageFitMode fitMode() const;
    // The image's scene rectangle mapped to the viewport: top-left and the
    // (exclusive) bottom-right corner, so right − left = displayed width.
    virtual QRect scaledImageRect() const;
    virtual double currentScale() const;
    virtual QSize sourceSize() const;
    virtual void showPixmap(std::unique_ptr<QPixmap> pixmap);
    virtual void replacePixmap(std::unique_ptr<QPixmap> pixmap);
    virtual void showAnimation(std::unique_ptr<QMovieProxy> movie);
    virtual bool hasImage() const;
    // True without an image, else whether the image fits at scale 1.0.
    virtual bool imageFits() const;
    virtual ScalingFilter scalingFilter() const;
    virtual QWidget *viewWidget();

    double minScale() const { return m_minScale; }
    double maxScale() const { return m_maxScale; }
    double fitWindowScale() const { return m_fitWindowScale; }
    QImage pixmapImage() const;
    void removeSceneItem(QGraphicsItem *item);
    void enableMouseInteraction() { m_mouseInteraction = true; }
    void disableMouseInteraction() { m_mouseInteraction = false; }
    bool mouseInteractionEnabled() const { return m_mouseInteraction; }
    bool hasAnimation() const { return m_movie != nullptr; }
    void setFrameHook(FrameHook hook, void *userData);
    void scrollTo(int x, int y);
    void togglePlayback();
    double devicePixelRatioUsed() const { return m_dpr; }

signals:
    void scalingRequested(QSize size, ScalingFilter filter);
    void scaleChanged(double scale);
    void scaleRangeChanged(double min, double max);
    void sourceSizeChanged(QSize size);
    void imageAreaChanged(QRect area);
    void draggedOut();
    void playbackFinished();
    void animationPaused(bool paused);
    void frameChanged(int frame, QImage image);
    void durationChanged(int nextFrameDealy, int frames);
    void positionChanged(int x, int y);

public slots:
    virtual void setFitMode(ImageFitMode mode);
    virtual void setFitOriginal();
    virtual void setFitWidth();
    virtual void setFitWindow();
    virtual void zoomIn();
    virtual void zoomOut();
    virtual void zoomInCursor();
    virtual void zoomOutCursor();
    virtual void zoom(float scale);
    virtual void readSettings();
    virtual void scrollUp();
    virtual void scrollDown();
    virtual void scrollLeft();
    virtual void scrollRight();
    virtual void startAnimation();
    virtual void stopAnimation();
    virtual void closeImage();
    virtual void setExpandImage(bool mode);
    virtual void show();
    virtual void hide();
    virtual void setFilterNearest();
    virtual void setFilterBilinear();
    virtual void setScalingFilter(ScalingFilter filter);
    void setLoopPlayback(bool mode);
    void nextFrame();
    void prevFrame();
    bool showAnimationFrame(int frame);
    void onFullscreenModeChanged(bool mode);
    void toggleLockZoom();
    bool lockZoomEnabled();
    void toggleLockView();
    bool lockViewEnabled();
    ImageScrolling imageScrolling() const;

protected slots:
    void onAnimationTimer();

private slots:
    void requestScaling();
    void scrollToX(int x);
    void scrollToY(int y);
    void onScrollTimelineFinished();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

    // For the task viewers, which lay their items over the image.
    QGraphicsPixmapItem *pixmapItem() { return &m_pixmapItem; }
    const std::shared_ptr<QPixmap> &pixmap() const { return m_pixmap; }

    // Geometry steps, shared with the task viewers.
    QSize displayedSize() const;
    bool imageFitsViewport() const;
    void centerImageIfFits();
    void clampImageEdges();
    void setZoomAnchor(QPoint viewportPoint);
    void zoomAtAnchor(float scale);
    void applyScale(float scale);

private:
    enum class DragState { Idle, DragOutWatch, DragScroll, DragZoom, WheelZoom };

    void setImageScale(float scale);
    void computeFitWindowScale();
    void updateZoomRange();
    void applyFitWindow();
    void applyFitWidth();
    void applyFitMode();
    void setPixmapInternal(std::unique_ptr<QPixmap> pixmap);
    void setFramePixmap(std::unique_ptr<QPixmap> pixmap);
    // Takes the pixmap and centres the shown item on the scene.
    void placePixmap(std::unique_ptr<QPixmap> pixmap);
    // For a new image: its zoom range, the fit mode reset unless kept, then
    // the locked scale (and view centre) or the fit.
    void fitNewImage();
    void showMovieFrame();
    void takePixmap(std::unique_ptr<QPixmap> pixmap);
    void saveViewCenter();
    void restoreViewCenter();
    void scrollAnimated(int dx, int dy);
    void scrollBy(int dx, int dy);
    void stopScrollTimelines();
    void updateFitModeAfterZoom();
    void zoomStep(double factor, bool atCursor);
    Qt::TransformationMode currentTransformationMode() const;
    QPoint viewportCenter() const;
    QPointF visibleSceneCenter() const;
    bool holderVisible() const;

    QGraphicsScene *m_scene = nullptr;
    std::shared_ptr<QPixmap> m_pixmap;
    QGraphicsPixmapItem m_pixmapItem;
    std::unique_ptr<QMovieProxy> m_movie;
    FrameHook m_frameHook = nullptr;
    void *m_frameHookData = nullptr;
    double m_dpr = 1.0;
    double m_zoomStep = 0.1;
    double m_minScale = 0.01f;
    double m_maxScale = 10.0;
    double m_fitWindowScale = 0.125;
    bool m_expandImage = false;
    double m_expandLimit = 4.0;
    ImageFitMode m_fitMode = FIT_WINDOW;
    ImageFitMode m_defaultFitMode = FIT_WINDOW;
    bool m_keepFitMode = false;
    int m_anchorMode = ANCHOR_TOP;
    ScalingFilter m_scalingFilter = FILTER_BILINEAR;
    bool m_smoothAnimation = true;
    bool m_smoothUpscale = true;
    bool m_forceFast = false;
    float m_scalingThreshold = 1.0f;
    int m_lockMode = LOCK_NONE;
    double m_lockedScale = 1.0;
    double m_relativeCenterX = 0.0;
    double m_relativeCenterY = 0.0;
    QPointF m_anchorImagePoint;
    QPoint m_anchorViewportPoint;
    QTimeLine *m_scrollTimeLineX = nullptr;
    QTimeLine *m_scrollTimeLineY = nullptr;
    int m_scrollStep = 220;
    double m_scrollAcceleration = 1.3;
    QTimer *m_rescaleTimer = nullptr;
    QTimer *m_animationTimer = nullptr;

    bool m_mouseInteraction = true;
    static bool s_pressed;
    DragState m_dragState = DragState::Idle;
    QPoint m_lastPointerPos;
    QPoint m_pressReference;
    int m_dragThreshold = 4;
    int m_dragOutDistance = 10;
    int m_largeViewportArea = 1920 * 1080;
    bool m_loopPlayback = true;
    bool m_fullscreen = false;
};
