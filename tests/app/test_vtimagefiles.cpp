/*
 * Tests the image-file helpers: sorting names by suffix into common, HEIF and raw kinds, the
 * dialog filter strings and the suffix each save filter adds, collision-free file names, and the
 * save, open and folder dialogs. The dialog tests run the real modal QFileDialog: a polling timer
 * from whenShown finds each dialog once it is visible and drives it from inside its own event
 * loop, choosing filters and typing names through the dialog's child widgets before accepting or
 * rejecting it. The last test opens every dialog over folders whose entries would block if opened,
 * with watchdogs standing by to free such a wait.
 */
#include "vtimagefiles.h"

#include "support_app.h"
#include "support_blockingfiles.h"
#include "support_events.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// The suffix list a path falls into; None when it is in none of them.
enum class Kind { None, Common, Heif, Raw };

// Besides returning the kind, checks that no path sits in two lists and that isSupportedImageFile
// agrees exactly with membership in one, so every row passed through here also tests these rules.
Kind kindOf(const QString &path)
{
    const int count = int(isCommonImageFile(path)) + int(isHeifImageFile(path)) + int(isRawImageFile(path));
    EXPECT_LE(count, 1) << path.toStdString() << " is in more than one list";
    EXPECT_EQ(isSupportedImageFile(path), count == 1) << path.toStdString();
    return isCommonImageFile(path) ? Kind::Common
           : isHeifImageFile(path) ? Kind::Heif
           : isRawImageFile(path)  ? Kind::Raw
                                   : Kind::None;
}

// Opening for writing creates the file empty; the QFile closes it on leaving scope. A failed
// ASSERT here returns from this helper only, not from the calling test.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Runs `step` on each top-level widget of type T as soon as one is shown,
// from inside the modal loop that shows it. Returns the polling timer.
template <typename T>
QTimer *whenShown(std::function<void(T *)> step)
{
    // The timer has no parent: the caller owns it, and deleting it stops the polling. It ticks
    // every 5 ms while the modal loop runs.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, step]() {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *target = qobject_cast<T *>(widget);
            // The "handled" property makes the step run once per widget although the timer keeps
            // firing while it stays visible; a new dialog of the same type carries no such
            // property and is handled anew.
            if (target && target->isVisible() && !target->property("handled").toBool()) {
                target->setProperty("handled", true);
                step(target);
                // At most one widget is handled per tick.
                return;
            }
        }
    });
    timer->start();
    return timer;
}

// Chooses a filter the way a user does: through the file-type box.
void chooseFilter(QFileDialog *dialog, const QString &filter)
{
    auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(filter);
    ASSERT_GE(index, 0) << filter.toStdString();
    // setCurrentIndex emits only the index-change signals; the signals of a user's choice are
    // emitted by hand so the dialog's handlers for them run too.
    combo->setCurrentIndex(index);
    // A click on an entry emits both.
    emit combo->activated(index);
    emit combo->textActivated(combo->itemText(index));
}

void typeName(QFileDialog *dialog, const QString &name)
{
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    // setText sends no key events, so a completer does not react; typeKeys further down serves
    // where that matters.
    edit->setText(name);
}

} // namespace

TEST(ImageFiles, SuffixDecidesTheKindIgnoringCase)
{
    struct Row {
        const char *path;
        Kind kind;
    };
    // "folder.jpg/README" shows that only the last path component counts, "archive.jpg.zip" that
    // only the last suffix counts, and "trailingdot." that an empty suffix is no kind.
    const Row rows[] = {
        {"IMG_1.JPG", Kind::Common},
        {"/photos/scan.TIFF", Kind::Common},
        {"a.b/c.Png", Kind::Common},
        {"photo.HEIFS", Kind::Heif},
        {"x.heic", Kind::Heif},
        {"shot.Cr3", Kind::Raw},
        {"DSC0001.raw", Kind::Raw},
        {"clip.gif", Kind::None},
        {"README", Kind::None},
        {"folder.jpg/README", Kind::None},
        {"archive.jpg.zip", Kind::None},
        {"trailingdot.", Kind::None},
        {"", Kind::None},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(kindOf(QString::fromUtf8(row.path)), row.kind) << row.path;
    }
    struct List {
        const QStringList &suffixes;
        int size;
        Kind kind;
    };
    // The sizes pin the lists at 6, 4 and 15 suffixes; each suffix, upper-cased, must still map to
    // its own list, proving case does not matter for any entry.
    for (const List &list : {List{commonImageSuffixes(), 6, Kind::Common}, List{heifImageSuffixes(), 4, Kind::Heif},
                             List{rawImageSuffixes(), 15, Kind::Raw}}) {
        EXPECT_EQ(list.suffixes.size(), list.size);
        for (const QString &suffix : list.suffixes) {
            EXPECT_EQ(kindOf(QStringLiteral("p.") + suffix.toUpper()), list.kind) << suffix.toStdString();
        }
    }
}

