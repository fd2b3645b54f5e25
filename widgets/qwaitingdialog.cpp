/*
 * Runs a modal wait that only the worker's end may close. m_finished records that the thread is
 * done, and m_holds counts the live Hold objects. finish and release both call done() only when
 * mayClose holds, so whichever comes last closes the dialog. reject and closeEvent apply the same
 * test to refuse closing early.
 */
#include "qwaitingdialog.h"

#include "ui_qwaitingdialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QThread>

QWaitingDialog::QWaitingDialog(QWidget *parent) : QDialog(parent), ui(new Ui::QWaitingDialog)
{
    ui->setupUi(this);
    ui->progressIndictor->setColor(Qt::white);
    // The indicator turns from construction, before the dialog is shown.
    ui->progressIndictor->startAnimation();
    // A window of its own (not a sub-window of the caller), frameless.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
}

QWaitingDialog::~QWaitingDialog()
{
    ui->progressIndictor->stopAnimation();
    delete ui;
}

int QWaitingDialog::waitFor(QThread *thread)
{
    if (!thread) {
        finish();
        return result();
    }
    // UniqueConnection keeps a second waitFor on the same thread from connecting finish twice.
    connect(thread, &QThread::finished, this, &QWaitingDialog::finish, Qt::UniqueConnection);
    // The thread may have ended before the connection was made: what it
    // posted (its result) is delivered before the wait ends, as it would be
    // in the dialog's loop.
    if (thread->isFinished() || m_finished) {
        QCoreApplication::sendPostedEvents();
        finish();
        return result();
    }
    return exec();
}

void QWaitingDialog::finish()
{
    m_finished = true;
    // While a Hold is alive the dialog stays open; the last Hold's release then closes it.
    if (mayClose()) {
        done(QDialog::Accepted);
    }
}

QWaitingDialog::Hold::Hold(QWaitingDialog *dialog) : m_dialog(dialog)
{
    // The dialog is reached through a QPointer, so the destructor skips a dialog that was
    // destroyed while held.
    if (m_dialog) {
        ++m_dialog->m_holds;
    }
}

QWaitingDialog::Hold::~Hold()
{
    if (m_dialog) {
        m_dialog->release();
    }
}

void QWaitingDialog::release()
{
    --m_holds;
    if (mayClose()) {
        done(QDialog::Accepted);
    }
}

bool QWaitingDialog::close()
{
    // sender() is a QThread only when this runs as a slot of the thread's signal. A direct call
    // goes to QDialog::close, which closeEvent refuses until the wait may end.
    const auto *thread = qobject_cast<const QThread *>(sender());
    if (thread && thread->isFinished()) {
        finish();
        return true;
    }
    return QDialog::close();
}

void QWaitingDialog::reject()
{
    if (mayClose()) {
        QDialog::reject();
    }
}

void QWaitingDialog::closeEvent(QCloseEvent *event)
{
    if (!mayClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void QWaitingDialog::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The fill is half-transparent and dark, with 12-pixel corners; the translucent background
    // attribute leaves the area outside the corners clear.
    p.setBrush(QBrush(QColor(34, 34, 34, 128)));
    p.setPen(Qt::transparent);
    p.drawRoundedRect(QRect(0, 0, width() - 1, height() - 1), 12, 12, Qt::AbsoluteSize);
    QWidget::paintEvent(event);
}
