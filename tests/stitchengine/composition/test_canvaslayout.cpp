#include "composition/CanvasLayout.h"
#include "composition/Projection.h"
#include "model/StitchContext.h"
#include "support_composition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <vector>

using namespace compositiontest;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr double kFocal = 700.0;
constexpr int kLevel = 1;

struct Layouted {
    std::unique_ptr<CBlendRecord[]> records;
    RECT canvas = {0, 0, 0, 0};
    int perimeter = 0;
    double radius = 0.0;
    int result = 0;
};

Layouted runLayout(GridContext &g, int level = kLevel)
{
    Layouted out;
    out.records.reset(new CBlendRecord[size_t(g.ctx.m_grid.m_nCols * g.ctx.m_grid.m_nRows)]);
    CCanvasLayout layout(&out.canvas, out.records.get(), &g.ctx, level);
    out.result = layout.Layout();
    out.perimeter = layout.Perimeter();
    out.radius = layout.Radius();
    return out;
}

// Every pixel of every photo, projected, lies inside its bounds and the
// spans of its row and column (within a pixel of rounding); every span end
// maps back onto the photo's border region; bounds, panorama rects and
// canvas agree.
void expectLayoutCoversPhotos(GridContext &g, const Layouted &l, int level = kLevel)
{
    ASSERT_EQ(0, l.result);
    const CImageGrid &grid = g.ctx.m_grid;
    const CProjection projection = CProjection::Of(g.ctx);
    const bool column = grid.m_nLayout == 1;
    const int factor = 1 << level;
    const double focal = g.ctx.m_dFocal / factor;
    RECT unionOfBounds = {INT32_MAX, INT32_MAX, -INT32_MAX, -INT32_MAX};
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c) {
            SCOPED_TRACE(testing::Message() << "cell " << c << "," << r);
            const CStitchImage &image = g.at(c, r);
            const CBlendRecord &record = l.records[size_t(c + r * grid.m_nCols)];
            const RECT b = record.m_rcBounds;
            ASSERT_TRUE(EqualRect(&b, &image.m_place.rcPanorama));
            ASSERT_LT(b.left, b.right);
            ASSERT_LT(b.top, b.bottom);
            unionOfBounds.left = std::min(unionOfBounds.left, b.left);
            unionOfBounds.top = std::min(unionOfBounds.top, b.top);
            unionOfBounds.right = std::max(unionOfBounds.right, b.right);
            unionOfBounds.bottom = std::max(unionOfBounds.bottom, b.bottom);

            const int n = image.m_photo.nWidth / factor;
            const int m = image.m_photo.nHeight / factor;
            const double cx = (image.m_photo.nWidth - 1) * 0.5 / factor;
            const double cy = (image.m_photo.nHeight - 1) * 0.5 / factor;
            // The turn the outline was moved by: the one that puts the
            // photo's centre inside its bounds.
            CVector3 centre(0, 0, l.radius);
            projection.ImageToPanorama(CVector3(0, 0, focal), centre, image.m_place.mGlobal);
            const double centreW = column ? centre.y : centre.x;
            const int boundLo = column ? b.top : b.left;
            const int boundHi = column ? b.bottom : b.right;
            long shift = 0;
            for (long k = -2; k <= 2; ++k) {
                const double w = centreW + double(k) * l.perimeter;
                if (w >= boundLo && w < boundHi) {
                    shift = k * l.perimeter;
                }
            }
            for (int i = 0; i <= 8; ++i) {
                for (int j = 0; j <= 6; ++j) {
                    const double u = (n - 1) * i / 8.0;
                    const double v = (m - 1) * j / 6.0;
                    CVector3 pano(0, 0, l.radius);
                    projection.ImageToPanorama(CVector3(u - cx, v - cy, focal), pano, image.m_place.mGlobal);
                    // Unwrapped next to the photo's centre.
                    double &w = column ? pano.y : pano.x;
                    const double target = centreW + double(shift);
                    w += std::round((target - w) / l.perimeter) * l.perimeter;
                    const int x = int(std::lrint(pano.x));
                    const int y = int(std::lrint(pano.y));
                    ASSERT_GE(x, b.left - 1);
                    ASSERT_LT(x, b.right + 1);
                    ASSERT_GE(y, b.top - 1);
                    ASSERT_LT(y, b.bottom + 1);
                    if (y >= b.top && y < b.bottom) {
                        EXPECT_GE(x, record.RowSpan(y).nMin - 1) << "pixel " << u << "," << v;
                        EXPECT_LE(x, record.RowSpan(y).nMax + 1) << "pixel " << u << "," << v;
                    }
                    if (x >= b.left && x < b.right) {
                        EXPECT_GE(y, record.ColumnSpan(x).nMin - 1) << "pixel " << u << "," << v;
                        EXPECT_LE(y, record.ColumnSpan(x).nMax + 1) << "pixel " << u << "," << v;
                    }
                }
            }
            // Span ends lie on the photo's border, seen from the panorama.
            for (int y = b.top; y < b.bottom; ++y) {
                const SpanPair span = record.RowSpan(y);
                ASSERT_LE(span.nMin, span.nMax) << "row " << y;
                for (int x : {span.nMin, span.nMax}) {
                    CVector3 pano(x, y, l.radius);
                    (column ? pano.y : pano.x) -= double(shift);
                    CVector3 img(0, 0, focal);
                    projection.PanoramaToImage(pano, img, image.m_place.mGlobal);
                    const double u = img.x + cx;
                    const double v = img.y + cy;
                    EXPECT_TRUE(u > -1.5 && u < n - 1 + 1.5 && v > -1.5 && v < m - 1 + 1.5)
                        << "row " << y << " end " << x << " maps to " << u << "," << v;
                    const double border = std::min(std::min(u, n - 1 - u), std::min(v, m - 1 - v));
                    EXPECT_LT(border, 1.5) << "row " << y << " end " << x << " is inside the photo";
                }
            }
            for (int x = b.left; x < b.right; ++x) {
                ASSERT_LE(record.ColumnSpan(x).nMin, record.ColumnSpan(x).nMax) << "column " << x;
            }
        }
    }
    EXPECT_TRUE(EqualRect(&unionOfBounds, &l.canvas));
}

} // namespace

