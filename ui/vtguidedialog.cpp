/*
 * Fills the guide dialog's texts from translation keys, closes it through its OK button, and
 * writes the check box's state to the settings each time it changes.
 */
#include "vtguidedialog.h"

#include "ui_vtguidedialog.h"
#include "vtsettings.h"

VtGuideDialog::VtGuideDialog(QWidget *parent) : QDialog(parent), ui(new Ui::VtGuideDialog)
{
    ui->setupUi(this);
    // A title bar without system buttons: the dialog ends by its button.
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    ui->showAgainChckButn->setText(tr("IDS_AC_DONTSHOWAGAIN"));
    ui->okButn->setText(tr("IDS_AC_CLOSE"));
    ui->showAgainChckButn->setChecked(false);
}

VtGuideDialog::~VtGuideDialog()
{
    delete ui;
}

void VtGuideDialog::on_okButn_clicked()
{
    accept();
}

void VtGuideDialog::on_showAgainChckButn_stateChanged(int)
{
    // The state argument is ignored; the box's current check state is read and stored as its
    // integer value.
    VtSettings::instance()->setShowGuide(static_cast<int>(ui->showAgainChckButn->checkState()));
}
