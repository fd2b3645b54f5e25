/*
 * Places every photo of the grid on the panorama canvas at one pyramid level and records, for
 * each, its bounding rectangle and the row and column spans its outline covers. Layout traces each
 * photo's outline pixels through its global matrix (affine model) or the projection, checks them,
 * takes bounds and spans, and writes the bounds back to the photos; LayoutRing does the same but
 * re-traces each provisional rectangle through a rotation that grows with x, keeping one angle per
 * point. ProjectedOutlines sets the perimeter, radius and clamps that AddOutlinePoint, DriftPoint,
 * DriftOutlines and BoundingRects read later, so it runs first on those paths. Outlines, ranges
 * and records are indexed by c + r * m_nCols. Recentre instead rotates every photo's global
 * matrix.
 */
#include "composition/CanvasLayout.h"

#include "composition/Projection.h"
#include "model/StitchContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

constexpr double kPi = 3.141592653589793;
// Start values for running min/max: any real coordinate replaces them, and a range with no points
// keeps min > max. The lower one is -INT32_MAX, the same bound Saturate uses.
constexpr int32_t kRangeMin = 2147483647;
constexpr int32_t kRangeMax = -2147483647;

// Nearest integer, ties to even. Values beyond any panorama (or not a
// number, from a degenerate transform) are held at a bound well inside the
// 64-bit range, so the arithmetic after it cannot overflow.
int64_t RoundEven(double v)
{
    // 4e18 is below 2^63 (about 9.2e18), so adding a perimeter or saturating later cannot overflow
    // int64.
    constexpr double kLimit = 4.0e18;
    // True only for NaN.
    if (v != v) {
        return 0;
    }
    if (v >= kLimit) {
        return int64_t(kLimit);
    }
    if (v <= -kLimit) {
        return -int64_t(kLimit);
    }
    // llrint follows the current rounding mode; ties go to even under the default mode.
    return std::llrint(v);
}

// Clamps symmetrically to +-INT32_MAX, e.g. -3e9 gives -2147483647, so the result can be negated
// without overflow.
int32_t Saturate(int64_t v)
{
    if (v > INT32_MAX) {
        return INT32_MAX;
    }
    if (v < -INT32_MAX) {
        return -INT32_MAX;
    }
    return int32_t(v);
}

// The photo's outline pixels at a level, in outline order: along row 0,
// up the last column, back along the last row and down column 0. Corners
// occur twice. A photo without a whole pixel at the level has none.
template <typename Visit>
void ForEachOutlinePixel(const CStitchImage &image, int nFactor, Visit visit)
{
    // Pixel counts at the level, truncated: width 1001 at factor 4 gives 250. Each of the four
    // loops includes both of its ends, so the outline has 2n + 2m points.
    const int n = image.m_photo.nWidth / nFactor;
    const int m = image.m_photo.nHeight / nFactor;
    if (n <= 0 || m <= 0) {
        return;
    }
    for (int i = 0; i < n; ++i) {
        visit(i, 0);
    }
    for (int j = 0; j < m; ++j) {
        visit(n - 1, j);
    }
    for (int i = n - 1; i >= 0; --i) {
        visit(i, m - 1);
    }
    for (int j = m - 1; j >= 0; --j) {
        visit(0, j);
    }
}

} // namespace

// ---------------------------------------------------------------- CCanvasLayout

CCanvasLayout::CCanvasLayout(RECT *prcCanvas, CBlendRecord *pRecords, CStitchContext *pContext, int nLevel)
    : m_nLevel(nLevel), m_prcCanvas(prcCanvas), m_pRecords(pRecords), m_pContext(pContext)
{
}

// Zero for a grid with a nonpositive dimension, so the vectors sized from it are empty.
int CCanvasLayout::CellCount() const
{
    const CImageGrid &grid = m_pContext->m_grid;
    return grid.m_nCols > 0 && grid.m_nRows > 0 ? grid.m_nCols * grid.m_nRows : 0;
}

// The coordinate that wraps around the perimeter: y for a vertical layout, x for every other one.
// This overload returns a reference so callers can move it in place.
int32_t &CCanvasLayout::Wrapping(POINT &pt) const
{
    return m_pContext->m_grid.m_nLayout == STITCH_VERTICAL ? pt.y : pt.x;
}

