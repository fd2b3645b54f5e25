#pragma once
// VtImageScene: the scene of a VtImageDisplayController. A left-button drag
// that starts on empty scene space (no item takes the press) scrolls the
// view: every move event scrolls by a fixed 10 units on each axis on which
// the pointer moved, against the pointer (the picture follows the hand),
// however far it moved. Every change of either scroll bar of the view, by a
// drag or by code, is reported as scrollValueChanged with both values.
//
// GUI thread only. The scene sets itself on the view it is made for.

#include <QGraphicsScene>
#include <QPointF>
#include <QPointer>

class QGraphicsView;
class VtImageDisplayController;

class VtImageScene : public QGraphicsScene {
    Q_OBJECT
public:
    VtImageScene(QObject *parent, QGraphicsView *view, VtImageDisplayController *controller);
    ~VtImageScene() override;

    bool isDragging() const { return m_dragging; }
    VtImageDisplayController *controller() const { return m_controller; }

    // Scroll units of one drag step.
    static constexpr int DragStep = 10;

signals:
    void scrollValueChanged(VtImageScene *imageScene, int x, int y);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;

private:
    QPointF m_lastPosition;
    QPointer<QGraphicsView> m_view;
    VtImageDisplayController *m_controller = nullptr;
    bool m_dragging = false;
};
