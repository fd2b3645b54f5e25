/*
 * Holds one image as a QImage, a full pixmap and a displayed pixmap shown by a single scene item,
 * and rebuilds the displayed pixmap from the full one at each scale change. The zoom, scale and
 * fit methods end in showScaled and then move the scroll bars. In-place pixel updates rebuild the
 * full pixmap and redisplay through zoomBy(1.0). rotate previews or commits a turn, and cropToRect
 * makes part of the displayed pixmap the new image.
 */
#include "vtimagedisplaycontroller.h"

#include "vtimagescene.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QScrollBar>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

int roundAway(double v)
{
    return static_cast<int>(std::round(v));
}

// The rectangle with its corners ordered, kept inclusive: unlike
// QRect::normalized, which moves swapped corners by one pixel.
QRect orderedCorners(const QRect &r)
{
    return QRect(QPoint(std::min(r.left(), r.right()), std::min(r.top(), r.bottom())),
                 QPoint(std::max(r.left(), r.right()), std::max(r.top(), r.bottom())));
}

double normalisedAngle(double angle)
{
    // Takes off one turn at most: 370 gives 10 and 720 gives 360, while angles of 360 or below
    // pass unchanged.
    return angle > 360.0 ? angle - 360.0 : angle;
}

} // namespace

VtImageDisplayController::VtImageDisplayController(QAbstractScrollArea *view, QObject *parent)
    : QObject(parent), m_view(view)
{
    // The destructor deletes the scene; a view that is not a QGraphicsView is passed to it as
    // null.
    m_scene = new VtImageScene(nullptr, qobject_cast<QGraphicsView *>(view), this);
    m_scene->clear();
    m_pixmapItem = m_scene->addPixmap(m_displayedPixmap);
    connect(m_scene, &VtImageScene::scrollValueChanged, this,
            [this](VtImageScene *, int x, int y) { emit controllerScrollValueChanged(this, x, y); });
}

VtImageDisplayController::~VtImageDisplayController()
{
    delete m_scene;
}

QSize VtImageDisplayController::viewSize() const
{
    return m_view ? m_view->size() : QSize();
}

void VtImageDisplayController::replaceItem()
{
    m_scene->clear();
    m_pixmapItem = m_scene->addPixmap(m_displayedPixmap);
    m_scene->setSceneRect(QRectF(m_displayedPixmap.rect()));
}

void VtImageDisplayController::setImage(const QImage &image)
{
    m_image = image;
    m_fullPixmap = QPixmap::fromImage(image);
    m_displayedPixmap = m_fullPixmap;
    replaceItem();
    m_rotation = 0.0;
    m_scale = 1.0;
}

void VtImageDisplayController::showScaled()
{
    // The target size comes from the full pixmap times the scale, so repeated zooms do not build
    // on earlier scaled copies: 1000 by 500 at scale 0.25 gives 250 by 125.
    const QSize target(roundAway(m_fullPixmap.width() * m_scale), roundAway(m_fullPixmap.height() * m_scale));
    m_displayedPixmap = m_fullPixmap.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (m_pixmapItem) {
        m_scene->removeItem(m_pixmapItem);
        delete m_pixmapItem;
    }
    m_pixmapItem = m_scene->addPixmap(m_displayedPixmap);
    m_pixmapItem->setZValue(-1);
    m_scene->setSceneRect(QRectF(m_displayedPixmap.rect()));
}

void VtImageDisplayController::adjustScrollBars(double factor)
{
    if (!m_view) {
        return;
    }
    adjustScrollBar(m_view->horizontalScrollBar(), factor);
    adjustScrollBar(m_view->verticalScrollBar(), factor);
}

// With page step 100, value 50 and factor 2, the new value is 100 × 0.5 + 50 × 2 = 150. The
// centre, at 100 before, sits at 200 in the doubled image, which is 150 plus half a page.
void VtImageDisplayController::adjustScrollBar(QScrollBar *scrollBar, double factor)
{
    if (!scrollBar) {
        return;
    }
    // Keeps the point at the centre of the view in place.
    scrollBar->setValue(static_cast<int>(scrollBar->pageStep() * (factor - 1.0) * 0.5 + scrollBar->value() * factor));
}

void VtImageDisplayController::zoomBy(double factor)
{
    // The factor multiplies the current scale rather than replacing it: scale 2 zoomed by 1.5
    // becomes 3.
    m_scale *= factor;
    showScaled();
    adjustScrollBars(factor);
}

void VtImageDisplayController::setScale(double scale)
{
    if (m_image.isNull()) {
        return;
    }
    m_scale = scale;
    showScaled();
    adjustScrollBars(scale);
}

bool VtImageDisplayController::updatePixels(const QImage &source)
{
    // Only 32-bit images of the same size are copied, so both have the same row length and every
    // offset below stays inside its row.
    if (m_image.isNull() || source.size() != m_image.size() || source.depth() != 32 || m_image.depth() != 32) {
        return false;
    }
    const int width = m_image.width();
    for (int y = 0; y < m_image.height(); ++y) {
        const uchar *from = source.constScanLine(y);
        uchar *to = m_image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            to[4 * x] = from[4 * x];
            to[4 * x + 1] = from[4 * x + 1];
            to[4 * x + 2] = from[4 * x + 2];
        }
    }
    showUpdatedPixels();
    return true;
}