int32_t CCanvasLayout::Wrapping(const POINT &pt) const
{
    return m_pContext->m_grid.m_nLayout == STITCH_VERTICAL ? pt.y : pt.x;
}

// Resets before scanning, so an empty outline leaves nMin = kRangeMin > nMax = kRangeMax.
void CCanvasLayout::RangeOf(const Outline &outline, int32_t &nMin, int32_t &nMax) const
{
    nMin = kRangeMin;
    nMax = kRangeMax;
    for (const POINT &pt : outline.points) {
        nMin = std::min(nMin, Wrapping(pt));
        nMax = std::max(nMax, Wrapping(pt));
    }
}

// Moves only the wrapping coordinate, saturated, so a shift near the int32 bounds sticks at
// +-INT32_MAX.
void CCanvasLayout::Shift(Outline &outline, int32_t nBy) const
{
    for (POINT &pt : outline.points) {
        int32_t &w = Wrapping(pt);
        w = Saturate(int64_t(w) + nBy);
    }
}

// Expects one outline per cell. A present photo with no outline (for instance one smaller than the
// level factor) fails at once; so does a grid with no photo at all.
int CCanvasLayout::CheckOutlines(const std::vector<Outline> &outlines) const
{
    const CImageGrid &grid = m_pContext->m_grid;
    bool bAny = false;
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c) {
            if (grid.GetAt(c, r) == nullptr) {
                continue;
            }
            if (outlines[size_t(c + r * grid.m_nCols)].points.empty()) {
                return STITCH_E_GEOMETRY;
            }
            bAny = true;
        }
    }
    return bAny ? 0 : STITCH_E_GEOMETRY;
}

// M is read as the first two rows of a row-major 3 x 3 matrix. x is moved half a pixel left before
// rounding: dX = 11.0 gives 10.5, which rounds to even 10, while dX = 12.0 gives 11.5 and then 12.
void CCanvasLayout::AffineOutlines(std::vector<Outline> &outlines) const
{
    const CImageGrid &grid = m_pContext->m_grid;
    const int nFactor = LevelFactor(m_nLevel);
    outlines.assign(size_t(CellCount()), Outline());
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c) {
            const CStitchImage *pImage = grid.GetAt(c, r);
            if (pImage == nullptr) {
                continue;
            }
            const double *M = pImage->m_place.mGlobal.m;
            Outline &outline = outlines[size_t(c + r * grid.m_nCols)];
            ForEachOutlinePixel(*pImage, nFactor, [&](int i, int j) {
                const double x = i;
                const double y = j;
                const double dX = M[0] * x + M[1] * y + M[2];
                const double dY = M[3] * x + M[4] * y + M[5];
                outline.points.push_back(POINT{Saturate(RoundEven(dX - 0.5)), Saturate(RoundEven(dY))});
            });
        }
    }
}

// Needs m_nPerimeter and the clamps from ProjectedOutlines. The wrapping coordinate is reduced by
// %, which truncates toward zero: with a perimeter of 1000, 1250 gives 250 and -1250 gives -250,
// so results lie in (-perimeter, perimeter). The other coordinate is clamped to about +-5 radii.
void CCanvasLayout::AddOutlinePoint(Outline &outline, double dX, double dY, int32_t &nMin, int32_t &nMax) const
{
    const bool bColumn = m_pContext->m_grid.m_nLayout == STITCH_VERTICAL;
    int64_t x = RoundEven(dX);
    int64_t y = RoundEven(dY);
    int64_t &w = bColumn ? y : x;
    int64_t &v = bColumn ? x : y;
    if (m_nPerimeter > 0) {
        w %= m_nPerimeter; // keeps the sign of w
    }
    v = std::min<int64_t>(std::max<int64_t>(v, m_nLowerClamp), m_nUpperClamp);
    const POINT pt{Saturate(x), Saturate(y)};
    outline.points.push_back(pt);
    nMin = std::min(nMin, Wrapping(pt));
    nMax = std::max(nMax, Wrapping(pt));
}

