// The three sliders: the real-number slider's scaling and silence, the
// jumping slider's threshold and signals, and the labelled control's
// signal discipline.

#include "qcontinuesslider.h"
#include "qdoubleslider.h"
#include "qsliderwidget.h"
#include "support_widgets.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using widgettesting::sendMouse;

class SliderTest : public ::testing::Test {
protected:
    // Runs before every test in this fixture, so each widget below is built only after
    // widgettesting::application() has been called.
    void SetUp() override { widgettesting::application(); }
};

TEST_F(SliderTest, DoubleSliderStoresTruncatedTenThousandthsSilently)
{
    QDoubleSlider slider;
    slider.setRange(0.0, 1.0);
    QSignalSpy changed(&slider, qOverload<double>(&QDoubleSlider::valueChanged));
    // With the second argument true nothing is emitted. The integer slider stores the value times
    // 10000, cut rather than rounded: 0.56789 × 10000 = 5678.9 becomes 5678, and value() reads
    // back 5678 / 10000 = 0.5678.
    slider.setValue(0.56789, true);
    EXPECT_EQ(slider.QAbstractSlider::value(), 5678);
    EXPECT_EQ(slider.value(), 0.5678);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(slider.signalsBlocked());

    // Blocked before: unblocked after.
    slider.blockSignals(true);
    slider.setValue(0.25, true);
    // A caller that blocked the slider's signals itself finds them unblocked after a silent
    // setValue.
    EXPECT_FALSE(slider.signalsBlocked());

    // Unblocked and changed: the relayed integer, then the exact value.
    slider.setValue(0.12345, false);
    // One call gives two emissions: a listener sees the truncated 0.1234 first and the exact
    // 0.12345 last.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toDouble(), 0.1234);
    EXPECT_EQ(changed.at(1).at(0).toDouble(), 0.12345);

    // No NaN reaches the integer.
    slider.setValue(std::nan(""), false);
    // The integer keeps 1234 from the previous call, so a NaN is not scaled into it.
    EXPECT_EQ(slider.QAbstractSlider::value(), 1234);
}

TEST_F(SliderTest, DoubleSliderRangeIsScaledAndReported)
{
    QDoubleSlider slider;
    QSignalSpy range(&slider, qOverload<double, double>(&QDoubleSlider::rangeChanged));
    // Each bound is scaled by 10000: 0.01 gives 100 and 10 gives 100000. The single rangeChanged
    // carries the unscaled pair.
    slider.setRange(0.01, 10);
    EXPECT_EQ(slider.QAbstractSlider::minimum(), 100);
    EXPECT_EQ(slider.QAbstractSlider::maximum(), 100000);
    ASSERT_EQ(range.count(), 1);
    EXPECT_EQ(range.at(0).at(0).toDouble(), 0.01);
    EXPECT_EQ(range.at(0).at(1).toDouble(), 10.0);

    // Changing only the maximum still reports both bounds, with the minimum unchanged at 0.01.
    slider.setMaximum(4.0);
    ASSERT_EQ(range.count(), 2);
    EXPECT_EQ(range.at(1).at(0).toDouble(), 0.01);
    EXPECT_EQ(range.at(1).at(1).toDouble(), 4.0);

    // Values beyond the range are clamped.
    slider.setValue(50.0, true);
    // The clamp uses the maximum from setMaximum, 4.0, not the 10 set earlier.
    EXPECT_EQ(slider.value(), 4.0);
    slider.setValue(-3.0, true);
    EXPECT_EQ(slider.value(), 0.01);
}

