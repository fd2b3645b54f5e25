#pragma once
// VtFineTuneFrame: the fine-tune state's frame. It shows the project's
// uncropped panorama in a fine-tune viewer with two modes: align mode marks
// every overlap that can be re-aligned (a double-click asks the main window
// for the control-point frame), blend mode lets the user add blend points
// to the seams, each accepted point re-blending its seam at once. Done hands
// the edited seams back to the project and the edited panorama to the main
// window, which hands it to the project on a worker. The tile grid offers
// align mode only.
//
// Thread contract: the frame lives on the window's thread. setProject has
// the frame's worker (showImageLater) read the project's uncropped result;
// until that picture is shown the frame takes no input and nothing may
// change the project. A seam re-blend (a click on a seam, the restore
// button) runs on the same worker through the viewer's items and the
// project, the busy sign over the picture: until the re-blended picture is
// shown (or the point removed again) the frame takes no input (no further
// seam clicks, mode switches or Done) and nothing may change the project;
// the window's thread only places the picture readied there. Done drops a
// picture still being made and waits for the worker before it touches the
// project.

#include "vtimageframev2.h"

#include <QImage>

#include <functional>

class FinetuneGraphicsImageViewer;
class QButtonGroup;
class VtPanoramaProject;

namespace Ui {
class VtFineTuneFrame;
}

class VtFineTuneFrame : public VtImageFrameV2 {
    Q_OBJECT
public:
    enum Mode : int { MODE_ALIGN = 0, MODE_BLEND = 1 };

    explicit VtFineTuneFrame(QWidget *parent = nullptr);
    ~VtFineTuneFrame() override;

    // Adopts a fine-tune viewer and relays its signals.
    void createViewer(QLayout *layout) override;

    // Shows the project's uncropped result with its overlaps and seams, in
    // align mode, once the frame's worker has made the picture (meanwhile
    // the busy sign spins and the frame takes no input; the project must
    // not change). A null project is kept and nothing else happens.
    void setProject(VtPanoramaProject *project);
    void showAndFocus();

    FinetuneGraphicsImageViewer *finetuneViewer() const;
    // A seam re-blend runs on the worker and has not ended.
    bool isReblending() const { return reblending; }

signals:
    // The user is done: `result` is the uncropped panorama with every
    // accepted seam edit (null when the frame showed none), for the project's
    // setResultImage, which reads all of it to compare it with the engine's
    // bitmap: the receiver hands it over off the GUI thread.
    void done(QFrame *frame, const QImage &result);
    void finetuneAreaSelected(int index);
    void scaleChanged(double scale);
    // A seam re-blend was accepted: the picture shown now holds an edit.
    void edited();

public slots:
    void on_doneButton_clicked();

private slots:
    void onModeToggled(int id, bool checked);
    void onControlPointsAdjusted(int index, QImage image);
    void onControlPointsOverflow();
    void onControlPointsInvalid();

private:
    void initUi();
    // The viewer and the buttons take input (off while the picture is made).
    void setInteractive(bool on);
    // The viewer's re-blend runner: `reblend` on the frame's worker.
    // False while another runs: none is taken.
    bool reblendLater(std::function<QImage()> reblend, std::function<void(const QImage &)> end);
    void preparingOver();

    Ui::VtFineTuneFrame *ui = nullptr;
    VtPanoramaProject *project = nullptr;
    QButtonGroup *modeGroup = nullptr;
    bool reblending = false;
    // The viewer had the keyboard focus when the re-blend began.
    bool focusBeforeReblend = false;
};
