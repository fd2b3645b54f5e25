#pragma once
// Small, hostile, generated test images. Every random source is seeded.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fixtures {

// A 24-bit blue-green-red buffer, rows padded to 4 bytes, top row first.
struct Bgr24 {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> pixels;

    Bgr24() = default;
    Bgr24(int w, int h);

    uint8_t *row(int y) { return pixels.data() + static_cast<size_t>(y) * stride; }
    const uint8_t *row(int y) const { return pixels.data() + static_cast<size_t>(y) * stride; }
    uint8_t *at(int x, int y) { return row(y) + 3 * x; }
    const uint8_t *at(int x, int y) const { return row(y) + 3 * x; }
    void set(int x, int y, uint8_t b, uint8_t g, uint8_t r);
    void fill(uint8_t b, uint8_t g, uint8_t r);
};

inline int paddedStride24(int width)
{
    return (width * 3 + 3) & ~3;
}

// Horizontal ramp: every channel goes 0 → 255 from left to right.
Bgr24 ramp(int w, int h);
// Every byte value once, as grey pixels 0 … 255 from left to right (256 × 1).
Bgr24 allByteValues();
// One colour everywhere.
Bgr24 solid(int w, int h, uint8_t b, uint8_t g, uint8_t r);
// Vertical bands of black, white, blue, green, red, cyan, magenta, yellow.
Bgr24 primaries(int w, int h);
// Seeded uniform noise.
Bgr24 noise(int w, int h, uint32_t seed);
// Dark and light bands 20 pixels wide, running across (bAcross) or down:
// no offset puts one kind over the other.
Bgr24 bands(int w, int h, bool bAcross);
// A textured "scene": smooth gradients plus seeded blobs and edges, rich in
// corners, suited to registration tests.
Bgr24 scene(int w, int h, uint32_t seed);
// The w × h view of `src` whose top-left corner is at (x, y) in src.
Bgr24 crop(const Bgr24 &src, int x, int y, int w, int h);
// The scene repeated once to the right, so that a view may run past its
// right edge and come back in at the left: a closed 360 row.
Bgr24 wrapped(const Bgr24 &scene);
// A copy with every channel times gain, rounded half up and clipped at 255.
Bgr24 scaled(const Bgr24 &src, double gain);
// A grey copy: every pixel's three channels set to their mean, rounded.
Bgr24 greyed(const Bgr24 &src);
// Bilinear view of `src` rotated by `degrees` about the view's centre and
// placed with its centre at (cx, cy) in src; samples outside are black.
Bgr24 rotatedView(const Bgr24 &src, double cx, double cy, int w, int h, double degrees);

// A sunset over land, wide enough to cut several photos from: a smooth sky
// above a horizon, dark land below it, and a grain. Nothing in the sky pins
// one photo to another: it correlates at any offset along the horizon.
struct SkyScene {
    enum class Sky {
        // Colours that change smoothly across the picture and down the
        // sky; the land darkens downwards and faintly changes across.
        Tinted,
        // Graded down the rows alone, (40, 50, 110) at the top through
        // (200, 120, 90) to (250, 190, 120) at the horizon, over land of
        // one colour (35, 30, 45).
        Graded,
    };
    int width = 0;
    int height = 0;
    Sky sky = Sky::Tinted;
    double horizon = 0.62; // where the land begins, a fraction of the height
    // 0: a straight horizon; else a ridge of this many sines (period 120 to
    // 900 pixels, amplitude 4 to 22 pixels, phases at random).
    int ridgeSines = 0;
    double grain = 0.0; // standard deviation of a Gaussian grain, per pixel
    uint32_t seed = 1;  // the ridge's and the grain's
};
Bgr24 skyScene(const SkyScene &recipe);

// A flat building front seen from a camera that turns about its vertical
// axis: plaster with brick courses and storey bands, and a regular grid of
// windows (3 m x 3.4 m apart), each window's glass and blind of its own
// shade. `yaw` turns the view (degrees, right positive); `fov` is the
// horizontal field of view in degrees; the front lies 14 m ahead of the
// camera when yaw is 0. Two views overlap where their yaws lie less than
// `fov` apart. Seeded shades and grain (sigma 1.5); 2 x 2 samples a pixel.
Bgr24 facadeView(int w, int h, double yaw, double fov, uint32_t seed);

// A stained microscope slide: a pink medium with a faint mottle, strewn
// with cells (an ellipse of 9 to 22 by 7 to 18 pixels, its membrane and an
// off-centre nucleus, each of its own tone), one per 1400 pixels, and a
// seeded grain (sigma 2). Tiles of it are a microscope's tile grid.
Bgr24 slideScene(int w, int h, uint32_t seed);

// `src` made `factor` times smaller each way, each pixel the rounded mean
// of its factor x factor block (the last part rows and columns left out).
Bgr24 shrunk(const Bgr24 &src, int factor);

// A detail shot of `photo`: the part `factor` times smaller each way whose
// centre lies at (cx, cy) (fractions of the width and height; moved in
// where the part would reach past an edge), enlarged back to the photo's
// size (bilinear). (0.5, 0.5) is the centre, (0, 1) the bottom-left corner.
Bgr24 detailShot(const Bgr24 &photo, double factor, double cx = 0.5, double cy = 0.5);

// Photo changes of hard light, every channel on its own, rounded and clipped:
// sensor noise that grows with the signal (v + N(0, 1) sqrt(2v + 64), seeded),
Bgr24 sensorNoise(const Bgr24 &src, uint32_t seed);
// fog that takes 80 % of the contrast (0.2 v + 160),
Bgr24 fogged(const Bgr24 &src);
// and a linear exposure gain under a gamma of 2.2.
Bgr24 exposed(const Bgr24 &src, double gain);
// The linear gain of the n-th photo (from 0) of a row shot with exposure
// steps: 1, 0.45, 2, 0.6, 1.6, 0.5, and again.
double exposureStep(int n);

// A tiny deterministic generator (not the engine's) for test data.
class Rng {
public:
    explicit Rng(uint32_t seed) : m_state(seed ? seed : 1u) {}
    uint32_t next();
    int uniform(int lo, int hi); // inclusive
    double unit();               // [0, 1)
    double normal();             // standard normal (Box-Muller)
private:
    uint32_t m_state;
};

} // namespace fixtures
