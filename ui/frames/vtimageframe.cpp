/*
 * Keeps the zoom bookkeeping for an image drawn by a display controller: the current scale, the
 * fit scale and a zoom state. The controller is always asked to zoom by the ratio of the new scale
 * to the old one, so m_currentScale must match what it shows. setImage starts in the fit state,
 * the slider spans from the fit scale to 1.0, and a resize recomputes the fit scale but follows it
 * only in the fit state. Every path that reaches m_controller without a check runs after hasImage
 * or a controller check.
 */
#include "vtimageframe.h"

#include "qdoubleslider.h"
#include "vtimagedisplaycontroller.h"
#include "vtscalehelpers.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QResizeEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

VtImageFrame::VtImageFrame(QWidget *parent) : QFrame(parent, Qt::WindowFlags()) {}

VtImageFrame::~VtImageFrame()
{
    delete m_controller;
}

void VtImageFrame::setImageView(QAbstractScrollArea *view)
{
    m_imageView = view;
    // Replacing the view discards the old controller and whatever image it held.
    delete m_controller;
    m_controller = new VtImageDisplayController(view, nullptr);
}

void VtImageFrame::setZoomSlider(QDoubleSlider *slider)
{
    m_zoomSlider = slider;
    if (slider) {
        connect(slider, qOverload<double>(&QDoubleSlider::valueChanged), this, &VtImageFrame::onSliderValueChanged);
    }
}

bool VtImageFrame::hasImage() const
{
    return m_controller && !m_controller->image().isNull();
}

const QImage *VtImageFrame::image() const
{
    return m_controller ? &m_controller->image() : nullptr;
}

double VtImageFrame::viewFitScale() const
{
    const QSize view = m_imageView ? m_imageView->size() : QSize();
    // Without a view the rectangle is empty.
    return fitScale(m_controller->image().size(), QRect(0, 0, view.width(), view.height()));
}

void VtImageFrame::setSliderValue(double value)
{
    if (m_zoomSlider) {
        m_zoomSlider->setValue(value, true);
    }
}

void VtImageFrame::setSliderRange(double minimum)
{
    if (m_zoomSlider) {
        // The range comes from the view: a value clamped into it is no zoom
        // request.
        const QSignalBlocker blocker(m_zoomSlider);
        m_zoomSlider->setMinimum(minimum);
        m_zoomSlider->setMaximum(1.0);
    }
}

void VtImageFrame::fitToWindow()
{
    // Clamped so that an image smaller than the view is not enlarged: a fit of 2.5 gives 1.0.
    const double s = std::min(viewFitScale(), 1.0);
    m_currentScale = s;
    m_controller->setScale(s);
}

void VtImageFrame::setImage(const QImage &image)
{
    if (!m_controller) {
        return;
    }
    m_controller->setImage(image);
    m_zoomState = ZOOM_FIT_WINDOW;
    const double s = viewFitScale();
    m_currentScale = s;
    m_fittedScale = s;
    // The range is set before the value, so the fit scale is not clamped by the range of the
    // previous image.
    setSliderRange(s);
    applyZoomState(m_zoomState);
    setSliderValue(m_fittedScale);
}

bool VtImageFrame::updatePixels(const QImage &image)
{
    return m_controller && m_controller->updatePixels(image);
}

void VtImageFrame::onSliderValueChanged(double x)
{
    if (!hasImage()) {
        return;
    }
    // Tested before the fit test, so a fit scale of exactly 1.0 counts as actual size.
    if (std::abs(x - 1.0) < 1e-6) {
        m_zoomState = ZOOM_ACTUAL_SIZE;
    } else if (x <= m_fittedScale) {
        m_zoomState = ZOOM_FIT_WINDOW;
    } else if (x >= 1.0) {
        m_zoomState = ZOOM_AT_MAXIMUM;
    } else {
        m_zoomState = ZOOM_OTHER;
    }
    // Relative zoom from the old scale: with the slider at 0.5 and the current scale at 0.25, the
    // ratio is 2.0.
    m_controller->zoomBy(x / m_currentScale);
    m_currentScale = x;
    emit zoomChanged();
}

