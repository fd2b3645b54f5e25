/*
 * Builds deterministic test images in Bgr24 buffers, either from nothing (ramps, bands, random
 * shapes, a sky, a rendered building front, a slide of cells) or from an existing image (crops,
 * rotations, shrinking, zooming, and per-byte photo changes through perChannel). All randomness
 * comes from a local Rng seeded by the caller, so the same arguments always give the same bytes.
 * The order of draws from each Rng fixes the result, so reordering or adding a draw changes every
 * pixel drawn after it. Doubles become bytes through clipped, which rounds to nearest and clamps
 * to 0 … 255.
 */
#include "support_fixtures.h"

#include <algorithm>
#include <cmath>

namespace fixtures {

// The stride is rounded up to a multiple of 4 bytes (w = 5 gives 15, padded to 16). The buffer
// starts zeroed, so a new image is black and its padding stays 0; crop, rotatedView and the other
// partial writers rely on that black.
Bgr24::Bgr24(int w, int h)
    : width(w), height(h), stride(paddedStride24(w)),
      pixels(static_cast<size_t>(paddedStride24(w)) * static_cast<size_t>(h), 0)
{
}

void Bgr24::set(int x, int y, uint8_t b, uint8_t g, uint8_t r)
{
    // at does no bounds check, so x must lie in [0, width) and y in [0, height).
    uint8_t *p = at(x, y);
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

void Bgr24::fill(uint8_t b, uint8_t g, uint8_t r)
{
    // Only the 3 × width pixel bytes of each row are written; the padding keeps its zeros.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            set(x, y, b, g, r);
        }
    }
}

uint32_t Rng::next()
{
    // xorshift32
    uint32_t x = m_state;
    // A zero state would stay zero forever, which is why the constructor turns seed 0 into 1.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_state = x;
    return x;
}

int Rng::uniform(int lo, int hi)
{
    // Both ends are inclusive: lo = 2, hi = 5 takes next() % 4, which is 0 … 3, and gives 2 … 5.
    // lo == hi always returns lo.
    return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1));
}

double Rng::unit()
{
    // Keeps the top 24 bits and divides by 2^24, so the result lies in [0, 1 − 2^-24] and every
    // value is an exact double.
    return (next() >> 8) / 16777216.0;
}

double Rng::normal()
{
    // Adding half a step makes the smallest u 0.5 / 2^24, which is never 0, so log(u) stays
    // finite. Each normal() consumes two next() values.
    const double u = (static_cast<double>(next() >> 8) + 0.5) / 16777216.0;
    const double v = unit();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
}

Bgr24 allByteValues()
{
    // With w = 256, ramp computes x * 255 / 255 = x, so pixel x holds grey x.
    return ramp(256, 1);
}

Bgr24 ramp(int w, int h)
{
    Bgr24 img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The integer division floors the value: w = 4 gives 0, 85, 170, 255. The w > 1 test
            // avoids dividing by zero for a one-pixel-wide image.
            const auto v = static_cast<uint8_t>(w > 1 ? (x * 255) / (w - 1) : 0);
            img.set(x, y, v, v, v);
        }
    }
    return img;
}

Bgr24 solid(int w, int h, uint8_t b, uint8_t g, uint8_t r)
{
    Bgr24 img(w, h);
    img.fill(b, g, r);
    return img;
}

Bgr24 primaries(int w, int h)
{
    // Entries are in b, g, r order, the same order set takes.
    static const uint8_t colours[8][3] = {
        {0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255},
    };
    Bgr24 img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // x * 8 / w picks the band: w = 16 gives two columns per band. When w < 8, some bands
            // never appear (w = 4 gives bands 0, 2, 4, 6).
            const uint8_t *c = colours[std::min(7, x * 8 / std::max(1, w))];
            img.set(x, y, c[0], c[1], c[2]);
        }
    }
    return img;
}

Bgr24 noise(int w, int h, uint32_t seed)
{
    Rng rng(seed);
    Bgr24 img(w, h);
    for (int y = 0; y < h; ++y) {
        // Writes the row's pixel bytes directly, using one next() per byte and keeping its top 8
        // bits.
        for (int x = 0; x < w * 3; ++x) {
            img.row(y)[x] = static_cast<uint8_t>(rng.next() >> 24);
        }
    }
    return img;
}

