#include "filesystemtree.h"

#include "vtfileiconprovider.h"
#include "vtimagefiles.h"

#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

FileSystemModel::FileSystemModel(QObject *parent) : QFileSystemModel(parent)
{
    // Before anything is listed: the toolkit's own provider reads files.
    setIconProvider(VtFileIconProvider::instance());
}

bool FileSystemModel::hasChildren(const QModelIndex &parent) const
{
    if (parent.column() > 0) {
        return false;
    }
    if (!parent.isValid()) {
        return true;
    }
    if (flags(parent) & Qt::ItemNeverHasChildren) {
        return false;
    }
    if (isPseudoFileSystemFolder(filePath(parent))) {
        return false;
    }
    QDirIterator it(filePath(parent), filter() | QDir::NoDotAndDotDot, QDirIterator::NoIteratorFlags);
    return it.hasNext();
}

FileSystemTree::FileSystemTree(QWidget *parent) : QTreeView(parent)
{
    setAcceptDrops(true);
    setDragEnabled(true);
    // Switches both off again: folders are neither dragged nor dropped.
    setDragDropMode(QAbstractItemView::NoDragDrop);

    m_fileSystemModel = new FileSystemModel(this);
    // The model keeps the folders below its root path sorted by name
    // (ignoring case) and leaves every other folder in the order the system
    // lists it, with a folder asked for before its parent was listed (the
    // last one opened) first. The tree shows the whole file system from its
    // top: that is its root.
    m_fileSystemModel->setRootPath(QDir::rootPath());
    m_fileSystemModel->setFilter(QDir::Filters(m_dirFilters));

    setModel(m_fileSystemModel);
    // After the view's own handling of new rows.
    connect(m_fileSystemModel, &QAbstractItemModel::rowsInserted, this, &FileSystemTree::hidePseudoFileSystemRows);
    for (int column = 1; column <= 3; ++column) {
        hideColumn(column);
    }
    header()->hide();

    connect(this, &QTreeView::expanded, this, &FileSystemTree::resizeTreeColumn);
    connect(this, &QTreeView::collapsed, this, &FileSystemTree::resizeTreeColumn);
}

void FileSystemTree::resizeTreeColumn(const QModelIndex &)
{
    resizeColumnToContents(0);
}

void FileSystemTree::hidePseudoFileSystemRows(const QModelIndex &parent, int first, int last)
{
    for (int row = first; row <= last; ++row) {
        if (isPseudoFileSystemFolder(m_fileSystemModel->filePath(m_fileSystemModel->index(row, 0, parent)))) {
            setRowHidden(row, parent, true);
        }
    }
}

void FileSystemTree::dragEnterEvent(QDragEnterEvent *event)
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows(0) : QModelIndexList();
    if (rows.isEmpty()) {
        return;
    }
    m_dragSourceIndex = rows.first();
    event->acceptProposedAction();
}

void FileSystemTree::dragMoveEvent(QDragMoveEvent *event)
{
    setCurrentIndex(indexAt(event->position().toPoint()));
}

void FileSystemTree::dropEvent(QDropEvent *event)
{
    if (!event->source()) {
        return;
    }
    const bool dirOp = qstrcmp(event->source()->metaObject()->className(), "FileSystemTree") == 0;
    const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
    const QString path = urls.isEmpty() ? QString() : urls.first().toLocalFile();
    emit dropOp(event->modifiers(), dirOp, path);
    setCurrentIndex(m_dragSourceIndex);
}
