/*
 * Geometric checks on control-point triangles, built on the Euclidean distance between integer
 * pixel positions: one compares matching side lengths between the image and neighbour points, the
 * other tests whether three points lie on one line.
 */
#include "model/ControlPoints.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

double Distance(const POINT &a, const POINT &b)
{
    const double dx = double(a.x) - double(b.x);
    const double dy = double(a.y) - double(b.y);
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

bool TestUserTriangle(const ControlPointPair pairs[3])
{
    static const int kSides[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (const auto &side : kSides) {
        // Lengths are truncated to int before they are compared. For example, sides of 100.9 and
        // 401.2 become 100 and 401, a difference of 301, so the triangle is rejected.
        const int nP = int(Distance(pairs[side[0]].ptImage, pairs[side[1]].ptImage));
        const int nQ = int(Distance(pairs[side[0]].ptNeighbour, pairs[side[1]].ptNeighbour));
        if (std::abs(nQ - nP) > 300) {
            return true;
        }
    }
    return false;
}

bool IsCollinear(const POINT &a, const POINT &b, const POINT &c)
{
    const double f = Distance(a, b);
    const double l = Distance(b, c);
    const double r = Distance(a, c);
    const double t = std::max(f, std::max(l, r));
    // The sum minus twice the longest side equals the two shorter sides minus the longest, which
    // is never negative. For example, (0,0), (3,0) and (6,0) give 3+3+6-12 = 0, so they are
    // collinear.
    return std::fabs(f + l + r - 2 * t) < 1.0;
}
