/*
 * Keeps the photo list: each added path gets a list item and a thumbnail reader queued on the
 * frame's pool. The reader's pointer is stored in the item, so its tile finds the right row, and
 * in m_readers, the set of readers the frame still owns. A reader is freed by releaseReader once
 * its queued ended call arrives, by removeSelected if it never started, or else by the destructor.
 */
#include "vtfilebrowserframe.h"

#include "vtfilereadingthread.h"
#include "vtimagefiles.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>

VtFileBrowserFrame::VtFileBrowserFrame(QWidget *parent) : QFrame(parent, Qt::WindowFlags())
{
    // At most five photos are decoded at once; the rest wait in the pool's queue.
    m_pool.setMaxThreadCount(5);
}

VtFileBrowserFrame::~VtFileBrowserFrame()
{
    // Readers still queued never run; the running ones are waited for.
    for (VtFileReadingThread *reader : std::as_const(m_readers)) {
        reader->abort();
    }
    // clear drops the queued readers before waitForDone, so only the running ones are waited for;
    // auto-delete is off, so the pool frees none of them and qDeleteAll does.
    m_pool.clear();
    m_pool.waitForDone();
    qDeleteAll(m_readers);
    m_readers.clear();
}

void VtFileBrowserFrame::setupFrame() {}

QStringList VtFileBrowserFrame::addFiles(const QString &startFolder)
{
    QStringList chosen;
    if (getOpenImageFileNames(this, chosen, startFolder, QFileDialog::ExistingFiles) != QDialog::Accepted) {
        return QStringList();
    }
    addPaths(chosen);
    return chosen;
}

void VtFileBrowserFrame::addPaths(const QStringList &paths)
{
    if (!m_list) {
        return;
    }
    const double ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    for (const QString &path : paths) {
        // Paths are compared ignoring case, so C:/a.JPG after c:/a.jpg is skipped.
        if (m_paths.contains(path, Qt::CaseInsensitive) || !isSupportedImageFile(path)) {
            continue;
        }
        m_paths.append(path);
        auto *item = new QListWidgetItem;
        item->setData(Qt::SizeHintRole, QSize(120, 140));
        item->setData(Qt::TextAlignmentRole, int(Qt::AlignCenter));
        item->setData(Qt::DisplayRole, QFileInfo(path).fileName());
        m_list->addItem(item);

        // The index is the path's position when it is added; it goes stale once photos are
        // removed, which is why tiles are matched by reader instead.
        auto *reader = new VtFileReadingThread(path, m_paths.size() - 1);
        // The frame owns the reader: with auto-delete on, the pool would also delete it after
        // run(), and releaseReader would free it a second time.
        reader->setAutoDelete(false);
        reader->setDevicePixelRatio(ratio);
        connect(reader, &VtFileReadingThread::readFinished, this,
                [this, reader](const QImage &tile, int, const QSize &originalSize) {
                    onReadFinished(reader, tile, originalSize);
                });
        // Freed here on the GUI thread once run() has ended; a frame gone by
        // then has freed it in its destructor, and the call is dropped.
        reader->setEndedHandler([this](VtFileReadingThread *ended) {
            QMetaObject::invokeMethod(
                this, [this, ended]() { releaseReader(ended); }, Qt::QueuedConnection);
        });
        m_readers.insert(reader);
        item->setData(ReaderRole, QVariant::fromValue(static_cast<void *>(reader)));
        item->setData(PathRole, path);
        m_pool.start(reader, 0);
    }
}

QListWidgetItem *VtFileBrowserFrame::itemOf(VtFileReadingThread *reader) const
{
    if (!m_list || !reader) {
        return nullptr;
    }
    // A linear scan of every row for each tile or release.
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (item->data(ReaderRole).value<void *>() == reader) {
            return item;
        }
    }
    return nullptr;
}

void VtFileBrowserFrame::onReadFinished(VtFileReadingThread *reader, const QImage &tile, const QSize &originalSize)
{
    // Found by its reader, never by the row it had when added: rows move
    // when photos are removed.
    QListWidgetItem *item = itemOf(reader);
    if (!item) {
        return;
    }
    item->setData(Qt::DecorationRole, QIcon(QPixmap::fromImage(tile)));
    item->setData(Qt::ToolTipRole, QStringLiteral("%1\r\n%2 x %3")
                                       .arg(item->data(Qt::DisplayRole).toString())
                                       .arg(originalSize.width())
                                       .arg(originalSize.height()));
}

void VtFileBrowserFrame::releaseReader(VtFileReadingThread *reader)
{
    // False when the reader is no longer owned, so no reader is deleted twice.
    if (!m_readers.remove(reader)) {
        return;
    }
    if (QListWidgetItem *item = itemOf(reader)) {
        // The item drops the pointer so that a later reader given the same address cannot be
        // matched to it.
        item->setData(ReaderRole, QVariant::fromValue(static_cast<void *>(nullptr)));
    }
    delete reader;
}

void VtFileBrowserFrame::removeSelected()
{
    if (!m_list) {
        return;
    }
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    for (QListWidgetItem *item : selected) {
        auto *reader = static_cast<VtFileReadingThread *>(item->data(ReaderRole).value<void *>());
        if (reader && m_readers.contains(reader)) {
            reader->abort();
            // Never started: it will not end by itself.
            if (m_pool.tryTake(reader)) {
                m_readers.remove(reader);
                delete reader;
            }
        }
        // The item's stored path is the same string appended to m_paths, so an exact match finds
        // it.
        const int at = m_paths.indexOf(item->data(PathRole).toString());
        if (at >= 0) {
            m_paths.removeAt(at);
        }
        m_list->setItemWidget(item, nullptr);
        delete item;
    }
}

QStringList VtFileBrowserFrame::selectedPaths() const
{
    QStringList paths;
    if (!m_list) {
        return paths;
    }
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    for (const QListWidgetItem *item : selected) {
        paths.append(item->data(PathRole).toString());
    }
    return paths;
}
