/*
 * Shows a widget as a fading message. The opacity effect starts at 0. StartShowAnimation makes the
 * dialog visible and fades it in, and showEvent places it and starts the hide timer. When the
 * timer fires, hideNow fades it out (or hides it at once), the fade's finished() hides it, and
 * hideEvent may then delete it. showToast builds a label, sizes the toast to the label's text and
 * runs this sequence.
 */
#include "qtoast.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

QToast::QToast(QWidget *parent) : QDialog(parent)
{
    if (parent) {
        // A frameless child drawn inside the parent.
        setWindowFlags(Qt::FramelessWindowHint);
    } else {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    }
    setAttribute(Qt::WA_AlwaysStackOnTop);
    setAttribute(Qt::WA_TranslucentBackground);

    auto *effect = new QGraphicsOpacityEffect(this);
    // Starting at 0 keeps the toast invisible until the show animation runs.
    effect->setOpacity(0.0);
    setGraphicsEffect(effect);

    // Neither animation sets a start value, so each starts from the effect's opacity at that
    // moment. A fade-out begun during a fade-in starts from the partial opacity.
    m_hideAnimation = new QPropertyAnimation(effect, "opacity", this);
    m_hideAnimation->setEasingCurve(QEasingCurve::Linear);
    m_hideAnimation->setDuration(1000);
    m_hideAnimation->setEndValue(0.0);

    m_showAnimation = new QPropertyAnimation(effect, "opacity", this);
    m_showAnimation->setEasingCurve(QEasingCurve::Linear);
    m_showAnimation->setDuration(200);
    m_showAnimation->setEndValue(1.0);

    connect(m_hideAnimation, SIGNAL(finished()), this, SLOT(hide()));
}

QToast::~QToast()
{
    m_hideAnimation->deleteLater();
    m_showAnimation->deleteLater();
    if (m_content) {
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
}

void QToast::setContent(QWidget *widget)
{
    if (!widget) {
        return;
    }
    // The old content is detached and deleted later. Deleting the old layout removes only the
    // layout itself, and setLayout makes the toast the new widget's parent.
    if (m_content) {
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    delete layout();
    auto *box = new QVBoxLayout();
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(widget);
    m_content = widget;
    setLayout(box);
}

void QToast::setRelativePosition(double x, double y)
{
    // NaN counts as unset, like a negative value.
    const auto clean = [](double v) { return (std::isnan(v) || v < 0.0) ? -1.0 : std::min(v, 1.0); };
    // For example, 1.5 is stored as 1.0 and -0.2 as -1.0.
    m_relativeX = clean(x);
    m_relativeY = clean(y);
}

void QToast::hideNow()
{
    if (m_hideAnimated) {
        StartHideAnimation();
    } else {
        hide();
    }
}

void QToast::startHideTimer(int ms)
{
    if (ms > 0) {
        QTimer::singleShot(ms, this, &QToast::hideNow);
    }
}

void QToast::StartShowAnimation()
{
    setVisible(true);
    m_showAnimation->start();
}

void QToast::StartHideAnimation()
{
    m_hideAnimation->start();
}

void QToast::showEvent(QShowEvent *event)
{
    // The toast is moved only when both fractions are set. With an 800 × 600 parent, a 200 × 40
    // toast at (0.5, 0.9) moves to (300, 520), which centres it on that point.
    if (m_relativeX != -1.0 && m_relativeY != -1.0) {
        QSize reference;
        if (parentWidget()) {
            reference = parentWidget()->size();
        } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
            reference = screen->size();
        }
        move(static_cast<int>(reference.width() * m_relativeX - width() * 0.5),
             static_cast<int>(reference.height() * m_relativeY - height() * 0.5));
    }
    QDialog::showEvent(event);
    // Each show starts a new hide timer. The default duration of -1 starts none, so the toast
    // stays.
    startHideTimer(m_duration);
}

void QToast::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_deleteOnHide) {
        deleteLater();
    }
}

void QToast::showToast(const QString &text, int durationMs, double relativeX, double relativeY, QWidget *parent)
{
    QFont font;
    font.setPixelSize(13);

    auto *label = new QLabel();
    label->setFrameStyle(QFrame::Panel);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(font);
    label->setWordWrap(true);
    label->setText(text);
    label->setStyleSheet(QStringLiteral(
        "background-color:rgba(89, 89, 89,128);border:1px solid rgb(0, 0, 0);border-radius:3px;color:white;"));

    auto *toast = new QToast(parent);
    const QFontMetrics metrics(font);
    // The label's maximum size bounds the word-wrapped text box. The toast gets the box's width
    // plus the width of one "A" and 11 pixels, and its height plus 11. For example, a 100 × 16 box
    // with an 8-pixel "A" gives 99 + 8 + 11 = 118 by 15 + 11 = 26.
    const QSize limit = label->maximumSize();
    const QRect box =
        metrics.boundingRect(QRect(0, 0, limit.width(), limit.height()), Qt::TextWordWrap | Qt::AlignCenter, text);
    toast->resize(box.right() - box.left() + metrics.horizontalAdvance(QStringLiteral("A")) + 11,
                  box.bottom() - box.top() + 11);
    toast->setContent(label);
    toast->setDuration(durationMs);
    toast->setDeleteOnHide(true);
    toast->setRelativePosition(relativeX, relativeY);
    // Becoming visible runs showEvent, which places the toast and starts its hide timer as the
    // fade-in begins. Because the toast is set to delete on hide, it frees itself after the
    // fade-out.
    toast->StartShowAnimation();
}
