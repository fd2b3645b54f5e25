#pragma once
// The control-point frame's viewer: one photo with three numbered markers
// the user drags; the marked points are kept in photo pixels.

#include "graphicsimageviewer.h"

#include <QList>
#include <QPoint>
#include <QPointF>

class VtGraphicsPixmapItem;

class PointsGraphicsImageViewer : public GraphicsImageViewer {
    Q_OBJECT
public:
    explicit PointsGraphicsImageViewer(QWidget *parent = nullptr);
    ~PointsGraphicsImageViewer() override;

    // Photo pixels; show the photo first, as placement uses its scale.
    void setPoints(const QPoint points[3]);
    // x0, y0, x1, y1, x2, y2 (zeros before any setPoints).
    void getPoints(int values[6]) const;
    const QList<VtGraphicsPixmapItem *> &items() const { return m_items; }

    void showPixmap(std::unique_ptr<QPixmap> pixmap) override;

protected slots:
    void onItemPositionChanged(VtGraphicsPixmapItem *item, QPointF pos);

private:
    QList<QPoint> m_points;
    QList<VtGraphicsPixmapItem *> m_items;
};
