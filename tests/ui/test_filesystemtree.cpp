/*
 * Tests of FileSystemTree and its FileSystemModel: folders only, with hidden folders and /proc,
 * /sys and /dev (or links to them) left out, expand marks only where a visible sub-folder exists,
 * "/" as the single top, case-insensitive order and a first column that widens to fit. The fixture
 * lays out a small scratch tree in SetUp, and each test builds its own tree over it. The model
 * lists folders asynchronously, so the tests turn the event loop with waitUntil until rows or
 * directoryLoaded signals arrive, and rowNames waits until a listing is complete and sorted.
 */
#include "filesystemtree.h"
#include "support_ui.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class FileSystemTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitesting::application();
        ASSERT_TRUE(m_dir.isValid());
        // Layout: filesOnly holds only a file, withSub a visible sub-folder, onlyHidden only a
        // hidden one, .hiddenTop is itself hidden, and deep holds one folder with a long name for
        // the column-width test.
        const QString root = m_dir.path();
        QDir().mkpath(root + "/filesOnly");
        uitesting::writeBytes(root + "/filesOnly/a.jpg", "x");
        QDir().mkpath(root + "/withSub/inner");
        QDir().mkpath(root + "/onlyHidden/.secret");
        QDir().mkpath(root + "/.hiddenTop");
        QDir().mkpath(root + "/deep/a_folder_with_a_rather_long_name_that_needs_room/x");
    }

    // The names of the rows under `folder` as the tree shows them, once the
    // model has listed it (and sorted what it listed).
    static QStringList rowNames(FileSystemModel *model, const QModelIndex &folder, int count)
    {
        QStringList names;
        // Rows arrive in batches and may be unsorted until the listing settles, so the rows are
        // re-read on each pass until there are `count` of them in case-insensitive order. The
        // waitUntil result is not checked: after its timeout the last reading is returned and the
        // caller's comparison shows what differed.
        uitesting::waitUntil([&] {
            names.clear();
            for (int row = 0; row < model->rowCount(folder); ++row) {
                names << model->fileName(model->index(row, 0, folder));
            }
            QStringList sorted = names;
            std::sort(sorted.begin(), sorted.end(),
                      [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
            return names.size() == count && names == sorted;
        });
        return names;
    }

    QTemporaryDir m_dir;
};

TEST_F(FileSystemTreeTest, ExpandMarkOnlyWhereASubFolderExists)
{
    FileSystemTree tree;
    FileSystemModel *model = tree.fileSystemModel();
    EXPECT_TRUE(model->hasChildren(QModelIndex()));
    struct Case {
        const char *folder;
        bool marked;
    };
    // onlyHidden carries no mark because a hidden sub-folder does not count, and withSub/inner is
    // empty.
    const Case cases[] = {{"filesOnly", false}, {"withSub", true}, {"onlyHidden", false}, {"withSub/inner", false}};
    for (const Case &c : cases) {
        const QModelIndex index = model->index(m_dir.path() + "/" + c.folder);
        ASSERT_TRUE(index.isValid()) << c.folder;
        EXPECT_EQ(model->hasChildren(index), c.marked) << c.folder;
        // Other columns never have children.
        EXPECT_FALSE(model->hasChildren(index.siblingAtColumn(1))) << c.folder;
    }
}

TEST_F(FileSystemTreeTest, ListsFoldersOnlyWithoutHiddenOnesInOneColumn)
{
    FileSystemTree tree;
    FileSystemModel *model = tree.fileSystemModel();
    EXPECT_TRUE(tree.isHeaderHidden());
    for (int column = 1; column <= 3; ++column) {
        EXPECT_TRUE(tree.isColumnHidden(column));
    }
    EXPECT_FALSE(tree.dragEnabled());
    EXPECT_FALSE(tree.acceptDrops());

    const QModelIndex root = model->index(m_dir.path());
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    model->fetchMore(root);
    // Four rows means .hiddenTop is left out, since it is the only other entry at the scratch
    // root.
    ASSERT_TRUE(uitesting::waitUntil([&] { return model->rowCount(root) == 4; }));
    QStringList names;
    for (int row = 0; row < model->rowCount(root); ++row) {
        names << model->fileName(model->index(row, 0, root));
    }
    // Sorted here only so the comparison does not depend on order, which a separate test checks.
    names.sort();
    EXPECT_EQ(names, QStringList({"deep", "filesOnly", "onlyHidden", "withSub"}));
}

// /proc, /sys and /dev are not shown under the top of the file system,
// and a link to one of them carries no expand mark.
TEST_F(FileSystemTreeTest, PseudoFileSystemsAreNotListed)
{
    FileSystemTree tree;
    tree.resize(300, 400);
    tree.show();
    FileSystemModel *model = tree.fileSystemModel();
    const QModelIndex top = model->index(QStringLiteral("/"));
    ASSERT_TRUE(top.isValid());
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    tree.expand(top);
    // Rows under "/" are only inserted, and so only hidden, once its listing is done, so this
    // waits for directoryLoaded with "/" as its path.
    ASSERT_TRUE(uitesting::waitUntil([&] {
        for (const QList<QVariant> &signal : loaded) {
            if (signal.value(0).toString() == QStringLiteral("/")) {
                return true;
            }
        }
        return false;
    }));
    struct Case {
        const char *folder;
        bool hidden;
    };
    // /tmp is the control: an ordinary folder under "/" stays shown.
    for (const Case &c : {Case{"/proc", true}, Case{"/sys", true}, Case{"/dev", true}, Case{"/tmp", false}}) {
        const QModelIndex index = model->index(QString::fromLatin1(c.folder));
        EXPECT_EQ(tree.isRowHidden(index.row(), top), c.hidden) << c.folder;
    }

    const QString link = m_dir.path() + "/to-proc";
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc"), link));
    const QModelIndex linked = model->index(link);
    ASSERT_TRUE(linked.isValid());
    // withSub keeping its mark shows the link lost its mark because of where it points, not
    // because marks are missing altogether.
    EXPECT_FALSE(model->hasChildren(linked));
    EXPECT_TRUE(model->hasChildren(model->index(m_dir.path() + "/withSub")));
}

// Each start lists a folder's sub-folders in the same order, by name
// ignoring case, also when a folder further down (the last one opened) was
// asked for before its parent was listed.
TEST_F(FileSystemTreeTest, FoldersAreSortedByNameIgnoringCaseAtEveryStart)
{
    const QString parent = m_dir.path() + "/order";
    for (const char *name : {"delta", "Alpha", "charlie", "Bravo", "echo"}) {
        ASSERT_TRUE(QDir().mkpath(parent + "/" + name + "/inner"));
    }
    const QStringList expected = {"Alpha", "Bravo", "charlie", "delta", "echo"};
    // "" asks for nothing first, "echo" for a child and "delta/inner" for a grandchild, so the
    // model creates those nodes before the parent is listed. Each pass builds a fresh tree,
    // standing in for a new start.
    for (const char *openedFirst : {"", "echo", "delta/inner"}) {
        SCOPED_TRACE(openedFirst);
        FileSystemTree tree;
        tree.resize(300, 400);
        tree.show();
        FileSystemModel *model = tree.fileSystemModel();
        // Skipped for the empty string, the case with nothing asked for first.
        if (*openedFirst) {
            ASSERT_TRUE(model->index(parent + "/" + openedFirst).isValid());
        }
        const QModelIndex folder = model->index(parent);
        model->fetchMore(folder);
        EXPECT_EQ(rowNames(model, folder, 5), expected);
    }
}

// A pseudo-filesystem's folder is hidden wherever it arrives among the rows
// the model inserts at once: alone, or between others.
TEST_F(FileSystemTreeTest, PseudoFileSystemLinksAreHiddenInEveryBatch)
{
    struct Case {
        const char *folder;
        QStringList entries; // "name>target" is a link
        int hiddenRows;
    };
    const Case cases[] = {
        {"alone", {"proc>/proc"}, 1},
        {"among", {"a", "m-sys>/sys", "z", "zz-dev>/dev"}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folderPath = m_dir.path() + "/" + c.folder;
        for (const QString &entry : c.entries) {
            // An entry with one '>' is a link named by its first part and pointing at its second;
            // any other entry is a plain folder.
            const QStringList parts = entry.split('>');
            if (parts.size() == 2) {
                ASSERT_TRUE(QDir().mkpath(folderPath));
                ASSERT_TRUE(QFile::link(parts[1], folderPath + "/" + parts[0]));
            } else {
                ASSERT_TRUE(QDir().mkpath(folderPath + "/" + entry));
            }
        }
        FileSystemTree tree;
        tree.resize(300, 400);
        tree.show();
        FileSystemModel *model = tree.fileSystemModel();
        const QModelIndex folder = model->index(folderPath);
        // Expanding every ancestor makes the tree take in the folder's rows, which is when it
        // hides them.
        for (QModelIndex up = folder; up.isValid(); up = up.parent()) {
            tree.expand(up);
        }
        const QStringList names = rowNames(model, folder, int(c.entries.size()));
        ASSERT_EQ(names.size(), c.entries.size());
        int hidden = 0;
        for (int row = 0; row < names.size(); ++row) {
            // Every link in these cases points at a pseudo-filesystem, so a row should be hidden
            // exactly when it is a link. For "among", m-sys and zz-dev are hidden and a and z are
            // shown, which gives 2.
            const bool link = QFileInfo(folderPath + "/" + names[row]).isSymLink();
            EXPECT_EQ(tree.isRowHidden(row, folder), link) << names[row].toStdString();
            hidden += tree.isRowHidden(row, folder) ? 1 : 0;
        }
        EXPECT_EQ(hidden, c.hiddenRows);
    }
}

TEST_F(FileSystemTreeTest, TopOfTheTreeIsTheFileSystemRoot)
{
    FileSystemTree tree;
    FileSystemModel *model = tree.fileSystemModel();
    ASSERT_GE(model->rowCount(QModelIndex()), 1);
    EXPECT_EQ(model->filePath(model->index(0, 0, QModelIndex())), QStringLiteral("/"));
}

TEST_F(FileSystemTreeTest, FirstColumnWidensAfterAnExpand)
{
    FileSystemTree tree;
    tree.resize(300, 400);
    tree.show();
    FileSystemModel *model = tree.fileSystemModel();
    const QModelIndex deep = model->index(m_dir.path() + "/deep");
    ASSERT_TRUE(deep.isValid());
    // Show the path down to "deep", then fit the column.
    for (QModelIndex up = deep.parent(); up.isValid(); up = up.parent()) {
        tree.expand(up);
    }
    ASSERT_TRUE(uitesting::waitUntil([&] { return model->rowCount(deep.parent()) > 0; }));
    tree.resizeTreeColumn(QModelIndex());
    const int before = tree.columnWidth(0);

    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    tree.expand(deep);
    // The single row is the long-named folder.
    ASSERT_TRUE(uitesting::waitUntil([&] { return model->rowCount(deep) == 1; }));
    ASSERT_TRUE(uitesting::waitUntil([&] { return !loaded.isEmpty(); }));
    // The long name's row arrives with the load; an expand fits the column.
    tree.collapse(deep);
    tree.expand(deep);
    EXPECT_GT(tree.columnWidth(0), before);
}

} // namespace