void VtImageFrame::zoomIn()
{
    if (!hasImage()) {
        return;
    }
    // From 0.9 the step gives 1.08, which is clamped to 1.0 and marks the maximum.
    double t = 1.2 * m_currentScale;
    if (t > 1.0) {
        t = 1.0;
        m_zoomState = ZOOM_AT_MAXIMUM;
    } else {
        m_zoomState = ZOOM_OTHER;
    }
    stepTo(t);
}

void VtImageFrame::zoomOut()
{
    if (!hasImage()) {
        return;
    }
    // From 0.3 the step gives 0.24; with a fit scale of 0.25 it snaps to 0.25 and the fit state.
    double t = 0.8 * m_currentScale;
    if (m_fittedScale > t) {
        t = m_fittedScale;
        m_zoomState = ZOOM_FIT_WINDOW;
    } else {
        m_zoomState = ZOOM_OTHER;
    }
    stepTo(t);
}

void VtImageFrame::stepTo(double scale)
{
    m_controller->zoomBy(scale / m_currentScale);
    m_currentScale = scale;
    // The scale is stored before the slider moves, so if the slider echoes the value back,
    // onSliderValueChanged zooms by a ratio of 1.
    setSliderValue(scale);
    emit zoomChanged();
}

void VtImageFrame::fitWindow()
{
    if (!hasImage()) {
        return;
    }
    m_zoomState = ZOOM_FIT_WINDOW;
    fitToWindow();
    // The clamped fit scale becomes both the fitted scale and the slider's new minimum.
    m_fittedScale = m_currentScale;
    setSliderRange(m_currentScale);
    setSliderValue(m_currentScale);
    emit zoomChanged();
}

void VtImageFrame::actualSize()
{
    if (!hasImage()) {
        return;
    }
    m_zoomState = ZOOM_ACTUAL_SIZE;
    m_controller->zoomBy(1.0 / m_currentScale);
    m_currentScale = 1.0;
    setSliderValue(1.0);
}

void VtImageFrame::setMinimumScale(double scale)
{
    // Only the slider's lower end changes; the scale and the fitted scale stay.
    setSliderRange(scale);
}

void VtImageFrame::applyZoomState(int state)
{
    // Other states leave the scale as it is.
    if (state == ZOOM_FIT_WINDOW) {
        fitToWindow();
    } else if (state == ZOOM_ACTUAL_SIZE) {
        m_controller->zoomBy(1.0 / m_currentScale);
        m_currentScale = 1.0;
    }
}

void VtImageFrame::updateActions()
{
    const bool image = hasImage();
    const auto enable = [](QAction *action, bool on) {
        if (action) {
            action->setEnabled(on);
        }
    };
    enable(fitWindowAction, image && m_zoomState != ZOOM_FIT_WINDOW);
    enable(actualSizeAction, image && m_zoomState != ZOOM_ACTUAL_SIZE);
    enable(zoomInAction, image && m_zoomState != ZOOM_AT_MAXIMUM);
    // Zoom out stops at the fit state because the fit scale is the lowest step.
    enable(zoomOutAction, image && m_zoomState != ZOOM_FIT_WINDOW);
}

void VtImageFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    if (!m_controller || m_controller->image().isNull()) {
        return;
    }
    // The fit scale and the slider minimum follow the view in every state, but only the fit state
    // rescales the picture (absolutely, through setScale).
    m_fittedScale = viewFitScale();
    setSliderRange(m_fittedScale);
    if (m_zoomState == ZOOM_FIT_WINDOW) {
        m_currentScale = m_fittedScale;
        m_controller->setScale(m_currentScale);
        setSliderValue(m_currentScale);
    }
}