// Perimeter of one full turn at this level, rounded to nearest by the + 0.5 and truncation: focal
// 1000 at factor 2 gives 3141.59 + 0.5, so 3142. A NaN perimeter fails both comparisons and gives
// 0.
void CCanvasLayout::ProjectedOutlines(std::vector<Outline> &outlines)
{
    const CImageGrid &grid = m_pContext->m_grid;
    const int nFactor = LevelFactor(m_nLevel);
    const double dFocal = m_pContext->m_dFocal;

    const double dPerimeter = 2.0 * kPi * dFocal / double(nFactor) + 0.5;
    // A focal length of no size (or none at all) gives no perimeter: the
    // outlines are then not wrapped.
    if (dPerimeter >= 2147483647.0) {
        m_nPerimeter = 2147483647;
    } else if (dPerimeter >= 1.0) {
        m_nPerimeter = int(dPerimeter);
    } else {
        m_nPerimeter = 0;
    }
    // The radius comes from the rounded perimeter, so one turn spans exactly m_nPerimeter pixels;
    // 3142 gives about 500.06, and clamps of -2500 and 2500.
    m_dRadius = m_nPerimeter * 0.5 / kPi;
    m_nLowerClamp = int(-5.0 * m_dRadius);
    m_nUpperClamp = int(5.0 * m_dRadius);

    const CProjection projection = CProjection::Of(*m_pContext);
    const int nCells = CellCount();
    outlines.assign(size_t(nCells), Outline());
    std::vector<int32_t> mins(size_t(nCells), kRangeMin);
    std::vector<int32_t> maxs(size_t(nCells), kRangeMax);
    const int32_t nHalf = m_nPerimeter / 2;

    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c) {
            const CStitchImage *pImage = grid.GetAt(c, r);
            if (pImage == nullptr) {
                continue;
            }
            const size_t k = size_t(c + r * grid.m_nCols);
            Outline &outline = outlines[k];
            const LevelCamera cam = CameraAtLevel(pImage->m_photo, dFocal, m_nLevel);
            int32_t nMin = kRangeMin;
            int32_t nMax = kRangeMax;
            ForEachOutlinePixel(*pImage, nFactor, [&](int i, int j) {
                // pano goes in as (0, 0, m_dRadius); only its x and y are read after the call.
                CVector3 pano(0.0, 0.0, m_dRadius);
                projection.ImageToPanorama(CVector3(i - cam.dCx, j - cam.dCy, cam.dFocal), pano,
                                           pImage->m_place.mGlobal);
                AddOutlinePoint(outline, pano.x, pano.y, nMin, nMax);
            });
            // A photo across the wrap: its part just past 0 moves one turn on.
            if (int64_t(nMax) - nMin > nHalf) {
                for (POINT &pt : outline.points) {
                    int32_t &w = Wrapping(pt);
                    if (w < nHalf) {
                        w = Saturate(int64_t(w) + m_nPerimeter);
                    }
                }
                RangeOf(outline, nMin, nMax);
            }
            mins[k] = nMin;
            maxs[k] = nMax;
        }
    }
    // The ranges just computed decide which photos move whole turns.
    SequenceRepair(outlines, mins, maxs);
}