Bgr24 bands(int w, int h, bool bAcross)
{
    Bgr24 out(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Rows (bAcross) or columns 0–19 are 20, 20–39 are 235, and the pattern repeats.
            const uint8_t v = ((bAcross ? y : x) / 20) % 2 == 0 ? 20 : 235;
            out.set(x, y, v, v, v);
        }
    }
    return out;
}

Bgr24 scene(int w, int h, uint32_t seed)
{
    Rng rng(seed);
    Bgr24 img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // fx and fy lie in [0, 1), so the three channels stay within 40–160, 50–150 and
            // 90–130, and the truncating casts never wrap.
            const double fx = static_cast<double>(x) / std::max(1, w);
            const double fy = static_cast<double>(y) / std::max(1, h);
            img.set(x, y, static_cast<uint8_t>(60 + 80 * fx + 20 * std::sin(fy * 7.0)),
                    static_cast<uint8_t>(70 + 60 * fy + 20 * std::cos(fx * 5.0)),
                    static_cast<uint8_t>(90 + 40 * fx * fy));
        }
    }
    // Rectangles and discs of random colours: plenty of corners and edges.
    const int shapes = std::max(8, w * h / 600);
    // At least 8 shapes, otherwise one per 600 pixels (320 × 240 gives 128). Each shape draws cx,
    // cy, rx, ry, b, g, r and disc in that order, and later shapes paint over earlier ones.
    for (int i = 0; i < shapes; ++i) {
        const int cx = rng.uniform(0, w - 1);
        const int cy = rng.uniform(0, h - 1);
        // The lower bound for a radius is 2 and the upper bound is at least 3. w = 64 gives w / 16
        // = 4, so rx lies in 2 … 4.
        const int rx = rng.uniform(2, std::max(3, w / 16));
        const int ry = rng.uniform(2, std::max(3, h / 16));
        const auto b = static_cast<uint8_t>(rng.uniform(0, 255));
        const auto g = static_cast<uint8_t>(rng.uniform(0, 255));
        const auto r = static_cast<uint8_t>(rng.uniform(0, 255));
        const bool disc = rng.uniform(0, 1) == 1;
        // The box is the half-open range [c − r, c + r) cut to the image, so shapes near an edge
        // are cut off.
        for (int y = std::max(0, cy - ry); y < std::min(h, cy + ry); ++y) {
            for (int x = std::max(0, cx - rx); x < std::min(w, cx + rx); ++x) {
                if (disc) {
                    // Coordinates normalised by the radii make the test an ellipse with semi-axes
                    // rx and ry; pixels of the box outside it are skipped.
                    const double dx = static_cast<double>(x - cx) / rx;
                    const double dy = static_cast<double>(y - cy) / ry;
                    if (dx * dx + dy * dy > 1.0) {
                        continue;
                    }
                }
                img.set(x, y, b, g, r);
            }
        }
    }
    return img;
}

Bgr24 crop(const Bgr24 &src, int x, int y, int w, int h)
{
    // The offset (x, y) may be negative or reach past src: those output pixels keep the black they
    // start with.
    Bgr24 out(w, h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const int sx = x + i;
            const int sy = y + j;
            if (sx >= 0 && sy >= 0 && sx < src.width && sy < src.height) {
                const uint8_t *p = src.at(sx, sy);
                out.set(i, j, p[0], p[1], p[2]);
            }
        }
    }
    return out;
}

Bgr24 wrapped(const Bgr24 &scene)
{
    // Column x reads column x % width, so column width + k repeats column k.
    Bgr24 out(2 * scene.width, scene.height);
    for (int y = 0; y < scene.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const uint8_t *p = scene.at(x % scene.width, y);
            out.set(x, y, p[0], p[1], p[2]);
        }
    }
    return out;
}

