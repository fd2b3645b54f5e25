#pragma once
// VtImageDisplayController: shows one image in a QGraphicsView through a
// VtImageScene and a single pixmap item, at a zoom scale and optionally
// rotated. Zooming keeps the point at the centre of the view in place, and
// the scene's scroll reports come out as controllerScrollValueChanged, so
// that two displays can be kept in step.
//
// The image at scale 1 (and at the committed rotation) is the full pixmap;
// what the item shows is the displayed pixmap, always scaled from the full
// one, never from an earlier scaled copy.
//
// GUI thread only. The controller owns its scene; the scene owns its item.

#include <QAbstractScrollArea>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>

class QGraphicsPixmapItem;
class QGraphicsView;
class QScrollBar;
class VtImageScene;

class VtImageDisplayController : public QObject {
    Q_OBJECT
public:
    // `view` is the QGraphicsView to draw into; the scene sets itself on it.
    explicit VtImageDisplayController(QAbstractScrollArea *view, QObject *parent = nullptr);
    ~VtImageDisplayController() override;

    // Shows `image` at scale 1, unrotated.
    virtual void setImage(const QImage &image);
    // Multiplies the scale by `factor` and keeps the view's centre in place.
    virtual void zoomBy(double factor);
    // Shows the image at `scale`; nothing while there is no image.
    virtual void setScale(double scale);

    // Copies bytes 0 to 2 of each source pixel into the held image (the
    // fourth byte of each held pixel stays) and shows the result at the
    // current scale. Both images must be of the same size with 4 bytes a
    // pixel; any other source is refused (false) and nothing changes.
    bool updatePixels(const QImage &source);
    // The same from a raw buffer of `byteCount` bytes with rows of `width`
    // pixels: `sourceFormat` QImage::Format_ARGB32 has 4 bytes a pixel and
    // rows of width × 4 bytes, QImage::Format_RGB888 3 bytes a pixel and rows
    // of `stride` bytes. The held image must be Format_ARGB32 or
    // Format_RGB888 and as wide as `width`; the buffer must hold one row per
    // held row. Anything else is refused (false); nothing is read past the
    // buffer.
    bool updatePixelsFromBuffer(const uchar *bytes, qsizetype byteCount, int width, int stride, int sourceFormat);
    void updateView();
    // Shows the image rotated by the committed rotation + `angle` (degrees,
    // less 360 above 360); unless `preview`, that rotation is committed.
    void rotate(double angle, bool preview);
    // Zooms so that `rect` (in displayed pixels) fills the view, at most to
    // the maximum scale, and scrolls to its top-left corner.
    void zoomToRect(const QRect &rect);
    void fitToView();
    void setScrollValues(int x, int y);
    void adjustScrollBar(QScrollBar *scrollBar, double factor);
    // The part of the displayed pixmap inside `rect` (corners inclusive)
    // becomes the new image.
    void cropToRect(const QRect &rect);

    const QImage &image() const { return m_image; }
    double scale() const { return m_scale; }
    double maximumScale() const { return m_maxScale; }
    double rotation() const { return m_rotation; }
    const QPixmap &displayedPixmap() const { return m_displayedPixmap; }
    const QPixmap &fullPixmap() const { return m_fullPixmap; }
    QGraphicsPixmapItem *pixmapItem() const { return m_pixmapItem; }
    VtImageScene *scene() const { return m_scene; }
    QAbstractScrollArea *view() const { return m_view; }

signals:
    void controllerScrollValueChanged(VtImageDisplayController *displayController, int x, int y);

private:
    // A new item for the displayed pixmap, the scene rectangle set to it.
    void replaceItem();
    void showScaled();
    // Shows the image again after its pixels changed in place, at the
    // scale it had.
    void showUpdatedPixels();
    void adjustScrollBars(double factor);
    QSize viewSize() const;

    QPointer<QAbstractScrollArea> m_view;
    QImage m_image;
    VtImageScene *m_scene = nullptr;
    QPixmap m_displayedPixmap;
    double m_scale = 1.0;
    double m_maxScale = 2.0;
    double m_rotation = 0.0;
    QGraphicsPixmapItem *m_pixmapItem = nullptr;
    QPixmap m_fullPixmap;
};
