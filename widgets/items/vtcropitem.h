#pragma once
// The crop rectangle laid over a viewer's pixmap: VtCropItem shades what lies
// outside the crop and owns four red edge lines and a centre handle. The
// children ask the crop item, by slot name, where a proposed move may go and
// report each completed move; the crop item keeps the rectangle inside the
// pixmap, at least minimumWidth × minimumHeight image pixels, and keeps the
// five children on one rectangle. GUI thread only.

#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QMap>
#include <QObject>

class VtCropItem : public QObject, public QGraphicsRectItem {
    Q_OBJECT
public:
    enum { LEFT = 0, RIGHT = 1, TOP = 2, BOTTOM = 3, CENTER = 8 };

    explicit VtCropItem(QGraphicsPixmapItem *pixmapItem);
    ~VtCropItem() override;

    // `rect` in item units; the handle is clamped into the pixmap.
    void setCropRect(const QRectF &rect);
    // The handle's position and size, in item units.
    QRectF cropRect() const;
    QGraphicsItem *part(int position) const { return m_parts.value(position); }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected slots:
    QPointF onLineMoving(int position, QPointF movingPos);
    QPointF onLineMoved(int position, QPointF movingPos);
    QPointF onCenterMoving(int position, QPointF movingPos);
    QPointF onCenterMoved(int position, QPointF movingPos);

private:
    void createCenterItem();
    void createEdgeLines();
    // Puts the four lines on the handle's edges.
    void placeLinesFromCenter();
    double itemScale() const;
    QGraphicsLineItem *line(int position) const;
    QGraphicsRectItem *center() const;

    bool m_updating = true;
    QMap<int, QGraphicsItem *> m_parts;
    int m_minimumWidth = 200;
    int m_minimumHeight = 200;
};

class VtCropLineItem : public QObject, public QGraphicsLineItem {
public:
    VtCropLineItem(int position, VtCropItem *parent);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    int m_position;
};

class VtCenterRectItem : public QObject, public QGraphicsRectItem {
public:
    VtCenterRectItem(int position, const QRectF &rect, QGraphicsItem *parent);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    int m_position;
};