TEST(ImageFiles, EveryPatternOfTheDialogFiltersIsAPhotoOrAnOutputFormat)
{
    // Captures the word after each "*." in the open filter, e.g. "jpg" from "*.jpg".
    const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    int count = 0;
    for (auto it = pattern.globalMatch(openImageFilter()); it.hasNext(); ++count) {
        const QString suffix = it.next().captured(1);
        EXPECT_TRUE(isSupportedImageFile(QStringLiteral("a.") + suffix)) << suffix.toStdString();
    }
    EXPECT_EQ(count, 21);

    // The save filters are joined by ";;", the separator QFileDialog uses between name filters;
    // the first of the three must be the default filter.
    const QStringList filters = saveImageFilters().split(QStringLiteral(";;"));
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(filters.first(), defaultSaveImageFilter());
    for (const QString &filter : filters) {
        const QString suffix = defaultSuffixForFilter(filter);
        // The suffix must stand as a whole pattern, followed by ')' or a space, so a prefix such
        // as "jp" of "*.jpg" would not pass.
        EXPECT_TRUE(filter.contains(QStringLiteral("*.") + suffix + QLatin1Char(')')) ||
                    filter.contains(QStringLiteral("*.") + suffix + QLatin1Char(' ')))
            << filter.toStdString();
        EXPECT_TRUE(isCommonImageFile(QStringLiteral("a.") + suffix)) << filter.toStdString();
    }
    // These rows pin the answers for a filter outside the save list, for a lower-case spelling of
    // a listed filter, and for an empty string.
    EXPECT_EQ(defaultSuffixForFilter(QStringLiteral("GIF Image (*.gif)")), QStringLiteral("gif"));
    EXPECT_EQ(defaultSuffixForFilter(QStringLiteral("png image (*.png)")), QString());
    EXPECT_EQ(defaultSuffixForFilter(QString()), QString());
}

TEST(ImageFiles, FormatsFilterNamesEveryFormatAndItsOtherSpelling)
{
    // From the expected text: the unknown xpm and xbm are dropped, "PNG" is lower-cased, jpeg and
    // tiff gain their other spellings jpg and tif, and the "All Images" entry keeps a space after
    // every pattern, the last included. With no formats only "All Images ()" is left.
    EXPECT_EQ(imageFormatsFilter({"jpeg", "PNG", "xpm", "tiff", "xbm"}),
              QStringLiteral("All Images (*.jpeg *.jpg *.png *.tiff *.tif );;jpeg (*.jpeg *.jpg);;png (*.png);;"
                             "tiff (*.tiff *.tif)"));
    EXPECT_EQ(imageFormatsFilter({}), QStringLiteral("All Images ()"));
}

TEST(ImageFiles, UniqueFilePathSkipsTakenNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *name : {"a.jpg", "a_1.jpg", "plain", "archive.tar.gz", "taken_dir"}) {
        touch(dir.filePath(QString::fromLatin1(name)));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("b.png")));
    struct Row {
        const char *name;
        const char *expected;
    };
    // Since a_1.jpg is taken too, a.jpg becomes a_2.jpg; the counter goes before the last suffix
    // only, so archive.tar.gz becomes archive.tar_1.gz.
    const Row rows[] = {
        {"a.jpg", "a_2.jpg"},
        {"free.jpg", "free.jpg"},
        // A name without a suffix gets no trailing dot.
        {"plain", "plain_1"},
        {"archive.tar.gz", "archive.tar_1.gz"},
        // A folder of that name blocks the name as a file would.
        {"b.png", "b_1.png"},
    };
    for (const Row &row : rows) {
        const QString expected = dir.path() + QLatin1Char('/') + QString::fromLatin1(row.expected);
        EXPECT_EQ(uniqueFilePath(QString::fromLatin1(row.name), dir.path()), expected) << row.name;
        // A trailing slash on the folder must give the same path, with no doubled separator.
        EXPECT_EQ(uniqueFilePath(QString::fromLatin1(row.name), dir.path() + QLatin1Char('/')), expected) << row.name;
    }
}

