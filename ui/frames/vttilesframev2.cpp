/*
 * Builds the folder-driven selection frame. The file-system tree's current row sets the thumbnail
 * grid's folder and the remembered open folder, then posts a reload. Reloads repost themselves
 * while the grid is busy or construction has not finished. The stitch radio group keeps the
 * current mode and shows its hint. Next checks the selection count with countSuitsMode before
 * emitting next. The static count rule is also used by the older frame.
 */
#include "vttilesframev2.h"

#include "filesystemtree.h"
#include "folderthumbsviewer.h"
#include "qtoast.h"
#include "ui_vttilesframev2.h"
#include "vtsettings.h"
#include "vtstitchradiostyle.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

VtTilesFrameV2::VtTilesFrameV2(QWidget *parent) : QFrame(parent), ui(new Ui::VtTilesFrameV2)
{
    ui->setupUi(this);

    ui->splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background-color: rgb(29,29,29) }"));
    ui->splitter->setHandleWidth(3);
    // The splitter's first and second widgets share extra space in a 2 to 8 ratio.
    ui->splitter->setStretchFactor(0, 2);
    ui->splitter->setStretchFactor(1, 8);
    connect(ui->splitter, &QSplitter::splitterMoved, this, &VtTilesFrameV2::onSplitterMoved);

    ui->bottomLine->setStyleSheet(QStringLiteral("background-color: black;"));
    ui->nextButn->setText(tr("Next"));
    ui->nextButn->setDefault(true);
    ui->thumbsViewer->setStyleSheet(
        QStringLiteral("QListView::Item{padding-top:0px; padding-bottom:0px; }"
                       "QListView::Item:hover{background:rgb(79,79,79); }"
                       "QListView::Item:selected{background:rgb(79,79,79); }"
                       "QListView::item:selected:!active{border-width:2px; background:rgb(49,49,49); }"));

    ui->horizontalRadio->setToolTip(tr("Horizontal"));
    ui->verticalRadio->setToolTip(tr("Vertical"));
    ui->fullRadio->setToolTip(tr("360°"));
    ui->tileRadio->setToolTip(tr("Tile"));

    m_stitchGroup = makeStitchGroup(this, ui->horizontalRadio, ui->verticalRadio, ui->tileRadio, ui->fullRadio);
    // Connected before Horizontal is checked, so onStitchGroupToggled runs once now and fills
    // descLabel with the Horizontal hint.
    connect(m_stitchGroup, &QButtonGroup::idToggled, this, &VtTilesFrameV2::onStitchGroupToggled);
    m_stitchGroup->button(VtStitch::Horizontal)->setChecked(true);

    ui->thumbsViewer->setFocus(Qt::OtherFocusReason);
    ui->thumbsViewer->setThumbsSortFlags(QDir::IgnoreCase);
    ui->thumbsViewer->setEmptyHint(tr("Choose the folder that holds your photos."));
    connect(ui->thumbsViewer, &FolderThumbsViewer::countChanged, this, &VtTilesFrameV2::onThumbCountChanged);
    // This must be connected before selectFolder, whose change of the current row is what gives
    // the grid the last open folder.
    connect(ui->systemTree->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &VtTilesFrameV2::onTreeCurrentRowChanged);
    selectFolder(VtSettings::instance()->lastOpenDir());

    ui->homeButn->setFixedSize(QSize(24, 24));
    ui->homeButn->setToolTip(tr("Home"));
    ui->homeButn->setPixmap(QPixmap(QStringLiteral(":/sk/icon/home12.png")));
    connect(ui->homeButn, &QPushButton::clicked, this, [this] { selectFolder(QDir::homePath()); });

    ui->refreshButn->setFixedSize(QSize(24, 24));
    ui->refreshButn->setToolTip(tr("Refresh"));
    ui->refreshButn->setPixmap(QPixmap(QStringLiteral(":/sk/icon/refresh.png")));
    connect(ui->refreshButn, &QPushButton::clicked, this, [this] {
        // Refresh keeps the scroll position, unlike a folder change, and posts the reload rather
        // than running it inside the click.
        ui->thumbsViewer->setScrollToTopOnReload(false);
        QTimer::singleShot(0, this, &VtTilesFrameV2::onReloadThumbs);
    });

    // Reloads posted before this point, such as the one from selectFolder, keep reposting
    // themselves until this is set.
    m_ready = true;
}

VtTilesFrameV2::~VtTilesFrameV2()
{
    // A load in progress returns through the event loop; it must find
    // nothing more to do.
    ui->thumbsViewer->stopLoading();
    delete ui;
}

