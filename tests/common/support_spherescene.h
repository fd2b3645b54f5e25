#pragma once
// Pinhole views of one procedural scene painted on the sphere of
// directions: ground truth for composition, since every view sees the
// same colour along the same ray, and the rotation between two views is
// known exactly.
//
// Camera convention (the engine's): pixel (x, y) of a top-row-first buffer
// of a w x h view looks along R * (x - cx, cy - y, -f), with cx = (w - 1) / 2,
// cy = (h - 1) / 2 and R the view's rotation; -z is straight ahead, +x
// right, +y up.

#include "support_fixtures.h"
#include "support_rotation.h"

#include <vector>

namespace fixtures {

// Turn right by yaw, then up by pitch, then about the view axis by roll
// (radians): turnYawTowardsPlusX(yaw, pitch, roll).
Rotation viewRotation(double yaw, double pitch, double roll);
// a^T b: the transform that takes view b's rays into view a's frame.
Rotation relativeRotation(const Rotation &a, const Rotation &b);

// The scene's colour along a direction (need not be unit length), as
// blue, green, red in [0, 255] (doubles, before rounding).
void sphereColour(double x, double y, double z, double bgr[3]);

// A w x h view with focal length f (pixels) and rotation R.
Bgr24 sphereView(int w, int h, double f, const Rotation &R);

// A w x h view with focal length f and rotation R of an equirectangular
// texture wrapped round the sphere (longitude across its width from -pi at
// column 0, latitude from +pi/2 at row 0 down to -pi/2), sampled bilinearly.
// With a texture of sharp shapes (fixtures::scene) the views have corners
// that registration can match, unlike the smooth sphereColour pattern.
Bgr24 textureSphereView(const Bgr24 &texture, int w, int h, double f, const Rotation &R);

// Where a view looks: turned right by yaw, then up by pitch (radians).
struct ViewDirection {
    double yaw;
    double pitch;
};
// A w x h view with focal length f along each direction (no roll).
std::vector<Bgr24> sphereViews(const std::vector<ViewDirection> &directions, int w, int h, double f);

} // namespace fixtures
