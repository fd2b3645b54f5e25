#pragma once
// A flat, low-contrast specimen (a stained tissue section under a
// microscope, say): densely packed faint cells of much the same size all
// over the slide, a slow shading and a little grain. Every part looks like
// every other; only the cells' exact places tell them apart. The cells
// stain up to `contrast` grey levels lighter or darker; the slide is
// stained (bluish channels darker) or, with `grey`, grey.

#include "support_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace stitchtest {

inline fixtures::Bgr24 Specimen(int w, int h, uint32_t seed, double contrast, bool grey = false)
{
    fixtures::Bgr24 out(w, h);
    fixtures::Rng rng(seed);
    std::vector<double> v(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            v[size_t(y) * w + x] = 150.0 + 10.0 * std::sin(x / 90.0 + y / 130.0);
        }
    }
    for (int i = 0; i < w * h / 60; ++i) {
        const double cx = rng.unit() * w;
        const double cy = rng.unit() * h;
        const double r = 3.0 + rng.unit() * 4.0;
        const double a = rng.unit() * 2.0 * contrast - contrast;
        const int reach = int(r * 2);
        for (int y = std::max(0, int(cy) - reach); y < std::min(h, int(cy) + reach); ++y) {
            for (int x = std::max(0, int(cx) - reach); x < std::min(w, int(cx) + reach); ++x) {
                const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (r * r);
                v[size_t(y) * w + x] += a * std::exp(-d2);
            }
        }
    }
    auto clip = [](double c) { return uint8_t(std::max(0.0, std::min(255.0, std::round(c)))); };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double g = v[size_t(y) * w + x] + (rng.unit() - 0.5) * 4.0;
            if (grey) {
                out.set(x, y, clip(g), clip(g), clip(g));
            } else {
                out.set(x, y, clip(g * 0.92), clip(g * 0.78), clip(g));
            }
        }
    }
    return out;
}

} // namespace stitchtest