TEST_F(SliderTest, JumpThresholdIsTwoPercentInWholeHundredths)
{
    struct Case {
        int min, max, threshold;
    };
    // The expected values follow (max − min) / 100 in integer division, times 2. For −100..100,
    // 200 / 100 × 2 = 4. The last two cases fix the rounding: 199 / 100 is 1, giving 2 rather than
    // 3.98, and 99 / 100 is 0, giving no threshold at all.
    const Case cases[] = {{-100, 100, 4}, {0, 100, 2}, {2000, 12000, 200}, {-150, 150, 6}, {0, 199, 2}, {0, 99, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(QContinuesSlider::jumpThreshold(c.min, c.max), c.threshold) << c.min << ".." << c.max;
    }
}

// A click on a QSliderWidget's slider: beyond the threshold it jumps and
// reports once; within it nothing moves.
TEST_F(SliderTest, AClickBeyondTheThresholdJumpsAndReportsOnce)
{
    struct Case {
        int min, max, start;
    };
    const Case cases[] = {{-100, 100, 0}, {0, 100, 50}, {2000, 12000, 7000}, {-150, 150, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        QSliderWidget widget;
        widget.propertyName = QStringLiteral("contrast");
        widget.setRange(c.min, c.max);
        widget.setValue(c.start);
        // A wide widget spreads the range over many pixels. For −100..100 each value then gets
        // several pixels, and for 2000..12000 it gets a fraction of one, which is why xFor returns
        // a QPointF coordinate.
        widget.resize(1000, 60);
        widget.show();
        // Lets the show and the layout take effect, so slider->width() below is the laid-out
        // width.
        QCoreApplication::processEvents();
        auto *slider = widget.findChild<QContinuesSlider *>(QStringLiteral("valueSlider"));
        ASSERT_NE(slider, nullptr);
        const int threshold = QContinuesSlider::jumpThreshold(c.min, c.max);
        // A double, so xFor divides in floating point. On a slider 1000 pixels wide, 0..100 with
        // target 53 maps to x = 53.5 / 100 × 1000 = 535.
        const double range = c.max - c.min;
        // The x whose target is `target` (the middle of its interval).
        const auto xFor = [&](int target) { return (target - c.min + 0.5) / range * slider->width(); };

        QSignalSpy changed(&widget, &QSliderWidget::propertyValueChanged);
        QSignalSpy changing(&widget, &QSliderWidget::propertyValueChanging);
        const int near = c.start + threshold;
        sendMouse(slider, QEvent::MouseButtonPress, QPointF(xFor(near), 10), Qt::LeftButton, Qt::LeftButton);
        // A press exactly one threshold away counts as within it: the value stays at start and
        // nothing is reported.
        EXPECT_EQ(slider->value(), c.start);
        EXPECT_EQ(changed.count(), 0);
        sendMouse(slider, QEvent::MouseButtonRelease, QPointF(xFor(near), 10), Qt::LeftButton, Qt::NoButton);
        // Drops whatever the first press and release may have reported, so the count below starts
        // from zero.
        changed.clear();

        // One value past the threshold. For 0..100 starting at 50 that is 50 + 2 + 1 = 53.
        const int far = c.start + threshold + 1;
        sendMouse(slider, QEvent::MouseButtonPress, QPointF(xFor(far), 10), Qt::LeftButton, Qt::LeftButton);
        // The jump happens on the press itself, before any release.
        EXPECT_EQ(slider->value(), far);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("contrast"));
        EXPECT_EQ(changed.at(0).at(1).toInt(), far);
        sendMouse(slider, QEvent::MouseButtonRelease, QPointF(xFor(far), 10), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(changed.count(), 1) << "a jumping click reports nothing at its release";
        // A jump reports only the final value, never a propertyValueChanging.
        EXPECT_EQ(changing.count(), 0);
        // The spin box follows the value taken by the slider.
        EXPECT_EQ(widget.findChild<QSpinBox *>()->value(), far);
    }
}

TEST_F(SliderTest, SliderWidgetSettersEmitNothing)
{
    QSliderWidget widget;
    QSignalSpy changed(&widget, &QSliderWidget::propertyValueChanged);
    QSignalSpy changing(&widget, &QSliderWidget::propertyValueChanging);
    widget.setRange(-100, 100);
    widget.setValue(-40);
    widget.setValue(500); // clamped
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(changing.count(), 0);
    // 500 is beyond the maximum of 100, so both the widget and its spin box end at 100.
    EXPECT_EQ(widget.value(), 100);
    EXPECT_EQ(widget.findChild<QSpinBox *>()->value(), 100);
    // The silent setters leave the inner slider's signals unblocked.
    EXPECT_FALSE(widget.findChild<QContinuesSlider *>()->signalsBlocked());
}

TEST_F(SliderTest, ASpinBoxCommitMovesTheSliderAndReportsOnce)
{
    QSliderWidget widget;
    widget.propertyName = QStringLiteral("tint");
    widget.setRange(0, 100);
    widget.show();
    QCoreApplication::processEvents();
    auto *spin = widget.findChild<QSpinBox *>();
    QSignalSpy changed(&widget, &QSliderWidget::propertyValueChanged);
    spin->setFocus();
    // Selecting all makes the typed digits replace the current text rather than add to it.
    spin->findChild<QLineEdit *>()->selectAll();
    QTest::keyClicks(spin, QStringLiteral("42"));
    EXPECT_EQ(changed.count(), 0) << "no keyboard tracking: nothing before the commit";
    // Return commits the edit. That produces exactly one report, carrying the property name and
    // the typed value.
    QTest::keyClick(spin, Qt::Key_Return);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("tint"));
    EXPECT_EQ(changed.at(0).at(1).toInt(), 42);
    EXPECT_EQ(widget.value(), 42);
}

TEST_F(SliderTest, DraggingReportsChangingThenChanged)
{
    QContinuesSlider slider;
    slider.setRange(0, 100);
    QSignalSpy changing(&slider, &QContinuesSlider::valueChanging);
    QSignalSpy changed(&slider, &QSlider::valueChanged);
    // Pressing the handle by code stands in for a drag. A position set while it is down counts as
    // a drag step.
    slider.setSliderDown(true);
    slider.setSliderPosition(30);
    slider.setSliderDown(false);
    ASSERT_EQ(changing.count(), 1);
    EXPECT_EQ(changing.at(0).at(0).toInt(), 30);
    // Only a lower bound is checked for valueChanged after the drag ends.
    EXPECT_GE(changed.count(), 1);

    // setValue: one valueChanged, even unchanged; none when blocked.
    changed.clear();
    changing.clear();
    // The value is already 30, yet one valueChanged is still emitted.
    slider.setValue(30, false);
    EXPECT_EQ(changed.count(), 1);
    slider.setValue(60, true);
    // The silent call changes the value to 60 without adding to the count of 1.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(slider.value(), 60);
    // setValue never produces valueChanging, whether silenced or not.
    EXPECT_EQ(changing.count(), 0);
}

// The slider leaves wheel events unaccepted, which is what lets the window
// system's (spontaneous) wheel event travel on to the enclosing scroll area.
TEST_F(SliderTest, TheWheelPassesThroughTheSliderUnchanged)
{
    QScrollArea area;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *slider = new QContinuesSlider;
    slider->setRange(0, 100);
    slider->setValue(50, true);
    layout->addWidget(slider);
    // The spacing makes the content far taller than the 150-pixel area, so the area has room to
    // scroll.
    layout->addSpacing(2000);
    area.setWidget(content);
    area.resize(200, 150);
    area.show();
    QCoreApplication::processEvents();
    QSignalSpy changed(slider, &QSlider::valueChanged);
    // Both wheel directions are tried, so neither one may be taken by the slider.
    for (int delta : {-120, 120}) {
        EXPECT_FALSE(widgettesting::sendWheel(slider, QPointF(20, 5), delta));
    }
    // The value stays at 50 and no signal is emitted, so the wheel did not move the slider.
    EXPECT_EQ(slider->value(), 50);
    EXPECT_EQ(changed.count(), 0);
}

} // namespace
