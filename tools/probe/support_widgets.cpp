#include "support_widgets.h"

#include "skylaceresources.h"
#include "vtphotoreader.h"

#include <QAbstractButton>
#include <QPushButton>

namespace probe {

WidgetApplication::WidgetApplication(const QStringList &all, bool photoLimit)
    : m_program(all.value(0).toLocal8Bit()), m_argv{m_program.data(), nullptr}, m_app(m_argc, m_argv)
{
    skylace::initResources();
    if (photoLimit) {
        VtPhotoReader::installAllocationLimit();
    }
}

BoxAnswerer::BoxAnswerer()
{
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == m_answered) {
            return;
        }
        m_answered = box;
        m_texts.append(box->text());
        QAbstractButton *press = box->defaultButton();
        if (!press) {
            press = box->buttons().value(0);
        }
        if (press) {
            press->click();
        }
    });
    m_timer.start(10);
}

} // namespace probe