// Compares recorded ranges along each strip and moves a photo by a whole perimeter when it does
// not follow its predecessor. After a move the range is recomputed, so a later pair that starts
// from this photo compares against its new place.
void CCanvasLayout::SequenceRepair(std::vector<Outline> &outlines, std::vector<int32_t> &mins,
                                   std::vector<int32_t> &maxs) const
{
    const CImageGrid &grid = m_pContext->m_grid;
    const int32_t nPerimeter = m_nPerimeter;
    // Along the strip, a photo that starts past the end of the one before
    // it moves one turn back.
    auto repairStrip = [&](PairOrder order, PairSide along) {
        grid.ForEachNeighbourPair(order, [&](const NeighbourPair &pair) {
            if (!pair.InStrip(along) || pair.pA == nullptr || pair.pB == nullptr) {
                return;
            }
            const size_t kBefore = size_t(pair.nCol + pair.nRow * grid.m_nCols);
            const size_t k = size_t(pair.nNbCol + pair.nNbRow * grid.m_nCols);
            // E.g. perimeter 1000, predecessor 100..300, photo 1150..1350: 300 < 1150, so the
            // photo moves to 150..350.
            if (maxs[kBefore] < mins[k]) {
                Shift(outlines[k], -nPerimeter);
                RangeOf(outlines[k], mins[k], maxs[k]);
            }
        });
    };
    if (grid.m_nLayout == STITCH_HORIZONTAL) {
        repairStrip(PairOrder::RightByRows, PairSide::Right);
    } else if (grid.m_nLayout == STITCH_VERTICAL) {
        const int nCols = grid.m_nCols;
        const int nLast = grid.m_nRows - 1;
        // Nothing to compare against without a photo at the foot of column 0.
        if (nLast < 0 || grid.GetAt(0, nLast) == nullptr) {
            return;
        }
        // Photos of the column start that lie past the column's end belong
        // one turn back; their recorded ranges stay as they were.
        const int32_t nLastMax = maxs[size_t(nLast * nCols)];
        // Walks down column 0 from the top and stops at the first gap or at the first photo whose
        // max does not exceed the last row's.
        for (int i = 0; i <= nLast - 1; ++i) {
            if (grid.GetAt(0, i) == nullptr || !(maxs[size_t(i * nCols)] > nLastMax)) {
                break;
            }
            Shift(outlines[size_t(i * nCols)], -nPerimeter);
        }
        repairStrip(PairOrder::BelowByColumns, PairSide::Below);
    } else if (grid.m_nLayout == STITCH_TILE && nPerimeter > 0) {
        // A tile that only just crosses longitude 0 was moved a whole turn
        // by the wrap repair while its neighbours stayed, which would make
        // the canvas as wide as the sphere. Each tile takes the turn that
        // puts its centre nearest to an already placed neighbour's: the one
        // on its left, else the one in the row before, else the first tile.
        const int nCols = grid.m_nCols;
        // Integer midpoint of the recorded range; the int64 sum cannot overflow.
        auto centre = [&](size_t k) { return (int64_t(mins[k]) + maxs[k]) / 2; };
        size_t nFirst = SIZE_MAX;
        for (int r = 0; r < grid.m_nRows; ++r) {
            for (int c = 0; c < nCols; ++c) {
                const size_t k = size_t(c + r * nCols);
                if (grid.GetAt(c, r) == nullptr || outlines[k].points.empty()) {
                    continue;
                }
                // Left neighbour first, else the one above, else the first tile that had neither.
                // The left and upper tiles were handled earlier in this scan, so their ranges are
                // already final.
                size_t nRef = nFirst;
                if (c > 0 && grid.GetAt(c - 1, r) != nullptr && !outlines[k - 1].points.empty()) {
                    nRef = k - 1;
                } else if (r > 0 && grid.GetAt(c, r - 1) != nullptr && !outlines[k - size_t(nCols)].points.empty()) {
                    nRef = k - size_t(nCols);
                }
                // The first tile with no placed neighbour stays where it is and becomes the
                // fallback reference.
                if (nRef == SIZE_MAX) {
                    nFirst = k;
                    continue;
                }
                const int64_t nApart = centre(k) - centre(nRef);
                const int64_t nHalfTurn = nPerimeter / 2;
                // E.g. perimeter 1000, reference centre 50, tile centre 980: apart is 930 > 500,
                // so the tile moves back to centre -20. A tile moves at most one turn.
                if (nApart > nHalfTurn || nApart < -nHalfTurn) {
                    Shift(outlines[k], nApart > 0 ? -nPerimeter : nPerimeter);
                    RangeOf(outlines[k], mins[k], maxs[k]);
                }
            }
        }
    }
}

// Right and bottom are exclusive (+1 past the last point). Each present photo's bounds go to
// pRecords[k], and their union becomes the canvas.
void CCanvasLayout::BoundingRects(const std::vector<Outline> &outlines, CBlendRecord *pRecords) const
{
    const CImageGrid &grid = m_pContext->m_grid;
    RECT canvas = {kRangeMin, kRangeMin, kRangeMax, kRangeMax};
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c) {
            if (grid.GetAt(c, r) == nullptr) {
                continue;
            }
            const size_t k = size_t(c + r * grid.m_nCols);
            RECT bounds = {kRangeMin, kRangeMin, kRangeMax, kRangeMax};
            for (const POINT &pt : outlines[k].points) {
                bounds.left = std::min(bounds.left, pt.x);
                bounds.right = std::max(bounds.right, pt.x);
                bounds.top = std::min(bounds.top, pt.y);
                bounds.bottom = std::max(bounds.bottom, pt.y);
            }
            bounds.right = Saturate(int64_t(bounds.right) + 1);
            bounds.bottom = Saturate(int64_t(bounds.bottom) + 1);
            pRecords[k].m_rcBounds = bounds;
            canvas.left = std::min(canvas.left, bounds.left);
            canvas.top = std::min(canvas.top, bounds.top);
            canvas.right = std::max(canvas.right, bounds.right);
            canvas.bottom = std::max(canvas.bottom, bounds.bottom);
        }
    }
    // A full-circle canvas wider than one turn is cut to x in [0, m_nPerimeter).
    if (grid.m_nLayout == STITCH_360 && int64_t(canvas.right) - canvas.left > m_nPerimeter) {
        canvas.left = 0;
        canvas.right = m_nPerimeter;
    }
    *m_prcCanvas = canvas;
}

