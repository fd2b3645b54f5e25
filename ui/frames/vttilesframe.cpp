/*
 * Sets up the older selection frame on top of VtFileBrowserFrame and points the base frame's list
 * at this form's icon list. A member keeps the checked stitch mode, updated by the radio group.
 * Next checks the selected count with the photo-selection frame's rules before emitting next.
 * Adding photos remembers the folder of the first chosen file, and Remove is enabled only while
 * the list has a selection.
 */
#include "vttilesframe.h"

#include "ui_vttilesframe.h"
#include "vtsettings.h"
#include "vtstitchradiostyle.h"
#include "vttilesframev2.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>

VtTilesFrame::VtTilesFrame(QWidget *parent) : VtFileBrowserFrame(parent), ui(new Ui::VtTilesFrame)
{
    ui->setupUi(this);
    setupFrame();
}

VtTilesFrame::~VtTilesFrame()
{
    delete ui;
}

void VtTilesFrame::setupFrame()
{
    m_list = ui->tileListView;
    ui->bottomLine->setStyleSheet(QStringLiteral("background-color: black;"));

    ui->selectTileButn->setText(tr("IDS_ADD_PHOTOS"));
    ui->nextButn->setText(tr("IDS_NEXT"));
    ui->nextButn->setDefault(true);
    ui->removeTileButn->setText(tr("IDS_REMOVE_PHOTOS"));
    // Stays disabled until on_list_selection_changed sees a selection.
    ui->removeTileButn->setEnabled(false);

    ui->tileListView->setViewMode(QListView::IconMode);
    ui->tileListView->setDragEnabled(false);
    ui->tileListView->setIconSize(QSize(120, 120));
    ui->tileListView->setStyleSheet(QStringLiteral("QListWidget::Item{padding-top:0px; padding-bottom:0px; }"));

    ui->horizontalRadio->setToolTip(tr("IDS_HORIZONTAL"));
    ui->verticalRadio->setToolTip(tr("IDS_VERTICAL"));
    ui->tileRadio->setToolTip(tr("IDS_TILE"));
    ui->fullRadio->setToolTip(tr("IDS_360"));

    m_stitchGroup = makeStitchGroup(this, ui->horizontalRadio, ui->verticalRadio, ui->tileRadio, ui->fullRadio);
    // Horizontal is checked before the idToggled connection, so the slot does not run for it;
    // m_stitchMode's initializer already holds Horizontal.
    m_stitchGroup->button(VtStitch::Horizontal)->setChecked(true);
    // The string-based connection is resolved at run time, so a renamed slot only fails with a
    // warning.
    connect(m_stitchGroup, SIGNAL(idToggled(int, bool)), this, SLOT(on_stitchGroup_toggled(int, bool)));
    connect(ui->tileListView, &QListWidget::itemSelectionChanged, this, &VtTilesFrame::on_list_selection_changed);
}

VtStitch::Mode VtTilesFrame::stitchMode()
{
    return m_stitchMode;
}

int VtTilesFrame::outputSizeIndex()
{
    // Always Original: this frame offers no size choice.
    return VtStitch::Original;
}

QStringList VtTilesFrame::selectedFiles()
{
    return selectedPaths();
}

bool VtTilesFrame::countAccepted(int mode, int count)
{
    // The same count rules as the photo-selection frame.
    return VtTilesFrameV2::countSuitsMode(mode, count);
}

QString VtTilesFrame::countMessage(int mode)
{
    switch (mode) {
    case VtStitch::Horizontal:
        return tr("For horizontal panoramas, you need to select 2 or more photos.");
    case VtStitch::Vertical:
        return tr("For vertical panoramas, you need to select 2 or more photos.");
    case VtStitch::Full360:
        return tr("IDS_360_WARNING");
    case VtStitch::Tiles:
        return tr("IDS_TILELESS_WARNING");
    default:
        return QString();
    }
}

void VtTilesFrame::on_selectTileButn_clicked()
{
    const QStringList chosen = addFiles(VtSettings::instance()->lastOpenTileDir());
    // Only a non-empty choice updates the setting; for example, choosing photos/a.jpg first stores
    // photos.
    if (!chosen.isEmpty()) {
        VtSettings::instance()->setLastOpenTileDir(QFileInfo(chosen.first()).path());
    }
}

void VtTilesFrame::on_removeTileButn_clicked()
{
    removeSelected();
}

void VtTilesFrame::on_list_selection_changed()
{
    ui->removeTileButn->setEnabled(!ui->tileListView->selectedItems().isEmpty());
}

void VtTilesFrame::on_stitchGroup_toggled(int id, bool status)
{
    // idToggled fires for the button being unchecked and for the one being checked; only the
    // checked one sets the mode.
    if (status) {
        m_stitchMode = static_cast<VtStitch::Mode>(id);
    }
}

void VtTilesFrame::on_nextButn_clicked()
{
    const int count = int(selectedFiles().size());
    // For example, Tiles with 3 photos fails the 4 to 16 rule, shows IDS_TILELESS_WARNING and
    // emits nothing.
    if (!countAccepted(m_stitchMode, count)) {
        QMessageBox::information(this, QGuiApplication::applicationDisplayName(), countMessage(m_stitchMode),
                                 QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    emit next(this);
}