TEST(CanvasLayout, PerimeterRadiusAndClamps)
{
    GridContext g(0, 1, 1, MODEL_ROTATION, 1000.0, kWidth, kHeight);
    g.at(0, 0).m_place.mGlobal.SetIdentity();
    const Layouted l = runLayout(g, 2);
    CBlendRecord records[1];
    RECT canvas;
    CCanvasLayout layout(&canvas, records, &g.ctx, 2);
    std::vector<CCanvasLayout::Outline> outlines;
    layout.ProjectedOutlines(outlines);
    EXPECT_EQ(1571, layout.Perimeter());
    EXPECT_NEAR(250.03, layout.Radius(), 0.005);
    EXPECT_EQ(-1250, layout.LowerClamp());
    EXPECT_EQ(1250, layout.UpperClamp());
    EXPECT_EQ(0, l.result);
    // 2n + 2m points at the level: 200 x 150 pixels.
    EXPECT_EQ(size_t(2 * 200 + 2 * 150), outlines[0].points.size());
}

// The three projected layouts, each photo placed by a known rotation.
TEST(CanvasLayout, BoundsAndSpansContainEveryProjectedPhoto)
{
    const double start = std::atan((kWidth - 1) * 0.5 / kFocal);
    {
        SCOPED_TRACE("row");
        GridContext g(0, 4, 1, MODEL_ROTATION, kFocal, kWidth, kHeight);
        for (int i = 0; i < 4; ++i) {
            g.at(i, 0).m_place.mGlobal =
                product(pitchTowardsPlusY<CMatrix3>(0.1), yawTowardsMinusX<CMatrix3>(-start - 0.45 * i));
        }
        const Layouted l = runLayout(g);
        expectLayoutCoversPhotos(g, l);
        EXPECT_NEAR(l.canvas.left, 0, 2); // photo 0's left edge starts the panorama
    }
    {
        SCOPED_TRACE("column");
        GridContext g(1, 1, 3, MODEL_ROTATION, kFocal, kWidth, kHeight);
        for (int j = 0; j < 3; ++j) {
            g.at(0, j).m_place.mGlobal =
                product(pitchTowardsPlusY<CMatrix3>(0.3 + 0.35 * j), rollTowardsPlusY<CMatrix3>(0.05));
        }
        expectLayoutCoversPhotos(g, runLayout(g));
    }
    {
        SCOPED_TRACE("grid");
        GridContext g(3, 3, 2, MODEL_ROTATION, kFocal, kWidth, kHeight);
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) {
                g.at(c, r).m_place.mGlobal =
                    product(yawTowardsMinusX<CMatrix3>(-start - 0.5 * c), pitchTowardsPlusY<CMatrix3>(-0.2 + 0.4 * r));
            }
        }
        expectLayoutCoversPhotos(g, runLayout(g));
    }
}

