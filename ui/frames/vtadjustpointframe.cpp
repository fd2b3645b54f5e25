#include "vtadjustpointframe.h"

#include "imageviewerwidget.h"
#include "pointsgraphicsimageviewer.h"
#include "ui_vtadjustpointframe.h"
#include "vtpanoramaproject.h"
#include "vtphotoreader.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QMessageBox>

#include <exception>
#include <system_error>
#include <thread>

namespace {

void disable(QAction *action)
{
    if (action != nullptr) {
        action->setEnabled(false);
    }
}

void readInto(const QString &path, int scaleOption, VtPhotoReader::Result *out)
{
    try {
        *out = VtAdjustPointFrame::readPhoto(path, scaleOption);
    } catch (const std::exception &) {
        // Out of memory while decoding.
        *out = VtPhotoReader::Result();
        out->error = VtPhotoReader::Error::TooLarge;
    }
}

// Reads on a thread of its own; when no thread can be started, reads here
// and returns a thread that needs no join.
std::thread startRead(const QString &path, int scaleOption, VtPhotoReader::Result *out)
{
    try {
        return std::thread(readInto, path, scaleOption, out);
    } catch (const std::system_error &) {
        readInto(path, scaleOption, out);
        return std::thread();
    }
}

} // namespace

VtAdjustPointFrame::VtAdjustPointFrame(bool vertical, QWidget *parent)
    : QFrame(parent, Qt::WindowFlags()), ui(new Ui::VtAdjustPointFrame), area(std::make_unique<VtFinetuneArea>()),
      m_vertical(vertical)
{
    area->vertical = vertical;
    area->sizeA = QSize(-1, -1);
    area->sizeB = QSize(-1, -1);
    ui->setupUi(this);
    initUi(vertical);
}

VtAdjustPointFrame::~VtAdjustPointFrame()
{
    delete ui;
}

void VtAdjustPointFrame::initUi(bool vertical)
{
    ui->bottomLine->setStyleSheet(QStringLiteral("background-color: black;"));
    ui->applyButn->setText(tr("IDS_APPLY"));
    ui->applyButn->setDefault(true);
    ui->cancelButn->setText(tr("IDS_CANCEL"));
    ui->zoomSlider->hide();

    leftViewer = new ImageViewerWidget(new PointsGraphicsImageViewer());
    ui->leftGraphicsLayout->addWidget(leftViewer);
    rightViewer = new ImageViewerWidget(new PointsGraphicsImageViewer());
    ui->rightGraphicsLayout->addWidget(rightViewer);
    ui->graphicsLayout->setDirection(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

PointsGraphicsImageViewer *VtAdjustPointFrame::leftPointsViewer() const
{
    return qobject_cast<PointsGraphicsImageViewer *>(leftViewer->viewer());
}

PointsGraphicsImageViewer *VtAdjustPointFrame::rightPointsViewer() const
{
    return qobject_cast<PointsGraphicsImageViewer *>(rightViewer->viewer());
}

void VtAdjustPointFrame::setProject(VtPanoramaProject *newProject)
{
    project = newProject;
}

int VtAdjustPointFrame::scaleOption() const
{
    return project != nullptr ? project->scaleOption() : VtStitch::Original;
}

VtPhotoReader::Result VtAdjustPointFrame::readPhoto(const QString &path, int scaleOption)
{
    // The same reader the stitch decoded with, so the photo has exactly the
    // size recorded in the area (one rounding, orientation applied) and the
    // reader's allocation limit stays in force.
    return VtPhotoReader::read(path, scaleOption);
}

bool VtAdjustPointFrame::setFinetuneArea(const VtFinetuneArea &newArea, PhotoFailure *failure)
{
    const int scale = scaleOption();
    VtPhotoReader::Result photoA;
    VtPhotoReader::Result photoB;
    {
        std::thread readA = startRead(newArea.pathA, scale, &photoA);
        std::thread readB = startRead(newArea.pathB, scale, &photoB);
        if (readA.joinable()) {
            readA.join();
        }
        if (readB.joinable()) {
            readB.join();
        }
    }
    // A photo gone or damaged since the stitch cannot be shown; one of
    // another size is not the photo the markers were placed on.
    const struct {
        const QString &path;
        const VtPhotoReader::Result &read;
        QSize recorded;
    } photos[] = {{newArea.pathA, photoA, newArea.sizeA}, {newArea.pathB, photoB, newArea.sizeB}};
    for (const auto &photo : photos) {
        const bool unread = photo.read.image.isNull();
        if (unread || (photo.recorded.isValid() && photo.read.image.size() != photo.recorded)) {
            if (failure) {
                failure->photo = photo.path;
                failure->error = unread
                                     ? (photo.read.error == VtPhotoReader::Error::None ? VtPhotoReader::Error::Damaged
                                                                                       : photo.read.error)
                                     : VtPhotoReader::Error::None;
            }
            return false;
        }
    }

    leftViewer->showImage(photoA.image);
    rightViewer->showImage(photoB.image);
    photoA = VtPhotoReader::Result();
    photoB = VtPhotoReader::Result();

    leftPointsViewer()->setPoints(newArea.pointsA);
    leftViewer->disableInteraction();
    rightPointsViewer()->setPoints(newArea.pointsB);
    rightViewer->disableInteraction();

    connect(leftPointsViewer(), SIGNAL(scaleChanged(double)), this, SIGNAL(scaleChanged(double)), Qt::UniqueConnection);

    if (&newArea != area.get()) {
        *area = newArea;
    }
    return true;
}

void VtAdjustPointFrame::markerPoints(QPoint pointsA[3], QPoint pointsB[3]) const
{
    int a[6];
    int b[6];
    leftPointsViewer()->getPoints(a);
    rightPointsViewer()->getPoints(b);
    for (int i = 0; i < 3; ++i) {
        pointsA[i] = QPoint(a[2 * i], a[2 * i + 1]);
        pointsB[i] = QPoint(b[2 * i], b[2 * i + 1]);
    }
}

VtFinetuneArea &VtAdjustPointFrame::finetuneArea()
{
    markerPoints(area->pointsA, area->pointsB);
    return *area;
}

void VtAdjustPointFrame::clearImages()
{
    leftViewer->showImage(QImage());
    rightViewer->showImage(QImage());
}

void VtAdjustPointFrame::disableActions()
{
    disable(actualSizeAction);
    disable(fitWindowAction);
    disable(zoomInAction);
    disable(zoomOutAction);
}

void VtAdjustPointFrame::on_applyButn_clicked()
{
    QPoint pointsA[3];
    QPoint pointsB[3];
    markerPoints(pointsA, pointsB);
    // The degenerate triangle first: comparing sides means nothing without
    // a triangle.
    if (VtPanoramaProject::isCollinear(pointsA[0], pointsA[1], pointsA[2]) ||
        VtPanoramaProject::isCollinear(pointsB[0], pointsB[1], pointsB[2])) {
        QMessageBox::warning(this, QApplication::applicationDisplayName(), tr("IDS_3POINT_ISCOLINE"), QMessageBox::Ok);
        return;
    }
    if (VtPanoramaProject::trianglesDiffer(pointsA, pointsB)) {
        QMessageBox::warning(this, QApplication::applicationDisplayName(), tr("IDS_CTRLPOINT_MOVEERROR"),
                             QMessageBox::Ok);
        return;
    }
    emit adjustPointApplied(this);
}

void VtAdjustPointFrame::on_cancelButn_clicked()
{
    emit adjustPointCanceled(this);
}
