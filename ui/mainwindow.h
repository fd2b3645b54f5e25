#pragma once
// The program's main window: the menus, the workflow state and the update
// checker's set-up.
//
// Thread contract: GUI thread only. It starts the stitch and fine-tune
// workers (behind the busy dialog, one at a time: isBusy) and asks the
// frames for pictures their own workers make from the panorama project; it
// starts no workflow step while either kind uses the project (see
// vtpanoramaproject.h).

#include "vtadjustpointframe.h"
#include "vtphotoreader.h"
#include "vtstitchtypes.h"

#include <QImage>
#include <QMainWindow>

#include <functional>

class QAction;
class QFrame;
class QSimpleUpdater;
class QThread;
class QWaitingDialog;
class VtAdjustingFrame;
class VtFineTuneFrame;
class VtImageFrameV2;
class VtPanoramaFrame;
class VtTilesFrame;
class VtTilesFrameV2;

namespace Ui {
class MainWindow;
}

enum WorkflowState {
    STATE_PHOTO_SELECTION = 0,
    STATE_RESULT = 1,
    STATE_FINETUNE = 2,
    STATE_ADJUST_POINTS = 3,
    STATE_ADJUSTING = 4,
};

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    QSimpleUpdater *updater() const { return m_updater; }
    int workflowState() const { return m_workflowState; }

    // The About box's rich text: name, version and copyright line.
    static QString aboutText();
    // The warning shown for a failed stitch (translated in this context);
    // photos that do not overlap in the chosen stitch mode name the mode, a
    // refused photo is named with the reason, a scratch failure names the
    // cache folder.
    static QString stitchErrorText(int errorCode, int stitchMode = -1,
                                   const VtStitchFailure &failure = VtStitchFailure());
    // Why a photo was refused, as the end of "%1 cannot be read: %2.".
    static QString photoRefusalText(VtPhotoReader::Error error);
    // The note after a stitch that could not place some photos: how many of
    // how many, and their file names. Empty when every photo was placed.
    static QString unplacedPhotosText(const QStringList &inputPaths, const QStringList &keptPaths);
    // Makes the style sheet at `path` the application's, with a palette of
    // its background colour; a sheet that cannot be opened changes nothing
    // and gives false.
    static bool applyStyleSheetFrom(const QString &path);
    // True while a stitch or refit worker uses the project.
    bool isBusy() const { return m_busy; }
    // True while the panorama of the current state differs from what was
    // last saved of it (states 1 to 4; the other states hold none).
    bool hasUnsavedWork() const;
    // The toast shown when a refit resets the user's crop.
    static QString cropResetText();
    // The warning for a photo the control-point frame cannot show: gone,
    // unreadable, or no longer the photo that was stitched.
    static QString pointPhotoFailureText(const VtAdjustPointFrame::PhotoFailure &failure);

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void finish(QFrame *frame);
    void newPanorama();
    void save();
    void zoomFit();
    void zoomActual();
    void zoomIn();
    void zoomOut();
    void zoomChanged(double scale);
    void about();
    void updateChangelog(QString url);
    void onlineHelp();
    void faq();
    void ccs();
    void next(QFrame *frame);
    void finetune(QFrame *frame);
    void finetuneDone(QFrame *frame, const QImage &result);
    void onFinetuneAreaSelected(int index);
    void adjustPointCanceled(VtAdjustPointFrame *frame);
    void adjustPointApplied(VtAdjustPointFrame *frame);
    void adjustPointPhotosFailed(VtAdjustPointFrame *frame, const VtAdjustPointFrame::PhotoFailure &failure);
    void finetunePointFinished(QImage image, int errorCode);
    void stitchFinished(QImage image, int errorCode);

private:
    // True while the result or fine-tune frame makes its picture from the
    // project on its worker (the result frame's may also change the project,
    // on Done): no workflow step starts meanwhile.
    bool picturePending() const;
    // Waits until no frame's worker uses the project (before it changes).
    void settleFrameWorkers();
    // Keeps the busy dialog of the running worker up until `frame` shows the
    // picture it is making (at once when it makes none), then repaints it,
    // updates the actions and runs `shown`.
    void holdUntilShown(VtImageFrameV2 *frame, std::function<void()> shown = {});
    void startStitch();
    void showWarning(const QString &text);
    void showFinetuneFailed();
    // Opens a help page in the browser; when none can be opened, a message
    // gives the address (selectable, to copy it).
    void openHelpPage(const QString &address);
    void applyStyleSheet();
    void createMenus();
    void setUpUpdater();
    void updateActions();
    // With unsaved work, the save prompt: true when the work may go (saved,
    // or Don't Save), false to stay (Cancel, or a save not written).
    bool mayDiscardWork();
    // Saves the panorama of the current state; true when written.
    bool saveCurrentWork();
    // The fine-tuned panorama cut to the project's crop.
    QImage fineTunedPicture();
    // The frame of the current state that takes the zoom commands, or null.
    VtImageFrameV2 *zoomFrame() const;
    // Starts the worker and waits behind the busy dialog until its thread has
    // finished (the window is busy meanwhile); the thread deletes itself.
    void runWorker(QWaitingDialog &dialog, QThread *thread);
    // Runs a zoom command on the zoom frame, if any, then updates the actions.
    void runZoomCommand(void (VtImageFrameV2::*command)());
    template <class Frame>
    void handOverZoomActions(Frame *frame);

    // The workflow frames, each made on first use, added to the layout and
    // connected once; the control-point frame is made anew when the
    // orientation of its area changes.
    VtTilesFrameV2 *tilesFrameV2();
    VtPanoramaFrame *panoramaFrame();
    VtFineTuneFrame *fineTuneFrame();
    VtAdjustPointFrame *adjustPointFrame(bool vertical);
    VtAdjustingFrame *adjustingFrame();
    // The older photo-list frame: no step of the workflow shows it, but its
    // Next is accepted like the other photo-selection frame's.
    VtTilesFrame *tilesFrame();

    Ui::MainWindow *m_ui = nullptr;
    VtPanoramaFrame *m_panoramaFrame = nullptr;
    VtTilesFrameV2 *m_tilesFrameV2 = nullptr;
    VtFineTuneFrame *m_fineTuneFrame = nullptr;
    VtAdjustPointFrame *m_adjustPointFrame = nullptr;
    VtAdjustingFrame *m_adjustingFrame = nullptr;
    VtTilesFrame *m_tilesFrame = nullptr;
    QSimpleUpdater *m_updater = nullptr;
    int m_workflowState = STATE_PHOTO_SELECTION;
    bool m_busy = false;
    // The busy dialog of the running worker (null while none runs): the
    // result's receiver holds it open until the result is shown.
    QWaitingDialog *m_waitingDialog = nullptr;
    // Seam edits or refits made since the fine-tune frame was opened from
    // the result and not yet saved.
    bool m_fineTuneEdited = false;

    QAction *m_actualSizeAction = nullptr;
    QAction *m_fitWindowAction = nullptr;
    QAction *m_zoomInAction = nullptr;
    QAction *m_zoomOutAction = nullptr;
    QAction *m_saveAction = nullptr;
};