// A photo looking straight ahead straddles the wrap: it is moved to lie
// across P instead of spanning the whole perimeter. In a row, a photo left
// of the first one comes back one turn to the left.
TEST(CanvasLayout, WrapAndSequenceRepair)
{
    {
        GridContext g(0, 1, 1, MODEL_ROTATION, kFocal, kWidth, kHeight);
        g.at(0, 0).m_place.mGlobal.SetIdentity();
        const Layouted l = runLayout(g);
        const int half = int(std::lrint(l.radius * std::atan(((kWidth - 1) * 0.5 / 2) / (kFocal / 2))));
        EXPECT_NEAR(l.records[0].m_rcBounds.left, l.perimeter - half, 1);
        EXPECT_NEAR(l.records[0].m_rcBounds.right, l.perimeter + half + 1, 1);
        expectLayoutCoversPhotos(g, l);
    }
    {
        const double start = std::atan((kWidth - 1) * 0.5 / kFocal);
        GridContext g(0, 2, 1, MODEL_ROTATION, kFocal, kWidth, kHeight);
        g.at(0, 0).m_place.mGlobal = yawTowardsMinusX<CMatrix3>(-start);
        g.at(1, 0).m_place.mGlobal = yawTowardsMinusX<CMatrix3>(-start + 0.9); // mostly left of photo 0
        const Layouted l = runLayout(g);
        const RECT &second = l.records[1].m_rcBounds;
        EXPECT_LT(second.left, 0);
        EXPECT_LT(second.right, l.records[0].m_rcBounds.right);
        EXPECT_GT(second.right, 0); // it overlaps photo 0's start
        expectLayoutCoversPhotos(g, l);
    }
}

