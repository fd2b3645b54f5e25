/*
 * Lets the user edit one overlap's seam with blend points, kept in m_outline.blendPoints ordered
 * along x for a vertical outline and along y otherwise. A click becomes an image pixel, passes
 * pointIndexAt and canInsert, is inserted by addPoint and is handed through reblend to the
 * project, at once or through the runner. pointReblended or the restore end then keeps or undoes
 * the change and rebuilds the path from the project's seam table. Until that end, m_reblending
 * refuses further inserts and restores.
 */
#include "vtblendpointitem.h"

#include "vtbuttonitem.h"
#include "vtitemmapping.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointer>

#include <cmath>
#include <cstdlib>

namespace {

struct BlendCursors {
    QCursor valid;
    QCursor invalid;
    bool built = false;
};

// Made with the first item, once per process, released at exit.
BlendCursors &blendCursors()
{
    static BlendCursors cursors;
    // Loaded on the first call only, at the device pixel ratio of that moment, with the hotspot at
    // each pixmap's top-left corner.
    if (!cursors.built) {
        cursors.built = true;
        const double dpr = qApp ? qApp->devicePixelRatio() : 1.0;
        QPixmap valid(QStringLiteral(":/sk/icon/cur_Blend_valid.png"));
        valid.setDevicePixelRatio(dpr);
        cursors.valid = QCursor(valid, 0, 0);
        QPixmap invalid(QStringLiteral(":/sk/icon/cur_Blend_invalid.png"));
        invalid.setDevicePixelRatio(dpr);
        cursors.invalid = QCursor(invalid, 0, 0);
    }
    return cursors;
}

} // namespace

VtBlendPointItem::VtBlendPointItem(VtPanoramaProject *project, qreal x, qreal y, qreal width, qreal height,
                                   QGraphicsItem *parent)
    : QObject(nullptr), QGraphicsRectItem(x, y, width, height, parent), m_project(project)
{
    setFlag(ItemIsMovable, false);
    setFlag(ItemIsSelectable, false);
    setFlag(ItemSendsGeometryChanges, false);
    blendCursors();

    // A half-scale project gets a button of radius 8; any other project, or none, gets 16.
    const int radius = (m_project && m_project->scaleOption() == VtStitch::Half) ? 8 : 16;
    m_restoreButton = new VtButtonItem(QBrush(Qt::transparent, Qt::SolidPattern),
                                       QIcon(QStringLiteral(":/sk/icon/icon_restore.png")), radius, this);
    m_restoreButton->setToolTip(tr("Clear Control Points"));
    connect(m_restoreButton, &VtButtonItem::clicked, this, &VtBlendPointItem::restore);
    const double d = qApp ? qApp->devicePixelRatio() : 1.0;
    // The button's box is centred on its position, so this sets it in from the bottom-right
    // corner: x 0, width 400, y 0, height 300, radius 16 and ratio 2 give (382, 282).
    m_restoreButton->setPos(x + width - d - 2.0 * radius / d, y + height - d - 2.0 * radius / d);
    // Shown while hovered with points present, or once a point is kept.
    m_restoreButton->setVisible(false);
}

VtBlendPointItem::~VtBlendPointItem() = default;

void VtBlendPointItem::setColor(const QColor &color)
{
    m_color = color;
    m_restoreButton->setBrush(QBrush(color, Qt::SolidPattern));
}

void VtBlendPointItem::setOutline(const VtSeamOutline &outline, const VtOverlapArea &area, int index)
{
    m_outline = outline;
    m_area = area;
    m_index = index;
    update();
}

QPoint VtBlendPointItem::imagePixel(const QPointF &itemPos) const
{
    return VtItemMapping::ofParent(this, qApp ? qApp->devicePixelRatio() : 1.0).toImageTruncated(itemPos);
}

int VtBlendPointItem::pointIndexAt(const QPoint &p) const
{
    for (int i = 0; i < m_outline.blendPoints.size(); ++i) {
        const QPoint &q = m_outline.blendPoints.at(i);
        // A square test: with HitDistance 9, p (10,10) hits a point at (19,1) but not one at
        // (20,10).
        if (std::abs(p.x() - q.x()) <= HitDistance && std::abs(p.y() - q.y()) <= HitDistance) {
            return i;
        }
    }
    return -1;
}

