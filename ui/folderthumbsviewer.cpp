#include "folderthumbsviewer.h"

#include "vtphotoreader.h"
#include "vtstitchmessages.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTime>
#include <QWheelEvent>

namespace {

// Shared by every grid of the process.
int s_lastScrollValue = 0;

} // namespace

FolderThumbsViewer::FolderThumbsViewer(QWidget *parent) : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setResizeMode(QListView::Adjust);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(false);

    m_thumbsModel = new QStandardItemModel(this);
    m_thumbsModel->setSortRole(SortRole);
    setModel(m_thumbsModel);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &FolderThumbsViewer::loadVisibleThumbs);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &) { onSelectionChanged(selected); });

    m_loadingIcon = makeIconThumb(QStringLiteral(":/sk/icon/icon_loading.png"));
    VtPhotoReader::installAllocationLimit();
    m_thumbRead = &FolderThumbsViewer::readScaledImage;
    m_reader = std::make_unique<VtThumbReader>();
}

FolderThumbsViewer::~FolderThumbsViewer()
{
    // Does not wait for a read in flight: it ends in the background and
    // its thumbnail is never placed.
    m_reader.reset();
}

void FolderThumbsViewer::setThumbRead(ThumbRead read)
{
    m_thumbRead = read ? std::move(read) : ThumbRead(&FolderThumbsViewer::readScaledImage);
}

QStringList FolderThumbsViewer::imagePatterns()
{
    return {QStringLiteral("*.bmp"),  QStringLiteral("*.jpeg"), QStringLiteral("*.jpg"),  QStringLiteral("*.tif"),
            QStringLiteral("*.tiff"), QStringLiteral("*.png"),  QStringLiteral("*.heic"), QStringLiteral("*.arw"),
            QStringLiteral("*.sr2"),  QStringLiteral("*.srf"),  QStringLiteral("*.nef"),  QStringLiteral("*.nrw"),
            QStringLiteral("*.dng"),  QStringLiteral("*.orf"),  QStringLiteral("*.crw"),  QStringLiteral("*.cr2"),
            QStringLiteral("*.cr3"),  QStringLiteral("*.raw"),  QStringLiteral("*.rw2"),  QStringLiteral("*.pef"),
            QStringLiteral("*.raf"),  QStringLiteral("*.mrw")};
}

QSize FolderThumbsViewer::fitSize(QSize size, QSize box)
{
    if (size.width() > box.width() || size.height() > box.height()) {
        const double k = std::min(double(box.width()) / size.width(), double(box.height()) / size.height());
        return QSize(int(size.width() * k), int(size.height() * k));
    }
    return size;
}

