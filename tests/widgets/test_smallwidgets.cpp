// Histogram, pixmap button, word-wrapping check box and clickable label.

#include "checkboxwordwrap.h"
#include "clickablelabel.h"
#include "pixmapbutton.h"
#include "qhistogramwidget.h"
#include "support_widgets.h"

#include <QEnterEvent>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using widgettesting::sendMouse;

// Every pixel has the same colour, so a histogram of it fills a single bin.
QImage solidImage(QColor colour, int w = 64, int h = 32)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class SmallWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { widgettesting::application(); }
};

TEST_F(SmallWidgetTest, HistogramBinsFollowTheGrayWeighting)
{
    struct Case {
        QColor colour;
        int bin;
    };
    // The expected bins follow (11 r + 16 g + 5 b) >> 5. Pure blue gives 255 × 5 = 1275, shifted
    // right five bits 39. Pure red gives 2805 >> 5 = 87, and pure green 4080 >> 5 = 127.
    const Case cases[] = {
        {Qt::white, 255}, {QColor(0, 0, 255), 39}, {QColor(255, 0, 0), 87}, {QColor(0, 255, 0), 127}, {Qt::black, 0}};
    for (const Case &c : cases) {
        const QList<double> bins = QHistogramWidget::computeBins(solidImage(c.colour));
        ASSERT_EQ(bins.size(), 256);
        for (int i = 0; i < 256; ++i) {
            // Bins are scaled to the largest one, so a single colour scores exactly 1.0 and every
            // other bin 0.
            EXPECT_EQ(bins.at(i), i == c.bin ? 1.0 : 0.0) << c.colour.name().toStdString() << " bin " << i;
        }
    }
    // Two colours, the larger share at full height.
    QImage mixed = solidImage(Qt::white, 256, 4);
    for (int x = 0; x < 64; ++x) {
        mixed.setPixelColor(x, 0, Qt::black);
    }
    const QList<double> bins = QHistogramWidget::computeBins(mixed);
    EXPECT_EQ(bins.at(255), 1.0);
    // White fills 1024 − 64 = 960 pixels and gets 1.0. Black's 64 pixels are divided by that
    // largest count.
    EXPECT_DOUBLE_EQ(bins.at(0), 64.0 / (256 * 4 - 64));
    // A null image yields no bins at all, not 256 zeros.
    EXPECT_TRUE(QHistogramWidget::computeBins(QImage()).isEmpty());
}

// Reads the grab of `widget` at logical point (x, y).
QColor grabbedAt(QWidget &widget, int x, int y)
{
    const QImage image = widget.grab().toImage();
    const double dpr = image.devicePixelRatio();
    // Samples the middle of the logical pixel in device pixels. At ratio 2, x = 3 reads column (3
    // + 0.5) × 2 = 7.
    return image.pixelColor(static_cast<int>((x + 0.5) * dpr), static_cast<int>((y + 0.5) * dpr));
}

TEST_F(SmallWidgetTest, OneColourPaintsOneFullBarAndNullClears)
{
    const QColor ground(34, 34, 34);
    const QColor bar(244, 244, 244);
    QHistogramWidget histogram;
    histogram.resize(256, 40);
    histogram.setImage(solidImage(QColor(128, 128, 128)));
    // The histogram's weighting, which sums to 32: 128 × 32 >> 5 = 128. At 256 wide each bin has
    // one column, so the bar is column 128.
    const int gray = (128 * 11 + 128 * 16 + 128 * 5) >> 5;
    // Top, middle and bottom rows all show the bar, so a bin at 1.0 spans the full height.
    for (int y : {0, 20, 39}) {
        EXPECT_EQ(grabbedAt(histogram, gray, y), bar) << y;
        EXPECT_EQ(grabbedAt(histogram, gray - 1, y), ground) << y;
        EXPECT_EQ(grabbedAt(histogram, gray + 1, y), ground) << y;
    }
    // A null image clears the bins, and the next paint shows only the background.
    histogram.setImage(QImage());
    EXPECT_TRUE(histogram.bins().isEmpty());
    EXPECT_EQ(grabbedAt(histogram, gray, 20), ground);
    EXPECT_EQ(grabbedAt(histogram, 3, 3), ground);
}