bool VtImageDisplayController::updatePixelsFromBuffer(const uchar *bytes, qsizetype byteCount, int width, int stride,
                                                      int sourceFormat)
{
    int held = 0;
    if (m_image.format() == QImage::Format_ARGB32) {
        held = 4;
    } else if (m_image.format() == QImage::Format_RGB888) {
        held = 3;
    }
    if (!bytes || held == 0 || width != m_image.width() || width <= 0) {
        return false;
    }
    int from = 0;
    qsizetype rowBytes = 0;
    if (sourceFormat == QImage::Format_ARGB32) {
        from = 4;
        rowBytes = qsizetype(width) * 4;
    } else if (sourceFormat == QImage::Format_RGB888) {
        from = 3;
        rowBytes = stride;
        if (rowBytes < qsizetype(width) * 3) {
            return false;
        }
    } else {
        return false;
    }
    const int height = m_image.height();
    // The last row needs only its pixels, not its padding.
    const qsizetype needed = rowBytes * (height - 1) + qsizetype(width) * from;
    // For 10-pixel RGB888 rows with stride 32 and 4 rows, 32 × 3 + 30 = 126 bytes must be present.
    if (byteCount < needed) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const uchar *src = bytes + rowBytes * y;
        uchar *dst = m_image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            dst[held * x] = src[from * x];
            dst[held * x + 1] = src[from * x + 1];
            dst[held * x + 2] = src[from * x + 2];
        }
    }
    showUpdatedPixels();
    return true;
}

void VtImageDisplayController::showUpdatedPixels()
{
    m_fullPixmap = QPixmap::fromImage(m_image);
    m_displayedPixmap = m_fullPixmap;
    // zoomBy(1.0) rebuilds the displayed pixmap at the current scale; with factor 1 the scroll
    // values stay as they were (0 × page step + value × 1).
    m_pixmapItem->setPixmap(m_displayedPixmap);
    zoomBy(1.0);
    m_scene->update();
}

void VtImageDisplayController::updateView()
{
    if (m_view) {
        m_view->viewport()->repaint();
    }
}

void VtImageDisplayController::rotate(double angle, bool preview)
{
    // The held image itself is never rotated: each call starts from it and turns it by the
    // committed rotation plus angle.
    const double turned = normalisedAngle(m_rotation + angle);
    const QPixmap unrotated = QPixmap::fromImage(m_image);
    const QSize target(roundAway(unrotated.width() * m_scale), roundAway(unrotated.height() * m_scale));
    // QPixmap::transformed trims the result to the rotated bounds, which is
    // a turn about the centre.
    m_displayedPixmap = unrotated.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            .transformed(QTransform().rotate(turned), Qt::FastTransformation);
    // A preview only replaces the shown item; m_rotation and the full pixmap keep the last
    // committed turn, which later zooms show.
    replaceItem();
    if (!preview) {
        m_rotation = turned;
        m_fullPixmap = unrotated.transformed(QTransform().rotate(turned), Qt::FastTransformation);
    }
}

void VtImageDisplayController::zoomToRect(const QRect &rect)
{
    const QRect r = orderedCorners(rect);
    const QSize view = viewSize();
    // An empty width would give an endless scale.
    if (r.right() == r.left() || view.isEmpty()) {
        return;
    }
    // A view of 800 by 600 with corners (100, 50) and (300, 250) gives 800 / 200 = 4. Since 200 ×
    // 4 = 800 overflows 600, the scale becomes 600 / 200 = 3, and the maximum scale then caps it
    // at 2.
    double s = double(view.width()) / (r.right() - r.left());
    if ((r.bottom() - r.top()) * s > view.height()) {
        s = double(view.height()) / (r.bottom() - r.top());
    }
    s = std::min(s, m_maxScale);
    zoomBy(s);
    if (m_view) {
        m_view->horizontalScrollBar()->setValue(static_cast<int>(r.left() * s));
        m_view->verticalScrollBar()->setValue(static_cast<int>(r.top() * s));
    }
}

void VtImageDisplayController::fitToView()
{
    const QSize view = viewSize();
    if (m_image.isNull() || view.isEmpty()) {
        return;
    }
    // Going back to scale 1 makes the displayed pixmap the full one, so the fit factor is also the
    // new scale: 1600 by 800 in an 800 by 600 view gives 0.5.
    m_scale = 1.0;
    zoomBy(1.0);
    if (m_displayedPixmap.width() <= 0 || m_displayedPixmap.height() <= 0) {
        return;
    }
    double s = double(view.width()) / m_displayedPixmap.width();
    if (m_displayedPixmap.height() * s > view.height()) {
        s = double(view.height()) / m_displayedPixmap.height();
    }
    zoomBy(s);
}

void VtImageDisplayController::setScrollValues(int x, int y)
{
    if (!m_view) {
        return;
    }
    m_view->verticalScrollBar()->setValue(y);
    m_view->horizontalScrollBar()->setValue(x);
}

void VtImageDisplayController::cropToRect(const QRect &rect)
{
    const QRect r = orderedCorners(rect);
    // The copy comes from the displayed pixmap, so scale and rotation are baked into the new
    // image, which setImage then shows at scale 1, unrotated.
    setImage(m_displayedPixmap.copy(QRect(r.topLeft(), r.bottomRight())).toImage());
}
