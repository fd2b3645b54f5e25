#pragma once
// VtAdjustingFrame: the adjusting state's frame, the workflow's last step.
// It shows the cropped panorama beside its histogram and six adjustment
// controls; every change updates one settings record (kept across
// pictures) and asks the adjusting runner for a run: the shown picture
// follows the last change, older changes still waiting are skipped, and a
// busy sign over the picture spins until the picture of the controls is on
// screen.
// From here the user saves
// the adjusted panorama (written on a worker behind the busy dialog),
// restores the default settings, or starts a new panorama.
//
// GUI thread only; the adjustment runs and the save run on worker threads.

#include "vtimageframev2.h"

namespace Ui {
class VtAdjustingFrame;
}

class VtAdjustingRunner;
class VtAdjustingSettings;

class VtAdjustingFrame : public VtImageFrameV2 {
    Q_OBJECT
public:
    explicit VtAdjustingFrame(QWidget *parent = nullptr);
    ~VtAdjustingFrame() override;

    // Makes `image` the frame's panorama; the settings kept from the last
    // picture (which the controls show) are applied to it at once.
    void loadImage(const QImage &image);
    void setHistogramImage(const QImage &image);
    // Asks for a file name and writes the adjusted panorama as the controls
    // show it, on the save thread behind the busy dialog. True only when the
    // file was written; `modified` clears then, and any later change of a
    // control sets it again.
    bool saveAs();
    // The save prompt (while modified), then back to photo selection
    // through `finish`; a cancelled or failed Save As stops like Cancel.
    void newPanorama();
    bool isModified() const { return modified; }
    // For the window: a picture loaded unadjusted from a saved result is
    // not unsaved work.
    void setModified(bool value) { modified = value; }

    const VtAdjustingSettings &adjustingSettings() const { return *settings; }
    VtAdjustingRunner *adjustingRunner() const { return runner; }

signals:
    void finish(QFrame *frame);

public slots:
    void onAlgorithmFinished(QImage image);

private slots:
    void on_newButn_clicked();
    void on_restoreButn_clicked();
    void on_saveButton_clicked();
    void onPropertyValueChanged(QString name, int value);
    void onPropertyValueChanging(QString name, int value);

private:
    void initUi();
    void releaseImageData();
    void applySettingsToSliders();
    void updateRestoreButton();
    void applyAdjustments();
    void noteChange();
    // The settings field a control's property name stands for, or null.
    int *fieldFor(const QString &name) const;

    Ui::VtAdjustingFrame *ui;
    bool modified = false;
    VtAdjustingSettings *settings = nullptr;
    VtAdjustingRunner *runner = nullptr;
};
