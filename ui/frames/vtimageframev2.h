#pragma once
// VtImageFrameV2: the common base of the workflow frames that show one large
// image. It owns the image viewer widget placed in a layout of the
// subclass's form, keeps a copy of the image shown, keeps the subclass's
// zoom slider in step with the viewer's scale (without feeding back), and
// enables the main window's four zoom actions from a small zoom state.
// A large picture can be made and readied for painting on a worker thread
// (showImageLater) while a busy sign spins over the viewer, so that the
// window goes on answering meanwhile.
//
// Thread contract: the frame lives on the window's thread, and everything
// but a picture's making runs there. showImageLater starts the frame's own
// worker (VtPictureWorker: one thread, the newest request counts): the
// `make` it is given runs there, and so does readying the picture for
// painting; the picture comes back through the event loop and is shown on
// the window's thread, unless a later request, setImage, updateImage or
// clearImage dropped it. A `make` that was dropped still runs to its end
// (it cannot be cancelled): what it reads must not change until
// waitForWorker() has returned.

#include <QFrame>
#include <QImage>

#include <functional>
#include <memory>

class ImageViewerWidget;
class QAction;
class QDoubleSlider;
class QLayout;
class QProgressIndicator;
class QResizeEvent;
class VtPictureWorker;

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

    // setImage, updateImage and clearImage drop a picture showImageLater is
    // still making.
    void setImage(const QImage &image);
    void updateImage(const QImage &image);
    void clearImage();
    const QImage &image() const { return currentImage; }

    // Shows the picture `make` returns as setImage does, but `make` runs on
    // the frame's worker thread, and so does the reading that readies the
    // picture for painting: the GUI thread does nothing proportional to its
    // pixels. Until it is shown the busy sign spins over the viewer (the
    // picture shown before stays, or none). Then `shown` runs on the GUI
    // thread. A later request supersedes this one: its picture is dropped
    // and its `shown` never runs. `make` must not touch the frame's widgets;
    // whatever it reads must stay unchanged until the picture is shown
    // (isPreparingImage false) or superseded.
    void showImageLater(std::function<QImage()> make, std::function<void()> shown = {});
    // The same for a picture that replaces the one shown as updateImage
    // does (zoom, scroll and the viewer's items stay). A null picture from
    // `make` leaves the one shown. `updated` then runs on the GUI thread
    // with what `make` gave.
    void updateImageLater(std::function<QImage()> make, std::function<void(const QImage &)> updated);
    bool isPreparingImage() const;
    // Waits on the GUI thread until the worker is idle; a picture it made is
    // shown through the event loop afterwards as usual.
    void waitForWorker();
    // Waits behind the busy dialog (the window stays painted and takes no
    // input) until the picture being made is shown or dropped; at once when
    // none is.
    void waitForPicture();
    // The frame's worker, for work that must be ordered with its pictures
    // (tests hold it at a gate). A request made on it supersedes the frame's.
    VtPictureWorker &pictureWorker() const { return *worker; }
    // The busy sign over the viewer: up while a picture is being prepared
    // and while a subclass says it is busy (its picture is not yet that of
    // its controls, for instance).
    void setBusy(bool busy);
    QProgressIndicator *busySign() const { return busyIndicator; }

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

signals:
    // A picture showImageLater was making is shown (after its `shown` ran)
    // or was dropped: the frame is not preparing any more.
    void preparingEnded();

public slots:
    void onScaleChanged(double scale);
    void onScaleRangeChanged(double min, double max);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Subclasses that bring their own kind of viewer adopt it through this.
    void adoptViewer(ImageViewerWidget *widget, QLayout *layout);

    ImageViewerWidget *viewerWidget = nullptr;
    QLayout *viewerLayout = nullptr;
    QDoubleSlider *zoomSlider = nullptr;
    QImage currentImage;

private slots:
    void onSliderValueChanged(double value);

private:
    // Shows the delivered `image`, whose paintable form
    // (ImageViewerWidget::paintableImage) is `paintable`.
    void showPrepared(const QImage &image, const QImage &paintable);
    void pictureReady(const QImage &image, const QImage &paintable);
    void pictureUpdated(const QImage &image, const QImage &paintable);
    void dropPreparedPicture();
    void updateBusySign();
    void placeBusySign();

    std::unique_ptr<VtPictureWorker> worker;
    bool busy = false;
    std::function<void()> afterShown;
    std::function<void(const QImage &)> afterUpdated;
    QProgressIndicator *busyIndicator = nullptr;
};
