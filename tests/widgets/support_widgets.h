#pragma once
// Helpers of the widget tests: one QApplication per test process (offscreen,
// possibly at QT_SCALE_FACTOR=2), the built-in resources registered, and
// synthetic mouse and wheel events.

#include "skylaceresources.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSize>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <memory>

namespace widgettesting {

inline QApplication *application()
{
    skylace::initResources();
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return app;
    }
    static int argc = 1;
    static char name[] = "tests_widgets";
    static char *argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

// A shown holder of `size` with `widget` filling it, without margins: the
// viewer tests' stand-in for the frame the widget lives in. The holder owns
// the widget.
inline std::unique_ptr<QWidget> showInHolder(QWidget *widget, QSize size)
{
    auto holder = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(holder.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
    holder->resize(size);
    holder->show();
    return holder;
}

// Sends a mouse event of `type` at `pos` (widget coordinates) to `target`,
// as the window system would deliver it. Returns whether it was accepted.
inline bool sendMouse(QWidget *target, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    event.setAccepted(false);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

inline bool sendWheel(QWidget *target, QPointF pos, int deltaY, Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, deltaY), Qt::NoButton, Qt::NoModifier, phase,
                      false);
    event.setAccepted(false);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

} // namespace widgettesting
