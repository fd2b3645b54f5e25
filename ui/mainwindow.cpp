#include "mainwindow.h"
#include "vtsaveprompt.h"

#include "VtAdjustingSettings.h"
#include "finetunegraphicsimageviewer.h"
#include "qsimpleupdater.h"
#include "qtoast.h"
#include "qwaitingdialog.h"
#include "startup.h"
#include "ui_mainwindow.h"
#include "vtadjustingframe.h"
#include "vtadjustpointframe.h"
#include "vtfinetuneframe.h"
#include "vtfinetunethread.h"
#include "vthelplinks.h"
#include "vtpanoramaframe.h"
#include "vtpanoramaproject.h"
#include "vtsettings.h"
#include "vtstitchmessages.h"
#include "vtstitchthread.h"
#include "vttilesframe.h"
#include "vttilesframev2.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <memory>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), m_ui(new Ui::MainWindow)
{
    applyStyleSheet();
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("MainWindow"));
    }
    m_ui->setupUi(this);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        resize(skylace::initialWindowSize(screen->availableGeometry().size(), minimumSize()));
    }
    createMenus();
    setWindowTitle(QGuiApplication::applicationDisplayName());
    setUpUpdater();
    tilesFrameV2()->setVisible(true);
    m_workflowState = STATE_PHOTO_SELECTION;
    updateActions();
}

MainWindow::~MainWindow()
{
    delete m_panoramaFrame;
    delete m_tilesFrame;
    delete m_adjustPointFrame;
    delete m_adjustingFrame;
    delete m_fineTuneFrame;
    delete m_ui;
}

QString MainWindow::aboutText()
{
    return QGuiApplication::applicationDisplayName() + QStringLiteral("<p></p>") +
           QCoreApplication::applicationVersion() + QStringLiteral("<p></p>") + copyrightText();
}

void MainWindow::applyStyleSheet()
{
    applyStyleSheetFrom(QStringLiteral(":/qss/psblack.css"));
}

bool MainWindow::applyStyleSheetFrom(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray bytes = file.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0) {
        bytes.truncate(zero);
    }
    const QString sheet = QString::fromLatin1(bytes);
    // The sheet opens with "QPalette{background:#222222;}": the palette is
    // built from that colour.
    const QColor background(sheet.mid(20, 7));
    if (background.isValid()) {
        QApplication::setPalette(QPalette(background));
    }
    qApp->setStyleSheet(sheet);
    file.close();
    return true;
}

void MainWindow::createMenus()
{
    QMenu *fileMenu = menuBar()->addMenu(tr("IDS_FILE"));
    m_saveAction = fileMenu->addAction(tr("IDS_SAVE_PANRAMA"));
    m_saveAction->setObjectName(QStringLiteral("saveAction"));
    m_saveAction->setShortcut(QKeySequence::Save);
    connect(m_saveAction, &QAction::triggered, this, &MainWindow::save);
    fileMenu->addSeparator();
    QAction *exitAction = fileMenu->addAction(tr("E&xit"));
    exitAction->setObjectName(QStringLiteral("exitAction"));
    exitAction->setShortcut(QKeySequence::Quit);
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    QMenu *viewMenu = menuBar()->addMenu(tr("IDS_VIEW"));
    m_actualSizeAction = viewMenu->addAction(tr("IDS_MENU_ACTUALSIZE"));
    m_actualSizeAction->setObjectName(QStringLiteral("actualSizeAction"));
    m_actualSizeAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+0")));
    connect(m_actualSizeAction, &QAction::triggered, this, &MainWindow::zoomActual);
    m_fitWindowAction = viewMenu->addAction(tr("IDS_MENU_FITIN"));
    m_fitWindowAction->setObjectName(QStringLiteral("fitWindowAction"));
    m_fitWindowAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+9")));
    connect(m_fitWindowAction, &QAction::triggered, this, &MainWindow::zoomFit);
    m_zoomInAction = viewMenu->addAction(tr("IDS_MENU_ZOOMIN"));
    m_zoomInAction->setObjectName(QStringLiteral("zoomInAction"));
    m_zoomInAction->setShortcut(QKeySequence::ZoomIn);
    m_zoomInAction->setAutoRepeat(true);
    connect(m_zoomInAction, &QAction::triggered, this, &MainWindow::zoomIn);
    m_zoomOutAction = viewMenu->addAction(tr("IDS_MENU_ZOOMOUT"));
    m_zoomOutAction->setObjectName(QStringLiteral("zoomOutAction"));
    m_zoomOutAction->setShortcut(QKeySequence::ZoomOut);
    m_zoomOutAction->setAutoRepeat(true);
    connect(m_zoomOutAction, &QAction::triggered, this, &MainWindow::zoomOut);

    QMenu *helpMenu = menuBar()->addMenu(tr("IDS_HELP"));
    QAction *helpAction = helpMenu->addAction(tr("IDS_MENU_ONLINE_HELP"));
    helpAction->setObjectName(QStringLiteral("onlineHelpAction"));
    helpAction->setShortcut(QKeySequence(tr("Ctrl+H")));
    connect(helpAction, &QAction::triggered, this, &MainWindow::onlineHelp);
    QAction *faqAction = helpMenu->addAction(tr("IDS_MENU_FAQ"));
    faqAction->setObjectName(QStringLiteral("faqAction"));
    connect(faqAction, &QAction::triggered, this, &MainWindow::faq);
    QAction *ccsAction = helpMenu->addAction(tr("IDS_MENU_CCS"));
    ccsAction->setObjectName(QStringLiteral("ccsAction"));
    connect(ccsAction, &QAction::triggered, this, &MainWindow::ccs);
    helpMenu->addSeparator();
    QAction *aboutAction = helpMenu->addAction(tr("IDS_ABOUT"));
    aboutAction->setObjectName(QStringLiteral("aboutAction"));
    connect(aboutAction, &QAction::triggered, this, &MainWindow::about);
}

