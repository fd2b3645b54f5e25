#pragma once
// The thumbnail grid of the photo-selection frame: lists the image files of
// one folder with a placeholder each, then reads real thumbnails only for
// the rows around the visible ones, one file at a time on its thumbnail
// reader, and places each one as it arrives. Its selection is the set of
// photos handed to the stitch.
//
// Thread contract: the grid is the GUI thread's. Only the reading of a
// thumbnail (readScaledImage, or the read set by setThumbRead) runs on the
// reader's pooled thread, with the path and the box taken by value; the
// picture is placed on the GUI thread. A reload, stopLoading and the
// destructor drop every read asked before: nothing of a folder no longer
// shown is placed, and a read in flight is told to stop and ends in the
// background, early where its decoder lets it.

#include "vtphotoreader.h"
#include "vtthumbreader.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelection>
#include <QListView>
#include <QPixmap>
#include <QStandardItemModel>

#include <functional>
#include <memory>

class FolderThumbsViewer : public QListView {
    Q_OBJECT
public:
    enum Role {
        SortRole = Qt::UserRole + 2,
        PathRole = Qt::UserRole + 1,
        LoadedRole = Qt::UserRole + 3,
    };
    static constexpr int thumbMargin = 10;
    static constexpr int thumbPagesReadAhead = 2;
    static constexpr int defaultThumbSize = 120;

    explicit FolderThumbsViewer(QWidget *parent = nullptr);
    ~FolderThumbsViewer() override;

    // The name patterns of the listing, matched without regard to case.
    static QStringList imagePatterns();
    // `size` shrunk to fit `box` keeping its aspect ratio; never enlarged.
    static QSize fitSize(QSize size, QSize box);
    // Reads the photo at `path` at most `box` large, upright. `size` gets the
    // photo's own size; a file that is no readable photo (not a regular file,
    // damaged, too large) gives a null image, and `error`, when given, why.
    // A read stopped by `stop` ends early with a null image and
    // Error::Stopped.
    static QImage readScaledImage(const QString &path, QSize box, QSize &size, VtPhotoReader::Error *error = nullptr,
                                  const imageplugins::ReadStop &stop = imageplugins::ReadStop());
    // How a thumbnail is read, on the reader's thread: readScaledImage
    // unless set otherwise (the tests hold a read at a gate with it). The
    // stop is the reader's for this read.
    using ThumbRead = std::function<QImage(const QString &path, QSize box, QSize &size, VtPhotoReader::Error *error,
                                           const imageplugins::ReadStop &stop)>;
    void setThumbRead(ThumbRead read);

    // Shows folderPath anew: lists it, makes the first item current and
    // selected, and loads the visible thumbnails.
    void reloadThumbs();
    // The selected paths, from the last entry of the selected-index list to
    // the first.
    QStringList selectedFiles() const;

    // One line shown in the middle of the grid while it holds no photo.
    void setEmptyHint(const QString &hint);
    QString emptyHint() const { return m_emptyHint; }

    void setFolderPath(const QString &path) { m_folderPath = path; }
    QString folderPath() const { return m_folderPath; }
    void setScrollToTopOnReload(bool scroll) { m_scrollToTopOnReload = scroll; }
    bool scrollToTopOnReload() const { return m_scrollToTopOnReload; }
    // Stops the loading and drops every thumbnail read asked so far.
    void stopLoading();
    bool isBusy() const { return m_isBusy; }
    // True while thumbnails are asked for and not yet placed.
    bool isLoading() const { return m_readingRow >= 0 || !m_wantedRows.isEmpty(); }
    VtThumbReader &thumbReader() { return *m_reader; }
    int thumbsSortFlags() const { return m_thumbsSortFlags; }
    void setThumbsSortFlags(int flags) { m_thumbsSortFlags = flags; }
    int thumbSize() const { return m_thumbSize; }
    QStandardItemModel *thumbsModel() const { return m_thumbsModel; }

    // A thumbnail of `thumbSize` at the view's pixel ratio; null when the
    // file cannot be read, and `error`, when given, why. `size` gets the
    // photo's size.
    QPixmap makeThumb(const QString &path, QSize &size, VtPhotoReader::Error *error = nullptr) const;

    // A thumbnail of a built-in picture (the placeholder, the error picture).
    QPixmap makeIconThumb(const QString &resource) const;

    bool setCurrentRow(int row);
    void selectCurrentRow();
    int currentRow() const { return m_currentRow; }
    void setCurrentRowValue(int row) { m_currentRow = row < 0 ? 0 : row; }
    int nextRow() const;
    int previousRow() const;
    int lastRow() const;
    int randomRow() const;

signals:
    void selectionCountChanged(int selection);
    void countChanged(int count);
    void busy(bool busy);

public slots:
    void loadVisibleThumbs(int scrollBarValue = 0);
    void onSelectionChanged(const QItemSelection &selection);
    void invertSelection();

private slots:
    void loadThumbsRange();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void resetThumbs();
    void applyFolderFilters();
    void fillThumbs();
    void updateThumbsCount();
    int firstVisibleThumb() const;
    int lastVisibleThumb() const;
    bool rowVisible(int row) const;
    QPixmap paintThumb(const QImage &image) const;
    // Drops what is asked of the reader and what waits to be asked.
    void dropReads();
    // Asks the reader for the next wanted row when none is being read.
    void readNextThumb();
    // Places the thumbnail of `row` read on the reader's thread.
    void placeThumb(int row, const QString &path, const QImage &image, QSize size, VtPhotoReader::Error error);

    QDir m_thumbsDir;
    QStringList m_fileFilters;
    QStandardItemModel *m_thumbsModel = nullptr;
    int m_thumbsSortFlags = QDir::IgnoreCase;
    int m_thumbSize = defaultThumbSize;
    bool m_isBusy = false;
    QList<QFileInfo> m_fileInfoList;
    QModelIndex m_currentIndex;
    bool m_abortLoad = false;
    bool m_scrollToTopOnReload = false;
    int m_currentRow = 0;
    bool m_scrollingDown = false;
    int m_firstLoadRow = -1;
    int m_lastLoadRow = -1;
    QString m_folderPath;
    QPixmap m_loadingIcon;
    QString m_emptyHint;
    // The rows still to be read, in reading order, and the row whose read
    // is with the reader (-1: none).
    QList<int> m_wantedRows;
    int m_readingRow = -1;
    ThumbRead m_thumbRead;
    std::unique_ptr<VtThumbReader> m_reader;
};
