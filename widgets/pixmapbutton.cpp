/*
 * Button drawn entirely by paintEvent: a rounded outline when checked, a dark fill on hover while
 * enabled, the pixmap centred and shifted while pressed, then the style's focus frame. setPixmap
 * stores the picture with a device pixel ratio chosen by pixmapRatioFor and builds the grey copy
 * used while disabled. paintEvent reads m_highDensity and m_pixmapRatio to decide how to place the
 * picture.
 */
#include "pixmapbutton.h"

#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

PixmapButton::PixmapButton(QWidget *parent) : QPushButton(parent)
{
    QWidget::setFixedSize(m_fixedSize);
    // The widget's device pixel ratio as a fraction: the scaled metric is divided back by its
    // fixed scale factor.
    m_screenRatio = metric(QPaintDevice::PdmDevicePixelRatioScaled) / QPaintDevice::devicePixelRatioFScale();
}

PixmapButton::~PixmapButton() = default;

void PixmapButton::setFixedSize(const QSize &size)
{
    m_fixedSize = size;
    QWidget::setFixedSize(size);
}

QPixmap PixmapButton::pixmap() const
{
    return m_pixmap ? *m_pixmap : QPixmap();
}

QPixmap PixmapButton::inactivePixmap() const
{
    return m_inactivePixmap ? *m_inactivePixmap : QPixmap();
}

double PixmapButton::pixmapRatioFor(double screenRatio)
{
    // Below 1.001 the pixmap keeps its own ratio (0); below 1.999 it is drawn at 2; from there on
    // at the screen's ratio. So 1.0 gives 0, 1.25 gives 2 and 3.0 gives 3.
    if (screenRatio >= 1.001) {
        return screenRatio >= 1.999 ? screenRatio : 2.0;
    }
    return 0.0;
}

void PixmapButton::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = std::make_unique<QPixmap>(pixmap);
    const double ratio = pixmapRatioFor(m_screenRatio);
    if (ratio > 0.0) {
        m_highDensity = true;
        m_pixmap->setDevicePixelRatio(ratio);
        m_pixmapRatio = ratio;
    } else {
        // On such a screen paintEvent draws the pixmap into a rectangle half its pixel size.
        m_highDensity = false;
        m_pixmapRatio = m_screenRatio;
    }
    m_inactivePixmap = std::make_unique<QPixmap>(*m_pixmap);
    // QPixmap is implicitly shared; detaching keeps the grey painting below off m_pixmap.
    m_inactivePixmap->detach();
    if (!m_inactivePixmap->isNull()) {
        QPainter p(m_inactivePixmap.get());
        // SourceIn keeps each pixel's alpha and replaces its colour, giving a grey silhouette of
        // the picture.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        const QColor grey(89, 89, 89);
        p.setBrush(grey);
        p.setPen(grey);
        // In the pixmap's own logical units: its whole rectangle.
        p.drawRect(QRectF(QPointF(0, 0), m_inactivePixmap->deviceIndependentSize()));
    }
    update();
}

void PixmapButton::setFadeInactive(bool fade)
{
    if (fade == m_fadeInactive) {
        return;
    }
    m_fadeInactive = fade;
    update();
}

void PixmapButton::mousePressEvent(QMouseEvent *event)
{
    if (menu()) {
        m_hovered = false;
    }
    QAbstractButton::mousePressEvent(event);
}

void PixmapButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void PixmapButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

void PixmapButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    const bool hoverFill = m_hovered && isEnabled();
    if (isChecked()) {
        p.setPen(QPen(Qt::lightGray, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRect(1, 1, w - 2, h - 2), 2, 2, Qt::AbsoluteSize);
        if (hoverFill) {
            p.setPen(Qt::NoPen);
            p.setBrush(QBrush(Qt::darkGray, Qt::SolidPattern));
            p.drawRoundedRect(QRect(0, 0, w, h), 2, 2, Qt::AbsoluteSize);
        }
    } else if (hoverFill) {
        if (isCheckable()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QBrush(Qt::darkGray, Qt::SolidPattern));
            p.drawRoundedRect(QRect(0, 0, w, h), 2, 2, Qt::AbsoluteSize);
        } else {
            p.fillRect(rect(), Qt::darkGray);
        }
    }

    const QPixmap *picture = isEnabled() ? m_pixmap.get() : m_inactivePixmap.get();
    if (picture && !picture->isNull()) {
        // Fading applies only when idle: not pressed, not hovered and not focused.
        const bool faded = m_fadeInactive && !isDown() && !m_hovered && !hasFocus();
        if (faded) {
            p.setOpacity(0.4);
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // A pressed picture shifts one pixel right and down.
        const int d = isDown() ? 1 : 0;
        const int pw = picture->width();
        const int ph = picture->height();
        if (m_highDensity) {
            // Centred by logical size pw / ratio: a 48-pixel picture at ratio 2 on a button 32
            // wide gives x = 16 − 12 = 4.
            const double x = (w / 2 + d) - pw / (m_pixmapRatio * 2);
            const double y = (h / 2 + d) - ph / (m_pixmapRatio * 2);
            p.drawPixmap(QPointF(x, y), *picture);
        } else {
            // A 48-pixel picture goes into a 24-pixel rectangle centred on the button.
            p.drawPixmap(QRect(w / 2 + d - pw / 4, h / 2 + d - ph / 4, pw / 2, ph / 2), *picture);
        }
        if (faded) {
            p.setOpacity(1.0);
        }
    }

    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}
