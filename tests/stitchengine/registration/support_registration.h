#pragma once
// Helpers shared by the registration tests: fixture buffers as engine images.

#include "image/Image.h"
#include "support_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace registrationtest {

// A new owned 24-bit image whose stored row y is the buffer's row y. The
// image is left locked.
inline void makeImage(CImage &image, const fixtures::Bgr24 &pixels)
{
    ASSERT_EQ(0, image.Create(pixels.width, pixels.height, 24));
    ASSERT_EQ(0, image.Lock());
    for (int y = 0; y < pixels.height; ++y) {
        std::memcpy(image.Row(y), pixels.row(y), static_cast<size_t>(pixels.width) * 3);
    }
}

} // namespace registrationtest
