#pragma once
// VtImageFrame: an older image frame that shows one image through a
// VtImageDisplayController in a scroll area instead of the zoomable viewer.
// It zooms in steps of 1.2 and 0.8 between the fit scale and 1.0, keeps the
// owner's QDoubleSlider in step (set with its signals blocked) and reports
// every zoom through zoomChanged. setImageView must come first; the slider
// is optional.
//
// GUI thread only.

#include <QFrame>
#include <QImage>

class QAbstractScrollArea;
class QAction;
class QDoubleSlider;
class QResizeEvent;
class VtImageDisplayController;

class VtImageFrame : public QFrame {
    Q_OBJECT
public:
    enum ZoomState : int { ZOOM_FIT_WINDOW = 0, ZOOM_ACTUAL_SIZE = 1, ZOOM_OTHER = 2, ZOOM_AT_MAXIMUM = 3 };

    explicit VtImageFrame(QWidget *parent = nullptr);
    ~VtImageFrame() override;

    // Keeps the view and makes the controller that draws into it.
    virtual void setImageView(QAbstractScrollArea *view);
    virtual void setZoomSlider(QDoubleSlider *slider);

    void setImage(const QImage &image);
    // Same-size pixels shown at the current zoom; false when refused.
    bool updatePixels(const QImage &image);
    // The controller's image; null without a controller.
    const QImage *image() const;

    void zoomIn();
    void zoomOut();
    void fitWindow();
    void actualSize();
    void setMinimumScale(double scale);
    void updateActions();

    int zoomState() const { return m_zoomState; }
    double currentScale() const { return m_currentScale; }
    double fittedScale() const { return m_fittedScale; }
    VtImageDisplayController *controller() const { return m_controller; }

    // The owner's zoom actions; not owned.
    QAction *actualSizeAction = nullptr;
    QAction *fitWindowAction = nullptr;
    QAction *zoomInAction = nullptr;
    QAction *zoomOutAction = nullptr;

signals:
    void zoomChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onSliderValueChanged(double value);
    bool hasImage() const;
    // fitScale of the image in the view's own rectangle.
    double viewFitScale() const;
    void fitToWindow();
    void applyZoomState(int state);
    void setSliderValue(double value);
    // A zoom step's end: the view to scale, the slider set, zoomChanged.
    void stepTo(double scale);
    void setSliderRange(double minimum);

    VtImageDisplayController *m_controller = nullptr;
    QAbstractScrollArea *m_imageView = nullptr;
    QDoubleSlider *m_zoomSlider = nullptr;
    int m_zoomState = ZOOM_FIT_WINDOW;
    double m_currentScale = 1.0;
    double m_fittedScale = 1.0;
};