Bgr24 scaled(const Bgr24 &src, double gain)
{
    // The copy keeps src's stride and padding, and every pixel is then rewritten. floor(v + 0.5)
    // rounds half up: 100 × 1.005 = 100.5 gives 101.
    Bgr24 out = src;
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            for (int k = 0; k < 3; ++k) {
                out.at(x, y)[k] = uint8_t(std::min(255.0, std::floor(src.at(x, y)[k] * gain + 0.5)));
            }
        }
    }
    return out;
}

Bgr24 greyed(const Bgr24 &src)
{
    Bgr24 out = src;
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            const uint8_t *p = src.at(x, y);
            // Adding 1 before the integer division rounds to nearest: sums 4, 5 and 6 give 1, 2
            // and 2.
            const auto v = static_cast<uint8_t>((p[0] + p[1] + p[2] + 1) / 3);
            out.set(x, y, v, v, v);
        }
    }
    return out;
}

Bgr24 rotatedView(const Bgr24 &src, double cx, double cy, int w, int h, double degrees)
{
    // Each output pixel is taken relative to the view's centre ((w − 1) / 2, (h − 1) / 2),
    // rotated, and moved to (cx, cy). At 90°, the pixel one step right of the centre samples (cx,
    // cy + 1).
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    Bgr24 out(w, h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const double vx = i - (w - 1) / 2.0;
            const double vy = j - (h - 1) / 2.0;
            const double sx = cx + c * vx - s * vy;
            const double sy = cy + s * vx + c * vy;
            const int x0 = static_cast<int>(std::floor(sx));
            const int y0 = static_cast<int>(std::floor(sy));
            // All four neighbours must lie inside src, so the last source row and column are never
            // sampled and such pixels stay black.
            if (x0 < 0 || y0 < 0 || x0 + 1 >= src.width || y0 + 1 >= src.height) {
                continue;
            }
            const double fx = sx - x0;
            const double fy = sy - y0;
            uint8_t *o = out.at(i, j);
            for (int ch = 0; ch < 3; ++ch) {
                // The four weights sum to 1. lround rounds halves away from zero, and the clamp
                // keeps the result within a byte.
                const double v = (1 - fx) * (1 - fy) * src.at(x0, y0)[ch] + fx * (1 - fy) * src.at(x0 + 1, y0)[ch] +
                                 (1 - fx) * fy * src.at(x0, y0 + 1)[ch] + fx * fy * src.at(x0 + 1, y0 + 1)[ch];
                o[ch] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
            }
        }
    }
    return out;
}

namespace {

uint8_t clipped(double v)
{
    // Rounds to nearest and then clamps: −3.2 gives 0, 254.6 gives 255, and 300 gives 255.
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

} // namespace

Bgr24 skyScene(const SkyScene &recipe)
{
    const int w = recipe.width;
    const int h = recipe.height;
    Rng rng(recipe.seed);
    // Every column starts at the flat line horizon × h (0.62 × 400 = 248), and each ridge sine
    // adds to it. The three draws per sine come before any grain, so ridgeSines also shifts the
    // grain.
    std::vector<double> horizon(static_cast<size_t>(w), recipe.horizon * h);
    for (int k = 0; k < recipe.ridgeSines; ++k) {
        const double period = 120.0 + 780.0 * rng.unit();
        const double amplitude = 4.0 + 18.0 * rng.unit();
        const double phase = 2.0 * M_PI * rng.unit();
        for (int x = 0; x < w; ++x) {
            horizon[size_t(x)] += amplitude * std::sin(2.0 * M_PI * x / period + phase);
        }
    }
    // A pixel is sky when its row lies above the ridge line of its column; graded and tinted sky
    // and land make four cases.
    const bool graded = recipe.sky == SkyScene::Sky::Graded;
    Bgr24 img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w;
            const double v = double(y) / h;
            const double line = horizon[size_t(x)];
            double r, g, b;
            if (y < line && graded) {
                // (40, 50, 110) -> (200, 120, 90) -> (250, 190, 120), down to
                // where the ridge's middle line lies
                const double t = std::clamp(y / (recipe.horizon * h), 0.0, 1.0);
                // t is measured against the flat line, and the clamp holds the last colour where
                // the ridge dips below it. Both halves give r = 200 at t = 0.5, so there is no
                // seam. For example, t = 0.25 gives s = 0.5 and (120, 85, 100).
                const double s = t < 0.5 ? 2 * t : 2 * t - 1;
                r = t < 0.5 ? 40 + 160 * s : 200 + 50 * s;
                g = t < 0.5 ? 50 + 70 * s : 120 + 70 * s;
                b = t < 0.5 ? 110 - 20 * s : 90 + 30 * s;
            } else if (y < line) {
                r = 150 + 80 * std::sin(3.0 * u + 1.0) * (1 - v) + 40 * v;
                g = 110 + 50 * std::cos(2.0 * u) * (1 - v) + 30 * v;
                b = 170 - 60 * v + 30 * std::sin(4.0 * u);
            } else if (graded) {
                r = 35;
                g = 30;
                b = 45;
            } else {
                // t runs from 0 at the ridge to nearly 1 at the bottom. The max keeps the divisor
                // at least 1 when the ridge lies near the last row.
                const double t = (y - line) / std::max(1.0, h - line);
                r = 60 - 25 * t + 10 * std::sin(5 * u);
                g = 55 - 20 * t;
                b = 70 - 25 * t;
            }
            // The same n goes to all three channels, so the grain is grey. It uses one normal, and
            // so two next() calls, per pixel, taken row by row.
            if (recipe.grain > 0) {
                const double n = recipe.grain * rng.normal();
                r += n;
                g += n;
                b += n;
            }
            // The colour is computed as r, g, b, but set takes blue first.
            img.set(x, y, clipped(b), clipped(g), clipped(r));
        }
    }
    return img;
}