TEST(ImageFiles, SaveDialogAddsTheSuffixOfTheChosenFilter)
{
    apptesting::application();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Row {
        const char *filter; // nullptr: keep the preselected one
        const char *typed;
        const char *expected;
    };
    const Row rows[] = {
        {nullptr, "pano", "pano.jpg"},
        {"PNG image (*.png)", "pano", "pano.png"},
        {"Windows BMP image (*.bmp)", "pano", "pano.bmp"},
        {"JPEG Image (*.jpeg *.jpg)", "pano", "pano.jpg"},
        {"PNG image (*.png)", "pano.jpeg", "pano.jpeg"},
    };
    for (const Row &row : rows) {
        // The step runs inside getSaveImageFileName's modal loop; each row makes a fresh timer,
        // and the previous one is deleted at the end of its iteration.
        std::unique_ptr<QTimer> timer(whenShown<QFileDialog>([&row](QFileDialog *dialog) {
            // Every dialog opens with the default filter preselected, which is why a row without a
            // filter expects "pano.jpg".
            EXPECT_EQ(dialog->selectedNameFilter(), defaultSaveImageFilter());
            if (row.filter) {
                chooseFilter(dialog, QString::fromLatin1(row.filter));
            }
            typeName(dialog, QString::fromLatin1(row.typed));
            // accept() is public and virtual in QDialog, so this call still runs the file dialog's
            // own accept with its suffix and overwrite handling.
            static_cast<QDialog *>(dialog)->accept();
        }));
        QString file = QStringLiteral("untouched");
        EXPECT_EQ(getSaveImageFileName(nullptr, file, dir.path()), int(QDialog::Accepted));
        EXPECT_EQ(file, dir.filePath(QString::fromLatin1(row.expected))) << row.typed;
    }
}

// The overwrite question must be about the file that will be written: a
// typed "pano" with the PNG filter replaces an existing pano.png.
TEST(ImageFiles, SaveDialogAsksBeforeReplacingTheFileWithTheAddedSuffix)
{
    apptesting::application();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    touch(dir.filePath(QStringLiteral("pano.png")));

    bool asked = false;
    QPointer<QFileDialog> shown;
    // Answers No, then queues a reject on the file dialog if it still exists, so the modal loop
    // ends Rejected; QPointer turns null once the dialog is destroyed.
    std::unique_ptr<QTimer> boxes(whenShown<QMessageBox>([&asked, &shown](QMessageBox *box) {
        asked = true;
        box->done(QMessageBox::No);
        if (shown) {
            QTimer::singleShot(0, shown, &QFileDialog::reject);
        }
    }));
    std::unique_ptr<QTimer> dialogs(whenShown<QFileDialog>([&shown](QFileDialog *dialog) {
        shown = dialog;
        chooseFilter(dialog, QStringLiteral("PNG image (*.png)"));
        typeName(dialog, QStringLiteral("pano"));
        static_cast<QDialog *>(dialog)->accept();
        // Without a question the dialog has closed by now.
        QTimer::singleShot(500, dialog, &QFileDialog::reject);
    }));
    QString file = QStringLiteral("untouched");
    // Answering No keeps the dialog open and the queued reject closes it, so nothing is written to
    // `file`.
    EXPECT_EQ(getSaveImageFileName(nullptr, file, dir.path()), int(QDialog::Rejected));
    EXPECT_TRUE(asked);
    EXPECT_EQ(file, QStringLiteral("untouched"));
}

