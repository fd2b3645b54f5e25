#pragma once
// QProgressIndicator: a spinning busy indicator of twelve rounded spokes
// whose opacity falls off around the circle.

#include <QColor>
#include <QWidget>

class QProgressIndicator : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int delay READ animationDelay WRITE setAnimationDelay)
    Q_PROPERTY(bool displayedWhenStopped READ isDisplayedWhenStopped WRITE setDisplayedWhenStopped)
    Q_PROPERTY(QColor color READ color WRITE setColor)
public:
    // The spokes' geometry for a widget whose smaller side is `side`.
    struct SpokeGeometry {
        int outerRadius;
        int innerRadius;
        int spokeLength;
        int spokeWidth;
        int cornerRadius;
    };
    static SpokeGeometry spokeGeometry(int side);

    explicit QProgressIndicator(QWidget *parent = nullptr);
    ~QProgressIndicator() override;

    // The busy sign the frames show over a picture that is being made:
    // light, large enough to be seen over it, hidden until switched on.
    static QProgressIndicator *busySign(QWidget *parent);
    // Shown on top and turning, or stopped and hidden.
    void setSpinning(bool on);

    bool isAnimated() const { return m_timerId != -1; }
    int animationDelay() const { return m_delay; }
    bool isDisplayedWhenStopped() const { return m_displayedWhenStopped; }
    QColor color() const { return m_color; }
    int angle() const { return m_angle; }

    QSize sizeHint() const override;
    int heightForWidth(int w) const override;

public slots:
    void startAnimation();
    void stopAnimation();
    void setAnimationDelay(int delay);
    void setDisplayedWhenStopped(bool state);
    void setColor(QColor color);

protected:
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_angle = 0;
    int m_timerId = -1;
    int m_delay = 40;
    bool m_displayedWhenStopped = false;
    QColor m_color = Qt::black;
};
