/*
 * Tests the maps between photo image points, rays and panorama coordinates on a vertical,
 * horizontal or closed-row cylinder and on a sphere. Round trips check image to panorama to image
 * and panorama to ray to panorama, hand-worked values pin the formulas, and rays along an axis or
 * of no length are checked to give finite positions. Of(ctx) is checked to take the surface from
 * the compositor and the axis from the layout. The projectionbatch forms, given column terms once
 * per block and mapped one row at a time, are compared bit for bit with the per-point maps, and
 * their vector path with the plain one over random and extreme terms.
 */
#include "composition/Projection.h"
#include "model/StitchContext.h"
#include "support_lanes.h"
#include "support_rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

using fixtures::turnYawTowardsMinusX;

// A surface to run the round trips on; layout 1 is the one whose wrapping coordinate is y, as the
// tests below read it.
struct Surface {
    const char *name;
    int layout;
    ProjectionKind kind;
};

const Surface kSurfaces[] = {
    {"vertical cylinder", 0, ProjectionKind::Cylinder},
    {"closed row cylinder", 2, ProjectionKind::Cylinder},
    {"horizontal cylinder", 1, ProjectionKind::Cylinder},
    {"sphere", 3, ProjectionKind::Sphere},
};

} // namespace

// Image point -> panorama -> image point returns the point, for every
// surface, several camera rotations and points all over a photo.
TEST(Projection, ImagePanoramaRoundTrip)
{
    // Focal length and radius differ, so a map that used one where it needed the other would not
    // come back to the start.
    const double focal = 500.0;
    const double radius = 523.7;
    // Rotations range from none to yaws near and past a half turn, with pitch and roll, so points
    // land all around the surface.
    const CMatrix3 rotations[] = {turnYawTowardsMinusX<CMatrix3>(0, 0, 0), turnYawTowardsMinusX<CMatrix3>(0.5, 0, 0),
                                  turnYawTowardsMinusX<CMatrix3>(-0.3, -0.35, 0.17),
                                  turnYawTowardsMinusX<CMatrix3>(2.9, 0.2, -0.1),
                                  turnYawTowardsMinusX<CMatrix3>(-1.7, 0.6, 0.4)};
    // Points of both signs, zero, fractions and values near the photo's edges.
    const double us[] = {-400.0, -123.5, 0.0, 0.25, 250.0, 399.5};
    const double vs[] = {-300.0, -1.0, 0.0, 77.25, 299.0};
    for (const Surface &surface : kSurfaces) {
        const CProjection projection(surface.layout, surface.kind);
        for (int r = 0; r < int(std::size(rotations)); ++r) {
            for (double u : us) {
                for (double v : vs) {
                    SCOPED_TRACE(testing::Message()
                                 << surface.name << " rotation " << r << " (" << u << ", " << v << ")");
                    // z is seeded with the radius and must come back as the radius; img's z is
                    // seeded with the focal length and must come back bit-exact.
                    CVector3 pano(0, 0, radius);
                    projection.ImageToPanorama(CVector3(u, v, focal), pano, rotations[r]);
                    ASSERT_TRUE(std::isfinite(pano.x) && std::isfinite(pano.y));
                    EXPECT_NEAR(pano.z, radius, 1e-9);
                    // The coordinate around the axis stays within one turn.
                    const double around = surface.layout == 1 ? pano.y : pano.x;
                    EXPECT_GE(around, 0.0);
                    EXPECT_LT(around, 2 * kPi * radius);
                    CVector3 img(0, 0, focal);
                    projection.PanoramaToImage(pano, img, rotations[r]);
                    EXPECT_NEAR(img.x, u, 1e-7);
                    EXPECT_NEAR(img.y, v, 1e-7);
                    EXPECT_EQ(img.z, focal);
                }
            }
        }
    }
}