TEST(ImageFiles, OpenAndFolderDialogsFillTheirOutputOnlyWhenAccepted)
{
    apptesting::application();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    touch(dir.filePath(QStringLiteral("one.jpg")));
    touch(dir.filePath(QStringLiteral("two.CR2")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));

    {
        std::unique_ptr<QTimer> timer(whenShown<QFileDialog>([](QFileDialog *dialog) {
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
            // Several names go into the name box as quoted strings separated by spaces, the way
            // QFileDialog reads a multi-file choice.
            typeName(dialog, QStringLiteral("\"one.jpg\" \"two.CR2\""));
            static_cast<QDialog *>(dialog)->accept();
        }));
        QStringList files;
        EXPECT_EQ(getOpenImageFileNames(nullptr, files, dir.path(), QFileDialog::ExistingFiles),
                  int(QDialog::Accepted));
        // Sorted because the order of the returned names is not under test.
        files.sort();
        EXPECT_EQ(files,
                  QStringList({dir.filePath(QStringLiteral("one.jpg")), dir.filePath(QStringLiteral("two.CR2"))}));
    }
    {
        // One timer serves both dialogs of this block: "handled" is per dialog, so the open dialog
        // and then the save dialog are each rejected.
        std::unique_ptr<QTimer> timer(whenShown<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); }));
        QStringList files{QStringLiteral("kept")};
        EXPECT_EQ(getOpenImageFileNames(nullptr, files, dir.path(), QFileDialog::ExistingFiles),
                  int(QDialog::Rejected));
        // A rejected dialog leaves the list as it was instead of clearing it.
        EXPECT_EQ(files, QStringList{QStringLiteral("kept")});
        QString file = QStringLiteral("kept");
        EXPECT_EQ(getSaveImageFileName(nullptr, file, dir.path()), int(QDialog::Rejected));
        EXPECT_EQ(file, QStringLiteral("kept"));
    }
    {
        std::unique_ptr<QTimer> timer(whenShown<QFileDialog>([&dir](QFileDialog *dialog) {
            EXPECT_EQ(dialog->directory().absolutePath(), dir.path());
            EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
            // The typed name is relative to the start folder; accepting chooses that sub-folder.
            typeName(dialog, QStringLiteral("sub"));
            static_cast<QDialog *>(dialog)->accept();
        }));
        QString folder;
        EXPECT_EQ(chooseFolder(nullptr, folder, dir.path()), int(QDialog::Accepted));
        EXPECT_EQ(folder, dir.filePath(QStringLiteral("sub")));
    }
}

// A dialog that lists /proc, /sys or /dev may never return (seen as root
// with /proc as the last save folder): no dialog starts there, however the
// folder is named.
TEST(ImageFiles, DialogsNeverStartInAPseudoFileSystem)
{
    apptesting::application();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("to-proc"));
    // A link to /proc must count as pseudo, so the check follows the resolved folder rather than
    // its spelling; "/dev/../proc" needs normalising too, while "/devices" and "/processed" share
    // only a text prefix with a pseudo root and must not match.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc"), link));
    struct Row {
        QString folder;
        bool pseudo;
    };
    const Row rows[] = {
        {QStringLiteral("/proc"), true},
        {QStringLiteral("/proc/self/fd"), true},
        {QStringLiteral("/sys/"), true},
        {QStringLiteral("/dev/shm"), true},
        {QStringLiteral("/dev/../proc"), true},
        {link, true},
        {QString(), false},
        {dir.path(), false},
        {QStringLiteral("/devices"), false},
        {QStringLiteral("/processed"), false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(isPseudoFileSystemFolder(row.folder), row.pseudo) << row.folder.toStdString();
    }

    QString started;
    std::unique_ptr<QTimer> timer(whenShown<QFileDialog>([&started](QFileDialog *dialog) {
        started = dialog->directory().absolutePath();
        dialog->reject();
    }));
    QString file;
    EXPECT_EQ(getSaveImageFileName(nullptr, file, QStringLiteral("/proc")), int(QDialog::Rejected));
    // Asked to start in /proc, the save dialog opens in the home folder instead.
    EXPECT_EQ(started, QDir::homePath());
}

