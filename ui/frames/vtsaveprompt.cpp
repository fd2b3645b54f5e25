/*
 * Builds the modal save question from the caller's texts and maps the clicked button to a
 * SaveAnswer.
 */
#include "vtsaveprompt.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

SaveAnswer askToSaveChanges(QWidget *parent, const QString &text, const QString &saveText, const QString &cancelText,
                            const QString &dontSaveText)
{
    // NoButton leaves the box with only the three buttons added below.
    QMessageBox box(QMessageBox::Information, QGuiApplication::applicationDisplayName(), text, QMessageBox::NoButton,
                    parent);
    QPushButton *save = box.addButton(saveText, QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(cancelText, QMessageBox::RejectRole);
    QPushButton *dontSave = box.addButton(dontSaveText, QMessageBox::DestructiveRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) {
        return SaveAnswer::Save;
    }
    if (box.clickedButton() == dontSave) {
        return SaveAnswer::DontSave;
    }
    // clickedButton is compared with the added buttons' pointers; anything else falls through to
    // Cancel.
    return SaveAnswer::Cancel;
}
