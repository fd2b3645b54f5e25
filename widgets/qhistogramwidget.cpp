/*
 * Builds a 256-bin brightness histogram from an image and paints it as bars. computeBins does the
 * counting once per setImage, so painting only reads the stored, normalised heights and never
 * touches the image.
 */
#include "qhistogramwidget.h"

#include <QPainter>

QHistogramWidget::QHistogramWidget(QWidget *parent) : QWidget(parent) {}

QHistogramWidget::~QHistogramWidget() = default;

QList<double> QHistogramWidget::computeBins(const QImage &image)
{
    if (image.isNull()) {
        return {};
    }
    // Reduced first: the nearest-pixel scaling reads only the pixels it
    // keeps, so a panorama costs no more than its 256-pixel-wide sample.
    const QImage small = image.scaledToWidth(256, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
    QList<double> bins(256, 0.0);
    for (int y = 0; y < small.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(small.constScanLine(y));
        for (int x = 0; x < small.width(); ++x) {
            const QRgb p = line[x];
            // The weights sum to 32, so the shift keeps the index in 0..255: white gives (255 ×
            // 32) >> 5 = 255, and black gives 0.
            bins[(qRed(p) * 11 + qGreen(p) * 16 + qBlue(p) * 5) >> 5] += 1.0;
        }
    }
    // Dividing by the tallest count gives that bin the height 1.0, so the bars fill the widget's
    // height whatever the sample's size.
    double largest = 0.0;
    for (double b : std::as_const(bins)) {
        largest = std::max(largest, b);
    }
    if (largest > 0.0) {
        for (double &b : bins) {
            b /= largest;
        }
    }
    return bins;
}

void QHistogramWidget::setImage(QImage image)
{
    m_bins = computeBins(image);
    update();
}

void QHistogramWidget::setBackgroundColor(const QColor &colour)
{
    m_backgroundColor = colour;
    update();
}

void QHistogramWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int w = width();
    const int h = height();
    if (m_bins.isEmpty()) {
        p.fillRect(rect(), m_backgroundColor);
        return;
    }
    const QColor bar(244, 244, 244);
    // Bar edges are truncated. At w = 128, g = 0.5: bin 0 spans 0..-1 and is skipped, while bin 1
    // spans 0..0, so a narrow widget shows every other bin.
    const double g = static_cast<double>(w) / m_bins.size();
    for (int i = 0; i < m_bins.size(); ++i) {
        const int left = static_cast<int>(i * g);
        const int right = static_cast<int>((i + 1) * g) - 1;
        if (right < left) {
            continue;
        }
        // A bin of 1.0 gives top 0 and a full bar. The ground above each bar is filled as well, so
        // the dark colour covers the rest of the column.
        const int top = static_cast<int>(h - m_bins.at(i) * h);
        p.fillRect(QRect(QPoint(left, 0), QPoint(right, top - 1)), m_backgroundColor);
        p.fillRect(QRect(QPoint(left, top), QPoint(right, h - 1)), bar);
    }
}
