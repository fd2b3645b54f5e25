#pragma once

// 3 x 3 matrices and three-component vectors of doubles: every photo
// transform and pair transform of the engine, rays and axes.

#include "StitchTypes.h"

struct CVector3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    CVector3() = default;
    CVector3(double dX, double dY, double dZ) : x(dX), y(dY), z(dZ) {}

    // out := this x other; returns out.z.
    double Cross(const CVector3 &other, CVector3 &out) const;
    // Divides by the Euclidean length and returns it. A zero vector becomes
    // not-a-number in every component.
    double Normalize();
};

class CMatrix3 {
public:
    // Row-major: element (row r, column c) is m[3 * r + c].
    double m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

    CMatrix3() = default;

    void Zero();
    void SetIdentity();
    void TransposeTo(CMatrix3 &out) const;
    void SetTransposed(const CMatrix3 &source);
    void CopyTo(CMatrix3 &out) const;
    // destination := this x source.
    void Transform(const CVector3 &source, CVector3 &destination) const;

    static CMatrix3 &Add(CMatrix3 &out, const CMatrix3 &a, const CMatrix3 &b);
    // out must be neither a nor b.
    static CMatrix3 &Multiply(CMatrix3 &out, const CMatrix3 &a, const CMatrix3 &b);

    // The rotation about the unit axis n by dAngle radians (Rodrigues).
    void SetAxisAngle(const CVector3 &n, double dAngle);

    // Turns a nearly orthonormal matrix into an orthonormal one with
    // c2 = c0 x c1 (columns).
    void Orthonormalize();

    // Maps a point of one photo into another through this matrix taken as a
    // camera rotation: the point becomes the ray (x - cx, y - cy, F) with
    // F = -focal / 2^level around the source centre (cx, cy), is rotated,
    // and is projected back around the target centre (ox, oy), rounding
    // half up. Returns false, leaving *pOut alone, when the projection is
    // not finite or does not fit a 32-bit coordinate (a ray turned onto or
    // behind the image plane).
    bool TransferPoint(double dFocal, int nLevel, POINT pt, double ox, double oy, double cx, double cy,
                       POINT *pOut) const;

    double &operator()(int nRow, int nCol) { return m[3 * nRow + nCol]; }
    double operator()(int nRow, int nCol) const { return m[3 * nRow + nCol]; }
};
