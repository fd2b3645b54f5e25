#include "vtpanoramaframe.h"

#include "cropgraphicsimageviewer.h"
#include "imageviewerwidget.h"
#include "ui_vtpanoramaframe.h"
#include "vtpanoramaproject.h"
#include "vtsavepicture.h"

#include <QGuiApplication>
#include <QMessageBox>

VtPanoramaFrame::VtPanoramaFrame(QWidget *parent) : VtImageFrameV2(parent), ui(new Ui::VtPanoramaFrame)
{
    ui->setupUi(this);

    ui->bottomLine->setStyleSheet(QStringLiteral("background-color: black;"));
    ui->nextButn->setText(tr("IDS_NEXT"));
    ui->nextButn->setDefault(true);
    ui->finetuneButn->setText(tr("IDS_FINETUNE"));
    ui->cropButn->setText(tr("Crop"));
    ui->applyCropButn->setText(tr("IDS_APPLY"));
    ui->applyCropButn->hide();
    ui->cancelCropButn->setText(tr("IDS_CANCEL"));
    ui->cancelCropButn->hide();

    createViewer(ui->graphicsLayout);
    setZoomSlider(ui->zoomSlider);
}

VtPanoramaFrame::~VtPanoramaFrame()
{
    delete ui;
}

void VtPanoramaFrame::createViewer(QLayout *layout)
{
    if (viewerWidget != nullptr || layout == nullptr) {
        return;
    }
    adoptViewer(new ImageViewerWidget(new CropGraphicsImageViewer()), layout);
}

void VtPanoramaFrame::setPanorama(QImage image)
{
    showPanorama(image);
    // A new result has not been saved yet; a cleared frame holds nothing.
    modified = !image.isNull();
}

void VtPanoramaFrame::showPanorama(const QImage &image)
{
    setImage(image);
    showSize(image);
}

void VtPanoramaFrame::showSize(const QImage &image)
{
    ui->sizeLabel->setText(
        QStringLiteral("%1 x %2 %3").arg(image.width()).arg(image.height()).arg(QStringLiteral("Pix")));
}

CropGraphicsImageViewer *VtPanoramaFrame::cropViewer() const
{
    return viewerWidget != nullptr ? qobject_cast<CropGraphicsImageViewer *>(viewerWidget->viewer()) : nullptr;
}

void VtPanoramaFrame::setCropMode(bool crop)
{
    ui->applyCropButn->setVisible(crop);
    ui->cancelCropButn->setVisible(crop);
    ui->cropButn->setHidden(crop);
    ui->finetuneButn->setHidden(crop);
    ui->nextButn->setHidden(crop);
    emit this->crop(this, crop);
}

void VtPanoramaFrame::on_cropButn_clicked()
{
    if (cropViewer() == nullptr) {
        return;
    }
    cropping = true;
    // The uncropped picture is made on the frame's worker; until it is shown
    // the busy sign spins and Apply and Cancel wait for it.
    setCropMode(true);
    ui->applyCropButn->setEnabled(false);
    ui->cancelCropButn->setEnabled(false);
    const VtPanoramaProject *project = &VtPanoramaProject::instance();
    showImageLater([project] { return project->result(); },
                   [this] {
                       // The size label now shows the full size.
                       showSize(image());
                       cropViewer()->showCropItem(VtPanoramaProject::instance().validRect());
                       ui->applyCropButn->setEnabled(true);
                       ui->cancelCropButn->setEnabled(true);
                   });
}

void VtPanoramaFrame::on_applyCropButn_clicked()
{
    cropping = false;
    CropGraphicsImageViewer *viewer = cropViewer();
    if (viewer == nullptr) {
        return;
    }
    const QRect rect = viewer->cropRect();
    // An empty crop would leave nothing to show or save: keep the rectangle.
    VtPanoramaProject &project = VtPanoramaProject::instance();
    if (!rect.isEmpty() && rect != project.validRect()) {
        project.setValidRect(rect);
        modified = true;
    }
    leaveCropMode();
}

void VtPanoramaFrame::on_cancelCropButn_clicked()
{
    cropping = false;
    if (cropViewer() == nullptr) {
        return;
    }
    leaveCropMode();
}

void VtPanoramaFrame::leaveCropMode()
{
    showPanorama(VtPanoramaProject::instance().croppedResult());
    cropViewer()->removeCropItem();
    setCropMode(false);
}

void VtPanoramaFrame::on_nextButn_clicked()
{
    clearImage();
    emit next(this);
}

void VtPanoramaFrame::on_finetuneButn_clicked()
{
    emit finetune(this);
}

bool VtPanoramaFrame::save()
{
    // While cropping the frame shows the uncropped result with its borders;
    // what the user keeps is the project's current crop.
    return savePicture([this] { return cropping ? VtPanoramaProject::instance().croppedResult() : image(); });
}

bool VtPanoramaFrame::savePicture(const std::function<QImage()> &picture)
{
    const SavePictureOutcome outcome = savePictureAs(this, picture, VtImageSaver::Encoding::OptimizedProgressive);
    if (outcome.status == SavePictureOutcome::Saved) {
        modified = false;
        return true;
    }
    if (outcome.status == SavePictureOutcome::Failed) {
        QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), outcome.error,
                        QMessageBox::NoButton, this);
        QPushButton *ok = box.addButton(tr("IDS_OK"), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.exec();
    }
    return false;
}
