/*
 * Slider holding doubles: each is stored as trunc(value × m_multiplier) in QSlider's int and read
 * back divided by m_multiplier, so it moves in steps of one over the multiplier. Setters drop NaN
 * and pin values beyond int's range to its ends through toSliderInt.
 */
#include "qdoubleslider.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

// trunc(multiplier × x) as a slider integer; nothing for NaN, and the ends
// of the int range for values beyond it.
std::optional<int> toSliderInt(double multiplier, double x)
{
    const double v = std::trunc(multiplier * x);
    if (std::isnan(v)) {
        return std::nullopt;
    }
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(v);
}

} // namespace

QDoubleSlider::QDoubleSlider(QWidget *parent) : QSlider(parent)
{
    // Every change of the int value, from the mouse or from setValue, is re-sent through
    // setValue(int) as valueChanged with a double.
    connect(this, SIGNAL(valueChanged(int)), this, SLOT(setValue(int)));
    setSingleStep(1);
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::NoFocus);
}

QDoubleSlider::~QDoubleSlider() = default;

void QDoubleSlider::setValue(int value)
{
    // The int position divided back: with a multiplier of 10, position 25 is reported as 2.5.
    emit valueChanged(value / m_multiplier);
}

void QDoubleSlider::setValue(double Value, bool BlockSignals)
{
    const std::optional<int> v = toSliderInt(m_multiplier, Value);
    if (!v) {
        return;
    }
    // With BlockSignals set, the base class's own signals, including the int valueChanged relayed
    // above, are held back too.
    blockSignals(BlockSignals);
    QAbstractSlider::setValue(*v);
    if (!BlockSignals) {
        // Reports Value as requested, not the truncated stored value.
        emit valueChanged(Value);
    }
    blockSignals(false);
}

void QDoubleSlider::setValue(double Value)
{
    setValue(Value, false);
}

void QDoubleSlider::setRange(double min, double max)
{
    const std::optional<int> lo = toSliderInt(m_multiplier, min);
    const std::optional<int> hi = toSliderInt(m_multiplier, max);
    // If either end is NaN, the range stays as it was.
    if (!lo || !hi) {
        return;
    }
    QAbstractSlider::setRange(*lo, *hi);
    // Reports the requested ends, whereas setMinimum and setMaximum report the stored ends divided
    // back.
    emit rangeChanged(min, max);
}

void QDoubleSlider::setMinimum(double x)
{
    const std::optional<int> v = toSliderInt(m_multiplier, x);
    if (!v) {
        return;
    }
    QAbstractSlider::setMinimum(*v);
    emit rangeChanged(QAbstractSlider::minimum() / m_multiplier, QAbstractSlider::maximum() / m_multiplier);
}

void QDoubleSlider::setMaximum(double x)
{
    const std::optional<int> v = toSliderInt(m_multiplier, x);
    if (!v) {
        return;
    }
    QAbstractSlider::setMaximum(*v);
    emit rangeChanged(QAbstractSlider::minimum() / m_multiplier, QAbstractSlider::maximum() / m_multiplier);
}

double QDoubleSlider::minimum() const
{
    return QAbstractSlider::minimum() / m_multiplier;
}

double QDoubleSlider::maximum() const
{
    return QAbstractSlider::maximum() / m_multiplier;
}

double QDoubleSlider::value() const
{
    return QAbstractSlider::value() / m_multiplier;
}
