/*
 * Ties a slider and a spin box to one value and reports it under propertyName. A change the user
 * makes in either control is copied to the other and then emitted. Values pushed in through
 * setValue and setRange are applied with every signal in the widget's tree blocked.
 */
#include "qsliderwidget.h"

#include "ui_qsliderwidget.h"

QSliderWidget::QSliderWidget(QWidget *parent) : QWidget(parent), ui(new Ui::QSliderWidget)
{
    ui->setupUi(this);
    // Steps of zero make the arrow and page keys move the slider by nothing.
    ui->valueSlider->setSingleStep(0);
    ui->valueSlider->setPageStep(0);
    ui->valueSpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Without keyboard tracking, the spin box reports only when typing is confirmed, not at each
    // keystroke.
    ui->valueSpinBox->setKeyboardTracking(false);
}

QSliderWidget::~QSliderWidget()
{
    delete ui;
}

void QSliderWidget::setDescription(const QString &text)
{
    ui->valueDescLabel->setText(text);
}

int QSliderWidget::value() const
{
    return ui->valueSlider->value();
}

void QSliderWidget::setTreeSignalsBlocked(bool blocked)
{
    blockSignals(blocked);
    // findChildren searches recursively, so the slider, the spin box and any nested widget are all
    // blocked.
    for (QWidget *child : findChildren<QWidget *>()) {
        child->blockSignals(blocked);
    }
}

void QSliderWidget::setValue(int value)
{
    setTreeSignalsBlocked(true);
    ui->valueSpinBox->setValue(value);
    ui->valueSlider->setValue(value, true);
    setTreeSignalsBlocked(false);
}

void QSliderWidget::setRange(int min, int max)
{
    setTreeSignalsBlocked(true);
    ui->valueSlider->setMinimum(min);
    ui->valueSlider->setMaximum(max);
    ui->valueSpinBox->setMinimum(min);
    ui->valueSpinBox->setMaximum(max);
    setTreeSignalsBlocked(false);
}

void QSliderWidget::on_valueSlider_valueChanged(int value)
{
    // The spin box is blocked so that its own valueChanged does not reach
    // on_valueSpinBox_valueChanged and emit a second propertyValueChanged. Its earlier blocked
    // state is restored afterwards.
    const bool wasBlocked = ui->valueSpinBox->blockSignals(true);
    ui->valueSpinBox->setValue(value);
    ui->valueSpinBox->blockSignals(wasBlocked);
    emit propertyValueChanged(propertyName, value);
}

void QSliderWidget::on_valueSlider_valueChanging(int value)
{
    const bool wasBlocked = ui->valueSpinBox->blockSignals(true);
    ui->valueSpinBox->setValue(value);
    ui->valueSpinBox->blockSignals(wasBlocked);
    emit propertyValueChanging(propertyName, value);
}

void QSliderWidget::on_valueSpinBox_valueChanged(int value)
{
    ui->valueSlider->setValue(value, true);
    emit propertyValueChanged(propertyName, value);
}
