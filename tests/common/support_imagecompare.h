#pragma once
// Tolerant comparison of 24-bit buffers that says where they differ.

#include <gtest/gtest.h>

#include <cstdint>

namespace fixtures {

struct Bgr24;

// Compares two w × h 24-bit buffers (each with its own stride) channel by
// channel. Passes when no channel differs by more than `tolerance`; on
// failure the message names the first differing pixel, both values and the
// number of differing pixels.
::testing::AssertionResult sameBgr(const uint8_t *a, int strideA, const uint8_t *b, int strideB, int width, int height,
                                   int tolerance = 0);
::testing::AssertionResult sameBgr(const Bgr24 &a, const Bgr24 &b, int tolerance = 0);

} // namespace fixtures