QImage FolderThumbsViewer::readScaledImage(const QString &path, QSize box, QSize &size, VtPhotoReader::Error *error,
                                           const imageplugins::ReadStop &stop)
{
    size = QSize(-1, -1);
    if (error) {
        *error = VtPhotoReader::Error::None;
    }
    // The photo's upright size from its header, through the same gate as
    // every other read: a photo refused there (a folder, a pipe, a side
    // too long) is never decoded and shows the error picture.
    const VtPhotoReader::Declared header = VtPhotoReader::declared(path, 0);
    if (header.error != VtPhotoReader::Error::None) {
        if (error) {
            *error = header.error;
        }
        return QImage();
    }
    const QSize declared = header.full;
    int shift = 0;
    if (declared.isValid()) {
        const int longest = std::max(declared.width(), declared.height());
        const int wanted = std::max(box.width(), box.height());
        while (shift < 2 && (longest >> (shift + 1)) >= wanted) {
            ++shift;
        }
    }
    // The photo reader keeps the finite allocation limit, refuses damaged
    // files and checks the decoded size against the declared one. A
    // thumbnail holds little while it is read: the reader takes the road
    // that holds least (a large colour PNG or JPEG is reduced as it is
    // decoded), and a photo that every road would hold more for (a huge
    // grey PNG, decoded whole before it can be reduced, or a large
    // progressive JPEG, whose coefficients the decoder keeps whole) is
    // refused from its header at once as too large.
    const VtPhotoReader::Result result =
        VtPhotoReader::readWithin(path, shift, VtPhotoReader::ThumbnailBudgetBytes, stop);
    if (result.image.isNull()) {
        if (error) {
            *error = result.error;
        }
        return QImage();
    }
    size = declared.isValid() && declared.width() > 0 && declared.height() > 0
               ? declared
               : QSize(result.image.width() << shift, result.image.height() << shift);
    // A very long, thin photo keeps at least one pixel across.
    const QSize target = fitSize(result.image.size(), box).expandedTo(QSize(1, 1));
    if (target == result.image.size()) {
        return result.image;
    }
    const bool thin = result.image.size().scaled(target, Qt::KeepAspectRatio).isEmpty();
    return result.image.scaled(target, thin ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QPixmap FolderThumbsViewer::paintThumb(const QImage &image) const
{
    const double s = m_thumbSize * devicePixelRatioF();
    const int edge = static_cast<int>(s);
    QPixmap pixmap(edge, edge);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int side = int(s - 2 * thumbMargin);
    QIcon(QPixmap::fromImage(image)).paint(&painter, QRect(thumbMargin, 0, side, side), Qt::AlignCenter);
    return pixmap;
}

QPixmap FolderThumbsViewer::makeThumb(const QString &path, QSize &size, VtPhotoReader::Error *error) const
{
    const double s = m_thumbSize * devicePixelRatioF();
    const QImage image = readScaledImage(path, QSize(int(s), int(s)), size, error);
    if (image.isNull()) {
        return QPixmap();
    }
    return paintThumb(image);
}

QPixmap FolderThumbsViewer::makeIconThumb(const QString &resource) const
{
    return paintThumb(QImage(resource));
}

void FolderThumbsViewer::reloadThumbs()
{
    m_isBusy = true;
    emit busy(true);
    resetThumbs();
    applyFolderFilters();
    fillThumbs();
    updateThumbsCount();
    loadVisibleThumbs(0);
    emit busy(false);
    m_isBusy = false;
}

void FolderThumbsViewer::resetThumbs()
{
    m_thumbsModel->clear();
    m_currentIndex = QModelIndex();
    setIconSize(QSize(m_thumbSize, m_thumbSize));
    setSpacing(fontMetrics().height());
    if (m_scrollToTopOnReload) {
        scrollToTop();
    }
    m_abortLoad = false;
    m_firstLoadRow = -1;
    m_lastLoadRow = -1;
    dropReads();
}

void FolderThumbsViewer::applyFolderFilters()
{
    m_fileFilters = imagePatterns();
    m_thumbsDir.setNameFilters(m_fileFilters);
    m_thumbsDir.setFilter(QDir::Files);
    m_thumbsDir.setPath(m_folderPath);
    int flags = m_thumbsSortFlags;
    // By time, by size or unsorted: newest, largest or last first.
    if (flags & (QDir::Time | QDir::Size)) {
        flags ^= QDir::Reversed;
    }
    m_thumbsDir.setSorting(QDir::SortFlags(flags));
}

void FolderThumbsViewer::fillThumbs()
{
    m_fileInfoList = m_folderPath.isEmpty() ? QList<QFileInfo>() : m_thumbsDir.entryInfoList();
    const int textHeight = int(1.5 * fontMetrics().height());
    const QIcon loading(m_loadingIcon);
    for (int i = 0; i < m_fileInfoList.size(); ++i) {
        const QFileInfo &info = m_fileInfoList.at(i);
        auto *item = new QStandardItem;
        item->setData(false, LoadedRole);
        item->setData(i, SortRole);
        item->setData(info.filePath(), PathRole);
        item->setData(int(Qt::AlignTop | Qt::AlignHCenter), Qt::TextAlignmentRole);
        item->setData(QSize(m_thumbSize, m_thumbSize + textHeight), Qt::SizeHintRole);
        item->setData(info.fileName(), Qt::DisplayRole);
        item->setData(loading, Qt::DecorationRole);
        m_thumbsModel->appendRow(item);
        if ((i + 1) % 100 == 0) {
            QApplication::processEvents();
        }
    }
    if (m_thumbsModel->rowCount() > 0 && !selectionModel()->hasSelection()) {
        if (setCurrentRow(0)) {
            selectCurrentRow();
        }
    }
}

void FolderThumbsViewer::updateThumbsCount()
{
    emit countChanged(m_thumbsModel->rowCount());
    m_thumbsDir.setPath(m_folderPath);
}

bool FolderThumbsViewer::rowVisible(int row) const
{
    const QRect rect = visualRect(m_thumbsModel->index(row, 0));
    const QRect viewportRect(0, 0, viewport()->width(), viewport()->height());
    return viewportRect.contains(QPoint(0, rect.top() + rect.height() + 1));
}

int FolderThumbsViewer::firstVisibleThumb() const
{
    for (int row = 0; row < m_thumbsModel->rowCount(); ++row) {
        if (rowVisible(row)) {
            return row;
        }
    }
    return -1;
}

int FolderThumbsViewer::lastVisibleThumb() const
{
    for (int row = m_thumbsModel->rowCount() - 1; row >= 0; --row) {
        if (rowVisible(row)) {
            return row;
        }
    }
    return -1;
}

void FolderThumbsViewer::loadVisibleThumbs(int scrollBarValue)
{
    m_scrollingDown = scrollBarValue >= s_lastScrollValue;
    s_lastScrollValue = scrollBarValue;
    int first = firstVisibleThumb();
    int last = lastVisibleThumb();
    if (m_abortLoad || first < 0 || last < 0) {
        return;
    }
    const int extra = (thumbPagesReadAhead + 1) * (last - first);
    if (m_scrollingDown) {
        last += extra;
    } else {
        last += 10;
        first = std::max(0, first - extra);
    }
    if (last >= m_thumbsModel->rowCount()) {
        last = m_thumbsModel->rowCount() - 1;
    }
    if (first == m_firstLoadRow && last == m_lastLoadRow) {
        return;
    }
    m_firstLoadRow = first;
    m_lastLoadRow = last;
    loadThumbsRange();
}

void FolderThumbsViewer::loadThumbsRange()
{
    // The rows of the range not read yet, in reading order, take the place
    // of those still wanted from the range before; the read in flight goes
    // on, as its row is of the folder shown.
    m_wantedRows.clear();
    const int rowCount = m_thumbsModel->rowCount();
    const int step = m_scrollingDown ? 1 : -1;
    const int start = m_scrollingDown ? m_firstLoadRow : m_lastLoadRow;
    const int end = m_scrollingDown ? m_lastLoadRow + 1 : m_firstLoadRow - 1;
    for (int row = start; row != end; row += step) {
        if (row < 0 || row >= rowCount) {
            break;
        }
        const QStandardItem *item = m_thumbsModel->item(row);
        if (item && !item->data(LoadedRole).toBool() && row != m_readingRow) {
            m_wantedRows.append(row);
        }
    }
    m_abortLoad = false;
    readNextThumb();
}

void FolderThumbsViewer::stopLoading()
{
    m_abortLoad = true;
    dropReads();
}

void FolderThumbsViewer::dropReads()
{
    m_reader->drop();
    m_wantedRows.clear();
    m_readingRow = -1;
}

void FolderThumbsViewer::readNextThumb()
{
    while (m_readingRow < 0 && !m_wantedRows.isEmpty()) {
        const int row = m_wantedRows.takeFirst();
        const QStandardItem *item = m_thumbsModel->item(row);
        if (!item || item->data(LoadedRole).toBool()) {
            continue;
        }
        m_readingRow = row;
        const QString path = item->data(PathRole).toString();
        const int edge = int(m_thumbSize * devicePixelRatioF());
        const QSize box(edge, edge);
        // The work takes its path, box and read by value and touches
        // nothing of the grid; only its delivery, on this thread, does.
        m_reader->request(
            [this, read = m_thumbRead, path, box, row](const imageplugins::ReadStop &stop) -> VtThumbReader::Delivery {
                QSize size(-1, -1);
                VtPhotoReader::Error error = VtPhotoReader::Error::None;
                const QImage image = read(path, box, size, &error, stop);
                return [this, row, path, image, size, error] { placeThumb(row, path, image, size, error); };
            });
    }
}

void FolderThumbsViewer::placeThumb(int row, const QString &path, const QImage &image, QSize size,
                                    VtPhotoReader::Error error)
{
    m_readingRow = -1;
    QStandardItem *item = m_thumbsModel->item(row);
    // A read is stopped only when it is dropped, so its delivery never
    // comes here; were it to, the photo would say nothing and keep its
    // placeholder, to be read afresh.
    if (item && !item->data(LoadedRole).toBool() && error != VtPhotoReader::Error::Stopped) {
        const QString name = QFileInfo(path).fileName();
        if (image.isNull()) {
            // The tooltip says why: too large to be read for a thumbnail,
            // damaged, cut short, of a kind that cannot be read.
            item->setData(QIcon(makeIconThumb(QStringLiteral(":/sk/icon/icon_loading_error.png"))), Qt::DecorationRole);
            item->setData(QStringLiteral("%1\r\n%2").arg(name, VtStitchMessages::photoRefusalText(error)),
                          Qt::ToolTipRole);
        } else {
            item->setData(QIcon(paintThumb(image)), Qt::DecorationRole);
            item->setData(QStringLiteral("%1\r\n%2 x %3 Pix").arg(name).arg(size.width()).arg(size.height()),
                          Qt::ToolTipRole);
        }
        // Not read again until the next reload, whether it could be read
        // or not.
        item->setData(true, LoadedRole);
    }
    readNextThumb();
}

QStringList FolderThumbsViewer::selectedFiles() const
{
    QStringList files;
    const QModelIndexList indexes = selectionModel()->selectedIndexes();
    for (auto it = indexes.crbegin(); it != indexes.crend(); ++it) {
        files << it->data(PathRole).toString();
    }
    return files;
}

void FolderThumbsViewer::onSelectionChanged(const QItemSelection &)
{
    const QModelIndexList indexes = selectionModel()->selectedIndexes();
    const int n = int(indexes.size());
    if (n == 1) {
        m_currentRow = std::max(0, indexes.first().row());
    }
    emit selectionCountChanged(n);
}

void FolderThumbsViewer::invertSelection()
{
    for (int row = 0; row < m_thumbsModel->rowCount(); ++row) {
        selectionModel()->select(m_thumbsModel->index(row, 0), QItemSelectionModel::Toggle);
    }
}

bool FolderThumbsViewer::setCurrentRow(int row)
{
    QStandardItem *item = m_thumbsModel->item(row);
    if (!item) {
        return false;
    }
    m_currentIndex = item->index();
    m_currentRow = row;
    return true;
}

void FolderThumbsViewer::selectCurrentRow()
{
    if (m_currentIndex.isValid() && m_thumbsModel->rowCount() > 0) {
        scrollTo(m_currentIndex, QAbstractItemView::EnsureVisible);
        setCurrentIndex(m_currentIndex);
    }
}

int FolderThumbsViewer::nextRow() const
{
    return m_currentRow + 1 < m_thumbsModel->rowCount() ? m_currentRow + 1 : -1;
}

int FolderThumbsViewer::previousRow() const
{
    return m_currentRow - 1;
}

int FolderThumbsViewer::lastRow() const
{
    return m_thumbsModel->rowCount() - 1;
}

int FolderThumbsViewer::randomRow() const
{
    const int rows = m_thumbsModel->rowCount();
    return rows > 0 ? int(QRandomGenerator::global()->bounded(rows)) : -1;
}

void FolderThumbsViewer::mousePressEvent(QMouseEvent *event)
{
    QListView::mousePressEvent(event);
}

void FolderThumbsViewer::setEmptyHint(const QString &hint)
{
    m_emptyHint = hint;
    viewport()->update();
}

void FolderThumbsViewer::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (m_emptyHint.isEmpty() || m_thumbsModel->rowCount() > 0) {
        return;
    }
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(thumbMargin, thumbMargin, -thumbMargin, -thumbMargin),
                     Qt::AlignCenter | Qt::TextWordWrap, m_emptyHint);
}

void FolderThumbsViewer::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    if (event->angleDelta().y() < 0) {
        bar->setValue(bar->value() + m_thumbSize);
    } else {
        bar->setValue(bar->value() - m_thumbSize);
    }
    event->accept();
}

void FolderThumbsViewer::startDrag(Qt::DropActions)
{
    // Thumbnails are not dragged out of the grid.
}