int VtBlendPointItem::direction(const QPoint &p, const QPoint &q)
{
    if (p.x() < 0 && p.y() < 0) {
        return 0;
    }
    const int dx = q.x() - p.x();
    const int dy = q.y() - p.y();
    // An axis code needs its axis to dominate strictly: p (10,10) and q (4,12) give dx -6 and dy
    // 2, so 7. Exact diagonals reach the later tests; q equal to p gives 0.
    if (dx < 0 && std::abs(dy) < -dx) {
        return 7;
    }
    if (dx > 0 && std::abs(dy) < dx) {
        return 3;
    }
    if (dy < 0 && std::abs(dx) < -dy) {
        return 1;
    }
    if (dy > 0 && std::abs(dx) < dy) {
        return 5;
    }
    if (dx == dy && dx > 0) {
        return 4;
    }
    if (dx == dy && dx < 0) {
        return 8;
    }
    if (dx > 0 && dy == -dx) {
        return 2;
    }
    if (dx < 0 && dy == -dx) {
        return 6;
    }
    return 0;
}

int VtBlendPointItem::insertionIndex(const QPoint &p) const
{
    int b = 0;
    for (const QPoint &q : m_outline.blendPoints) {
        // Counts points at or before p on the ordering axis; on an ordered list, inserting there
        // keeps it ordered, and a tie goes after the existing point.
        if ((m_outline.vertical ? q.x() <= p.x() : q.y() <= p.y())) {
            ++b;
        }
    }
    return b;
}

bool VtBlendPointItem::canInsert(const QPoint &p) const
{
    // The pixel (-1,-1) passes with no neighbour test.
    if (p.x() == -1 && p.y() == -1) {
        return true;
    }
    const QList<QPoint> &points = m_outline.blendPoints;
    const int b = insertionIndex(p);
    const int count = static_cast<int>(points.size());
    if (m_outline.vertical) {
        // p must lie strictly east of the entry before it and strictly west of the one after, each
        // within a 45-degree cone; a missing neighbour is taken as the pixel beside p on that
        // side. Before (5,20) and p (10,22) give dx 5 and dy 2, so code 3; an equal x gives dx 0
        // and fails.
        const QPoint n1 = b > 0 ? points.at(b - 1) : QPoint(p.x() - 1, p.y());
        const QPoint n2 = b < count ? points.at(b) : QPoint(p.x() + 1, p.y());
        return direction(n1, p) == 3 && direction(n2, p) == 7;
    }
    // Ordered by y: p must be north of the entry after it and south of the one before, within the
    // same cones.
    const QPoint n1 = b < count ? points.at(b) : QPoint(p.x(), p.y() + 1);
    const QPoint n2 = b > 0 ? points.at(b - 1) : QPoint(p.x(), p.y() - 1);
    return direction(n1, p) == 1 && direction(n2, p) == 5;
}

VtBlendPointEdit VtBlendPointItem::editFor(int selected) const
{
    const QList<QPoint> &points = m_outline.blendPoints;
    const int count = static_cast<int>(points.size());
    auto relative = [this](const QPoint &q) {
        // Area-relative, with y counted up from the bottom row: left 100 and bottom 399 turn
        // (130,390) into (30,10).
        return QPoint(q.x() - m_area.rect.left(), m_area.rect.bottom() - q.y() + 1);
    };
    VtBlendPointEdit edit;
    edit.dragged = relative(points.at(selected));
    const QPoint before = selected > 0 ? relative(points.at(selected - 1)) : VtBlendPointEdit::None;
    const QPoint after = selected + 1 < count ? relative(points.at(selected + 1)) : VtBlendPointEdit::None;
    // Bottom-up, a horizontal pair's later list entries come first.
    edit.fixedFirst = m_outline.vertical ? before : after;
    edit.fixedSecond = m_outline.vertical ? after : before;
    return edit;
}

