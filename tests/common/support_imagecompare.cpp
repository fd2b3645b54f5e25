/*
 * Checks that two 24-bit buffers agree to within a tolerance and, when they do not, builds a
 * failure message that tells where and by how much. The pointer overload walks both buffers row by
 * row, each with its own stride. It counts the pixels where any channel is off by more than the
 * tolerance, remembers the first such pixel in row-major order, and tracks the largest channel
 * difference seen anywhere. The buffer overload first rejects a size mismatch and then hands the
 * pixels and strides to the pointer overload.
 */
#include "support_imagecompare.h"

#include "support_fixtures.h"

#include <cstdlib>

namespace fixtures {

::testing::AssertionResult sameBgr(const uint8_t *a, int strideA, const uint8_t *b, int strideB, int width, int height,
                                   int tolerance)
{
    // A long long because the count can reach width × height, which overflows int for very large
    // pictures.
    long long differing = 0;
    int firstX = -1;
    int firstY = -1;
    // Taken over every channel, including those within tolerance; on failure it is always above
    // the tolerance, since at least one channel was.
    int worst = 0;
    for (int y = 0; y < height; ++y) {
        // The row offset is widened before the multiply so that y × stride cannot overflow int on
        // tall, wide buffers.
        const uint8_t *ra = a + static_cast<long long>(y) * strideA;
        const uint8_t *rb = b + static_cast<long long>(y) * strideB;
        for (int x = 0; x < width; ++x) {
            bool differs = false;
            for (int c = 0; c < 3; ++c) {
                // For example, channels 200 and 197 give d = 3, so with tolerance 2 this pixel
                // counts as differing.
                const int d = std::abs(int(ra[3 * x + c]) - int(rb[3 * x + c]));
                if (d > worst) {
                    worst = d;
                }
                if (d > tolerance) {
                    differs = true;
                }
            }
            if (differs) {
                // Only the first differing pixel is kept; rows are scanned top to bottom, so it is
                // the first in row-major order.
                if (differing == 0) {
                    firstX = x;
                    firstY = y;
                }
                ++differing;
            }
        }
    }
    if (differing == 0) {
        return ::testing::AssertionSuccess();
    }
    // Both pixels are found again from the saved coordinates so that the message can print both
    // BGR triplets.
    const uint8_t *pa = a + static_cast<long long>(firstY) * strideA + 3 * firstX;
    const uint8_t *pb = b + static_cast<long long>(firstY) * strideB + 3 * firstX;
    return ::testing::AssertionFailure() << differing << " of " << static_cast<long long>(width) * height
                                         << " pixels differ by more than " << tolerance << " (largest difference "
                                         << worst << "); first at (" << firstX << ", " << firstY << "): BGR "
                                         << int(pa[0]) << "," << int(pa[1]) << "," << int(pa[2]) << " vs " << int(pb[0])
                                         << "," << int(pb[1]) << "," << int(pb[2]);
}

::testing::AssertionResult sameBgr(const Bgr24 &a, const Bgr24 &b, int tolerance)
{
    // The pointer overload reads width × height pixels of both buffers, so the sizes must match
    // first; the strides may still differ.
    if (a.width != b.width || a.height != b.height) {
        return ::testing::AssertionFailure()
               << "sizes differ: " << a.width << "x" << a.height << " vs " << b.width << "x" << b.height;
    }
    return sameBgr(a.pixels.data(), a.stride, b.pixels.data(), b.stride, a.width, a.height, tolerance);
}

} // namespace fixtures
