#include "filesystemtree.h"

#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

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
    m_fileSystemModel->setRootPath(QDir::homePath());
    m_fileSystemModel->setFilter(QDir::Filters(m_dirFilters));

    setModel(m_fileSystemModel);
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