TEST_F(SmallWidgetTest, NarrowHistogramShowsTheLastBinStartingAtEachColumn)
{
    const QColor ground(34, 34, 34);
    const QColor bar(244, 244, 244);
    QHistogramWidget histogram;
    histogram.resize(128, 20);
    // Column 127 starts bins 254 and 255: 255 is drawn, 254 is not.
    histogram.setImage(solidImage(Qt::white));
    EXPECT_EQ(grabbedAt(histogram, 127, 10), bar);
    histogram.setImage(solidImage(QColor(254, 254, 254)));
    // (254 × 32) >> 5 = 254, so only bin 254 is filled and bin 255 is 0.
    ASSERT_EQ(histogram.bins().at(254), 1.0);
    // Column 127 shows bin 255's empty bar, so the filled bin 254 sharing that column stays
    // unseen.
    EXPECT_EQ(grabbedAt(histogram, 127, 10), ground);
}

TEST_F(SmallWidgetTest, PixmapRatioOnScreensOfEachDensity)
{
    struct Case {
        double screen, pixmap;
    };
    // The expected values: density 1 gives 0, 1.5 is raised to 2, and 2 and 2.5 pass through
    // unchanged.
    const Case cases[] = {{1.0, 0.0}, {1.5, 2.0}, {2.0, 2.0}, {2.5, 2.5}};
    for (const Case &c : cases) {
        EXPECT_EQ(PixmapButton::pixmapRatioFor(c.screen), c.pixmap) << c.screen;
    }
}

TEST_F(SmallWidgetTest, DisabledPixmapButtonDrawsItsGreyCopyWithoutHover)
{
    QPixmap picture(48, 48);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.fillRect(QRect(4, 4, 40, 40), Qt::red);
    }
    PixmapButton button;
    button.setFixedSize(24, 24);
    button.setPixmap(picture);
    // The fixed size stays at 24 × 24 after a 48 × 48 picture is set.
    EXPECT_EQ(button.size(), QSize(24, 24));

    const QImage grey = button.inactivePixmap().toImage();
    // The red middle of the picture becomes 89, 89, 89 in the grey copy.
    EXPECT_EQ(grey.pixelColor(24, 24), QColor(89, 89, 89));
    EXPECT_EQ(grey.pixelColor(1, 1).alpha(), 0) << "the grey copy keeps the alpha";

    // The picture fills the button's middle (48 pixels at twice the
    // density cover 24 logical pixels).
    EXPECT_EQ(grabbedAt(button, 12, 12), QColor(Qt::red));
    button.setEnabled(false);
    // Disabled, the button draws the grey copy where the red picture was.
    EXPECT_EQ(grabbedAt(button, 12, 12), QColor(89, 89, 89));

    // An enter event, which would start the hover state on an enabled button.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&button, &enter);
    EXPECT_NE(grabbedAt(button, 0, 0), QColor(Qt::darkGray)) << "no hover fill while disabled";
    button.setEnabled(true);
    // Enabling again after the enter event shows the hover fill at once. The corner lies in the
    // picture's transparent border: 4 picture pixels at twice the density are 2 logical ones.
    EXPECT_EQ(grabbedAt(button, 0, 0), QColor(Qt::darkGray));
}

TEST_F(SmallWidgetTest, ClickableLabelReportsEveryRelease)
{
    ClickableLabel label(QStringLiteral("text"));
    QSignalSpy clicked(&label, &ClickableLabel::clicked);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        sendMouse(&label, QEvent::MouseButtonRelease, QPointF(2, 2), button, Qt::NoButton);
    }
    // A release far outside the label still counts, giving four clicks for four releases.
    sendMouse(&label, QEvent::MouseButtonRelease, QPointF(-50, 400), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicked.count(), 4);
}

TEST_F(SmallWidgetTest, ClickingTheWrappedTextTogglesTheBox)
{
    CheckBoxWordWrap box(QStringLiteral("A long explanation that does not fit on one line of a narrow panel"));
    // The check box's own text stays empty, and the words live in the separate label.
    EXPECT_TRUE(box.QCheckBox::text().isEmpty());
    EXPECT_EQ(box.text(), box.label()->text());
    EXPECT_TRUE(box.wordWrap());
    box.setWordWrap(false);
    EXPECT_FALSE(box.label()->wordWrap());
    box.setWordWrap(true);
    box.resize(120, 80);
    box.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(box.isChecked());
    // A release on the label toggles the box.
    sendMouse(box.label(), QEvent::MouseButtonRelease, QPointF(40, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(box.isChecked());
    // A right-button release toggles it as well, back to unchecked.
    sendMouse(box.label(), QEvent::MouseButtonRelease, QPointF(40, 5), Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(box.isChecked());
    // Wrapped at this width: taller than one line.
    EXPECT_GT(box.sizeHint().height(), QFontMetrics(box.label()->font()).lineSpacing());
}

} // namespace
