#pragma once
// The program's main window: the menus, the workflow state and the update
// checker's set-up. GUI thread only.

#include <QImage>
#include <QMainWindow>

class QAction;
class QFrame;
class QSimpleUpdater;
class ITileFrameInterface;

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
    // The warning shown for a failed stitch (translated in this context).
    static QString stitchErrorText(int errorCode);
    // True while a stitch or refit worker uses the project.
    bool isBusy() const { return m_busy; }

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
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
    void stitchFinished(QImage image, int errorCode);

private:
    void startStitch();
    void showStitchError(int errorCode);
    void applyStyleSheet();
    void createMenus();
    void setUpUpdater();
    void updateActions();
    // The photo-selection frame, made on first use, and the stitch request
    // it answers.
    QFrame *tilesFrameV2();
    ITileFrameInterface *tileRequest();

    Ui::MainWindow *m_ui = nullptr;
    QSimpleUpdater *m_updater = nullptr;
    QFrame *m_tilesFrameV2 = nullptr;
    ITileFrameInterface *m_tileRequest = nullptr;
    int m_workflowState = STATE_PHOTO_SELECTION;
    bool m_busy = false;

    QAction *m_saveAction = nullptr;
    QAction *m_actualSizeAction = nullptr;
    QAction *m_fitWindowAction = nullptr;
    QAction *m_zoomInAction = nullptr;
    QAction *m_zoomOutAction = nullptr;
};
