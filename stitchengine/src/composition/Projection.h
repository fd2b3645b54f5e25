#pragma once
// Panorama projections: maps between a photo's image plane, rays in the
// panorama's common frame and coordinates on the unrolled surface. The row,
// column and closed 360 degree layouts project onto a cylinder (its axis
// horizontal for the column layout), the tile grid onto a sphere.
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
// Every user makes a fresh object from the context (CProjection::Of). The
// canvas layout maps photo outlines through the point maps; the warps map
// whole blocks of panorama pixels back into a photo through the batch forms
// (namespace projectionbatch, below), of which the point map from the
// panorama into a photo is the one-lane case: both are written with the
// same term and lane functions, and give the same bits.

#include "base/KernelForm.h"
#include "base/Matrix.h"

#include <cmath>
#include <cstdint>

class CStitchContext;

// The surface a composition draws on.
enum class ProjectionKind {
    None,     // no projection: the panorama conversions leave their output alone
    Cylinder, // the row, column and closed row layouts
    Sphere,   // the tile grid
};

// The surface of a compositor mode (the context's m_nCompositor): the strip
// compositor's cylinder, the grid compositor's sphere, none for the affine
// compositor. The one place that turns the compositor's number into a
// projection.
ProjectionKind ProjectionKindOf(int nCompositor);

// One lane of each surface's map from a panorama pixel into a photo, split
// into what depends on the panorama column alone, on the row alone, and the
// lane's combination of the two. The point maps of CProjection take one
// pixel through them; the batch forms keep the column (or row) terms of a
// block and run the lanes.
namespace projectionlane {

// The point at angle theta around an axis at distance rho: its sideways
// coordinate rho sin(theta) and its depth -rho cos(theta).
inline void Around(double dTheta, double dRho, double &dSide, double &dDepth)
{
    dSide = dRho * std::sin(dTheta);
    dDepth = -dRho * std::cos(dTheta);
}

// The cylinders' projection into the photo: (-f px / pz, -f py / pz) of the
// photo-frame ray p.
inline void CylinderImage(double px, double py, double pz, double f, double &u, double &v)
{
    u = -f * px / pz;
    v = -f * py / pz;
}

// The sphere's and the turned cylinder's projection of a ray P in the
// common frame: q = M^T P, (-qx / qz f, -qy / qz f).
inline void RayImage(const double *m, double Px, double Py, double Pz, double f, double &u, double &v)
{
    const double qx = m[0] * Px + m[3] * Py + m[6] * Pz;
    const double qy = m[1] * Px + m[4] * Py + m[7] * Pz;
    const double qz = m[2] * Px + m[5] * Py + m[8] * Pz;
    u = -qx / qz * f;
    v = -qy / qz * f;
}

// The terms of the point (s, d) at angle theta around a cylinder's axis, at
// distance R: with mSide the row of M^T's sums that the sideways coordinate
// s enters (m itself for the vertical axis, m + 3 for the horizontal one),
// t = (mSide0 s, m6 d, mSide1 s, m7 d, mSide2 s, m8 d).
inline void AroundTerms(double dTheta, double R, const double *mSide, const double *m, double t[6])
{
    double s, d;
    Around(dTheta, R, s, d);
    t[0] = mSide[0] * s;
    t[1] = m[6] * d;
    t[2] = mSide[1] * s;
    t[3] = m[7] * d;
    t[4] = mSide[2] * s;
    t[5] = m[8] * d;
}

// Cylinder about the vertical axis, panorama column X: a, the AroundTerms
// of the column's angle X / R.
inline void VerticalColumn(double X, double R, const double *m, double a[6])
{
    AroundTerms(X / R, R, m, m, a);
}
// Its row Y: b = (m3 Y, m4 Y, m5 Y).
inline void VerticalRow(double Y, const double *m, double b[3])
{
    b[0] = m[3] * Y;
    b[1] = m[4] * Y;
    b[2] = m[5] * Y;
}
// Its lane: p = M^T (vx, Y, vz) summed in the order of the components.
inline void VerticalLane(const double a[6], const double b[3], double f, double &u, double &v)
{
    CylinderImage(a[0] + b[0] + a[1], a[2] + b[1] + a[3], a[4] + b[2] + a[5], f, u, v);
}

// Cylinder about the horizontal axis, panorama row Y: b, the AroundTerms of
// the row's angle Y / R.
inline void HorizontalRow(double Y, double R, const double *m, double b[6])
{
    AroundTerms(Y / R, R, m + 3, m, b);
}
// Its lane at column X: p = M^T (X, vy, vz).
inline void HorizontalLane(double X, const double *m, const double b[6], double f, double &u, double &v)
{
    CylinderImage(m[0] * X + b[0] + b[1], m[1] * X + b[2] + b[3], m[2] * X + b[4] + b[5], f, u, v);
}

// Sphere, panorama column X: the longitude's (sin, cos).
inline void SphereColumn(double X, double R, double lon[2])
{
    const double dLambda = X / R;
    lon[0] = std::sin(dLambda);
    lon[1] = std::cos(dLambda);
}
// Its row Y on radius r: lat = (r cos(phi), r sin(phi), -r cos(phi)).
inline void SphereLatitude(double dPhi, double r, double lat[3])
{
    const double dCosPhi = std::cos(dPhi);
    lat[0] = r * dCosPhi;
    lat[1] = r * std::sin(dPhi);
    lat[2] = -r * dCosPhi;
}
inline void SphereRow(double Y, double R, double lat[3])
{
    SphereLatitude(Y / R, R, lat);
}
// The point of a longitude and a latitude.
inline void SpherePoint(const double lon[2], const double lat[3], double &x, double &y, double &z)
{
    x = lat[0] * lon[0];
    y = lat[1];
    z = lat[2] * lon[1];
}
// Its lane.
inline void SphereLane(const double lon[2], const double lat[3], const double *m, double f, double &u, double &v)
{
    double Px, Py, Pz;
    SpherePoint(lon, lat, Px, Py, Pz);
    RayImage(m, Px, Py, Pz, f, u, v);
}

// The closed row's turn about its axis by an angle, as Q^T (row after row)
// of CMatrix3::SetAxisAngle.
inline void Turn(const CVector3 &axis, double dAngle, double qt[9])
{
    CMatrix3 Q;
    Q.SetAxisAngle(axis, dAngle);
    CMatrix3 Qt;
    Q.TransposeTo(Qt);
    for (int e = 0; e < 9; ++e) {
        qt[e] = Qt.m[e];
    }
}
// The turned cylinder's lane: the ray (vx, vy, vz) turned by qt as
// CMatrix3::Transform sums, then projected as the sphere's.
inline void TurnedLane(double vx, double vy, double vz, const double qt[9], const double *m, double f, double &u,
                       double &v)
{
    const double tx = qt[0] * vx + qt[1] * vy + qt[2] * vz;
    const double ty = qt[3] * vx + qt[4] * vy + qt[5] * vz;
    const double tz = qt[6] * vx + qt[7] * vy + qt[8] * vz;
    RayImage(m, tx, ty, tz, f, u, v);
}

} // namespace projectionlane

