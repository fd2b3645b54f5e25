#pragma once
// Fixtures shared by the radial filter tests.

#include "support_fixtures.h"

#include <algorithm>
#include <cstdint>

namespace radialtest {

// Blue holds the column and green the row, so a pixel's value tells where
// it was sampled from (images up to 256 pixels each way).
inline fixtures::Bgr24 coordinateImage(int w, int h)
{
    fixtures::Bgr24 img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            img.set(x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(y), 200);
        }
    }
    return img;
}

// A destination filled with a value no filter writes by chance.
inline fixtures::Bgr24 sentinel(const fixtures::Bgr24 &like)
{
    fixtures::Bgr24 img(like.width, like.height);
    std::fill(img.pixels.begin(), img.pixels.end(), uint8_t(0xA5));
    return img;
}

} // namespace radialtest
