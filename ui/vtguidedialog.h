#pragma once
// VtGuideDialog: a small modal guide window with a "Don't show again" check
// box, whose state is stored under "/app/showGuide" at every change (0
// unchecked, 2 checked). It runs modally through runGuideDialog.
//
// GUI thread only.

#include <QDialog>

namespace Ui {
class VtGuideDialog;
}

class VtGuideDialog : public QDialog {
    Q_OBJECT
public:
    explicit VtGuideDialog(QWidget *parent = nullptr);
    ~VtGuideDialog() override;

private slots:
    void on_okButn_clicked();
    void on_showAgainChckButn_stateChanged(int state);

private:
    Ui::VtGuideDialog *ui = nullptr;
};