class CProjection {
public:
    // nLayout: the grid's layout type (only 1, the column, matters: it turns
    // the cylinder's axis horizontal).
    CProjection(int nLayout, ProjectionKind kind) : m_nLayout(nLayout), m_kind(kind) {}
    ~CProjection() = default;

    // The projection of a context: its grid's layout type and the surface
    // of its compositor mode.
    static CProjection Of(const CStitchContext &ctx);

    ProjectionKind Kind() const { return m_kind; }
    bool HorizontalAxis() const { return m_nLayout == STITCH_VERTICAL; }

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
        double dSide, dDepth;
        projectionlane::Around(cyl.y, cyl.x, dSide, dDepth);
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
        const double lon[2] = {std::sin(sph.y), std::cos(sph.y)};
        double lat[3];
        projectionlane::SphereLatitude(sph.z, sph.x, lat);
        projectionlane::SpherePoint(lon, lat, pt.x, pt.y, pt.z);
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
        if (m_kind == ProjectionKind::Sphere) {
            SphereToPoint(CVector3(dRadius, pano.x / dRadius, pano.y / dRadius), pt);
        } else if (m_kind == ProjectionKind::Cylinder) {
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
        if (m_kind == ProjectionKind::Sphere) {
            CVector3 sph;
            PointToSphere(pt, sph);
            pano = CVector3(sph.y * sph.x, sph.z * sph.x, sph.x);
        } else if (m_kind == ProjectionKind::Cylinder) {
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
        projectionlane::RayImage(M.m, P.x, P.y, P.z, img.z, img.x, img.y);
    }

    // Image-plane point (u, v, f) -> (X, Y); pano.z carries R in (the
    // sphere writes the surface radius back, which is R).
    void ImageToPanorama(const CVector3 &img, CVector3 &pano, const CMatrix3 &M) const
    {
        if (m_kind == ProjectionKind::None) {
            return;
        }
        const double dRadius = pano.z;
        CVector3 w;
        Rotate(img, M, w);
        double dRho;
        if (m_kind == ProjectionKind::Sphere) {
            dRho = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
        } else if (HorizontalAxis()) {
            dRho = std::sqrt(w.y * w.y + w.z * w.z);
        } else {
            dRho = std::sqrt(w.x * w.x + w.z * w.z);
        }
        // A ray (nearly) along the axis: a short ray to the side instead of
        // a division by a vanishing length.
        if (dRho < kFloor) {
            if (m_kind == ProjectionKind::Sphere) {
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
    // One lane of the batch forms: the cylinder projects as -f px / pz, the
    // sphere as ProjectToImage (-qx / qz f).
    void PanoramaToImage(const CVector3 &pano, CVector3 &img, const CMatrix3 &M) const
    {
        const double *m = M.m;
        const double dRadius = pano.z;
        if (m_kind == ProjectionKind::Sphere) {
            double lon[2], lat[3];
            projectionlane::SphereColumn(pano.x, dRadius, lon);
            projectionlane::SphereRow(pano.y, dRadius, lat);
            projectionlane::SphereLane(lon, lat, m, img.z, img.x, img.y);
        } else if (m_kind == ProjectionKind::Cylinder && HorizontalAxis()) {
            double b[6];
            projectionlane::HorizontalRow(pano.y, dRadius, m, b);
            projectionlane::HorizontalLane(pano.x, m, b, img.z, img.x, img.y);
        } else if (m_kind == ProjectionKind::Cylinder) {
            double a[6], b[3];
            projectionlane::VerticalColumn(pano.x, dRadius, m, a);
            projectionlane::VerticalRow(pano.y, m, b);
            projectionlane::VerticalLane(a, b, img.z, img.x, img.y);
        }
    }

    // The closed row's map into a photo: ProjectToImage of the point P
    // turned back by the rotation about `axis` by dAngle (P the vertical
    // cylinder's PanoramaToPoint). One lane of projectionbatch::MapTurned.
    static void PanoramaToImageRotated(const CVector3 &P, CVector3 &img, const CMatrix3 &M, const CVector3 &axis,
                                       double dAngle)
    {
        double qt[9];
        projectionlane::Turn(axis, dAngle, qt);
        projectionlane::TurnedLane(P.x, P.y, P.z, qt, M.m, img.z, img.x, img.y);
    }

    // Operations of the class that no stage of the stitch uses (the tests
    // hold them to their definitions).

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
        CProjection(m_nLayout, ProjectionKind::Cylinder).PanoramaToImage(pano, img, M);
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

private:
    static constexpr double kFloor = 0.01;

    int m_nLayout;
    ProjectionKind m_kind;
};

// The batch forms: the photo positions of a run of up to kernels::kRun
// neighbouring panorama pixels of one row, for the warps. Each has a plain
// form, the lane functions above in a loop, and an AVX2 form that gives the
// same bits (the same operations in the same order, no fused multiply-add);
// the caller takes kernels::Best() unless it compares the two. Positions
// are photo pixels: the lane's image-plane point plus the photo's centre.
namespace projectionbatch {

using kernels::kRun;

// The photo mapped into: its transform (row by row), focal length and
// centre.
struct Lens {
    const double *m;
    double f;
    double cx;
    double cy;
};

// The column terms of a block of neighbouring panorama columns, one array
// entry per lane, and each column's span of rows (clipped to the photo's
// place; empty when nMax < nMin). A lane whose row lies outside its span
// gets u = w = -1, which the sampler never samples.
struct ColumnTerms {
    alignas(32) double t[11][kRun];
    int32_t nMin[kRun];
    int32_t nMax[kRun];
};

// Cylinder about the vertical axis (the row warp): lane c is panorama
// column X, t[0 .. 5] its projectionlane::VerticalColumn terms.
void SetVerticalColumn(ColumnTerms &cols, int c, double X, double R, const double *m);
void MapVertical(const ColumnTerms &cols, int n, int y, const Lens &lens, double *u, double *w,
                 kernels::Form form = kernels::Best());

// Cylinder about the horizontal axis (the column warp): the columns x0 ..
// x0 + n - 1 of the row whose projectionlane::HorizontalRow terms are b,
// every lane in the row's span.
void MapHorizontal(int x0, int n, const double b[6], const Lens &lens, double *u, double *w,
                   kernels::Form form = kernels::Best());

// Sphere (the grid warp): t[0], t[1] the column's longitude terms; lat the
// row's projectionlane::SphereRow terms.
void SetSphereColumn(ColumnTerms &cols, int c, double X, double R);
void MapSphere(const ColumnTerms &cols, int n, int y, const double lat[3], const Lens &lens, double *u, double *w,
               kernels::Form form = kernels::Best());

// The closed row's turned cylinder: t[0], t[1] the column's point around
// the vertical axis (vx, vz), t[2 .. 10] its turn (projectionlane::Turn),
// set once for a column whose angle is fixed, for every row otherwise.
void SetTurnedColumn(ColumnTerms &cols, int c, double X, double R);
void SetTurn(ColumnTerms &cols, int c, const CVector3 &axis, double dAngle);
void MapTurned(const ColumnTerms &cols, int n, int y, const Lens &lens, double *u, double *w,
               kernels::Form form = kernels::Best());

} // namespace projectionbatch
