#pragma once
// The seam of one overlap in the fine-tune viewer's blend mode: draws the
// seam path and its blend points, inserts a point where a click is valid,
// re-blends the seam at once (GUI thread) through the project it was handed
// and takes the new path from that project's seam table. A restore button
// clears the points. At most MaximumPoints points per seam.

#include "vtpanoramaproject.h"

#include <QColor>
#include <QGraphicsRectItem>
#include <QImage>
#include <QObject>

class VtButtonItem;

class VtBlendPointItem : public QObject, public QGraphicsRectItem {
    Q_OBJECT
public:
    static constexpr int MaximumPoints = 30;
    static constexpr int HitDistance = 9;

    // The project is not owned and must outlive the item; without one (null)
    // every re-blend is refused.
    VtBlendPointItem(VtPanoramaProject *project, qreal x, qreal y, qreal width, qreal height,
                     QGraphicsItem *parent = nullptr);
    ~VtBlendPointItem() override;

    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void setOutline(const VtSeamOutline &outline, const VtOverlapArea &area, int index);
    VtSeamOutline outline() const { return m_outline; }
    VtOverlapArea area() const { return m_area; }
    int index() const { return m_index; }
    VtButtonItem *restoreButton() const { return m_restoreButton; }

    // Image pixel p: the first point within HitDistance in both axes, or -1.
    int pointIndexAt(const QPoint &p) const;
    // Whether a point may be inserted at image pixel p.
    bool canInsert(const QPoint &p) const;
    // The direction code of q seen from p (0 none, 1 north ... 8 north-west).
    static int direction(const QPoint &p, const QPoint &q);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void controlPointsOverflow();
    void controlPointsAdjusted(int index, QImage image);
    void controlPointsInvalid();

public slots:
    void restore();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    enum class AddResult { Overflow, Invalid, Rejected, Added };

    AddResult addPoint(const QPoint &p);
    int insertionIndex(const QPoint &p) const;
    QPoint imagePixel(const QPointF &itemPos) const;
    VtBlendPointEdit editFor(int selected) const;
    QImage reblend(const VtBlendPointEdit &edit, bool *changed);
    void rebuildSeamPath();

    VtPanoramaProject *m_project;
    QColor m_color = Qt::yellow;
    VtSeamOutline m_outline;
    VtOverlapArea m_area;
    int m_index = 0;
    bool m_pressAccepted = false;
    bool m_hovered = false;
    VtButtonItem *m_restoreButton = nullptr;
};
