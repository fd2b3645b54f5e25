#pragma once
// BAImageViewerWidget: a before and an after image side by side, each in a
// GraphicsImageViewer, kept in step so that the same part of both can be
// compared: a zoom in either viewer zooms the other to the same scale, a
// scroll in either scrolls the other to the same scroll-bar position. The
// widget's commands (zoom, scroll, fit, lock) go to both viewers. The right
// viewer leads: the scale range and the getters are its own; the left one
// can be shown or hidden.
//
// GUI thread only. Scale and position reports are followed only while the
// widget is visible.

#include "graphicsimageviewer.h"
#include "viewerholderwidget.h"

#include <QHBoxLayout>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include <memory>

class BAImageViewerWidget : public ViewerHolderWidget {
    Q_OBJECT
public:
    explicit BAImageViewerWidget(QWidget *parent = nullptr);
    // Adopts two viewers made without a parent; the widget owns them. A null
    // pointer gets a viewer of the widget's own.
    BAImageViewerWidget(GraphicsImageViewer *left, GraphicsImageViewer *right, QWidget *parent = nullptr);
    ~BAImageViewerWidget() override;

    GraphicsImageViewer *leftViewer() const { return m_leftViewer; }
    GraphicsImageViewer *rightViewer() const { return m_rightViewer; }

    // False when either is null (nothing is shown). The right pixmap is
    // taken; the left one stays the caller's and the left viewer shows a
    // copy of it.
    bool showPixmaps(const QPixmap *left, std::unique_ptr<QPixmap> right);
    // A fresh pixmap is shown anew (fitted); otherwise it replaces the image
    // keeping scale and position. A null right pixmap is ignored; a null
    // left one is passed on (a fresh null closes the left image).
    void showRightPixmap(std::unique_ptr<QPixmap> pixmap, bool fresh);
    void showLeftPixmap(std::unique_ptr<QPixmap> pixmap, bool fresh);

    void setLeftViewerVisible(bool show);
    bool leftViewerVisible() const { return m_leftViewerShown; }
    void activateViewer(bool showLeft);
    void deactivateViewer();
    void enableInteraction();
    void disableInteraction();
    bool interactionEnabled() const { return m_interactionConnected; }

    double currentScale() const;
    QSize sourceSize() const;
    QRect scaledImageRect() const;
    ImageFitMode fitMode() const { return m_rightViewer->fitMode(); }
    double minScale() const { return m_rightViewer->minScale(); }
    double maxScale() const { return m_rightViewer->maxScale(); }
    ScalingFilter scalingFilter() const { return m_rightViewer->scalingFilter(); }
    bool lockZoomEnabled() const { return m_rightViewer->lockZoomEnabled(); }
    bool lockViewEnabled() const { return m_rightViewer->lockViewEnabled(); }
    QImage rightImage() const { return m_rightViewer->pixmapImage(); }
    QImage leftImage() const { return m_leftViewer->pixmapImage(); }

signals:
    void scalingRequested(QSize size, ScalingFilter filter);
    void zoom(double scale);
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

public slots:
    void setFitMode(ImageFitMode mode);
    void closeImage();
    void hideCursor();
    void showCursor();
    void hideCursorTimed(bool restartTimer);
    void slotZoomIn();
    void slotZoomOut();
    void slotZoom(double scale);
    void showContextMenu();
    void hideContextMenu();
    void showContextMenu(QPoint pos);
    void onFullscreenModeChanged(bool mode);

private slots:
    void onScaleChanged(double scale);
    void onScaleRangeChanged(double min, double max);
    void onPositionChanged(int x, int y);

private:
    void setUp();
    void wireViewer(GraphicsImageViewer *viewer);
    void connectPositions();
    void disconnectPositions();

    QHBoxLayout *m_layout = nullptr;
    GraphicsImageViewer *m_rightViewer = nullptr;
    GraphicsImageViewer *m_leftViewer = nullptr;
    bool m_inactive = false;
    bool m_interactionConnected = false;
    // The lock toggles and zoom(double) stay connected once made.
    bool m_lastingConnectionsMade = false;
    bool m_leftViewerShown = false;
    QList<QMetaObject::Connection> m_interactionConnections;
};
