#pragma once
// QHistogramWidget: the brightness histogram of an image as 256 light bars
// on a dark ground, the tallest bar at full height.

#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>

class QHistogramWidget : public QWidget {
    Q_OBJECT
public:
    explicit QHistogramWidget(QWidget *parent = nullptr);
    ~QHistogramWidget() override;

    // Recomputes the bins from `image` (a null image clears them) and
    // repaints.
    void setImage(QImage image);
    void setBackgroundColor(const QColor &colour);
    // Normalised bin heights, 0..1; empty until an image was set.
    const QList<double> &bins() const { return m_bins; }

    // The 256 gray-level counts of `image` scaled to 256 pixels wide
    // (nearest pixel), normalised so the largest is 1.0. The work is that
    // of the small sample, whatever the image's size.
    static QList<double> computeBins(const QImage &image);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_bins;
    QColor m_backgroundColor = QColor(34, 34, 34);
};