namespace {

// change is applied to every pixel byte in row order, and each result is rounded and clamped by
// clipped. The order matters for sensorNoise, whose change draws from an Rng. The output is a
// fresh buffer, so its padding is zero.
template <typename Change>
Bgr24 perChannel(const Bgr24 &src, Change change)
{
    Bgr24 out(src.width, src.height);
    for (int y = 0; y < src.height; ++y) {
        for (int i = 0; i < 3 * src.width; ++i) {
            out.row(y)[i] = clipped(change(double(src.row(y)[i])));
        }
    }
    return out;
}

} // namespace

namespace {

// A number in [0, 1) of its own for every cell (i, j) of layer k.
double cellHash(int64_t i, int64_t j, uint32_t seed, uint32_t k)
{
    // i, j and (seed, k) packed into 64 bits are mixed and scrambled. The top 24 bits over 2^24
    // give [0, 1). The same inputs always give the same value, and each k gives a separate layer.
    uint64_t h = uint64_t(i) * 0x9E3779B97F4A7C15ull ^ uint64_t(j) * 0xC2B2AE3D27D4EB4Full ^
                 (uint64_t(seed) << 32 | k) * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return double(h >> 40) / double(1ull << 24);
}

// Smooth value noise of unit cells.
double valueNoise(double x, double y, uint32_t seed, uint32_t k)
{
    // At integer points the result equals the corner's hash.
    const double fi = std::floor(x);
    const double fj = std::floor(y);
    const auto i = int64_t(fi);
    const auto j = int64_t(fj);
    double fx = x - fi;
    double fy = y - fj;
    // Smoothstep makes the slope zero at cell edges, so the noise has no creases: 0.25 gives
    // 0.15625, and 0.5 stays 0.5.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const double top = cellHash(i, j, seed, k) * (1 - fx) + cellHash(i + 1, j, seed, k) * fx;
    const double bottom = cellHash(i, j + 1, seed, k) * (1 - fx) + cellHash(i + 1, j + 1, seed, k) * fx;
    return top * (1 - fy) + bottom * fy;
}

// The building front's colour (r, g, b) at (x, y) metres, y downwards.
void facadeColour(double x, double y, uint32_t seed, double rgb[3])
{
    // A fine 0.35 m layer and a broad 2.5 m layer, each centred by −0.5, so the shade lies within
    // ±27.
    const double plaster =
        30 * (valueNoise(x / 0.35, y / 0.35, seed, 1) - 0.5) + 24 * (valueNoise(x / 2.5, y / 2.5, seed, 2) - 0.5);
    const double course = std::floor(y / 0.25);
    // Courses are 0.25 m tall, and odd courses shift by 0.3 m, half of a 0.6 m brick. fabs makes
    // negative courses alternate too, and adding 600 keeps fmod's argument positive, since fmod of
    // a negative value is negative.
    const double shift = 0.3 * std::fmod(std::fabs(course), 2.0);
    const bool mortar = y - course * 0.25 < 0.025 || std::fmod(x + shift + 600.0, 0.6) < 0.025;
    double shade = plaster;
    double dim = 1.0;
    if (mortar) {
        dim = 0.78;
    } else {
        // Each brick gets a shade within ±9 of its own, keyed by its index along the course and
        // the course itself.
        shade += 18 * (cellHash(int64_t(std::floor((x + shift) / 0.6)), int64_t(course), seed, 3) - 0.5);
    }
    rgb[0] = (176 + shade) * dim;
    rgb[1] = (158 + shade) * dim;
    rgb[2] = (138 + shade) * dim;
    const double storey = std::floor(y / 3.4);
    const double v = y - storey * 3.4;
    // The top 0.22 m of each 3.4 m storey forms a darker band, 60 % plaster mixed with a dark
    // tone.
    if (v < 0.22) {
        rgb[0] = rgb[0] * 0.6 + 48;
        rgb[1] = rgb[1] * 0.6 + 44;
        rgb[2] = rgb[2] * 0.6 + 40;
    }
    const double bay = std::floor(x / 3.0);
    const double u = x - bay * 3.0 - 0.8;
    const double wv = v - 0.7;
    // Windows start 0.8 m into each 3 m bay and 0.7 m below the storey line. The wider sill just
    // below a window is tested first.
    if (u >= -0.1 && u < 1.5 && wv >= 1.9 && wv < 2.02) { // the sill
        rgb[0] = 205;
        rgb[1] = 200;
        rgb[2] = 190;
        return;
    }
    if (u < 0 || u >= 1.4 || wv < 0 || wv >= 1.9) {
        return;
    }
    // A 0.09 m border plus a centre bar 0.08 m wide.
    if (u < 0.09 || u > 1.31 || wv < 0.09 || wv > 1.81 || std::fabs(u - 0.7) < 0.04) { // the frame
        rgb[0] = 225;
        rgb[1] = 222;
        rgb[2] = 215;
        return;
    }
    const auto bi = int64_t(bay);
    const auto bj = int64_t(storey);
    // Layers 4–7, keyed by bay and storey, give each window its colours and blind depth, the same
    // from any yaw.
    const double g1 = cellHash(bi, bj, seed, 4);
    const double g2 = cellHash(bi, bj, seed, 5);
    const double g3 = cellHash(bi, bj, seed, 6);
    if (wv < 0.2 + 1.5 * cellHash(bi, bj, seed, 7)) { // a blind drawn this far down
        rgb[0] = 150 + 80 * g2;
        rgb[1] = 140 + 70 * g3;
        rgb[2] = 120 + 60 * g1;
    } else {
        rgb[0] = 40 + 60 * g1;
        rgb[1] = 55 + 50 * g2;
        rgb[2] = 70 + 60 * g3;
    }
}

} // namespace

