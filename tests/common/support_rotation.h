#pragma once
// Camera rotations from yaw, pitch and roll, one builder per yaw sign.
//
// Frame: -z is straight ahead, +x right, +y up. Pitch (about x) turns -z
// towards +y; roll (about z) turns +x towards +y. The two yaw conventions
// (about y) are each other's mirror:
//   yawTowardsPlusX(a)  = [cos a, 0, -sin a; 0, 1, 0; sin a, 0, cos a]
//                         positive a turns -z towards +x (to the right),
//   yawTowardsMinusX(a) = [cos a, 0, sin a; 0, 1, 0; -sin a, 0, cos a]
//                         positive a turns -z towards -x (to the left),
// so yawTowardsPlusX(a) == yawTowardsMinusX(-a).
//
// The builders fill any type with a row-major `double m[9]` (the engine's
// CMatrix3, fixtures::Rotation) and multiply in the engine's order, so a
// product here is bit-identical to CMatrix3::Multiply.

#include <algorithm>
#include <cmath>

namespace fixtures {

struct Rotation {
    double m[9]; // row-major
};

template <class Mat>
Mat fromRowMajor(const double (&v)[9])
{
    Mat out{};
    for (int i = 0; i < 9; ++i) {
        out.m[i] = v[i];
    }
    return out;
}

// a * b, summed in the engine's order.
template <class Mat>
Mat rotationProduct(const Mat &a, const Mat &b)
{
    Mat out{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) {
                s += a.m[3 * r + k] * b.m[3 * k + c];
            }
            out.m[3 * r + c] = s;
        }
    }
    return out;
}

template <class Mat>
Mat yawTowardsPlusX(double a)
{
    const double c = std::cos(a), s = std::sin(a);
    return fromRowMajor<Mat>({c, 0, -s, 0, 1, 0, s, 0, c});
}

template <class Mat>
Mat yawTowardsMinusX(double a)
{
    const double c = std::cos(a), s = std::sin(a);
    return fromRowMajor<Mat>({c, 0, s, 0, 1, 0, -s, 0, c});
}

template <class Mat>
Mat pitchTowardsPlusY(double a)
{
    const double c = std::cos(a), s = std::sin(a);
    return fromRowMajor<Mat>({1, 0, 0, 0, c, -s, 0, s, c});
}

template <class Mat>
Mat rollTowardsPlusY(double a)
{
    const double c = std::cos(a), s = std::sin(a);
    return fromRowMajor<Mat>({c, -s, 0, s, c, 0, 0, 0, 1});
}

// Yaw, then pitch, then roll (radians): R = Yaw * Pitch * Roll, with yaw
// turning -z towards +x.
template <class Mat>
Mat turnYawTowardsPlusX(double yaw, double pitch, double roll)
{
    return rotationProduct(rotationProduct(yawTowardsPlusX<Mat>(yaw), pitchTowardsPlusY<Mat>(pitch)),
                           rollTowardsPlusY<Mat>(roll));
}

// The same with yaw turning -z towards -x.
template <class Mat>
Mat turnYawTowardsMinusX(double yaw, double pitch, double roll)
{
    return rotationProduct(rotationProduct(yawTowardsMinusX<Mat>(yaw), pitchTowardsPlusY<Mat>(pitch)),
                           rollTowardsPlusY<Mat>(roll));
}

// The largest difference between two matrices' elements.
template <class Mat>
double maxDiff(const Mat &a, const Mat &b)
{
    double d = 0.0;
    for (int i = 0; i < 9; ++i) {
        d = std::max(d, std::fabs(a.m[i] - b.m[i]));
    }
    return d;
}

} // namespace fixtures