// Panorama point -> ray -> panorama point returns the point.
TEST(Projection, PanoramaPointRoundTrip)
{
    const double radius = 250.03;
    // Around values either side of a half turn (πr) and just short of a full turn, where the
    // inverse must not jump to a negative value or a second turn.
    const double arounds[] = {0.0, 1.0, 100.0, kPi * radius - 0.5, kPi * radius + 0.5, 1500.0, 2 * kPi * radius - 1e-3};
    const double alongs[] = {-350.0, -1.0, 0.0, 42.0, 380.0};
    for (const Surface &surface : kSurfaces) {
        const CProjection projection(surface.layout, surface.kind);
        for (double a : arounds) {
            for (double b : alongs) {
                SCOPED_TRACE(testing::Message() << surface.name << " (" << a << ", " << b << ")");
                // Layout 1 swaps the two coordinates, so the around value goes in y.
                const CVector3 pano = surface.layout == 1 ? CVector3(b, a, radius) : CVector3(a, b, radius);
                CVector3 pt;
                projection.PanoramaToPoint(pano, pt);
                CVector3 back(0, 0, radius);
                projection.PointToPanorama(pt, back);
                EXPECT_NEAR(back.x, pano.x, 1e-8);
                EXPECT_NEAR(back.y, pano.y, 1e-8);
                EXPECT_NEAR(back.z, radius, 1e-9);
            }
        }
    }
}

// On a vertical cylinder of radius 100, -z maps to 0, +x to a quarter turn (50π), +z to a half
// turn (100π) and -x to three quarters (150π).
TEST(Projection, KnownValues)
{
    const CProjection cylinder(0, ProjectionKind::Cylinder);
    struct Case {
        CVector3 point;
        double x;
    } cases[] = {
        {{0, 0, -1}, 0.0},
        {{1, 0, 0}, 50 * kPi},
        {{-1, 0, 0}, 150 * kPi},
        {{0, 0, 1}, 100 * kPi},
    };
    for (const Case &c : cases) {
        CVector3 pano(0, 0, 100);
        cylinder.PointToPanorama(c.point, pano);
        EXPECT_NEAR(pano.x, c.x, 1e-12) << c.point.x << " " << c.point.z;
        EXPECT_EQ(pano.z, 100.0);
    }

    CMatrix3 identity;
    identity.SetIdentity();
    CVector3 pano(0, 0, 100);
    // With focal 100, image x = 100 is 45° off the optical axis, an eighth of a turn: 100·π/4 =
    // 25π; PanoramaToImage below maps 25π back to x = 100.
    cylinder.ImageToPanorama(CVector3(100, 0, 100), pano, identity);
    EXPECT_NEAR(pano.x, 25 * kPi, 1e-12);
    EXPECT_NEAR(pano.y, 0.0, 1e-12);
    CVector3 img(0, 0, 100);
    cylinder.PanoramaToImage(CVector3(25 * kPi, 0, 100), img, identity);
    EXPECT_NEAR(img.x, 100.0, 1e-12);
    EXPECT_NEAR(img.y, 0.0, 1e-12);

    // The column layout turns the axis horizontal: up becomes the wrapping
    // coordinate.
    const CProjection column(1, ProjectionKind::Cylinder);
    // Up, (0, 1, 0), is a quarter turn around the horizontal axis: y = 100·π/2 = 50π, with x left
    // at 0.
    pano = CVector3(0, 0, 100);
    column.PointToPanorama(CVector3(0, 1, 0), pano);
    EXPECT_NEAR(pano.y, 50 * kPi, 1e-12);
    EXPECT_EQ(pano.x, 0.0);

    const CProjection sphere(3, ProjectionKind::Sphere);
    pano = CVector3(0, 0, 100);
    // Image point (0, 1, 1) is 45° up at longitude 0, so y = 100·π/4 = 25π and z keeps the radius.
    sphere.ImageToPanorama(CVector3(0, 1, 1), pano, identity);
    EXPECT_NEAR(pano.x, 0.0, 1e-12);
    EXPECT_NEAR(pano.y, 25 * kPi, 1e-12);
    EXPECT_NEAR(pano.z, 100.0, 1e-12);
}