bool VtBlendPointItem::reblend(const VtBlendPointEdit &edit, std::function<void(const QImage &)> end)
{
    // Everything the work needs is taken here: it may run on another thread.
    VtPanoramaProject *project = m_project;
    // A vertical outline goes as cell (0, index) with toRight false; any other goes as (index, 0)
    // with toRight true.
    const VtGridCell cell = m_outline.vertical ? VtGridCell{0, m_index} : VtGridCell{m_index, 0};
    const bool toRight = !m_outline.vertical;
    uint16_t **seams = project != nullptr ? project->seamArrays() : nullptr;
    // This seam's entry in the project's table is handed to the engine by address, and
    // rebuildSeamPath later reads the same entry; it is null without a project or a table.
    uint16_t **slot = seams != nullptr ? &seams[m_index] : nullptr;
    Reblend work = [project, cell, toRight, edit, slot]() -> QImage {
        if (project == nullptr) {
            return QImage();
        }
        bool changed = true;
        QImage image = project->blendSeam(cell, toRight, edit, false, &changed, slot);
        // An unchanged seam ends like a refusal, with a null image.
        return changed ? image : QImage();
    };
    if (!m_runner) {
        // Without a runner, the work and its end both run here before reblend returns true.
        end(work());
        return true;
    }
    // The item may go (its viewer shows a new picture) before the end comes.
    QPointer<VtBlendPointItem> self(this);
    // m_reblending takes the runner's answer; the end clears it, and runs only while the item
    // still exists.
    m_reblending = m_runner(std::move(work), [self, end = std::move(end)](const QImage &image) {
        if (self) {
            self->m_reblending = false;
            end(image);
        }
    });
    // False when the runner took nothing, and the callers then undo their change.
    return m_reblending;
}

void VtBlendPointItem::rebuildSeamPath()
{
    // Only after a re-blend succeeded: the project is there.
    uint16_t **seams = m_project->seamArrays();
    m_outline.path =
        VtPanoramaProject::seamPathPoints(seams ? seams[m_index] : nullptr, m_area.rect, m_outline.vertical);
}

VtBlendPointItem::AddResult VtBlendPointItem::addPoint(const QPoint &p)
{
    // One re-blend at a time: clicks made while one runs are refused.
    if (m_reblending) {
        return AddResult::Invalid;
    }
    // Tested before validity, so a full seam reports overflow wherever it is clicked.
    if (m_outline.blendPoints.size() >= MaximumPoints) {
        emit controlPointsOverflow();
        return AddResult::Overflow;
    }
    const int remembered = m_outline.selectedPoint;
    if (!canInsert(p)) {
        return AddResult::Invalid;
    }
    const int b = insertionIndex(p);
    // Kept and drawn while the seam is re-blended through it.
    m_outline.blendPoints.insert(b, p);
    m_outline.selectedPoint = b;
    update();
    // b stays valid for the end, because no insert or restore runs in between.
    if (!reblend(editFor(b), [this, b, remembered](const QImage &image) { pointReblended(b, remembered, image); })) {
        // The runner took nothing: the list and the selection go back at once, without
        // controlPointsInvalid.
        m_outline.blendPoints.removeAt(b);
        m_outline.selectedPoint = remembered;
        update();
        return AddResult::Invalid;
    }
    return AddResult::Started;
}

void VtBlendPointItem::pointReblended(int inserted, int remembered, const QImage &image)
{
    // Refused or unchanged: the inserted point is removed and the earlier selection returns.
    if (image.isNull()) {
        m_outline.blendPoints.removeAt(inserted);
        m_outline.selectedPoint = remembered;
        update();
        emit controlPointsInvalid();
        return;
    }
    rebuildSeamPath();
    m_restoreButton->setVisible(!m_outline.blendPoints.isEmpty());
    update();
    emit controlPointsAdjusted(m_index, image);
}

