/*
 * Checks that dialog hooks nest like a stack: while a ScopedFileDialogHooks lives,
 * askSaveImageFileName is answered by its hooks, and once it ends the hooks active before it
 * answer again, down to the real dialogs.
 */
#include "vtfiledialoghooks.h"

#include <gtest/gtest.h>

#include <QDialog>

TEST(FileDialogHooks, ScopedHookAnswersThenTheOneBeforeReturns)
{
    QStringList asked;
    {
        FileDialogHooks outer;
        outer.saveImageFileName = answerSaveImageFileName(QStringLiteral("/tmp/outer.jpg"), &asked);
        ScopedFileDialogHooks outerScope(outer);
        {
            FileDialogHooks inner;
            // The test expects an empty answer to come back as Rejected with the output string
            // left as it was.
            inner.saveImageFileName = answerSaveImageFileName(QString(), &asked);
            ScopedFileDialogHooks innerScope(inner);
            QString file = QStringLiteral("untouched");
            EXPECT_EQ(askSaveImageFileName(nullptr, file, QStringLiteral("/start/inner")), int(QDialog::Rejected));
            EXPECT_EQ(file, QStringLiteral("untouched")) << "a rejected dialog leaves the output alone";
        }
        QString file;
        EXPECT_EQ(askSaveImageFileName(nullptr, file, QStringLiteral("/start/outer")), int(QDialog::Accepted));
        EXPECT_EQ(file, QStringLiteral("/tmp/outer.jpg"));
    }
    // Each answer appended its start folder to `asked`, so this order proves the inner hooks
    // answered first and the outer ones only after the inner scope ended.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("/start/inner"), QStringLiteral("/start/outer")}));
    // Back to the real dialogs once every scope has ended.
    EXPECT_TRUE(bool(fileDialogHooks().saveImageFileName));
    EXPECT_TRUE(bool(fileDialogHooks().openImageFileNames));
}