void MainWindow::setUpUpdater()
{
    m_updater = QSimpleUpdater::instance();
    const QString url = VtSettings::updateFeedUrl();
    m_updater->setModuleName(url, QStringLiteral("Skylace"));
    m_updater->setModuleChannel(url, updateChannel());
    m_updater->setDownloadDir(url, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    connect(m_updater, SIGNAL(checkingFinished(QString)), this, SLOT(updateChangelog(QString)));
}

void MainWindow::updateActions()
{
    switch (m_workflowState) {
    case STATE_RESULT:
        m_saveAction->setEnabled(!panoramaFrame()->isCropping());
        panoramaFrame()->updateActions();
        return;
    case STATE_FINETUNE:
        m_saveAction->setEnabled(false);
        fineTuneFrame()->updateActions();
        return;
    case STATE_ADJUST_POINTS:
        m_saveAction->setEnabled(false);
        if (m_adjustPointFrame) {
            m_adjustPointFrame->disableActions();
        }
        return;
    case STATE_ADJUSTING:
        // Save stays as the result state left it.
        adjustingFrame()->updateActions();
        return;
    default:
        m_saveAction->setEnabled(false);
        m_actualSizeAction->setEnabled(false);
        m_fitWindowAction->setEnabled(false);
        m_zoomInAction->setEnabled(false);
        m_zoomOutAction->setEnabled(false);
        return;
    }
}

VtImageFrameV2 *MainWindow::zoomFrame() const
{
    switch (m_workflowState) {
    case STATE_RESULT:
        return m_panoramaFrame;
    case STATE_FINETUNE:
        return m_fineTuneFrame;
    case STATE_ADJUSTING:
        return m_adjustingFrame;
    default:
        return nullptr;
    }
}

void MainWindow::save()
{
    if (m_busy) {
        return;
    }
    if (m_workflowState == STATE_ADJUSTING) {
        adjustingFrame()->saveAs();
    } else if (m_workflowState == STATE_RESULT) {
        panoramaFrame()->save();
    }
}

void MainWindow::runZoomCommand(void (VtImageFrameV2::*command)())
{
    if (VtImageFrameV2 *frame = zoomFrame()) {
        (frame->*command)();
    }
    updateActions();
}

void MainWindow::zoomFit()
{
    runZoomCommand(&VtImageFrameV2::fitWindow);
}

void MainWindow::zoomActual()
{
    runZoomCommand(&VtImageFrameV2::actualSize);
}

void MainWindow::zoomIn()
{
    runZoomCommand(&VtImageFrameV2::zoomIn);
}

void MainWindow::zoomOut()
{
    runZoomCommand(&VtImageFrameV2::zoomOut);
}

void MainWindow::zoomChanged(double)
{
    updateActions();
}

void MainWindow::about()
{
    QMessageBox::about(this, QGuiApplication::applicationDisplayName(), aboutText());
}

void MainWindow::updateChangelog(QString)
{
    // The change log is not shown; the configured address is read and dropped.
    (void)VtSettings::updateFeedUrl();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        // A worker uses the project: the window waits for it.
        event->ignore();
        return;
    }
    event->setAccepted(mayDiscardWork());
}

