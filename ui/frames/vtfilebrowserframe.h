#pragma once
// VtFileBrowserFrame: the list of photos the user added through the
// open-file dialog. Each photo becomes an item (file name, its reader and
// path in the item's data) and gets its thumbnail tile and tooltip from a
// VtFileReadingThread run on the frame's pool of at most 5 threads.
//
// Thread contract: GUI thread only; the readers run on the pool and report
// through queued connections. A tile lands on the item of the photo its
// reader was made for, whatever rows were removed meanwhile. Readers are
// freed on the GUI thread once they have ended (reported or aborted);
// readers never started are taken off the pool and freed at once; the
// destructor waits for the pool and frees the rest.

#include <QFrame>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QThreadPool>

class QListWidget;
class QListWidgetItem;
class VtFileReadingThread;

class VtFileBrowserFrame : public QFrame {
    Q_OBJECT
public:
    // Item data roles.
    static constexpr int ReaderRole = Qt::UserRole + 1;
    static constexpr int PathRole = Qt::UserRole + 2;

    explicit VtFileBrowserFrame(QWidget *parent = nullptr);
    ~VtFileBrowserFrame() override;

    // Runs the open dialog in `startFolder` and adds what it gives; returns
    // the dialog's whole list (empty when cancelled).
    QStringList addFiles(const QString &startFolder);
    // Adds each path that is a supported photo and not listed yet (letter
    // case ignored), in order.
    void addPaths(const QStringList &paths);
    // Removes the selected photos, aborting their readers.
    void removeSelected();
    // The paths of the selected items, in the order of selectedItems.
    QStringList selectedPaths() const;
    const QStringList &paths() const { return m_paths; }
    QListWidget *listWidget() const { return m_list; }
    // Readers started and not freed yet.
    int pendingReaders() const { return m_readers.size(); }

protected:
    virtual void setupFrame();

    QThreadPool m_pool;
    QStringList m_paths;
    QListWidget *m_list = nullptr;

private:
    void onReadFinished(VtFileReadingThread *reader, const QImage &tile, const QSize &originalSize);
    void releaseReader(VtFileReadingThread *reader);
    QListWidgetItem *itemOf(VtFileReadingThread *reader) const;

    QSet<VtFileReadingThread *> m_readers;
};