namespace {

// Types `text` into the dialog's name box key by key, as a user does, so
// that its completer follows.
void typeKeys(QFileDialog *dialog, const QString &text)
{
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    for (const QChar ch : text) {
        // Key code 0 with the character as text: the line edit inserts the text as typed input, so
        // its completer sees each change.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
    }
}

// True once the model has listed `folder` (of the entries, the sub-folder
// shows under every filter). Asks for no entry by path: that alone would
// make the model look at it.
bool listed(QFileSystemModel *model, const QString &folder)
{
    return model->rowCount(model->index(folder)) > 0;
}

} // namespace

// No dialog opens a file to tell its icon or type: opened in a folder of
// pipes and of a file whose opening waits (as /proc/kmsg does), and with
// another such folder typed into its name box for the completer (as a user
// types /proc/), every dialog lists both and closes, and the watchdog that
// frees such waits never has to.
TEST(ImageFiles, DialogsNeverOpenTheFilesTheyList)
{
    apptesting::application();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("start")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("typed")));
    testsupport::BlockingFolder start(dir.filePath(QStringLiteral("start")));
    testsupport::BlockingFolder typed(dir.filePath(QStringLiteral("typed")));
    // Without a lease the test still runs over the pipes alone, printing a note instead of
    // skipping.
    if (!start.leased()) {
        std::printf("note: no file lease here; only the pipes are tried\n");
    }
    struct Row {
        const char *name;
        std::function<int()> run;
        // The folder dialog's completer lists nothing: it goes there.
        bool completes;
    };
    const QString folder = start.path();
    const Row rows[] = {
        {"save",
         [&folder] {
             QString file;
             return getSaveImageFileName(nullptr, file, folder);
         },
         true},
        {"open",
         [&folder] {
             QStringList files;
             return getOpenImageFileNames(nullptr, files, folder, QFileDialog::ExistingFiles);
         },
         true},
        {"folder",
         [&folder] {
             QString chosen;
             return chooseFolder(nullptr, chosen, folder);
         },
         false},
        {"open by formats",
         [&folder] {
             QStringList files;
             return getOpenImageFileNamesByFormats(nullptr, files, folder, QFileDialog::ExistingFiles);
         },
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Both watchdogs get 10000 ms per row and are disarmed at its end; disarm is expected to
        // report false, meaning neither had to free a blocked open.
        testsupport::BlockWatchdog watchdog(typed, 10000);
        testsupport::BlockWatchdog startWatchdog(start, 10000);
        bool listedBoth = false;
        std::unique_ptr<QTimer> timer(whenShown<QFileDialog>([&](QFileDialog *dialog) {
            auto *model = dialog->findChild<QFileSystemModel *>();
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(dialog->directory().absolutePath(), start.path());
            // The start folder must be listed before typing begins, so the typed folder's loading
            // is observed on its own.
            const bool startListed = testsupport::waitUntil([&] { return listed(model, start.path()); });
            QStringList loaded;
            // The connection has the dialog as context and is cut before the reject, so `loaded`,
            // a local of this step, is not written once the step has returned.
            const QMetaObject::Connection collect = QObject::connect(
                model, &QFileSystemModel::directoryLoaded, dialog, [&loaded](const QString &path) { loaded << path; });
            // The "/i" after the folder makes the completer list that folder's contents, as typing
            // a path into it would.
            typeKeys(dialog, typed.path() + QStringLiteral("/i"));
            if (!row.completes) {
                // The folder dialog's completer lists nothing, so the dialog is sent to the typed
                // folder directly.
                dialog->setDirectory(typed.path());
            }
            // Counts only when the model has both reported the typed folder as loaded and shows
            // entries in it.
            listedBoth = startListed && testsupport::waitUntil([&] {
                             return loaded.contains(typed.path()) && listed(model, typed.path());
                         });
            QObject::disconnect(collect);
            dialog->reject();
        }));
        // Each dialog ends Rejected because the step rejects it after its checks.
        EXPECT_EQ(row.run(), int(QDialog::Rejected));
        EXPECT_TRUE(listedBoth);
        // Both stopped only now: closing the dialog ends its model's worker,
        // which would wait for a blocked read too.
        EXPECT_FALSE(watchdog.disarm());
        EXPECT_FALSE(startWatchdog.disarm());
    }
}