VtStitch::Mode VtTilesFrameV2::stitchMode()
{
    return m_currentStitchMode;
}

int VtTilesFrameV2::outputSizeIndex()
{
    // The combo index is returned as is; its meaning follows the order of the combo's items in the
    // form.
    return ui->sizeComboBox->currentIndex();
}

QStringList VtTilesFrameV2::selectedFiles()
{
    return ui->thumbsViewer->selectedFiles();
}

QString VtTilesFrameV2::modeHint(int mode)
{
    switch (mode) {
    case VtStitch::Horizontal:
        return tr("For horizontal panoramas, you need to select 2 or more photos.");
    case VtStitch::Vertical:
        return tr("For vertical panoramas, you need to select 2 or more photos.");
    case VtStitch::Full360:
        return tr("For 360-degree panoramas, you need to select 6 or more photos.");
    case VtStitch::Tiles:
        return tr("For tile panoramas, you need to select 4 to 16 photos.");
    default:
        return QString();
    }
}

bool VtTilesFrameV2::countSuitsMode(int mode, int count)
{
    switch (mode) {
    case VtStitch::Horizontal:
    case VtStitch::Vertical:
        return count >= 2;
    case VtStitch::Full360:
        return count >= 6;
    case VtStitch::Tiles:
        // For example, 4 and 16 pass for Tiles, while 3 and 17 do not.
        return count >= 4 && count <= 16;
    default:
        // Any value outside the four modes passes.
        return true;
    }
}

void VtTilesFrameV2::on_nextButn_clicked()
{
    const int n = int(selectedFiles().size());
    if (!countSuitsMode(m_currentStitchMode, n)) {
        QMessageBox::information(this, QGuiApplication::applicationDisplayName(), modeHint(m_currentStitchMode),
                                 QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    emit next(this);
}

void VtTilesFrameV2::onStitchGroupToggled(int id, bool status)
{
    if (!status) {
        return;
    }
    m_currentStitchMode = static_cast<VtStitch::Mode>(id);
    // The on-screen hint is the same text Next shows when the count fails.
    ui->descLabel->setText(modeHint(id));
}

void VtTilesFrameV2::onSplitterMoved() {}

void VtTilesFrameV2::onReloadThumbs()
{
    FolderThumbsViewer *grid = ui->thumbsViewer;
    // A busy grid processes events while loading, so the load is stopped and this slot retries on
    // a later event-loop pass instead of reloading inside it.
    if (grid->isBusy() || !m_ready) {
        grid->stopLoading();
        QTimer::singleShot(0, this, &VtTilesFrameV2::onReloadThumbs);
        return;
    }
    const QFileInfo folder(grid->folderPath());
    // An empty, missing, unreadable or unenterable folder shows a toast, but the reload below
    // still runs.
    if (grid->folderPath().isEmpty() || !folder.isDir() || !folder.isReadable() || !folder.isExecutable()) {
        QToast::showToast(tr("Failed to open directory ") + grid->folderPath(), 600, 0.5, 0.5, this);
    }
    grid->reloadThumbs();
}

void VtTilesFrameV2::onTreeCurrentRowChanged(const QModelIndex &current, const QModelIndex &)
{
    const QString path = folderPathOf(current);
    ui->thumbsViewer->setFolderPath(path);
    // An invalid tree index yields an empty path, which is stored and given to the grid as well.
    VtSettings::instance()->setLastOpenDir(path);
    // Set before the reload is posted so that a folder change starts at the top of the grid.
    ui->thumbsViewer->setScrollToTopOnReload(true);
    QTimer::singleShot(0, this, &VtTilesFrameV2::onReloadThumbs);
    ui->pathLabel->setText(path);
}

void VtTilesFrameV2::onThumbCountChanged(int count)
{
    // Zero or a negative count shows No photo; for example, 3 gives "3 Photo(s)".
    ui->numLabel->setText(count <= 0 ? tr("No photo") : tr("%1 Photo(s)").arg(count));
}

void VtTilesFrameV2::selectFolder(const QString &path)
{
    const QModelIndex index = ui->systemTree->fileSystemModel()->index(path, 0);
    // An empty or unknown path gives an invalid index, leaving the tree's current row, and so the
    // grid, unchanged.
    if (!index.isValid()) {
        return;
    }
    ui->systemTree->setCurrentIndex(index);
    ui->systemTree->scrollTo(index, QAbstractItemView::EnsureVisible);
}

QString VtTilesFrameV2::folderPathOf(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return QString();
    }
    // The model's path is made absolute before it reaches the grid, the path label and the
    // settings.
    return QFileInfo(ui->systemTree->fileSystemModel()->filePath(index)).absoluteFilePath();
}
