/*
 * Puts a word-wrapping ClickableLabel in a margin-less layout over the check box, indented past
 * the style's indicator so that the box's own indicator stays visible beside it. Text and word
 * wrap go to that label, and a click on it toggles the check state. sizeHint takes its height from
 * the label's wrapped text, and each resize asks the layout to query it again.
 */
#include "checkboxwordwrap.h"

#include "clickablelabel.h"

#include <QHBoxLayout>
#include <QStyleOptionButton>

CheckBoxWordWrap::CheckBoxWordWrap(QWidget *parent) : QCheckBox(parent)
{
    m_label = new ClickableLabel(this);
    setUp();
}

CheckBoxWordWrap::CheckBoxWordWrap(const QString &text, QWidget *parent) : QCheckBox(parent)
{
    m_label = new ClickableLabel(text, this);
    setUp();
}

CheckBoxWordWrap::~CheckBoxWordWrap()
{
    delete m_label;
    m_label = nullptr;
    delete m_layout;
    m_layout = nullptr;
}

void CheckBoxWordWrap::setUp()
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_label);
    QStyleOptionButton option;
    option.initFrom(this);
    // The indent is the style's indicator width plus m_spacing (5).
    m_label->setIndent(style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this) + m_spacing);
    m_label->setWordWrap(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    connect(m_label, SIGNAL(clicked()), this, SLOT(labelIsClicked()));
}

bool CheckBoxWordWrap::wordWrap() const
{
    return m_label->wordWrap();
}

void CheckBoxWordWrap::setWordWrap(bool wrap)
{
    m_label->setWordWrap(wrap);
}

QString CheckBoxWordWrap::text() const
{
    return m_label->text();
}

void CheckBoxWordWrap::setText(const QString &text)
{
    m_label->setText(text);
}

void CheckBoxWordWrap::labelIsClicked()
{
    setChecked(!isChecked());
}

QSize CheckBoxWordWrap::sizeHint() const
{
    const QFontMetrics metrics(m_label->font());
    QRect area = m_label->rect();
    area.setLeft(area.left() + m_label->indent() + m_spacing);
    const QRect text = metrics.boundingRect(area, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, m_label->text());
    // The height is that of the text wrapped within the label's width less indent and spacing; the
    // width comes from the widget's layout hint.
    return QSize(QWidget::sizeHint().width(), text.height());
}

void CheckBoxWordWrap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateGeometry();
}
