#include "mainwindow.h"

#include "qsimpleupdater.h"
#include "startup.h"
#include "ui_mainwindow.h"
#include "vtsettings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QStandardPaths>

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
    m_workflowState = STATE_PHOTO_SELECTION;
    updateActions();
}

MainWindow::~MainWindow()
{
    delete m_ui;
}

QString MainWindow::aboutText()
{
    return QGuiApplication::applicationDisplayName() + QStringLiteral("<p></p>") +
           QCoreApplication::applicationVersion() + QStringLiteral("<p></p>") + copyrightText();
}

void MainWindow::applyStyleSheet()
{
    QFile file(QStringLiteral(":/qss/psblack.css"));
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    QByteArray bytes = file.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0) {
        bytes.truncate(zero);
    }
    const QString sheet = QString::fromLatin1(bytes);
    const QColor background(sheet.mid(20, 7));
    if (background.isValid()) {
        QApplication::setPalette(QPalette(background));
    }
    qApp->setStyleSheet(sheet);
    file.close();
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
    // Only the photo-selection state exists so far: nothing to save or zoom.
    m_saveAction->setEnabled(false);
    m_actualSizeAction->setEnabled(false);
    m_fitWindowAction->setEnabled(false);
    m_zoomInAction->setEnabled(false);
    m_zoomOutAction->setEnabled(false);
}

void MainWindow::save()
{
}

void MainWindow::zoomFit()
{
    updateActions();
}

void MainWindow::zoomActual()
{
    updateActions();
}

void MainWindow::zoomIn()
{
    updateActions();
}

void MainWindow::zoomOut()
{
    updateActions();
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
    // No state with unsaved work exists yet: the window closes.
    event->accept();
}
