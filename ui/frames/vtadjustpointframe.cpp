#include "vtadjustpointframe.h"

#include "imageviewerwidget.h"
#include "pointsgraphicsimageviewer.h"
#include "ui_vtadjustpointframe.h"
#include "vtpanoramaproject.h"
#include "vtphotoreader.h"
#include "vtpictureworker.h"

#include "qprogressindicator.h"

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

// One request: the area whose photos are read, and what the reads gave.
struct VtAdjustPointFrame::Reads {
    VtFinetuneArea area;
    VtPhotoReader::Result photoA;
    VtPhotoReader::Result photoB;
};

VtAdjustPointFrame::VtAdjustPointFrame(bool vertical, QWidget *parent)
    : QFrame(parent, Qt::WindowFlags()), ui(new Ui::VtAdjustPointFrame), area(std::make_unique<VtFinetuneArea>()),
      m_vertical(vertical), worker(std::make_unique<VtPictureWorker>())
{
    area->vertical = vertical;
    area->sizeA = QSize(-1, -1);
    area->sizeB = QSize(-1, -1);
    ui->setupUi(this);
    initUi(vertical);
}

VtAdjustPointFrame::~VtAdjustPointFrame()
{
    // A read still running would report to this frame when it ends.
    worker.reset();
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

    // Over the photos, where the user looks.
    busyIndicator = QProgressIndicator::busySign(this);
}

void VtAdjustPointFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeBusySign();
}

void VtAdjustPointFrame::placeBusySign()
{
    // Amid the two panes (the whole frame before its first layout).
    const QRect panes = ui->graphicsLayout->geometry().isValid() ? ui->graphicsLayout->geometry() : rect();
    busyIndicator->move(panes.center() - QPoint(busyIndicator->width() / 2, busyIndicator->height() / 2));
}

bool VtAdjustPointFrame::isReadingPhotos() const
{
    return worker->isPending();
}

void VtAdjustPointFrame::updateReading()
{
    const bool on = isReadingPhotos();
    // Apply checks the markers of photos not shown yet otherwise.
    ui->applyButn->setEnabled(!on);
    if (on) {
        placeBusySign();
    }
    busyIndicator->setSpinning(on);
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

void VtAdjustPointFrame::startReads(const VtFinetuneArea &newArea)
{
    auto reads = std::make_shared<Reads>();
    reads->area = newArea;
    const int scale = scaleOption();
    worker->request([this, reads, scale]() -> VtPictureWorker::Delivery {
        std::thread readA = startRead(reads->area.pathA, scale, &reads->photoA);
        std::thread readB = startRead(reads->area.pathB, scale, &reads->photoB);
        if (readA.joinable()) {
            readA.join();
        }
        if (readB.joinable()) {
            readB.join();
        }
        return [this, reads] { readsEnded(*reads); };
    });
    updateReading();
}

void VtAdjustPointFrame::showFinetuneArea(const VtFinetuneArea &newArea)
{
    startReads(newArea);
}

bool VtAdjustPointFrame::setFinetuneArea(const VtFinetuneArea &newArea, PhotoFailure *failure)
{
    startReads(newArea);
    lastShown = false;
    lastFailure = PhotoFailure();
    // The delivery runs here, not through the event loop.
    worker->finish();
    if (!lastShown && failure) {
        *failure = lastFailure;
    }
    return lastShown;
}

bool VtAdjustPointFrame::readsEnded(const Reads &reads)
{
    updateReading();
    lastShown = false;
    const VtFinetuneArea &newArea = reads.area;
    // A photo gone or damaged since the stitch cannot be shown; one of
    // another size is not the photo the markers were placed on.
    const struct {
        const QString &path;
        const VtPhotoReader::Result &read;
        QSize recorded;
    } photos[] = {{newArea.pathA, reads.photoA, newArea.sizeA}, {newArea.pathB, reads.photoB, newArea.sizeB}};
    for (const auto &photo : photos) {
        const bool unread = photo.read.image.isNull();
        if (unread || (photo.recorded.isValid() && photo.read.image.size() != photo.recorded)) {
            PhotoFailure found;
            found.photo = photo.path;
            found.error = unread ? (photo.read.error == VtPhotoReader::Error::None ? VtPhotoReader::Error::Damaged
                                                                                   : photo.read.error)
                                 : VtPhotoReader::Error::None;
            lastFailure = found;
            emit photosFailed(this, found);
            return false;
        }
    }

    leftViewer->showImage(reads.photoA.image);
    rightViewer->showImage(reads.photoB.image);

    leftPointsViewer()->setPoints(newArea.pointsA);
    leftViewer->disableInteraction();
    rightPointsViewer()->setPoints(newArea.pointsB);
    rightViewer->disableInteraction();

    connect(leftPointsViewer(), SIGNAL(scaleChanged(double)), this, SIGNAL(scaleChanged(double)), Qt::UniqueConnection);

    *area = newArea;
    lastShown = true;
    emit photosShown(this);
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
    // Reads still running are dropped with the photos.
    if (isReadingPhotos()) {
        worker->drop();
        updateReading();
    }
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
