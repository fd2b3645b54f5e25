// The main window's frame getters: each frame is made on first use, added to
// the window's layout and connected once.

#include "mainwindow.h"
#include "ui_mainwindow.h"
#include "vttilesframev2.h"

QFrame *MainWindow::tilesFrameV2()
{
    if (!m_tilesFrameV2) {
        auto *frame = new VtTilesFrameV2(this);
        m_ui->horizontalLayout->addWidget(frame);
        m_tilesFrameV2 = frame;
        m_tileRequest = frame;
        connect(frame, &VtTilesFrameV2::next, this, &MainWindow::next);
    }
    return m_tilesFrameV2;
}

ITileFrameInterface *MainWindow::tileRequest()
{
    tilesFrameV2();
    return m_tileRequest;
}
