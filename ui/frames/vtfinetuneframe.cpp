#include "vtfinetuneframe.h"

#include "finetunegraphicsimageviewer.h"
#include "imageviewerwidget.h"
#include "qtoast.h"
#include "ui_vtfinetuneframe.h"
#include "vtpanoramaproject.h"
#include "vtpictureworker.h"

#include <QButtonGroup>
#include <QCoreApplication>

VtFineTuneFrame::VtFineTuneFrame(QWidget *parent) : VtImageFrameV2(parent), ui(new Ui::VtFineTuneFrame)
{
    ui->setupUi(this);
    initUi();
}

VtFineTuneFrame::~VtFineTuneFrame()
{
    delete ui;
}

void VtFineTuneFrame::initUi()
{
    ui->bottomLine->setStyleSheet(QStringLiteral("background-color: black;"));
    ui->doneButton->setText(tr("IDS_DONE"));
    ui->alignButton->setCheckable(true);
    ui->blendButton->setCheckable(true);
    ui->alignButton->setChecked(true);

    modeGroup = new QButtonGroup(this);
    modeGroup->setExclusive(true);
    modeGroup->addButton(ui->alignButton, MODE_ALIGN);
    modeGroup->addButton(ui->blendButton, MODE_BLEND);
    connect(modeGroup, &QButtonGroup::idToggled, this, &VtFineTuneFrame::onModeToggled);

    createViewer(ui->graphicsLayout);
    setZoomSlider(ui->zoomSlider);
    connect(this, &VtImageFrameV2::preparingEnded, this, &VtFineTuneFrame::preparingOver);
}

void VtFineTuneFrame::createViewer(QLayout *layout)
{
    if (viewerWidget != nullptr || layout == nullptr) {
        return;
    }
    auto *viewer = new FinetuneGraphicsImageViewer();
    adoptViewer(new ImageViewerWidget(viewer), layout);
    connect(viewer, SIGNAL(finetuneAreaSelected(int)), this, SIGNAL(finetuneAreaSelected(int)));
    connect(viewer, SIGNAL(controlPointsOverflow()), this, SLOT(onControlPointsOverflow()));
    connect(viewer, SIGNAL(controlPointsAdjusted(int, QImage)), this, SLOT(onControlPointsAdjusted(int, QImage)));
    connect(viewer, SIGNAL(controlPointsInvalid()), this, SLOT(onControlPointsInvalid()));
    connect(viewer, SIGNAL(scaleChanged(double)), this, SIGNAL(scaleChanged(double)));
    viewer->setReblendRunner([this](std::function<QImage()> reblend, std::function<void(const QImage &)> end) {
        return reblendLater(std::move(reblend), std::move(end));
    });
    viewer->setFocus(Qt::OtherFocusReason);
}

bool VtFineTuneFrame::reblendLater(std::function<QImage()> reblend, std::function<void(const QImage &)> end)
{
    if (reblending) {
        return false;
    }
    // The engine pastes onto the project's bitmap and converts the whole
    // panorama: the worker does it, and nothing here touches the project
    // until it is done.
    focusBeforeReblend = viewerWidget != nullptr && viewerWidget->viewer()->hasFocus();
    reblending = true;
    setInteractive(false);
    updateImageLater(std::move(reblend), std::move(end));
    return true;
}

void VtFineTuneFrame::preparingOver()
{
    // After the re-blend's end ran (or it was dropped with its picture).
    if (!reblending || isPreparingImage()) {
        return;
    }
    reblending = false;
    setInteractive(true);
    if (focusBeforeReblend && viewerWidget != nullptr) {
        viewerWidget->viewer()->setFocus(Qt::OtherFocusReason);
    }
}

FinetuneGraphicsImageViewer *VtFineTuneFrame::finetuneViewer() const
{
    return viewerWidget != nullptr ? qobject_cast<FinetuneGraphicsImageViewer *>(viewerWidget->viewer()) : nullptr;
}

void VtFineTuneFrame::setProject(VtPanoramaProject *newProject)
{
    project = newProject;
    if (project == nullptr) {
        return;
    }
    const bool tiles = project->stitchMode() == VtStitch::Tiles;
    ui->alignButton->setVisible(!tiles);
    ui->blendButton->setVisible(!tiles);
    // The uncropped picture is made on the frame's worker. Until it is shown
    // nothing here may change the project (a seam edit re-blends the
    // picture being read): the viewer is empty (its items dropped) and the
    // buttons wait.
    setImage(QImage());
    setInteractive(false);
    const VtPanoramaProject *source = project;
    showImageLater([source] { return source->result(); },
                   [this] {
                       // A fresh display has dropped whatever items the viewer held.
                       if (FinetuneGraphicsImageViewer *viewer = finetuneViewer()) {
                           viewer->setProject(project);
                           viewer->setFinetuneAreas(project->areas());
                           viewer->setBlendOutlines(project->seamOutlines());
                           viewer->setBlendMode(false);
                       }
                       setInteractive(true);
                   });
}

void VtFineTuneFrame::setInteractive(bool on)
{
    if (viewerWidget != nullptr) {
        viewerWidget->setEnabled(on);
    }
    ui->doneButton->setEnabled(on);
    ui->alignButton->setEnabled(on);
    ui->blendButton->setEnabled(on);
}

void VtFineTuneFrame::showAndFocus()
{
    show();
    if (viewerWidget != nullptr) {
        viewerWidget->viewer()->setFocus(Qt::OtherFocusReason);
    }
}

void VtFineTuneFrame::onModeToggled(int id, bool checked)
{
    // The group reports the button switched off first, then the one switched
    // on, so the label ends with the text of the mode now on.
    if (checked) {
        if (FinetuneGraphicsImageViewer *viewer = finetuneViewer()) {
            viewer->setBlendMode(id == MODE_BLEND);
        }
    }
    if (id == MODE_ALIGN) {
        ui->descLabel->setText(tr("Begin by double-click the region that needs to be realigned."));
    } else if (id == MODE_BLEND) {
        ui->descLabel->setText(tr("Click on the path to add blending control points."));
    }
    QCoreApplication::processEvents();
}

void VtFineTuneFrame::onControlPointsAdjusted(int, QImage image)
{
    // A re-blend on the worker has shown its picture already.
    if (image.cacheKey() != currentImage.cacheKey()) {
        updateImage(image);
    }
    emit edited();
}

void VtFineTuneFrame::onControlPointsOverflow()
{
    QToast::showToast(tr("The number of control points cannot exceed 30."), 600, 0.5, 0.5, this);
}

void VtFineTuneFrame::onControlPointsInvalid()
{
    QToast::showToast(tr("Invalid control point."), 600, 0.5, 0.5, this);
}

void VtFineTuneFrame::on_doneButton_clicked()
{
    // A seam re-blend has pasted its seam into the engine's bitmap already:
    // its end is taken, so that what is handed back matches it. A picture
    // still being made otherwise is dropped; its reading of the project
    // ends before the project changes.
    if (reblending) {
        pictureWorker().finish();
    }
    if (isPreparingImage()) {
        setImage(QImage());
    }
    waitForWorker();
    ui->alignButton->setChecked(true);
    // Nothing shown (the frame was never given a panorama, or Done already
    // ran): nothing to hand back, and the project's result stays.
    QImage result;
    if (project != nullptr && !currentImage.isNull()) {
        result = currentImage;
        if (FinetuneGraphicsImageViewer *viewer = finetuneViewer()) {
            project->setSeamOutlines(viewer->outlines());
        }
    }
    setImage(QImage());
    emit done(this, result);
}
