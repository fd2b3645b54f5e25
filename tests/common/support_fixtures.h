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

// A tiny deterministic generator (not the engine's) for test data.
class Rng {
public:
    explicit Rng(uint32_t seed) : m_state(seed ? seed : 1u) {}
    uint32_t next();
    int uniform(int lo, int hi); // inclusive
    double unit();               // [0, 1)
private:
    uint32_t m_state;
};

} // namespace fixtures
