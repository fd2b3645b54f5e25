/*
 * Base plumbing for frames that show one picture in an ImageViewerWidget and make pictures on a
 * VtPictureWorker. currentImage mirrors what is shown, while the viewer may paint a converted form
 * of it. showImageLater and updateImageLater each keep one callback (clearing the other one) and
 * hand the worker a closure. That closure returns a delivery, which calls pictureReady or
 * pictureUpdated; those take the callback, show the picture, run the callback and emit
 * preparingEnded. Dropping a picture also clears both callbacks and emits preparingEnded, so
 * listeners hear the end either way. The zoom state is derived from the viewer's fit mode and
 * scale, and it drives the slider and the four actions.
 */
#include "vtimageframev2.h"

#include "imageviewerwidget.h"
#include "qdoubleslider.h"
#include "qprogressindicator.h"
#include "qwaitingdialog.h"
#include "vtpictureworker.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QPixmap>

#include <cmath>
#include <memory>

namespace {

// Actions left unassigned are skipped.
void enable(QAction *action, bool on)
{
    if (action != nullptr) {
        action->setEnabled(on);
    }
}

} // namespace

VtImageFrameV2::VtImageFrameV2(QWidget *parent)
    : QFrame(parent, Qt::WindowFlags()), worker(std::make_unique<VtPictureWorker>())
{
}

VtImageFrameV2::~VtImageFrameV2()
{
    // A picture still being made reads what its request named.
    worker.reset();
    // Deleted after the worker is released. Nulling it keeps the viewer checks in the members
    // below false for the rest of teardown.
    delete viewerWidget;
    viewerWidget = nullptr;
    currentImage = QImage();
}

void VtImageFrameV2::setZoomSlider(QDoubleSlider *slider)
{
    // The old slider is disconnected so it no longer drives the zoom.
    if (zoomSlider != nullptr) {
        disconnect(zoomSlider, qOverload<double>(&QDoubleSlider::valueChanged), this,
                   &VtImageFrameV2::onSliderValueChanged);
    }
    zoomSlider = slider;
    if (zoomSlider != nullptr) {
        connect(zoomSlider, qOverload<double>(&QDoubleSlider::valueChanged), this,
                &VtImageFrameV2::onSliderValueChanged);
    }
}

void VtImageFrameV2::createViewer(QLayout *layout)
{
    // One viewer per frame; later calls do nothing.
    if (viewerWidget != nullptr || layout == nullptr) {
        return;
    }
    adoptViewer(new ImageViewerWidget(), layout);
}

void VtImageFrameV2::adoptViewer(ImageViewerWidget *widget, QLayout *layout)
{
    // Takes ownership of widget: a refused one is deleted, so the caller must not use it
    // afterwards.
    if (viewerWidget != nullptr || layout == nullptr || widget == nullptr) {
        delete widget;
        return;
    }
    viewerWidget = widget;
    viewerLayout = layout;
    viewerLayout->addWidget(viewerWidget);
    connect(viewerWidget, &ImageViewerWidget::scaleChanged, this, &VtImageFrameV2::onScaleChanged);
    connect(viewerWidget, &ImageViewerWidget::scaleRangeChanged, this, &VtImageFrameV2::onScaleRangeChanged);
    // Over the picture, where the user looks.
    busyIndicator = QProgressIndicator::busySign(viewerWidget);
    // Lets eventFilter re-centre the busy sign when the viewer is resized.
    viewerWidget->installEventFilter(this);
    // A picture requested before the viewer existed gets its spinning sign now.
    updateBusySign();
}

void VtImageFrameV2::setImage(const QImage &image)
{
    // Dropped first, so a late delivery cannot replace this image.
    dropPreparedPicture();
    // Shared, not copied: a panorama is hundreds of megabytes, and the
    // toolkit copies it on its own if either side ever writes to it.
    currentImage = image;
    if (viewerWidget != nullptr) {
        viewerWidget->showImage(currentImage);
    }
    updateActions();
}

void VtImageFrameV2::showPrepared(const QImage &image, const QImage &paintable)
{
    afterShown = nullptr;
    // Re-evaluated now that the delivery has arrived; the worker's pending state decides whether
    // the sign stops.
    updateBusySign();
    currentImage = image;
    if (viewerWidget != nullptr) {
        // The viewer paints the converted form, while image() keeps what make returned.
        viewerWidget->showImage(paintable);
    }
    updateActions();
}