// Rays along the axis (or of no length) give finite, defined positions.
TEST(Projection, RaysOnTheAxisAreFloored)
{
    const double radius = 100.0;
    // The camera looks straight up (along the vertical cylinder's axis).
    const CMatrix3 up = turnYawTowardsMinusX<CMatrix3>(0, kPi / 2, 0);
    CVector3 pano(0, 0, radius);
    CProjection(0, ProjectionKind::Cylinder).ImageToPanorama(CVector3(0, 0, 300), pano, up);
    EXPECT_NEAR(pano.x, radius * kPi / 2, 1e-9); // the floor ray points along +x
    // The along coordinate is the ray's depth over its distance from the axis times the radius,
    // with that distance held at 0.01: 300·100/0.01 = 3,000,000.
    EXPECT_NEAR(pano.y, 300 * radius / 0.01, 1e-3);

    // The column's horizontal axis, looked along.
    const CMatrix3 side = turnYawTowardsMinusX<CMatrix3>(-kPi / 2, 0, 0);
    pano = CVector3(0, 0, radius);
    // Looking along the column layout's horizontal axis: the around coordinate is a quarter turn
    // and the along one stays finite.
    CProjection(1, ProjectionKind::Cylinder).ImageToPanorama(CVector3(0, 0, 300), pano, side);
    EXPECT_NEAR(pano.y, radius * kPi / 2, 1e-9);
    EXPECT_TRUE(std::isfinite(pano.x));

    // A ray of no length on the sphere lands on the pole with longitude 0.
    CMatrix3 identity;
    identity.SetIdentity();
    pano = CVector3(0, 0, radius);
    // A zero ray on the sphere lands on the pole: latitude π/2 gives y = 100·π/2, longitude 0.
    CProjection(3, ProjectionKind::Sphere).ImageToPanorama(CVector3(0, 0, 0), pano, identity);
    EXPECT_EQ(pano.x, 0.0);
    EXPECT_NEAR(pano.y, radius * kPi / 2, 1e-12);

    CVector3 sph;
    // A zero vector gives zero on every coordinate rather than NaN.
    CProjection::PointToSphere(CVector3(0, 0, 0), sph);
    EXPECT_EQ(sph.x, 0.0);
    EXPECT_EQ(sph.y, 0.0);
    EXPECT_EQ(sph.z, 0.0);
}

// With ProjectionKind::None each of the four maps leaves its output exactly as it was; the marker
// values are compared with ==, not a tolerance.
TEST(Projection, NoProjectionModeLeavesOutputsAlone)
{
    CMatrix3 identity;
    identity.SetIdentity();
    {
        const CProjection none(0, ProjectionKind::None);
        const CVector3 marker(-7.5, 11.25, 3.0);
        CVector3 out = marker;
        none.PanoramaToPoint(CVector3(10, 20, 100), out);
        EXPECT_TRUE(out.x == marker.x && out.y == marker.y && out.z == marker.z);
        none.PointToPanorama(CVector3(1, 2, -3), out);
        EXPECT_TRUE(out.x == marker.x && out.y == marker.y && out.z == marker.z);
        none.ImageToPanorama(CVector3(1, 2, 100), out, identity);
        EXPECT_TRUE(out.x == marker.x && out.y == marker.y && out.z == marker.z);
        none.PanoramaToImage(CVector3(1, 2, 100), out, identity);
        EXPECT_TRUE(out.x == marker.x && out.y == marker.y && out.z == marker.z);
    }
}