Bgr24 facadeView(int w, int h, double yaw, double fov, uint32_t seed)
{
    // Focal length in pixels: fov × π / 360 is half the field of view in radians. fov = 90 gives
    // focal = w / 2.
    const double focal = (w / 2.0) / std::tan(fov * M_PI / 360.0);
    const double c = std::cos(yaw * M_PI / 180.0);
    const double s = std::sin(yaw * M_PI / 180.0);
    constexpr double kDistance = 14.0;
    // Yaw in tenths of a degree plus 3600 stays non-negative down to −360°, and different yaws get
    // different grain.
    Rng grain(seed * 7919u + uint32_t(std::lround(yaw * 10.0 + 3600.0)));
    Bgr24 out(w, h);
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            double sum[3] = {0, 0, 0};
            for (int sy = 0; sy < 2; ++sy) {
                for (int sx = 0; sx < 2; ++sx) {
                    // Four samples at quarter offsets (0.25 and 0.75) are averaged by the / 4
                    // below, which smooths the thin mortar lines.
                    const double dx = (px + 0.25 + 0.5 * sx - w / 2.0) / focal;
                    const double dy = (py + 0.25 + 0.5 * sy - h / 2.0) / focal;
                    // The ray turned by the yaw, met with the front at z = kDistance.
                    const double wx = dx * c + s;
                    const double wz = -dx * s + c;
                    // The ray (dx, dy, 1) is turned about the vertical axis, and t scales it to
                    // reach depth kDistance. At yaw 0, the centre ray hits (40, 6) m on the front
                    // after the offsets.
                    const double t = kDistance / wz;
                    double rgb[3];
                    facadeColour(t * wx + 40.0, t * dy + 6.0, seed, rgb);
                    for (int k = 0; k < 3; ++k) {
                        sum[k] += rgb[k] / 4;
                    }
                }
            }
            const double n = 1.5 * grain.normal();
            // facadeColour fills r, g, b, while set takes b first. n is the same for all three
            // channels.
            out.set(px, py, clipped(sum[2] + n), clipped(sum[1] + n), clipped(sum[0] + n));
        }
    }
    return out;
}

