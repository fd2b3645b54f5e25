#pragma once
// The program's main window: the menus, the workflow state and the update
// checker's set-up. GUI thread only.

#include <QMainWindow>

class QAction;
class QSimpleUpdater;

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

private:
    void applyStyleSheet();
    void createMenus();
    void setUpUpdater();
    void updateActions();

    Ui::MainWindow *m_ui = nullptr;
    QSimpleUpdater *m_updater = nullptr;
    int m_workflowState = STATE_PHOTO_SELECTION;

    QAction *m_saveAction = nullptr;
    QAction *m_actualSizeAction = nullptr;
    QAction *m_fitWindowAction = nullptr;
    QAction *m_zoomInAction = nullptr;
    QAction *m_zoomOutAction = nullptr;
};
