#pragma once
// Helpers shared by the composition-stage tests (alignment, canvas layout,
// drift correction): camera rotations and a context of one-size photos
// without pixels.

#include "base/Matrix.h"
#include "model/StitchContext.h"
#include "support_grid.h"
#include "support_rotation.h"

#include <cmath>
#include <initializer_list>

namespace compositiontest {

constexpr double kPi = 3.141592653589793;

inline CMatrix3 fromRows(std::initializer_list<double> values)
{
    CMatrix3 m;
    int i = 0;
    for (double d : values) {
        m.m[i++] = d;
    }
    return m;
}

inline CMatrix3 product(const CMatrix3 &a, const CMatrix3 &b)
{
    CMatrix3 out;
    CMatrix3::Multiply(out, a, b);
    return out;
}

inline CMatrix3 transposed(const CMatrix3 &a)
{
    CMatrix3 out;
    a.TransposeTo(out);
    return out;
}

// Camera turns (support_rotation.h). A right neighbour one yaw step d
// further has the pair transform yawTowardsMinusX(-d).
using fixtures::pitchTowardsPlusY;
using fixtures::rollTowardsPlusY;
using fixtures::yawTowardsMinusX;

using fixtures::maxDiff;

inline CVector3 apply(const CMatrix3 &M, const CVector3 &v)
{
    CVector3 out;
    M.Transform(v, out);
    return out;
}

// A context of cols x rows photos of one level-0 size (support_grid.h).
using enginetest::GridContext;

// Point pairs of a neighbour pair whose transform is R (this photo's ray =
// R x the neighbour's ray), at one level: points of this photo on a lattice
// over the part the neighbour also sees, and where the neighbour sees them,
// rounded to pixels.
inline void fillPairPoints(PairPointSet &set, const CMatrix3 &R, double focal, double cx, double cy, double x0,
                           double x1, double y0, double y1)
{
    set.nCount = 0;
    const CMatrix3 back = transposed(R);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double x = std::round(x0 + (x1 - x0) * i / 3.0);
            const double y = std::round(y0 + (y1 - y0) * j / 2.0);
            const CVector3 b = apply(back, CVector3(x - cx, y - cy, -focal));
            const double u = cx - focal * b.x / b.z;
            const double v = cy - focal * b.y / b.z;
            ControlPointPair &pair = set.pairs[set.nCount++];
            pair.ptImage = POINT{int32_t(std::lround(x)), int32_t(std::lround(y))};
            pair.ptNeighbour = POINT{int32_t(std::lround(u)), int32_t(std::lround(v))};
        }
    }
}

} // namespace compositiontest