Bgr24 slideScene(int w, int h, uint32_t seed)
{
    Rng rng(seed);
    // Pink mounting medium with a faint mottle, kept unrounded until the end.
    std::vector<double> rgb(size_t(w) * size_t(h) * 3);
    // Mottle of ±10 from a 90-pixel noise layer 11, stored as r, g, b doubles.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double mottle = (valueNoise(x / 90.0, y / 90.0, seed, 11) - 0.5) * 20;
            double *p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            p[0] = 232 + mottle;
            p[1] = 205 + mottle;
            p[2] = 222 + mottle;
        }
    }
    // Cells: an ellipse of cytoplasm, its membrane, and a nucleus off its
    // centre, each cell a tone of its own; later cells lie over earlier ones.
    const int cells = int(int64_t(w) * h / 1400);
    // One cell per 1400 pixels (640 × 480 gives 219), with nine unit() draws per cell in a fixed
    // order.
    for (int c = 0; c < cells; ++c) {
        const double cx = w * rng.unit();
        const double cy = h * rng.unit();
        const double a = 9 + 13 * rng.unit();
        const double b = 7 + 11 * rng.unit();
        const double angle = M_PI * rng.unit();
        const double tone = -25 + 50 * rng.unit();
        const double nucleus = 0.3 + 0.2 * rng.unit();
        const double ox = -0.3 + 0.6 * rng.unit();
        const double oy = -0.3 + 0.6 * rng.unit();
        const double ca = std::cos(angle);
        const double sa = std::sin(angle);
        // A 51 × 51 window around the centre, larger than the largest semi-axis of 22 pixels even
        // with the membrane reaching 1.05 × 22.
        for (int y = std::max(int(cy) - 25, 0); y < std::min(int(cy) + 26, h); ++y) {
            for (int x = std::max(int(cx) - 25, 0); x < std::min(int(cx) + 26, w); ++x) {
                // u and v are the pixel rotated into the ellipse's axes and divided by a and b, so
                // r < 1 means inside. The cytoplasm mixes 70 % over what lies beneath, the
                // membrane ring overwrites it and spills slightly outside, and the nucleus is
                // painted last.
                const double u = ((x - cx) * ca + (y - cy) * sa) / a;
                const double v = (-(x - cx) * sa + (y - cy) * ca) / b;
                const double r = std::sqrt(u * u + v * v);
                double *p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
                if (r < 1) {
                    const double cyto[3] = {205 + tone, 140 + tone, 185 + tone};
                    for (int k = 0; k < 3; ++k) {
                        p[k] = p[k] * 0.3 + cyto[k] * 0.7;
                    }
                }
                if (r >= 0.88 && r < 1.05) {
                    p[0] = 170 + tone;
                    p[1] = 95;
                    p[2] = 150;
                }
                if (std::hypot(u - ox, v - oy) < nucleus) {
                    p[0] = 95 + tone;
                    p[1] = 45;
                    p[2] = 135 + tone;
                }
            }
        }
    }
    // Grain is drawn per channel, three normals per pixel, after all the cell draws.
    Bgr24 img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double *p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            const double r = p[0] + 2 * rng.normal();
            const double g = p[1] + 2 * rng.normal();
            const double b = p[2] + 2 * rng.normal();
            img.set(x, y, clipped(b), clipped(g), clipped(r));
        }
    }
    return img;
}

