#pragma once
// The first frame of the workflow: the folder tree, the thumbnail grid of
// the chosen folder, the stitch mode, the output size and Next. Next emits
// `next` only when the number of selected photos suits the stitch mode.
//
// Thread contract: GUI thread only. Reloads are posted with 0 ms timers and
// repeat until the grid is idle, since the grid processes events while it
// loads.

#include "itileframeinterface.h"
#include "vtstitchoptions.h"

#include <QFrame>
#include <QModelIndex>

class QButtonGroup;

namespace Ui {
class VtTilesFrameV2;
}

class VtTilesFrameV2 : public QFrame, public ITileFrameInterface {
    Q_OBJECT
public:
    explicit VtTilesFrameV2(QWidget *parent = nullptr);
    ~VtTilesFrameV2() override;

    VtStitch::Mode stitchMode() override;
    int outputSizeIndex() override;
    QStringList selectedFiles() override;

    // The hint shown for a stitch mode, also the message when its photo
    // count does not hold; empty for an unknown mode.
    static QString modeHint(int mode);
    // Whether `count` photos suit `mode`; a mode without a rule takes any.
    static bool countSuitsMode(int mode, int count);

signals:
    void back(QFrame *frame);
    void next(QFrame *frame);

private slots:
    void on_nextButn_clicked();
    void onStitchGroupToggled(int id, bool status);
    void onSplitterMoved();
    void onReloadThumbs();
    void onTreeCurrentRowChanged(const QModelIndex &current, const QModelIndex &previous);
    void onThumbCountChanged(int count);

private:
    void selectFolder(const QString &path);
    QString folderPathOf(const QModelIndex &index) const;

    Ui::VtTilesFrameV2 *ui = nullptr;
    QButtonGroup *m_stitchGroup = nullptr;
    VtStitch::Mode m_currentStitchMode = VtStitch::Horizontal;
    bool m_ready = false;
};
