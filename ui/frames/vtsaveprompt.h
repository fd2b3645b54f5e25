#pragma once
// The question asked before unsaved work would be closed or replaced.

#include <QString>

class QWidget;

enum class SaveAnswer { Save, Cancel, DontSave };

// The save prompt: an information box titled with the application's display
// name, `text`, and the buttons Save (default), Cancel and Don't Save in that
// order. The caller passes the texts translated in its own context. Esc and
// the box's close button answer Cancel, so dismissing the question never
// throws the work away.
SaveAnswer askToSaveChanges(QWidget *parent, const QString &text, const QString &saveText, const QString &cancelText,
                            const QString &dontSaveText);
