/*
 * Draws a busy indicator of twelve spokes turned by a widget timer. startAnimation and
 * stopAnimation manage the single timer id, whose value -1 means stopped and drives isAnimated.
 * Each tick moves m_angle by 30 degrees and repaints. paintEvent sizes the spokes through
 * spokeGeometry from the widget's smaller side.
 */
#include "qprogressindicator.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

QProgressIndicator::SpokeGeometry QProgressIndicator::spokeGeometry(int side)
{
    SpokeGeometry g{};
    // For side 48: half is 23.5, outer 23, inner 8, length 15, width int(15 × 0.23) = 3 and corner
    // 1. For the 20 × 20 size hint the thicker ratio gives width int(6 × 0.35) = 2.
    const double half = (side - 1) * 0.5;
    g.outerRadius = static_cast<int>(half);
    g.innerRadius = static_cast<int>(half * 0.38);
    g.spokeLength = g.outerRadius - g.innerRadius;
    g.spokeWidth = static_cast<int>(g.spokeLength * (side > 32 ? 0.23 : 0.35));
    g.cornerRadius = g.spokeWidth / 2;
    return g;
}

QProgressIndicator::QProgressIndicator(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

QProgressIndicator::~QProgressIndicator() = default;

void QProgressIndicator::startAnimation()
{
    // The turn restarts from the top, but a running timer is kept, so a second call does not start
    // another timer.
    m_angle = 0;
    if (m_timerId == -1) {
        m_timerId = startTimer(m_delay, Qt::CoarseTimer);
    }
}

QProgressIndicator *QProgressIndicator::busySign(QWidget *parent)
{
    constexpr int side = 48;
    auto *sign = new QProgressIndicator(parent);
    sign->setObjectName(QStringLiteral("busySign"));
    sign->setFixedSize(side, side);
    sign->setColor(QColor(0xDC, 0xDC, 0xDC));
    sign->setVisible(false);
    return sign;
}

void QProgressIndicator::setSpinning(bool on)
{
    if (on) {
        raise();
        startAnimation();
    } else {
        stopAnimation();
    }
    setVisible(on);
}

void QProgressIndicator::stopAnimation()
{
    if (m_timerId != -1) {
        killTimer(m_timerId);
    }
    m_timerId = -1;
    // The repaint clears the spokes unless they are displayed when stopped, because paintEvent
    // then draws nothing.
    update();
}

void QProgressIndicator::setAnimationDelay(int delay)
{
    // A running timer is restarted so that the new delay takes effect at once.
    if (m_timerId != -1) {
        killTimer(m_timerId);
        m_delay = delay;
        m_timerId = startTimer(m_delay, Qt::CoarseTimer);
    } else {
        m_delay = delay;
    }
}

void QProgressIndicator::setDisplayedWhenStopped(bool state)
{
    m_displayedWhenStopped = state;
    update();
}

void QProgressIndicator::setColor(QColor color)
{
    m_color = color;
    update();
}

QSize QProgressIndicator::sizeHint() const
{
    return QSize(20, 20);
}

int QProgressIndicator::heightForWidth(int w) const
{
    return w;
}

void QProgressIndicator::timerEvent(QTimerEvent *event)
{
    // Timers not started by startAnimation go on to the base handling.
    if (event->timerId() != m_timerId) {
        QWidget::timerEvent(event);
        return;
    }
    // Twelve steps of 30 degrees make one turn. At the default 40 ms delay, a turn takes 480 ms.
    m_angle = (m_angle + 30) % 360;
    update();
}

void QProgressIndicator::paintEvent(QPaintEvent *)
{
    if (!m_displayedWhenStopped && !isAnimated()) {
        return;
    }
    const SpokeGeometry g = spokeGeometry(std::min(width(), height()));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 12; ++i) {
        QColor colour = m_color;
        // Spoke i trails the leading spoke by i × 30 degrees and has alpha 1 − i/12, so the fade
        // runs backwards from the spoke at m_angle.
        colour.setAlphaF(1.0f - i / 12.0f);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.save();
        p.translate(rect().center());
        p.rotate(m_angle - i * 30.0);
        p.drawRoundedRect(static_cast<int>(-g.spokeWidth * 0.5), -g.outerRadius, g.spokeWidth, g.spokeLength,
                          g.cornerRadius, g.cornerRadius, Qt::AbsoluteSize);
        p.restore();
    }
}
