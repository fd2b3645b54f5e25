#pragma once
// The folder browser of the photo-selection frame: folders only, one column
// without a header, from the top of the file system, each folder's
// sub-folders sorted by name ignoring case; only a folder holding a
// sub-folder carries an expand mark. The system's pseudo-filesystems (/proc,
// /sys, /dev) are not shown: no photo lives there, and reading some of
// their files never returns.
//
// Thread contract: GUI thread only.

#include <QFileSystemModel>
#include <QTreeView>

// Tells icons and types by name and kind alone (see VtFileIconProvider):
// nothing in a listed folder is opened.
class FileSystemModel : public QFileSystemModel {
    Q_OBJECT
public:
    explicit FileSystemModel(QObject *parent = nullptr);

    // True for the top of the tree; for a folder, whether it holds at least
    // one entry the model's filter admits (with the tree's filter: a folder).
    // A folder of the system's pseudo-filesystems (/proc, /sys, /dev, also
    // through a link) has none: they are not listed.
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
};

class FileSystemTree : public QTreeView {
    Q_OBJECT
public:
    explicit FileSystemTree(QWidget *parent = nullptr);

    FileSystemModel *fileSystemModel() const { return m_fileSystemModel; }

signals:
    void dropOp(Qt::KeyboardModifiers keyMods, bool dirOp, QString cpMvDirPath);

public slots:
    void resizeTreeColumn(const QModelIndex &index);

private slots:
    // Hides the rows of the pseudo-filesystems' folders as they arrive.
    void hidePseudoFileSystemRows(const QModelIndex &parent, int first, int last);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    FileSystemModel *m_fileSystemModel = nullptr;
    QModelIndex m_dragSourceIndex;
    int m_dirFilters = QDir::AllDirs | QDir::NoDotAndDotDot;
};
