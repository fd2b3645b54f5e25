#include "support_widgets.h"

#include "skylaceresources.h"
#include "vtphotoreader.h"

#include <QElapsedTimer>

namespace probe {

WidgetApplication::WidgetApplication(const QStringList &all, bool photoLimit)
    : m_program(all.value(0).toLocal8Bit()), m_argv{m_program.data(), nullptr}, m_app(m_argc, m_argv)
{
    skylace::initResources();
    if (photoLimit) {
        VtPhotoReader::installAllocationLimit();
    }
}

bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace probe
