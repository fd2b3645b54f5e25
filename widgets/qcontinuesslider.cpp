/*
 * Slider whose press either jumps the value straight to the clicked spot or, near the handle, goes
 * to QSlider's own handling. m_jumped links the press to the release, which reports the final
 * value only when no jump was made.
 */
#include "qcontinuesslider.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

QContinuesSlider::QContinuesSlider(QWidget *parent) : QSlider(parent)
{
    setSingleStep(1);
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::NoFocus);
    // Emitted only while the handle is dragged.
    connect(this, &QSlider::sliderMoved, this, [this](int value) { emit valueChanging(value); });
}

QContinuesSlider::~QContinuesSlider() = default;

int QContinuesSlider::jumpThreshold(int minimum, int maximum)
{
    // Widened so max − min cannot overflow. The division is integer: a range of 150 gives 2 and a
    // range of 99 gives 0, so on short ranges any click off the value jumps.
    const long long range = static_cast<long long>(maximum) - minimum;
    return static_cast<int>((range / 100) * 2);
}

void QContinuesSlider::setValue(int Value, bool BlockSignals)
{
    const bool wasBlocked = signalsBlocked();
    blockSignals(true);
    QAbstractSlider::setValue(Value);
    blockSignals(false);
    if (!BlockSignals) {
        emit valueChanged(Value);
    }
    blockSignals(wasBlocked);
}

void QContinuesSlider::setValue(int Value)
{
    setValue(Value, false);
}

void QContinuesSlider::mousePressEvent(QMouseEvent *event)
{
    m_jumped = false;
    const long long range = static_cast<long long>(maximum()) - minimum();
    if (width() > 0) {
        // Maps the click across the width: with width 200 and range 0 to 1000, a click at 150
        // gives 750; with the handle at 300 the gap of 450 exceeds 20, so the value jumps.
        const double target = std::trunc(event->position().x() / width() * static_cast<double>(range) + minimum());
        const long long distance =
            std::llabs(static_cast<long long>(sliderPosition()) - static_cast<long long>(target));
        if (distance > jumpThreshold(minimum(), maximum())) {
            event->accept();
            m_jumped = true;
            // The base press is skipped, so no drag starts, and m_jumped keeps the release from
            // reporting again.
            setValue(
                static_cast<int>(std::clamp(target, static_cast<double>(minimum()), static_cast<double>(maximum()))),
                false);
            return;
        }
    }
    QSlider::mousePressEvent(event);
}

void QContinuesSlider::mouseReleaseEvent(QMouseEvent *event)
{
    QSlider::mouseReleaseEvent(event);
    if (!m_jumped) {
        emit valueChanged(value());
    }
    m_jumped = false;
}

void QContinuesSlider::mouseMoveEvent(QMouseEvent *event)
{
    QSlider::mouseMoveEvent(event);
}

void QContinuesSlider::wheelEvent(QWheelEvent *event)
{
    // QWidget's handler ignores the event, so it reaches the parent.
    QWidget::wheelEvent(event);
}
