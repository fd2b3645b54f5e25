#pragma once
// The seam of one overlap in the fine-tune viewer's blend mode: draws the
// seam path and its blend points, inserts a point where a click is valid,
// re-blends the seam through the project it was handed and takes the new
// path from that project's seam table. A restore button clears the points.
// At most MaximumPoints points per seam.
//
// Thread contract: the item lives on the GUI thread. A re-blend runs where
// its runner (setReblendRunner) puts it, at once on the GUI thread without
// one; its end (the point kept or removed, the new path, the signals) comes
// back on the GUI thread. While one runs the item takes no further click or
// restore; the runner's owner must keep everything else off the project
// until the end has come or the runner dropped it.

#include "vtpanoramaproject.h"

#include <QColor>
#include <QGraphicsRectItem>
#include <QImage>
#include <QObject>

#include <functional>

class VtButtonItem;

class VtBlendPointItem : public QObject, public QGraphicsRectItem {
    Q_OBJECT
public:
    static constexpr int MaximumPoints = 30;
    static constexpr int HitDistance = 9;

    // One re-blend: the engine's work, on any thread; the re-blended
    // panorama, or a null image when the engine refused.
    using Reblend = std::function<QImage()>;
    // What becomes of it, on the GUI thread.
    using ReblendEnd = std::function<void(const QImage &)>;
    // Takes `reblend`, runs it and then hands its picture to `end` on the GUI
    // thread (unless its owner drops both, which also drops the item's
    // view); false when it takes none now (another is running): the item
    // then stays as it was.
    using ReblendRunner = std::function<bool(Reblend reblend, ReblendEnd end)>;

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
    // Where re-blends run from now on; none (as at first): at once.
    void setReblendRunner(ReblendRunner runner) { m_runner = std::move(runner); }
    // A re-blend was handed to the runner and has not ended.
    bool isReblending() const { return m_reblending; }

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
    enum class AddResult { Overflow, Invalid, Started };

    AddResult addPoint(const QPoint &p);
    int insertionIndex(const QPoint &p) const;
    QPoint imagePixel(const QPointF &itemPos) const;
    VtBlendPointEdit editFor(int selected) const;
    // Re-blends the seam through `edit` by the runner, then `end` with the
    // picture (null: refused); false when the runner took nothing.
    bool reblend(const VtBlendPointEdit &edit, std::function<void(const QImage &)> end);
    // The end of an added point's re-blend: kept with the new path, or
    // removed again.
    void pointReblended(int inserted, int remembered, const QImage &image);
    void rebuildSeamPath();

    VtPanoramaProject *m_project;
    QColor m_color = Qt::yellow;
    VtSeamOutline m_outline;
    VtOverlapArea m_area;
    int m_index = 0;
    bool m_pressAccepted = false;
    bool m_hovered = false;
    VtButtonItem *m_restoreButton = nullptr;
    ReblendRunner m_runner;
    bool m_reblending = false;
};