void VtBlendPointItem::restore()
{
    if (m_outline.blendPoints.isEmpty() || m_reblending) {
        return;
    }
    // The whole outline is kept, so a refused start puts back the points, the selection and the
    // path.
    const VtSeamOutline before = m_outline;
    m_outline.blendPoints.clear();
    m_outline.selectedPoint = -1;
    // An empty edit re-blends the seam with no points; a null picture leaves the points cleared
    // with the old path and emits nothing.
    const bool taken = reblend(VtBlendPointEdit(), [this](const QImage &image) {
        if (!image.isNull()) {
            rebuildSeamPath();
            update();
            emit controlPointsAdjusted(m_index, image);
        }
    });
    if (!taken) {
        m_outline = before;
        return;
    }
    m_restoreButton->setVisible(false);
    update();
}

void VtBlendPointItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const VtItemMapping mapping = VtItemMapping::ofParent(this, qApp ? qApp->devicePixelRatio() : 1.0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen = painter->pen();
    pen.setWidth(1);
    pen.setColor(m_color);
    pen.setStyle(Qt::DashDotLine);
    painter->setPen(pen);
    if (m_hovered) {
        painter->drawRect(rect());
    }
    for (const QPoint &q : m_outline.path) {
        const QPointF at = mapping.toItem(q);
        painter->drawEllipse(QRectF(at.x() - 1, at.y() - 1, 2, 2));
    }
    for (int i = 0; i < m_outline.blendPoints.size(); ++i) {
        const QPointF at = mapping.toItem(m_outline.blendPoints.at(i));
        const int x = static_cast<int>(std::trunc(at.x()));
        const int y = static_cast<int>(std::trunc(at.y()));
        // Corners are inclusive: the selected point is a 10-pixel square in the seam colour with a
        // 6-pixel white centre, and the others are 8-pixel white squares.
        if (i == m_outline.selectedPoint) {
            painter->fillRect(QRect(QPoint(x - 5, y - 5), QPoint(x + 4, y + 4)), m_color);
            painter->fillRect(QRect(QPoint(x - 3, y - 3), QPoint(x + 2, y + 2)), Qt::white);
        } else {
            painter->fillRect(QRect(QPoint(x - 4, y - 4), QPoint(x + 3, y + 3)), Qt::white);
        }
    }
    painter->restore();
}

void VtBlendPointItem::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    m_hovered = true;
    m_restoreButton->setVisible(!m_outline.blendPoints.isEmpty());
    update();
}

void VtBlendPointItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const QPoint p = imagePixel(event->pos());
    unsetCursor();
    // The invalid cursor shows over an existing point, where a press would select it instead, and
    // wherever no insert is allowed.
    if (pointIndexAt(p) >= 0 || !canInsert(p)) {
        setCursor(blendCursors().invalid);
    } else {
        setCursor(blendCursors().valid);
    }
}

void VtBlendPointItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    setCursor(Qt::ArrowCursor);
    m_hovered = false;
    m_restoreButton->setVisible(false);
    update();
}

void VtBlendPointItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsRectItem::mousePressEvent(event);
    const QPoint p = imagePixel(event->pos());
    const int hit = pointIndexAt(p);
    if (hit < 0) {
        // A press on empty seam arms an insert only if one is allowed; accepting the event keeps
        // the release coming to this item.
        m_pressAccepted = canInsert(p);
        event->accept();
    } else {
        m_outline.selectedPoint = hit;
        m_pressAccepted = false;
        update();
    }
}

void VtBlendPointItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsRectItem::mouseReleaseEvent(event);
    // Only an armed press released inside the item inserts a point, and the check is made again at
    // the release pixel.
    if (m_pressAccepted && boundingRect().contains(event->pos())) {
        const QPoint p = imagePixel(event->pos());
        // An accepted point shows the restore button when its re-blend
        // ends; a full seam shows it at once.
        if (canInsert(p) && addPoint(p) == AddResult::Overflow) {
            m_restoreButton->setVisible(!m_outline.blendPoints.isEmpty());
        }
    }
    // Disarmed after every release.
    m_pressAccepted = false;
}

// Compiled here rather than with the other meta-objects, so that programs
// which use no seam editing do not pull in the panorama project.
#include "moc_vtblendpointitem.cpp"
