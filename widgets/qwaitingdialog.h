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
// The worker's result usually reaches its receiver just before the thread's
// finished(); a receiver that processes events while it takes the result in
// (showing a widget does) would let the dialog close before the result is
// shown. The receiver holds the dialog open meanwhile:
//
//     void Window::resultReady(QImage image)
//     {
//         QWaitingDialog::Hold hold(m_dialog);
//         ... show the result ...
//     }   // the dialog closes here if the worker has finished
//
// GUI thread only.

#include <QDialog>
#include <QPointer>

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
    // until it has finished; returns at once if it already has, once the
    // events it posted (its result) have been delivered.
    int waitFor(QThread *thread);
    bool isFinished() const { return m_finished; }

    // Keeps the dialog open while it lives: a finish that comes meanwhile
    // closes the dialog when the last hold goes. A null dialog is ignored.
    class Hold {
    public:
        explicit Hold(QWaitingDialog *dialog);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        QPointer<QWaitingDialog> m_dialog;
    };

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
    // Finished and held by nobody: the wait may end.
    bool mayClose() const { return m_finished && m_holds == 0; }
    void release();

    Ui::QWaitingDialog *ui;
    bool m_finished = false;
    int m_holds = 0;
};
