/*
 * Implements double-precision arithmetic on three-component vectors and row-major 3 x 3 matrices:
 * cross products, normalisation, transposition, sums and products, axis-angle rotations,
 * re-orthonormalisation, and projecting an image point through a rotation. Cross, TransposeTo and
 * Transform compute from a copy or from locals before writing, so their output may alias an input.
 * Orthonormalize is built on Cross and Normalize, and TransferPoint on Transform plus a
 * range-checked truncation.
 */
#include "base/Matrix.h"

#include <cmath>
#include <cstdint>

double CVector3::Cross(const CVector3 &other, CVector3 &out) const
{
    // All three components go into locals before out is written, so out may be this or other.
    const double dX = y * other.z - z * other.y;
    const double dY = z * other.x - x * other.z;
    const double dZ = x * other.y - y * other.x;
    out.x = dX;
    out.y = dY;
    out.z = dZ;
    // For example, (1, 0, 0) x (0, 1, 0) gives (0, 0, 1) and returns 1.
    return out.z;
}

double CVector3::Normalize()
{
    const double dLength = std::sqrt(x * x + y * y + z * z);
    x /= dLength;
    y /= dLength;
    z /= dLength;
    return dLength;
}

void CMatrix3::Zero()
{
    for (double &d : m) {
        d = 0.0;
    }
}

void CMatrix3::SetIdentity()
{
    // Zero clears the off-diagonal entries, so only the three diagonal writes remain.
    Zero();
    m[0] = 1.0;
    m[4] = 1.0;
    m[8] = 1.0;
}

void CMatrix3::TransposeTo(CMatrix3 &out) const
{
    // The copy lets out be *this; SetTransposed relies on that.
    const CMatrix3 source = *this;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out.m[3 * r + c] = source.m[3 * c + r];
        }
    }
}

void CMatrix3::SetTransposed(const CMatrix3 &source)
{
    source.TransposeTo(*this);
}

void CMatrix3::CopyTo(CMatrix3 &out) const
{
    out = *this;
}

void CMatrix3::Transform(const CVector3 &source, CVector3 &destination) const
{
    // The copy lets destination be the same object as source.
    const CVector3 v = source;
    destination.x = m[0] * v.x + m[1] * v.y + m[2] * v.z;
    destination.y = m[3] * v.x + m[4] * v.y + m[5] * v.z;
    destination.z = m[6] * v.x + m[7] * v.y + m[8] * v.z;
}

CMatrix3 &CMatrix3::Add(CMatrix3 &out, const CMatrix3 &a, const CMatrix3 &b)
{
    for (int i = 0; i < 9; ++i) {
        out.m[i] = a.m[i] + b.m[i];
    }
    return out;
}

CMatrix3 &CMatrix3::Multiply(CMatrix3 &out, const CMatrix3 &a, const CMatrix3 &b)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double dSum = 0.0;
            for (int k = 0; k < 3; ++k) {
                // Entry (r, c) is row r of a dotted with column c of b.
                dSum += a.m[3 * r + k] * b.m[3 * k + c];
            }
            out.m[3 * r + c] = dSum;
        }
    }
    return out;
}

namespace {

// trunc(value) as a 32-bit coordinate, or false when it is not finite or
// out of range.
bool TruncToInt32(double dValue, int32_t *pOut)
{
    // The negated comparison also rejects NaN. The bounds lie one outside the int32 range, so
    // 2147483647.9 truncates to 2147483647 and is accepted.
    if (!(dValue > -2147483649.0 && dValue < 2147483648.0)) {
        return false;
    }
    *pOut = static_cast<int32_t>(dValue);
    return true;
}

} // namespace

bool CMatrix3::TransferPoint(double dFocal, int nLevel, POINT pt, double ox, double oy, double cx, double cy,
                             POINT *pOut) const
{
    // The & 31 keeps the shift inside 32 bits. For example, focal 1000 at level 2 gives F = -250.
    const double F = -dFocal / static_cast<double>(1u << (nLevel & 31));
    const CVector3 v(pt.x - cx, pt.y - cy, F);
    CVector3 w;
    Transform(v, w);
    int32_t x = 0;
    int32_t y = 0;
    // The y projection is computed only when x fits, and *pOut stays untouched on either failure.
    if (!TruncToInt32(F * w.x / w.z + ox + 0.5, &x) || !TruncToInt32(F * w.y / w.z + oy + 0.5, &y)) {
        return false;
    }
    pOut->x = x;
    pOut->y = y;
    return true;
}

void CMatrix3::SetAxisAngle(const CVector3 &n, double dAngle)
{
    const double c = std::cos(dAngle);
    const double s = std::sin(dAngle);
    const double t = 1.0 - c;
    // Rodrigues with t = 1 - cos. For n = (0, 0, 1) and pi/2, m[1] = -1, m[3] = 1 and m[0] = m[4]
    // = 0, so the x axis maps to the y axis.
    m[0] = n.x * n.x * t + c;
    m[1] = n.x * n.y * t - n.z * s;
    m[2] = n.x * n.z * t + n.y * s;
    m[3] = n.x * n.y * t + n.z * s;
    m[4] = n.y * n.y * t + c;
    m[5] = n.y * n.z * t - n.x * s;
    m[6] = n.x * n.z * t - n.y * s;
    m[7] = n.y * n.z * t + n.x * s;
    m[8] = n.z * n.z * t + c;
}

void CMatrix3::Orthonormalize()
{
    CVector3 c0(m[0], m[3], m[6]);
    CVector3 c1(m[1], m[4], m[7]);
    CVector3 c2(m[2], m[5], m[8]);
    c0.Normalize();
    c1.Normalize();
    c2.Normalize();

    // Each of the 20 passes pulls every column 20% toward the normalised cross product of the
    // other two, taken in cyclic order, which is perpendicular to both of them.
    for (int nIter = 0; nIter < 20; ++nIter) {
        CVector3 d0;
        CVector3 d1;
        CVector3 d2;
        c1.Cross(c2, d0);
        c2.Cross(c0, d1);
        c0.Cross(c1, d2);
        d0.Normalize();
        d1.Normalize();
        d2.Normalize();

        c0 = CVector3(0.8 * c0.x + 0.2 * d0.x, 0.8 * c0.y + 0.2 * d0.y, 0.8 * c0.z + 0.2 * d0.z);
        c1 = CVector3(0.8 * c1.x + 0.2 * d1.x, 0.8 * c1.y + 0.2 * d1.y, 0.8 * c1.z + 0.2 * d1.z);
        c2 = CVector3(0.8 * c2.x + 0.2 * d2.x, 0.8 * c2.y + 0.2 * d2.y, 0.8 * c2.z + 0.2 * d2.z);
        c0.Normalize();
        c1.Normalize();
        c2.Normalize();
    }

    // c0 is kept. c2 is rebuilt from c0 and c1, then c1 from c2 and c0, which leaves the three
    // columns mutually perpendicular.
    c0.Cross(c1, c2);
    c2.Cross(c0, c1);

    m[0] = c0.x;
    m[3] = c0.y;
    m[6] = c0.z;
    m[1] = c1.x;
    m[4] = c1.y;
    m[7] = c1.z;
    m[2] = c2.x;
    m[5] = c2.y;
    m[8] = c2.z;
}
