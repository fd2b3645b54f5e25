#pragma once
// VtImageFrameV2: the common base of the workflow frames that show one large
// image. It owns the image viewer widget placed in a layout of the
// subclass's form, keeps a copy of the image shown, keeps the subclass's
// zoom slider in step with the viewer's scale (without feeding back), and
// enables the main window's four zoom actions from a small zoom state.
//
// GUI thread only.

#include <QFrame>
#include <QImage>

class ImageViewerWidget;
class QAction;
class QDoubleSlider;
class QLayout;
class QResizeEvent;

class VtImageFrameV2 : public QFrame {
    Q_OBJECT
public:
    enum ZoomState : int {
        ZOOM_FIT_WINDOW = 0,
        ZOOM_ACTUAL_SIZE = 1,
        ZOOM_OTHER = 2,
        ZOOM_AT_MAXIMUM = 3,
        ZOOM_AT_MINIMUM = 4
    };

    explicit VtImageFrameV2(QWidget *parent = nullptr);
    ~VtImageFrameV2() override;

    virtual void setZoomSlider(QDoubleSlider *slider);
    virtual void createViewer(QLayout *layout);

    void setImage(const QImage &image);
    void updateImage(const QImage &image);
    void clearImage();
    const QImage &image() const { return currentImage; }

    double currentScale() const;
    int zoomState() const;
    void updateActions();

    void zoomIn();
    void zoomOut();
    void fitWindow();
    void actualSize();

    ImageViewerWidget *viewer() const { return viewerWidget; }
    QDoubleSlider *slider() const { return zoomSlider; }

    // The main window's actions; assigned once right after construction.
    QAction *actualSizeAction = nullptr;
    QAction *fitWindowAction = nullptr;
    QAction *zoomInAction = nullptr;
    QAction *zoomOutAction = nullptr;

public slots:
    void onScaleChanged(double scale);
    void onScaleRangeChanged(double min, double max);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Subclasses that bring their own kind of viewer adopt it through this.
    void adoptViewer(ImageViewerWidget *widget, QLayout *layout);

    ImageViewerWidget *viewerWidget = nullptr;
    QLayout *viewerLayout = nullptr;
    QDoubleSlider *zoomSlider = nullptr;
    QImage currentImage;

private slots:
    void onSliderValueChanged(double value);
};