// A tile grid whose tiles lie on both sides of longitude 0 keeps them side
// by side: a tile that just crosses the wrap (or one that lies wholly past
// it) is not left a turn away from its neighbours, which would make the
// canvas as wide as the whole sphere.
TEST(CanvasLayout, TileGridAcrossTheWrapStaysTogether)
{
    const double start = std::atan((kWidth - 1) * 0.5 / kFocal);
    struct Case {
        const char *name;
        double yaw;   // of column 0; column 1 lies 0.5 further on
        double pitch; // rows at -pitch and +pitch
    };
    const Case cases[] = {
        // Column 0's left edge at longitude 0 in the middle row; the tilted
        // rows' corners reach just past it.
        {"corners just past", -start, 0.3},
        // Column 0 across longitude 0, column 1 wholly right of it.
        {"first tile straddles", -0.15, 0.2},
        {"level", -start - 0.1, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GridContext g(3, 2, 2, MODEL_ROTATION, kFocal, kWidth, kHeight);
        for (int r = 0; r < 2; ++r) {
            for (int col = 0; col < 2; ++col) {
                g.at(col, r).m_place.mGlobal = product(yawTowardsMinusX<CMatrix3>(c.yaw - 0.5 * col),
                                                       pitchTowardsPlusY<CMatrix3>(r == 0 ? -c.pitch : c.pitch));
            }
        }
        const Layouted l = runLayout(g);
        expectLayoutCoversPhotos(g, l);
        // Two tiles side by side span about 1.6 rad (their tilted corners
        // a little more), a turn apart would span the whole perimeter.
        EXPECT_LT(l.canvas.right - l.canvas.left, l.perimeter / 3);
        for (int r = 0; r < 2; ++r) {
            const RECT &left = l.records[size_t(2 * r)].m_rcBounds;
            const RECT &right = l.records[size_t(2 * r + 1)].m_rcBounds;
            EXPECT_LT(left.left, right.left) << "row " << r;
            EXPECT_GT(left.right, right.left) << "row " << r << ": the tiles overlap";
        }
    }
}

TEST(CanvasLayout, AffineOutlineRoundsHalfPixelsToEven)
{
    GridContext g(0, 1, 1, MODEL_AFFINE, kFocal, 4, 2);
    g.at(0, 0).m_place.mGlobal.SetIdentity();
    CBlendRecord records[1];
    RECT canvas;
    CCanvasLayout layout(&canvas, records, &g.ctx, 0);
    std::vector<CCanvasLayout::Outline> outlines;
    layout.AffineOutlines(outlines);
    ASSERT_EQ(size_t(12), outlines[0].points.size());
    const int expectX[12] = {0, 0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0};
    const int expectY[12] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0};
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(expectX[k], outlines[0].points[size_t(k)].x) << k;
        EXPECT_EQ(expectY[k], outlines[0].points[size_t(k)].y) << k;
    }
    ASSERT_EQ(0, layout.Layout());
    const RECT expected = {0, 0, 3, 2};
    EXPECT_TRUE(EqualRect(&expected, &canvas));
    EXPECT_TRUE(EqualRect(&expected, &g.at(0, 0).m_place.rcPanorama));
}

TEST(CanvasLayout, GapFillingBracketsTheSegment)
{
    CBlendRecord record;
    record.m_rcBounds = RECT{10, 5, 15, 10};
    CBlendRecord::Allocate(record, record);
    CCanvasLayout::InitSpans(record);
    CCanvasLayout::FillGap(record, POINT{10, 5}, POINT{14, 9});
    for (int x : {11, 12, 13}) {
        EXPECT_EQ(9, record.ColumnSpan(x).nMin) << x;
        EXPECT_EQ(5, record.ColumnSpan(x).nMax) << x;
    }
    for (int y : {6, 7, 8}) {
        EXPECT_EQ(14, record.RowSpan(y).nMin) << y;
        EXPECT_EQ(10, record.RowSpan(y).nMax) << y;
    }
    // The end points' own rows and columns are left alone.
    EXPECT_EQ(kSpanEmptyMin, record.ColumnSpan(10).nMin);
    EXPECT_EQ(kSpanEmptyMin, record.RowSpan(9).nMin);

    // With angles: the lowered minimum takes the angle of the point with the
    // larger row, the raised maximum the angle of the point with the smaller.
    CCanvasLayout::InitSpans(record);
    CCanvasLayout::FillGapWithAngles(record, POINT{14, 9}, POINT{10, 5}, 0.25, 0.75);
    EXPECT_EQ(0.25, record.ColumnAngle(12).dTop);
    EXPECT_EQ(0.75, record.ColumnAngle(12).dBottom);
}

TEST(CanvasLayout, NegativeBoundsCannotBeAllocated)
{
    CBlendRecord record;
    record.m_rcBounds = RECT{5, 0, 4, 3};
    EXPECT_THROW(CBlendRecord::Allocate(record, record), std::bad_array_new_length);
    EXPECT_FALSE(record.HasSpans());
}

