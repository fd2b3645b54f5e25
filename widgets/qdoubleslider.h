#pragma once
// QDoubleSlider: a horizontal slider that carries real numbers as integers
// scaled by 10000. The frames use it as their zoom slider and set it with
// its signals blocked when the view's scale or scale range changes, so that
// showing a scale never feeds back into a zoom request.

#include <QSlider>

class QDoubleSlider : public QSlider {
    Q_OBJECT
public:
    explicit QDoubleSlider(QWidget *parent = nullptr);
    ~QDoubleSlider() override;

    void setRange(double min, double max);
    void setMinimum(double x);
    void setMaximum(double x);
    double minimum() const;
    double maximum() const;
    double value() const;

signals:
    void valueChanged(double Value);
    void rangeChanged(double Min, double Max);

public slots:
    // Relays an integer value change as a real number.
    void setValue(int value);
    // Stores trunc(10000 × Value); unless BlockSignals, emits
    // valueChanged(Value). Signals are unblocked afterwards in any case.
    void setValue(double Value, bool BlockSignals);
    void setValue(double Value);

private:
    double m_multiplier = 10000.0;
};
