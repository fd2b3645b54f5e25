#include "support_fixtures.h"

#include <algorithm>
#include <cmath>

namespace fixtures {

Bgr24::Bgr24(int w, int h)
    : width(w), height(h), stride(paddedStride24(w)),
      pixels(static_cast<size_t>(paddedStride24(w)) * static_cast<size_t>(h), 0)
{
}

void Bgr24::set(int x, int y, uint8_t b, uint8_t g, uint8_t r)
{
    uint8_t *p = at(x, y);
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

void Bgr24::fill(uint8_t b, uint8_t g, uint8_t r)
{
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
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_state = x;
    return x;
}

int Rng::uniform(int lo, int hi)
{
    return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1));
}

double Rng::unit()
{
    return (next() >> 8) / 16777216.0;
}

Bgr24 allByteValues()
{
    return ramp(256, 1);
}

Bgr24 ramp(int w, int h)
{
    Bgr24 img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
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
    static const uint8_t colours[8][3] = {
        {0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255},
    };
    Bgr24 img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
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
            const double fx = static_cast<double>(x) / std::max(1, w);
            const double fy = static_cast<double>(y) / std::max(1, h);
            img.set(x, y, static_cast<uint8_t>(60 + 80 * fx + 20 * std::sin(fy * 7.0)),
                    static_cast<uint8_t>(70 + 60 * fy + 20 * std::cos(fx * 5.0)),
                    static_cast<uint8_t>(90 + 40 * fx * fy));
        }
    }
    // Rectangles and discs of random colours: plenty of corners and edges.
    const int shapes = std::max(8, w * h / 600);
    for (int i = 0; i < shapes; ++i) {
        const int cx = rng.uniform(0, w - 1);
        const int cy = rng.uniform(0, h - 1);
        const int rx = rng.uniform(2, std::max(3, w / 16));
        const int ry = rng.uniform(2, std::max(3, h / 16));
        const auto b = static_cast<uint8_t>(rng.uniform(0, 255));
        const auto g = static_cast<uint8_t>(rng.uniform(0, 255));
        const auto r = static_cast<uint8_t>(rng.uniform(0, 255));
        const bool disc = rng.uniform(0, 1) == 1;
        for (int y = std::max(0, cy - ry); y < std::min(h, cy + ry); ++y) {
            for (int x = std::max(0, cx - rx); x < std::min(w, cx + rx); ++x) {
                if (disc) {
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
            const auto v = static_cast<uint8_t>((p[0] + p[1] + p[2] + 1) / 3);
            out.set(x, y, v, v, v);
        }
    }
    return out;
}

Bgr24 rotatedView(const Bgr24 &src, double cx, double cy, int w, int h, double degrees)
{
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
            if (x0 < 0 || y0 < 0 || x0 + 1 >= src.width || y0 + 1 >= src.height) {
                continue;
            }
            const double fx = sx - x0;
            const double fy = sy - y0;
            uint8_t *o = out.at(i, j);
            for (int ch = 0; ch < 3; ++ch) {
                const double v = (1 - fx) * (1 - fy) * src.at(x0, y0)[ch] + fx * (1 - fy) * src.at(x0 + 1, y0)[ch] +
                                 (1 - fx) * fy * src.at(x0, y0 + 1)[ch] + fx * fy * src.at(x0 + 1, y0 + 1)[ch];
                o[ch] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
            }
        }
    }
    return out;
}

} // namespace fixtures