TEST(Projection, AuxiliaryMaps)
{
    // Plane: the photo plane at depth -r seen through a camera with f = r.
    CMatrix3 identity;
    identity.SetIdentity();
    const double r = 400.0;
    for (int layout : {0, 1}) {
        const CProjection projection(layout, ProjectionKind::Cylinder);
        for (double around : {-200.0, 0.0, 150.0}) {
            const double along = 33.0;
            const CVector3 pano = layout == 1 ? CVector3(along, around, r) : CVector3(around, along, r);
            CVector3 img(0, 0, r);
            // The plane map sends the around coordinate to r·tan(around/r): for around 150 and r
            // 400, 400·tan(0.375) ≈ 157.4, while along (33) passes through unchanged.
            projection.PanoramaToImagePlane(pano, img, identity);
            const double expectAround = r * std::tan(around / r);
            EXPECT_NEAR(layout == 1 ? img.y : img.x, expectAround, 1e-9) << layout;
            EXPECT_NEAR(layout == 1 ? img.x : img.y, along, 1e-9) << layout;
        }
        // Cylinder <-> panorama coordinates.
        CVector3 pano;
        // Cylinder to panorama and back returns all three coordinates.
        projection.CylinderToPanorama(CVector3(250, 0.75, -12), pano);
        CVector3 cyl(250, 0, 0);
        projection.PanoramaToCylinder(pano, cyl);
        EXPECT_NEAR(cyl.x, 250, 1e-12);
        EXPECT_NEAR(cyl.y, 0.75, 1e-12);
        EXPECT_NEAR(cyl.z, -12, 1e-12);
    }

    CVector3 plane;
    // Plane to point and back gives the integer inputs exactly.
    CProjection::PointToPlane(CVector3(6, -9, 3), plane);
    CVector3 back;
    CProjection::PlaneToPoint(plane, back);
    EXPECT_EQ(back.x, 6);
    EXPECT_EQ(back.y, -9);
    EXPECT_EQ(back.z, 3);

    // Turning the point back by the axis rotation before projecting equals
    // projecting the point turned back by hand.
    const CVector3 axis(0, 1, 0);
    const CMatrix3 M = turnYawTowardsMinusX<CMatrix3>(0.2, -0.1, 0.05);
    CVector3 rotated(0, 0, 600);
    // With axis (0, 1, 0) and angle 0.3 the rotated map must equal turning the point by a yaw of
    // -0.3 and then projecting with M.
    CProjection::PanoramaToImageRotated(CVector3(30, 40, -500), rotated, M, axis, 0.3);
    CVector3 turned;
    turnYawTowardsMinusX<CMatrix3>(-0.3, 0, 0).Transform(CVector3(30, 40, -500), turned);
    CVector3 direct(0, 0, 600);
    CProjection::ProjectToImage(turned, direct, M);
    EXPECT_NEAR(rotated.x, direct.x, 1e-9);
    EXPECT_NEAR(rotated.y, direct.y, 1e-9);

    // The cylinder variant ignores the mode.
    CVector3 viaCylinder(0, 0, 100);
    // CylinderPanoramaToImage maps even on a None projection: 25π at radius 100 gives x = 100, as
    // in KnownValues.
    CProjection(0, ProjectionKind::None).CylinderPanoramaToImage(CVector3(25 * kPi, 0, 100), viaCylinder, identity);
    EXPECT_NEAR(viaCylinder.x, 100.0, 1e-12);
}

// ---------------------------------------------------------------- surfaces

