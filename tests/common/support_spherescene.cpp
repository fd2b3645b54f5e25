/*
 * Renders pinhole views of a scene painted on the sphere of directions. renderView turns each
 * pixel into a ray, multiplying the camera vector (u, v, -f) by the view's rotation, and asks a
 * colouring function for that ray's colour. sphereView colours rays with the procedural
 * sphereColour. textureSphereView instead samples an equirectangular texture bilinearly.
 * sphereViews renders one view per direction, using viewRotation with no roll.
 */
#include "support_spherescene.h"

#include <algorithm>
#include <cmath>

namespace fixtures {

Rotation viewRotation(double yaw, double pitch, double roll)
{
    return turnYawTowardsPlusX<Rotation>(yaw, pitch, roll);
}

Rotation relativeRotation(const Rotation &a, const Rotation &b)
{
    // The transpose of a rotation is its inverse, so a^T b maps b's frame into a's.
    Rotation at{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            at.m[3 * r + c] = a.m[3 * c + r];
        }
    }
    return rotationProduct(at, b);
}

void sphereColour(double x, double y, double z, double bgr[3])
{
    const double n = std::sqrt(x * x + y * y + z * z);
    x /= n;
    y /= n;
    z /= n;
    // Longitude is 0 straight ahead (-z) and +pi/2 towards +x.
    const double lon = std::atan2(x, -z);
    // The clamp keeps asin in its domain when rounding leaves y just outside [-1, 1].
    const double lat = std::asin(std::max(-1.0, std::min(1.0, y)));
    // Smooth, direction-only patterns of a few frequencies, so that every
    // overlap has structure for seams and colour statistics while bilinear
    // sampling stays accurate at a few tens of pixels per radian.
    const double a = std::sin(6.0 * lon + 1.3) * std::cos(5.0 * lat);
    const double b = std::sin(11.0 * x + 7.0 * y + 0.4) * std::cos(9.0 * z - 5.0 * y);
    const double c = std::cos(4.0 * lon - 3.0 * lat) * std::sin(13.0 * y + 2.0 * x);
    // Each channel is an offset plus weighted patterns, then clamped to [0, 255] before the caller
    // rounds it.
    bgr[0] = 128.0 + 70.0 * a + 35.0 * c;
    bgr[1] = 120.0 + 60.0 * b + 30.0 * a;
    bgr[2] = 130.0 + 55.0 * c - 40.0 * b;
    for (int k = 0; k < 3; ++k) {
        bgr[k] = std::max(0.0, std::min(255.0, bgr[k]));
    }
}

namespace {

// A pinhole view of focal length f looking along R's third row (negated):
// every pixel's ray, turned into the scene, is given its colour by
// `colourOf(rx, ry, rz, bgr)`.
template <typename ColourOf>
Bgr24 renderView(int w, int h, double f, const Rotation &R, ColourOf colourOf)
{
    Bgr24 out(w, h);
    // For w = 5, cx = 2 and pixel 2 lies on the axis; for w = 4, cx = 1.5 and the axis falls
    // between pixels 1 and 2.
    const double cx = (w - 1) * 0.5;
    const double cy = (h - 1) * 0.5;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double u = x - cx;
            const double v = cy - y;
            // R × (u, v, -f): R's first two columns scaled by u and v, minus f times its third
            // column.
            const double rx = R.m[0] * u + R.m[1] * v - R.m[2] * f;
            const double ry = R.m[3] * u + R.m[4] * v - R.m[5] * f;
            const double rz = R.m[6] * u + R.m[7] * v - R.m[8] * f;
            uint8_t bgr[3];
            colourOf(rx, ry, rz, bgr);
            out.set(x, y, bgr[0], bgr[1], bgr[2]);
        }
    }
    return out;
}

} // namespace

Bgr24 sphereView(int w, int h, double f, const Rotation &R)
{
    return renderView(w, h, f, R, [](double rx, double ry, double rz, uint8_t *bgr) {
        double colour[3];
        sphereColour(rx, ry, rz, colour);
        for (int k = 0; k < 3; ++k) {
            // Rounded to the nearest integer; sphereColour has already clamped the value to [0,
            // 255].
            bgr[k] = uint8_t(std::lround(colour[k]));
        }
    });
}

Bgr24 textureSphereView(const Bgr24 &texture, int w, int h, double f, const Rotation &R)
{
    const double kPi = 3.14159265358979323846;
    return renderView(w, h, f, R, [&texture, kPi](double rx, double ry, double rz, uint8_t *bgr) {
        // The longitude runs from -pi at column 0 through 0 at column (W - 1) / 2 to +pi at column
        // W - 1.
        const double lon = std::atan2(rx, -rz);
        // atan2 with hypot gives the latitude without normalising the ray.
        const double lat = std::atan2(ry, std::hypot(rx, rz));
        const double tx = (lon / (2.0 * kPi) + 0.5) * (texture.width - 1);
        const double ty = (0.5 - lat / kPi) * (texture.height - 1);
        // Clamping to width - 2 keeps x0 + 1 inside the texture; at tx = W - 1, x0 = W - 2 and fx
        // = 1 selects the last column. This needs a texture at least 2 × 2.
        const int x0 = std::clamp(int(tx), 0, texture.width - 2);
        const int y0 = std::clamp(int(ty), 0, texture.height - 2);
        const double fx = tx - x0;
        const double fy = ty - y0;
        for (int k = 0; k < 3; ++k) {
            const double top = texture.at(x0, y0)[k] * (1.0 - fx) + texture.at(x0 + 1, y0)[k] * fx;
            const double bottom = texture.at(x0, y0 + 1)[k] * (1.0 - fx) + texture.at(x0 + 1, y0 + 1)[k] * fx;
            bgr[k] = uint8_t(std::lround(top * (1.0 - fy) + bottom * fy));
        }
    });
}

std::vector<Bgr24> sphereViews(const std::vector<ViewDirection> &directions, int w, int h, double f)
{
    std::vector<Bgr24> views;
    views.reserve(directions.size());
    for (const ViewDirection &d : directions) {
        // Roll 0, so each view stays level about its own axis.
        views.push_back(sphereView(w, h, f, viewRotation(d.yaw, d.pitch, 0.0)));
    }
    return views;
}

} // namespace fixtures
