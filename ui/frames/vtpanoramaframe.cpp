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

void VtPanoramaFrame::setPanoramaLater(std::function<QImage()> make)
{
    showPanoramaLater(std::move(make), {});
    modified = true;
}

void VtPanoramaFrame::showPanorama(const QImage &image)
{
    setImage(image);
    showSize(image);
}

void VtPanoramaFrame::showPanoramaLater(std::function<QImage()> make, std::function<void()> shown)
{
    showImageLater(std::move(make), [this, shown = std::move(shown)] {
        showSize(image());
        if (shown) {
            shown();
        }
    });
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
    // The size label then shows the full size.
    showPanoramaLater([project] { return project->result(); },
                      [this] {
                          cropViewer()->showCropItem(VtPanoramaProject::instance().validRect());
                          ui->applyCropButn->setEnabled(true);
                          ui->cancelCropButn->setEnabled(true);
                      });
}

void VtPanoramaFrame::on_applyCropButn_clicked()
{
    CropGraphicsImageViewer *viewer = cropViewer();
    if (viewer == nullptr) {
        cropping = false;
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
    if (cropViewer() == nullptr) {
        cropping = false;
        return;
    }
    leaveCropMode();
}

void VtPanoramaFrame::leaveCropMode()
{
    // The cropped picture is cut from the uncropped result on the frame's
    // worker (the project keeps it once made). Until it is shown the frame
    // stays in crop mode with the busy sign over the picture, Apply and
    // Cancel waiting and Save off.
    ui->applyCropButn->setEnabled(false);
    ui->cancelCropButn->setEnabled(false);
    const VtPanoramaProject *project = &VtPanoramaProject::instance();
    showPanoramaLater([project] { return project->croppedResult(); },
                      [this] {
                          cropping = false;
                          cropViewer()->removeCropItem();
                          setCropMode(false);
                          ui->applyCropButn->setEnabled(true);
                          ui->cancelCropButn->setEnabled(true);
                      });
}

void VtPanoramaFrame::on_nextButn_clicked()
{
    // The picture being made reads the project, which the next step lets go.
    if (isPreparingImage()) {
        return;
    }
    clearImage();
    emit next(this);
}

void VtPanoramaFrame::on_finetuneButn_clicked()
{
    emit finetune(this);
}

bool VtPanoramaFrame::save()
{
    return savePicture([this] {
        // A picture still being made (a stitch's result, Done's, the crop
        // Apply or Cancel asks for) is the one to write, and the worker
        // making it may still be changing the project: it is awaited, and
        // shown, first.
        waitForPicture();
        // While cropping the frame shows the uncropped result with its
        // borders; what the user keeps is the project's current crop.
        return cropping ? VtPanoramaProject::instance().croppedResult() : image();
    });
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
