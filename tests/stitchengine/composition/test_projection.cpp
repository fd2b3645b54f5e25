#include "composition/Projection.h"
#include "support_rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

using fixtures::turnYawTowardsMinusX;

struct Surface {
    const char *name;
    int layout;
    int mode;
};

const Surface kSurfaces[] = {
    {"vertical cylinder", 0, CProjection::kCylinder},
    {"closed row cylinder", 2, CProjection::kCylinder},
    {"horizontal cylinder", 1, CProjection::kCylinder},
    {"sphere", 3, CProjection::kSphere},
};

} // namespace

// Image point -> panorama -> image point returns the point, for every
// surface, several camera rotations and points all over a photo.
TEST(Projection, ImagePanoramaRoundTrip)
{
    const double focal = 500.0;
    const double radius = 523.7;
    const CMatrix3 rotations[] = {turnYawTowardsMinusX<CMatrix3>(0, 0, 0), turnYawTowardsMinusX<CMatrix3>(0.5, 0, 0),
                                  turnYawTowardsMinusX<CMatrix3>(-0.3, -0.35, 0.17),
                                  turnYawTowardsMinusX<CMatrix3>(2.9, 0.2, -0.1),
                                  turnYawTowardsMinusX<CMatrix3>(-1.7, 0.6, 0.4)};
    const double us[] = {-400.0, -123.5, 0.0, 0.25, 250.0, 399.5};
    const double vs[] = {-300.0, -1.0, 0.0, 77.25, 299.0};
    for (const Surface &surface : kSurfaces) {
        const CProjection projection(surface.layout, surface.mode);
        for (int r = 0; r < int(std::size(rotations)); ++r) {
            for (double u : us) {
                for (double v : vs) {
                    SCOPED_TRACE(testing::Message()
                                 << surface.name << " rotation " << r << " (" << u << ", " << v << ")");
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
    const double arounds[] = {0.0, 1.0, 100.0, kPi * radius - 0.5, kPi * radius + 0.5, 1500.0, 2 * kPi * radius - 1e-3};
    const double alongs[] = {-350.0, -1.0, 0.0, 42.0, 380.0};
    for (const Surface &surface : kSurfaces) {
        const CProjection projection(surface.layout, surface.mode);
        for (double a : arounds) {
            for (double b : alongs) {
                SCOPED_TRACE(testing::Message() << surface.name << " (" << a << ", " << b << ")");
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

TEST(Projection, KnownValues)
{
    const CProjection cylinder(0, CProjection::kCylinder);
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
    cylinder.ImageToPanorama(CVector3(100, 0, 100), pano, identity);
    EXPECT_NEAR(pano.x, 25 * kPi, 1e-12);
    EXPECT_NEAR(pano.y, 0.0, 1e-12);
    CVector3 img(0, 0, 100);
    cylinder.PanoramaToImage(CVector3(25 * kPi, 0, 100), img, identity);
    EXPECT_NEAR(img.x, 100.0, 1e-12);
    EXPECT_NEAR(img.y, 0.0, 1e-12);

    // The column layout turns the axis horizontal: up becomes the wrapping
    // coordinate.
    const CProjection column(1, CProjection::kCylinder);
    pano = CVector3(0, 0, 100);
    column.PointToPanorama(CVector3(0, 1, 0), pano);
    EXPECT_NEAR(pano.y, 50 * kPi, 1e-12);
    EXPECT_EQ(pano.x, 0.0);

    const CProjection sphere(3, CProjection::kSphere);
    pano = CVector3(0, 0, 100);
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
    CProjection(0, CProjection::kCylinder).ImageToPanorama(CVector3(0, 0, 300), pano, up);
    EXPECT_NEAR(pano.x, radius * kPi / 2, 1e-9); // the floor ray points along +x
    EXPECT_NEAR(pano.y, 300 * radius / 0.01, 1e-3);

    // The column's horizontal axis, looked along.
    const CMatrix3 side = turnYawTowardsMinusX<CMatrix3>(-kPi / 2, 0, 0);
    pano = CVector3(0, 0, radius);
    CProjection(1, CProjection::kCylinder).ImageToPanorama(CVector3(0, 0, 300), pano, side);
    EXPECT_NEAR(pano.y, radius * kPi / 2, 1e-9);
    EXPECT_TRUE(std::isfinite(pano.x));

    // A ray of no length on the sphere lands on the pole with longitude 0.
    CMatrix3 identity;
    identity.SetIdentity();
    pano = CVector3(0, 0, radius);
    CProjection(3, CProjection::kSphere).ImageToPanorama(CVector3(0, 0, 0), pano, identity);
    EXPECT_EQ(pano.x, 0.0);
    EXPECT_NEAR(pano.y, radius * kPi / 2, 1e-12);

    CVector3 sph;
    CProjection::PointToSphere(CVector3(0, 0, 0), sph);
    EXPECT_EQ(sph.x, 0.0);
    EXPECT_EQ(sph.y, 0.0);
    EXPECT_EQ(sph.z, 0.0);
}

TEST(Projection, NoProjectionModeLeavesOutputsAlone)
{
    CMatrix3 identity;
    identity.SetIdentity();
    for (int mode : {3, 0}) {
        const CProjection none(0, mode);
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
        const CProjection projection(layout, CProjection::kCylinder);
        for (double around : {-200.0, 0.0, 150.0}) {
            const double along = 33.0;
            const CVector3 pano = layout == 1 ? CVector3(along, around, r) : CVector3(around, along, r);
            CVector3 img(0, 0, r);
            projection.PanoramaToImagePlane(pano, img, identity);
            const double expectAround = r * std::tan(around / r);
            EXPECT_NEAR(layout == 1 ? img.y : img.x, expectAround, 1e-9) << layout;
            EXPECT_NEAR(layout == 1 ? img.x : img.y, along, 1e-9) << layout;
        }
        // Cylinder <-> panorama coordinates.
        CVector3 pano;
        projection.CylinderToPanorama(CVector3(250, 0.75, -12), pano);
        CVector3 cyl(250, 0, 0);
        projection.PanoramaToCylinder(pano, cyl);
        EXPECT_NEAR(cyl.x, 250, 1e-12);
        EXPECT_NEAR(cyl.y, 0.75, 1e-12);
        EXPECT_NEAR(cyl.z, -12, 1e-12);
    }

    CVector3 plane;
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
    CProjection::PanoramaToImageRotated(CVector3(30, 40, -500), rotated, M, axis, 0.3);
    CVector3 turned;
    turnYawTowardsMinusX<CMatrix3>(-0.3, 0, 0).Transform(CVector3(30, 40, -500), turned);
    CVector3 direct(0, 0, 600);
    CProjection::ProjectToImage(turned, direct, M);
    EXPECT_NEAR(rotated.x, direct.x, 1e-9);
    EXPECT_NEAR(rotated.y, direct.y, 1e-9);

    // The cylinder variant ignores the mode.
    CVector3 viaCylinder(0, 0, 100);
    CProjection(0, 3).CylinderPanoramaToImage(CVector3(25 * kPi, 0, 100), viaCylinder, identity);
    EXPECT_NEAR(viaCylinder.x, 100.0, 1e-12);
}
