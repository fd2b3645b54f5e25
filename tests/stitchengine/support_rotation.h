#pragma once
// Rotations built from yaw, pitch and roll for the fitting tests.

#include "base/Matrix.h"

#include <cmath>
#include <initializer_list>

namespace testing_rotation {

// R = Ry(yaw) · Rx(pitch) · Rz(roll).
inline CMatrix3 rotationYPR(double yaw, double pitch, double roll)
{
    auto make = [](std::initializer_list<double> v) {
        CMatrix3 m;
        int i = 0;
        for (double d : v) {
            m.m[i++] = d;
        }
        return m;
    };
    const CMatrix3 ry = make({std::cos(yaw), 0, -std::sin(yaw), 0, 1, 0, std::sin(yaw), 0, std::cos(yaw)});
    const CMatrix3 rx = make({1, 0, 0, 0, std::cos(pitch), -std::sin(pitch), 0, std::sin(pitch), std::cos(pitch)});
    const CMatrix3 rz = make({std::cos(roll), -std::sin(roll), 0, std::sin(roll), std::cos(roll), 0, 0, 0, 1});
    CMatrix3 t, out;
    CMatrix3::Multiply(t, ry, rx);
    CMatrix3::Multiply(out, t, rz);
    return out;
}

} // namespace testing_rotation
