#pragma once
// Panorama projections: pure point maps between a photo's image plane, rays
// in the panorama's common frame and coordinates on the unrolled surface.
// The row, column and closed 360 degree layouts project onto a cylinder
// (its axis horizontal for the column layout), the tile grid onto a sphere.
//
// Coordinates, all doubles, carried in CVector3:
// - a ray (x, y, z) in the common frame; a camera looks along -z, and the
//   image-plane point (u, v) of a photo with focal length f and rotation M
//   lies on M * (u, v, -f) (u the column offset from the photo's centre, v
//   the row offset in the image block's row order);
// - cylinder parameters (rho, theta, h): distance from the axis, angle
//   around it, position along it;
// - sphere parameters (r, lambda, phi): radius, longitude, latitude;
// - a panorama point (X, Y, R) on a surface of radius R.
// Angles around the axis lie in [0, 2 pi): 0 straight ahead (-z), growing
// towards +x (+y for the horizontal axis).
//
// Every user makes a fresh object from the grid's layout type and the
// context's compositor mode. The warps call PanoramaToImage or
// ProjectToImage once per panorama pixel, so everything here is inline.

#include "base/Matrix.h"

#include <cmath>

class CProjection {
public:
    // nLayout: the grid's layout type (only 1, the column, matters: it turns
    // the cylinder's axis horizontal). nMode: the compositor mode, 1 cylinder,
    // 2 sphere, 3 (or anything else) no projection: the panorama conversions
    // then leave their output untouched.
    CProjection(int nLayout, int nMode) : m_nLayout(nLayout), m_nMode(nMode) {}
    ~CProjection() = default;

    bool HorizontalAxis() const { return m_nLayout == STITCH_VERTICAL; }
    // The panorama surface is the sphere.
    bool Sphere() const { return m_nMode == kSphere; }

    // The angle around an axis of a point whose sideways coordinate is s and
    // whose depth is z. A point on the axis itself gets 0.
    static double AngleOf(double s, double z)
    {
        const double dRho = std::sqrt(s * s + z * z);
        if (dRho == 0.0) {
            return 0.0;
        }
        const double dAngle = std::acos(-z / dRho);
        return s >= 0.0 ? dAngle : 2.0 * kPi - dAngle;
    }

    // (rho, theta, h) -> (x, y, z).
    void CylinderToPoint(const CVector3 &cyl, CVector3 &pt) const
    {
        const double dSide = cyl.x * std::sin(cyl.y);
        const double dDepth = -cyl.x * std::cos(cyl.y);
        if (HorizontalAxis()) {
            pt = CVector3(cyl.z, dSide, dDepth);
        } else {
            pt = CVector3(dSide, cyl.z, dDepth);
        }
    }

    // (x, y, z) -> (rho, theta, h).
    void PointToCylinder(const CVector3 &pt, CVector3 &cyl) const
    {
        const double dSide = HorizontalAxis() ? pt.y : pt.x;
        const double dAlong = HorizontalAxis() ? pt.x : pt.y;
        const double dRho = std::sqrt(dSide * dSide + pt.z * pt.z);
        cyl = CVector3(dRho, AngleOf(dSide, pt.z), dAlong);
    }

    // (r, lambda, phi) -> (x, y, z).
    static void SphereToPoint(const CVector3 &sph, CVector3 &pt)
    {
        const double dCosPhi = std::cos(sph.z);
        pt = CVector3(sph.x * dCosPhi * std::sin(sph.y), sph.x * std::sin(sph.z), -sph.x * dCosPhi * std::cos(sph.y));
    }

    // (x, y, z) -> (r, lambda, phi). A point on the polar axis has longitude
    // 0; the origin has latitude 0 as well.
    static void PointToSphere(const CVector3 &pt, CVector3 &sph)
    {
        const double dRadius = std::sqrt(pt.x * pt.x + pt.y * pt.y + pt.z * pt.z);
        const double dFlat = std::sqrt(pt.x * pt.x + pt.z * pt.z);
        const double dLatitude = (dFlat == 0.0 && pt.y == 0.0) ? 0.0 : std::atan(pt.y / dFlat);
        sph = CVector3(dRadius, AngleOf(pt.x, pt.z), dLatitude);
    }