void VtImageFrameV2::updateImage(const QImage &image)
{
    // While a picture is pending, the setImage path is taken so that it drops that picture;
    // otherwise replacePixmap keeps the zoom, the scroll position and the viewer's items.
    const bool shown = viewerWidget != nullptr && viewerWidget->hasImage() && !isPreparingImage();
    if (!shown) {
        // Nothing to keep the zoom of: shown afresh.
        setImage(image);
        return;
    }
    currentImage = image;
    viewerWidget->replacePixmap(std::make_unique<QPixmap>(ImageViewerWidget::pixmapOf(currentImage)));
}

void VtImageFrameV2::clearImage()
{
    dropPreparedPicture();
    if (viewerWidget != nullptr) {
        // Closing the image rather than showing a null one.
        viewerWidget->closeImage();
    }
    currentImage = QImage();
}

void VtImageFrameV2::showImageLater(std::function<QImage()> make, std::function<void()> shown)
{
    // Only the newest request's callback is kept; an earlier one never runs.
    afterShown = std::move(shown);
    afterUpdated = nullptr;
    // Runs on the worker; an empty make gives a null image. The returned delivery carries the
    // image and its paintable form back.
    worker->request([this, make = std::move(make)]() -> VtPictureWorker::Delivery {
        const QImage image = make ? make() : QImage();
        const QImage paintable = ImageViewerWidget::paintableImage(image);
        return [this, image, paintable] { pictureReady(image, paintable); };
    });
    updateBusySign();
}

void VtImageFrameV2::updateImageLater(std::function<QImage()> make, std::function<void(const QImage &)> updated)
{
    afterShown = nullptr;
    afterUpdated = std::move(updated);
    worker->request([this, make = std::move(make)]() -> VtPictureWorker::Delivery {
        const QImage image = make ? make() : QImage();
        // A null image means "leave the shown picture", so it is not converted.
        const QImage paintable = image.isNull() ? QImage() : ImageViewerWidget::paintableImage(image);
        return [this, image, paintable] { pictureUpdated(image, paintable); };
    });
    updateBusySign();
}

bool VtImageFrameV2::isPreparingImage() const
{
    return worker->isPending();
}

void VtImageFrameV2::pictureReady(const QImage &image, const QImage &paintable)
{
    // Taken before showPrepared, which clears afterShown. A callback that starts a new request
    // therefore keeps its fresh afterShown.
    std::function<void()> then = std::move(afterShown);
    showPrepared(image, paintable);
    if (then) {
        then();
    }
    emit preparingEnded();
}

void VtImageFrameV2::pictureUpdated(const QImage &image, const QImage &paintable)
{
    // Taken first, so the callback may start another request.
    std::function<void(const QImage &)> then = std::move(afterUpdated);
    updateBusySign();
    // A null picture leaves the viewer alone, but the callback still runs with it.
    if (!image.isNull()) {
        if (viewerWidget != nullptr && viewerWidget->hasImage()) {
            currentImage = image;
            // Readied on the worker: shared, not converted, here.
            viewerWidget->replacePixmap(std::make_unique<QPixmap>(ImageViewerWidget::pixmapOf(paintable)));
            updateActions();
        } else {
            showPrepared(image, paintable);
        }
    }
    if (then) {
        then(image);
    }
    emit preparingEnded();
}

void VtImageFrameV2::dropPreparedPicture()
{
    // preparingEnded is emitted only when something was actually pending.
    if (!isPreparingImage()) {
        return;
    }
    worker->drop();
    afterShown = nullptr;
    afterUpdated = nullptr;
    updateBusySign();
    emit preparingEnded();
}

void VtImageFrameV2::waitForWorker()
{
    worker->waitForIdle();
}

void VtImageFrameV2::waitForPicture()
{
    if (!isPreparingImage()) {
        return;
    }
    // Connected before exec. Since the delivery and the drop both reach the frame through the
    // event loop, the end cannot come before the dialog's loop starts.
    QWaitingDialog dialog(this);
    connect(this, &VtImageFrameV2::preparingEnded, &dialog, &QWaitingDialog::finish);
    dialog.exec();
}

void VtImageFrameV2::setBusy(bool on)
{
    busy = on;
    updateBusySign();
}

void VtImageFrameV2::updateBusySign()
{
    if (busyIndicator == nullptr) {
        return;
    }
    // Up while a picture is pending or a subclass has set busy.
    const bool up = isPreparingImage() || busy;
    if (up) {
        // Positioned before it spins. For example, a 40x40 sign in an 800x600 viewer goes to (380,
        // 280).
        placeBusySign();
    }
    busyIndicator->setSpinning(up);
}

void VtImageFrameV2::placeBusySign()
{
    if (busyIndicator == nullptr || viewerWidget == nullptr) {
        return;
    }
    busyIndicator->move((viewerWidget->width() - busyIndicator->width()) / 2,
                        (viewerWidget->height() - busyIndicator->height()) / 2);
}