// Every column and row inside the bounds gets the kSpanEmptyMin/kSpanEmptyMax markers and zero
// angles before tracing, since the tracers only move these values by min and max.
void CCanvasLayout::InitSpans(CBlendRecord &record)
{
    const RECT &b = record.m_rcBounds;
    for (int x = b.left; x < b.right; ++x) {
        record.ColumnSpan(x) = SpanPair{kSpanEmptyMin, kSpanEmptyMax};
        record.ColumnAngle(x) = AnglePair{0.0, 0.0};
    }
    for (int y = b.top; y < b.bottom; ++y) {
        record.RowSpan(y) = SpanPair{kSpanEmptyMin, kSpanEmptyMax};
    }
}

// Used when consecutive outline points are more than a pixel apart. E.g. a = (10, 5), b = (14, 9):
// columns 11..13 get nMin at most 9 and nMax at least 5; rows 6..8 get nMin at most 14 and nMax at
// least 10. The endpoints are left to the tracer, and the int64 counters cannot overflow at
// INT32_MAX.
void CCanvasLayout::FillGap(CBlendRecord &record, POINT a, POINT b)
{
    const int32_t xa = std::min(a.x, b.x);
    const int32_t xb = std::max(a.x, b.x);
    const int32_t ya = std::min(a.y, b.y);
    const int32_t yb = std::max(a.y, b.y);
    // No interpolation: a column between the two points gets the far row as
    // its minimum and the near one as its maximum, and the segment on the
    // other side of the outline completes it.
    for (int64_t x = int64_t(xa) + 1; x < xb; ++x) {
        SpanPair &span = record.ColumnSpan(int(x));
        span.nMin = std::min(span.nMin, yb);
        span.nMax = std::max(span.nMax, ya);
    }
    for (int64_t y = int64_t(ya) + 1; y < yb; ++y) {
        SpanPair &span = record.RowSpan(int(y));
        span.nMin = std::min(span.nMin, xb);
        span.nMax = std::max(span.nMax, xa);
    }
}

void CCanvasLayout::FillGapWithAngles(CBlendRecord &record, POINT a, POINT b, double dAngleA, double dAngleB)
{
    const int32_t xa = std::min(a.x, b.x);
    const int32_t xb = std::max(a.x, b.x);
    const int32_t ya = std::min(a.y, b.y);
    const int32_t yb = std::max(a.y, b.y);
    const double dAngleOfLarger = a.y >= b.y ? dAngleA : dAngleB;
    const double dAngleOfSmaller = a.y <= b.y ? dAngleA : dAngleB;
    for (int64_t x = int64_t(xa) + 1; x < xb; ++x) {
        SpanPair &span = record.ColumnSpan(int(x));
        AnglePair &angles = record.ColumnAngle(int(x));
        if (yb < span.nMin) {
            span.nMin = yb;
            angles.dTop = dAngleOfLarger;
        }
        if (ya > span.nMax) {
            span.nMax = ya;
            angles.dBottom = dAngleOfSmaller;
        }
    }
    for (int64_t y = int64_t(ya) + 1; y < yb; ++y) {
        SpanPair &span = record.RowSpan(int(y));
        span.nMin = std::min(span.nMin, xb);
        span.nMax = std::max(span.nMax, xa);
    }
}

// Needs bounds from BoundingRects, since InitSpans writes over them. Each present photo's record
// is allocated and reset before trace fills it. An error returns partway, leaving the records
// before it already built.
template <typename Trace>
int CCanvasLayout::TraceOutlines(const std::vector<Outline> &outlines, CBlendRecord *pRecords, bool bAngles,
                                 Trace trace) const
{
    const CImageGrid &grid = m_pContext->m_grid;
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c) {
            if (grid.GetAt(c, r) == nullptr) {
                continue;
            }
            const size_t k = size_t(c + r * grid.m_nCols);
            const Outline &outline = outlines[k];
            if (outline.points.empty() || (bAngles && outline.angles.size() != outline.points.size())) {
                return STITCH_E_GEOMETRY;
            }
            CBlendRecord &record = pRecords[k];
            CBlendRecord::Allocate(record, record);
            InitSpans(record);
            trace(record, outline);
        }
    }
    return 0;
}

