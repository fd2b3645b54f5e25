// The main window's frame getters: each frame is made on first use, added to
// the window's layout and connected once; every fetch hands the window's
// four zoom actions to frames that show an image.

#include "mainwindow.h"
#include "ui_mainwindow.h"
#include "vtadjustingframe.h"
#include "vtadjustpointframe.h"
#include "vtfinetuneframe.h"
#include "vtpanoramaframe.h"
#include "vtpanoramaproject.h"
#include "vttilesframe.h"
#include "vttilesframev2.h"

// Copies the window's four zoom action pointers into the frame's fields. It runs on every fetch,
// not only at creation, so a frame fetched through its getter holds the actions the window has at
// that moment.
template <class Frame>
void MainWindow::handOverZoomActions(Frame *frame)
{
    frame->actualSizeAction = m_actualSizeAction;
    frame->fitWindowAction = m_fitWindowAction;
    frame->zoomInAction = m_zoomInAction;
    frame->zoomOutAction = m_zoomOutAction;
}

// Created once, parented to the window and placed in its horizontal layout; later calls return the
// same frame. Its next signal goes to MainWindow::next, and this getter hands it no zoom actions.
VtTilesFrameV2 *MainWindow::tilesFrameV2()
{
    if (!m_tilesFrameV2) {
        m_tilesFrameV2 = new VtTilesFrameV2(this);
        m_ui->horizontalLayout->addWidget(m_tilesFrameV2);
        connect(m_tilesFrameV2, &VtTilesFrameV2::next, this, &MainWindow::next);
    }
    return m_tilesFrameV2;
}

VtPanoramaFrame *MainWindow::panoramaFrame()
{
    if (!m_panoramaFrame) {
        m_panoramaFrame = new VtPanoramaFrame(this);
        m_ui->horizontalLayout->addWidget(m_panoramaFrame);
        connect(m_panoramaFrame, &VtPanoramaFrame::next, this, &MainWindow::next);
        connect(m_panoramaFrame, &VtPanoramaFrame::finetune, this, &MainWindow::finetune);
        // The crop signal's arguments are dropped: any crop only refreshes the window's actions.
        connect(m_panoramaFrame, &VtPanoramaFrame::crop, this, [this](QFrame *, bool) { updateActions(); });
    }
    handOverZoomActions(m_panoramaFrame);
    return m_panoramaFrame;
}

VtFineTuneFrame *MainWindow::fineTuneFrame()
{
    if (!m_fineTuneFrame) {
        m_fineTuneFrame = new VtFineTuneFrame(this);
        m_ui->horizontalLayout->addWidget(m_fineTuneFrame);
        connect(m_fineTuneFrame, &VtFineTuneFrame::scaleChanged, this, &MainWindow::zoomChanged);
        connect(m_fineTuneFrame, &VtFineTuneFrame::done, this, &MainWindow::finetuneDone);
        connect(m_fineTuneFrame, &VtFineTuneFrame::finetuneAreaSelected, this, &MainWindow::onFinetuneAreaSelected);
        // Any edit sets m_fineTuneEdited; nothing in these getters clears it.
        connect(m_fineTuneFrame, &VtFineTuneFrame::edited, this, [this] { m_fineTuneEdited = true; });
    }
    handOverZoomActions(m_fineTuneFrame);
    return m_fineTuneFrame;
}

// This is the one getter that may replace its frame. A cached frame built for the other
// orientation is taken out of the layout and deleted, and a new one is built and connected for the
// requested orientation. A caller must not keep a pointer from an earlier call made with the other
// orientation.
VtAdjustPointFrame *MainWindow::adjustPointFrame(bool vertical)
{
    if (m_adjustPointFrame && m_adjustPointFrame->isVertical() != vertical) {
        // The frame's panes are laid out for one orientation.
        m_ui->horizontalLayout->removeWidget(m_adjustPointFrame);
        delete m_adjustPointFrame;
        // Cleared so that the next block builds and connects the replacement.
        m_adjustPointFrame = nullptr;
    }
    if (!m_adjustPointFrame) {
        m_adjustPointFrame = new VtAdjustPointFrame(vertical, this);
        m_ui->horizontalLayout->addWidget(m_adjustPointFrame);
        connect(m_adjustPointFrame, &VtAdjustPointFrame::adjustPointCanceled, this, &MainWindow::adjustPointCanceled);
        connect(m_adjustPointFrame, &VtAdjustPointFrame::adjustPointApplied, this, &MainWindow::adjustPointApplied);
        connect(m_adjustPointFrame, &VtAdjustPointFrame::photosFailed, this, &MainWindow::adjustPointPhotosFailed);
    }
    handOverZoomActions(m_adjustPointFrame);
    return m_adjustPointFrame;
}

VtAdjustingFrame *MainWindow::adjustingFrame()
{
    if (!m_adjustingFrame) {
        m_adjustingFrame = new VtAdjustingFrame(this);
        m_ui->horizontalLayout->addWidget(m_adjustingFrame);
        connect(m_adjustingFrame, &VtAdjustingFrame::finish, this, &MainWindow::finish);
    }
    handOverZoomActions(m_adjustingFrame);
    return m_adjustingFrame;
}

// The older tiles frame follows the same pattern as tilesFrameV2: one creation, one connection to
// next, no zoom actions.
VtTilesFrame *MainWindow::tilesFrame()
{
    if (!m_tilesFrame) {
        m_tilesFrame = new VtTilesFrame(this);
        m_ui->horizontalLayout->addWidget(m_tilesFrame);
        connect(m_tilesFrame, &VtTilesFrame::next, this, &MainWindow::next);
    }
    return m_tilesFrame;
}