// The compositor mode says the surface, and the layout the cylinder's axis.
TEST(Projection, OfTheContext)
{
    // Strip gives a cylinder, grid a sphere, affine or 0 no projection; only strip with the
    // vertical layout gives a horizontal axis.
    struct Case {
        int compositor;
        int layout;
        ProjectionKind kind;
        bool horizontal;
    } cases[] = {
        {COMPOSITOR_STRIP, STITCH_HORIZONTAL, ProjectionKind::Cylinder, false},
        {COMPOSITOR_STRIP, STITCH_VERTICAL, ProjectionKind::Cylinder, true},
        {COMPOSITOR_STRIP, STITCH_360, ProjectionKind::Cylinder, false},
        {COMPOSITOR_GRID, STITCH_TILE, ProjectionKind::Sphere, false},
        {COMPOSITOR_AFFINE, STITCH_HORIZONTAL, ProjectionKind::None, false},
        {0, STITCH_HORIZONTAL, ProjectionKind::None, false},
    };
    for (const Case &c : cases) {
        CStitchContext ctx;
        ctx.m_nCompositor = c.compositor;
        ctx.m_grid.m_nLayout = c.layout;
        const CProjection projection = CProjection::Of(ctx);
        EXPECT_EQ(projection.Kind(), c.kind) << c.compositor << "/" << c.layout;
        EXPECT_EQ(projection.HorizontalAxis(), c.horizontal) << c.compositor << "/" << c.layout;
    }
}

// ---------------------------------------------------------------- batch forms