    // (X, Y, R) -> the point on the surface of radius R.
    void PanoramaToPoint(const CVector3 &pano, CVector3 &pt) const
    {
        const double dRadius = pano.z;
        if (m_nMode == kSphere) {
            SphereToPoint(CVector3(dRadius, pano.x / dRadius, pano.y / dRadius), pt);
        } else if (m_nMode == kCylinder) {
            if (HorizontalAxis()) {
                CylinderToPoint(CVector3(dRadius, pano.y / dRadius, pano.x), pt);
            } else {
                CylinderToPoint(CVector3(dRadius, pano.x / dRadius, pano.y), pt);
            }
        }
    }

    // (x, y, z) -> (X, Y); pano.z carries the radius R in. The sphere
    // replaces it by the point's own distance r; the cylinder keeps it.
    void PointToPanorama(const CVector3 &pt, CVector3 &pano) const
    {
        if (m_nMode == kSphere) {
            CVector3 sph;
            PointToSphere(pt, sph);
            pano = CVector3(sph.y * sph.x, sph.z * sph.x, sph.x);
        } else if (m_nMode == kCylinder) {
            CVector3 cyl;
            PointToCylinder(pt, cyl);
            const double dRadius = pano.z;
            if (HorizontalAxis()) {
                pano = CVector3(cyl.z, dRadius * cyl.y, dRadius);
            } else {
                pano = CVector3(dRadius * cyl.y, cyl.z, dRadius);
            }
        }
    }

    // An image-plane point (u, v, f) -> its ray M * (u, v, -f).
    static void Rotate(const CVector3 &p, const CMatrix3 &M, CVector3 &out)
    {
        M.Transform(CVector3(p.x, p.y, -p.z), out);
    }

    // A ray -> the image-plane point (u, v); img.z carries the focal length
    // f in and keeps it. The sign of the depth is not tested: a ray behind
    // the camera projects through the centre to a mirrored position, and a
    // ray parallel to the image plane to an infinite (or not-a-number)
    // position. Callers reject positions outside the photo.
    static void ProjectToImage(const CVector3 &P, CVector3 &img, const CMatrix3 &M)
    {
        const double *m = M.m;
        const double qx = m[0] * P.x + m[3] * P.y + m[6] * P.z;
        const double qy = m[1] * P.x + m[4] * P.y + m[7] * P.z;
        const double qz = m[2] * P.x + m[5] * P.y + m[8] * P.z;
        const double dFocal = img.z;
        img.x = -qx / qz * dFocal;
        img.y = -qy / qz * dFocal;
    }

    // Image-plane point (u, v, f) -> (X, Y); pano.z carries R in (the
    // sphere writes the surface radius back, which is R).
    void ImageToPanorama(const CVector3 &img, CVector3 &pano, const CMatrix3 &M) const
    {
        if (m_nMode != kSphere && m_nMode != kCylinder) {
            return;
        }
        const double dRadius = pano.z;
        CVector3 w;
        Rotate(img, M, w);
        double dRho;
        if (m_nMode == kSphere) {
            dRho = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
        } else if (HorizontalAxis()) {
            dRho = std::sqrt(w.y * w.y + w.z * w.z);
        } else {
            dRho = std::sqrt(w.x * w.x + w.z * w.z);
        }
        // A ray (nearly) along the axis: a short ray to the side instead of
        // a division by a vanishing length.
        if (dRho < kFloor) {
            if (m_nMode == kSphere) {
                w = CVector3(0.0, kFloor, 0.0);
            } else if (HorizontalAxis()) {
                w = CVector3(w.x, kFloor, 0.0);
            } else {
                w = CVector3(kFloor, w.y, 0.0);
            }
            dRho = kFloor;
        }
        const double dScale = dRadius / dRho;
        w = CVector3(w.x * dScale, w.y * dScale, w.z * dScale);
        PointToPanorama(w, pano);
    }

    // Panorama point (X, Y, R) -> image-plane point (u, v); img.z carries f.
    void PanoramaToImage(const CVector3 &pano, CVector3 &img, const CMatrix3 &M) const
    {
        if (m_nMode != kSphere && m_nMode != kCylinder) {
            return;
        }
        CVector3 P;
        PanoramaToPoint(pano, P);
        ProjectToImage(P, img, M);
    }