int CCanvasLayout::BuildSpans(const std::vector<Outline> &outlines, CBlendRecord *pRecords) const
{
    // The index wraps to point 0, so the segment from the last point back to the first also closes
    // the outline.
    return TraceOutlines(outlines, pRecords, false, [](CBlendRecord &record, const Outline &outline) {
        const std::vector<POINT> &points = outline.points;
        for (size_t i = 0; i < points.size(); ++i) {
            const POINT pt = points[i];
            const POINT next = points[(i + 1) % points.size()];
            SpanPair &row = record.RowSpan(pt.y);
            row.nMin = std::min(row.nMin, pt.x);
            row.nMax = std::max(row.nMax, pt.x);
            SpanPair &column = record.ColumnSpan(pt.x);
            column.nMin = std::min(column.nMin, pt.y);
            column.nMax = std::max(column.nMax, pt.y);
            // Diagonal neighbours such as (5, 5) and (6, 6) are not gaps; only a jump of two or
            // more pixels on either axis is filled.
            if (std::abs(int64_t(pt.x) - next.x) > 1 || std::abs(int64_t(pt.y) - next.y) > 1) {
                FillGap(record, pt, next);
            }
        }
    });
}

int CCanvasLayout::BuildSpansWithAngles(const std::vector<Outline> &outlines, CBlendRecord *pRecords) const
{
    return TraceOutlines(outlines, pRecords, true, [](CBlendRecord &record, const Outline &outline) {
        const std::vector<POINT> &points = outline.points;
        const std::vector<double> &angles = outline.angles;
        for (size_t i = 0; i < points.size(); ++i) {
            const size_t iNext = (i + 1) % points.size();
            const POINT pt = points[i];
            const POINT next = points[iNext];
            SpanPair &row = record.RowSpan(pt.y);
            row.nMin = std::min(row.nMin, pt.x);
            row.nMax = std::max(row.nMax, pt.x);
            SpanPair &column = record.ColumnSpan(pt.x);
            AnglePair &columnAngles = record.ColumnAngle(pt.x);
            // Strict comparisons: the first point to reach a column's extreme keeps its angle. A
            // new top takes the point's own angle and a new bottom the next point's.
            if (pt.y < column.nMin) {
                column.nMin = pt.y;
                columnAngles.dTop = angles[i];
            }
            if (pt.y > column.nMax) {
                column.nMax = pt.y;
                columnAngles.dBottom = angles[iNext];
            }
            if (std::abs(int64_t(pt.x) - next.x) > 1 || std::abs(int64_t(pt.y) - next.y) > 1) {
                FillGapWithAngles(record, pt, next, angles[i], angles[iNext]);
            }
        }
    });
}

// Copies each record's bounds into its photo's rcPanorama, which is how the placement reaches the
// grid.
void CCanvasLayout::WritePanoramaRects(const CBlendRecord *pRecords) const
{
    CImageGrid &grid = m_pContext->m_grid;
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c) {
            if (CStitchImage *pImage = grid.GetAt(c, r)) {
                pImage->m_place.rcPanorama = pRecords[size_t(c + r * grid.m_nCols)].m_rcBounds;
            }
        }
    }
}

// On a failed check the canvas is emptied. A span failure returns after BoundingRects has already
// written the canvas and bounds, but before the photos' rects are written.
int CCanvasLayout::Layout()
{
    std::vector<Outline> outlines;
    if (m_pContext->m_nModel == MODEL_AFFINE) {
        AffineOutlines(outlines);
    } else {
        ProjectedOutlines(outlines);
    }
    if (CheckOutlines(outlines) != 0) {
        SetRectEmpty(m_prcCanvas);
        return STITCH_E_GEOMETRY;
    }
    BoundingRects(outlines, m_pRecords);
    const int nResult = BuildSpans(outlines, m_pRecords);
    if (nResult != 0) {
        return nResult;
    }
    WritePanoramaRects(m_pRecords);
    return 0;
}