// Degenerate inputs give defined results: a single photo, a focal length of
// 0, photos too small for the level and a grid without photos.
TEST(CanvasLayout, DegenerateInputs)
{
    {
        GridContext g(0, 1, 1, MODEL_ROTATION, 0.0, kWidth, kHeight);
        g.at(0, 0).m_place.mGlobal.SetIdentity();
        const Layouted l = runLayout(g);
        EXPECT_EQ(0, l.result);
        EXPECT_EQ(0, l.perimeter);
        // Every point collapses: a canvas far too small to compose.
        EXPECT_LT(l.canvas.right - l.canvas.left, 32);
        EXPECT_LT(l.canvas.bottom - l.canvas.top, 32);
    }
    {
        GridContext g(0, 2, 1, MODEL_ROTATION, kFocal, 1, 1);
        g.at(0, 0).m_place.mGlobal.SetIdentity();
        g.at(1, 0).m_place.mGlobal.SetIdentity();
        const Layouted l = runLayout(g);
        EXPECT_EQ(STITCH_E_GEOMETRY, l.result);
        EXPECT_TRUE(IsRectEmpty(&l.canvas));
    }
    {
        GridContext g(0, 0, 1, MODEL_ROTATION, kFocal, kWidth, kHeight);
        RECT canvas = {1, 2, 3, 4};
        CCanvasLayout layout(&canvas, nullptr, &g.ctx, kLevel);
        EXPECT_EQ(STITCH_E_GEOMETRY, layout.Layout());
        EXPECT_TRUE(IsRectEmpty(&canvas));
    }
}

// The closed row: eight photos around the circle give a canvas of one
// perimeter. Without drift the column angles are 0; a drift about the
// vertical axis narrows the ring by its angle, and every column carries the
// angle of the points that reached it.
TEST(CanvasLayout, RingSpreadsTheClosingTurn)
{
    const int n = 8;
    const double start = std::atan((kWidth - 1) * 0.5 / kFocal);
    for (double alpha : {0.0, 0.1}) {
        SCOPED_TRACE(alpha);
        GridContext g(2, n, 1, MODEL_ROTATION, kFocal, kWidth, kHeight);
        for (int i = 0; i < n; ++i) {
            g.at(i, 0).m_place.mGlobal = yawTowardsMinusX<CMatrix3>(-start - 2 * kPi / n * i);
        }
        std::unique_ptr<CBlendRecord[]> records(new CBlendRecord[n]);
        RECT canvas;
        CCanvasLayout layout(&canvas, records.get(), &g.ctx, kLevel);
        ASSERT_EQ(0, layout.LayoutRing(CVector3(0, 1, 0), alpha));
        const int P = layout.Perimeter();
        EXPECT_EQ(0, canvas.left);
        EXPECT_EQ(P, canvas.right);
        const double squeeze = 1.0 - alpha / (2 * kPi);
        for (int i = 0; i < n; ++i) {
            const CBlendRecord &record = records[size_t(i)];
            const RECT &b = record.m_rcBounds;
            EXPECT_TRUE(EqualRect(&b, &g.at(i, 0).m_place.rcPanorama));
            // The photo's left edge, drifted with it.
            const double edge = layout.Radius() * 2 * kPi / n * i * squeeze;
            EXPECT_NEAR(b.left, edge, 2.0) << i;
            for (int x = b.left; x < b.right; ++x) {
                const SpanPair span = record.ColumnSpan(x);
                ASSERT_LE(span.nMin, span.nMax) << i << " column " << x;
                const AnglePair angles = record.ColumnAngle(x);
                const double expected = alpha * (x / squeeze) / P;
                EXPECT_NEAR(angles.dTop, expected, alpha * 3.0 / P + 1e-12) << i << " column " << x;
                EXPECT_NEAR(angles.dBottom, expected, alpha * 3.0 / P + 1e-12) << i << " column " << x;
            }
        }
    }
}
