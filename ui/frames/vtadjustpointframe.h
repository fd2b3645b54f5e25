#pragma once
// VtAdjustPointFrame: the control-point state's frame. It shows the two
// photos of one overlap side by side (or photo A above photo B for a
// vertical pair), each with three numbered markers the user drags so that
// each pair marks the same spot in both photos. Apply checks the two
// triangles and hands the edited area back for a re-fit; Cancel returns.
// The orientation is fixed for the frame's life.
//
// Thread contract: the frame lives on the window's thread, and everything
// but the photos' reading runs there. showFinetuneArea starts the reads on
// the frame's worker, the same kind of worker the picture frames make their
// pictures on (VtPictureWorker: one thread, the newest request counts),
// which reads the two photos at once, each on a short-lived thread of its
// own; they read the files and nothing of the frame or the project (the
// scale option is taken on the window's thread). What they gave comes back
// through the event loop and is shown, or reported through photosFailed,
// only for the newest request: a later call and clearImages drop it (the
// reads still run to their end; they cannot be cancelled). setFinetuneArea
// does the same and waits for the reads.

#include "vtphotoreader.h"

#include <QFrame>
#include <QImage>

#include <memory>

class ImageViewerWidget;
class PointsGraphicsImageViewer;
class QAction;
class QPoint;
class QProgressIndicator;
class QResizeEvent;
class VtPanoramaProject;
class VtPictureWorker;
struct VtFinetuneArea;

namespace Ui {
class VtAdjustPointFrame;
}

class VtAdjustPointFrame : public QFrame {
    Q_OBJECT
public:
    explicit VtAdjustPointFrame(bool vertical, QWidget *parent = nullptr);
    ~VtAdjustPointFrame() override;

    // The photos are read at the scale option of its engine.
    void setProject(VtPanoramaProject *project);
    // The photo of an area that could not be shown, and why: the reader's
    // refusal, or Error::None for a photo that reads but is no longer the
    // one the stitch used (its size differs from the recorded one).
    struct PhotoFailure {
        QString photo;
        VtPhotoReader::Error error = VtPhotoReader::Error::None;
    };
    // Reads the area's two photos on the frame's worker and shows them with
    // their markers; the user cannot zoom or scroll them, only move the
    // markers. Meanwhile the busy sign spins over the empty panes and Apply
    // waits; then photosShown, or photosFailed when a photo cannot be shown
    // as the stitch read it: the frame then shows and keeps nothing of the
    // area, and the failure names the photo, A's before B's. A later call
    // and clearImages drop the reads still running.
    void showFinetuneArea(const VtFinetuneArea &area);
    // showFinetuneArea, waiting for the reads; true when the photos are
    // shown, else `failure` (when given) is filled.
    bool setFinetuneArea(const VtFinetuneArea &area, PhotoFailure *failure = nullptr);
    bool isReadingPhotos() const;
    QProgressIndicator *busySign() const { return busyIndicator; }
    // The frame's worker, for work that must be ordered with its reads
    // (tests hold it at a gate). A request made on it supersedes the frame's.
    VtPictureWorker &pictureWorker() const { return *worker; }
    // The stored area with the markers' current positions.
    VtFinetuneArea &finetuneArea();
    void clearImages();
    void disableActions();

    bool isVertical() const { return m_vertical; }
    ImageViewerWidget *leftViewerWidget() const { return leftViewer; }
    ImageViewerWidget *rightViewerWidget() const { return rightViewer; }
    PointsGraphicsImageViewer *leftPointsViewer() const;
    PointsGraphicsImageViewer *rightPointsViewer() const;

    // Reads one photo as the stitch decoded it: orientation applied, at the
    // scale option (0 full, 1 half, 2 quarter); a null image and the reason
    // when the photo cannot be read.
    static VtPhotoReader::Result readPhoto(const QString &path, int scaleOption);

    // The main window's four zoom actions, assigned each time it fetches the
    // frame; the frame only disables them.
    QAction *actualSizeAction = nullptr;
    QAction *fitWindowAction = nullptr;
    QAction *zoomInAction = nullptr;
    QAction *zoomOutAction = nullptr;

signals:
    void adjustPointCanceled(VtAdjustPointFrame *frame);
    void adjustPointApplied(VtAdjustPointFrame *frame);
    void scaleChanged(double scale);
    // The reads showFinetuneArea started are over.
    void photosShown(VtAdjustPointFrame *frame);
    void photosFailed(VtAdjustPointFrame *frame, const VtAdjustPointFrame::PhotoFailure &failure);

private slots:
    void on_cancelButn_clicked();
    void on_applyButn_clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Reads;
    void initUi(bool vertical);
    int scaleOption() const;
    // Asks the worker for the reads of `area`'s photos.
    void startReads(const VtFinetuneArea &area);
    // Shows what the newest request's reads gave and reports it through the
    // signals; false, with the failure kept, when a photo cannot be shown.
    bool readsEnded(const Reads &reads);
    // Apply and the busy sign follow the worker.
    void updateReading();
    void placeBusySign();
    // The markers' current positions in photo pixels.
    void markerPoints(QPoint pointsA[3], QPoint pointsB[3]) const;

    Ui::VtAdjustPointFrame *ui = nullptr;
    // Kept apart so that this header needs no engine types.
    std::unique_ptr<VtFinetuneArea> area;
    VtPanoramaProject *project = nullptr;
    ImageViewerWidget *leftViewer = nullptr;
    ImageViewerWidget *rightViewer = nullptr;
    bool m_vertical = false;
    // One request at a time; it starts the two reads and waits for them.
    std::unique_ptr<VtPictureWorker> worker;
    // What the last delivered request gave, for setFinetuneArea.
    bool lastShown = false;
    PhotoFailure lastFailure;
    QProgressIndicator *busyIndicator = nullptr;
};
