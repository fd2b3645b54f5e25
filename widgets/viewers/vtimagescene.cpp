/*
 * Pans the view by dragging with the left button where no item takes the press, and reports each
 * change of either scroll bar, as both bar values, through scrollValueChanged. A press that an
 * item accepts starts no drag, so that item keeps the press.
 */
#include "vtimagescene.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QScrollBar>

namespace {

// The next scroll value for one axis: a step against the pointer's move,
// none when it did not move on this axis.
int dragStepValue(int value, double now, double last)
{
    // Positions are rounded first, so a move of under half a pixel on an axis scrolls nothing;
    // each move event scrolls by DragStep however far the pointer went.
    const int p = qRound(now);
    const int q = qRound(last);
    if (p > q) {
        return value - VtImageScene::DragStep;
    }
    if (p < q) {
        return value + VtImageScene::DragStep;
    }
    return value;
}

} // namespace

VtImageScene::VtImageScene(QObject *parent, QGraphicsView *view, VtImageDisplayController *controller)
    : QGraphicsScene(parent), m_view(view), m_controller(controller)
{
    // Without a view, the scene is set on no view and sends no scroll reports.
    if (!view) {
        return;
    }
    view->setScene(this);
    const auto report = [this]() {
        if (m_view) {
            emit scrollValueChanged(this, m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value());
        }
    };
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, report);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, report);
}

VtImageScene::~VtImageScene() = default;

void VtImageScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mousePressEvent(event);
    if (event->isAccepted() || !m_view) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Positions are kept in view coordinates, which stay fixed while the scene scrolls beneath
        // them.
        m_lastPosition = m_view->mapFromScene(event->scenePos());
        event->accept();
    }
}

void VtImageScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_dragging && m_view) {
        const QPointF p = m_view->mapFromScene(event->scenePos());
        QScrollBar *horizontal = m_view->horizontalScrollBar();
        QScrollBar *vertical = m_view->verticalScrollBar();
        const int x = dragStepValue(horizontal->value(), p.x(), m_lastPosition.x());
        const int y = dragStepValue(vertical->value(), p.y(), m_lastPosition.y());
        m_lastPosition = p;
        // Each setValue that changes a value fires the valueChanged connections, so one move can
        // emit scrollValueChanged twice.
        vertical->setValue(y);
        horizontal->setValue(x);
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void VtImageScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
    }
    QGraphicsScene::mouseReleaseEvent(event);
}

void VtImageScene::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    QGraphicsScene::wheelEvent(event);
}
