#pragma once
// VtTilesFrame: the older photo-selection frame. The user adds photos
// through the open-file dialog into an icon list, removes selected ones,
// picks the stitch mode with four radio buttons and presses Next, which
// emits `next` only when the number of selected photos suits the mode.
// It answers the main window's questions like the photo-selection frame.
//
// Thread contract: GUI thread only (thumbnails: see VtFileBrowserFrame).

#include "itileframeinterface.h"
#include "vtfilebrowserframe.h"

class QButtonGroup;

namespace Ui {
class VtTilesFrame;
}

class VtTilesFrame : public VtFileBrowserFrame, public ITileFrameInterface {
    Q_OBJECT
public:
    explicit VtTilesFrame(QWidget *parent = nullptr);
    ~VtTilesFrame() override;

    VtStitch::Mode stitchMode() override;
    int outputSizeIndex() override;
    QStringList selectedFiles() override;

    // Whether `count` selected photos suit `mode`; other modes take any.
    static bool countAccepted(int mode, int count);
    // The message shown when they do not; empty for other modes.
    static QString countMessage(int mode);

signals:
    void back(QFrame *frame);
    void next(QFrame *frame);

private slots:
    void on_selectTileButn_clicked();
    void on_nextButn_clicked();
    void on_removeTileButn_clicked();
    void on_list_selection_changed();
    void on_stitchGroup_toggled(int id, bool status);

protected:
    void setupFrame() override;

private:
    Ui::VtTilesFrame *ui = nullptr;
    QButtonGroup *m_stitchGroup = nullptr;
    VtStitch::Mode m_stitchMode = VtStitch::Horizontal;
};