// Takes a panorama pixel to a point, turns it about the axis by an angle that grows with x, and
// projects it back. E.g. dAngle 0.1, perimeter 1000, nX 250 gives dBeta 0.025. The angle is pushed
// with the point, so angles stays the same length as points.
double CCanvasLayout::DriftPoint(Outline &outline, int nX, int nY, const CVector3 &axis, double dAngle, int32_t &nMin,
                                 int32_t &nMax) const
{
    const CProjection projection = CProjection::Of(*m_pContext);
    CVector3 point;
    projection.PanoramaToPoint(CVector3(nX, nY, m_dRadius), point);
    const double dBeta = m_nPerimeter > 0 ? dAngle * nX / m_nPerimeter : 0.0;
    CMatrix3 turn;
    turn.SetAxisAngle(axis, dBeta);
    CVector3 turned;
    turn.Transform(point, turned);
    CVector3 pano(0.0, 0.0, m_dRadius);
    projection.PointToPanorama(turned, pano);
    AddOutlinePoint(outline, pano.x, pano.y, nMin, nMax);
    outline.angles.push_back(dBeta);
    return dBeta;
}

// Traces the edge of each provisional rectangle: the top row along x, then the column at b.right,
// the row at b.bottom and the column at b.left. That gives 2 * width + 2 * height points, the
// count reserved.
void CCanvasLayout::DriftOutlines(std::vector<Outline> &outlines, const CBlendRecord *pProvisional,
                                  const CVector3 &axis, double dAngle) const
{
    const CImageGrid &grid = m_pContext->m_grid;
    outlines.assign(size_t(CellCount()), Outline());
    const int32_t nHalf = m_nPerimeter / 2;
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c) {
            if (grid.GetAt(c, r) == nullptr) {
                continue;
            }
            const size_t k = size_t(c + r * grid.m_nCols);
            const RECT b = pProvisional[k].m_rcBounds;
            Outline &outline = outlines[k];
            const int64_t nPoints = 2 * (int64_t(b.right) - b.left) + 2 * (int64_t(b.bottom) - b.top);
            if (nPoints > 0) {
                outline.points.reserve(size_t(nPoints));
                outline.angles.reserve(size_t(nPoints));
            }
            int32_t nMin = kRangeMin;
            int32_t nMax = kRangeMax;
            for (int x = b.left; x < b.right; ++x) {
                DriftPoint(outline, x, b.top, axis, dAngle, nMin, nMax);
            }
            for (int y = b.top; y < b.bottom; ++y) {
                DriftPoint(outline, b.right, y, axis, dAngle, nMin, nMax);
            }
            for (int x = b.right - 1; x >= b.left; --x) {
                DriftPoint(outline, x, b.bottom, axis, dAngle, nMin, nMax);
            }
            for (int y = b.bottom - 1; y >= b.top; --y) {
                DriftPoint(outline, b.left, y, axis, dAngle, nMin, nMax);
            }
            // Same half-turn test as ProjectedOutlines, but here x is the coordinate moved, and no
            // sequence repair follows.
            if (int64_t(nMax) - nMin > nHalf) {
                for (POINT &pt : outline.points) {
                    if (pt.x < nHalf) {
                        pt.x = Saturate(int64_t(pt.x) + m_nPerimeter);
                    }
                }
            }
        }
    }
}

// ProjectedOutlines runs first because DriftPoint needs its perimeter and radius. The provisional
// records carry only bounds. The first BoundingRects also writes the canvas, which the second call
// overwrites.
int CCanvasLayout::LayoutRing(const CVector3 &axis, double dAngle)
{
    const int nCells = CellCount();
    std::vector<Outline> outlines;
    ProjectedOutlines(outlines);
    if (CheckOutlines(outlines) != 0) {
        SetRectEmpty(m_prcCanvas);
        return STITCH_E_GEOMETRY;
    }
    // Provisional bounds of the photos as projected, before the drift.
    std::unique_ptr<CBlendRecord[]> provisional(new CBlendRecord[size_t(nCells)]);
    BoundingRects(outlines, provisional.get());
    outlines.clear();

    DriftOutlines(outlines, provisional.get(), axis, dAngle);
    provisional.reset();
    BoundingRects(outlines, m_pRecords);
    const int nResult = BuildSpansWithAngles(outlines, m_pRecords);
    if (nResult != 0) {
        return nResult;
    }
    WritePanoramaRects(m_pRecords);
    return 0;
}

