#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

// Lives on a worker's owner's thread; each event posted to it runs the
// owner's delivery. A worker posts a plain event rather than a call, so that
// nothing the posting thread builds is read on the owner's thread before the
// worker's own lock is taken. Whatever was posted and not yet run goes with
// the receiver.
class VtDeliveryReceiver : public QObject {
public:
    explicit VtDeliveryReceiver(std::function<void()> deliver) : m_deliver(std::move(deliver)) {}

    // Any thread: asks for one delivery on the receiver's thread.
    void post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User) {
            return QObject::event(event);
        }
        m_deliver();
        return true;
    }

private:
    const std::function<void()> m_deliver;
};
