#pragma once
// QContinuesSlider: a horizontal slider that jumps straight to a click
// farther than 2 % of its range from the handle, and reports dragging
// through valueChanging, apart from valueChanged. The wheel never changes
// it: wheel events go on to the parent (a scroll area, say).

#include <QSlider>

class QContinuesSlider : public QSlider {
    Q_OBJECT
public:
    explicit QContinuesSlider(QWidget *parent = nullptr);
    ~QContinuesSlider() override;

    // The jump distance of a range: 2 % of it, counted in whole hundredths.
    static int jumpThreshold(int minimum, int maximum);

signals:
    void valueChanging(int value);

public slots:
    // Sets the value without sliderMoved or a second valueChanged; unless
    // BlockSignals, then emits valueChanged(Value) once, changed or not.
    void setValue(int Value, bool BlockSignals);
    void setValue(int Value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool m_jumped = false;
};
