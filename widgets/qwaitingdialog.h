#pragma once
// QWaitingDialog: a small frameless, translucent, application-modal dialog
// with a spinning indicator, shown while a worker thread runs.
//
// The wait cannot be ended early: Esc, the window system's close, close()
// and reject() do nothing until the worker's thread has finished, because
// the worker uses the project and its engine without a lock. The thread's
// QThread::finished must reach finish() (or this class's close(); a
// connection to QDialog::close or QWidget::close would never end the wait).
// waitFor() makes the connection and runs the dialog:
//
//     QWaitingDialog dialog(this);
//     worker->start();
//     dialog.waitFor(worker);
//
// GUI thread only.

#include <QDialog>

class QThread;

namespace Ui {
class QWaitingDialog;
}

class QWaitingDialog : public QDialog {
    Q_OBJECT
public:
    explicit QWaitingDialog(QWidget *parent = nullptr);
    ~QWaitingDialog() override;

    // Connects `thread`'s finished() to finish() and runs the modal loop
    // until it has finished; returns at once if it already has.
    int waitFor(QThread *thread);
    bool isFinished() const { return m_finished; }

public slots:
    // The worker's thread has finished: the dialog closes, and from now on
    // it can also be closed or rejected as any dialog.
    void finish();
    void reject() override;
    // Closing before the worker has finished does nothing. When the call
    // comes from a finished QThread's signal (the usual connection of
    // QThread::finished to close()), it ends the wait as finish() does.
    bool close();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    Ui::QWaitingDialog *ui;
    bool m_finished = false;
};