bool VtImageFrameV2::eventFilter(QObject *watched, QEvent *event)
{
    // Only the viewer's resizes move the sign; the event still goes on to the base class.
    if (watched == viewerWidget && event->type() == QEvent::Resize) {
        placeBusySign();
    }
    return QFrame::eventFilter(watched, event);
}

double VtImageFrameV2::currentScale() const
{
    // 1.0 when there is no viewer.
    return viewerWidget != nullptr ? viewerWidget->currentScale() : 1.0;
}

int VtImageFrameV2::zoomState() const
{
    if (viewerWidget == nullptr) {
        return ZOOM_FIT_WINDOW;
    }
    switch (viewerWidget->fitMode()) {
    case FIT_WINDOW:
        return ZOOM_FIT_WINDOW;
    case FIT_ORIGINAL:
        return ZOOM_ACTUAL_SIZE;
    case FIT_FREE: {
        const double scale = viewerWidget->currentScale();
        // The maximum first: a range collapsed to one value counts as the top.
        if (std::fabs(scale - viewerWidget->maxScale()) < 1e-6) {
            return ZOOM_AT_MAXIMUM;
        }
        // Checked after the maximum, per the note above.
        if (std::fabs(scale - viewerWidget->minScale()) < 1e-6) {
            return ZOOM_AT_MINIMUM;
        }
        return ZOOM_OTHER;
    }
    default:
        return ZOOM_OTHER;
    }
}

void VtImageFrameV2::updateActions()
{
    // With no picture, every zoom action is off.
    if (currentImage.isNull()) {
        enable(fitWindowAction, false);
        enable(actualSizeAction, false);
        enable(zoomInAction, false);
        enable(zoomOutAction, false);
        return;
    }
    enable(fitWindowAction, zoomState() != ZOOM_FIT_WINDOW);
    enable(actualSizeAction, zoomState() != ZOOM_ACTUAL_SIZE);
    enable(zoomInAction, zoomState() != ZOOM_AT_MAXIMUM);
    const int s = zoomState();
    // Zoom out is off both at the minimum and at the fit state.
    enable(zoomOutAction, s != ZOOM_AT_MINIMUM && s != ZOOM_FIT_WINDOW);
}

void VtImageFrameV2::zoomIn()
{
    if (viewerWidget != nullptr) {
        // Whether the scale changed, and what the fit mode is afterwards, is read back in
        // updateActions.
        viewerWidget->slotZoomIn();
    }
    // The viewer settles its fit mode after it reports the scale (and
    // reports nothing when the scale stays): derive the state afresh.
    updateActions();
}

void VtImageFrameV2::zoomOut()
{
    if (viewerWidget != nullptr) {
        viewerWidget->slotZoomOut();
    }
    updateActions();
}

void VtImageFrameV2::fitWindow()
{
    if (viewerWidget != nullptr) {
        viewerWidget->setFitMode(FIT_WINDOW);
    }
    updateActions();
}

void VtImageFrameV2::actualSize()
{
    if (viewerWidget != nullptr) {
        viewerWidget->setFitMode(FIT_ORIGINAL);
    }
    updateActions();
}

void VtImageFrameV2::onScaleChanged(double scale)
{
    // Scale reports are ignored while no picture is shown, so the slider does not follow an empty
    // viewer.
    if (currentImage.isNull()) {
        return;
    }
    if (zoomSlider != nullptr) {
        zoomSlider->setValue(scale, true);
    }
    updateActions();
}

void VtImageFrameV2::onScaleRangeChanged(double min, double max)
{
    if (currentImage.isNull()) {
        return;
    }
    if (zoomSlider != nullptr) {
        // Blocked so that a value clamped into the new range is not sent to onSliderValueChanged
        // as a zoom request. The previous block state is restored, so a block set by a caller
        // survives.
        const bool was = zoomSlider->blockSignals(true);
        zoomSlider->setRange(min, max);
        zoomSlider->setValue(currentScale(), true);
        zoomSlider->blockSignals(was);
    }
    updateActions();
}

void VtImageFrameV2::onSliderValueChanged(double value)
{
    if (viewerWidget == nullptr || currentImage.isNull()) {
        return;
    }
    // The viewer sets the scale; its own scaleChanged report then moves the slider.
    viewerWidget->slotZoom(value);
    updateActions();
}

void VtImageFrameV2::resizeEvent(QResizeEvent *event)
{
    // Only forwards; the fit follows from the viewer's own resizing.
    QFrame::resizeEvent(event);
}
