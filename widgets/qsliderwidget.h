#pragma once
// QSliderWidget: a labelled adjustment control (description, spin box and
// a QContinuesSlider) bound to a property name that every emitted signal
// carries. Values set from the model (setValue, setRange) emit nothing.

#include <QString>
#include <QWidget>

namespace Ui {
class QSliderWidget;
}

class QSliderWidget : public QWidget {
    Q_OBJECT
public:
    explicit QSliderWidget(QWidget *parent = nullptr);
    ~QSliderWidget() override;

    void setDescription(const QString &text);
    void setValue(int value);
    void setRange(int min, int max);
    int value() const;

    // Assigned by the owner; carried by every signal.
    QString propertyName;

signals:
    void propertyValueChanged(QString propertyName, int value);
    void propertyValueChanging(QString propertyName, int value);

private slots:
    void on_valueSlider_valueChanged(int value);
    void on_valueSlider_valueChanging(int value);
    void on_valueSpinBox_valueChanged(int value);

private:
    void setTreeSignalsBlocked(bool blocked);

    Ui::QSliderWidget *ui;
};