    // Operations of the class that no stage of the stitch uses.

    // (x, y, z) -> (z, x / z, y / z).
    static void PointToPlane(const CVector3 &pt, CVector3 &plane) { plane = CVector3(pt.z, pt.x / pt.z, pt.y / pt.z); }
    // (r, a, b) -> (a r, b r, r).
    static void PlaneToPoint(const CVector3 &plane, CVector3 &pt)
    {
        pt = CVector3(plane.y * plane.x, plane.z * plane.x, plane.x);
    }
    // (rho, theta, h) -> (rho theta, h, rho), axes swapped for the
    // horizontal cylinder.
    void CylinderToPanorama(const CVector3 &cyl, CVector3 &pano) const
    {
        const double dAround = cyl.x * cyl.y;
        if (HorizontalAxis()) {
            pano = CVector3(cyl.z, dAround, cyl.x);
        } else {
            pano = CVector3(dAround, cyl.z, cyl.x);
        }
    }
    // (X, Y, Z) with cyl.x carrying a radius r -> (Z, U / r, H): U the
    // coordinate around the axis, H the one along it.
    void PanoramaToCylinder(const CVector3 &pano, CVector3 &cyl) const
    {
        const double dRadius = cyl.x;
        const double dAround = HorizontalAxis() ? pano.y : pano.x;
        const double dAlong = HorizontalAxis() ? pano.x : pano.y;
        cyl = CVector3(pano.z, dAround / dRadius, dAlong);
    }
    // PanoramaToImage over the cylinder whatever the mode.
    void CylinderPanoramaToImage(const CVector3 &pano, CVector3 &img, const CMatrix3 &M) const
    {
        CProjection(m_nLayout, kCylinder).PanoramaToImage(pano, img, M);
    }
    // ProjectToImage of P turned back by the rotation about `axis` by dAngle.
    static void PanoramaToImageRotated(const CVector3 &P, CVector3 &img, const CMatrix3 &M, const CVector3 &axis,
                                       double dAngle)
    {
        CMatrix3 Q;
        Q.SetAxisAngle(axis, dAngle);
        CMatrix3 Qt;
        Q.TransposeTo(Qt);
        CVector3 turned;
        Qt.Transform(P, turned);
        ProjectToImage(turned, img, M);
    }
    // (X, Y, r) -> image point through the point of the panorama's ray that
    // lies on the photo's plane (M's third column . P = -r), or through the
    // plain cylinder point where that plane is (nearly) parallel to the ray.
    void PanoramaToImagePlane(const CVector3 &pano, CVector3 &img, const CMatrix3 &M) const
    {
        const double *m = M.m;
        const double dRadius = pano.z;
        CVector3 P;
        if (HorizontalAxis()) {
            const double dTheta = pano.y / dRadius;
            const double dSin = std::sin(dTheta);
            const double dCos = std::cos(dTheta);
            const double dDenominator = m[5] * dSin - m[8] * dCos;
            if (std::fabs(dDenominator) < 1e-6 || std::fabs(m[8]) < 1e-6) {
                P = CVector3(pano.x, dRadius * dSin, -dRadius * dCos);
            } else {
                const double t = (-dRadius - m[2] * pano.x) / dDenominator;
                P = CVector3(pano.x, t * dSin, -t * dCos);
            }
        } else {
            const double dTheta = pano.x / dRadius;
            const double dSin = std::sin(dTheta);
            const double dCos = std::cos(dTheta);
            const double dDenominator = m[2] * dSin - m[8] * dCos;
            if (std::fabs(dDenominator) < 1e-6 || std::fabs(m[8]) < 1e-6) {
                P = CVector3(dRadius * dSin, pano.y, -dRadius * dCos);
            } else {
                const double t = (-dRadius - m[5] * pano.y) / dDenominator;
                P = CVector3(t * dSin, pano.y, -t * dCos);
            }
        }
        ProjectToImage(P, img, M);
    }

    static constexpr double kPi = 3.141592653589793;
    static constexpr int kCylinder = 1;
    static constexpr int kSphere = 2;

private:
    static constexpr double kFloor = 0.01;

    int m_nLayout;
    int m_nMode;
};