bool MainWindow::hasUnsavedWork() const
{
    switch (m_workflowState) {
    case STATE_RESULT:
        return m_panoramaFrame && m_panoramaFrame->isModified();
    case STATE_FINETUNE:
    case STATE_ADJUST_POINTS:
        // The result as last shown, or edits made to it since.
        return (m_panoramaFrame && m_panoramaFrame->isModified()) || m_fineTuneEdited;
    case STATE_ADJUSTING:
        return m_adjustingFrame && m_adjustingFrame->isModified();
    default:
        return false;
    }
}

bool MainWindow::mayDiscardWork()
{
    if (!hasUnsavedWork()) {
        return true;
    }
    switch (askToSaveChanges(this, tr("IDS_SAVE_PROMPT"), tr("IDS_SAVE"), tr("IDS_CANCEL"), tr("IDS_DONT_SAVE"))) {
    case SaveAnswer::Save:
        // Only a written file lets the work go.
        return saveCurrentWork();
    case SaveAnswer::Cancel:
        return false;
    case SaveAnswer::DontSave:
        return true;
    }
    return false;
}

bool MainWindow::saveCurrentWork()
{
    switch (m_workflowState) {
    case STATE_RESULT:
        return panoramaFrame()->save();
    case STATE_FINETUNE:
    case STATE_ADJUST_POINTS: {
        const bool written = panoramaFrame()->savePicture([this] { return fineTunedPicture(); });
        if (written) {
            m_fineTuneEdited = false;
        }
        return written;
    }
    case STATE_ADJUSTING:
        return adjustingFrame()->saveAs();
    default:
        return false;
    }
}

QImage MainWindow::fineTunedPicture()
{
    // The fine-tune frame holds the uncropped result with the seam edits not
    // yet handed back to the project; the project holds the crop.
    const VtPanoramaProject &project = VtPanoramaProject::instance();
    const QImage &edited = fineTuneFrame()->image();
    if (edited.isNull() || edited.size() != project.resultSize()) {
        return project.croppedResult();
    }
    return edited.copy(project.validRect());
}

void MainWindow::onlineHelp()
{
    openHelpPage(onlineHelpUrl());
}

void MainWindow::faq()
{
    openHelpPage(faqUrl());
}

void MainWindow::ccs()
{
    openHelpPage(supportUrl());
}

