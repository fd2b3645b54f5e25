// What both viewer holders (the image viewer widget and the before/after
// widget) do with the pointer and the keyboard: presses and moves go on to
// the parent, a release or a button-less move turns a blank cursor back into
// the arrow, keys stop here and Tab keeps the focus. The image viewer widget
// leaves moves alone while its interaction is cut off; the before/after
// widget does not.

#include "baimageviewerwidget.h"
#include "imageviewerwidget.h"
#include "support_widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace {

// Sends a mouse event that arrives accepted, as the toolkit delivers it;
// true when the handler left it accepted.
bool sendMouse(QWidget *target, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

// Reaches the protected focus hook.
template <class Holder>
class Exposed : public Holder {
public:
    bool tabMovesFocus() { return this->focusNextPrevChild(true); }
};

template <class Holder>
class ViewerHolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        widgettesting::application();
        m_widget = std::make_unique<Exposed<Holder>>();
        m_widget->resize(320, 240);
        m_widget->show();
        QCoreApplication::processEvents();
    }
    bool blankThenMove(Qt::MouseButtons buttons)
    {
        m_widget->setCursor(Qt::BlankCursor);
        return sendMouse(m_widget.get(), QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, buttons);
    }

    std::unique_ptr<Exposed<Holder>> m_widget;
};

using Holders = ::testing::Types<ImageViewerWidget, BAImageViewerWidget>;
TYPED_TEST_SUITE(ViewerHolderTest, Holders);

TYPED_TEST(ViewerHolderTest, MetaObjectNamesQWidgetAsItsBase)
{
    EXPECT_EQ(TypeParam::staticMetaObject.superClass(), &QWidget::staticMetaObject);
}

TYPED_TEST(ViewerHolderTest, PointerEventsGoOnAndRestoreTheCursor)
{
    auto &w = *this->m_widget;
    w.setCursor(Qt::BlankCursor);
    EXPECT_FALSE(sendMouse(&w, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton));
    EXPECT_EQ(w.cursor().shape(), Qt::BlankCursor) << "a press changes nothing";

    EXPECT_FALSE(sendMouse(&w, QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton));
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);

    EXPECT_FALSE(this->blankThenMove(Qt::LeftButton));
    EXPECT_EQ(w.cursor().shape(), Qt::BlankCursor) << "a drag leaves the cursor";
    EXPECT_FALSE(this->blankThenMove(Qt::RightButton));
    EXPECT_EQ(w.cursor().shape(), Qt::BlankCursor);
    EXPECT_FALSE(this->blankThenMove(Qt::MiddleButton));
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(this->blankThenMove(Qt::NoButton));
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
}

TYPED_TEST(ViewerHolderTest, CursorSlotsNeverHideTheCursor)
{
    auto &w = *this->m_widget;
    w.hideCursorTimed(true);
    w.hideCursor();
    EXPECT_NE(w.cursor().shape(), Qt::BlankCursor);
    w.hideCursorTimed(false);
    QTest::qWait(1100); // the idle timer runs out
    EXPECT_NE(w.cursor().shape(), Qt::BlankCursor);

    w.setCursor(Qt::BlankCursor);
    w.showCursor();
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
    w.setCursor(Qt::BlankCursor);
    w.closeImage();
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
    w.setCursor(Qt::CrossCursor);
    w.showCursor();
    EXPECT_EQ(w.cursor().shape(), Qt::CrossCursor) << "only a blank cursor is replaced";
}

TYPED_TEST(ViewerHolderTest, KeysStopHereAndTabKeepsTheFocus)
{
    auto &w = *this->m_widget;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    key.setAccepted(false);
    QApplication::sendEvent(&w, &key);
    EXPECT_TRUE(key.isAccepted());
    EXPECT_FALSE(w.tabMovesFocus());
}

TYPED_TEST(ViewerHolderTest, MovesWithInteractionCutOff)
{
    auto &w = *this->m_widget;
    w.disableInteraction();
    const bool accepted = this->blankThenMove(Qt::NoButton);
    if constexpr (std::is_same_v<TypeParam, ImageViewerWidget>) {
        EXPECT_EQ(w.cursor().shape(), Qt::BlankCursor) << "the move is not looked at";
        EXPECT_TRUE(accepted) << "the move is left as it came";
    } else {
        EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
        EXPECT_FALSE(accepted);
    }
}

} // namespace
