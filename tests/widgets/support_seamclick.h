#pragma once
// A click on a seam item as the scene delivers it: a press at result pixel
// `press` and a release at `release`, each at the pixel's centre. Shared by
// the viewer's, the fine-tune frame's and the window's tests.

#include "vtblendpointitem.h"
#include "vtitemmapping.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPoint>

namespace widgettesting {

inline void clickSeamItem(VtBlendPointItem *item, qreal devicePixelRatio, QPoint press, QPoint release)
{
    const VtItemMapping map = VtItemMapping::ofParent(item, devicePixelRatio);
    auto at = [&](QPoint p) { return map.toItem(p) + QPointF(map.scale / 2, map.scale / 2); };
    QGraphicsSceneMouseEvent down(QEvent::GraphicsSceneMousePress);
    down.setButton(Qt::LeftButton);
    down.setButtons(Qt::LeftButton);
    down.setPos(at(press));
    down.setScenePos(item->mapToScene(at(press)));
    item->scene()->sendEvent(item, &down);
    QGraphicsSceneMouseEvent up(QEvent::GraphicsSceneMouseRelease);
    up.setButton(Qt::LeftButton);
    up.setPos(at(release));
    up.setScenePos(item->mapToScene(at(release)));
    item->scene()->sendEvent(item, &up);
}

inline void clickSeamItem(VtBlendPointItem *item, qreal devicePixelRatio, QPoint p)
{
    clickSeamItem(item, devicePixelRatio, p, p);
}

} // namespace widgettesting
