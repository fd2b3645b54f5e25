#pragma once
// VtPanoramaFrame: the result state's frame. It shows the stitched panorama
// with its size, lets the user crop it on the panorama project's uncropped
// result (an applied crop becomes the project's valid rectangle), saves it,
// and hands over to the fine-tune or adjusting frames through its signals.
//
// Thread contract: the frame lives on the window's thread. Its pictures (a
// new result's crop, the uncropped result on entering crop mode, the new
// crop on leaving it) are made on the frame's worker (showImageLater), which
// reads the project and, for a result setPanoramaLater asks for, may change
// it; the window starts no step that touches the project until the picture
// is shown (isPreparingImage). A save waits for that picture, then writes
// the file on the save thread; both waits run behind the busy dialog.

#include "vtimageframev2.h"

#include <functional>

namespace Ui {
class VtPanoramaFrame;
}

class CropGraphicsImageViewer;

class VtPanoramaFrame : public VtImageFrameV2 {
    Q_OBJECT
public:
    explicit VtPanoramaFrame(QWidget *parent = nullptr);
    ~VtPanoramaFrame() override;

    void createViewer(QLayout *layout) override;

    // Shows a new result (a stitch, a refit; null when a new panorama
    // starts). A result counts as unsaved work, a null image as none.
    void setPanorama(QImage image);
    // A new result as setPanorama, but the picture is what `make` returns on
    // the frame's worker (showImageLater): `make` may read and change the
    // project, which nothing else may touch until the picture is shown.
    void setPanoramaLater(std::function<QImage()> make);
    // Asks for a file name and writes the panorama on the save thread behind
    // the busy dialog; true when the file was written. A picture still being
    // made is awaited and written. While cropping, the project's cropped
    // result is written, not the uncropped image on screen.
    bool save();
    // The same save flow for a picture of this panorama the caller makes
    // (the fine-tuned one): taken once a file name is chosen. A written file
    // clears `modified`; a failure is reported in a warning box.
    bool savePicture(const std::function<QImage()> &picture);
    // True while the panorama differs from what was last saved of it: set by
    // a new result and an applied crop that changes the rectangle, cleared
    // by a written file.
    bool isModified() const { return modified; }
    void setModified(bool value) { modified = value; }
    // From the Crop button until the picture Apply or Cancel asks for is
    // shown.
    bool isCropping() const { return cropping; }

signals:
    void next(QFrame *frame);
    void finetune(QFrame *frame);
    void crop(QFrame *frame, bool crop);
    void finish(QFrame *frame);

private slots:
    void on_nextButn_clicked();
    void on_finetuneButn_clicked();
    void on_cropButn_clicked();
    void on_applyCropButn_clicked();
    void on_cancelCropButn_clicked();

private:
    void showPanorama(const QImage &image);
    // showPanorama of the picture `make` returns on the frame's worker, then
    // `shown`.
    void showPanoramaLater(std::function<QImage()> make, std::function<void()> shown);
    void showSize(const QImage &image);
    void setCropMode(bool crop);
    void leaveCropMode();
    CropGraphicsImageViewer *cropViewer() const;

    Ui::VtPanoramaFrame *ui;
    bool modified = false;
    bool cropping = false;
};