namespace {

using projectionbatch::kRun;

using lanetest::kInf;
using lanetest::kLengths;
using lanetest::kNaN;

// Compares representations, so a NaN equals a NaN of the same bits and +0 differs from -0, which
// == would not tell apart.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The batch forms, one per surface the warps map through, against their
// point map.
struct BatchCase {
    const char *name;
    int layout;
    ProjectionKind kind;
    // turned: the closed row's cylinder, each ray first turned about an axis by the column's
    // angle.
    bool turned;
    bool drift; // the turned cylinder's angle changes along each column
};

// Both turned cases use the closed-row layout; the drifting one also changes the angle with the
// row.
const BatchCase kBatchCases[] = {
    {"vertical_cylinder", STITCH_HORIZONTAL, ProjectionKind::Cylinder, false, false},
    {"horizontal_cylinder", STITCH_VERTICAL, ProjectionKind::Cylinder, false, false},
    {"sphere", STITCH_TILE, ProjectionKind::Sphere, false, false},
    {"turned_cylinder", STITCH_360, ProjectionKind::Cylinder, true, false},
    {"drifting_turned_cylinder", STITCH_360, ProjectionKind::Cylinder, true, true},
};

// Cameras: straight ahead, turned, looking behind the panorama's front (the
// depth changes sign across a block), and a focal length far from the
// radius.
struct Camera {
    double yaw, pitch, roll;
    double f;
    // f is the focal length and R the panorama radius; they are kept apart to catch one used for
    // the other.
    double R;
};

// The last camera yaws a quarter turn and has a focal length over six times its radius.
const Camera kCameras[] = {
    {0.0, 0.0, 0.0, 500.0, 523.7},
    {0.5, -0.2, 0.1, 812.5, 900.25},
    {-2.9, 0.35, -0.1, 300.0, 1800.0},
    {1.5707963267948966, 0.6, 0.4, 2886.0, 459.3},
};

// First columns of a block and rows: both sides of 0, across a turn.
const int kBlockStarts[] = {-1503, -37, 0, 1201, 5000};
const int kRows[] = {-601, -1, 0, 1, 77, 450, 2999};

// The closed row's angle of lane c at row y.
double turnAngle(const BatchCase &tc, int c, int y)
{
    // Each lane starts at its own angle, -0.2 plus 0.013 per lane.
    const double a0 = -0.2 + 0.013 * c;
    // The drift is zero at the first row, -601, and grows with the row: at row 2999 lane 0 has
    // gained 3600·1e-4 = 0.36.
    return tc.drift ? a0 + (double(y) + 601.0) * (1e-4 * (c % 5 + 1)) : a0;
}

class BatchAgainstPointMap : public ::testing::TestWithParam<BatchCase> {};

// Every lane of the batch, on both paths, has the bits of the point map
// plus the photo's centre.
TEST_P(BatchAgainstPointMap, SameBits)
{
    const BatchCase &tc = GetParam();
    const CProjection projection(tc.layout, tc.kind);
    // An axis of unit length tilted slightly away from y (0.1² + 0.99498…² = 1 to the shown
    // digits).
    const CVector3 axis(0.1, 0.99498743710662, 0.0);
    // The photo's centre, added to every lane's output as the point map's result plus the centre.
    const double cx = 1133.5;
    const double cy = 755.0;
    int finite = 0;
    for (const Camera &camera : kCameras) {
        const CMatrix3 M = turnYawTowardsMinusX<CMatrix3>(camera.yaw, camera.pitch, camera.roll);
        const projectionbatch::Lens lens = {M.m, camera.f, cx, cy};
        const double R = camera.R;
        for (int x0 : kBlockStarts) {
            // 37 is a partial run and kRun a full one, so both the vector step and the leftover
            // lanes are run.
            for (int n : {37, kRun}) {
                projectionbatch::ColumnTerms cols{};
                for (int c = 0; c < n; ++c) {
                    // Spans cover every row tested, so no lane is marked as outside its span.
                    cols.nMin[c] = -100000;
                    cols.nMax[c] = 100000;
                    // Column terms are set once per block, as the warps do; the horizontal
                    // cylinder takes no column terms, its per-row terms coming from HorizontalRow
                    // instead.
                    if (tc.kind == ProjectionKind::Sphere) {
                        projectionbatch::SetSphereColumn(cols, c, x0 + c, R);
                    } else if (tc.turned) {
                        projectionbatch::SetTurnedColumn(cols, c, x0 + c, R);
                        projectionbatch::SetTurn(cols, c, axis, turnAngle(tc, c, 0));
                    } else if (!projection.HorizontalAxis()) {
                        projectionbatch::SetVerticalColumn(cols, c, x0 + c, R, M.m);
                    }
                }
                for (int y : kRows) {
                    for (kernels::Form form : {kernels::Form::Plain, kernels::Form::Vector}) {
                        // A drifting angle depends on the row, so the turn is reset for each row
                        // before mapping.
                        if (tc.drift) {
                            for (int c = 0; c < n; ++c) {
                                projectionbatch::SetTurn(cols, c, axis, turnAngle(tc, c, y));
                            }
                        }
                        double u[kRun], w[kRun];
                        // Per-row terms are made once for the whole row: latitude terms for the
                        // sphere, row terms for the horizontal cylinder.
                        if (tc.kind == ProjectionKind::Sphere) {
                            double lat[3];
                            projectionlane::SphereRow(y, R, lat);
                            projectionbatch::MapSphere(cols, n, y, lat, lens, u, w, form);
                        } else if (tc.turned) {
                            projectionbatch::MapTurned(cols, n, y, lens, u, w, form);
                        } else if (projection.HorizontalAxis()) {
                            double b[6];
                            projectionlane::HorizontalRow(y, R, M.m, b);
                            projectionbatch::MapHorizontal(x0, n, b, lens, u, w, form);
                        } else {
                            projectionbatch::MapVertical(cols, n, y, lens, u, w, form);
                        }
                        for (int c = 0; c < n; ++c) {
                            // The reference: the point map on this lane's pixel alone.
                            const CVector3 pano(double(x0 + c), double(y), R);
                            CVector3 img(0.0, 0.0, camera.f);
                            if (tc.turned) {
                                CVector3 ray;
                                projection.PanoramaToPoint(pano, ray);
                                CProjection::PanoramaToImageRotated(ray, img, M, axis, turnAngle(tc, c, y));
                            } else {
                                projection.PanoramaToImage(pano, img, M);
                            }
                            // Exact bits, not a tolerance, on both paths.
                            ASSERT_TRUE(sameBits(u[c], img.x + cx) && sameBits(w[c], img.y + cy))
                                << tc.name << (form == kernels::Form::Plain ? " plain" : " vector") << " f " << camera.f
                                << " at " << x0 + c << ", " << y << ": batch " << u[c] << ", " << w[c] << " point map "
                                << img.x + cx << ", " << img.y + cy;
                            // Finite lanes are counted so the comparison cannot pass on NaNs
                            // alone.
                            finite += std::isfinite(u[c]) ? 1 : 0;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(finite, 4000) << tc.name;
}

INSTANTIATE_TEST_SUITE_P(Surfaces, BatchAgainstPointMap, ::testing::ValuesIn(kBatchCases),
                         [](const ::testing::TestParamInfo<BatchCase> &info) { return std::string(info.param.name); });

// Random column terms with random spans (some empty, some the whole run),
// values that make the divisor zero or the terms not finite in a few lanes.
projectionbatch::ColumnTerms randomTerms(std::mt19937 &rng, int y)
{
    // Terms are random in ±900 and spans lie within 40 rows of y; rare(rng) picks one of 31
    // values, so each special case hits about one lane in 31.
    projectionbatch::ColumnTerms cols;
    std::uniform_real_distribution<double> term(-900.0, 900.0);
    std::uniform_int_distribution<int> row(y - 40, y + 40);
    std::uniform_int_distribution<int> rare(0, 30);
    for (int k = 0; k < kRun; ++k) {
        for (auto &t : cols.t) {
            t[k] = term(rng);
        }
        const int a = row(rng);
        const int b = row(rng);
        cols.nMin[k] = std::min(a, b);
        cols.nMax[k] = std::max(a, b);
        switch (rare(rng)) {
        case 0:
            // nMin above nMax: the span holds no row at all.
            cols.nMin[k] = y + 1; // empty
            cols.nMax[k] = y;
            break;
        case 1:
            for (auto &t : cols.t) {
                // All terms zero make the map's divisor zero.
                t[k] = 0.0; // zero divisor
            }
            break;
        case 2:
            // One infinite and one NaN term to check that non-finite input gives the same bits on
            // both paths.
            cols.t[0][k] = kInf;
            cols.t[1][k] = kNaN;
            break;
        default:
            break;
        }
    }
    return cols;
}

enum MapKind { kVertical, kHorizontal, kSphere, kTurned };

void runMap(MapKind kind, const projectionbatch::ColumnTerms &cols, int n, int y, const double *m, double *u, double *w,
            kernels::Form form)
{
    // A fixed lens, focal 812.5 and centre (400.5, 299), for every map kind.
    const projectionbatch::Lens lens = {m, 812.5, 400.5, 299.0};
    switch (kind) {
    case kVertical:
        projectionbatch::MapVertical(cols, n, y, lens, u, w, form);
        break;
    case kHorizontal: {
        // The horizontal map has no column terms, so its row terms are borrowed from lane 0 of
        // cols plus a fixed sixth term, and its first column is y - 31.
        const double b[6] = {cols.t[0][0], cols.t[1][0], cols.t[2][0], cols.t[3][0], cols.t[4][0], -700.25};
        projectionbatch::MapHorizontal(y - 31, n, b, lens, u, w, form);
        break;
    }
    case kSphere: {
        // Fixed latitude terms for the sphere, the same for every row.
        const double lat[3] = {731.0, -102.5, -731.0};
        projectionbatch::MapSphere(cols, n, y, lat, lens, u, w, form);
        break;
    }
    case kTurned:
        projectionbatch::MapTurned(cols, n, y, lens, u, w, form);
        break;
    }
}

struct MapCase {
    const char *name;
    MapKind kind;
};

// The vector path against the plain one over random terms and the extremes
// (runs around the vector step, zero divisors, terms that are not finite,
// spans that are empty or cover the run); without a vector path on the
// processor there is nothing to compare.
class MapPaths : public ::testing::TestWithParam<MapCase> {
protected:
    void SetUp() override
    {
        // Without AVX2 there is no vector path, so the test is skipped rather than comparing the
        // plain path with itself.
        if (!kernels::HasAvx2()) {
            GTEST_SKIP() << "the processor has no AVX2";
        }
    }
};

TEST_P(MapPaths, VectorGivesThePlainBits)
{
    const MapCase &tc = GetParam();
    std::mt19937 rng(23 + uint32_t(tc.kind));
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    int finite = 0;
    for (int round = 0; round < 120; ++round) {
        // Run lengths cycle through kLengths, one per round.
        const int n = kLengths[size_t(round) % (sizeof kLengths / sizeof kLengths[0])];
        // Rows from -2000 to 1999.
        const int y = int(rng() % 4000) - 2000;
        const projectionbatch::ColumnTerms cols = randomTerms(rng, y);
        double m[9];
        for (double &v : m) {
            v = entry(rng);
        }
        if (round % 7 == 0) {
            m[2] = m[5] = m[8] = 0.0; // every divisor zero
        }
        double u[2][kRun];
        double w[2][kRun];
        // Both buffers start as the same 0x5A byte pattern, so lanes past n compare equal only if
        // neither path wrote them.
        std::memset(u, 0x5A, sizeof u);
        std::memset(w, 0x5A, sizeof w);
        runMap(tc.kind, cols, n, y, m, u[0], w[0], kernels::Form::Plain);
        runMap(tc.kind, cols, n, y, m, u[1], w[1], kernels::Form::Vector);
        for (int k = 0; k < kRun; ++k) {
            // Bit for bit, NaN and signed zeros included; lanes past n untouched.
            ASSERT_EQ(0, std::memcmp(&u[0][k], &u[1][k], sizeof(double)))
                << tc.name << " round " << round << " lane " << k << ": " << u[0][k] << " " << u[1][k];
            ASSERT_EQ(0, std::memcmp(&w[0][k], &w[1][k], sizeof(double)))
                << tc.name << " round " << round << " lane " << k << ": " << w[0][k] << " " << w[1][k];
            // Counts lanes within the run that are finite and not the -1 outside-span mark, so the
            // comparison is not only over NaNs or skipped lanes.
            finite += (k < n && std::isfinite(u[0][k]) && u[0][k] != -1.0) ? 1 : 0;
        }
    }
    EXPECT_GT(finite, 500) << tc.name;
}

INSTANTIATE_TEST_SUITE_P(Maps, MapPaths,
                         ::testing::Values(MapCase{"vertical_cylinder", kVertical},
                                           MapCase{"horizontal_cylinder", kHorizontal}, MapCase{"sphere", kSphere},
                                           MapCase{"turned_cylinder", kTurned}),
                         [](const ::testing::TestParamInfo<MapCase> &info) { return std::string(info.param.name); });

// A lane outside its column's span is marked u = -1 by every map; the
// horizontal cylinder's map (the column warp's) has no spans.
TEST(MapPaths, LanesOutsideTheirSpanAreNeverSampled)
{
    std::mt19937 rng(4);
    projectionbatch::ColumnTerms cols = randomTerms(rng, 10);
    const double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int k = 0; k < kRun; ++k) {
        // Even lanes span rows 0 to 10, odd lanes 11 to 20; at row 10 only the odd lanes lie
        // outside their span.
        cols.nMin[k] = k % 2 == 0 ? 0 : 11;
        cols.nMax[k] = k % 2 == 0 ? 10 : 20;
    }
    for (MapKind kind : {kVertical, kSphere, kTurned}) {
        for (kernels::Form form : {kernels::Form::Plain, kernels::Form::Vector}) {
            double u[kRun];
            double w[kRun];
            runMap(kind, cols, kRun, 10, m, u, w, form);
            // Only the odd lanes, the ones outside their span at row 10, are checked.
            for (int k = 1; k < kRun; k += 2) {
                EXPECT_EQ(u[k], -1.0) << kind << " lane " << k;
            }
        }
    }
}

} // namespace