Bgr24 shrunk(const Bgr24 &src, int factor)
{
    // Sizes floor: 101 × 50 with factor 2 gives 50 × 25. Adding area / 2 rounds the mean: 1, 1, 2,
    // 2 gives (6 + 2) / 4 = 2.
    Bgr24 out(src.width / factor, src.height / factor);
    const int area = factor * factor;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (int j = 0; j < factor; ++j) {
                    for (int i = 0; i < factor; ++i) {
                        sum += src.at(x * factor + i, y * factor + j)[k];
                    }
                }
                out.at(x, y)[k] = uint8_t((sum + area / 2) / area);
            }
        }
    }
    return out;
}

Bgr24 detailShot(const Bgr24 &photo, double factor, double cx, double cy)
{
    const int w = int(photo.width / factor);
    const int h = int(photo.height / factor);
    // This gives about cx × width − w / 2, kept inside the photo. Width 400 and factor 4 give w =
    // 100, and cx = 0.5 gives x0 = 150; cx = 0 gives −50, clamped to 0.
    const int x0 = std::clamp(int(std::lround(2 * cx * photo.width) - w) / 2, 0, photo.width - w);
    const int y0 = std::clamp(int(std::lround(2 * cy * photo.height) - h) / 2, 0, photo.height - h);
    Bgr24 out(photo.width, photo.height);
    for (int j = 0; j < out.height; ++j) {
        // Pixel centres mapped onto the part, its edges repeated.
        const double sy = std::clamp((j + 0.5) * h / out.height - 0.5, 0.0, h - 1.0);
        const int y = int(sy);
        const int y1 = std::min(y + 1, h - 1);
        const double fy = sy - y;
        for (int i = 0; i < out.width; ++i) {
            const double sx = std::clamp((i + 0.5) * w / out.width - 0.5, 0.0, w - 1.0);
            const int x = int(sx);
            const int x1 = std::min(x + 1, w - 1);
            const double fx = sx - x;
            const uint8_t *a = photo.at(x0 + x, y0 + y);
            const uint8_t *b = photo.at(x0 + x1, y0 + y);
            const uint8_t *c = photo.at(x0 + x, y0 + y1);
            const uint8_t *d = photo.at(x0 + x1, y0 + y1);
            uint8_t *o = out.at(i, j);
            for (int k = 0; k < 3; ++k) {
                o[k] = clipped((a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c[k] * (1 - fx) + d[k] * fx) * fy);
            }
        }
    }
    return out;
}

Bgr24 sensorNoise(const Bgr24 &src, uint32_t seed)
{
    Rng rng(seed);
    // The deviation is sqrt(2v + 64): 8 at v = 0, about 17.9 at 128, and about 24 at 255. The
    // lambda draws from rng by reference, two next() values per byte.
    return perChannel(src, [&](double v) { return v + rng.normal() * std::sqrt(2 * v + 64); });
}

Bgr24 fogged(const Bgr24 &src)
{
    // 0 maps to 160 and 255 to 211, leaving a range of 51.
    return perChannel(src, [](double v) { return 0.2 * v + 160; });
}

Bgr24 exposed(const Bgr24 &src, double gain)
{
    // Removes the 2.2 gamma, multiplies by gain, caps at 1, and reapplies the gamma. gain = 2
    // turns 128 into about 175, and gain = 1 leaves v as it is, up to rounding.
    return perChannel(
        src, [gain](double v) { return 255.0 * std::pow(std::min(1.0, gain * std::pow(v / 255.0, 2.2)), 1 / 2.2); });
}

double exposureStep(int n)
{
    static const double gains[6] = {1, 0.45, 2, 0.6, 1.6, 0.5};
    // The steps repeat every six photos: n = 7 gives 0.45.
    return gains[n % 6];
}

} // namespace fixtures