void MainWindow::openHelpPage(const QString &address)
{
    if (helpPageOpener()(QUrl(address))) {
        return;
    }
    QMessageBox box(QMessageBox::Information, QGuiApplication::applicationDisplayName(),
                    tr("No web browser could be opened. The page is at %1").arg(address), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

QString MainWindow::stitchErrorText(int errorCode, int stitchMode, const VtStitchFailure &failure)
{
    return VtStitchMessages::stitchErrorText(errorCode, stitchMode, failure);
}

QString MainWindow::photoRefusalText(VtPhotoReader::Error error)
{
    return VtStitchMessages::photoRefusalText(error);
}

QString MainWindow::unplacedPhotosText(const QStringList &inputPaths, const QStringList &keptPaths)
{
    QStringList names;
    for (const QString &path : inputPaths) {
        if (!keptPaths.contains(path)) {
            names.append(QFileInfo(path).fileName());
        }
    }
    if (names.isEmpty() || keptPaths.isEmpty()) {
        return QString();
    }
    return tr("%1 of %2 photos could not be placed: %3")
        .arg(names.size())
        .arg(inputPaths.size())
        .arg(names.join(QStringLiteral(", ")));
}

bool MainWindow::picturePending() const
{
    return (m_panoramaFrame && m_panoramaFrame->isPreparingImage()) ||
           (m_fineTuneFrame && m_fineTuneFrame->isPreparingImage());
}

void MainWindow::settleFrameWorkers()
{
    // Their pictures are made from the project: nothing may change it while
    // one is being read.
    for (VtImageFrameV2 *frame :
         {static_cast<VtImageFrameV2 *>(m_panoramaFrame), static_cast<VtImageFrameV2 *>(m_fineTuneFrame)}) {
        if (frame) {
            frame->waitForWorker();
        }
    }
}

void MainWindow::next(QFrame *frame)
{
    if (m_busy || picturePending()) {
        return;
    }
    if (frame && (frame == m_tilesFrameV2 || frame == m_tilesFrame)) {
        startStitch();
        return;
    }
    if (frame && frame == m_panoramaFrame) {
        // Nothing may read the project while it is let go below.
        settleFrameWorkers();
        frame->setVisible(false);
        VtAdjustingFrame *adjusting = adjustingFrame();
        adjusting->setVisible(true);
        VtPanoramaProject &project = VtPanoramaProject::instance();
        const QImage cropped = project.croppedResult();
        adjusting->setHistogramImage(cropped);
        adjusting->loadImage(cropped);
        // From here the adjusting frame's picture is the panorama (once
        // adjusted results replace it, nothing keeps it): the workflow never
        // goes back to the result, so the project lets go of all of it.
        project.release();
        // The saved result, left as it is, is nothing new to save.
        adjusting->setModified(m_panoramaFrame->isModified() || !adjusting->adjustingSettings().isDefault());
        m_workflowState = STATE_ADJUSTING;
        updateActions();
        return;
    }
    if (frame && frame == m_adjustingFrame) {
        frame->setVisible(false);
        tilesFrameV2()->setVisible(true);
        m_workflowState = STATE_PHOTO_SELECTION;
        updateActions();
        return;
    }
    updateActions();
}

void MainWindow::startStitch()
{
    // The photo-selection frame answers, whichever frame sent the request.
    VtTilesFrameV2 *request = tilesFrameV2();
    const QStringList files = request->selectedFiles();
    if (files.isEmpty()) {
        return;
    }
    const VtStitch::Mode mode = request->stitchMode();
    // The size box lists the output sizes in the order of their values.
    const auto scale = static_cast<VtStitch::Scale>(request->outputSizeIndex());

    QWaitingDialog dialog(this);
    settleFrameWorkers();
    VtPanoramaProject &project = VtPanoramaProject::instance();
    // One panorama at a time: all of the last one goes before the next.
    project.release();
    project.newEngine(mode, scale);

    auto *thread = new VtStitchThread(&project, files);
    connect(thread, &VtStitchThread::threadFinished, this, &MainWindow::stitchFinished);
    runWorker(dialog, thread);
    updateActions();
}

void MainWindow::runWorker(QWaitingDialog &dialog, QThread *thread)
{
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_busy = true;
    m_waitingDialog = &dialog;
    thread->start(QThread::InheritPriority);
    dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Returns once the worker's thread has finished and its result is shown.
    dialog.waitFor(thread);
    m_waitingDialog = nullptr;
    m_busy = false;
}

void MainWindow::stitchFinished(QImage image, int errorCode)
{
    // Showing the frame processes events, the worker's end among them: the
    // busy sign stays until the panorama is on screen.
    const QWaitingDialog::Hold hold(m_waitingDialog);
    VtPanoramaProject &project = VtPanoramaProject::instance();
    if (errorCode != VtStitch::Succeeded || image.isNull()) {
        // The facade's details are taken now: the next stitch replaces them.
        const std::optional<VtStitch::Mode> mode = project.stitchMode();
        const QString text = stitchErrorText(errorCode, mode ? *mode : -1, project.stitchFailure());
        // Nothing of a failed stitch is kept (photos it decoded among it).
        project.release();
        QTimer::singleShot(10, this, [this, text]() { showWarning(text); });
        return;
    }
    tilesFrameV2()->setVisible(false);
    VtPanoramaFrame *frame = panoramaFrame();
    frame->setVisible(true);
    // The picture the worker made, which the project keeps (shared, not
    // converted again), is readied for painting on the frame's worker: it
    // is read whole. The busy dialog stays until it is on screen.
    const VtPanoramaProject *result = &project;
    frame->setPanoramaLater([result] { return result->croppedResult(); });
    m_workflowState = STATE_RESULT;
    m_saveAction->setEnabled(!frame->isCropping());
    frame->updateActions();
    // Once the panorama is shown, the user also learns which photos are not
    // in it.
    const QString unplaced = unplacedPhotosText(project.inputPaths(), project.orderedPaths());
    holdUntilShown(frame, [this, unplaced] {
        if (!unplaced.isEmpty()) {
            QTimer::singleShot(10, this, [this, unplaced]() {
                QMessageBox::information(this, QGuiApplication::applicationDisplayName(), unplaced, QMessageBox::Ok,
                                         QMessageBox::NoButton);
            });
        }
    });
}

void MainWindow::showWarning(const QString &text)
{
    QMessageBox::warning(this, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::finetune(QFrame *)
{
    if (m_busy || picturePending()) {
        return;
    }
    VtPanoramaProject &project = VtPanoramaProject::instance();
    VtPanoramaFrame *result = panoramaFrame();
    result->setVisible(false);
    // The fine-tune frame shows the uncropped panorama: meanwhile neither
    // the hidden result frame nor the project keeps the cropped one, which
    // Done makes again from what fine-tuning leaves.
    result->clearImage();
    project.releaseCroppedResult();
    m_fineTuneEdited = false;
    VtFineTuneFrame *frame = fineTuneFrame();
    frame->setProject(&project);
    frame->showAndFocus();
    m_workflowState = STATE_FINETUNE;
    updateActions();
}

void MainWindow::onFinetuneAreaSelected(int index)
{
    if (m_busy || picturePending()) {
        return;
    }
    VtPanoramaProject &project = VtPanoramaProject::instance();
    VtFinetuneArea area;
    if (project.finetuneArea(index, &area) != VtStitch::Succeeded) {
        updateActions();
        return;
    }
    fineTuneFrame()->setVisible(false);
    VtAdjustPointFrame *frame = adjustPointFrame(area.vertical);
    frame->setVisible(true);
    frame->setProject(&project);
    // The photos are read on the frame's worker, its busy sign over them,
    // while the window answers; a photo that cannot be shown leads back.
    frame->showFinetuneArea(area);
    m_workflowState = STATE_ADJUST_POINTS;
    updateActions();
}

void MainWindow::adjustPointPhotosFailed(VtAdjustPointFrame *frame, const VtAdjustPointFrame::PhotoFailure &failure)
{
    if (frame != m_adjustPointFrame || m_workflowState != STATE_ADJUST_POINTS) {
        return;
    }
    // Back to the fine-tune frame as it was, with a word on the photo.
    frame->setVisible(false);
    fineTuneFrame()->showAndFocus();
    m_workflowState = STATE_FINETUNE;
    updateActions();
    const QString text = pointPhotoFailureText(failure);
    QTimer::singleShot(10, this, [this, text]() { showWarning(text); });
}

QString MainWindow::pointPhotoFailureText(const VtAdjustPointFrame::PhotoFailure &failure)
{
    const QString name = QFileInfo(failure.photo).fileName();
    if (failure.error == VtPhotoReader::Error::None) {
        return tr("%1 has changed since the panorama was stitched.").arg(name);
    }
    return tr("%1 cannot be read: %2.").arg(name, photoRefusalText(failure.error));
}

void MainWindow::adjustPointApplied(VtAdjustPointFrame *frame)
{
    if (m_busy || !frame) {
        return;
    }
    QWaitingDialog dialog(this);
    settleFrameWorkers();
    const VtFinetuneArea area = frame->finetuneArea();
    VtPanoramaProject &project = VtPanoramaProject::instance();
    // The re-fit composes a new panorama: the hidden fine-tune frame's
    // picture of the old one (and the copy its viewer paints) goes behind
    // the busy dialog. Its seam edits go to the project first, so that after
    // a failed re-fit the frame shows from the project what it showed.
    VtFineTuneFrame *fineTune = fineTuneFrame();
    if (FinetuneGraphicsImageViewer *viewer = fineTune->finetuneViewer(); viewer && !fineTune->image().isNull()) {
        project.setSeamOutlines(viewer->outlines());
    }
    fineTune->clearImage();
    auto *thread = new VtFinetuneThread(&project, area);
    connect(thread, &VtFinetuneThread::threadFinished, this, &MainWindow::finetunePointFinished);
    runWorker(dialog, thread);
}

void MainWindow::finetunePointFinished(QImage image, int errorCode)
{
    const QWaitingDialog::Hold hold(m_waitingDialog);
    if (errorCode != VtStitch::Succeeded || image.isNull()) {
        // The project still holds the panorama from before (Apply let the
        // fine-tune frame's picture go): the frame makes it again.
        fineTuneFrame()->setProject(&VtPanoramaProject::instance());
        QTimer::singleShot(10, this, [this]() { showFinetuneFailed(); });
        return;
    }
    m_fineTuneEdited = true;
    VtPanoramaProject &project = VtPanoramaProject::instance();
    VtFineTuneFrame *frame = fineTuneFrame();
    frame->showAndFocus();
    frame->setProject(&project);
    // The frame makes the refitted picture on its worker: the busy dialog
    // stays until it is on screen.
    holdUntilShown(frame);
    if (m_adjustPointFrame) {
        m_adjustPointFrame->clearImages();
        m_adjustPointFrame->setVisible(false);
    }
    m_workflowState = STATE_FINETUNE;
    updateActions();
    if (project.refitCrop() == VtPanoramaProject::RefitCrop::Reset) {
        // Long enough to be read: the user did not ask for this change.
        QToast::showToast(cropResetText(), 3000, 0.5, 0.5, frame);
    }
}

void MainWindow::holdUntilShown(VtImageFrameV2 *frame, std::function<void()> shown)
{
    if (!frame->isPreparingImage()) {
        frame->repaint();
        if (shown) {
            shown();
        }
        return;
    }
    // Without a busy dialog (none runs) the frame's own busy sign spins.
    auto hold = std::make_shared<std::unique_ptr<QWaitingDialog::Hold>>(
        m_waitingDialog ? std::make_unique<QWaitingDialog::Hold>(m_waitingDialog) : nullptr);
    connect(
        frame, &VtImageFrameV2::preparingEnded, this,
        [this, frame, hold, shown = std::move(shown)] {
            frame->repaint();
            hold->reset();
            updateActions();
            if (shown) {
                shown();
            }
        },
        Qt::SingleShotConnection);
}

QString MainWindow::cropResetText()
{
    return tr("Your crop no longer fits the realigned panorama and has been reset.");
}

void MainWindow::showFinetuneFailed()
{
    QMessageBox::warning(this, QGuiApplication::applicationDisplayName(), tr("IDS_FINETUNE_FAILED"), QMessageBox::Ok,
                         QMessageBox::NoButton);
}

void MainWindow::adjustPointCanceled(VtAdjustPointFrame *)
{
    if (m_adjustPointFrame) {
        m_adjustPointFrame->clearImages();
        m_adjustPointFrame->setVisible(false);
    }
    VtFineTuneFrame *frame = fineTuneFrame();
    QTimer::singleShot(1, frame, [frame]() { frame->showAndFocus(); });
    m_workflowState = STATE_FINETUNE;
    updateActions();
}

void MainWindow::finetuneDone(QFrame *, const QImage &result)
{
    fineTuneFrame()->setVisible(false);
    VtPanoramaFrame *frame = panoramaFrame();
    // Back without edits, a saved result stays saved.
    const bool unsaved = frame->isModified() || m_fineTuneEdited;
    m_fineTuneEdited = false;
    // Both read the whole panorama: handing the fine-tuned one back (the
    // project compares it with the engine's bitmap) and cutting the cropped
    // one from it, on the result frame's worker while the busy sign spins.
    VtPanoramaProject *project = &VtPanoramaProject::instance();
    frame->setPanoramaLater([project, edited = QImage(result)]() mutable {
        if (!edited.isNull()) {
            project->setResultImage(edited);
            // Unless the project keeps it, the fine-tuned picture goes now,
            // and the cropped one takes its room.
            edited = QImage();
        }
        return project->croppedResult();
    });
    frame->setModified(unsaved);
    m_workflowState = STATE_RESULT;
    frame->setVisible(true);
    updateActions();
}

void MainWindow::finish(QFrame *frame)
{
    if (frame && (frame == m_panoramaFrame || frame == m_adjustingFrame)) {
        frame->setVisible(false);
        tilesFrameV2()->setVisible(true);
        m_workflowState = STATE_PHOTO_SELECTION;
    }
    updateActions();
}

void MainWindow::newPanorama()
{
    if (m_busy || picturePending()) {
        return;
    }
    if (m_workflowState == STATE_ADJUSTING) {
        // The frame asks about its changes, resets and ends with finish.
        adjustingFrame()->newPanorama();
        return;
    }
    if (m_workflowState == STATE_RESULT) {
        if (!mayDiscardWork()) {
            return;
        }
        VtPanoramaFrame *frame = panoramaFrame();
        frame->setVisible(false);
        frame->setPanorama(QImage());
        settleFrameWorkers();
        VtPanoramaProject::instance().release();
        tilesFrameV2()->setVisible(true);
        m_workflowState = STATE_PHOTO_SELECTION;
        updateActions();
    }
}