// Rotates every photo's global matrix so that the middle of the longitude and latitude range of
// all photos' corner rays lies at the centre, then turns about the third axis by half the latitude
// range of the first grid row's top pixel rows.
void CCanvasLayout::Recentre()
{
    CImageGrid &grid = m_pContext->m_grid;
    const int nFactor = LevelFactor(m_nLevel);
    const double dFocal = m_pContext->m_dFocal;

    double dLon0 = 1e300, dLon1 = -1e300, dLat0 = 1e300, dLat1 = -1e300;
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c) {
            const CStitchImage *pImage = grid.GetAt(c, r);
            if (pImage == nullptr) {
                continue;
            }
            const LevelCamera cam = CameraAtLevel(pImage->m_photo, dFocal, m_nLevel);
            const double hx = cam.dCx;
            const double hy = cam.dCy;
            const double f = cam.dFocal;
            // The four rays (+-dCx, +-dCy, dFocal) of each photo at this level.
            for (const CVector3 &corner :
                 {CVector3(-hx, -hy, f), CVector3(hx, -hy, f), CVector3(hx, hy, f), CVector3(-hx, hy, f)}) {
                CVector3 ray, sph;
                CProjection::Rotate(corner, pImage->m_place.mGlobal, ray);
                CProjection::PointToSphere(ray, sph);
                dLon0 = std::min(dLon0, sph.y);
                dLon1 = std::max(dLon1, sph.y);
                dLat0 = std::min(dLat0, sph.z);
                dLat1 = std::max(dLat1, sph.z);
            }
        }
    }
    // Bounds left at their start values mean no photo was seen.
    if (dLon0 > dLon1) {
        return; // no photo
    }
    const double dLon = (dLon0 + dLon1) / 2.0;
    const double dLat = (dLat0 + dLat1) / 2.0;
    // The centring matrix is built row-major from sine and cosine of the mid longitude and
    // latitude.
    const double sl = std::sin(dLon), cl = std::cos(dLon), sp = std::sin(dLat), cp = std::cos(dLat);
    CMatrix3 centre;
    const double values[9] = {cl, -sl * sp, sl * cp, 0.0, cp, sp, -sl, -cl * sp, cl * cp};
    std::copy(values, values + 9, centre.m);
    // Q multiplies on the left, so it is applied after each photo's existing rotation.
    auto applyLeft = [&grid](const CMatrix3 &Q) {
        for (int r = 0; r < grid.m_nRows; ++r) {
            for (int c = 0; c < grid.m_nCols; ++c) {
                if (CStitchImage *pImage = grid.GetAt(c, r)) {
                    CMatrix3 out;
                    CMatrix3::Multiply(out, Q, pImage->m_place.mGlobal);
                    pImage->m_place.mGlobal = out;
                }
            }
        }
    };
    applyLeft(centre);

    // Level the first grid row by the latitude range of its photos' first
    // pixel rows.
    double dLatA = 1e300, dLatB = -1e300;
    // Measured after the centring is applied, so the latitudes are those of the centred matrices.
    for (int c = 0; c < grid.m_nCols; ++c) {
        const CStitchImage *pImage = grid.GetAt(c, 0);
        if (pImage == nullptr) {
            continue;
        }
        const int n = pImage->m_photo.nWidth / nFactor;
        const LevelCamera cam = CameraAtLevel(pImage->m_photo, dFocal, m_nLevel);
        for (int i = 0; i < n; ++i) {
            CVector3 ray, sph;
            CProjection::Rotate(CVector3(i - cam.dCx, -cam.dCy, cam.dFocal), pImage->m_place.mGlobal, ray);
            CProjection::PointToSphere(ray, sph);
            dLatA = std::min(dLatA, sph.z);
            dLatB = std::max(dLatB, sph.z);
        }
    }
    if (dLatA > dLatB) {
        return;
    }
    // Half the range, not its midpoint: latitudes from 0.1 to 0.3 give a turn of 0.1.
    const double dTurn = (dLatB - dLatA) / 2.0;
    CMatrix3 level;
    const double turnValues[9] = {
        std::cos(dTurn), std::sin(dTurn), 0.0, -std::sin(dTurn), std::cos(dTurn), 0.0, 0.0, 0.0, 1.0};
    std::copy(turnValues, turnValues + 9, level.m);
    applyLeft(level);
}
